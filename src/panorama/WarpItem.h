#pragma once
// The panorama item (kind 17): a cube of six pictured faces around the
// viewpoint, read from one panorama file, turned by the mouse and by the view
// effects, and drawn through Direct3D or the software panorama renderers.
//
// Almost all of its state is class-wide, one copy for every panorama item:
// the six faces and their table, the panorama camera (its own frame is the
// camera frame that the cube, the zones and the sprite worlds look through)
// and the target frame that the mouse and the effects turn, the cube meshes,
// the vertex batch, the rasterizer context, the face camera set and every
// view parameter. An item holds its per-face records, its dirty regions, its
// cursor ids and its smooth-view state. Main thread only.
#include "core/Sequencer.h"
#include "graphics/Camera.h"
#include "graphics/Frame.h"
#include "graphics/Image.h"
#include "graphics/Quaternion.h"
#include "graphics/Rect.h"
#include "panorama/DirtyRegion.h"
#include "panorama/DualSurface.h"
#include "panorama/SceneItem.h"
#include "panorama/ViewItem.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

// One face of the cube as the view camera sees it in this frame: the part of
// the face that shows, in face pixels (0 at the face's top left corner,
// inclusive edges, within the face), and whether any of it shows.
struct CWarpFaceRecord
{
    CRect rect;
    bool visible = false;
};

// The six face images and the buffer that keeps the face pixels under the
// sprite worlds while they are drawn into the faces.
class CWarpFaceTable
{
public:
    CImage* m_Faces[6] = {};
    std::vector<u8> m_Buffer;
};

// Six face orientations (relative to the root frame, in face order), one
// square camera turned to one face at a time, and the face it is turned to.
class CWarpFaceCameras
{
public:
    CWarpFaceCameras() = default;
    // The orientations of the six faces, and a square camera of `side`
    // pixels with a field of view just over 90 degrees, so that neighbouring
    // faces overlap by a pixel.
    explicit CWarpFaceCameras(i32 side);

    CQuaternion m_Orientations[6];
    C3DCamera m_Camera;
    i32 m_Face = -1;
};

class CJP6Loader;
class CWarpCube;
class CWarpCubeD3D;
class CWarpRasterizer;

// The panorama item's record in a level file: two strings (an i32 length,
// then the bytes), the item's name and the panorama file name.
struct WarpRecord
{
    std::string name;
    std::string panorama;
};

class CWarpItem : public CSceneItem
{
public:
    // Kind 17, nothing loaded; creates the face camera set when there is
    // none (its side from the core's data set: 2 gives 768, 3 gives 1024,
    // any other 512).
    CWarpItem();
    // Runs Destroy: the face camera set and the rasterizer context go; the
    // faces keep their pixels.
    ~CWarpItem() override;

    // ---- the loader "CWarpItem"
    static bool RegisterLoader();
    static bool ReadItemData(u32 fileHandle, void** record);
    static CItem* Creater(void* record, CScene* scene);
    static void Destroyer(void* record, CScene* scene);
    // The record's fields for the level tools: "panorama" (the item's name
    // is the header's).
    static std::vector<std::pair<std::string, std::string>> Describer(const void* record);

    // ---- item operations
    void Destroy() override;
    void OnPaint() override;
    void Update(u32 timeMs) override;
    // Always false: the panorama never takes a click, its zones and sprites do.
    bool HitTest(float x, float y) override;
    // After a display re-creation: the faces are loaded again, into new
    // surfaces, from the item's panorama file.
    void Refresh() override;
    bool Create(const char* name, const char* file, float x, float y, float width, float height) override;

    // Loads the six faces into the class-wide surfaces. A face that cannot be
    // read is black; a surface that cannot be made or locked fails the load.
    bool Loadpanorama(const char* file);
    // Closes and deletes the loader *loader holds, then makes a new one and
    // states the version to it.
    static bool AllocJP6Loader(CJP6Loader** loader);
    // Releases the six faces of the current path and the rasterizer context;
    // the next load re-creates the faces.
    static void ReleaseFaces();

    // The arguments come centre, top, bottom, left, right, top-left,
    // top-right, bottom-left, bottom-right.
    void SetCursors(i32 centre, i32 top, i32 bottom, i32 left, i32 right, i32 topLeft, i32 topRight,
                    i32 bottomLeft, i32 bottomRight);
    // At once (rotation, position and field of view), or as a smooth turn of
    // the rotation alone. True. Virtual so that the core's tests can watch it.
    virtual bool SetView(const CViewRecord* view, bool smooth);

    // ---- class-wide settings (fractions of the screen: {left, right, top, bottom})
    static void SetCameraScreen(const float screen[4]);
    // Also sets the copy that UnlockWarp restores.
    static void SetCameraDeadScreen(const float screen[4]);
    static float* GetCameraDeadScreen() { return s_DeadScreen; }
    static void LockCamera(u8 lock) { s_CameraLock = lock; }
    // The camera's projection centre follows: (screen width x, screen height y).
    static void SetViewCenter(float x, float y);
    static void SetSpeed(float speed) { s_Speed = speed; }
    // The camera's field of view, in degrees; the item's own stays. True.
    static bool SetFocale(float degrees);
    // Stores ms / 6; false with a trace for ms <= 0.
    static bool SetSmoothViewTime(i32 ms);
    static void SetMouseVelocity(float velocity) { s_MouseVelocity = velocity; }
    static float GetMouseVelocity() { return s_MouseVelocity; }
    // The whole screen dead, and back.
    static void LockWarp();
    static void UnlockWarp();

    // ---- view effects; a start does nothing while its effect runs, a stop
    // nothing while it does not.
    static void StartShake(float amplitude, float period);
    static void StopShake();
    static void StartRool(float maximumAngle, float period);
    static void StopRool();
    static void StartMouseEffect(u32 delayMs, u8 echo);
    static void StopMouseEffect();
    static void StartSpaceMovement(i32 divisor);
    static void StopSpaceMovement();

    // ---- per item
    CWarpFaceRecord m_FaceRecords[6];
    CDirtyRegion m_DirtyRegions[6];
    u32 m_HardwareWords[10] = {}; // cleared by the scene draw on the Direct3D path
    float m_OffsetX = 0.0f;       // how far the cursor lies beyond the dead screen
    float m_OffsetY = 0.0f;
    float m_YawStep = 0.0f; // this frame's turn, radians
    float m_PitchStep = 0.0f;
    float m_FieldOfView = 76.0f; // degrees
    CViewRecord m_TargetView;
    float m_SmoothProgress = 0.0f;
    u8 m_SmoothChange = 0; // a smooth view runs
    CQuaternion m_SmoothStart;
    // Top-left, top, top-right, right, bottom-right, bottom, bottom-left,
    // left, centre.
    i32 m_Cursors[9] = {8, 8, 8, 8, 8, 8, 8, 8, 8};
    std::string m_File; // the panorama file Create loaded

    // ---- class-wide
    static CDualSurface s_Faces[6];
    static CWarpFaceTable s_FaceTable;
    static i32 s_FaceSize; // width of the faces held, -1 when they must be made anew
    static C3DCamera s_Camera;
    static C3DFrame s_TargetFrame;
    static i32 s_ScreenWidth;
    static i32 s_ScreenHeight;
    static float s_ViewCenterX;
    static float s_ViewCenterY;
    static float s_Speed;
    static i32 s_SmoothViewTime; // ms / 6
    static float s_MouseVelocity;
    static float s_DeadScreen[4];
    static float s_SavedDeadScreen[4];
    static float s_CameraScreen[4];
    static u8 s_CameraLock;
    static u8 s_CenterMouse; // set by the core every frame
    static u8 s_ShakeRunning;
    static float s_ShakeAmplitude;
    static float s_ShakePeriod;
    static u8 s_ShakeDirection; // 0 the centre moves towards larger y
    static u8 s_RollRunning;
    static float s_RollMaximum; // radians
    static float s_RollPeriod;
    static float s_RollAngle;
    static u8 s_RollDirection; // 0 growing
    static u8 s_MouseEffectRunning;
    // The mouse delay and echo: records the mouse and replays it later.
    static CSequencer s_MouseRecorder;
    static u8 s_SpaceRunning;
    static i32 s_SpaceDivisor;
    // The software cube draws through the rasterizer context, the Direct3D
    // cube through the panorama's vertex batch.
    static CWarpCube s_Cube;
    static CWarpCubeD3D s_CubeD3D;
    static CWarpRasterizer* s_Rasterizer;  // owned
    static CWarpFaceCameras* s_FaceCameras; // owned

private:
    static void UpdateShake(u32 elapsed);
    static void UpdateRool(u32 elapsed);
    static void UpdateMouseEffect(u32 timeMs);
    static void UpdateSpaceMovement(u32 timeMs);
    // Through the script when the item has one, else directly.
    void ChooseCursor(i32 id);
    static void RollStep();
    static void Follow();
    // Fails the load: nothing more is written, the faces are made anew next time.
    static bool FailLoad();
    // The rasterizer context: a new one in place of the old, and its end.
    static void NewRasterizer();
    static void DeleteRasterizer();
    // The standard inset coordinates of a face of that size on the software
    // cube, and on the Direct3D cube too when asked.
    static void ResetCubeGeometry(i32 faceSize, bool direct3D);
    // 768-pixel faces in the top-left corner of 1024 x 1024 textures.
    static void SetTextureGeometry();

    u8 m_Holds = 0; // this item keeps the shared face cameras and context alive
    // Panorama items that keep them: they go with the last.
    static u32 s_Holders;
};
