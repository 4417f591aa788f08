#pragma once
// The video item (kind 15), as far as the engine core holds it: the core
// owns the playing video and stops it when it is torn down. Opening, playing
// and drawing belong to the video library.
#include "core/Item.h"

class CVideoItem : public CItem
{
public:
    virtual void Stop() = 0;

protected:
    CVideoItem() : CItem(kItemVideo) {}
};
