#pragma once
// Software drawing on any image of 8, 16, 24 or 32 bits a pixel (paletted
// images of 8 and 16 bits; the colour's value is then the index): a pixel, a
// filled rectangle, the whole image, a line, a rectangle outline, text in the
// built-in bitmap font and a checkerboard. The colour is packed into the
// image's format once a call. Other depths draw nothing.
//
// FillRect and Fill lock the image by the lock rule; every other function
// writes straight into the pixels, so its caller holds the lock around it.
//
// Everything drawn stays inside the image: a clip rectangle is first cut to
// the image's bounds, and so is FillRect's rectangle.
#include "graphics/Image.h"
#include "graphics/Rect.h"
#include "graphics/Vector.h"

void SetPixel(CImage* image, const C2DPoint* point, const CRect* clip, const CColor* colour);
void SetPixel(CImage* image, const C2DPoint* point, const CColor* colour);

// Inclusive edges.
void FillRect(CImage* image, const CRect* rect, const CColor* colour);
// A colour of value 0 on an image whose rows have no gap is one block clear of
// the pixel bytes, whatever the format; anything else is FillRect over the
// image.
void Fill(CImage* image, const CColor* colour);

// Both end points are drawn; a line of one point draws one pixel.
void DrawLine(CImage* image, const C2DPoint* from, const C2DPoint* to, const CRect* clip,
              const CColor* colour);
void DrawLine(CImage* image, const C2DPoint* from, const C2DPoint* to, const CColor* colour);

// The outline: bottom, right, top and left edges.
void DrawRect(CImage* image, const CRect* rect, const CRect* clip, const CColor* colour);
void DrawRect(CImage* image, const CRect* rect, const CColor* colour);

// One row of glyphs from the pen, 10 pixels a character, each byte of the text
// its own glyph (0 to 255); no line breaks. The glyph of a cell lights columns
// x + 3 to x + 10 and rows y to y + 13.
void DrawText(CImage* image, const C2DPoint* at, const char* text, const CRect* clip, const CColor* colour);
void DrawText(CImage* image, const C2DPoint* at, const char* text, const CColor* colour);

// The whole image in cells of size × size pixels, opaque white at the top-left
// and opaque black where (x / size + y / size) is odd. A size of 0 is drawn as
// 1.
void DrawCheckerboard(CImage* image, u32 size);

// Cuts the line (x0, y0)-(x1, y1) to the rectangle, the end point first;
// false when no part of it is visible.
bool ClipLine(const CRect* clip, int* x0, int* y0, int* x1, int* y1);

// The per-depth loops, given the packed pixel value.
void FillRect32(CImage* image, const CRect* rect, u32 pixel);
void DrawText16(CImage* image, int x, int y, const char* text, const CRect* clip, u32 pixel, int glyphWidth,
                int glyphHeight);
void DrawText24(CImage* image, int x, int y, const char* text, const CRect* clip, u32 pixel, int glyphWidth,
                int glyphHeight);
void DrawText32(CImage* image, int x, int y, const char* text, const CRect* clip, u32 pixel, int glyphWidth,
                int glyphHeight);
void DrawLine8(CImage* image, int x0, int y0, int x1, int y1, const CRect* clip, u32 pixel);
void DrawLine16(CImage* image, int x0, int y0, int x1, int y1, const CRect* clip, u32 pixel);
void DrawLine24(CImage* image, int x0, int y0, int x1, int y1, const CRect* clip, u32 pixel);
void DrawLine32(CImage* image, int x0, int y0, int x1, int y1, const CRect* clip, u32 pixel);
