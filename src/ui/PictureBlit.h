#pragma once
// The drawing shared by the picture items (JPEG and TGA): the whole picture
// into a rectangle of the target (inclusive pixel edges, stretched when the
// sizes differ), with DirectDraw's wait flag. A rectangle wholly outside the
// target draws nothing; one partly outside is cut to the target and the
// picture is cropped by the same share, so that what shows keeps its scale.
#include "graphics/Rect.h"

class CImage;
class CDirectDrawSurface;

void BlitPicture(CImage* target, CDirectDrawSurface* picture, const CRect& rect);

// What a picture item holds when its file cannot be shown: a 32 x 32
// checkerboard of 2-pixel cells in the screen's format (surface creation
// flags as given). Nothing when the display cannot make it.
void MakeCheckerboard(CDirectDrawSurface& surface, u32 creationFlags);

// The width and height of the interface camera's clip rectangle (the screen
// at start-up); the screen's own size while that rectangle is empty.
void PictureReference(u32& width, u32& height);
