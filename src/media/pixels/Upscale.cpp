#include "media/pixels/Upscale.h"

void Convert24To555W800MMX(const void*, void*, u32, u32) {}
void Convert24To555W1024MMX(const void*, void*, u32, u32) {}
void Convert24To565W800MMX(const void*, void*, u32, u32) {}
void Convert24To565W1024MMX(const void*, void*, u32, u32) {}
void Convert24To32W800MMX(const void*, void*, u32, u32) {}
void Convert24To32W1024MMX(const void*, void*, u32, u32) {}
