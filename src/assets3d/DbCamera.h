#pragma once
// A camera of a .db 3D scene file as held in memory. A plain record: it owns
// its strings and does nothing else.
#include "graphics/Quaternion.h"
#include "graphics/Vector.h"
#include "host/Types.h"

#include <string>

struct CDbCamera
{
    std::string name;
    std::string secondName;
    // World space.
    CQuaternion rotation;
    C3DVector position;
    // Full horizontal angle, in radians.
    float fieldOfView = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    u32 flags = 1;
};
