/*
 * Exercises CSprItem, a screen item showing frames of a sprite file: sizes, bounds, stepping,
 * painting, hit tests, script notifications, cloning and reloading after a display change. The
 * fixtures write small solid-colour sprite files and open the sprite library on a 64 x 48 screen.
 * The tests then drive items through Create, Update and OnPaint and read back fields, traces or
 * back-surface pixels. Items meet the rest of the program through core, which holds the mouse
 * buttons, formats and script manager, and clones find sprites through a class-wide registry that
 * teardown empties.
 */
#include "ui/SprItem.h"
#include "PictureTestUtil.h"

#include "core/Spr.h"
#include "host/SpriteFiles.h"
#include "script/Lua40.h"

namespace
{
using sprite_files::Picture;
using sprite_files::Solid;

constexpr u32 kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Sprites over the sprite library of this port, read through the core's
// file manager, drawn in the screen's format. On the 64 x 48 screen a
// reference size of 64 x 48 makes sizes whole pixels.
class SprItemTest : public PictureTest
{
protected:
    void SetUp() override
    {
        PictureTest::SetUp();
        UseScreen(kPixelFormatX8R8G8B8);
    }
    void TearDown() override
    {
        // The registry belongs to the class, not to an item, so without this clearing its sprites
        // would carry over into the next test.
        ReleaseSprLib();
        CSprItem::ClearSharedSprites();
        PictureTest::TearDown();
    }
    // The library is closed before the screen is replaced and reopened only once the texture
    // format matches the new screen. A fill of 0 lets tests tell unpainted pixels from painted
    // ones.
    void UseScreen(u32 format, u32 fill = 0)
    {
        ReleaseSprLib();
        Screen(64, 48, format, fill);
        core->m_TextureFormat = core->m_ScreenFormat;
        InitializeSprLib();
    }
    void WriteSprite(const std::string& name, const std::vector<Picture>& frames)
    {
        const std::string bytes = sprite_files::Sprite(frames);
        WriteFile(name, std::vector<u8>(bytes.begin(), bytes.end()));
    }
    // A strip of frames of 4 x 2 pixels, frame i of colour `colours[i]`.
    std::string Strip(const std::vector<u32>& colours, const std::string& name = "spr\\strip.spr")
    {
        std::vector<Picture> frames;
        for (u32 c : colours)
            frames.push_back(Solid(4, 2, c));
        WriteSprite(name, frames);
        return name;
    }
    // The reference size equals the screen, so the default position 0.25, 0.25 is pixel 16, 12
    // (0.25 x 64 and 0.25 x 48). The default period of 0 keeps the item still.
    bool Make(CSprItem& item, const std::string& file, i32 period = 0, float x = 0.25f, float y = 0.25f,
              u8 drawnBounds = 0)
    {
        return item.Create("S", file.c_str(), period, x, y, 64, 48, 1, drawnBounds);
    }
};

TEST_F(SprItemTest, SizesComeFromTheFramesOverTheReferenceSize)
{
    WriteSprite("spr\\sizes.spr", {Solid(8, 4, kRed), Solid(16, 6, kGreen), Solid(4, 12, kBlue)});
    CSprItem item;
    ASSERT_TRUE(item.Create("S", "spr\\sizes.spr", 0, 0.5f, 0.5f, 32, 24, 1, 0));
    EXPECT_EQ(item.m_FrameCount, 3);
    EXPECT_EQ(item.m_CurrentFrame, 0);
    // The reference size here is 32 x 24 rather than the screen's, so the 8-pixel first frame is
    // 0.25 wide.
    EXPECT_FLOAT_EQ(item.m_Width, 8.0f / 32);
    EXPECT_FLOAT_EQ(item.m_Height, 4.0f / 24);
    item.m_CurrentFrame = 1;
    EXPECT_FLOAT_EQ(item.GetWidth(), 16.0f / 32);
    // The maxima are taken over all frames, each on its own: the width comes from frame 1 (16) and
    // the height from frame 2 (12).
    EXPECT_FLOAT_EQ(item.GetMaxWidth(), 16.0f / 32);
    EXPECT_FLOAT_EQ(item.GetMaxHeight(), 12.0f / 24);
    // Index 3 is one past the last frame; the width is then 0 instead of a read beyond the frames.
    item.m_CurrentFrame = 3;
    EXPECT_FLOAT_EQ(item.GetWidth(), 0.0f);

    ClearTrace();
    CSprItem missing;
    EXPECT_FALSE(missing.Create("S", "spr\\none.spr", 0, 0.0f, 0.0f, 64, 48, 1, 0));
    // A failed Create leaves an item that can still be called: it is never hit, has no width and
    // paints without a sprite. Only UseExportCoordinate adds a trace of its own.
    EXPECT_EQ(Traced("Erreur( CSprItem \\ Create ) : Erreur creation sprite S, fichier <spr\\none.spr> !"), 1);
    EXPECT_FALSE(missing.HitTest(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(missing.GetWidth(), 0.0f);
    missing.OnPaint();
    missing.UseExportCoordinate(false);
    EXPECT_EQ(Traced("Erreur( CSprItem \\ UseExportCoordinate ) : Erreur pointeur sprite invalide !"), 1);
}

TEST_F(SprItemTest, TheFrameRectangleFollowsTheOffsetAndGivesTheBounds)
{
    WriteSprite("spr\\off.spr", {Solid(8, 4, kRed, -4, -2), Solid(2, 2, kGreen, 1, 1)});
    CSprItem item;
    ASSERT_TRUE(Make(item, "spr\\off.spr", 0, 0.5f, 0.5f, 1));
    i32 rect[4] = {};
    item.GetFrameRect(rect);
    // The rectangle is x, y, width, height. The position is pixel 32, 24 and the frame's offset of
    // -4, -2 moves the corner to 28, 22.
    EXPECT_EQ(std::vector<i32>(rect, rect + 4), (std::vector<i32>{28, 22, 8, 4}));
    EXPECT_FLOAT_EQ(item.m_Left, 28.0f / 64);
    // Bounds are edges, not sizes: 28 + 8 = 36 on the right and 22 + 4 = 26 at the bottom.
    EXPECT_FLOAT_EQ(item.m_Right, 36.0f / 64);
    EXPECT_FLOAT_EQ(item.m_Bottom, 26.0f / 48);
    // Moving follows with the drawn-bounds flag.
    item.SetPosition(0.25f, 0.25f);
    // Pixel 16 less the offset of 4 gives 12, without an Update in between.
    EXPECT_FLOAT_EQ(item.m_Left, 12.0f / 64);
    // Without export coordinates the frame's corner is at the position.
    item.UseExportCoordinate(false);
    item.GetFrameRect(rect);
    EXPECT_EQ(std::vector<i32>(rect, rect + 4), (std::vector<i32>{16, 12, 8, 4}));
    // Every update takes the bounds from the frame.
    item.m_CurrentFrame = 1;
    item.Update(0);
    // Frame 1 is 2 wide and starts at 16, giving 18. Its own offset of 1 is not added because
    // export coordinates are still off.
    EXPECT_FLOAT_EQ(item.m_Right, 18.0f / 64);
}

struct AnimationCase
{
    const char* name;
    u32 frames;
    // In the same unit as the times.
    i32 period;
    u8 loop;
    u8 reverse;
    // Clock readings handed to Update, not the gaps between them; `shown` needs one entry for
    // each.
    std::vector<u32> times;
    std::vector<i32> shown; // the frame after each update
};

class SprAnimationTest : public SprItemTest, public ::testing::WithParamInterface<AnimationCase>
{
};

TEST_P(SprAnimationTest, StepsByTheCountdown)
{
    const AnimationCase& c = GetParam();
    CSprItem item;
    // All frames have the same colour, since only the frame index is checked.
    ASSERT_TRUE(Make(item, Strip(std::vector<u32>(c.frames, kRed)), c.period));
    item.m_Loop = c.loop;
    item.m_Reverse = c.reverse;
    std::vector<i32> shown;
    for (u32 t : c.times)
    {
        item.Update(t);
        shown.push_back(item.m_CurrentFrame);
    }
    EXPECT_EQ(shown, c.shown);
}

// In each case the update at 0 still shows frame 0. With a period of 100, time 150 stays on frame
// 1 and 200 reaches frame 2, while a jump to 300 takes three steps at once. Backwards, the first
// step from frame 0 wraps to 2 when looping and stays at 0 when not. The huge gap is 4000000000
// steps, beyond a signed 32-bit value: 1333333333 full rounds of three frames and one step over,
// hence frame 1.
INSTANTIATE_TEST_SUITE_P(
    Periods, SprAnimationTest,
    ::testing::Values(AnimationCase{"OnePerPeriod", 3, 100, 1, 0, {0, 100, 150, 200}, {0, 1, 1, 2}},
                      AnimationCase{"SeveralInOneUpdate", 5, 100, 1, 0, {0, 300}, {0, 3}},
                      AnimationCase{"LoopsToTheFirst", 3, 100, 1, 0, {0, 100, 200, 300}, {0, 1, 2, 0}},
                      AnimationCase{"StopsOnTheLast", 3, 100, 0, 0, {0, 100, 200, 300, 5000}, {0, 1, 2, 2, 2}},
                      AnimationCase{"Backwards", 3, 100, 1, 0 + 1, {0, 100, 200}, {0, 2, 1}},
                      AnimationCase{"BackwardsStopsOnTheFirst", 3, 100, 0, 1, {0, 100}, {0, 0}},
                      AnimationCase{"OneFrameNeverSteps", 1, 100, 1, 0, {0, 500}, {0, 0}},
                      AnimationCase{"NoPeriodNeverSteps", 3, 0, 1, 0, {0, 500}, {0, 0}},
                      AnimationCase{"ANegativePeriodNeverSteps", 3, -5, 1, 0, {0, 500}, {0, 0}},
                      AnimationCase{"AHugeGapEndsAtOnce", 3, 1, 1, 0, {0, 4000000000u}, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SprItemTest, AnimationNeedsAPeriod)
{
    CSprItem item;
    ASSERT_TRUE(Make(item, Strip({kRed, kGreen}), 0));
    EXPECT_EQ(item.m_Animate, 0);
    item.SetAnimated(true);
    // With a period of 0 the request to animate is refused, not merely without effect.
    EXPECT_EQ(item.m_Animate, 0);
    ASSERT_TRUE(Make(item, Strip({kRed, kGreen}), 40));
    // Create leaves the countdown at -1; no update has started it yet.
    EXPECT_EQ(item.m_Countdown, -1);
    item.SetAnimated(false);
    item.Update(0);
    item.Update(100);
    EXPECT_EQ(item.m_CurrentFrame, 0);
}

struct DrawCase
{
    const char* name;
    u32 format;
    // Red as it sits in the surface's own format: the top five bits of 16 in R5G6B5 (0xF800), one
    // bit lower in R5G5B5 (0x7C00).
    u32 red; // packed
};

class SprDrawTest : public SprItemTest, public ::testing::WithParamInterface<DrawCase>
{
};

TEST_P(SprDrawTest, PaintsTheCurrentFrameAtTheItemsPixel)
{
    const DrawCase& c = GetParam();
    UseScreen(c.format);
    CSprItem item;
    ASSERT_TRUE(Make(item, Strip({kGreen, kRed}), 0, 0.25f, 0.25f));
    // Frame 0 is green, so painting the wrong frame would not give red.
    item.m_CurrentFrame = 1;
    item.OnPaint();
    // A 4 x 2 frame at 16, 12 covers x 16 to 19 and y 12 to 13. The first two checks are its
    // opposite corners, the next two lie just outside it.
    EXPECT_EQ(Pixel(BackSurface, 16, 12), c.red);
    EXPECT_EQ(Pixel(BackSurface, 19, 13), c.red);
    EXPECT_EQ(Pixel(BackSurface, 20, 13), 0u);
    EXPECT_EQ(Pixel(BackSurface, 15, 12), 0u);
    // Painting must give the surface back unlocked.
    EXPECT_FALSE(BackSurface.IsLocked());
    // A fresh screen wipes the first painting; otherwise its red would still be there when the
    // hidden item is checked.
    UseScreen(c.format);
    item.SetVisible(false);
    item.OnPaint();
    EXPECT_EQ(Pixel(BackSurface, 16, 12), 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, SprDrawTest,
                         ::testing::Values(DrawCase{"X8R8G8B8", kPixelFormatX8R8G8B8, 0x00FF0000},
                                           DrawCase{"R5G6B5", kPixelFormatR5G6B5, 0xF800},
                                           DrawCase{"R5G5B5", kPixelFormatR5G5B5, 0x7C00}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SprItemTest, APixelPreciseSpriteMissesItsClearPixels)
{
    Picture frame = Solid(4, 2, kRed);
    // One flag a pixel, row by row: in both rows the two left pixels can be hit and the two right
    // ones cannot, though all are painted red.
    frame.hits = {true, true, false, false, true, true, false, false};
    WriteSprite("spr\\half.spr", {frame});
    CSprItem item;
    ASSERT_TRUE(Make(item, "spr\\half.spr", 0, 0.25f, 0.25f));
    // Centre-free pixel positions as screen fractions: x0 is the frame's first column, x3 its
    // last, y its top row.
    const float x0 = 16.0f / 64, x3 = 19.0f / 64, y = 12.0f / 48;
    EXPECT_TRUE(item.HitTest(x3, y)) << "the bounds alone";
    item.m_PixelHit = 1;
    EXPECT_TRUE(item.HitTest(x0, y));
    EXPECT_FALSE(item.HitTest(x3, y));
    item.SetEnable(false);
    EXPECT_FALSE(item.HitTest(x0, y));
}

// ---------------------------------------------------------------- notifications

CSprItem* g_Doomed = nullptr;

// Called from Lua as Doom. Clearing the pointer lets the test see that the deletion took place;
// returning 0 means no results for the script.
int DestroyDoomed(lua_State*)
{
    delete g_Doomed;
    g_Doomed = nullptr;
    return 0;
}

// Adds a script whose SpriteNotify appends the item's name and both arguments to the global
// `calls`, so "S10;" is item S with the mouse over it and no click. With `doom` set, a click also
// calls Doom.
class SprNotifyTest : public SprItemTest
{
protected:
    void SetUp() override
    {
        SprItemTest::SetUp();
        ASSERT_TRUE(core->m_ScriptManager.Create(nullptr));
        WriteFile("Scp\\Spr.scp", {});
        const std::string script = "SPR = {}\n"
                                   "function SPR.SpriteNotify(s, a, b)\n"
                                   "  calls = (calls or '') .. s .. a .. b .. ';'\n"
                                   "  if doom and b == 1 then Doom() end\n"
                                   "end\n";
        WriteFile("Scp\\Spr.scp", std::vector<u8>(script.begin(), script.end()));
        handle = static_cast<i32>(CScriptManager::NewScriptHandle());
        ASSERT_TRUE(core->m_ScriptManager.CreateScript(nullptr, handle, "Scp\\Spr.scp"));
        lua_register(core->m_ScriptManager.m_LuaState, "Doom", &DestroyDoomed);
    }
    // Reads the log and resets it to nil, so each check sees only the calls made since the one
    // before. No calls gives an empty string.
    std::string Calls()
    {
        lua_State* L = core->m_ScriptManager.m_LuaState;
        lua_getglobal(L, "calls");
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_setglobal(L, "calls");
        return out;
    }
    i32 handle = -1;
};

TEST_F(SprNotifyTest, OneOnEveryUpdateOverItAndZeroOnceOnLeaving)
{
    CSprItem item;
    ASSERT_TRUE(Make(item, Strip({kRed}), 0, 0.25f, 0.25f));
    // Pixel 17, 12 lies inside the sprite, which covers 16 to 19 by 12 to 13.
    Mouse(17, 12);
    item.Update(0);
    EXPECT_EQ(Calls(), "") << "no script yet";
    item.SetScript(handle);
    item.Update(0);
    EXPECT_EQ(Calls(), "") << "notify flag off";
    item.SetNotify(true, 3);
    item.Update(0);
    item.Update(10);
    EXPECT_EQ(Calls(), "S10;S10;");
    EXPECT_EQ(item.m_Hover, 1);
    // A press: the click value once, the press used up; held, it stays used.
    Mouse(17, 12, true, true);
    item.Update(20);
    // The update that reports the click also clears the button in core, so whatever reads it
    // afterwards finds no press.
    EXPECT_EQ(core->m_MouseButtons[0], 0);
    Mouse(17, 12, true, false);
    item.Update(30);
    EXPECT_EQ(core->m_MouseButtons[0], 0);
    // The new press reports 1 as its second value; the held button goes back to 0.
    EXPECT_EQ(Calls(), "S11;S10;");
    Mouse(60, 40);
    item.Update(40);
    item.Update(50);
    // Two updates were made off the sprite, but only the first reports the leaving.
    EXPECT_EQ(Calls(), "S00;");
    EXPECT_EQ(item.m_Hover, 0);
}

TEST_F(SprNotifyTest, AScriptMayDestroyTheSpriteFromItsNotification)
{
    g_Doomed = new CSprItem();
    ASSERT_TRUE(Make(*g_Doomed, Strip({kRed}), 0, 0.25f, 0.25f));
    g_Doomed->SetScript(handle);
    g_Doomed->SetNotify(true, 3);
    ASSERT_TRUE(lua_dostring(core->m_ScriptManager.m_LuaState, "doom = 1") == 0);
    Mouse(17, 12, true, true);
    // The item is deleted while its own Update is still running, so Update must not touch the item
    // once the script has returned. The press is still used up, since that state lives in core.
    g_Doomed->Update(0);
    EXPECT_EQ(g_Doomed, nullptr);
    EXPECT_EQ(Calls(), "S11;");
    EXPECT_EQ(core->m_MouseButtons[0], 0);
}

// ---------------------------------------------------------------- clones and refresh

TEST_F(SprItemTest, AClonesSpriteOutlivesItsSource)
{
    // Allocated on the heap so that it can be deleted while the clone is still in use.
    auto* source = new CSprItem();
    ASSERT_TRUE(Make(*source, Strip({kGreen, kRed}), 100, 0.25f, 0.25f));
    source->m_CurrentFrame = 1;
    source->m_Reverse = 1;
    source->m_PixelHit = 1;
    source->m_Loop = 0;
    source->SetEnable(false);
    source->m_Reserved[0] = 11;
    source->m_Reserved[1] = 12;
    source->m_Reserved[2] = 13;
    source->SetNotify(true, 5);
    source->SetScript(2);
    CSprItem* clone = source->Clone("C", source->GetPosX(), source->GetPosY());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetName(), "C");
    // Clone shares the source's sprite instead of loading the file again.
    EXPECT_EQ(clone->m_Sprite, source->m_Sprite);
    EXPECT_EQ(clone->m_Shared, 1);
    EXPECT_EQ(clone->m_CurrentFrame, 1);
    EXPECT_EQ(clone->m_Period, 100);
    EXPECT_EQ(clone->m_Reverse, 1);
    EXPECT_EQ(std::vector<i32>(clone->m_Reserved, clone->m_Reserved + 3), (std::vector<i32>{11, 12, 13}));
    // The owner is the second argument given to SetNotify.
    EXPECT_EQ(clone->m_Owner, 5u);
    EXPECT_EQ(clone->m_Script, 2);
    // These keep their defaults.
    EXPECT_EQ(clone->m_Enabled, 1);
    EXPECT_EQ(clone->m_PixelHit, 0);
    EXPECT_EQ(clone->m_Loop, 1);
    EXPECT_FLOAT_EQ(clone->GetPosX(), 0.25f);

    delete source;
    // Deleting the source must not free a sprite a clone still uses. Red shows that the clone also
    // paints the copied frame 1.
    clone->OnPaint();
    EXPECT_EQ(Pixel(BackSurface, 16, 12), 0x00FF0000u);
    delete clone;
}

TEST_F(SprItemTest, AfterADisplayChangeACloneOwnsItsOwnSprite)
{
    CSprItem source;
    ASSERT_TRUE(Make(source, Strip({kRed}), 0));
    std::unique_ptr<CSprItem> clone(source.Clone("C", source.GetPosX(), source.GetPosY()));
    // Two clones, because the result depends on order: this one is refreshed before the source,
    // the other after it.
    std::unique_ptr<CSprItem> early(source.Clone("E", source.GetPosX(), source.GetPosY()));
    source.PreRefresh();
    clone->PreRefresh();
    early->PreRefresh();
    EXPECT_EQ(source.m_Sprite, nullptr);
    EXPECT_EQ(clone->m_Sprite, nullptr);
    source.OnPaint();
    // The point is pixel 16.64, 12.48, inside the sprite's bounds, so it misses only because there
    // is no sprite.
    EXPECT_FALSE(clone->HitTest(0.26f, 0.26f));

    // Refreshed before its source is, a clone loads a copy of its own.
    early->Refresh();
    EXPECT_EQ(early->m_Shared, 0);
    ASSERT_NE(early->m_Sprite, nullptr);
    // Otherwise it takes the source's new sprite, unless the display's
    // creation emptied the registry in between.
    source.Refresh();
    clone->Refresh();
    EXPECT_EQ(clone->m_Sprite, source.m_Sprite);
    EXPECT_NE(early->m_Sprite, source.m_Sprite);

    source.PreRefresh();
    clone->PreRefresh();
    CSprItem::ClearSharedSprites();
    source.Refresh();
    clone->Refresh();
    // With the registry emptied, the clone cannot find the source's new sprite even though the
    // source was refreshed first; it loads the file and is no longer shared.
    EXPECT_EQ(clone->m_Shared, 0);
    ASSERT_NE(clone->m_Sprite, nullptr);
    EXPECT_NE(clone->m_Sprite, source.m_Sprite);
    clone->OnPaint();
    EXPECT_EQ(Pixel(BackSurface, 16, 12), 0x00FF0000u);

    // A file gone by then leaves an empty sprite, traced.
    ClearTrace();
    source.PreRefresh();
    std::filesystem::remove(root / "CMN/CMN/spr/strip.spr");
    // Drops remembered paths so that the reload notices the file is gone.
    HostClearPathCache();
    source.Refresh();
    EXPECT_EQ(Traced("Erreur( CSprItem \\ Refresh ) : Erreur creation sprite, fichier <" + source.m_File + "> !"), 1);
    EXPECT_FALSE(source.HitTest(0.26f, 0.26f));
}

TEST_F(SprItemTest, TheCoresCursorsAreTheCursorVariant)
{
    // The cursor table has to exist before a cursor is put into it.
    ASSERT_TRUE(core->AllocTabCursor());
    Strip({kRed, kGreen, kBlue}, "spr\\C_ExitZoom.SPR");
    ASSERT_TRUE(core->Cursor(3, "spr\\C_ExitZoom.SPR"));
    CSprItem* cursor = core->m_CursorTable[3].sprite;
    ASSERT_NE(dynamic_cast<CCursorSprItem*>(cursor), nullptr);
    EXPECT_EQ(cursor->m_Period, 0x42);
    EXPECT_EQ(cursor->m_Loop, 0);
    // It stops on its last frame.
    cursor->Update(0);
    cursor->Update(1000);
    // At a period of 0x42 (66), 1000 spans 15 steps. Looping over three frames would end on frame
    // 0, so 2 proves that it stopped.
    EXPECT_EQ(cursor->m_CurrentFrame, 2);
    cursor->PreRefresh();
    CSprItem::ClearSharedSprites();
    cursor->Refresh();
    ASSERT_NE(cursor->m_Sprite, nullptr);
    cursor->SetPosition(0.25f, 0.25f);
    cursor->OnPaint();
    // Blue is frame 2: the cursor reloaded its sprite with the registry empty and kept its current
    // frame.
    EXPECT_EQ(Pixel(BackSurface, 16, 12), 0x000000FFu);
    core->FreeTabCursor();
}
} // namespace
