#pragma once
// The JPEG library: the three calls and the one properties record that the
// engine's JPEG readers use. A stream is handed over in memory; the first
// read finds its size and colour layout, the second decodes the whole
// picture into the caller's rows. Results are 0 for success and a negative
// code for a failure; the library never ends the process.
//
// The real form decodes with libjpeg-turbo (host/Jpeg.turbo.cpp). Tests
// install a CNullJpeg (host/Jpeg.null.h) with SetHostJpeg, which reports a
// scripted size, fills the picture with one colour or fails on request.
#include "host/Types.h"

#include <vector>

// I/O types of ijlRead.
constexpr i32 kIjlReadParamsFromBuffer = 1; // size and channels of the stream in jpegBytes
constexpr i32 kIjlReadImageFromBuffer = 3;  // the whole picture into dibBytes
// The engine's own: the decoded planes of a picture of three components in
// the 2 x 2 layout (luma at full size, the two chroma planes at half width
// and half height) into planeBytes, before the library's enlargement of the
// chroma and its colour conversion (media/pixels/JpegYcc.h gives the pixels
// the library would). Another layout is refused with kIjlErrorLayout.
constexpr i32 kIjlReadPlanesFromBuffer = 100;

// Colour orders of the destination.
constexpr u32 kIjlColorRgb = 1;
constexpr u32 kIjlColorBgr = 2; // blue, green, red in memory: the "r8g8b8" pixel format

// Results.
constexpr i32 kIjlOk = 0;
constexpr i32 kIjlErrorPointer = -1;       // no properties, no stream or no destination
constexpr i32 kIjlErrorIoType = -2;        // an I/O type the library does not offer
constexpr i32 kIjlErrorStream = -3;        // the stream is not a JPEG stream it can decode
constexpr i32 kIjlErrorSize = -4;          // the destination's size is not the stream's
constexpr i32 kIjlErrorLayout = -5;        // a channel count or colour order it does not write
constexpr i32 kIjlErrorUninitialised = -6; // ijlRead or ijlFree without ijlInit

// The properties of one stream. The caller zeroes it, calls ijlInit, sets
// the stream (and for a picture the destination), calls ijlRead, and ends
// with ijlFree.
struct IjlCoreProperties
{
    // The stream.
    const u8* jpegBytes = nullptr;
    u32 jpegSize = 0;
    // Found by the parameter read.
    u32 jpegWidth = 0;
    u32 jpegHeight = 0;
    u32 jpegChannels = 0;

    // The destination: dibHeight rows of dibWidth pixels of dibChannels
    // bytes, each row followed by dibPadBytes bytes that are not written.
    u8* dibBytes = nullptr;
    u32 dibWidth = 0;
    u32 dibHeight = 0;
    u32 dibChannels = 0;
    u32 dibColor = 0;
    u32 dibPadBytes = 0;
    // The destination of a planes read: luma, blue and red chroma, rows
    // planeStride bytes apart. The stream's width and height must be
    // dibWidth and dibHeight. The library writes whole blocks: luma rows of
    // at least JpegPlaneStride(width, 0) bytes and JpegPlaneRows(height, 0)
    // rows, chroma ones of JpegPlaneStride(width, 1) and JpegPlaneRows(height,
    // 1); the samples past the picture's (width + 1) / 2 x (height + 1) / 2
    // chroma and width x height luma are not part of it.
    u8* planeBytes[3] = {};
    u32 planeStride[3] = {};
    // Set by a picture read whose stream ended before the picture's last
    // row (a file cut short): the read still succeeds, the rows past the
    // cut as the decoder fills them (grey).
    u32 jpegCut = 0;

    // Set by ijlInit, cleared by ijlFree.
    u32 initialised = 0;
};

// The planes' smallest strides and rows (component 0 luma, 1 and 2 chroma).
constexpr u32 JpegPlaneStride(u32 width, int component)
{
    return component == 0 ? (width + 15) / 16 * 16 : (width + 15) / 16 * 8;
}
constexpr u32 JpegPlaneRows(u32 height, int component)
{
    return component == 0 ? (height + 15) / 16 * 16 : (height + 15) / 16 * 8;
}

class CHostJpeg
{
public:
    virtual ~CHostJpeg() = default;
    virtual i32 Init(IjlCoreProperties* properties) = 0;
    virtual i32 Read(IjlCoreProperties* properties, i32 ioType) = 0;
    virtual i32 Free(IjlCoreProperties* properties) = 0;
};

// Installs `library` (null restores the real one); returns the previous one.
CHostJpeg* SetHostJpeg(CHostJpeg* library);

i32 ijlInit(IjlCoreProperties* properties);
i32 ijlRead(IjlCoreProperties* properties, i32 ioType);
i32 ijlFree(IjlCoreProperties* properties);

// A baseline JPEG encoder for tests and tools (libjpeg-turbo): height rows of
// width pixels, rowBytes apart, of 3 bytes in blue-green-red order (channels
// 3), 1 grey byte (channels 1) or 4 bytes of cyan, magenta, yellow and black
// (channels 4: the print form that the engine's readers refuse, for the
// tools' tests). Quality 1 to 100. False with `out` empty when the library
// refuses.
bool HostEncodeJpeg(const u8* pixels, u32 width, u32 height, u32 channels, u32 rowBytes, i32 quality,
                    std::vector<u8>& out);
