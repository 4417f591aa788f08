/*
 * Brings the 3D layer's device state up, lets go of its surfaces and rebuilds them around a
 * display change, and keeps the scenes by key. CheckDeviceCaps has to run before the contexts
 * draw, because it links them to their targets and state records. The scenes are owned here, while
 * the textures, materials and meshes they load gather in the renderer's maps and are shared
 * between scenes. Other objects hold raw pointers into those maps, so a texture is released and
 * refilled in place and its record stays where it is.
 */
#include "render3d/3DRenderer.h"

#include "assets3d/DbScene.h"
#include "core/Core.h"
#include "platform/Direct3D.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Trace.h"
#include "raster/RasterState.h"
#include "render3d/Texture.h"

#include <cstring>
#include <exception>
#include <ostream>

namespace
{
constexpr u32 kNvidiaVendorId = 0x10de;

// The display's current size: that of the back surface every item draws to.
void DisplaySize(u32& width, u32& height)
{
    width = BackSurface.width;
    height = BackSurface.height;
}

// The blend and raster capabilities the probe reports, in report order.
struct CCapsLine
{
    // A pointer to member lets one table cover the source blend, destination blend and raster
    // masks: the probe tests the bit in whichever mask the row names.
    DWORD D3DPRIMCAPS::*field;
    DWORD bit;
    const char* text;
};
constexpr CCapsLine kCapsLines[] = {
    {&D3DPRIMCAPS::dwSrcBlendCaps, D3DPBLENDCAPS_BOTHSRCALPHA, "src D3DBLENDCAPS_BOTHSRCALPHA"},
    {&D3DPRIMCAPS::dwSrcBlendCaps, D3DPBLENDCAPS_BOTHINVSRCALPHA, "src D3DPBLENDCAPS_BOTHINVSRCALPHA"},
    {&D3DPRIMCAPS::dwSrcBlendCaps, D3DPBLENDCAPS_SRCALPHA, "src D3DPBLENDCAPS_SRCALPHA"},
    {&D3DPRIMCAPS::dwSrcBlendCaps, D3DPBLENDCAPS_INVSRCALPHA, "src D3DPBLENDCAPS_INVSRCALPHA"},
    {&D3DPRIMCAPS::dwDestBlendCaps, D3DPBLENDCAPS_SRCALPHA, "dest D3DPBLENDCAPS_SRCALPHA"},
    {&D3DPRIMCAPS::dwDestBlendCaps, D3DPBLENDCAPS_INVSRCALPHA, "dest D3DPBLENDCAPS_INVSRCALPHA"},
    {&D3DPRIMCAPS::dwRasterCaps, D3DPRASTERCAPS_TRANSLUCENTSORTINDEPENDENT,
     "D3DPRASTERCAPS_TRANSLUCENTSORTINDEPENDENT"},
};
} // namespace

C3DRenderContext::C3DRenderContext()
    : C3DPipeline(C3DRenderer::kContextVertices, C3DRenderer::kContextFaces, C3DRenderer::kContextLights)
{
    drawListVertices.reserve(C3DRenderer::kDrawListReserve);
    drawListFaces.reserve(C3DRenderer::kDrawListReserve);
    drawListOrder.reserve(C3DRenderer::kDrawListReserve);
}

void CDeviceState::ResetStates()
{
    // Without a device the states are skipped, yet debugColour below still returns to zero.
    if (IDirect3DDevice3* d = Direct3DDevice)
    {
        d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        // Blending is switched off above, so these factors have no effect until it is enabled; a
        // factor of one on both sides then adds source and destination.
        d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
        d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    }
    debugColour = 0;
}

C3DRenderer::C3DRenderer() = default;

C3DRenderer::~C3DRenderer()
{
    // The scenes go while both contexts still exist, since a scene's destructor reaches back into
    // hwContext.lights and swContext.lights to take out its own lights. The map holds plain
    // pointers, so its own destructor would not free them.
    for (auto& [key, scene] : scenes)
        delete scene; // a null entry is skipped by delete itself
    scenes.clear();
    // The rasterizer's render state is global and outlives this object: a
    // software frame left renderImage bound as its target, which the next
    // rasterizer's colour packing would read once the image is gone.
    if (RasterState.target == &renderImage)
        rasterizer.SetTarget(nullptr);
}

bool C3DRenderer::UseHardware()
{
    const CCore* core = CCore::PeekInstance();
    return core && core->m_HardwareDisplay != 0;
}

void C3DRenderer::CheckDeviceCaps()
{
    // Reset ahead of the device test: with no device, capsFlags stays 0 and the record claims
    // neither alpha testing nor deferral.
    deviceState.capsFlags = 0;
    deviceState.modulateTexture = 0;
    deviceState.zEnable = 1;
    if (IDirect3DDevice3* d = Direct3DDevice)
    {
        // Zero-filled, so without device info the capability bits read as absent: nothing is
        // reported and alpha testing stays off.
        D3DDEVICEDESC description{};
        if (const Direct3DDeviceInfo* info = CDirect3D::GetCurrentDevice())
            description = info->Description();
        const D3DPRIMCAPS& caps = description.dpcTriCaps;
        for (const CCapsLine& line : kCapsLines)
            if (caps.*line.field & line.bit)
                DebugOut << line.text << std::endl;

        if (caps.dwAlphaCmpCaps & (D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS))
        {
            d->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
            // With the GREATER function, a reference of 63 rejects alpha 0 to 63 and passes 64 and
            // up while alpha testing is enabled.
            d->SetRenderState(D3DRENDERSTATE_ALPHAREF, 63);
            deviceState.capsFlags |= kCapsAlphaTest;
        }
        // Set outside the capability test, so translucent faces are deferred on a device with or
        // without alpha compare.
        deviceState.capsFlags |= kCapsDeferTranslucent;

        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        deviceState.zEnableValue = 1;
        d->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
        d->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1);
        d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
        // Disabling stage 1 ends the texture cascade there, which leaves stage 0 alone to decide
        // the colour.
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

        DDDEVICEIDENTIFIER identifier;
        // Zeroed first, so without a DirectDraw object the vendor id compares as 0 and isNvidia
        // becomes 0.
        std::memset(&identifier, 0, sizeof identifier);
        if (DirectDrawObject)
            DirectDrawObject->GetDeviceIdentifier(&identifier, 0);
        deviceState.isNvidia = identifier.dwVendorId == kNvidiaVendorId ? 1 : 0;
        if (deviceState.isNvidia)
            DebugOut << "NVIDIA card" << std::endl;

        deviceState.ResetStates();
    }

    // The targets are untyped pointers: a reader must cast this one back to C3DRenderer and
    // swContext's to CRasterizer, and the state pointers likewise to their two different records.
    hwContext.target = this;
    hwContext.state = &deviceState;
    softwareState.modulateTexture = 0;
    softwareState.zEnable = 1;
    swContext.state = &softwareState;
    swContext.target = &rasterizer;

    u32 width = 0, height = 0;
    // The back surface must already have its size here, as both images take it over.
    DisplaySize(width, height);
    zBufferImage.Create(width, height, rasterizer.GetZBufferFormat(), 0, 1);
    const CPixelFormat r5g6b5(kPixelFormatR5G6B5);
    renderImage.Create(width, height, &r5g6b5, 0, 1);
}

void C3DRenderer::ReleaseDeviceObjects()
{
    // Only the surfaces go. The records stay in the map because materials point at them, and the
    // stored name is what the reload starts from.
    for (auto& [name, texture] : textures)
        texture.m_Surface.m_Surface.Release();
    renderImage.Release();
}

void C3DRenderer::RestoreDeviceObjects()
{
    // Loads into the existing records, so the texture pointers held by materials are good again
    // without being rebound.
    for (auto& [name, texture] : textures)
        LoadTexture(texture.m_Name, texture.m_Surface.m_Surface);
    u32 width = 0, height = 0;
    DisplaySize(width, height);
    const CPixelFormat r5g6b5(kPixelFormatR5G6B5);
    renderImage.Create(width, height, &r5g6b5, 0, 1);
    // The depth image keeps its memory while the size stays; at a new size
    // it follows the display, since the software frame covers the screen.
    if (zBufferImage.width != width || zBufferImage.height != height)
        zBufferImage.Create(width, height, rasterizer.GetZBufferFormat(), 0, 1);
}

void C3DRenderer::SetModulateTexture(u8 on)
{
    // Only the current path's record changes; after a switch of the display setting the other path
    // still has its own earlier value.
    if (UseHardware())
        deviceState.modulateTexture = on;
    else
        softwareState.modulateTexture = on;
}

void C3DRenderer::ClearLights()
{
    CurrentContext().ClearLights();
}

CImage* C3DRenderer::GetZBufferImage()
{
    if (UseHardware())
        return &ZBufferSurface;
    return &zBufferImage;
}

C3DScene* C3DRenderer::AddScene(const char* key, const char* sceneFileName)
{
    const std::string name = key ? key : "";
    // Checked before the scene is built, so a refused key costs no file access and leaves the
    // shared maps alone.
    if (scenes.count(name))
    {
        DebugTrace("Erreur( C3DRenderer \\ AddScene ) : %s : la scene existe deja !", name.c_str());
        return nullptr;
    }
    auto* scene = new C3DScene(sceneFileName, this);
    if (!scene->LoadScene())
    {
        // LoadScene reports failure before it adds anything to the renderer's maps, so deleting
        // the scene is all the undoing needed.
        delete scene;
        return nullptr;
    }
    scenes.emplace(name, scene);
    return scene;
}

C3DScene* C3DRenderer::GetScene(const char* key)
{
    const auto entry = scenes.find(key ? key : "");
    return entry != scenes.end() ? entry->second : nullptr;
}

bool C3DRenderer::RemoveScene(const char* key)
{
    const auto entry = scenes.find(key ? key : "");
    if (entry == scenes.end())
        return false;
    C3DScene* scene = entry->second;
    // The entry goes before the scene is destroyed, so the map does not hold a dangling pointer
    // meanwhile. Textures, materials and meshes the scene brought in stay in the renderer's maps
    // for later scenes to reuse.
    scenes.erase(entry);
    delete scene;
    return true;
}

CMaterial* C3DRenderer::FindMaterial(const char* name)
{
    // The material's own name is compared, not the map key, hence a scan of the map instead of a
    // find.
    const std::string wanted = name ? name : "";
    for (auto& [key, material] : materials)
        if (material.name == wanted)
            return &material;
    return nullptr;
}

bool C3DRenderer::LoadDbFile(const std::string& name, CDbScene* scene)
{
    std::string path = "db\\" + name;
    path += ".db";
    CFileManager& files = CCore::GetInstance()->m_FileManager;
    std::istream* stream = files.OpenStream(path.c_str(), std::ios_base::in | std::ios_base::binary);
    if (!stream)
        return false;
    bool loaded = true;
    try
    {
        scene->Read(*stream);
    }
    catch (const std::exception& e)
    {
        DebugTrace("Erreur( C3DRenderer \\ LoadDbFile ) : %s : %s !", path.c_str(), e.what());
        // The reader may have stopped halfway, so whatever it had already stored is dropped. The
        // flag, in place of a return, lets both outcomes share the one CloseStream below.
        scene->Clear();
        loaded = false;
    }
    files.CloseStream(stream);
    return loaded;
}
