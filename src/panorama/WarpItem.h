#pragma once
// The panorama item (kind 17) and the class-wide panorama state that the
// scenes of the engine core read: the panorama camera (its frame is the
// panorama frame), the frame of the requested view, the cube of face cameras
// and the six face images with the store of face pixels that sprite worlds
// cover. Declared here with what the scenes use; loading, the view effects
// and the drawing belong to the panorama library, which owns this state.
#include "core/Item.h"
#include "graphics/Camera.h"
#include "graphics/Frame.h"
#include "graphics/Image.h"
#include "graphics/Quaternion.h"
#include "graphics/Rect.h"
#include "panorama/DirtyRegion.h"
#include "panorama/ViewItem.h"

#include <vector>

// One face of the cube as the view camera sees it in this frame: the part of
// the screen it covers (inclusive edges) and whether any of it shows.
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
    CQuaternion m_Orientations[6];
    C3DCamera m_Camera;
    i32 m_Face = -1;
};

class CWarpItem : public CItem
{
public:
    // Sets the view at once, or starts a smooth change towards it (the
    // smooth-change flag stays set until the change ends).
    virtual bool SetView(const CViewRecord* view, bool smooth) = 0;

    u8 m_SmoothChange = 0;
    CWarpFaceRecord m_FaceRecords[6];
    CDirtyRegion m_DirtyRegions[6];

    // Class-wide, owned by the panorama library; null until it builds them.
    inline static C3DCamera* s_Camera = nullptr;
    inline static C3DFrame* s_TargetFrame = nullptr;
    inline static CWarpFaceCameras* s_FaceCameras = nullptr;
    inline static CWarpFaceTable* s_FaceTable = nullptr;

protected:
    CWarpItem() : CItem(kItemWarp) {}
};
