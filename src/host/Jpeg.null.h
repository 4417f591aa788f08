#pragma once
// The null JPEG library for tests: records every call with the properties it
// was given, reports a scripted size for any stream, fills a picture of that
// size with one colour, and fails a read on request.
#include "host/Jpeg.h"

#include <string>
#include <vector>

class CNullJpeg : public CHostJpeg
{
public:
    struct Call
    {
        std::string name; // "init", "read 1", "read 3", "read 100", "free"
        IjlCoreProperties properties;
    };

    i32 Init(IjlCoreProperties* properties) override;
    i32 Read(IjlCoreProperties* properties, i32 ioType) override;
    i32 Free(IjlCoreProperties* properties) override;

    // What every stream reads as.
    u32 width = 0;
    u32 height = 0;
    u32 channels = 3;
    // Written into each pixel of a whole-picture read, in the destination's
    // byte order (blue, green, red for kIjlColorBgr).
    u8 fill[3] = {};
    // Non-zero: the result of the reads of that type, which then write nothing.
    i32 paramsResult = 0;
    i32 imageResult = 0;

    std::vector<Call> calls;
    std::vector<std::string> Names() const;
};

// Installs a null JPEG library for the lifetime of the scope.
class CScopedNullJpeg
{
public:
    CScopedNullJpeg() : m_Previous(SetHostJpeg(&library)) {}
    ~CScopedNullJpeg() { SetHostJpeg(m_Previous); }
    CScopedNullJpeg(const CScopedNullJpeg&) = delete;
    CScopedNullJpeg& operator=(const CScopedNullJpeg&) = delete;
    CNullJpeg library;

private:
    CHostJpeg* m_Previous;
};
