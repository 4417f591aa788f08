#pragma once
// The mesh pipeline of one render context: it receives one mesh at a time,
// brings its positions into camera space with clip codes, culls its faces,
// projects the positions that drawn faces use, and leaves the results in
// arrays that a draw loop reads. It keeps no mesh; every array is scratch
// space sized by the capacities and reused from one mesh to the next.
//
// Each geometric stage exists as reference code and, for the perspective
// camera, in SSE, 3DNow! and CMOV forms picked from ProcessorFeatures at each
// call (SSE, then 3DNow!, then CMOV, then the reference). The processor forms
// are stage wrappers over the geometry kernels of raster/; they give the
// reference's results within float rounding, except for the comparisons at
// exact boundaries that the kernels' header names. The SSE forms run under a
// CScopedSseControl, so MXCSR is never left changed.
//
// The pipeline owns none of the lights, materials, the occlusion buffer, the
// face mask or caller texture coordinates. Main thread only.
#include "assets3d/3DMesh.h"
#include "graphics/3DColor.h"
#include "graphics/AlignedAllocator.h"
#include "graphics/Vector.h"
#include "graphics/ViewTransform.h"
#include "host/Types.h"

#include <optional>
#include <span>
#include <vector>

class C3DCamera;
class C3DFrame;
class C3DLight;
class COcclusionBuffer;
class CScopedSseControl;
struct CMaterial;
// The geometry kernels' records (raster/GeometryKernels.h).
struct CClipCodes;
struct CFacePlane;
struct CNormalRecord;
struct CPositionBlock;
struct CViewRecord;

// ERenderMode: bits of the mode word the callers build and the stages read.
enum : u32
{
    kModeOrthographic = 0x200, // camera projection mode 2
    kModeOblique = 0x400,      // camera projection mode 4
    kModeCulled = 0x1000,      // face culling already done
    kModeProjected = 0x2000,   // projection already done
    kModeNoClip = 0x4000,      // the clip OR is 0 after the transform
    kModeColours = 0x20000,
    kModeSecondColours = 0x40000,
    kModeTwoFrames = 0x80000,
    kModeGeometry = 0x100000,
    kModeBounds = 0x200000,
    kModeDiffuse = 0x400000,
    kModeSpecular = 0x800000,
    kModeCameraSpace = 0x1000000,
    kModeBoxOcclusion = 0x2000000,
    kModeSceneView = 0x4000000,
    kModeColoursUnlit = 0x10000000,
};
using ERenderMode = u32;

inline constexpr u32 kUnsetMode = 0x10000000; // colour and fog modes

// The pipeline's per-position and per-face records, in the layouts that the
// geometry kernels' CViewRecord, CScreenRecord and CNormalRecord give (the
// kernels' header is not included here: the panorama's view record shares one
// of its names).
struct C3DViewPosition
{
    float x, y, z, w; // camera space; w is not written by these stages
};

struct C3DScreenVertex
{
    float x, y, depth, rhw; // pixels, a - b/z, 1/z
};

// The SSE path's blocked forms, four vertices a block, laid in the same
// storage as viewPositions (48-byte blocks from byte 0) and screenVertices
// (64-byte blocks), until the unpack kernels turn the blocks that hold a used
// vertex into records in place.
struct C3DViewBlock
{
    float x[4], y[4], z[4];
};

struct C3DScreenBlock
{
    float x[4], y[4], depth[4], rhw[4];
};

struct C3DNormal
{
    float x, y, z;
    u32 marker; // face normals: 0; vertex normals: set when computed this frame
};

// A measured step: the clock at its start and the accumulated seconds.
struct CStageTiming
{
    double start = 0.0;
    double total = 0.0;
    double spare = 0.0; // written by no stage
};

// Timing records, by number (record k is timings[k - 1]).
enum : u32
{
    kTimingBounds = 1,
    kTimingLighting = 2,
    kTimingVertexNormals = 3,
    kTimingTransform = 4,
    kTimingCulling = 5,
    kTimingTexCoords = 6,
    kTimingProjection = 7,
    kTimingBoxOcclusion = 9,
    kTimingCount = 10,
};

// A light's working record for one mesh, in the working space (the mesh's,
// or the camera's with 0x1000000), rebuilt by PrepareLights. Colours are on
// the byte scale.
struct C3DLightRecord
{
    C3DVector position;
    u32 spare = 0;
    C3DVector direction; // unit for 0x2, 0x4 and 0x10 lights
    u32 flags = 0;       // the light's type bits (0x1000 removed in mesh space)
    C3DColor diffuseProduct;  // material diffuse × diffuse, per material group
    C3DColor specularProduct; // material specular × specular, per material group
    float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f; // K0 to K2, or range values
    float exponent = 0.0f; // spot falloff, or 1/(inner - outer cosine) for range spots
    C3DColor ambient;
    C3DColor diffuse;
    C3DColor specular;
    float k = 0.0f; // 1/K1 for range spots
    float coneCosine = 0.0f;
};
static_assert(sizeof(C3DLightRecord) == 136);

// Light type bits as the lighting stages read them.
inline constexpr u32 kLightAmbient = 0x1;
inline constexpr u32 kLightDirectional = 0x2; // along the light frame's -z
inline constexpr u32 kLightToward = 0x4;      // from the mesh toward the light
inline constexpr u32 kLightPoint = 0x8;
inline constexpr u32 kLightSpot = 0x10;
inline constexpr u32 kLightSpecular = 0x100;
inline constexpr u32 kLightAttenuation = 0x7000;
inline constexpr u32 kLightDisabled = 0x10000000; // skipped in mesh space only
inline constexpr u32 kLightRange = 0x20000000;

// One light's diffuse term at position P with normal N, into c (byte
// scale). The key is flags & 0x2000707F; keys without a term add nothing.
void AccumulateLight(C3DColor& c, const C3DLightRecord& r, const C3DVector& P, const C3DVector& N);
// One light's specular term seen from eye E, with the material's specular
// power; keys other than 0x100 and the attenuated 0x1100 to 0x7100 add
// nothing.
void AccumulateSpecular(C3DColor& c, const C3DLightRecord& r, const C3DVector& E, const C3DVector& P,
                        const C3DVector& N, float power);

// The processor path a call runs.
enum class EPipelinePath
{
    Reference,
    CMOV,
    ThreeDNow,
    SSE,
};
EPipelinePath SelectPipelinePath(u32 features);

// Clears the kernels' per-call cache word.
void BeginPipelineFrame();

class C3DPipeline
{
public:
    C3DPipeline(u32 maxVertices, u32 maxFaces, u32 maxLights);
    ~C3DPipeline();
    C3DPipeline(const C3DPipeline&) = delete;
    C3DPipeline& operator=(const C3DPipeline&) = delete;

    // Re-sizes each array whose capacity changes (its contents are replaced)
    // and stores the four capacities. Lights 0 leaves the light records.
    void Allocate(u32 vertices, u32 faces, u32 renderVertices, u32 lights_);
    // Grows the vertex and face capacities to the next multiple of 2048
    // strictly above a count that exceeds them; the render-vertex capacity
    // follows the vertex capacity as it was on entry (or that rule's growth
    // for more render vertices), so it may shrink back.
    void EnsureCapacity(const C3DMesh& mesh);
    // The list keeps the pointer; a full list first grows the light capacity
    // by 8.
    void AddLight(C3DLight* light);
    void ClearLights() { lights.clear(); }
    // 0x20000 when the colour mode is 1, else 0; the arguments are not read.
    u32 GetExtraFeatureFlag(const C3DCamera* camera, const C3DFrame* frame, const C3DMesh* mesh, u32 mode) const;
    void ResetOutputs();

    // The geometric stages of one mesh for one frame. The caller's mode word
    // is not changed; the stages work on a copy.
    void Process(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode);
    // For positions grouped by frames (the mesh's runLengths, in list order):
    // no counts, camera-space culling only, projection always.
    void ProcessReduced(const C3DCamera& camera, std::span<const C3DFrame* const> frames, const C3DMesh& mesh,
                        u32 mode);
    // Publishes the face codes, masked by the one-shot face mask when one is
    // set (a 0 byte culls its face), and consumes the mask.
    void ApplyFaceMask(const C3DMesh& mesh, u32 mode);

    // Reference stages.
    void TransformVertices(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode);
    void TransformVerticesTwoFrames(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode);
    void TransformVerticesByFrames(const C3DCamera& camera, std::span<const C3DFrame* const> frames,
                                   const C3DMesh& mesh, u32 mode);
    // True when the mesh can be culled: its box is wholly off the clip
    // rectangle, or hidden in the occlusion buffer (which must be set). A box
    // reaching z <= near cannot be decided and is kept.
    bool IsBoxOccluded(const C3DCamera& camera, const C3DViewTransform& view, const C3DMeshBounds& bounds) const;
    // The culling form that the selector mode & 0x1004E00 names; other
    // selectors write nothing.
    void CullFaces(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 selector);
    // Projection by mode & 0xE00: 0 perspective, 0x200 orthographic, 0x400
    // oblique; other values project nothing.
    void ProjectVertices(const C3DCamera& camera, const C3DMesh& mesh, u32 projection);
    // Culls the drawn faces that the occlusion buffer hides (and, when the
    // clip OR is not 0, those wholly off the clip rectangle); reads the screen
    // vertices, so it runs after projection. No stage sequence calls it.
    void CullOccludedFaces(const C3DCamera& camera, const C3DMesh& mesh);

    // Lighting, in the owner's order PrepareLights, LightSpecular (with
    // 0x800000), LightVertices. The records live until the next
    // PrepareLights.
    void PrepareLights(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode);
    // The diffuse colour per render vertex: the array to use as colour input.
    const u32* LightVertices(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode);
    // The specular colour per render vertex, into the second colours.
    const u32* LightSpecular(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode);
    const u32* LightVerticesSimple(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode)
    {
        return LightSpecular(camera, frame, mesh, mode);
    }
    // Smooth vertex normals (camera space) from faceNormals, into
    // vertexNormals: the reference, and the wrappers over the processor
    // kernels (which also give a culled face's normal to its unused corners).
    void ComputeVertexNormals(const C3DMesh& mesh);
    void ComputeVertexNormalsSSE(const C3DMesh& mesh);
    void ComputeVertexNormalsCMOV(const C3DMesh& mesh);
    void ComputeVertexNormals3DNow(const C3DMesh& mesh);
    // Texture coordinates of stages 0 and 1 into texCoords0/1: bit 0x1 and
    // 0x2 for the stages that have a result.
    u32 GenerateTexCoords(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode);
    u32 TransformFrames(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 mode)
    {
        return GenerateTexCoords(camera, frame, mesh, mode);
    }
    // The fog factor per render vertex in the second colours' alpha byte:
    // 0x40000 for fog modes 1 and 2, else 0 (nothing written).
    u32 ComputeFog(const C3DCamera* camera, const C3DFrame* frame, const C3DMesh& mesh, u32 mode);

    // Stage wrappers of the processor paths, over the geometry kernels. A
    // run starts with its class's ResetKernelState (the kernels' cache word
    // is cleared; the SSE run's truncating control word is held by Process
    // and ProcessReduced for the call, and MXCSR is restored at its end).
    void ResetKernelStateSSE();
    void ResetKernelStateCMOV();
    void ResetKernelState3DNow();
    // Transform stages, mode word by reference. Model space: the bounds test
    // (mode & 0x300000), the box occlusion test (occlusionBuffer and
    // 0x2000000), then the clipped transform, or, for a mesh whose bounds lie
    // wholly inside, the inside culling at once, 0x3000 added to *mode, and
    // the transform straight to the screen (no view positions are written).
    // FlatSSE: the camera-space form (0x1000000), codes on every position.
    void TransformStageSSE(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32* mode);
    void TransformStageFlatSSE(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32* mode);
    void TransformStageCMOV(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32* mode);
    void TransformStage3DNow(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32* mode);
    // ProcessReduced's transform: one kernel run per non-empty run of the
    // mesh's runLengths, each with its own frame and a cleared cache word.
    void TransformRunsFlatSSE(const C3DCamera& camera, std::span<const C3DFrame* const> frames, const C3DMesh& mesh,
                              u32* mode);
    void TransformRunsCMOV(const C3DCamera& camera, std::span<const C3DFrame* const> frames, const C3DMesh& mesh,
                           u32* mode);
    void TransformRuns3DNow(const C3DCamera& camera, std::span<const C3DFrame* const> frames, const C3DMesh& mesh,
                            u32* mode);
    // Perspective projection of the used positions. ProjectStageSSE reads
    // the blocked view positions and leaves the used blocks as records.
    void ProjectStageSSE(const C3DCamera& camera, const C3DMesh& mesh);
    void ProjectStageFlatSSE(const C3DCamera& camera, const C3DMesh& mesh);
    void ProjectStageCMOV(const C3DCamera& camera, const C3DMesh& mesh);
    void ProjectStage3DNow(const C3DCamera& camera, const C3DMesh& mesh);
    // Culling: model space from eyeInObject against the mesh's planes
    // (clipped and NoClip forms), or camera space from the view positions
    // (the Flat forms, which also write faceNormals).
    void CullStageSSE(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    void CullStageNoClipSSE(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    void CullStageFlatSSE(const C3DCamera& camera, const C3DMesh& mesh);
    void CullStageFlatNoClipSSE(const C3DCamera& camera, const C3DMesh& mesh);
    void CullStageCMOV(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    void CullStageNoClipCMOV(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    void CullStageFlatCMOV(const C3DCamera& camera, const C3DMesh& mesh);
    void CullStageFlatNoClipCMOV(const C3DCamera& camera, const C3DMesh& mesh);
    void CullStage3DNow(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    void CullStageNoClip3DNow(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    void CullStageFlat3DNow(const C3DCamera& camera, const C3DMesh& mesh);
    void CullStageFlatNoClip3DNow(const C3DCamera& camera, const C3DMesh& mesh);
    // True when the box occlusion kernel hides the mesh's box (its camera-
    // space box is the one the bounds test cached; made here when missing).
    bool IsBoxOccludedSSE(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    bool IsBoxOccludedFlatSSE(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    bool IsBoxOccludedCMOV(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    bool IsBoxOccluded3DNow(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    // Per-face occlusion after projection, the NoClip kernel when clipOrCode
    // is 0. No stage sequence calls these (as CullOccludedFaces).
    void OccludeFacesSSE(const C3DCamera& camera, const C3DMesh& mesh);
    void OccludeFacesCMOV(const C3DCamera& camera, const C3DMesh& mesh);

    // The blocked forms of viewPositions and screenVertices.
    C3DViewBlock* ViewBlocks() { return reinterpret_cast<C3DViewBlock*>(viewPositions.data()); }
    C3DScreenBlock* ScreenBlocks() { return reinterpret_cast<C3DScreenBlock*>(screenVertices.data()); }

    // Fields, in order.
    CAlignedVector<C3DViewPosition> viewPositions;
    CAlignedVector<C3DScreenVertex> screenVertices;
    CAlignedVector<u8> vertexFlags;
    CAlignedVector<u8> faceFlags;
    CAlignedVector<u8> maskedFaceFlags;
    const u8* faceFlagResult = nullptr;
    CAlignedVector<C3DNormal> faceNormals;
    C3DVector eyeInObject;
    C3DVector viewDirInObject;
    CAlignedVector<C3DNormal> vertexNormals;
    std::vector<const CMaterial*> slotMaterials;
    std::vector<C3DLight*> lights;
    CAlignedVector<C3DLightRecord> lightRecords;
    u32 lightRecordCount = 0; // records in use, set by PrepareLights
    CAlignedVector<u32> colours;
    const u32* colourSource = nullptr;
    CAlignedVector<u32> secondColours;
    const u32* secondColourSource = nullptr;
    float tolerance = 0.01f;
    u32 texCoordModes[2] = {0, kUnsetMode};
    const C2DVector* texCoordSources[2] = {nullptr, nullptr};
    C2DVector texOffsets[2];
    C2DVector texScales[2];
    CAlignedVector<C2DVector> generatedTexCoords[2];
    const C2DVector* texCoords0 = nullptr;
    const C2DVector* texCoords1 = nullptr;
    u32 colourMode = kUnsetMode;
    u32 fogMode = kUnsetMode;
    u32 clipOrCode = 0;
    u32 clipAndCode = 0;
    COcclusionBuffer* occlusionBuffer = nullptr;
    const u8* faceMask = nullptr;
    u32 maxFaces = 0;
    u32 maxVertices = 0;
    u32 maxLights = 0;
    u32 maxRenderVertices = 0;
    float fogEnd = 0.0f;
    float fogStart = 0.0f;
    float fogScale = 0.0f;
    CStageTiming timings[kTimingCount];
    u32 projectedCount = 0;
    u32 processCount = 0;
    u32 acceptedCount = 0;

private:
    void TransformStage(EPipelinePath path, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
                        u32* mode);
    void CullStage(EPipelinePath path, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
                   u32 selector);
    void ComputeEyeInObject(const C3DCamera& camera, const C3DFrame& frame);
    void NoClipInside(EPipelinePath path, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
                      u32* mode);
    EPipelinePath BeginRun(const C3DCamera& camera, std::optional<CScopedSseControl>& sseControl);
    bool RejectByBox(EPipelinePath path, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
                     u32 mode);
    void TransformStageFlat(EPipelinePath path, const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh,
                            u32* mode);
    void TransformRuns(EPipelinePath path, const C3DCamera& camera, std::span<const C3DFrame* const> frames,
                       const C3DMesh& mesh);
    const CPositionBlock* PositionBlocks(const C3DMesh& mesh, u32 passes);
    CClipCodes TransformClipBlocks(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    void TransformProjectBlocks(const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh);
    void CullStageFlatFamily(void (*kernel)(const u16*, const CViewRecord*, CNormalRecord*, u8*, u8*),
                             const C3DCamera& camera, const C3DMesh& mesh, u32 selector);
    void CullStagePlaneFamily(void (*kernel)(const C3DVector*, const CFacePlane*, const u16*, u8*, u8*),
                              const C3DCamera& camera, const C3DFrame& frame, const C3DMesh& mesh, u32 selector);
    void TransformPositions(const C3DCamera& camera, const C3DViewTransform& view, const C3DMesh& mesh, u32 first,
                            u32 count, bool withCodes);
    void ProjectStage(EPipelinePath path, const C3DCamera& camera, const C3DMesh& mesh, u32 mode);
    CStageTiming& Timing(u32 record) { return timings[record - 1]; }
    // ComputeVertexNormals on the feature word's path, timed in record 3.
    void ComputeVertexNormalsByPath(const C3DMesh& mesh);
    // The published face codes, writable (the mask's copy or faceFlags).
    u8* PublishedFaceFlags();

    // viewPositions holds 48-byte blocks (the blocked SSE transform ran this
    // call) rather than records.
    bool m_ViewBlocked = false;
    // A blocked copy of the positions for a mesh that lacks its own.
    CAlignedVector<C3DViewBlock> m_PositionBlocks;
};

// The software scene view's pipeline: two pointers that the view fills
// before each draw.
class C3DMeshView : public C3DPipeline
{
public:
    C3DMeshView(u32 maxVertices, u32 maxFaces) : C3DPipeline(maxVertices, maxFaces, 0) {}

    void* rasterContext = nullptr;
    void* viewObject = nullptr;
};
