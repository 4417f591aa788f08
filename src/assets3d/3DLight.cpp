#include "assets3d/3DLight.h"

#include "assets3d/DbScene.h"

#include <cmath>

namespace
{
// Record flag bits and the light bits each one gives.
struct CLightFlagMap
{
    u32 record;
    u32 light;
};
constexpr CLightFlagMap kLightFlagMap[] = {
    {0x1, 0x1},       {0x2, 0x2},       {0x4, 0x4},       {0x8, 0x8},         {0x10, 0x10},
    {0x40, 0x100},    {0x100, 0x1000},  {0x200, 0x3000},  {0x400, 0x5000},    {0x10000000, 0x20000000},
};
} // namespace

void C3DLight::Set(const CDbLight* record, C3DLight* light)
{
    light->name = record->name;

    u32 type = 0;
    for (const CLightFlagMap& bit : kLightFlagMap)
        if (record->flags & bit.record)
            type |= bit.light;
    light->type = type;

    light->colour0 = ColorARGBToC3DColor(record->ambient.value);
    light->colour1 = ColorARGBToC3DColor(record->diffuse.value).Scale(record->floats[4]);
    light->colour2 = ColorARGBToC3DColor(record->thirdColour.value);

    // A value that fails its test (not a number included) keeps the light's
    // own: the set-up reuses one light, so it carries the previous record's.
    if (record->floats[0] > 0.0f)
        light->range0 = record->floats[0];
    if (record->floats[1] >= 0.0f)
        light->range1 = record->floats[1];
    if (record->floats[2] >= 0.0f)
        light->range2 = record->floats[2];

    light->factor = 4.0f;
    light->angle = record->floats[3];
    light->cosAngle = std::cos(record->floats[3]);

    light->frame.SetRotation(GetRootFrame(), &record->rotation);
    light->frame.SetPosition(GetRootFrame(), &record->position);
}
