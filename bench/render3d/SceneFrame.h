#pragma once
// The whole-frame benchmarks' scene: the floor of MeshScene.h written as a
// .db file (four 25 x 25-vertex grid meshes of 1,152 faces each, one
// material with the 256 x 256 texture of BenchQuad::QuadTexel as a 24-bit
// .tga, one omni light) in a game folder of its own, set up by the
// engine (C3DRenderer::AddScene, as hscene render does it) on a null
// display with a 1024 x 768 32-bit back surface, drawn from the engine's
// "Default" camera. The floor is moved 2.5 further away than MeshScene.h's,
// so that all of it lies beyond that camera's near plane (5). A frame is
// hscene render's: the back surface cleared, BeginFrame, Render(false),
// EndFrame. The peer (llvmpipe) draws the same vertices projected with the
// same camera; its colours are MeshScene.h's lighting, the engine's its own
// (the cost of either does not depend on the values).
#include "assets3d/DbScene.h"
#include "assets3d/DbUpgrade.h"
#include "hscene/Hscene.h"
#include "platform/DirectDrawWindow.h"
#include "render3d/3DRenderer.h"

#include "MeshScene.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace BenchSceneFrame
{
using namespace BenchMeshScene;

constexpr float kFartherBy = 2.5f;

// MeshScene.h's floor, moved away from the eye.
inline CScene FloorScene()
{
    CScene s = MakeScene();
    for (C3DVector& p : s.positions)
        p.z += kFartherBy;
    s.light.z += kFartherBy;
    return s;
}

// The floor as a .db scene: a mesh and a node per grid, corners in face
// order with the vertices' normals and pairs, white corner colours.
inline CDbScene FloorDb(const CScene& s)
{
    CDbScene db;
    CDbMaterial material;
    material.strings[0] = "floor";
    material.strings[2] = "floor.tga";
    for (CColor& c : material.colours)
        c = CColor(0xFFFFFFFF);
    db.materials["floor"] = material;
    constexpr u32 kGridVertices = kGridSide * kGridSide;
    constexpr u32 kGridFaces = kFaces / kGrids;
    for (u32 g = 0; g < kGrids; ++g)
    {
        CDbMesh m;
        m.name = "grid" + std::to_string(g);
        m.vertexCount = kGridVertices;
        m.faceCount = kGridFaces;
        m.cornerCount = 3 * kGridFaces;
        m.positions.assign(s.positions.begin() + g * kGridVertices,
                           s.positions.begin() + (g + 1) * kGridVertices);
        for (u32 k = 0; k < 3 * kGridFaces; ++k)
        {
            // The other winding: the engine culls the faces turned away.
            const u32 corner = k - k % 3 + (k % 3 == 0 ? 0 : 3 - k % 3);
            const u16 v = s.indices[g * 3 * kGridFaces + corner];
            m.cornerVertices.push_back(u16(v - g * kGridVertices));
            m.cornerNormals.push_back(s.normals[v]);
            m.texCoords1.push_back(s.uv[v]);
        }
        m.faceMaterials.assign(kGridFaces, 0);
        m.materialNames = {"floor"};
        m.cornerColours.assign(m.cornerCount, CColor(0xFFFFFFFF));
        // The grid's box, which the pipeline tests against the view first.
        C3DVector low = m.positions[0], high = m.positions[0];
        for (const C3DVector& p : m.positions)
        {
            low = C3DVector(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = C3DVector(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
        m.box.centre = C3DVector(0.5f * (low.x + high.x), 0.5f * (low.y + high.y), 0.5f * (low.z + high.z));
        m.box.axis[0] = C3DVector(1, 0, 0);
        m.box.axis[1] = C3DVector(0, 1, 0);
        m.box.axis[2] = C3DVector(0, 0, 1);
        m.box.halfExtent[0] = 0.5f * (high.x - low.x);
        m.box.halfExtent[1] = 0.5f * (high.y - low.y);
        m.box.halfExtent[2] = 0.5f * (high.z - low.z);
        UpgradeDbMesh(m);
        db.meshes[m.name] = m;
        CDbNode node;
        node.name = m.name;
        node.meshName = m.name;
        db.hierarchy[node.name] = node;
    }
    CDbLight light;
    light.name = "omni";
    light.flags = 0x8;
    light.diffuse = CColor(0xFFFFFFFF);
    light.position = s.light;
    light.floats[0] = 1.0f;
    db.lights["omni"] = light;
    return db;
}

// A game folder under /tmp holding the floor's .db and texture; removed with
// the object.
struct CFloorFolder
{
    CFloorFolder()
    {
        char pattern[] = "/tmp/bench-scene-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        root = made ? made : "/tmp/bench-scene";
        std::filesystem::create_directories(root / "CMN/CMN/db");
        std::filesystem::create_directories(root / "CMN/CMN/tga");
        std::ofstream db(root / "CMN/CMN/db/in.db", std::ios::binary);
        ok = FloorDb(FloorScene()).Write(db);
        // A 24-bit picture, top row first: no alpha, so that the Direct3D
        // path draws the floor at once rather than as translucent faces.
        std::string tga(18, '\0');
        tga[2] = 2; // true colour
        tga[12] = tga[14] = 0;
        tga[13] = tga[15] = 1; // 256
        tga[16] = 24;
        tga[17] = 0x20;
        for (u32 y = 0; y < 256; ++y)
            for (u32 x = 0; x < 256; ++x)
            {
                const u32 t = BenchQuad::QuadTexel(x, y);
                tga += {char(t & 0xFF), char((t >> 8) & 0xFF), char((t >> 16) & 0xFF)};
            }
        std::ofstream(root / "CMN/CMN/tga/floor.tga", std::ios::binary) << tga;
    }
    ~CFloorFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    std::filesystem::path root;
    bool ok = false;
};

// The pixels of the back surface that are not black.
inline double LitPixels()
{
    BackSurface.flags |= kImageLockRead;
    BackSurface.Lock(0);
    std::size_t lit = 0;
    for (u32 y = 0; y < BackSurface.height; ++y)
    {
        const u32* row = reinterpret_cast<const u32*>(BackSurface.PixelAddress(0, i32(y)));
        for (u32 x = 0; x < BackSurface.width; ++x)
            lit += (row[x] & 0xFFFFFF) != 0;
    }
    BackSurface.flags &= kImageUnlockMask;
    BackSurface.Unlock();
    return double(lit);
}

// The engine's frames of the floor on a path, timed after one untimed
// frame, shaded by the lit vertex colours (SetModulateTexture).
inline void EngineFrames(benchmark::State& state, bool direct3d, double llvmpipeSeconds)
{
    CFloorFolder folder;
    if (!folder.ok)
    {
        state.SkipWithError("cannot write the scene's folder");
        return;
    }
    CSceneDisplay display(folder.root, kWidth, kHeight, direct3d);
    const std::string fault = display.SetUp("Default");
    if (!fault.empty())
    {
        state.SkipWithError(fault.c_str());
        return;
    }
    display.Renderer().SetModulateTexture(1);
    display.DrawFrame();
    state.counters["lit_pixels"] = LitPixels();
    TimeMeshFrames(
        state, [&] { display.DrawFrame(); }, llvmpipeSeconds);
}

#ifdef HALCYTE_BENCH_OSMESA
// The peer's scene: the floor with the engine's "Default" camera for a
// 1024 x 768 screen, as the scene set-up makes it.
inline CScene PeerScene()
{
    CFloorFolder folder;
    CScene s = FloorScene();
    CSceneDisplay display(folder.root, kWidth, kHeight, false);
    if (display.SetUp("Default").empty())
        s.camera = display.Scene()->camera;
    return s;
}
#endif
} // namespace BenchSceneFrame
