#pragma once
// A memory image for the tests: any size, pitch (in pixels, negative for a
// bottom-up image) and format, with a margin of guard bytes around its rows,
// and a record of every Lock and Unlock with the flags seen at that moment.
#include "graphics/Image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class CTestImage : public CImage
{
public:
    // kGuard bytes before the first row and after the last, filled with
    // kGuardByte, catch writes that leave the image.
    static constexpr std::size_t kGuard = 64;
    static constexpr u8 kGuardByte = 0xA5;

    CTestImage(u32 w, u32 h, u32 formatId, i32 pitch_ = 0, u8 fill = 0)
        : CTestImage(w, h, CPixelFormat(formatId), pitch_, fill)
    {
    }

    CTestImage(u32 w, u32 h, const CPixelFormat& f, i32 pitch_ = 0, u8 fill = 0)
    {
        Initialize(w, h, &f, pitch_, 0, 1);
        const std::size_t bytes = std::max<std::size_t>(1, f.BytesPerPixel());
        const std::size_t rowBytes = std::size_t(pitch < 0 ? -pitch : pitch) * bytes;
        storage.assign(rowBytes * h + 2 * kGuard, kGuardByte);
        std::fill(storage.begin() + kGuard, storage.end() - kGuard, fill);
        u8* first = storage.data() + kGuard;
        data = pitch < 0 && h > 0 ? first + rowBytes * (h - 1) : first;
        lockedData = data;
    }

    // Lock exposes the pixels only while locked, so a routine that forgets
    // to lock writes through a null pointer.
    void HideDataUntilLocked() { data = nullptr; }

    void Lock(u32 level) override
    {
        lockFlags.push_back(flags);
        lockLevels.push_back(level);
        data = lockedData;
    }

    void Unlock() override { unlockFlags.push_back(flags); }

    bool GuardsIntact() const
    {
        return std::all_of(storage.begin(), storage.begin() + kGuard, [](u8 b) { return b == kGuardByte; }) &&
               std::all_of(storage.end() - kGuard, storage.end(), [](u8 b) { return b == kGuardByte; });
    }

    u32 Get(i32 x, i32 y) const
    {
        const u8* p = PixelAddress(x, y);
        u32 v = 0;
        std::memcpy(&v, p, format.BytesPerPixel());
        return v;
    }

    // Every pixel, row by row.
    std::vector<u32> Pixels() const
    {
        std::vector<u32> out;
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
                out.push_back(Get(i32(x), i32(y)));
        return out;
    }

    void Put(i32 x, i32 y, u32 v)
    {
        u8* p = PixelAddress(x, y);
        std::memcpy(p, &v, format.BytesPerPixel());
    }

    std::vector<u8> storage;
    u8* lockedData = nullptr;
    std::vector<u32> lockFlags;
    std::vector<u32> lockLevels;
    std::vector<u32> unlockFlags;
};

// Chooses the plain or the wide pixel loops for one scope.
class CWideLoopsScope
{
public:
    explicit CWideLoopsScope(bool on) { SetWidePixelLoops(on); }
    ~CWideLoopsScope() { SetWidePixelLoops(true); }
    CWideLoopsScope(const CWideLoopsScope&) = delete;
    CWideLoopsScope& operator=(const CWideLoopsScope&) = delete;
};

// Chooses the plain loops for the common pairs for one scope.
class CPlainLoopsScope
{
public:
    explicit CPlainLoopsScope(EPlainPixelLoops loops) { SetPlainPixelLoops(loops); }
    ~CPlainLoopsScope() { SetPlainPixelLoops(EPlainPixelLoops::kFastest); }
    CPlainLoopsScope(const CPlainLoopsScope&) = delete;
    CPlainLoopsScope& operator=(const CPlainLoopsScope&) = delete;
};
