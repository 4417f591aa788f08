#pragma once
// hpano render IN.jp6 OUT.png --size WxH --yaw DEG --pitch DEG --fov DEG [--renderer NAME]
//   draws one frame of the panorama through the engine's software path: the
//   faces loaded and converted as the panorama item loads them, the view
//   turned from looking along +z by the yaw about the world's y axis (90
//   looks along +x) and then by the pitch about the view's own x axis
//   (positive looks towards +y, down the screen), the field of view across
//   the width; the frame written as an 8-bit RGB PNG. NAME fixes the
//   processor class, the target depth (16-bit r5g6b5, 24 or 32 bits) and the
//   bilinear filter of one warp renderer (the depth renderers are refused);
//   without it the renderer this machine chooses for a 32-bit screen draws.
//   Prints the name of the renderer used.
// argv[1] is "render". Returns 0, or 1 with one line on err.
#include <ostream>

int RenderPanorama(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
