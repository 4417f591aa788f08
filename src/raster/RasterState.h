#pragma once
// The software rasterizer's one render state and its vertex array, shared by
// every software draw (the span rasterizer and the panorama's warp
// renderers). A context publishes the bound images, the clip values and the
// chosen routines here once per binding; the routines read plain values from
// it and call one another through its routine pointers. Nothing guards it:
// main thread only, and no two draws may interleave.
#include "host/Types.h"

class CImage;
struct WarpEdge;

// One corner of the polygon being drawn: screen x and y, w = 1/z, and the
// texture coordinates; the set-up routines rewrite the entries in place.
struct RasterVertexEntry
{
    float x;
    float y;
    float w;
    float u;
    float v;
    u8 reserved[16]; // the span rasterizer's colours; the warp renderers leave them
};
static_assert(sizeof(RasterVertexEntry) == 36, "the vertex array holds 36-byte entries");

inline constexpr u32 kRasterVertexCount = 64;

// Zero-filled at program start; RasterState.vertexEnd points past the last
// entry in use.
extern RasterVertexEntry RasterVertex[kRasterVertexCount];

using RasterRoutine = void (*)();

struct RasterStateRecord
{
    // What the last choice was made for; -1 forces a new choice.
    u32 currentFlags = 0xFFFFFFFFu;
    u32 currentMode = 0xFFFFFFFFu;

    RasterRoutine setup = nullptr;
    RasterRoutine scan = nullptr;
    RasterRoutine span = nullptr;
    const char* rendererName = nullptr;

    // Target: the image, its row bytes (bytes per pixel x pitch) and data.
    CImage* target = nullptr;
    i32 targetRowBytes = 0;
    u8* targetData = nullptr;
    // 16-bit targets: each mask in both 16-bit halves, and the shift that
    // brings red down to bit 0. 24- and 32-bit targets: 0x00FF00FF twice.
    u32 blueMask = 0;
    u32 greenMask = 0;
    u32 redShift = 0;
    u32 zeroWord = 0;

    i32 depthRowBytes = 0;
    u8* depthData = nullptr;

    // Texture: pitch in texels, data, the offset of its last row in texels
    // (twice), the scales that turn face coordinates (0 to 1) into fixed
    // point, the texel address word (pitch << 16 | 1, twice) and the lane
    // shift of the packed spans (upper half 0).
    i32 texturePitch = 0;
    u8* textureData = nullptr;
    i32 textureLastRow[2] = {};
    float uScale = 0.0f;
    float vScale = 0.0f;
    u32 texelAddress[2] = {};
    u32 laneShift[2] = {};
    // The fraction bits of the fixed-point texel coordinates that the scales
    // give (8, or 21 for the packed classes), and the last column, at which
    // the bilinear spans clamp the right neighbour.
    i32 texelFractionBits = 8;
    i32 textureLastColumn = 0;

    // Depth texture (z-buffer) bound for the depth spans: data, pitch in
    // texels, fraction bits and lane shift of its coordinates.
    u8* zbufferData = nullptr;
    i32 zbufferPitch = 0;
    i32 zbufferFractionBits = 8;
    u32 zbufferLaneShift = 0;

    // Clip values, inclusive rectangle edges published as: top, bottom + 1,
    // left (integer and float), minus left, right + 1 (integer, and float
    // twice), bottom + 1 as a float, and the largest float.
    i32 clipTop = 0;
    i32 clipBottom1 = 0;
    i32 clipLeft = 0;
    float clipLeftF = 0.0f;
    float minusClipLeftF = 0.0f;
    i32 clipRight1 = 0;
    float clipRight1F[2] = {};
    float clipBottom1F = 0.0f;
    float largestFloat = 0.0f;

    // Region clipping: one 64-bit mask per target row (column c is bit
    // 63 - c), columns x block width / 2, log2 of the block width and the
    // block mask ~(block width - 1).
    const u64* regionMasks = nullptr;
    u32 regionHalfWidth = 0;
    u32 regionBlockShift = 0;
    u32 regionBlockMask = 0;

    // The polygon set-up's outputs for the scan and the spans: the edges of
    // both triangle parts (the second pair null when there is none), the
    // gradients along x (also times 32, and dw/dx x 2^31 as an integer), the
    // span in progress and the lines it is drawn on.
    WarpEdge* left1 = nullptr;
    WarpEdge* right1 = nullptr;
    WarpEdge* left2 = nullptr;
    WarpEdge* right2 = nullptr;
    float dwdx = 0.0f;
    float dudx = 0.0f;
    float dvdx = 0.0f;
    float dwdx32 = 0.0f;
    float dudx32 = 0.0f;
    float dvdx32 = 0.0f;
    i32 dwdxFixed = 0;
    i32 spanFirstX = 0;
    i32 spanEndX = 0;
    WarpEdge* currentLeft = nullptr;
    u8* targetLine = nullptr;
    u8* depthLine = nullptr;

    RasterVertexEntry* vertexEnd = RasterVertex;

    // Depth planes of the depth spans, 1/depth = a V + b U + c, for 32- and
    // 16-bit depth targets, and the 16-bit depth offset; set by the span
    // rasterizer's own code.
    float depthPlane32[3] = {};
    float depthPlane16[3] = {};
    i32 depthOffset16 = 0;
};

extern RasterStateRecord RasterState;
