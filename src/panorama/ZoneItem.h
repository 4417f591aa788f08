#pragma once
// The zone item (kind 18), as far as the engine core switches every zone on
// and off at once. Zones themselves belong to the panorama library, which
// reads the switch.
class CZoneItem
{
public:
    // Enables or disables every zone item.
    static void EnableZones(bool on) { s_Enabled = on; }
    static bool ZonesEnabled() { return s_Enabled; }

private:
    inline static bool s_Enabled = true;
};
