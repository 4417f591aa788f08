/*
 * Logs each call that reaches it and answers reads from the scripted fields, without looking at
 * the stream's bytes. Each log entry copies the record before the call changes it, so a read's
 * results show only in the caller's record.
 */
#include "host/Jpeg.null.h"

#include <cstring>

i32 CNullJpeg::Init(IjlCoreProperties* properties)
{
    calls.push_back({"init", *properties});
    return kIjlOk;
}

i32 CNullJpeg::Read(IjlCoreProperties* properties, i32 ioType)
{
    calls.push_back({"read " + std::to_string(ioType), *properties});
    // No planes: the callers take their pixel road.
    if (ioType == kIjlReadPlanesFromBuffer)
        return kIjlErrorLayout;
    const i32 scripted = ioType == kIjlReadParamsFromBuffer ? paramsResult : imageResult;
    if (scripted != kIjlOk)
        return scripted;
    // The scripted size is reported before the destination is compared, so a read that fails with
    // kIjlErrorSize has still filled in these fields.
    properties->jpegWidth = width;
    properties->jpegHeight = height;
    properties->jpegChannels = channels;
    if (ioType != kIjlReadImageFromBuffer)
        return kIjlOk;
    if (properties->dibWidth != width || properties->dibHeight != height)
        return kIjlErrorSize;
    // Padding bytes are skipped, not written: a width of 5 with 1 pad byte steps 16 bytes a row.
    const std::size_t stride = std::size_t(width) * 3 + properties->dibPadBytes;
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
            std::memcpy(properties->dibBytes + y * stride + std::size_t(x) * 3, fill, 3);
    return kIjlOk;
}

i32 CNullJpeg::Free(IjlCoreProperties* properties)
{
    calls.push_back({"free", *properties});
    return kIjlOk;
}

std::vector<std::string> CNullJpeg::Names() const
{
    std::vector<std::string> names;
    for (const Call& c : calls)
        names.push_back(c.name);
    return names;
}
