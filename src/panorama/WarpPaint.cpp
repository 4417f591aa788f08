// The panorama item's drawing: the class-wide cubes and the rasterizer
// context, and the conversion of decoded faces into the face surfaces.
#include "panorama/WarpItem.h"

#include "core/Core.h"
#include "graphics/PixelConvert.h"
#include "panorama/WarpCube.h"
#include "panorama/WarpRasterizer.h"
#include "platform/Direct3D.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Trace.h"
#include "render3d/VertexBatch.h"

#include <cstring>
#include <vector>

namespace
{
constexpr i32 kTextureSize = 1024;
constexpr i32 kTexturedFaceSize = 768;
} // namespace

CWarpCube CWarpItem::s_Cube;
CWarpCubeD3D CWarpItem::s_CubeD3D;

void CWarpItem::NewRasterizer()
{
    CWarpRasterizer* made = new CWarpRasterizer();
    delete s_Rasterizer;
    s_Rasterizer = made;
    s_Cube.SetRenderer(s_Rasterizer);
}

void CWarpItem::DeleteRasterizer()
{
    delete s_Rasterizer;
    s_Rasterizer = nullptr;
    s_Cube.SetRenderer(nullptr);
}

void CWarpItem::ResetCubeGeometry(i32 faceSize, bool direct3D)
{
    s_Cube.SetGeometry(faceSize);
    if (direct3D)
        s_CubeD3D.SetGeometry(faceSize);
}

void CWarpItem::SetTextureGeometry()
{
    s_CubeD3D.SetGeometry(kTextureSize, kTexturedFaceSize);
}

void CWarpItem::OnPaint()
{
    // Nothing is drawn while the faces are not loaded (released with the
    // display, or a load that failed).
    if (!m_Visible || s_FaceSize < 0)
        return;
    m_Target = &BackSurface;
    // A display re-creation took the context (ReleaseFaces): make it again.
    if (!s_Rasterizer)
        NewRasterizer();
    s_Rasterizer->SetClipRect(CRect(0, 0, s_ScreenWidth - 1, s_ScreenHeight - 1));
    s_Rasterizer->SetTarget(m_Target);
    s_Rasterizer->SetDepthTarget(nullptr);

    CCore* core = CCore::GetInstance();
    if (core && core->m_HardwareDisplay)
    {
        IDirect3DDevice3* device = Direct3DDevice;
        if (!device)
        {
            // A Direct3D display always has its device; without one the
            // view would freeze on whatever the screen last showed.
            static bool traced = false;
            if (!traced)
                DebugTrace("Erreur( CWarpItem \\ OnPaint ) : Pas de device Direct3D, panorama non dessiné !\n");
            traced = true;
            return;
        }
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
        CVertexBatch& batch = *s_CubeD3D.GetRenderer();
        batch.Begin(); // the scene begins, the batch is emptied
        s_CubeD3D.Draw(&s_Camera, &s_FaceTable);
        batch.End(); // what remains is drawn, the scene ends
        return;
    }
    if (!m_Target)
        return;
    m_Target->flags |= kImageLockWrite;
    m_Target->Lock(0);
    if (m_Target->data)
    {
        s_Rasterizer->BeginDraw();
        s_Cube.Draw(&s_Camera, &s_FaceTable);
        s_Rasterizer->EndDraw();
    }
    m_Target->flags &= kImageUnlockMask;
    m_Target->Unlock();
}

void ConvertWarpFace(PixelConverter convert, const CImage& decode, CImage& face)
{
    // The converters take source rows with no gap between them; a decode
    // surface with a wider pitch is packed first, so that the dither rows
    // stay those of the whole face.
    const u32 rowBytes = decode.width * 3;
    if (decode.pitch == i32(decode.width))
    {
        convert(decode.data, face.data, decode.width, decode.height, face.pitch);
        return;
    }
    std::vector<u8> packed(std::size_t(rowBytes) * decode.height);
    for (u32 y = 0; y < decode.height; ++y)
        std::memcpy(packed.data() + std::size_t(y) * rowBytes, decode.PixelAddress(0, i32(y)), rowBytes);
    convert(packed.data(), face.data, decode.width, decode.height, face.pitch);
}
