/*
 * Checks the caller's record for the three ijl calls and hands accepted ones to the installed
 * library, or to the real one when none is installed. A successful ijlInit must come first, since
 * it sets the flag that ijlRead and ijlFree demand. Calls refused here do not reach the library,
 * so its implementations can rely on the same preconditions.
 */
#include "host/Jpeg.h"

#include <atomic>

CHostJpeg* GetRealHostJpeg(); // host/Jpeg.turbo.cpp

namespace
{
std::atomic<CHostJpeg*> s_Current{nullptr};

CHostJpeg* Current()
{
    CHostJpeg* library = s_Current.load();
    return library ? library : GetRealHostJpeg();
}
} // namespace

CHostJpeg* SetHostJpeg(CHostJpeg* library)
{
    // With nothing installed the real library is reported as the previous one, so a scope can hand
    // the result back as it is.
    CHostJpeg* previous = s_Current.exchange(library);
    return previous ? previous : GetRealHostJpeg();
}

// The checks that both forms share live here: a properties record must be
// given, and read and freed only between ijlInit and ijlFree.
i32 ijlInit(IjlCoreProperties* properties)
{
    if (!properties)
        return kIjlErrorPointer;
    const i32 result = Current()->Init(properties);
    if (result == kIjlOk)
        properties->initialised = 1;
    return result;
}

i32 ijlRead(IjlCoreProperties* properties, i32 ioType)
{
    if (!properties)
        return kIjlErrorPointer;
    if (!properties->initialised)
        return kIjlErrorUninitialised;
    if (ioType != kIjlReadParamsFromBuffer && ioType != kIjlReadImageFromBuffer && ioType != kIjlReadPlanesFromBuffer)
        return kIjlErrorIoType;
    if (!properties->jpegBytes || properties->jpegSize == 0)
        return kIjlErrorPointer;
    if (ioType == kIjlReadImageFromBuffer)
    {
        if (!properties->dibBytes)
            return kIjlErrorPointer;
        if (properties->dibChannels != 3 ||
            (properties->dibColor != kIjlColorBgr && properties->dibColor != kIjlColorRgb))
            return kIjlErrorLayout;
    }
    if (ioType == kIjlReadPlanesFromBuffer)
    {
        const u32 width = properties->dibWidth, height = properties->dibHeight;
        for (int k = 0; k < 3; ++k)
            if (!properties->planeBytes[k])
                return kIjlErrorPointer;
        // Strides cover whole blocks: a width of 20 needs at least 32 bytes for luma and 16 for
        // each chroma plane.
        if (width == 0 || height == 0 || properties->planeStride[0] < JpegPlaneStride(width, 0) ||
            properties->planeStride[1] < JpegPlaneStride(width, 1) ||
            properties->planeStride[2] < JpegPlaneStride(width, 2))
            return kIjlErrorSize;
    }
    return Current()->Read(properties, ioType);
}

i32 ijlFree(IjlCoreProperties* properties)
{
    if (!properties)
        return kIjlErrorPointer;
    if (!properties->initialised)
        return kIjlErrorUninitialised;
    const i32 result = Current()->Free(properties);
    // Cleared whatever the library answered, so a second ijlFree gets kIjlErrorUninitialised.
    properties->initialised = 0;
    return result;
}
