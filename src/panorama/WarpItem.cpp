/*
 * Runs a panorama view: six cube faces are decoded from one file into images or textures, and a
 * camera at the cube's centre is turned by the cursor, the mouse, stored views and timed effects.
 * Nearly all of the state is static, so successive items share the camera, the faces and the
 * effects. Create sets up the camera and then loads the faces; Refresh loads them again for a new
 * display. Update advances the effects first, then a smooth turn, then the steering. Steering
 * turns s_TargetFrame, and Follow draws the camera's own frame after it, which makes the motion
 * ease out.
 */
#include "panorama/WarpItem.h"

#include "panorama/RecordText.h"

#include "core/Core.h"
#include "core/Level.h"
#include "core/LevelFile.h"
#include "core/Scene.h"
#include "graphics/Matrix.h"
#include "graphics/PixelConvert.h"
#include "graphics/PixelFormat.h"
#include "panorama/JP6Loader.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Input.h"
#include "platform/Trace.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace
{
constexpr float kPi = 3.14159265f;
// Just over a quarter turn, so that neighbouring faces overlap by a pixel.
constexpr float kFaceFieldOfView = kPi * 0.50124586f;
// ReadFace writes the decode surface and ConvertWarpFace reads it back under the same lock, hence
// both bits.
constexpr u32 kFaceLockBits = kImageLockRead | kImageLockWrite;

const C3DVector kAxisX(1.0f, 0.0f, 0.0f);
const C3DVector kAxisY(0.0f, 1.0f, 0.0f);
const C3DVector kAxisZ(0.0f, 0.0f, 1.0f);

// The rotation of `angle` radians about `axis`, through its matrix.
CQuaternion AxisRotation(const C3DVector& axis, float angle)
{
    C3DMatrix m;
    m.FromAxisAngle(&axis, angle);
    return CQuaternion(m);
}

// Turns the frame about the world axis (relative to the root) or about its
// own axis.
void TurnInWorld(C3DFrame& frame, const C3DVector& axis, float angle)
{
    const CQuaternion q = AxisRotation(axis, angle);
    frame.Rotate(GetRootFrame(), &q);
}
void TurnInPlace(C3DFrame& frame, const C3DVector& axis, float angle)
{
    // The frame is its own reference here, so the axis turns along with it; TurnInWorld keeps the
    // axis fixed to the root.
    const CQuaternion q = AxisRotation(axis, angle);
    frame.Rotate(&frame, &q);
}

// Where f lies against [low, high]: -1 before (offset f - low), 1 beyond
// (offset f - high), 0 inside (offset untouched).
int Beyond(float f, float low, float high, float& offset)
{
    // With [0.25, 0.75], 0.1 gives -1 and offset -0.15, and 0.9 gives 1 and offset 0.15. Both
    // bounds count as inside. Since an inside value leaves the offset alone, the caller must set
    // it to zero beforehand.
    if (f < low)
    {
        offset = f - low;
        return -1;
    }
    if (f > high)
    {
        offset = f - high;
        return 1;
    }
    return 0;
}

// The frame's own axis in world space, normalised.
C3DVector WorldAxis(const C3DFrame& frame, const C3DVector& axis)
{
    // The axis is turned by the frame's rotation and the root's own rotation is then taken out of
    // the result.
    CQuaternion world, root;
    frame.GetRotation(&world, GetRootFrame());
    GetRootFrame()->GetRotation(&root, GetRootFrame());
    C3DVector turned, out;
    QuaternionRotate(&turned, &world, &axis);
    QuaternionInverseRotate(&out, &root, &turned);
    const float length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
    // A zero vector is returned as it is, since scaling it would divide by zero.
    if (length > 0.0f)
        out = out * (1.0f / length);
    return out;
}
} // namespace

// Converts the 24-bit decoded face into the locked face, rows the face's
// pitch apart.
void ConvertWarpFace(PixelConverter convert, const CImage& decode, CImage& face);

// ---------------------------------------------------------------- class-wide state

CDualSurface CWarpItem::s_Faces[6];
CWarpFaceTable CWarpItem::s_FaceTable;
// Width of the faces now built. Loadpanorama rebuilds them when the file's width differs, so
// writing -1 here is how other methods force a rebuild.
i32 CWarpItem::s_FaceSize = -1;
C3DCamera CWarpItem::s_Camera;
C3DFrame CWarpItem::s_TargetFrame;
i32 CWarpItem::s_ScreenWidth = 0;
i32 CWarpItem::s_ScreenHeight = 0;
float CWarpItem::s_ViewCenterX = 0.5f;
float CWarpItem::s_ViewCenterY = 0.5f;
float CWarpItem::s_Speed = 1.0f;
// Duration in milliseconds as Update uses it. SetSmoothViewTime stores a sixth of its argument, so
// this default equals a call with 6000.
i32 CWarpItem::s_SmoothViewTime = 1000;
float CWarpItem::s_MouseVelocity = 2.0f;
float CWarpItem::s_DeadScreen[4] = {};
// The dead screen that UnlockWarp puts back.
float CWarpItem::s_SavedDeadScreen[4] = {};
float CWarpItem::s_CameraScreen[4] = {};
u8 CWarpItem::s_CameraLock = 0;
u8 CWarpItem::s_CenterMouse = 0;
u8 CWarpItem::s_ShakeRunning = 0;
float CWarpItem::s_ShakeAmplitude = 0.0f;
float CWarpItem::s_ShakePeriod = 0.0f;
u8 CWarpItem::s_ShakeDirection = 0;
u8 CWarpItem::s_RollRunning = 0;
float CWarpItem::s_RollMaximum = 0.0f;
float CWarpItem::s_RollPeriod = 0.0f;
float CWarpItem::s_RollAngle = 0.0f;
u8 CWarpItem::s_RollDirection = 0;
u8 CWarpItem::s_MouseEffectRunning = 0;
CSequencer CWarpItem::s_MouseRecorder;
u8 CWarpItem::s_SpaceRunning = 0;
i32 CWarpItem::s_SpaceDivisor = 0;
CWarpRasterizer* CWarpItem::s_Rasterizer = nullptr;
CWarpFaceCameras* CWarpItem::s_FaceCameras = nullptr;
// Number of items whose m_Holds is set; the shared face cameras and rasterizer are deleted when it
// falls to 0.
u32 CWarpItem::s_Holders = 0;

// ---------------------------------------------------------------- face cameras

CWarpFaceCameras::CWarpFaceCameras(i32 side)
{
    // One view per face, in face order: +z, -z, -y, +y, -x, +x. The up vector may not be parallel
    // to the direction, so the two faces along y take theirs from the z axis and the other four
    // use -y.
    struct Look
    {
        C3DVector direction;
        C3DVector up;
    };
    const Look looks[6] = {
        {C3DVector(0.0f, 0.0f, 1.0f), C3DVector(0.0f, -1.0f, 0.0f)},
        {C3DVector(0.0f, 0.0f, -1.0f), C3DVector(0.0f, -1.0f, 0.0f)},
        {C3DVector(0.0f, -1.0f, 0.0f), C3DVector(0.0f, 0.0f, -1.0f)},
        {C3DVector(0.0f, 1.0f, 0.0f), C3DVector(0.0f, 0.0f, 1.0f)},
        {C3DVector(-1.0f, 0.0f, 0.0f), C3DVector(0.0f, -1.0f, 0.0f)},
        {C3DVector(1.0f, 0.0f, 0.0f), C3DVector(0.0f, -1.0f, 0.0f)},
    };
    for (int face = 0; face < 6; ++face)
        m_Orientations[face].SetFromDirection(&looks[face].direction, &looks[face].up);
    const float centre[2] = {static_cast<float>(side) / 2.0f, static_cast<float>(side) / 2.0f};
    m_Camera.SetProjectionCenter(centre);
    const CRect clip(0, 0, side - 1, side - 1);
    m_Camera.SetClipRect(&clip);
    // The angle is about 90.22 degrees. For a side of 512 the half width is 256 pixels, and an
    // exact quarter turn covers 256 / tan(45.11 degrees), about 255 of them, which leaves the one
    // pixel of overlap.
    m_Camera.SetFieldOfView(kFaceFieldOfView, side, side, side, side);
    m_Camera.SetNearPlane(1.0f);
}

// ---------------------------------------------------------------- construction

CWarpItem::CWarpItem() : CSceneItem(kItemWarp)
{
    m_TargetView.values[2] = 1;
    // The faces are shared, so a new item forgets their size and its first load builds them anew.
    s_FaceSize = -1;
    ++s_Holders;
    m_Holds = 1;
    if (!s_FaceCameras)
    {
        CCore* core = CCore::GetInstance();
        // Data set 2 gives faces of 768, 3 gives 1024, and any other value, or no core at all,
        // gives 512.
        const i32 dataSet = core ? core->m_DataSet : 1;
        s_FaceCameras = new CWarpFaceCameras(dataSet == 2 ? 768 : dataSet == 3 ? 1024 : 512);
    }
}

CWarpItem::~CWarpItem()
{
    // Destroy may already have been called on this item; m_Holds makes the second call do nothing,
    // so the count drops once per item.
    CWarpItem::Destroy();
}

void CWarpItem::Destroy()
{
    // The face camera set and the rasterizer context are shared: they go
    // with the last panorama item, so that an item built for the next scene
    // before the old one is deleted keeps them.
    if (!m_Holds)
        return;
    m_Holds = 0;
    // With two items alive the first Destroy takes the count from 2 to 1 and returns; the second
    // takes it to 0 and goes on to delete the shared objects.
    if (s_Holders > 0 && --s_Holders > 0)
        return;
    delete s_FaceCameras;
    s_FaceCameras = nullptr;
    DeleteRasterizer();
}

// ---------------------------------------------------------------- loader

bool CWarpItem::RegisterLoader()
{
    if (!CItem::AddLoader("CWarpItem", &CWarpItem::ReadItemData, &CWarpItem::Creater, &CWarpItem::Destroyer,
                          sizeof(WarpRecord)))
        return false;
    CItem::SetDescriber("CWarpItem", &CWarpItem::Describer);
    return true;
}

bool CWarpItem::ReadItemData(u32 fileHandle, void** record)
{
    try
    {
        // The record is handed over before its strings are read. When a read fails the caller
        // therefore still holds a record, which Destroyer can delete.
        auto* data = new WarpRecord();
        *record = data;
        CCore* core = CCore::GetInstance();
        if (!core)
            return false;
        const char* context = "Erreur( CWarpItem \\ Loader )";
        // The name comes first in the file and the panorama path second; a failed first read skips
        // the second.
        return LevelFile::ReadString(core->m_FileManager, fileHandle, data->name, context) &&
               LevelFile::ReadString(core->m_FileManager, fileHandle, data->panorama, context);
    }
    catch (...)
    {
        DebugTrace("Erreur( CWarpItem \\ Loader ) : Erreur allocation stucture loader  !\n");
        return false;
    }
}

CItem* CWarpItem::Creater(void* record, CScene* scene)
{
    try
    {
        const auto* data = static_cast<const WarpRecord*>(record);
        CCore* core = CCore::GetInstance();
        const float width = core ? static_cast<float>(core->m_ScreenWidth) : 0.0f;
        const float height = core ? static_cast<float>(core->m_ScreenHeight) : 0.0f;
        // The item is owned here until release() at the end, so a failed Create or an exception
        // deletes it and gives back its hold on the shared objects.
        std::unique_ptr<CWarpItem> item(new CWarpItem());
        if (!item->Create(data ? data->name.c_str() : "", data ? data->panorama.c_str() : "", 0.0f, 0.0f, width,
                          height))
        {
            DebugTrace("Erreur( CWarpItem \\ Creater ) : Erreur création objet  !\n");
            return nullptr;
        }
        if (scene)
        {
            item->SetScript(scene->GetScriptHandle());
            item->SetNotify(true, reinterpret_cast<std::uintptr_t>(scene));
        }
        // In the parameter order centre, top, bottom, left, right and then the corners, these
        // values make m_Cursors[i] equal to i.
        item->SetCursors(8, 1, 5, 7, 3, 0, 2, 6, 4);
        // The scene gets a plain pointer; ownership goes to the caller with the return value.
        if (scene)
            scene->m_ViewItem = item.get();
        return item.release();
    }
    catch (...)
    {
        DebugTrace("Erreur( CWarpItem \\ Creater ) : Erreur allocation objet  !\n");
        return nullptr;
    }
}

void CWarpItem::Destroyer(void* record, CScene*)
{
    // The cast back to WarpRecord is needed for the two strings to be destroyed with it.
    delete static_cast<WarpRecord*>(record);
}

std::vector<std::pair<std::string, std::string>> CWarpItem::Describer(const void* record)
{
    const auto* data = static_cast<const WarpRecord*>(record);
    return {{"itemName", RecordJsonText(data->name)}, {"panorama", RecordJsonText(data->panorama)}};
}

// ---------------------------------------------------------------- creation

bool CWarpItem::Create(const char* name, const char* file, float x, float y, float width, float height)
{
    if (!CItem::CreateBase(name, x, y, width, height))
    {
        DebugTrace("Erreur( CWarpItem \\ Create ) : Erreur creation class de base !\n");
        return false;
    }
    // The view centre is a fraction of the item's size: 0.5 of a width of 800 puts the projection
    // centre at 400.
    const float centre[2] = {s_ViewCenterX * width, s_ViewCenterY * height};
    s_Camera.SetProjectionCenter(centre);
    const CRect clip(0, 0, static_cast<i32>(width - 1.0f), static_cast<i32>(height - 1.0f));
    s_Camera.SetClipRect(&clip);
    const i32 w = static_cast<i32>(width);
    const i32 h = static_cast<i32>(height);
    // m_FieldOfView is in degrees and the camera takes radians, so 60 becomes about 1.047.
    s_Camera.SetFieldOfView(m_FieldOfView * kPi / 180.0f, w, h, w, h);
    s_Camera.SetNearPlane(1.5f);
    s_Camera.SetFarPlane(100000.0f);

    NewRasterizer();
    SetTextureGeometry();
    for (CDirtyRegion& region : m_DirtyRegions)
        region.Create(1024, 1024);

    // Kept because Refresh has to read the same file again after the display changes.
    m_File = file ? file : "";
    if (!Loadpanorama(file))
    {
        DebugTrace("Erreur( CWarpItem \\ Create ) : Lecture panarama impossible !\n");
        return false;
    }
    // SetViewCenter and SetFocale scale by these two sizes, so they have the right values for this
    // item only once Create has succeeded.
    s_ScreenWidth = w;
    s_ScreenHeight = h;
    return true;
}

bool CWarpItem::AllocJP6Loader(CJP6Loader** loader)
{
    // On success the caller owns the new loader. A loader already in *loader is closed and deleted
    // first, and every failure after this test leaves *loader null.
    if (!loader)
        return false;
    if (*loader)
    {
        (*loader)->Close();
        delete *loader;
        *loader = nullptr;
    }
    *loader = new (std::nothrow) CJP6Loader();
    if (!*loader)
    {
        DebugTrace("Erreur( CWarpItem \\ AllocJP6Loader ) : Erreur allocation loader JP6 !\n");
        return false;
    }
    if (!(*loader)->CheckVersion("v2.00.00"))
    {
        DebugTrace("Erreur( CWarpItem \\ AllocJP6Loader ) : Erreur allocation loader JP6 !\n");
        delete *loader;
        *loader = nullptr;
        return false;
    }
    return true;
}

bool CWarpItem::FailLoad()
{
    // Some faces may be new and others old or absent, so the size is forgotten and the next load
    // starts from scratch.
    s_FaceSize = -1;
    return false;
}

bool CWarpItem::Loadpanorama(const char* file)
{
    CCore* core = CCore::GetInstance();
    // The display's own flag, which every display creation sets: the faces
    // are textures exactly when the display draws through Direct3D.
    const bool hardware = core && core->m_HardwareDisplay;
    // The table holds pointers into s_Faces, not copies, so the code after this point can treat a
    // surface and an image alike as a CImage.
    for (int i = 0; i < 6; ++i)
        s_FaceTable.m_Faces[i] = hardware ? static_cast<CImage*>(&s_Faces[i].m_Surface) : &s_Faces[i].m_Image;

    CJP6Loader* raw = nullptr;
    if (!AllocJP6Loader(&raw))
    {
        DebugTrace("Erreur( CWarpItem \\ Loadpanorama ) : Erreur alloc JP6 loader!\n");
        return false;
    }
    // Closed and deleted however the load ends.
    struct Closer
    {
        void operator()(CJP6Loader* loader) const
        {
            loader->Close();
            delete loader;
        }
    };
    std::unique_ptr<CJP6Loader, Closer> loader(raw);
    if (!loader->Open(file ? file : ""))
    {
        // Nothing has been built or overwritten yet, so s_FaceSize stays as it is instead of going
        // through FailLoad.
        DebugTrace("Erreur( CWarpItem \\ Loadpanorama ) : Erreur ouverture fichier %s !", file ? file : "");
        return false;
    }

    const u32 width = loader->m_Header.width;
    const u32 height = loader->m_Header.height;
    const CPixelFormat decodeFormat(kPixelFormatR8G8B8);
    CDirectDrawSurface decode;
    try
    {
        decode.Initialize(width, height, &decodeFormat, 0);
    }
    catch (...)
    {
        // A failed Initialize ends up with a null surface, so the test below covers the exception
        // and the plain failure together.
        decode.Release();
    }
    if (!decode.surface)
        return FailLoad();

    bool remake = false;
    // A second panorama of the same width reuses the existing faces and only refills them; after a
    // reset to -1 they are created again.
    if (static_cast<i32>(width) != s_FaceSize)
    {
        remake = true;
        s_FaceSize = static_cast<i32>(width);
    }

    for (int i = 0; i < 6; ++i)
    {
        // Decoding six faces holds up the caller for the whole load, so the sounds get an update
        // before each one.
        if (CDecor* decor = core ? core->GetCurDecorPtr() : nullptr)
            decor->UpdateSounds();

        decode.flags |= kFaceLockBits;
        try
        {
            decode.Lock(0);
        }
        catch (...)
        {
        }
        // Lock reports failure either by throwing or by leaving no data; the empty catch lets both
        // arrive at this one test.
        if (!decode.data)
        {
            decode.flags &= kImageUnlockMask;
            return FailLoad();
        }
        // A face that does not read (its JPEG of another size included) is
        // black rather than the previous face's pixels.
        if (!loader->ReadFace(&decode))
        {
            DebugTrace("Erreur( CWarpItem \\ Loadpanorama ) : Erreur lecture face %d de %s !\n", i, file);
            // Cleared row by row because rows are a pitch apart, which may be more than the three
            // bytes per pixel: 1536 bytes for a width of 512.
            for (u32 y = 0; y < height; ++y)
                std::memset(decode.PixelAddress(0, static_cast<i32>(y)), 0, std::size_t(width) * 3);
        }

        ResetCubeGeometry(static_cast<i32>(width), hardware && width != 768);

        CImage* face = s_FaceTable.m_Faces[i];
        bool made = true;
        try
        {
            if (hardware)
            {
                CDirectDrawSurface& surface = s_Faces[i].m_Surface;
                if (remake)
                {
                    // A face of 768 goes into a texture of 1024 by 1024 and fills its top-left
                    // corner, so its texture coordinates must stop near 768 / 1024 = 0.75. Other
                    // widths fill the whole texture.
                    const u32 side = width == 768 ? 1024 : width;
                    surface.Initialize(side, width == 768 ? 1024 : height, core ? &core->m_TextureFormat : nullptr,
                                       kSurfaceTexture | kSurfaceManaged);
                }
                // Also tested when nothing was remade, since the surface then comes from an
                // earlier load.
                made = surface.surface != nullptr;
            }
            else
            {
                CMipmapImage& image = s_Faces[i].m_Image;
                if (remake && core)
                    image.Create(width, height, &core->m_TextureFormat, static_cast<i32>(width + 32), 1);
                made = image.GetBlock() != nullptr || image.data != nullptr;
            }
            // By the green mask's bit count (5, 6 or 8); any other converts
            // nothing.
            const PixelConverter convert = made ? ChooseRgb24Converter(face->format) : nullptr;
            if (convert)
            {
                face->flags |= kImageLockWrite;
                face->Lock(0);
                if (face->data)
                    ConvertWarpFace(convert, decode, *face);
                else
                    made = false;
                face->flags &= kImageUnlockMask;
                face->Unlock();
            }
        }
        catch (...)
        {
            made = false;
        }
        // Reached after an exception too, so the decode surface is unlocked before a failure
        // returns and before the next face locks it.
        decode.flags &= kImageUnlockMask;
        decode.Unlock();
        if (!made)
            return FailLoad();
    }
    decode.Release();
    return true;
}

void CWarpItem::ReleaseFaces()
{
    // The pixels are about to go, so the size must not let a later load take the faces as
    // reusable.
    s_FaceSize = -1;
    // Only the part of the current path holds anything; the other is empty.
    for (CDualSurface& face : s_Faces)
    {
        face.m_Surface.Release();
        face.m_Image.Release();
    }
    DeleteRasterizer();
}

bool CWarpItem::HitTest(float, float)
{
    // The panorama never claims the cursor as an item; Update reads the cursor position itself.
    return false;
}

void CWarpItem::Refresh()
{
    // Must come before the load below, or a file of the same width would be decoded into faces of
    // the old display.
    s_FaceSize = -1;
    m_Target = &BackSurface;
    if (s_RollRunning)
        TurnInPlace(s_TargetFrame, kAxisZ, -s_RollAngle);
    CItem::Refresh();
    // The faces went with the old display (ReleaseFaces); without them the
    // cube would draw from released pixels.
    if (!m_File.empty() && !Loadpanorama(m_File.c_str()))
        DebugTrace("Erreur( CWarpItem \\ Refresh ) : Lecture panarama impossible !\n");
}

void CWarpItem::SetCursors(i32 centre, i32 top, i32 bottom, i32 left, i32 right, i32 topLeft, i32 topRight,
                           i32 bottomLeft, i32 bottomRight)
{
    m_Cursors[0] = topLeft;
    m_Cursors[1] = top;
    m_Cursors[2] = topRight;
    m_Cursors[3] = right;
    m_Cursors[4] = bottomRight;
    m_Cursors[5] = bottom;
    m_Cursors[6] = bottomLeft;
    m_Cursors[7] = left;
    m_Cursors[8] = centre;
}

// ---------------------------------------------------------------- settings

void CWarpItem::SetCameraScreen(const float screen[4])
{
    std::memcpy(s_CameraScreen, screen, sizeof s_CameraScreen);
}

void CWarpItem::SetCameraDeadScreen(const float screen[4])
{
    // Both copies are written, so a later UnlockWarp restores this rectangle and not an older one.
    // Called during a lock, it ends the lock's effect at once.
    std::memcpy(s_DeadScreen, screen, sizeof s_DeadScreen);
    std::memcpy(s_SavedDeadScreen, screen, sizeof s_SavedDeadScreen);
}

void CWarpItem::SetViewCenter(float x, float y)
{
    s_ViewCenterX = x;
    s_ViewCenterY = y;
    const float centre[2] = {static_cast<float>(s_ScreenWidth) * x, static_cast<float>(s_ScreenHeight) * y};
    s_Camera.SetProjectionCenter(centre);
}

bool CWarpItem::SetFocale(float degrees)
{
    s_Camera.SetFieldOfView(degrees * kPi / 180.0f, s_ScreenWidth, s_ScreenHeight, s_ScreenWidth, s_ScreenHeight);
    return true;
}

bool CWarpItem::SetSmoothViewTime(i32 ms)
{
    if (ms <= 0)
    {
        DebugTrace("Erreur( CWarpItem \\ SetSmoothViewTime ) : Time invalide( > 0 )  !\n");
        return false;
    }
    // Whole division: 1000 becomes 166, and 1 to 5 become 0, which Update treats as an immediate
    // turn.
    s_SmoothViewTime = ms / 6;
    return true;
}

void CWarpItem::LockWarp()
{
    // With the dead screen covering everything, each cursor position on the screen counts as
    // inside and no longer steers. Centred mouse mode does not depend on the dead screen and still
    // turns the view. Pair each call with one UnlockWarp, because the saved copy is taken afresh
    // every time.
    std::memcpy(s_SavedDeadScreen, s_DeadScreen, sizeof s_SavedDeadScreen);
    const float whole[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    std::memcpy(s_DeadScreen, whole, sizeof s_DeadScreen);
}

void CWarpItem::UnlockWarp()
{
    std::memcpy(s_DeadScreen, s_SavedDeadScreen, sizeof s_DeadScreen);
}

// ---------------------------------------------------------------- effects

void CWarpItem::StartShake(float amplitude, float period)
{
    if (s_ShakeRunning)
        return;
    s_ShakeRunning = 1;
    s_ShakeAmplitude = amplitude;
    s_ShakePeriod = period;
    s_ShakeDirection = 0;
}

void CWarpItem::StopShake()
{
    if (!s_ShakeRunning)
        return;
    s_ShakeRunning = 0;
    // The centre goes back to the middle of the screen, not to wherever it was when the shake
    // began.
    SetViewCenter(0.5f, 0.5f);
}

void CWarpItem::StartRool(float maximumAngle, float period)
{
    if (s_RollRunning)
        return;
    s_RollRunning = 1;
    s_RollMaximum = maximumAngle;
    s_RollPeriod = period;
    s_RollAngle = 0.0f;
    s_RollDirection = 0;
}

void CWarpItem::StopRool()
{
    if (!s_RollRunning)
        return;
    s_RollRunning = 0;
    TurnInPlace(s_TargetFrame, kAxisZ, -s_RollAngle);
    s_RollAngle = 0.0f;
}

void CWarpItem::StartMouseEffect(u32 delayMs, u8 echo)
{
    if (s_MouseEffectRunning)
        return;
    s_MouseEffectRunning = 1;
    // Echo off holds the live cursor while the movement is recorded.
    s_MouseRecorder.StartEcho(true, delayMs, echo != 0);
}

void CWarpItem::StopMouseEffect()
{
    if (!s_MouseEffectRunning)
        return;
    s_MouseEffectRunning = 0;
    s_MouseRecorder.Stop();
}

void CWarpItem::StartSpaceMovement(i32 divisor)
{
    if (s_SpaceRunning)
        return;
    // Each step turns by 1/divisor: a divisor of 0 would turn the view by an
    // infinite angle and leave its rotation undefined for the rest of the
    // game, so the movement does not start.
    if (divisor == 0)
    {
        DebugTrace("Erreur( CWarpItem \\ StartSpaceMovement ) : diviseur invalide( != 0 )  !\n");
        return;
    }
    s_SpaceRunning = 1;
    s_SpaceDivisor = divisor;
}

void CWarpItem::StopSpaceMovement()
{
    s_SpaceRunning = 0;
}

void CWarpItem::UpdateShake(u32 elapsed)
{
    if (!s_ShakeRunning)
        return;
    // The centre moves up and down at a constant rate, one amplitude per period. With 0.1 and 200
    // ms, an update of 20 ms moves it by 0.01. The direction flips on reaching 0.5 plus or minus
    // the amplitude, so a full cycle takes four periods.
    const float rate = s_ShakeAmplitude / s_ShakePeriod;
    const float x = s_ViewCenterX;
    float y = s_ViewCenterY;
    if (s_ShakeDirection == 1)
    {
        y = s_ViewCenterY - rate * static_cast<float>(elapsed);
        if (y < 0.5f - s_ShakeAmplitude)
        {
            y = 0.5f - s_ShakeAmplitude;
            s_ShakeDirection = 0;
        }
        if (y < 0.0f)
            y = 0.0f;
    }
    else if (s_ShakeDirection == 0)
    {
        y = s_ViewCenterY + rate * static_cast<float>(elapsed);
        if (y > 0.5f + s_ShakeAmplitude)
        {
            y = 0.5f + s_ShakeAmplitude;
            s_ShakeDirection = 1;
        }
        if (y > 1.0f)
            y = 1.0f;
    }
    SetViewCenter(x, y);
}

void CWarpItem::UpdateRool(u32 elapsed)
{
    if (!s_RollRunning)
        return;
    // Same back and forth as the shake, between -s_RollMaximum and s_RollMaximum in radians. Only
    // the angle changes here; RollStep is what turns the frame.
    const float rate = s_RollMaximum / s_RollPeriod;
    if (s_RollDirection == 1)
    {
        s_RollAngle -= rate * static_cast<float>(elapsed);
        if (s_RollAngle < -s_RollMaximum)
        {
            s_RollAngle = -s_RollMaximum;
            s_RollDirection = 0;
        }
    }
    else if (s_RollDirection == 0)
    {
        s_RollAngle += rate * static_cast<float>(elapsed);
        if (s_RollAngle > s_RollMaximum)
        {
            s_RollAngle = s_RollMaximum;
            s_RollDirection = 1;
        }
    }
}

void CWarpItem::UpdateMouseEffect(u32)
{
    if (s_MouseEffectRunning)
        s_MouseRecorder.Update();
}

void CWarpItem::UpdateSpaceMovement(u32 timeMs)
{
    if (!s_SpaceRunning)
        return;
    // The time is the running clock, not the elapsed time, so the direction of the drift circles
    // once in 2 pi seconds. With a divisor of 100 in a window, d is 400, and at time 0 the step is
    // no yaw and -0.0025 radians of pitch.
    const float s = static_cast<float>(timeMs) * 0.001f;
    CCore* core = CCore::GetInstance();
    // Four times the divisor in a window, taken as a number: a script's
    // divisor may be any i32, and four times the large ones does not fit.
    const float divisor = static_cast<float>(s_SpaceDivisor);
    const float d = core && core->m_FullScreen ? divisor : 4.0f * divisor;
    TurnInWorld(s_TargetFrame, kAxisY, std::sin(s) / d);
    TurnInPlace(s_TargetFrame, kAxisX, -std::cos(s) / d);
}

void CWarpItem::RollStep()
{
    if (s_RollRunning)
        TurnInPlace(s_TargetFrame, kAxisZ, s_RollAngle);
}

void CWarpItem::Follow()
{
    CQuaternion from, to, turned;
    s_Camera.frame.GetRotation(&from, GetRootFrame());
    s_TargetFrame.GetRotation(&to, GetRootFrame());
    // Each call covers half of the remaining turn: a gap of 10 degrees becomes 5, then 2.5. The
    // easing thus goes by the number of updates, not by time.
    QuaternionSlerp(&turned, &from, &to, 0.5f);
    s_Camera.frame.SetRotation(GetRootFrame(), &turned);
}

void CWarpItem::ChooseCursor(i32 id)
{
    // An item with a script leaves the choice to it and passes the id along; otherwise the core's
    // cursor is set directly.
    if (m_Script != -1)
        NotifyScript("SetCursor", 0, id);
    else if (CCore* core = CCore::GetInstance())
        core->SelectCursor(id);
}

// ---------------------------------------------------------------- view control

bool CWarpItem::SetView(const CViewRecord* view, bool smooth)
{
    if (!view)
        return true;
    if (!smooth)
    {
        s_TargetFrame.SetRotation(GetRootFrame(), &view->rotation);
        s_TargetFrame.SetPosition(GetRootFrame(), &view->position);
        // Passed on without conversion, unlike the degrees in Create and SetFocale, so a view
        // record's angle is already in the camera's unit.
        s_Camera.SetFieldOfView(view->fieldOfView, -1, -1, 0, 0);
        CQuaternion from, to, turned;
        s_Camera.frame.GetRotation(&from, GetRootFrame());
        s_TargetFrame.GetRotation(&to, GetRootFrame());
        // A weight of 1 lands on the target at once, so Follow has no gap left to close.
        QuaternionSlerp(&turned, &from, &to, 1.0f);
        s_Camera.frame.SetRotation(GetRootFrame(), &turned);
        // Drops a smooth turn in progress, which would otherwise pull the view away again on the
        // next Update.
        m_SmoothChange = 0;
        return true;
    }
    m_TargetView = *view;
    // The turn is always measured from this start rotation, so rounding does not build up from
    // step to step.
    s_Camera.frame.GetRotation(&m_SmoothStart, GetRootFrame());
    m_SmoothProgress = 0.0f;
    m_SmoothChange = 1;
    return true;
}

void CWarpItem::Update(u32 timeMs)
{
    CItem::Update(timeMs);
    const u32 elapsed = m_Elapsed;
    // The effects run before anything else so that RollStep and the turns below work with this
    // update's values.
    UpdateShake(elapsed);
    UpdateRool(elapsed);
    UpdateMouseEffect(timeMs);
    UpdateSpaceMovement(timeMs);

    if (m_SmoothChange)
    {
        // A duration of 0 (from 1 to 5 ms asked) ends the turn at once.
        if (s_SmoothViewTime == 0)
            m_SmoothProgress = 1.0f;
        else
            m_SmoothProgress += static_cast<float>(elapsed) / static_cast<float>(s_SmoothViewTime);
        if (m_SmoothProgress >= 1.0f)
        {
            m_SmoothChange = 0;
            if (m_Script != -1)
                NotifyScript("SmoothView", 0, 1);
            s_TargetFrame.SetRotation(GetRootFrame(), &m_TargetView.rotation);
            s_Camera.frame.SetRotation(GetRootFrame(), &m_TargetView.rotation);
        }
        else
        {
            // Eases out: progress 0 gives cos(90 degrees) = 0, 0.5 gives about 0.71 and 1 gives 1,
            // so the turn starts fast and settles slowly.
            const float s = std::cos((1.0f - m_SmoothProgress) * kPi / 2.0f);
            CQuaternion turned;
            QuaternionSlerp(&turned, &m_SmoothStart, &m_TargetView.rotation, s);
            // Target and camera get the same rotation; with the target left behind, Follow would
            // pull the camera back towards it.
            s_TargetFrame.SetRotation(GetRootFrame(), &turned);
            s_Camera.frame.SetRotation(GetRootFrame(), &turned);
        }
        RollStep();
    }

    CCore* core = CCore::GetInstance();
    if (core && !core->m_CursorState.m_Visible)
    {
        ChooseCursor(m_Cursors[8]);
        RollStep();
        return;
    }

    // A width or height of 0 is replaced by 1 to keep the divisions below defined.
    const float screenWidth = core && core->m_ScreenWidth ? static_cast<float>(core->m_ScreenWidth) : 1.0f;
    const float screenHeight = core && core->m_ScreenHeight ? static_cast<float>(core->m_ScreenHeight) : 1.0f;
    const float fx = static_cast<float>(CursorX) / screenWidth;
    const float fy = static_cast<float>(CursorY) / screenHeight;
    const float* camera = s_CameraScreen;
    // Rectangles here are left, right, top, bottom as fractions of the screen. Outside the camera
    // screen the cursor neither steers nor changes shape.
    if (fx < camera[0] || fx > camera[1] || fy < camera[2] || fy > camera[3])
    {
        RollStep();
        return;
    }

    // Largest turn for this update, a quarter turn per second at speed 1: 20 ms gives about 0.031
    // radians.
    const float maxStep = (kPi * 0.5f) * static_cast<float>(elapsed) * 0.001f * s_Speed;
    m_OffsetX = 0.0f;
    m_OffsetY = 0.0f;
    const float* dead = s_DeadScreen;
    const bool inside = dead[0] <= fx && fx <= dead[1] && dead[2] <= fy && fy <= dead[3];
    if (inside && !s_CenterMouse)
    {
        if (s_CameraLock)
            return;
        ChooseCursor(m_Cursors[8]);
        RollStep();
        // Steering has stopped, but the camera may still trail the target, so it goes on catching
        // up.
        Follow();
        return;
    }
    if (s_CameraLock)
        return;

    if (s_CenterMouse)
    {
        ChooseCursor(m_Cursors[8]);
        // The step follows the distance moved and not the time: 8 pixels on a width of 800 at
        // velocity 2 turn by 0.02 radians.
        m_YawStep = static_cast<float>(MouseDeltaX) / screenWidth * s_MouseVelocity;
        m_PitchStep = static_cast<float>(MouseDeltaY) / screenHeight * s_MouseVelocity;
        const i32 width = core ? core->m_ScreenWidth : 0;
        const i32 height = core ? core->m_ScreenHeight : 0;
        // Back to the middle on each update, so that the cursor does not run into the edge of the
        // screen.
        CursorX = width / 2;
        CursorY = height / 2;
    }
    else
    {
        // The region around the dead screen, by row and column (before,
        // inside, beyond), as cursor ids: 0 top-left, 1 top, 2 top-right,
        // 3 right, 4 bottom-right, 5 bottom, 6 bottom-left, 7 left.
        static const i32 kRegions[3][3] = {{0, 1, 2}, {7, -1, 3}, {6, 5, 4}};
        const int column = Beyond(fx, dead[0], dead[1], m_OffsetX);
        const int row = Beyond(fy, dead[2], dead[3], m_OffsetY);
        // A cursor left of the dead screen and level with it gives column -1 and row 0, hence
        // region 7. The -1 in the middle means inside on both axes, a case that has already
        // returned.
        const i32 region = kRegions[row + 1][column + 1];
        if (region >= 0)
            ChooseCursor(m_Cursors[region]);

        // Both sides scale by the left and top margins.
        if (maxStep == 0.0f || dead[0] == 0.0f || dead[2] == 0.0f)
        {
            m_YawStep = 0.0f;
            m_PitchStep = 0.0f;
        }
        else
        {
            // The speed grows with the distance from the dead screen. With a left margin of 0.25,
            // an offset of -0.15 gives 0.6 of maxStep and the screen's edge gives all of it.
            m_YawStep = maxStep / dead[0] * m_OffsetX;
            m_PitchStep = maxStep / dead[2] * m_OffsetY;
        }
    }

    // Yaw goes about the world's vertical and pitch about the frame's own x axis, which keeps
    // these two turns from tilting the horizon.
    TurnInWorld(s_TargetFrame, kAxisY, m_YawStep);
    TurnInPlace(s_TargetFrame, kAxisX, -m_PitchStep);

    // Upright: the frame's y axis never leans more than 90 degrees from the
    // world's.
    const C3DVector up = WorldAxis(s_TargetFrame, kAxisY);
    // up.y is the cosine of the lean. Rounding can push it slightly past 1, where acos has no
    // value, hence the clamp.
    const float lean = std::acos(std::fmax(-1.0f, std::fmin(1.0f, up.y))) * 180.0f / kPi;
    if (lean > 90.0f)
    {
        const C3DVector forward = WorldAxis(s_TargetFrame, kAxisZ);
        // Turns back by just the excess: a lean of 95 degrees gives -5 when looking down the y
        // axis (forward.y negative) and 5 otherwise.
        const float back = forward.y < 0.0f ? 90.0f - lean : lean - 90.0f;
        TurnInPlace(s_TargetFrame, kAxisX, back * kPi / 180.0f);
        m_OffsetY = 0.0f;
    }

    // The roll comes after the upright test so that this update's roll is not corrected away, and
    // Follow comes last so that the camera heads for the finished target.
    RollStep();
    Follow();
}
