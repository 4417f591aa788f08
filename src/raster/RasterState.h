#pragma once
// The software rasterizer's one render state and its vertex array, shared by
// every software draw (the span rasterizer and the panorama's warp
// renderers). A context publishes the bound images, the clip values and the
// chosen routines here once per binding; the routines read plain values from
// it and call one another through its routine pointers. Nothing guards it:
// main thread only, and no two draws may interleave.
#include "host/Types.h"

class CImage;
struct CRoutineRecord;

// One corner of the polygon being drawn: screen x and y (growing downward),
// w = 1/z (larger is nearer), the texture coordinates (1.0 = one texture
// width or height) and four colour components 0 to 1, of which c2 is the
// Gouraud intensity. The set-up routines rewrite the entries in place, so a
// polygon's corners are written anew before each draw.
struct CRasterVertex
{
    float x;
    float y;
    float w;
    float u;
    float v;
    // Callers that draw unshaded leave the colours out.
    float c0 = 0.0f;
    float c1 = 0.0f;
    float c2 = 0.0f;
    float c3 = 0.0f;
};
static_assert(sizeof(CRasterVertex) == 36, "the vertex array holds 36-byte entries");

inline constexpr u32 kRasterVertexCount = 64;

// Zero-filled at program start; RasterState.vertexEnd points past the last
// entry in use. Entries 0, 1, 2, ... form a fan around entry 0.
extern CRasterVertex RasterVertex[kRasterVertexCount];

// An edge of the triangle being drawn, from its first row down to the row
// after its last, with the attributes at the centre of the current row and
// their steps per row. The set-up keeps the records on its stack for one
// triangle; the scan steps them.
struct CRasterEdge
{
    i32 firstRow;
    i32 endRow;
    float x;
    float w;
    float dx; // the largest float marks an empty edge
    float dw;
    float u;
    float v;
    float du;
    float dv;
    float i; // Gouraud intensity (vertex c2), 3D spans only
    float di;
};
static_assert(sizeof(CRasterEdge) == 48, "an edge is twelve 32-bit words");

inline constexpr float kRasterEmptyEdge = 3.40282347e+38f; // 0x7F7FFFFF

using RasterRoutine = void (*)();

struct RasterStateRecord
{
    // What the last choice was made for; -1 forces a new choice. For the 3D
    // rows: the published feature word and mode word.
    u32 currentFlags = 0xFFFFFFFFu;
    u32 currentMode = 0xFFFFFFFFu;

    // Set-up, scan (the 3D rows' fill) and span of the published choice.
    RasterRoutine setup = nullptr;
    RasterRoutine scan = nullptr;
    RasterRoutine span = nullptr;
    const char* rendererName = nullptr;
    // The first row of the 3D routine table of each class byte, or the
    // table's end; written once by CRasterizer::Init.
    const CRoutineRecord* classStart[256] = {};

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
    // The 3D rows' channel constants of a 16-bit target: red and green masks
    // (one half only; the panorama's greenMask above holds both), the bits
    // above red and above green (for saturation), and the packed spread and
    // pack masks (each twice, for the 64-bit loads). 24 and 32 bits set the
    // last two to 0x00FF00FF and 0xF80000E0.
    u32 redMask = 0;
    u32 greenMaskLow = 0;
    u32 redSat = 0;
    u32 greenSat = 0;
    u32 spreadMask64[2] = {};
    u32 packMask64[2] = {};
    // The flat colour in the target's format (the 16-bit spans use its low
    // half) and the raw texel value that the Opacity spans skip.
    u32 flatColor = 0;
    u32 colorKey = 0;
    // Var amounts, 32 = full: red, green, blue, then (red << 16 | blue) and
    // green << 16, each twice.
    u16 varRed = 0;
    u16 varGreen = 0;
    u16 varBlue = 0;
    u32 varRedBlue64[2] = {};
    u32 varGreen64[2] = {};

    i32 depthRowBytes = 0;
    u8* depthData = nullptr;
    // Bytes per cell of the depth image that depthData belongs to (0: none).
    u32 depthCellBytes = 0;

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
    // The 3D rows' texture addressing (CRasterizer::SetTexture): size,
    // log2 of the row bytes, the packed-coordinate masks (each twice) and
    // shift, and ~(width - 1), ~(height - 1). With lw, lh the base-2
    // logarithms of width and height rounded up, texels are rows 2^lw apart
    // and ((u & uMask) | (v & vMask)) >> texShift is the texel index, the
    // shift taken as a 64-bit count (a 1 x 1 texture has 32: index 0).
    u32 texWidth = 0;
    u32 texHeight = 0;
    u32 texPitchShift = 0;
    u32 uMask[2] = {};
    u32 vMask[2] = {};
    u32 texShift = 0;
    u32 texWidthMask = 0;
    u32 texHeightMask = 0;
    // Pixel data of the palette image of 8-bit textures.
    u8* palette = nullptr;
    // What the 3D rows may read of them: bytes per texel of the bound texture
    // (0 when none is bound or it was refused) and the 16-bit entries the
    // palette image holds from palette on. TriangleSetupC draws a textured
    // row only when they cover what its spans read.
    u32 texelBytes = 0;
    u32 paletteEntries = 0;
    // The bound texture holds the shade table in front of texel 0, which the
    // processor-class Texture8 rows read there.
    bool textureShadeTable = false;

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
    CRasterEdge* left1 = nullptr;
    CRasterEdge* right1 = nullptr;
    CRasterEdge* left2 = nullptr;
    CRasterEdge* right2 = nullptr;
    float dwdx = 0.0f;
    float dudx = 0.0f;
    float dvdx = 0.0f;
    float dwdx32 = 0.0f;
    float dudx32 = 0.0f;
    float dvdx32 = 0.0f;
    i32 dwdxFixed = 0;
    i32 spanFirstX = 0;
    i32 spanEndX = 0;
    CRasterEdge* currentLeft = nullptr;
    u8* targetLine = nullptr;
    u8* depthLine = nullptr;
    // The 3D rows' further gradients: intensity per pixel, and the per-pixel
    // steps of the packed u and v (Linear rows) and of the fixed-point
    // intensity.
    float didx = 0.0f;
    u32 dudxFixed = 0;
    u32 dvdxFixed = 0;
    i32 didxFixed = 0;

    // The shadow spans' projection (m0..m15), its terms at the start of the
    // current row, the bounds s0..s3, the texel offsets and the bias. No
    // setter: they stay 0 unless the caller that selects a shadow row
    // writes them.
    float shadowMatrix[16] = {};
    float shadowRowA = 0.0f;
    float shadowRowB = 0.0f;
    float shadowRowC = 0.0f;
    float shadowBounds[4] = {};
    float shadowOffsetU = 0.0f;
    float shadowOffsetV = 0.0f;
    i32 shadowBias = 0;

    CRasterVertex* vertexEnd = RasterVertex;

    // Depth planes of the depth spans, 1/depth = a V + b U + c, for 32- and
    // 16-bit depth targets, and the 16-bit depth offset; set by the span
    // rasterizer's own code.
    float depthPlane32[3] = {};
    float depthPlane16[3] = {};
    i32 depthOffset16 = 0;
};

extern RasterStateRecord RasterState;
