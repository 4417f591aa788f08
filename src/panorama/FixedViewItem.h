#pragma once
// The fixed-view item (kind 19): one still JPEG picture over the whole
// screen in place of the panorama. It is its scene's background item, so
// the zones of that scene test the cursor in screen pixels. It never takes
// a click, and it sets cursor 8 every frame (zones later in the frame choose
// their own after it). Main thread only.
#include "panorama/SceneItem.h"
#include "ui/JpegItem.h"

#include <string>
#include <utility>
#include <vector>

class CScene;

// A fixed view's record in a level file, after the item header: three
// strings (an i32 length and its bytes), the name, the picture's file name
// and a third that is kept and never used.
struct FixedViewRecord
{
    std::string name;
    std::string picture;
    std::string kept;
};

class CFixedViewItem : public CSceneItem
{
public:
    CFixedViewItem() : CSceneItem(kItemFixedView) {}
    // The picture item goes with its member's destructor.
    ~CFixedViewItem() override = default;

    // ---- the loader "CFixedViewItem"
    static bool RegisterLoader();
    static bool ReadItemData(u32 fileHandle, void** record);
    // At the core's screen size; becomes the scene's background item.
    static CItem* Creater(void* record, CScene* scene);
    static void Destroyer(void* record, CScene* scene);
    static std::vector<std::pair<std::string, std::string>> Describer(const void* record);

    void Destroy() override {}
    void OnPaint() override;
    void Update(u32 timeMs) override;
    bool HitTest(float, float) override { return false; }
    void Refresh() override;
    // The base with that geometry (traced on failure), the current decor's
    // sounds advanced, then the picture item "Background" of the file on
    // the core's display window.
    bool Create(const char* name, const char* file, float x, float y, float width, float height) override;

    CJpegItem m_Background;

private:
    // Traces a picture that is not drawn at the screen's size (larger or
    // smaller), naming its file and both sizes.
    void TraceUncoveredScreen(const char* file) const;
};
