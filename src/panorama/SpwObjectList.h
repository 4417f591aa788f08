#pragma once
// The loaded sprite world of one sprite item and its drawing on the panorama
// it is placed in. On the software display the sprite library paints a
// frame straight into the visible part of each face image, after its extent
// on each face went into the face's dirty region; on the Direct3D display
// the part of the frame on each visible face is rendered into one of the
// core's square work surfaces (larger parts in 127-pixel tiles) and drawn as
// a textured polygon lifted from face pixels through the face camera into
// the view camera's space and clipped at its near plane. Main thread only;
// the textured drawing's corner arrays and material are shared.
#include "host/SpriteLib.h"
#include "panorama/SpwFile.h"

class C2DPoint;
class C3DCamera;
class CImage;
class CItem;
class CWarpFaceCameras;
class CWarpItem;
struct CNamedSurface;

// A rectangle in face pixels: {x, y, width, height}.
using SpwRect = SprBox;

class CSpwObjectList : public CSpwFile
{
public:
    CSpwObjectList() = default;

    // Stores the panorama (not owned); false for null.
    bool SetWarp(CItem* warp);
    CWarpItem* GetWarp() const { return m_Panorama; }

    // Software display only: the frame's extent on each visible face into
    // that face's dirty region.
    void MarkDirty(i32 frame);
    // Draws the frame on the panorama. The target and the third argument are
    // not used.
    void Draw(CImage* target, i32 frame, i32 unused);
    // The Direct3D drawing of the part `rect` of the frame on `face`
    // through `surface`; the library renders `extendRight` more columns and
    // `extendBottom` more rows than the part shows.
    void DrawTextured(const u8* world, const SprTarget* target, i32 frame, i32 face, CNamedSurface* surface,
                      SpwRect* rect, i32 extendRight, i32 extendBottom);

    // The face size of the core's panorama quality: 512, 768 or 1024.
    static i32 FaceSize();

private:
    // The clip of the face's visible rectangle and the frame's extent in it;
    // false for a face not visible or an empty extent.
    bool FaceExtent(i32 frame, i32 face, SprTarget* target, SprBox* extent) const;

    CWarpItem* m_Panorama = nullptr;
};

// The face and face pixel under a screen point.
struct CubePick
{
    i32 x; // the face pixel, or the screen point without a face
    i32 y;
    i32 face; // 0 to 5, -1 for none
};

// The cursor's ray through the panorama camera, against the faces 0 to 5 in
// order: the first face whose camera sees it beyond the near plane inside
// its (inclusive) clip rectangle. The set's camera stays turned to the last
// face tried.
void PickCubeFace(CWarpFaceCameras& set, CubePick* result, const C3DCamera& camera, const C2DPoint& point);

// Keeps `rect` (and the target's clip with it) a margin of face size / 512
// pixels inside the face's edges.
void ClipToFace(SprTarget* target, SpwRect* rect, i32 faceSize);
// Drops the sprite library's scratch memory; the scene calls it after
// emptying its item lists.
void FlushSpwCache();
