#pragma once
// The panorama item's fixture: a core over the null display whose file
// manager reads loose files of a temporary game folder, panorama files built
// from the format's tables, and the class-wide panorama state put back to
// its start-up values around each test.
#include "core/DisplayCoreTest.h"

#include "files/FileManager.h"
#include "graphics/DirectFiles.h"
#include "host/Paths.h"
#include "panorama/PanoramaFiles.h"
#include "panorama/WarpItem.h"
#include "platform/Input.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class WarpTest : public DisplayCoreTest
{
protected:
    void SetUp() override
    {
        DisplayCoreTest::SetUp();
        ResetWarpState();
        std::filesystem::create_directories(root / "CMN/CMN");
        CFileManager& files = core->m_FileManager;
        files.Clear();
        files.SetRootPath(Folder().c_str());
        core->m_DevMode = 1; // loose files under root/CMN/CMN
        files.ReadInstallDescription(nullptr);
        HostClearPathCache();
        core->m_ScreenWidth = 640;
        core->m_ScreenHeight = 480;
        CursorX = 320;
        CursorY = 240;
        MouseDeltaX = 0;
        MouseDeltaY = 0;
    }
    void TearDown() override
    {
        CWarpItem::ReleaseFaces();
        for (CImage*& face : CWarpItem::s_FaceTable.m_Faces)
            face = nullptr;
        ResetWarpState();
        DisplayCoreTest::TearDown();
    }

    // The class-wide view state as the program starts with it.
    static void ResetWarpState()
    {
        CWarpItem::StopShake();
        CWarpItem::StopRool();
        CWarpItem::StopMouseEffect();
        CWarpItem::StopSpaceMovement();
        const float none[4] = {};
        CWarpItem::SetCameraScreen(none);
        CWarpItem::SetCameraDeadScreen(none);
        CWarpItem::LockCamera(0);
        CWarpItem::s_CenterMouse = 0;
        CWarpItem::SetSpeed(1.0f);
        CWarpItem::SetMouseVelocity(2.0f);
        CWarpItem::s_SmoothViewTime = 1000;
        CWarpItem::s_ViewCenterX = 0.5f;
        CWarpItem::s_ViewCenterY = 0.5f;
        const CQuaternion identity;
        const C3DVector origin;
        CWarpItem::s_TargetFrame.SetRotation(GetRootFrame(), &identity);
        CWarpItem::s_TargetFrame.SetPosition(GetRootFrame(), &origin);
        CWarpItem::s_Camera.frame.SetRotation(GetRootFrame(), &identity);
        CWarpItem::s_Camera.frame.SetPosition(GetRootFrame(), &origin);
    }

    // The start-up's camera rectangles.
    static void StartUpScreens()
    {
        const float camera[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        const float dead[4] = {0.1f, 0.9f, 0.1f, 0.9f};
        CWarpItem::SetCameraScreen(camera);
        CWarpItem::SetCameraDeadScreen(dead);
    }

    void Put(const std::string& name, const std::vector<u8>& bytes)
    {
        std::ofstream(root / "CMN/CMN" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        HostClearPathCache();
    }

    // A version 0x20000 panorama of solid faces of `side` pixels, cube face
    // k in kFaceColours[k]; `odd` (a file position) holds a JPEG of twice
    // the size instead.
    void PutPanorama(const std::string& name, u16 side, int odd = -1)
    {
        std::vector<std::vector<u8>> faces;
        for (u32 p = 0; p < 6; ++p)
        {
            const u32 s = int(p) == odd ? side * 2u : side;
            faces.push_back(SolidJpeg(s, s, kFaceColours[kCubeFaceOfPositionV2[p]]));
        }
        Put(name, BuildVersion2(0x20000, side, side, faces));
    }

    // The drawing path and the faces' pixel format.
    void UsePath(bool hardware, u32 formatId)
    {
        core->m_HardwareDisplay = hardware ? 1 : 0;
        core->m_TextureFormat = CPixelFormat(formatId);
    }
    // True when the 32-bit pixel 0x..RRGGBB is near the colour.
    static bool NearPixel(u32 pixel, u32 rgb)
    {
        const u8 bgr[3] = {u8(pixel), u8(pixel >> 8), u8(pixel >> 16)};
        return NearColour(bgr, rgb);
    }

    // The pixel (x, y) of a 32-bit or 16-bit face.
    static u32 FacePixel(CImage& face, i32 x, i32 y)
    {
        face.flags |= kImageLockRead;
        face.Lock(0);
        u32 v = 0;
        std::memcpy(&v, face.PixelAddress(x, y), face.format.BytesPerPixel());
        face.flags &= kImageUnlockMask;
        face.Unlock();
        return v;
    }

    // The action notifications queued since the last call, as
    // "action value1 value2".
    std::vector<std::string> TakeNotifications()
    {
        std::vector<std::string> out;
        for (const ActionNotifyRecord& r : core->m_ScriptManager.m_ActionQueue)
            out.push_back(r.actionName + " " + std::to_string(r.value1) + " " + std::to_string(r.value2));
        core->m_ScriptManager.m_ActionQueue.clear();
        return out;
    }
};
