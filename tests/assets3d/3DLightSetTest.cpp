#include "assets3d/3DLight.h"
#include "assets3d/DbScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The scene set-up reuses one light for every record: a parameter that a
// record fails to supply carries the previous record's value.
TEST(C3DLightSetReused, FailedParametersCarryTheLastRecordsValues)
{
    C3DLight light;
    CDbLight first;
    first.floats[0] = 2.0f;
    first.floats[1] = 3.0f;
    first.floats[2] = 4.0f;
    C3DLight::Set(&first, &light);
    CDbLight second;
    second.floats[0] = -1.0f;
    second.floats[1] = std::nanf("");
    second.floats[2] = -0.0f; // 0 or more: taken
    C3DLight::Set(&second, &light);
    EXPECT_EQ(light.range0, 2.0f);
    EXPECT_EQ(light.range1, 3.0f);
    EXPECT_EQ(light.range2, 0.0f);
    EXPECT_EQ(light.angle, 0.0f);
    EXPECT_EQ(light.cosAngle, 1.0f);
    EXPECT_EQ(light.factor, 4.0f);
}

// Rotation then position, both as world values, whatever the frame's parent.
TEST(C3DLightSetReused, TheFrameTakesTheRecordsWorldRotationUnderARotatedParent)
{
    C3DFrame parent;
    const CQuaternion turn(C3DVector(0, 1, 0), 1.0f);
    parent.SetRotation(GetRootFrame(), &turn);
    C3DLight light;
    light.frame.SetParent(&parent, false);
    CDbLight record;
    record.rotation = CQuaternion(C3DVector(1, 0, 0), 0.5f);
    record.position = C3DVector(1, 2, 3);
    C3DLight::Set(&record, &light);
    CQuaternion world;
    light.frame.GetRotation(&world, GetRootFrame());
    EXPECT_NEAR(world.x, record.rotation.x, 1e-6f);
    EXPECT_NEAR(world.w, record.rotation.w, 1e-6f);
    C3DVector at;
    light.frame.GetPosition(&at, GetRootFrame());
    EXPECT_NEAR(at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(at.y, 2.0f, 1e-5f);
    EXPECT_NEAR(at.z, 3.0f, 1e-5f);
}
} // namespace
