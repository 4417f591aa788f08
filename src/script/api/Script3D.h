#pragma once
// The two value classes of the script API. Scripts make them with `new` on
// the class and free them with `delete`; the 3D functions hand back fresh
// copies that Lua's collector frees.

struct Vector3D
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct Quaternion3D
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};
