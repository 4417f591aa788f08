#pragma once
// The TGA picture item (kind 13), as far as the engine core holds it: the
// core owns the mask item, one of these. Loading and painting the picture
// belong to the interface toolkit; until then no picture is created and the
// item paints nothing.
#include "core/Item.h"
#include "host/Win32Types.h"

class CTgaItem : public CItem
{
public:
    CTgaItem() : CItem(kItemTga) {}

    // Slot 19: the picture from the file, with the colour key (0xAARRGGBB).
    virtual bool Create(const char* name, const char* file, HWND window, u32 a, u32 b, const u32* colourKey)
    {
        (void)name, (void)file, (void)window, (void)a, (void)b, (void)colourKey;
        return false;
    }
};
