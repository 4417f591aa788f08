/*
 * Draws and updates the game's special widgets, each leaving the basic drawing to CWidget and
 * changing only what comes before or after it. For the object corner, Update turns the time left
 * into a translucency level and Draw applies that level to the sprite. Sprite state changed for
 * one drawing is saved first and restored afterwards. The text widgets build their items in the
 * constructor and get their content later, through AddText and SetPicture.
 */
#include "game/GameWidgets.h"

#include "core/Core.h"
#include "core/Item.h"
#include "panorama/SpriteObject.h"
#include "ui/JpegItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"

#include <cstdio>
#include <string>

namespace
{
// The kind tag is tested before the cast, so an item of another kind gives null just as a missing
// one does; callers then skip their sprite handling.
CSprItem* AsSprite(CItem* item)
{
    return item && item->m_Kind == kItemSprite ? static_cast<CSprItem*>(item) : nullptr;
}

// A background of the corner, added to the core's run-time items; kept (and
// drawing nothing) when its file does not load, which Create traces.
CSprItem* MakeBackground(CCore* core, const std::string& name, float x, float y)
{
    CSprItem* item = new CSprItem();
    item->Create(name.c_str(), "spr\\objetenmain.SPR", -1, 0.0f, 0.0f, 1024, 768, 1, 0);
    core->AddItem(item);
    item->SetPosition(x, y);
    return item;
}
} // namespace

// ---------------------------------------------------------------- CDialogAreaWidget

void CDialogAreaWidget::Draw()
{
    if (!m_Shown)
        return;
    if (s_DrawDialogShade)
        s_DrawDialogShade();
    CWidget::Draw();
}

void CDialogAreaWidget::Update(u32 timeMs)
{
    if (m_Item)
        m_Item->Update(timeMs);
}

// ---------------------------------------------------------------- CInHandWidget

CInHandWidget::CInHandWidget(const char* name, float x, float y, float w, float h, int anchor, int textId,
                             bool resizable, bool debugFrame)
    : CWidget(name, x, y, w, h, anchor, textId, resizable, debugFrame)
{
    CCore* core = CCore::PeekInstance();
    // Without a core or a screen size there is nothing to divide by; both backgrounds stay null,
    // which Draw and the destructor test for.
    if (!core || !core->m_ScreenWidth || !core->m_ScreenHeight)
        return;
    // Pixels become fractions of the screen: at 800 by 600 the offsets are 67 / 800 = 0.08375 and
    // 67.5 / 600 = 0.1125.
    const float bx = x + 67.0f / static_cast<float>(core->m_ScreenWidth);
    const float by = y + 67.5f / static_cast<float>(core->m_ScreenHeight);
    m_pFondHold = MakeBackground(core, m_Name + "FondHold", bx, by);
    m_pFondTake = MakeBackground(core, m_Name + "FondTake", bx, by);
}

CInHandWidget::~CInHandWidget()
{
    // The object belongs to the inventory or the scene, not to this corner.
    SetItem(nullptr);
    if (CCore* core = CCore::PeekInstance())
    {
        // A background a script deleted already is null here.
        if (m_pFondHold)
            core->DestroyItem(m_pFondHold);
        if (m_pFondTake)
            core->DestroyItem(m_pFondTake);
    }
}

void CInHandWidget::Update(u32 now)
{
    // With no earlier update the step below subtracts now - now = 0, not the whole clock value.
    if (m_nLastTime == 0)
        m_nLastTime = now;
    // Tested ahead of hold mode, so a held object also needs a time left above zero; hold mode
    // never lowers it and so does not run out.
    if (m_nTimeLeft <= 0)
    {
        if (!m_bIdle)
        {
            SetItem(nullptr);
            m_bIdle = 1;
            m_bNoPrevious = 0;
            m_nTimeLeft = 0;
            m_nLastTime = 0;
            m_nLevel = 0;
        }
    }
    else if (m_bHold)
        m_nLevel = kOpaque;
    else
    {
        // The level follows the time left at the previous update: the time
        // of this frame only counts from the next one.
        const i32 elapsed = kShowTime - m_nTimeLeft;
        // With 1500 ms left, 500 have elapsed and the level is 500 * 0.031 = 15.5, cut to 15; with
        // 400 ms left it is 12.4, cut to 12. From 1000 ms elapsed to 1000 ms left the object is
        // opaque.
        if (elapsed < 1000)
            m_nLevel = static_cast<i32>(elapsed * 0.031);
        else if (m_nTimeLeft < 1000)
            m_nLevel = static_cast<i32>(m_nTimeLeft * 0.031);
        else
            m_nLevel = kOpaque;
        // May go below zero: 10 ms left and a 16 ms frame give -6, and the next update detaches
        // the object.
        m_nTimeLeft -= static_cast<i32>(now - m_nLastTime);
    }
    // Comes after the branches above, so an object detached in this update is no longer stepped.
    if (m_Item)
        m_Item->Update(now);
    m_nLastTime = now;
}

void CInHandWidget::Draw()
{
    if (!m_Shown || !m_Item)
        return;
    // The sprite object is shared with the object's scene sprite and its
    // clones: what is changed here for the drawing is put back after it.
    CSprItem* object = AsSprite(m_Item);
    // The defaults cover an item that is not a sprite, or a sprite item without a sprite object.
    const i32 frame = object ? object->m_CurrentFrame : 0;
    const i32 level = object && object->m_Sprite ? object->m_Sprite->m_Transparency : kOpaque;
    if (object)
    {
        if (object->m_FrameCount > 0)
            object->m_CurrentFrame = 0;
        object->SetTransparency(m_bHold ? kOpaque : m_nLevel);
    }
    // Painted before the widget's own drawing, so that the object lies on top.
    if (CSprItem* background = m_bHold ? m_pFondHold : m_pFondTake)
        background->OnPaint();
    CWidget::Draw();
    if (object)
    {
        // A sprite without frames was not moved to frame 0 above and is left alone here too.
        if (frame < object->m_FrameCount)
            object->m_CurrentFrame = frame;
        object->SetTransparency(level);
    }
}

// ---------------------------------------------------------------- CTextWidget

CTextWidget::CTextWidget(const char* name, float x, float y, float w, float h, int anchor, int textId,
                         bool resizable, bool debugFrame)
    : CWidget(name, x, y, w, h, anchor, textId, resizable, debugFrame)
{
    CTxtItem* item = new CTxtItem();
    item->Create("Text", "", 1, m_Colors, 0.0f, 0.0f, 4, 0, w, h);
    SetItem(item);
}

CTxtItem* CTextWidget::GetTextItem() const
{
    return m_Item && m_Item->m_Kind == kItemText ? static_cast<CTxtItem*>(m_Item) : nullptr;
}

// The item gets the whole text each time, so the first call after ResetText starts afresh. If
// m_Text is "A" CR LF, adding "B" as a new paragraph gives "A" CR LF CR LF "B" CR LF, with an
// empty line between. Without a core the added text is empty, but the line ends still go in.
void CTextWidget::AddText(i32 textId, bool newParagraph)
{
    CCore* core = CCore::PeekInstance();
    const std::string text = core ? core->m_TextTable.GetText(static_cast<u32>(textId)) : std::string();
    std::string joined = m_Text;
    if (newParagraph)
        joined += "\r\n";
    joined += text;
    joined += "\r\n";
    if (CTxtItem* item = GetTextItem())
    {
        item->SetText(joined.c_str());
        item->ComputeHeight(false);
    }
    m_Text = joined;
}

// ---------------------------------------------------------------- CTextPictureWidget

CTextPictureWidget::CTextPictureWidget(const char* name, float x, float y, float w, float h, int anchor,
                                       int textId, bool resizable, bool debugFrame)
    : CWidgetContainer(name, x, y, w, h, anchor, textId, resizable, debugFrame)
{
    m_pText = new CTextWidget("WText", 0.0f, 0.0f, 0.65f, 0.0f, 8, 0, true, false);
    m_pPicture = new CWidget("WPicture", 0.0f, 0.0f, 0.65f, 0.0f, 1, 0, true, false);
    m_pPictureItem = new CJpegItem();
    m_pPicture->SetItem(m_pPictureItem);
    AddWidget(m_pText, false);
    AddWidget(m_pPicture, false);
}

// The picture is loaded first because its size decides the child's size: an item 0.2 wide in a
// container 0.5 wide gives 0.2 / 0.5 = 0.4. A container with a zero width or height leaves the
// child's size as it was.
void CTextPictureWidget::SetPicture(const char* file)
{
    CCore* core = CCore::PeekInstance();
    m_pPictureItem->Create("Picture", file, core ? &core->m_Window : nullptr, m_pPictureItem->m_X,
                           m_pPictureItem->m_Y);
    // Children's sizes are fractions of this container's.
    if (m_W > 0.0f && m_H > 0.0f)
        m_pPicture->SetSize(m_pPictureItem->GetWidth() / m_W, m_pPictureItem->GetHeight() / m_H);
    if (CTxtItem* text = m_pText->GetTextItem())
    {
        text->m_HorizontalAlign = 4;
        text->m_VerticalAlign = 2;
    }
    // Both layouts come last, once the picture's size and the text's alignment are set.
    SetLayout(0);
    SetLayout(4);
}

// ---------------------------------------------------------------- CFrameWidget

void CFrameWidget::Update(u32 timeMs)
{
    if (m_bAnimate && m_Item)
        m_Item->Update(timeMs);
}

void CFrameWidget::Draw()
{
    CSprItem* sprite = AsSprite(m_Item);
    // Frame 3 exists only from four frames up; a shorter sprite, an animated one or another kind
    // of item is drawn as it stands.
    if (m_bAnimate || !sprite || sprite->m_FrameCount <= 3)
    {
        CWidget::Draw();
        return;
    }
    const i32 frame = sprite->m_CurrentFrame;
    sprite->m_CurrentFrame = 3;
    CWidget::Draw();
    // The frame belongs to the item, so it is put back and a later animation goes on from where it
    // was.
    sprite->m_CurrentFrame = frame;
}
