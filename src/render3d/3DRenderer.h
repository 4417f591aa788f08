#pragma once
// The one object of the 3D decor layer, built by the engine core at start-up
// and probed at once (CheckDeviceCaps). It owns the vertex batch through
// which text and sprites reach Direct3D, the Direct3D and software render
// contexts with their draw lists, the software rasterizer, the runtime scene
// data by name and two screen-sized software images.
//
// The path is chosen by the core's hardware-display setting at the moment of
// each call: the Direct3D context when it is set, else the software one.
// Calling order: construction, CheckDeviceCaps, any number of
// ReleaseDeviceObjects / RestoreDeviceObjects pairs, destruction.
#include "core/NamedSurface.h"
#include "raster/MipmapImage.h"
#include "raster/Rasterizer.h"
#include "render3d/3DMesh.h"
#include "render3d/3DPipeline.h"
#include "render3d/3DScene.h"
#include "render3d/DrawList.h"
#include "render3d/Material.h"
#include "render3d/VertexBatch.h"
#include "graphics/ViewTransform.h"

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

class C3DCamera;
class CDbScene;
struct CDbMaterial;
struct CDbMesh;
class CImage;

// The render-state record of the Direct3D path.
struct CDeviceState
{
    // Sets the default material states of the Direct3D path on the global
    // device (texture wrap, no blending, stage 0 selecting the diffuse
    // colour, blend factors one, linear filters) and zeroes debugColour.
    void ResetStates();
    // Binds one material of the draw list: its texture and the texture-stage
    // and render states on the global device, and the batch's colour mode.
    // A null material draws in debugColour, which grows by 0x102030 at each
    // such call. The two tags do not change anything. States the material
    // does not name keep their values.
    void ApplyMaterialRenderStates(CVertexBatch* batch, CMaterial* material, u32 faceTag, u32 drawTag);
    // Binds the material of a mesh draw loop's group (or of a run of faces
    // with one face tag): 1 when the faces are to be drawn now, the device
    // and batch states set for them; 2 when they are to be queued in the
    // draw list (translucent, or a texture with more than one bit of alpha,
    // while capsFlags has 0x2), nothing set. A null material draws in
    // debugColour, grown by 0x102030. The two tags do not change anything.
    // States the material's case does not name keep their values.
    u32 SetMaterialStateHw(CVertexBatch* batch, CMaterial* material, u32 faceTag, u32 drawTag);

    u32 debugColour = 0;
    // 0x1: the device alpha-tests (function and reference set by the probe);
    // 0x2: translucent materials are queued in the draw list.
    u32 capsFlags = 0;
    u8 modulateTexture = 0; // stage 0: 0 the texture colour, 1 texture × diffuse
    u8 zEnable = 1;         // depth test and write for opaque materials
    u32 zEnableValue = 1;   // the z-enable render state's value when zEnable is set
    u8 isNvidia = 0;        // the adapter's vendor id is 0x10de
};

inline constexpr u32 kCapsAlphaTest = 0x1;
inline constexpr u32 kCapsDeferTranslucent = 0x2;

// The render-state record of the software path.
struct CSoftwareState
{
    // Sets the rasterizer's state for a material group (the rules are in
    // render3d/SoftwareLoops.h): 1, draw the group's faces now; 2, defer them,
    // nothing set. The state key and the tag do not change the state.
    u32 SetMaterialStateSw(CRasterizer* rasterizer, const CMaterial* material, u32 stateKey, u32 tag) const;
    // Ends a state that SetMaterialStateSw answered with 1: unlocks and
    // unbinds the texture (and a paletted one's palette). The key is not read.
    void EndMaterial(CRasterizer* rasterizer, const CMaterial* material, u32 stateKey) const;

    u8 modulateTexture = 0; // textured materials shaded by the vertex colour ("Gouraudmono")
    u8 zEnable = 1;
    u8 mipLevel = 0;   // the texture level the software path locks
    u32 frameWord = 0; // 0xffff after each frame begin
};

// A render context: its pipeline and the per-frame draw list.
class C3DRenderContext : public C3DPipeline
{
public:
    C3DRenderContext();

    // The Direct3D context: the renderer (its batch); the software one: the
    // rasterizer. Set by the probe.
    void* target = nullptr;
    // The matching state record. Set by the probe.
    void* state = nullptr;
    std::vector<C3DDrawListVertex> drawListVertices;
    std::vector<C3DDrawListFace> drawListFaces;
    std::vector<C3DDrawListFace*> drawListOrder;
    // Walking positions of the draw loops in the current mesh.
    const u16* indexCursor = nullptr;
    const u16* colourIndexCursor = nullptr;
    const u8* faceFlagCursor = nullptr;
    CMaterial* materialOverride = nullptr;
    u32 faceTag = 0;
    CMaterial** slotMaterialOverrides = nullptr;
    u32* faceTags = nullptr;
    std::list<CMaterial> materialCopies;
    u32 drawTag = 0;

    // ---- the draw list as the sprite drawing fills it
    // Empties the vertices, the faces and the names.
    void ClearDrawList();
    // Queues one convex polygon: each corner goes through drawListView and is
    // clipped by drawListCamera; a corner nearer than its near plane drops
    // the whole polygon (false, no face queued). Otherwise the corners are
    // projected into copies of drawListStaging with their texture set 0, and
    // one face (material drawListMaterial, tags 0, the OR of the corners'
    // clip codes, their mean 1/z as its key) is queued; true.
    bool AddDrawListPolygon(const C3DVector* corners, const C2DVector* texCoords, u32 count, u32 attributes);
    // Draws the queued faces through the renderer's batch, farthest first
    // (ascending key; equal keys in queueing order), setting the material
    // states only where the (material, face tag) pair changes between
    // consecutive faces; each face becomes a fan of triangles. The list stays
    // filled. Nothing without faces or before the probe linked the context.
    void DrawQueueHw();

    // Rebuilds slotMaterials for the next mesh: one entry per material slot
    // (materialOverride for every slot when set, else slotMaterialOverrides
    // entry i, else the mesh's own slot), then a null. An entry whose
    // material has kMaterialFrameCopy points to a copy appended to
    // materialCopies (one copy for the whole override), which lives until
    // the next frame begin. The mode is not read.
    void BuildSlotMaterials(const C3DRenderMesh* mesh, u32 mode);
    // The software context's draw list into the rasterizer, farthest first
    // (ascending key, a NaN key as 0; equal keys in queueing order): each
    // (material, face tag) change ends the last material and binds the new
    // one (flat without a texture; its texture at level min(mipLevel,
    // levels - 1), a palette texture's palette, the colour key as the
    // material says, perspective, Var and Gouraudmono, z-buffered with
    // zEnable; a null material keeps the routine selected); each face is one
    // polygon of its first pair and diffuse colour. A record over the
    // rasterizer's 64 vertices or reaching past the vertex list is skipped.
    // Nothing stays locked or bound; the list stays filled.
    void DrawQueueSw();

    C3DViewTransform drawListView;
    const C3DCamera* drawListCamera = nullptr;
    CMaterial* drawListMaterial = nullptr; // given to the faces queued next
    C3DDrawListVertex drawListStaging;     // the vertex being built
    std::vector<std::string> drawListNames;
    // Seconds of GetClockTime: the start of the last drawing of the list and
    // the time spent drawing it so far.
    double drawStartTime = 0.0;
    double drawTime = 0.0;
};

// The deferred face at a context's cursors (the Direct3D or the software
// one), its flag byte as it stands: queued whole in the context's draw list
// (3 vertices, key ((r0 + r1) + r2) × 0.33333334), or clipped against one
// plane as ClipNearFarHw says. The attribute word and what the vertices carry
// are the mode's; the cursors do not move.
template <u32 Mode> void QueueDrawListFace(C3DRenderContext& context, CMaterial* material, u32 faceTag);
template <u32 Mode>
void ClipNearFarToDrawList(C3DRenderContext& context, const C3DCamera* camera, CMaterial* material, u32 faceTag);

// Fills a new material from a scene-file material record: colours (record
// colours 0 to 3 become the material's 2, 0, 3, 1), opacity 1 - transparency
// in the first colour's alpha and as the alpha level (0 to 127), the two
// floats, the flags without bits 28 to 30, and the texture record of its
// file name (null when the map has none).
void FillMaterial(const CDbMaterial& record, CMaterial& material, std::map<std::string, CNamedSurface>& textures);
// Builds a render mesh from the scene-file mesh with `mode`, then binds one
// slot per material name of the source: the material map's entry or null.
void BuildRenderMesh(const CDbMesh& source, C3DRenderMesh& target, std::map<std::string, CMaterial>& materials,
                     u32 mode);

class C3DRenderer
{
public:
    static constexpr u32 kContextVertices = 2048;
    static constexpr u32 kContextFaces = 2048;
    static constexpr u32 kContextLights = 16;
    // The positions and render vertices a mesh may have: the draw loops
    // index them with 16 bits. The contexts start at the capacities above
    // and grow with the meshes they are given.
    static constexpr u32 kMeshIndexRange = 0x10000;
    static constexpr u32 kDrawListReserve = 2048;

    C3DRenderer();
    // Destroys the scenes (a null entry is skipped), then the members in
    // reverse order.
    ~C3DRenderer();
    C3DRenderer(const C3DRenderer&) = delete;
    C3DRenderer& operator=(const C3DRenderer&) = delete;

    // Reports the device's blend capabilities on the debug output, puts the
    // device into the layer's default state and records it in deviceState;
    // then, with or without a device, links both contexts to their targets
    // and state records and allocates the two images at the display's size.
    void CheckDeviceCaps();
    // Gives back every texture surface and renderImage before the display
    // is torn down.
    void ReleaseDeviceObjects();
    // Reloads every texture and re-creates renderImage (and zBufferImage,
    // when the display's size changed) after the display was rebuilt.
    void RestoreDeviceObjects();
    void SetModulateTexture(u8 on);
    // Empties the light list of the current context.
    void ClearLights();
    // The display's z-buffer on the Direct3D path, else zBufferImage.
    CImage* GetZBufferImage();

    // Reads "db\" + name + ".db" through the core's file manager into
    // `scene`. False, with the scene untouched, when the file does not open;
    // false with one trace line and the scene empty when the reader rejects
    // it. The stream is closed on every path.
    bool LoadDbFile(const std::string& name, CDbScene* scene);
    bool LoadDbFile(const std::string& name, CDbScene& scene) { return LoadDbFile(name, &scene); }

    // ---- scenes, by a key of the caller's choosing
    // Creates and sets up the scene of that file; null when the set-up
    // fails (the scene is destroyed) or when the key is already held (the
    // new scene is refused with a trace line, the held one stays).
    C3DScene* AddScene(const char* key, const char* sceneFileName);
    C3DScene* GetScene(const char* key);
    // Removes and destroys the scene of that key; false when there is none.
    bool RemoveScene(const char* key);
    // The first material, in key order, whose own name is `name` (byte
    // comparison); null when there is none.
    CMaterial* FindMaterial(const char* name);

    // ---- the mesh draw loops of the Direct3D path (MeshLoopsHw.cpp)
    // Draws a mesh that hwContext's pipeline has processed for `camera`:
    // group by group, the group's material from slotMaterials bound by
    // CDeviceState::SetMaterialStateHw, its faces either added to the batch
    // (one flush per group, or per run of equal faceTags when those are set)
    // or queued in hwContext's draw list. Faces flagged 0x40 are skipped;
    // faces crossing the near or far plane are clipped first. Mode is one of
    // kMeshLoopModes and fixes the attributes carried (MeshModeTraits.h); the
    // generic loop, for every other masked mode, carries positions only.
    // The cursors (indexCursor, colourIndexCursor, faceFlagCursor,
    // texCoords0/1 as the mode carries them) end one face past the mesh's
    // last. A vertex attribute the mode lacks is written as its default
    // (diffuse 0xFFFFFFFF before the batch's colour rule, specular 0, pairs
    // 0). The per-face arrays must cover the group face counts.
    template <u32 Mode> void DrawMeshesHw(const C3DCamera* camera, const C3DMesh* mesh);
    void DrawMeshesHw(const C3DCamera* camera, const C3DMesh* mesh) { DrawMeshesHw<0>(camera, mesh); }
    // The face at hwContext's cursors, clipped against the near and the far
    // plane in one walk, into the batch as one fan (0, 3, 4 or 5 corners);
    // its flag byte is ORed into the batch's flags even when nothing
    // remains. The cursors do not move.
    template <u32 Mode> void ClipFaceToBatchHw(const C3DCamera* camera);
    // The face at hwContext's cursors, clipped against one plane (the near
    // one when its flags have 0x10, else the far one), queued in the draw
    // list with `material` and `faceTag`; nothing is queued when no vertex
    // remains. The cursors do not move.
    template <u32 Mode> void ClipNearFarHw(const C3DCamera* camera, CMaterial* material, u32 faceTag);

    // ---- one 3D frame: BeginFrame, the render pass, EndFrame, in one mode
    // Direct3D: the viewport on the back surface, the scene begun with the
    // default states, hwContext's draw list and material copies emptied.
    // Software: the rasterizer on renderImage and zBufferImage (cleared),
    // clipped to the part of the back surface renderImage covers; the back
    // surface, renderImage and zBufferImage locked and the back surface's
    // pixels (15, 16 or 32 bits, read at its pitch) copied into renderImage;
    // swContext's draw list and copies emptied.
    void BeginFrame();
    // Direct3D: the draw list as DrawQueueHw draws it, then always a flush,
    // the scene's end and z writes and z test off. Software: the draw list
    // as DrawQueueSw draws it, renderImage onto the back surface (at its
    // pitch, in its format) and the three images unlocked.
    void EndFrame();
    // The mesh draw loop of `mode` & kMeshLoopModeMask on hwContext (the
    // generic loop for a masked mode without an instance), timed into its
    // draw time; drawTag is 0 afterwards.
    void RenderMeshesHw(const C3DCamera* camera, const C3DRenderMesh* mesh, u32 mode);
    // One mesh on swContext: the pass's stages with the high twelve bits of
    // `mode` (C3DScene::RenderInstance), then the software loop of the mode,
    // timed; the context reset afterwards (outputs, overrides, drawTag 0),
    // rejected or not.
    void RenderMeshesSw(const C3DCamera* camera, const C3DFrame* frame, const C3DRenderMesh* mesh, u32 mode,
                        u32 drawTag);

    // The core's hardware-display setting (false without a core).
    static bool UseHardware();
    C3DRenderContext& CurrentContext() { return UseHardware() ? hwContext : swContext; }

    // ---- members, in declaration order; the batch is first
    CVertexBatch batch;
    CDeviceState deviceState;
    C3DRenderContext hwContext;
    CRasterizer rasterizer;
    CSoftwareState softwareState;
    C3DRenderContext swContext;
    std::map<std::string, C3DRenderMesh> meshes;
    std::map<std::string, C3DCollisionMesh> collisionMeshes;
    std::map<std::string, CNamedSurface> textures;
    std::map<std::string, CMaterial> materials;
    std::map<std::string, C3DScene*> scenes; // owned
    CMipmapImage zBufferImage;
    CMipmapImage renderImage; // "r5g6b5"
    // Meshes the render pass left out for having more positions or render
    // vertices than kMeshIndexRange, traced once each.
    std::set<const C3DMesh*> oversizeMeshesTraced;
};
