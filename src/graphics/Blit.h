#pragma once
// Locking copies between images: whole-image conversions and the colour-key
// copy of a rectangle. Each locks the images it uses by the lock rule
// (destination for writing, then source and palette for reading) unless a
// caller already holds them.
#include "graphics/Image.h"
#include "graphics/Rect.h"

void SoftwareBlit(CImage* dst, CImage* src);
void SoftwareBlitEx(CImage* dst, CImage* src, bool keyed, u32 key);
void SoftwareBlitKeyed(CImage* dst, CImage* src, u32 key);
void SoftwareBlitPaletteEx(CImage* dst, CImage* src, CImage* palette, bool keyed, u32 key);
void SoftwareBlitPaletteKeyed(CImage* dst, CImage* src, CImage* palette, u32 key);
void SoftwareBlitPalette(CImage* dst, CImage* src, CImage* palette);

// Copies srcRect of src into dstRect of dst, skipping the source pixels equal
// to the key packed into the source's format. Both images must be rgb, of 16
// or 32 bits and of the same format, else nothing is drawn. The copy is as
// wide and high as the smaller of the two rectangles, from their top-left
// corners, and only pixels inside both images are touched: a rectangle
// reaching past an edge of its image is cut there, and the other rectangle is
// cut by the same amount.
void ColorKeyBlit(CImage* dst, const CRect* dstRect, CImage* src, const CRect* srcRect, CColor key);

// The keyed copies by depth, on locked images.
void ColorKeyBlit16To16(CImage* dst, const CRect* dstRect, const CImage* src, const CRect* srcRect,
                        CColor key);
void ColorKeyBlit16To32(CImage* dst, const CRect* dstRect, const CImage* src, const CRect* srcRect,
                        CColor key);
void ColorKeyBlit32To16(CImage* dst, const CRect* dstRect, const CImage* src, const CRect* srcRect,
                        CColor key);
void ColorKeyBlit32To32(CImage* dst, const CRect* dstRect, const CImage* src, const CRect* srcRect,
                        CColor key);
