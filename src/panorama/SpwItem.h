#pragma once
// The sprite-world item (kind 11), as far as the scenes of the engine core
// list and find it by name. Its sprites, animations and drawing belong to the
// panorama library.
#include "core/Item.h"

class CSpwItem : public CItem
{
protected:
    CSpwItem() : CItem(kItemSpw) {}
};
