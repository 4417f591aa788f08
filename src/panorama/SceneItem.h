#pragma once
// The base of the items that make a scene's background, the panorama and the
// fixed view: an item whose destroy, paint, update, hit-test, refresh and
// create operations each kind must give.
#include "core/Item.h"

class CSceneItem : public CItem
{
public:
    explicit CSceneItem(i32 kind) : CItem(kind) {}
    ~CSceneItem() override = default;

    void Destroy() override = 0;
    void OnPaint() override = 0;
    void Update(u32 timeMs) override = 0;
    bool HitTest(float x, float y) override = 0;
    void Refresh() override = 0;
    // Names the item and builds it from its file, at (x, y) with that size
    // in screen pixels.
    virtual bool Create(const char* name, const char* file, float x, float y, float width, float height) = 0;
};
