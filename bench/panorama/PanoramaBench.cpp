// The cost of decoding one 1024 × 1024 panorama face through CJpegReader
// (file manager read, the library's parameter read, the whole-picture read
// straight into the surface's rows) against libjpeg-turbo decoding the same
// bytes from memory into a buffer on its own. The face is a textured picture
// at quality 85, as panorama faces are. Run by hand:
//   build/bench/panorama/panorama_bench
// and compare the two times (the goal is CJpegReader <= 1.1 x the library).
#include "files/FileManager.h"
#include "graphics/JpegReader.h"
#include "host/Jpeg.h"
#include "host/Paths.h"
#include "panorama/JP6Loader.h"
#include "raster/MipmapImage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../LibjpegDecode.h"

namespace
{
constexpr u32 kSide = 1024;

std::vector<u8> MakeFace()
{
    std::vector<u8> bgr(std::size_t(kSide) * kSide * 3);
    u32 noise = 12345;
    for (u32 y = 0; y < kSide; ++y)
        for (u32 x = 0; x < kSide; ++x)
        {
            noise = noise * 1103515245u + 12345u;
            u8* p = &bgr[(std::size_t(y) * kSide + x) * 3];
            p[0] = u8(128 + 100 * std::sin(x * 0.02) + ((noise >> 16) & 15));
            p[1] = u8(128 + 100 * std::cos(y * 0.015) + ((noise >> 20) & 15));
            p[2] = u8((x ^ y) & 0xFF);
        }
    std::vector<u8> jpeg;
    HostEncodeJpeg(bgr.data(), kSide, kSide, 3, kSide * 3, 85, jpeg);
    return jpeg;
}

const std::vector<u8>& Face()
{
    static const std::vector<u8> face = MakeFace();
    return face;
}

struct DevEngine : CFileManagerEngine
{
    bool IsDevMode() const override { return true; }
    void SetGameVersion(i32, i32, i32) override {}
};

void CJpegReaderDecode(benchmark::State& state)
{
    const std::vector<u8>& jpeg = Face();
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "halcyte-bench-panorama";
    std::filesystem::create_directories(root / "CMN/CMN");
    std::ofstream(root / "CMN/CMN/face.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    HostClearPathCache();
    DevEngine engine;
    CFileManager files;
    files.SetEngine(&engine);
    files.SetRootPath(root.string().c_str());
    files.ReadInstallDescription(nullptr);
    u32 handle = 0;
    if (!files.Open(&handle, "face.jpg", "rb"))
    {
        state.SkipWithError("cannot open the face");
        return;
    }
    const CPixelFormat bgr(kPixelFormatR8G8B8);
    CMipmapImage surface(kSide, kSide, &bgr, 0, 1);
    CJpegReader reader(&files, handle);
    for (auto _ : state)
    {
        reader.Seek(0, false);
        reader.m_StreamSize = u32(jpeg.size());
        CJpegReader::ReadHeader(&reader);
        if (!CJpegReader::ReadImage(&reader, &surface))
        {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(surface.data);
    }
    files.Close(handle);
    std::filesystem::remove_all(root);
    state.SetBytesProcessed(i64(state.iterations()) * i64(jpeg.size()));
}

void LibjpegTurboDecode(benchmark::State& state)
{
    const std::vector<u8>& jpeg = Face();
    std::vector<u8> buffer(std::size_t(kSide) * kSide * 3);
    for (auto _ : state)
    {
        LibjpegDecode(jpeg, JCS_EXT_BGR, std::size_t(kSide) * 3, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(jpeg.size()));
}
} // namespace

BENCHMARK(CJpegReaderDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(LibjpegTurboDecode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
