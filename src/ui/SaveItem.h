#pragma once
// The save item (kind 7): the picture of a save slot, the thumbnail that the
// core's save storage holds at the moment it is drawn, at the item's
// position and at the thumbnail's own pixel size. Which save's picture that
// is the game decides; the item only shows it, and two save items show the
// same one. Its size is fixed at Create from the thumbnail size then.
// Main thread only.
#include "core/Item.h"

class CSaveManager;

class CSaveItem : public CItem
{
public:
    CSaveItem();

    // Nothing while the storage holds no valid thumbnail.
    void OnPaint() override;

    // Slot 19: the size from the storage's thumbnail size; false without a
    // save storage or when the base fails.
    virtual bool Create(const char* name, float x, float y);

    CSaveManager* m_SaveManager = nullptr; // not owned
};
