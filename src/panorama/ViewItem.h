#pragma once
// The view item (kind 16): a named orientation of the panorama that scenes
// turn to. Declared here with what the scenes read of it; its record reading
// belongs to the panorama library.
#include "core/Item.h"
#include "graphics/Quaternion.h"
#include "graphics/Vector.h"

#include <string>

// A view handed to the panorama item: where the viewpoint is, where it looks
// and how wide.
struct CViewRecord
{
    std::string names[2];
    CQuaternion rotation;
    C3DVector position;
    float fieldOfView = 0.0f; // radians
    u32 values[3] = {};       // the owner's; the panorama only copies them
};

class CViewItem : public CItem
{
public:
    CViewItem() : CItem(kItemView) {}

    CQuaternion m_Rotation;
    C3DVector m_Position;
    float m_FieldOfView = 0.0f;
};
