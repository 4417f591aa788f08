#pragma once
// The vector kernels that the mesh pipeline's stages run, in one family per
// processor class: CMOV (x87 with conditional moves), 3DNow! and SSE. They
// take arrays, counts, a camera, frames and the occlusion buffer, never a
// pipeline or a mesh, so that this library stays below the 3D layer; the
// pipeline owns the arrays in the layouts below and calls the family that the
// feature word picks.
//
// Every family gives the results the x87 reference gives, within float
// rounding, except where a kernel's comment names a difference: those
// differences (strict or non-strict comparisons, the sign of an exact zero)
// are kept because stored scenes were tuned against them. The processors'
// approximate reciprocals and square roots are computed exactly here, so a
// result never depends on whose processor runs it, and no kernel loads a
// rounding mode: MXCSR and the x87 control word are as the caller left them.
//
// Counts may be 0 (nothing is processed). Face lists end with a sentinel
// (index kIndexSentinel, plane word kPlaneSentinel), also when they are empty.
// Indices are trusted: the mesh builder checks them when it loads a mesh.
// Non-finite frames, cameras or positions give IEEE values in the records,
// never a write outside the arrays. Main thread only: the kernels share
// KernelCache.
#include "graphics/Camera.h"
#include "graphics/Frame.h"
#include "graphics/Rect.h"
#include "graphics/Vector.h"
#include "host/Types.h"

class COcclusionBuffer;

// Outcode bits: one byte per vertex in the pipeline's vertex flags. The same
// bits are a box's straddle code and, ORed over a face's corners, the planes a
// drawn face may cross.
inline constexpr u8 kOutcodeLeft = kClipLeft;
inline constexpr u8 kOutcodeTop = kClipTop;
inline constexpr u8 kOutcodeRight = kClipRight;
inline constexpr u8 kOutcodeBottom = kClipBottom;
inline constexpr u8 kOutcodeNear = kClipNear; // z < near
inline constexpr u8 kOutcodeFar = kClipFar;
inline constexpr u8 kOutcodePlanes = 0x3F;
// Box code: wholly outside one plane. Face flag: the face is culled.
inline constexpr u8 kOutcodeOutside = kClipOutside;
// Vertex flag: a drawn face uses the vertex. Face flag (clip path): drawn.
inline constexpr u8 kOutcodeUsed = 0x80;

inline constexpr u16 kIndexSentinel = 0xFFFF;     // after the last face's indices
inline constexpr u32 kPlaneSentinel = 0xFFFFFFFF; // first word of the plane after the last

// Camera-space position; the transform kernels do not write w.
struct CViewRecord
{
    float x, y, z, w;
};

// Screen x and y in pixels, depth a - b/z (0 at near, 1 at far), rhw = 1/z.
struct CScreenRecord
{
    float x, y, depth, rhw;
};

// Four consecutive vertices, coordinate by coordinate. The blocked kernels
// read object-space positions and write camera-space positions in this form.
struct CPositionBlock
{
    float x[4], y[4], z[4];
};

struct CScreenBlock
{
    float x[4], y[4], depth[4], rhw[4];
};

// An oriented box as three rows: lane 0 the centre, lanes 1 to 3 the half
// axes (unit axis times half extent). The blocked family's box, and the form
// in which every family caches the camera-space box.
struct CBoxColumns
{
    float x[4], y[4], z[4];
};

// The same box as four vectors h1, h2, h3, centre; the fourth float of each is
// not read.
struct CBoxRows
{
    float h[3][4];
    float centre[4];
};

// Object space; the front side is where n.p > d.
struct CFacePlane
{
    float nx, ny, nz, d;
};

// Four consecutive faces' planes. The lanes of the last block past the face
// count repeat the last face's plane; a block whose first word is
// kPlaneSentinel follows the last.
struct CFacePlaneBlock
{
    float nx[4], ny[4], nz[4], d[4];
};

// A face normal or an accumulated vertex normal. The vertex-normal kernels
// set marker to 0xFFFFFFFF on the entries they add to; the caller zeroes the
// entries (marker included) before them.
struct CNormalRecord
{
    float x, y, z;
    u32 marker;
};

// The AND (from 0xFF) and OR (from 0) of every outcode written.
struct CClipCodes
{
    u32 andCode;
    u32 orCode;
};

// The per-mesh scratch block. state is the cache word: the pipeline clears it
// at the start of every mesh (and before each run of a frame list); the first
// kernel that needs the mesh-to-camera transform computes it (bit 0), the
// first box classification the camera-space box (bit 1). A family reads its
// own copies; computing the transform or box fills every family's copy, so a
// family never reads a copy left from another mesh.
struct CKernelTransform
{
    float m[3][3]; // row-major, the object's and camera's scales included
    float t[3];    // camera-space position of the object's origin
};

inline constexpr u32 kKernelCacheTransform = 0x1;
inline constexpr u32 kKernelCacheBox = 0x2;

struct KernelCacheBlock
{
    u32 state = 0;
    CKernelTransform blockedSSE, flatSSE, cmov, threeDNow;
    CBoxColumns boxBlockedSSE, boxFlatSSE, boxCMOV, box3DNow;
};

extern KernelCacheBlock KernelCache;

// Frames: brings the world fields up to date from the parent chain. A walk up
// stops at a valid frame, or below the root (whose transform is never applied:
// a child of the root takes its local transform). No scale guard.
void UpdateWorldTransformCMOV(const C3DFrame* frame, const C3DFrame* root);
void UpdateWorldTransform3DNow(const C3DFrame* frame, const C3DFrame* root);
void UpdateWorldTransformSSE(const C3DFrame* frame, const C3DFrame* root);

// Box classification against the view volume: 0x40 when wholly outside one
// plane, else the OR of the bits of the planes it straddles (0 inside).
u32 ClassifyBoxFlatCMOV(const C3DFrame* object, const C3DFrame* cameraFrame, const CBoxRows* box,
                        const C3DCamera* camera, const C3DFrame* root);
u32 ClassifyBoxFlat3DNow(const C3DFrame* object, const C3DFrame* cameraFrame, const CBoxRows* box,
                         const C3DCamera* camera, const C3DFrame* root);
u32 ClassifyBoxFlatSSE(const C3DFrame* object, const C3DFrame* cameraFrame, const CBoxRows* box,
                       const C3DCamera* camera, const C3DFrame* root);
u32 ClassifyBoxSSE(const C3DFrame* object, const C3DFrame* cameraFrame, const CBoxColumns* box,
                   const C3DCamera* camera, const C3DFrame* root);

// Transform to camera space with outcodes; each outcode replaces the vertex's
// whole flag byte. The far test is z > far (CMOV, blocked SSE) or z >= far
// (3DNow!, flat SSE); flat SSE's right and bottom tests are also non-strict.
CClipCodes TransformClipFlatCMOV(const C3DFrame* object, const C3DFrame* cameraFrame,
                                 const C3DVector* positions, CViewRecord* view, u8* vertexFlags,
                                 const C3DCamera* camera, const C3DFrame* root, u32 count);
CClipCodes TransformClipFlat3DNow(const C3DFrame* object, const C3DFrame* cameraFrame,
                                  const C3DVector* positions, CViewRecord* view, u8* vertexFlags,
                                  const C3DCamera* camera, const C3DFrame* root, u32 count);
CClipCodes TransformClipFlatSSE(const C3DFrame* object, const C3DFrame* cameraFrame,
                                const C3DVector* positions, CViewRecord* view, u8* vertexFlags,
                                const C3DCamera* camera, const C3DFrame* root, u32 count);
// Eight vertices (two blocks, eight flag bytes) per pass; the entries past the
// mesh's vertex count are transformed too and count in the codes.
CClipCodes TransformClipBlockedSSE(const C3DFrame* object, const C3DFrame* cameraFrame,
                                   const CPositionBlock* positions, CPositionBlock* viewBlocks,
                                   u8* vertexFlags, const C3DCamera* camera, const C3DFrame* root,
                                   u32 passes);
// Camera space without outcodes.
void TransformFlatSSE(const C3DFrame* object, const C3DFrame* cameraFrame, const C3DVector* positions,
                      CViewRecord* view, const C3DCamera* camera, const C3DFrame* root, u32 count);

// Straight to the screen for a mesh wholly inside the view volume. The flat
// kernels project only the vertices flagged 0x80 and screen-scale the family's
// cached transform in place: no camera-space kernel of the same mesh may follow
// them. The blocked kernel projects every vertex of its passes.
void TransformProjectFlatCMOV(const C3DFrame* object, const C3DFrame* cameraFrame, const C3DVector* positions,
                              CScreenRecord* screen, const u8* vertexFlags, const C3DCamera* camera,
                              const C3DFrame* root, u32 count);
void TransformProjectFlat3DNow(const C3DFrame* object, const C3DFrame* cameraFrame,
                               const C3DVector* positions, CScreenRecord* screen, const u8* vertexFlags,
                               const C3DCamera* camera, const C3DFrame* root, u32 count);
void TransformProjectBlockedSSE(const C3DFrame* object, const C3DFrame* cameraFrame,
                                const CPositionBlock* positions, CScreenBlock* screen,
                                const C3DCamera* camera, const C3DFrame* root, u32 passes);

// Projection of camera-space positions. Flat CMOV and 3DNow!: each vertex
// whose flag & 0x90 is 0x80. Flat SSE: by pairs (0 and 1, 2 and 3, ...), both
// records when either flag & 0x90 is 0x80. Blocked: each block of four holding
// a flag with 0x80. Other records are left as they are.
void ProjectFlatCMOV(const C3DCamera* camera, const u8* vertexFlags, const CViewRecord* view,
                     CScreenRecord* screen, u32 count);
void ProjectFlat3DNow(const C3DCamera* camera, const u8* vertexFlags, const CViewRecord* view,
                      CScreenRecord* screen, u32 count);
void ProjectFlatSSE(const C3DCamera* camera, const u8* vertexFlags, const CViewRecord* view,
                    CScreenRecord* screen, u32 pairs);
void ProjectBlocksSSE(const C3DCamera* camera, const u8* vertexFlags, const CPositionBlock* viewBlocks,
                      CScreenBlock* screen, u32 blocks);

// In place, only the blocks whose four flags hold 0x80. View: the 48-byte
// block i (at byte 48 i) becomes four CViewRecord at byte 64 i, last block
// first; a skipped block keeps its form and place. Screen: each 64-byte
// CScreenBlock becomes four CScreenRecord.
void UnpackViewBlocksSSE(const u8* vertexFlags, void* blocks, u32 count);
void UnpackScreenBlocksSSE(const u8* vertexFlags, void* blocks, u32 count);

// Culling. Every face first gets flag 0x40. A front-facing face whose corners
// share an outcode plane stays culled; any other front face ORs 0x80 into its
// corners' flags and takes 0x80 | their outcodes. The NoClip kernels give a
// front face 0 and set its corners' flags to 0x80.
//
// Planes: front when n.eye >= d (CMOV, 3DNow!) or d < n.eye (SSE, strictly),
// until the plane sentinel.
void CullFacePlanesCMOV(const C3DVector* eye, const CFacePlane* planes, const u16* indices, u8* vertexFlags,
                        u8* faceFlags);
void CullFacePlanesNoClipCMOV(const C3DVector* eye, const CFacePlane* planes, const u16* indices,
                              u8* vertexFlags, u8* faceFlags);
void CullFacePlanes3DNow(const C3DVector* eye, const CFacePlane* planes, const u16* indices, u8* vertexFlags,
                         u8* faceFlags);
void CullFacePlanesNoClip3DNow(const C3DVector* eye, const CFacePlane* planes, const u16* indices,
                               u8* vertexFlags, u8* faceFlags);
// Four faces a block, until the sentinel block (NoClip: exactly `blocks`
// blocks). The lanes past the last face (its indices end with the sentinel)
// read no index and mark no vertex; their face flags are 0x40. The clipped
// form gathers its marks in a scratch of its own before ORing them in (one
// more reason for main thread only).
void CullFaceBlocksSSE(const C3DVector* eye, const CFacePlaneBlock* planes, const u16* indices,
                       u8* vertexFlags, u8* faceFlags);
void CullFaceBlocksNoClipSSE(const C3DVector* eye, const CFacePlaneBlock* planes, const u16* indices,
                             u8* vertexFlags, u8* faceFlags, u32 blocks);
// Normals from camera space: n = (B - A) x (C - A), stored for every face;
// front when A.n <= 0 (CMOV) or A.n has its sign bit (3DNow!, SSE: -0.0 is
// front, +0.0 is not), until the index sentinel.
void CullFacesFlatCMOV(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals,
                       u8* vertexFlags, u8* faceFlags);
void CullFacesFlatNoClipCMOV(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals,
                             u8* vertexFlags, u8* faceFlags);
void CullFacesFlat3DNow(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals,
                        u8* vertexFlags, u8* faceFlags);
void CullFacesFlatNoClip3DNow(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals,
                              u8* vertexFlags, u8* faceFlags);
void CullFacesFlatSSE(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals,
                      u8* vertexFlags, u8* faceFlags);
void CullFacesFlatNoClipSSE(const u16* indices, const CViewRecord* view, CNormalRecord* faceNormals,
                            u8* vertexFlags, u8* faceFlags);

// The cached camera-space box against the occlusion buffer: 0 when hidden,
// otherwise not hidden (1). A box with a corner at z < near (CMOV) or
// z <= near (3DNow!, SSE), one whose screen rectangle misses the clip
// rectangle, or a null buffer answers 1 untested.
u32 TestBoxOcclusionFlatCMOV(const C3DCamera* camera, const CRect* clip, COcclusionBuffer* buffer);
u32 TestBoxOcclusionFlat3DNow(const C3DCamera* camera, const CRect* clip, COcclusionBuffer* buffer);
u32 TestBoxOcclusionSSE(const C3DCamera* camera, const CRect* clip, COcclusionBuffer* buffer);
u32 TestBoxOcclusionFlatSSE(const C3DCamera* camera, const CRect* clip, COcclusionBuffer* buffer);

// Single faces against the occlusion buffer: a hidden face gets flag 0x40.
// CMOV skips faces flagged 0x40 or 0x10 and culls a face wholly outside the
// clip rectangle; SSE skips 0x70 and leaves a face outside the rectangle as it
// is. The NoClip forms test every face they do not skip. A null buffer
// changes nothing.
void TestFaceOcclusionCMOV(u8* faceFlags, const u16* indices, const CScreenRecord* screen, const CRect* clip,
                           COcclusionBuffer* buffer, u32 faceCount);
void TestFaceOcclusionNoClipCMOV(u8* faceFlags, const u16* indices, const CScreenRecord* screen,
                                 const CRect* clip, COcclusionBuffer* buffer, u32 faceCount);
void TestFaceOcclusionSSE(u8* faceFlags, const u16* indices, const CScreenRecord* screen, const CRect* clip,
                          COcclusionBuffer* buffer, u32 faceCount);
void TestFaceOcclusionNoClipSSE(u8* faceFlags, const u16* indices, const CScreenRecord* screen,
                                const CRect* clip, COcclusionBuffer* buffer, u32 faceCount);

// Smooth vertex normals: each face that is drawn, or culled but touching a
// vertex flagged 0x80, adds its unit normal to the entries of its three normal
// indices (an index named twice receives it twice), until the index sentinel
// of cornerNormals; then every entry added to is scaled to unit length. A
// zero-length face normal adds nothing; a zero sum stays zero. CMOV takes
// 1/sqrt from InvSqrtTable (16 bits of mantissa), the others exactly.
void AccumulateVertexNormalsCMOV(const u16* cornerNormals, const CNormalRecord* faceNormals,
                                 const u8* faceFlags, const u16* indices, u32 normalCount,
                                 const u8* vertexFlags, CNormalRecord* vertexNormals);
void AccumulateVertexNormals3DNow(const u16* cornerNormals, const CNormalRecord* faceNormals,
                                  const u8* faceFlags, const u16* indices, u32 normalCount,
                                  const u8* vertexFlags, CNormalRecord* vertexNormals);
void AccumulateVertexNormalsSSE(const u16* cornerNormals, const CNormalRecord* faceNormals,
                                const u8* faceFlags, const u16* indices, u32 normalCount,
                                const u8* vertexFlags, CNormalRecord* vertexNormals);
