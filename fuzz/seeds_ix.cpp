// The IX key frames whose every coefficient block is the longest the code
// allows (194 nibbles), built by the tests' own bit writer: 320 x 24 in the
// three output formats, so that a frame takes the nibble reader through
// several refills (the setup byte of fuzz/ix_frame.cpp, then the payload
// with its own header).
#include "media/IxPayload.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

void WriteLongestIxFrameSeeds(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (int format = 0; format < 3; ++format)
    {
        // 40 x 3 blocks of 8 x 8 pixels.
        const std::vector<u8> payload = IxLongestBlocksKeyFrame(
            120, 75, [](int b, int c, int k) { return i32((b * 37 + c * 101 + k * 59) % 256) - 128; });
        std::vector<u8> input = {u8(0x80 | 0x40 | 0x10 | 0x0C | format)}; // key, raw header, 320 x 24
        input.insert(input.end(), payload.begin(), payload.end());
        std::ofstream(folder / ("longest" + std::to_string(format)), std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }
}
