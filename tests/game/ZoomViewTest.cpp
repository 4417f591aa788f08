// The zoom view through a close-up of its own: what it hangs into the current
// interface and takes back exactly, its background, its two lists, its
// drawing and its second script.
#include "game/ZoomView.h"
#include "ui/SpriteWidgetTestUtil.h"

#include "game/GameModule.h"
#include "host/Jpeg.h"
#include "media/SoundManagerEx.h"
#include "ui/JpegItem.h"
#include "ui/Widget.h"

#include <algorithm>
#include <type_traits>

namespace
{
static_assert(std::is_abstract_v<CZoomView>, "the close-up gives Refresh and Rebuild their bodies");

// The close-up: the view's abstract operations get an empty body.
class CTestZoomView : public CZoomView
{
public:
    void Refresh() override {}
    void Rebuild() override {}
};

// The fixture builds an interface but leaves it out of core->m_CurrentInterface; a test that wants
// the view to work with it sets that pointer itself. That choice decides whether the view attaches
// to anything.
class ZoomViewTest : public SpriteWidgetTest
{
protected:
    void SetUp() override
    {
        SpriteWidgetTest::SetUp();
        // At 256 x 192 the screen's centre is (128, 96), which is where Destroy is expected to put
        // the cursor.
        UseScreen(256, 192);
        ASSERT_TRUE(core->m_ScriptManager.Create(nullptr));
        // Missing.scp is deliberately not among these, because the tests of a failing load name
        // it.
        Script("UNDER", "Under");
        Script("ZOOM", "Zoom");
        Script("CLOSE", "Close");
        // Three bytes a pixel with red last: 32 x 16 pixels take 1536 bytes in rows of 96. The
        // picture is much smaller than the screen, so a drawing test can probe both inside and
        // outside it.
        std::vector<u8> bgr(32 * 16 * 3);
        for (std::size_t i = 0; i < bgr.size(); i += 3)
            bgr[i + 2] = 0xC0; // red
        std::vector<u8> jpeg;
        ASSERT_TRUE(HostEncodeJpeg(bgr.data(), 32, 16, 3, 32 * 3, 100, jpeg));
        WriteFile("Jpg\\zoom.jpg", jpeg);
        WriteFile("Jpg\\other.jpg", jpeg);

        under = new CModuleInterface(256, 192);
        ASSERT_TRUE(under->Create("scp\\Under.scp"));
        // 77 is a marker: a view that takes over the notify script must bring exactly this value
        // back.
        under->m_SoundManager->SetNotifyScript(77);
        rootItem = new CJpegItem();
        under->GetRoot()->SetItem(rootItem);
        // A child that was there first shows whether the view removes only its own widget from
        // Root.
        under->GetRoot()->AddWidget(new CWidget("Other", 0.1f, 0.1f, 0.2f, 0.2f, 0, -1, true, false), false);
    }
    void TearDown() override
    {
        // The view goes first, while the interface is still alive: its destructor runs Destroy,
        // which may hand the notify script, Root's item and the main widget back to it. The
        // current pointer is cleared before the delete so that it never points at a freed
        // interface.
        zoom.reset();
        core->m_CurrentInterface = nullptr;
        delete under;
        SpriteWidgetTest::TearDown();
    }
    // A script of an empty table of that name.
    void Script(const std::string& table, const std::string& file)
    {
        const std::string text = table + " = {}\n";
        WriteFile("scp\\" + file + ".scp", std::vector<u8>(text.begin(), text.end()));
    }
    // Keeps the order of the children, so a comparison also proves where a widget was inserted.
    static std::vector<std::string> Names(const CWidgetContainer* box)
    {
        std::vector<std::string> out;
        for (const CWidget* child : box->m_Children)
            out.push_back(child->GetName());
        return out;
    }
    // Counts instead of merely finding, so a replaced background that stayed in the core would
    // show as 2.
    int RunTimeItems(const char* name) const
    {
        return static_cast<int>(std::count_if(core->m_Items.begin(), core->m_Items.end(),
                                              [&](const CItem* item) { return item->GetName() == name; }));
    }

    CModuleInterface* under = nullptr;
    CJpegItem* rootItem = nullptr; // Root's own
    // Constructed with the fixture and so before SetUp: the view's constructor runs before the
    // scripts and the interface exist.
    std::unique_ptr<CTestZoomView> zoom = std::make_unique<CTestZoomView>();
};

TEST_F(ZoomViewTest, DestroyLeavesTheInterfaceExactlyAsCreateFoundIt)
{
    // This has to come before Create, which hangs the main widget and takes the notify script only
    // if an interface is current.
    core->m_CurrentInterface = under;
    CWidgetContainer* root = under->GetRoot();
    ASSERT_TRUE(zoom->Create("Zoom", "scp\\Zoom.scp", 100.0f));
    ASSERT_NE(zoom->GetScriptHandle(), -1);
    EXPECT_EQ(under->m_SoundManager->GetNotifyScript(), zoom->GetScriptHandle());
    EXPECT_EQ(zoom->m_nOldNotifyScript, 77);
    EXPECT_EQ(Names(root), (std::vector<std::string>{"Other", "MainWidget"}));
    CWidgetContainer* main = zoom->m_pMainWidget;
    ASSERT_EQ(root->m_Children.back(), main);
    EXPECT_EQ(main->m_X, 0.0f);
    EXPECT_EQ(main->m_Y, 0.0f);
    EXPECT_FLOAT_EQ(main->m_W, 0.9f);
    EXPECT_FLOAT_EQ(main->m_H, 0.9f);
    EXPECT_EQ(main->m_Anchor, 1);
    EXPECT_EQ(main->m_TextId, -1);
    EXPECT_TRUE(main->m_Resizable);

    // The background is a run-time item of the core; a second one replaces
    // it. The close-up shows it as Root's item.
    const std::size_t items = core->m_Items.size();
    EXPECT_TRUE(zoom->SetBackground("Jpg\\zoom.jpg"));
    EXPECT_EQ(zoom->m_pRootItem, rootItem);
    EXPECT_EQ(core->FindItemPtr("FondZoom"), zoom->m_pBackground);
    // SetBackground only remembers Root's item; showing the picture is left to the caller. With
    // the first picture hanging here, the next SetBackground has to put rootItem back before the
    // old picture goes, and must not remember that picture as Root's own.
    root->SetItem(zoom->m_pBackground);
    EXPECT_TRUE(zoom->SetBackground("Jpg\\other.jpg"));
    EXPECT_EQ(RunTimeItems("FondZoom"), 1);
    EXPECT_EQ(zoom->m_pBackground->m_File, "Jpg\\other.jpg");
    EXPECT_EQ(root->GetItem(), rootItem) << "Root never keeps a deleted picture";
    EXPECT_EQ(zoom->m_pRootItem, rootItem);
    // Hung again so that Destroy really has a picture to take off Root.
    root->SetItem(zoom->m_pBackground);

    // Starting from (0, 0) makes the move to the centre visible: 256 / 2 = 128 and 192 / 2 = 96.
    CursorX = CursorY = 0;
    zoom->Destroy();
    EXPECT_EQ(under->m_SoundManager->GetNotifyScript(), 77);
    EXPECT_EQ(root->GetItem(), rootItem);
    EXPECT_EQ(Names(root), std::vector<std::string>{"Other"});
    EXPECT_EQ(zoom->m_pMainWidget, nullptr);
    // The count was taken before the first background, so equality means that neither picture is
    // left in the core.
    EXPECT_EQ(core->m_Items.size(), items);
    EXPECT_EQ(zoom->m_pBackground, nullptr);
    EXPECT_EQ(CursorX, 128);
    EXPECT_EQ(CursorY, 96);

    // The destructor's Destroy finds nothing left to give back.
    under->m_SoundManager->SetNotifyScript(5);
    // Together with the notify script 5, these values would change to 77 and (128, 96) if the
    // destructor gave things back a second time.
    CursorX = CursorY = 0;
    zoom.reset();
    EXPECT_EQ(under->m_SoundManager->GetNotifyScript(), 5);
    EXPECT_EQ(CursorX, 0);
}

TEST_F(ZoomViewTest, WhatCreateDidNotTakeIsNotGivenBack)
{
    // No interface at Create and SetBackground: nothing is hung or kept.
    ASSERT_TRUE(zoom->Create("Zoom", "scp\\Zoom.scp", 100.0f));
    // The main widget is made even without an interface; it is just not hung into any Root.
    ASSERT_NE(zoom->m_pMainWidget, nullptr);
    zoom->SetBackground("Jpg\\zoom.jpg");
    // The interface becomes current only now, so Destroy meets one from which this view took
    // nothing. It must go by what was saved at Create, not by the current pointer alone.
    core->m_CurrentInterface = under;
    zoom->Destroy();
    EXPECT_EQ(under->m_SoundManager->GetNotifyScript(), 77);
    EXPECT_EQ(under->GetRoot()->GetItem(), rootItem);
    EXPECT_EQ(RunTimeItems("FondZoom"), 0);

    // A script that does not load: nothing is made, the interface untouched.
    CTestZoomView failed;
    // Here an interface is current, so its unchanged script and children come from the failed load
    // and not from a lack of anything to attach to.
    EXPECT_FALSE(failed.Create("Zoom", "scp\\Missing.scp", 100.0f));
    EXPECT_EQ(failed.m_pMainWidget, nullptr);
    EXPECT_EQ(under->m_SoundManager->GetNotifyScript(), 77);
    EXPECT_EQ(Names(under->GetRoot()), std::vector<std::string>{"Other"});
}

TEST_F(ZoomViewTest, UpdateSwitchesTheListedItemsAndWidgetsBackOnWhileAnInterfaceIsCurrent)
{
    ASSERT_TRUE(zoom->Create("Zoom", "scp\\Zoom.scp", 100.0f));
    CJpegItem item;
    // Notify off with owner 42: the later checks expect Update to reset the owner to 0 as well as
    // to switch the flag on.
    item.SetNotify(false, 42);
    CWidget widget("W", 0.0f, 0.0f, 0.1f, 0.1f, 0, -1, true, false);
    widget.SetEnable(false);
    // The lists hold plain addresses of this test's locals, while the view lives on until
    // TearDown. Update emptying them keeps the view from holding pointers to dead objects.
    zoom->m_NotifyItems.push_back(&item);
    zoom->m_EnableWidgets.push_back(&widget);

    zoom->Update(100);
    EXPECT_EQ(item.m_Notify, 0);
    EXPECT_FALSE(widget.m_Enabled);
    EXPECT_EQ(zoom->m_NotifyItems.size(), 1u) << "kept for an update with an interface";

    core->m_CurrentInterface = under;
    zoom->Update(200);
    EXPECT_EQ(item.m_Notify, 1);
    EXPECT_EQ(item.m_Owner, 0u);
    EXPECT_TRUE(widget.m_Enabled);
    EXPECT_TRUE(zoom->m_NotifyItems.empty());
    EXPECT_TRUE(zoom->m_EnableWidgets.empty());
    zoom->Destroy();
}

TEST_F(ZoomViewTest, DrawPaintsThePictureOverBlack)
{
    ASSERT_TRUE(zoom->Create("Zoom", "scp\\Zoom.scp", 100.0f));
    // White beforehand, so black pixels in opposite corners can only come from Draw. The mask
    // leaves out the top byte, which carries no colour.
    Paint(BackSurface, 0xFFFFFFFF);
    zoom->Draw();
    EXPECT_EQ(Pixel(BackSurface, 1, 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(BackSurface, 255, 191) & 0xFFFFFF, 0u);

    zoom->SetBackground("Jpg\\zoom.jpg");
    Paint(BackSurface, 0xFFFFFFFF);
    zoom->Draw();
    const u32 inside = Pixel(BackSurface, 4, 4);
    // JPEG is lossy, so the encoded red of 0xC0 is tested against a bound instead of an exact
    // value.
    EXPECT_GT((inside >> 16) & 0xFF, 0x80u);
    EXPECT_LT(inside & 0xFFFF, 0x2020u);
    // Far outside 32 x 16: the picture is not stretched over the screen, and the rest is still
    // painted black.
    EXPECT_EQ(Pixel(BackSurface, 200, 150) & 0xFFFFFF, 0u);
    zoom->Destroy();
}

TEST_F(ZoomViewTest, TheSecondScriptIsMadeOnceAndGoesWithTheView)
{
    core->m_CurrentInterface = under;
    ASSERT_TRUE(zoom->Create("Zoom", "scp\\Zoom.scp", 100.0f));
    ClearTrace();
    // A failed load leaves both handles at -1, so the call below can still make the script.
    EXPECT_FALSE(zoom->CreateZoomScript("scp\\Missing.scp"));
    EXPECT_EQ(zoom->m_nZoomScript, -1);
    EXPECT_EQ(zoom->m_nInterfaceScript, -1);

    ASSERT_TRUE(zoom->CreateZoomScript("scp\\Close.scp"));
    const i32 handle = zoom->m_nZoomScript;
    ASSERT_NE(handle, -1);
    EXPECT_NE(handle, zoom->GetScriptHandle());
    EXPECT_EQ(zoom->m_nInterfaceScript, under->GetScriptHandle());
    // Checked with count first, since operator[] on a map would insert an empty entry for an
    // absent handle.
    ASSERT_EQ(core->m_ScriptManager.m_Scripts.count(static_cast<u32>(handle)), 1u);
    EXPECT_EQ(core->m_ScriptManager.m_Scripts[static_cast<u32>(handle)]->GetOwner(),
              static_cast<CScriptObject*>(zoom.get()));
    // Another file, yet the same handle: once a second script exists, the call succeeds without
    // replacing it.
    EXPECT_TRUE(zoom->CreateZoomScript("scp\\Zoom.scp"));
    EXPECT_EQ(zoom->m_nZoomScript, handle);

    zoom->Destroy();
    EXPECT_EQ(core->m_ScriptManager.m_Scripts.count(static_cast<u32>(handle)), 0u);
    EXPECT_EQ(zoom->m_nZoomScript, -1);
}
} // namespace
