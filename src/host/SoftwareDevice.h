#pragma once
// The software Direct3D device: draws triangle lists of pre-transformed
// vertices (D3DFVF_XYZRHW with diffuse and specular colours and up to eight
// texture coordinate sets; the engine sends 0x2c4) into its render target.
//
// What it does, per pixel, in this order: the z test (ZENABLE, ZFUNC) against
// the z-buffer attached to the target; two texture stages (COLOROP and
// ALPHAOP DISABLE, SELECTARG1, SELECTARG2, MODULATE, MODULATE2X; arguments
// DIFFUSE, CURRENT, TEXTURE, TFACTOR, SPECULAR with COMPLEMENT and
// ALPHAREPLICATE), textures sampled with point or bilinear filtering (the
// magnification filter when a triangle shows texels larger than pixels, the
// minification filter otherwise, the top mip level only) under WRAP, MIRROR
// or CLAMP addressing, perspective-correct when TEXTUREPERSPECTIVE is on;
// the specular colour added when SPECULARENABLE is on; the alpha test
// (ALPHATESTENABLE, ALPHAREF, ALPHAFUNC); blending (ALPHABLENDENABLE with
// ZERO, ONE, SRCCOLOR, INVSRCCOLOR, SRCALPHA, INVSRCALPHA and BOTHSRCALPHA);
// then the write of the colour and, with ZWRITEENABLE, of the depth.
//
// Conventions: pixel centres lie at integer coordinates and a pixel on a
// shared edge belongs to the triangle whose top or left edge it is; colours
// are interpolated linearly in screen space (flat shading takes the first
// vertex's); culling follows CULLMODE (CCW by default, as in Direct3D);
// everything is cut to the current viewport.
//
// Speed: the states the engine sets (stage 0 alone, selecting or modulating
// texture and diffuse; 16- and 32-bit targets and textures; the blends by
// source alpha, of premultiplied texels, additive and subtractive, the alpha
// test and the z test) are drawn by specialised spans, and the rows of
// large triangles are shared out in bands to a few threads; both give the
// pixels of the generic span, which draws every other state.
#include "host/Display.h"

HRESULT CreateSoftwareDevice(IDirectDrawSurface4* target, const CHostDevice& device, IDirect3DDevice3** created);

// The specialised spans, their four-pixel (AVX2) form where the processor
// has it, and the row bands over threads are on by default; the tests turn
// them off to check that they change no pixel.
void SetSoftwareDeviceFastSpans(bool on);
void SetSoftwareDeviceWideSpans(bool on);
void SetSoftwareDeviceThreads(bool on);
// The band threads started so far in the process (none until the first
// large draw), the drawing thread not counted.
unsigned SoftwareDeviceBandThreads();
// The threads a large draw is shared out over, the drawing thread counted:
// one a core, at most 16.
unsigned SoftwareDeviceBandThreadLimit();
