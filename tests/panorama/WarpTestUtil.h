#pragma once
// Images for the warp renderer tests: software images in system memory whose
// texels say where they lie, so that a drawn pixel tells which texel it was
// read from.
#include "graphics/Image.h"
#include "graphics/PixelFormat.h"
#include "platform/Processor.h"
#include "raster/MipmapImage.h"

#include <cstring>
#include <functional>
#include <memory>

// Feature words of the seven processor classes.
inline constexpr u32 kClass1Features = 0;
inline constexpr u32 kClass2Features = kFeatureFpu;
inline constexpr u32 kClass4Features = kFeatureFpu | kFeatureMmx;
inline constexpr u32 kClass8Features = kFeatureFpu | kFeatureMmx | kFeatureCmov;
inline constexpr u32 kClass16Features = kFeatureFpu | kFeatureMmx | kFeature3DNow;
inline constexpr u32 kClass64Features = kFeatureFpu | kFeatureMmx | kFeatureCmov | kFeature3DNow;
inline constexpr u32 kClass128Features =
    kFeatureFpu | kFeatureMmx | kFeatureCmov | kFeatureSse | kFeatureSse2;

// A locked software image of w x h pixels (pitch in pixels, 0 = w).
inline std::unique_ptr<CMipmapImage> MakeImage(u32 w, u32 h, u32 formatId, i32 pitch = 0)
{
    const CPixelFormat format(formatId);
    auto image = std::make_unique<CMipmapImage>(w, h, &format, pitch, 1);
    std::memset(image->data, 0, std::size_t(image->pitch) * h * format.BytesPerPixel());
    return image;
}

inline u32 GetPixel(const CImage& image, i32 x, i32 y)
{
    u32 v = 0;
    std::memcpy(&v, image.PixelAddress(x, y), image.format.BytesPerPixel());
    return v;
}

inline void PutPixel(CImage& image, i32 x, i32 y, u32 v)
{
    std::memcpy(image.PixelAddress(x, y), &v, image.format.BytesPerPixel());
}

inline void FillImage(CImage& image, const std::function<u32(u32, u32)>& texel)
{
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x)
            PutPixel(image, i32(x), i32(y), texel(x, y));
}

// 32-bit texels holding their column in the low and their row in the high
// half; 16-bit texels their column in the low and their row in the high byte
// (faces of up to 256 texels).
inline u32 CoordinateTexel32(u32 x, u32 y)
{
    return x | y << 16;
}
inline u32 CoordinateTexel16(u32 x, u32 y)
{
    return (x & 0xFF) | (y & 0xFF) << 8;
}
