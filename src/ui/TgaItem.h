#pragma once
// The TGA picture item (kind 13), as far as the engine core holds it: the
// core owns the mask item, one of these. Loading and painting the picture
// belong to the interface toolkit; until then the item paints nothing.
#include "core/Item.h"

class CTgaItem : public CItem
{
public:
    CTgaItem() : CItem(kItemTga) {}
};
