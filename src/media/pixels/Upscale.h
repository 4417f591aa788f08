#pragma once
// The enlarging converters of 640-pixel movie frames to screens of 800 and
// 1024 pixels, as the movie base class's scaled presentation calls them:
// (source, destination, source rows, destination pitch in pixels). The
// enlarging belongs to the video player, which is not in this program yet:
// until it is, they write nothing.
#include "host/Types.h"

void Convert24To555W800MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Convert24To555W1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Convert24To565W800MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Convert24To565W1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Convert24To32W800MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
void Convert24To32W1024MMX(const void* src, void* dst, u32 rows, u32 dstPitch);
