/*
 * Shows one sprite file as a screen item, steps its frames and tells a script about the cursor.
 * Create loads the sprite and derives the item's size; Update steps the animation, fits the bounds
 * to the frame and then tests the cursor, so the notification goes by the frame now current. A
 * display re-creation takes two passes: PreRefresh releases the sprites and leaves empty registry
 * entries, and Refresh loads them again, a clone picking up its source's new sprite by their
 * common key. Drawing, bounds and pixel hits take their pixel positions from FractionToPixel, so
 * they agree.
 */
#include "ui/SprItem.h"

#include "core/Core.h"
#include "host/SpriteLib.h"
#include "panorama/SpriteObject.h"
#include "platform/Input.h"
#include "platform/Trace.h"
#include "ui/ScreenUnits.h"

#include <algorithm>
#include <map>
#include <new>

namespace
{
// The sprites made for their items at the last display re-creation, by the
// items' keys.
std::map<u64, std::shared_ptr<CSpriteObject>>& Registry()
{
    // Never deleted, so an item destroyed during program exit can still erase its entry.
    static auto* registry = new std::map<u64, std::shared_ptr<CSpriteObject>>();
    return *registry;
}

u64 NewSpriteKey()
{
    // Keys rise from 1 and are not given out twice, so a dead item's key cannot match a new one.
    static u64 next = 1;
    return next++;
}

// What the item reads of its sprite object.
const void* Block(const CSpriteObject* sprite)
{
    return sprite ? sprite->m_Block.get() : nullptr;
}

i32 Frames(const CSpriteObject* sprite)
{
    return sprite && sprite->m_Block ? sprite->m_FrameCount : 0;
}

void ScreenSize(float& width, float& height)
{
    u32 w = 0, h = 0;
    GetScreenSize(w, h);
    width = static_cast<float>(w);
    height = static_cast<float>(h);
}
} // namespace

CSprItem::CSprItem() : CItem(kItemSprite), m_SpriteKey(NewSpriteKey()) {}

CSprItem::~CSprItem()
{
    CSprItem::Destroy();
}

CSprItem* CSprItem::NewCursor()
{
    if (s_CursorMaker)
        return s_CursorMaker();
    return new (std::nothrow) CCursorSprItem();
}

void CSprItem::ClearSharedSprites()
{
    Registry().clear();
}

void CSprItem::Destroy()
{
    // A clone may still hold the sprite: the last holder frees it.
    m_Sprite.reset();
    // A clone carries its source's key, so it must leave the entry alone: other clones may still
    // need it at their Refresh.
    if (!m_Shared)
        Registry().erase(m_SpriteKey);
    CItem::Destroy();
}

void CSprItem::FrameSize(i32 frame, i32& width, i32& height) const
{
    width = height = 0;
    const void* block = Block(m_Sprite.get());
    if (!block || frame < 0 || frame >= Frames(m_Sprite.get()))
        return;
    SprExtent size{};
    if (Spr_Gett(block, frame, &size) == kSprOk)
    {
        width = size.w;
        height = size.h;
    }
}

bool CSprItem::Create(const char* name, const char* spriteFile, i32 period, float x, float y, i32 refWidth,
                      i32 refHeight, u8 ignored, u8 drawnBounds)
{
    (void)ignored;
    // Runs while m_Shared still tells whether the registry entry is this item's to erase; the flag
    // is reset only afterwards.
    Destroy();
    m_Shared = 0;
    try
    {
        m_Sprite = std::make_shared<CSpriteObject>();
    }
    catch (const std::bad_alloc&)
    {
        m_Sprite.reset();
        return false;
    }
    if (!spriteFile || !m_Sprite->Load(spriteFile))
    {
        // The item's name and its file: a cursor, a script's sprite and a
        // level's sprite all come here.
        DebugTrace("Erreur( CSprItem \\ Create ) : Erreur creation sprite %s, fichier <%s> !", name ? name : "",
                   spriteFile ? spriteFile : "");
        m_Sprite.reset();
        return false;
    }
    // Kept so that LoadOwnSprite can load the file again after a display re-creation.
    m_File = spriteFile;
    m_RefWidth = refWidth;
    m_RefHeight = refHeight;
    m_FrameCount = Frames(m_Sprite.get());
    m_CurrentFrame = 0;
    i32 w = 0, h = 0;
    FrameSize(0, w, h);
    // A frame 64 pixels wide drawn for a width of 800 is 0.08 of the screen; a reference of 0
    // gives 0 instead of a division by zero.
    const float width = refWidth ? static_cast<float>(w) / static_cast<float>(refWidth) : 0.0f;
    const float height = refHeight ? static_cast<float>(h) / static_cast<float>(refHeight) : 0.0f;
    m_DrawnBounds = drawnBounds;
    if (period >= 1 && m_FrameCount >= 2)
    {
        m_Period = period;
        // -1 lets the first Update start a full period without taking elapsed time off it.
        m_Countdown = -1;
        m_Animate = 1;
    }
    else
    {
        m_Period = 0;
        m_Countdown = 0;
        m_Animate = 0;
    }
    if (!CreateBase(name, x, y, width, height))
    {
        DebugTrace("Erreur( CSprItem \\ Create ) : Erreur appel createur de base !");
        return false;
    }
    if (m_DrawnBounds)
        BoundsFromFrame();
    return true;
}

void CSprItem::GetFrameRect(i32 rect[4])
{
    const CSpriteObject* sprite = m_Sprite.get();
    if (!Block(sprite) || m_CurrentFrame < 0 || m_CurrentFrame >= Frames(sprite))
        return;
    float sw = 0.0f, sh = 0.0f;
    ScreenSize(sw, sh);
    // Starts from the caller's values, so what GetFrameBox leaves unset goes back unchanged.
    SprBox box{rect[0], rect[1], rect[2], rect[3]};
    m_Sprite->GetFrameBox(m_Target, FractionToPixel(m_X, static_cast<u32>(sw)),
                          FractionToPixel(m_Y, static_cast<u32>(sh)), m_CurrentFrame, &box);
    rect[0] = box.x;
    rect[1] = box.y;
    rect[2] = box.w;
    rect[3] = box.h;
}

void CSprItem::BoundsFromFrame()
{
    if (!Block(m_Sprite.get()))
        return;
    float sw = 0.0f, sh = 0.0f;
    ScreenSize(sw, sh);
    if (sw <= 0.0f || sh <= 0.0f)
        return;
    // Zeros, so a current frame out of range gives empty bounds in the screen's corner rather than
    // stale ones.
    i32 rect[4] = {};
    GetFrameRect(rect);
    // On a screen 800 wide a rectangle at 200 with width 64 gives 0.25 to 0.33.
    m_Left = static_cast<float>(rect[0]) / sw;
    m_Right = m_Left + static_cast<float>(rect[2]) / sw;
    m_Top = static_cast<float>(rect[1]) / sh;
    m_Bottom = m_Top + static_cast<float>(rect[3]) / sh;
}

void CSprItem::Step()
{
    if (m_FrameCount <= 0)
        return;
    // With four frames, forwards from 3 goes to 0 when looping and stays at 3 otherwise; backwards
    // from 0 mirrors this.
    if (!m_Reverse)
    {
        if (++m_CurrentFrame >= m_FrameCount)
            m_CurrentFrame = m_Loop ? 0 : m_FrameCount - 1;
    }
    else if (--m_CurrentFrame < 0)
        m_CurrentFrame = m_Loop ? m_FrameCount - 1 : 0;
}

void CSprItem::Update(u32 timeMs)
{
    CItem::Update(timeMs);
    // Without a period nothing steps: a countdown that the period never
    // raises above 0 would step for ever.
    if (m_Animate && m_Period > 0)
    {
        // 64-bit, so the subtraction cannot overflow. With a period of 100, 30 left and 250
        // elapsed this is -220: three steps, and 80 ms remain. The value stored is at least 1, so
        // it is never taken for the -1 mark.
        i64 countdown = m_Countdown == -1 ? m_Period : i64(m_Countdown) - i64(m_Elapsed);
        if (countdown <= 0)
        {
            // One frame a period covered; whole turns of a looping strip
            // change nothing, and a strip that stops needs at most its
            // length.
            i64 steps = (-countdown) / m_Period + 1;
            countdown += steps * m_Period;
            if (m_FrameCount > 0)
                steps = m_Loop ? steps % m_FrameCount : std::min<i64>(steps, m_FrameCount);
            for (i64 i = 0; i < steps; ++i)
                Step();
        }
        m_Countdown = static_cast<i32>(countdown);
    }
    // Done on each update whatever m_DrawnBounds says, and before the hit test below, which relies
    // on these bounds.
    BoundsFromFrame();

    CCore* core = CCore::GetInstance();
    if (!core || m_Script == -1 || !m_Notify)
        return;
    float sw = 0.0f, sh = 0.0f;
    ScreenSize(sw, sh);
    if (sw <= 0.0f || sh <= 0.0f)
        return;
    const bool inside = HitTest(static_cast<float>(CursorX) / sw, static_cast<float>(CursorY) / sh);
    // The script may destroy this item from its SpriteNotify: everything
    // the call needs is taken first, and nothing of the item is touched
    // after it.
    const i32 script = m_Script;
    const std::string name = m_Name;
    if (inside)
    {
        m_Hover = 1;
        const bool down = core->m_MouseButtons[0] != 0;
        // A held button counts as a click only while slot 3 is clear.
        const bool click = down && !core->m_MouseButtons[3];
        core->m_ScriptManager.SpriteNotifyScript(script, name.c_str(), true, click);
        // Uses the press up for items updated later; the core is touched here, not the item, so
        // this holds even if the script destroyed it.
        if (down)
            core->m_MouseButtons[0] = 0;
    }
    else if (m_Hover)
    {
        m_Hover = 0;
        core->m_ScriptManager.SpriteNotifyScript(script, name.c_str(), false, false);
    }
}

bool CSprItem::HitTest(float x, float y)
{
    // The bounds come first: the pixel test below runs only for a point inside them.
    if (!CItem::HitTest(x, y) || !Block(m_Sprite.get()))
        return false;
    if (!m_PixelHit)
        return true;
    float sw = 0.0f, sh = 0.0f;
    ScreenSize(sw, sh);
    const u32 w = static_cast<u32>(sw), h = static_cast<u32>(sh);
    return m_Sprite->Collision(m_Target, FractionToPixel(x, w), FractionToPixel(y, h), FractionToPixel(m_X, w),
                               FractionToPixel(m_Y, h), m_CurrentFrame);
}

void CSprItem::OnPaint()
{
    if (!m_Visible || !Block(m_Sprite.get()) || !m_Target)
        return;
    float sw = 0.0f, sh = 0.0f;
    ScreenSize(sw, sh);
    m_Sprite->Draw(m_Target, FractionToPixel(m_X, static_cast<u32>(sw)), FractionToPixel(m_Y, static_cast<u32>(sh)),
                   m_CurrentFrame, false, 0);
}

void CSprItem::SetPosition(float x, float y)
{
    CItem::SetPosition(x, y);
    if (m_DrawnBounds)
        BoundsFromFrame();
}

float CSprItem::GetWidth()
{
    i32 w = 0, h = 0;
    // Read from the current frame, so the width can change as the animation steps.
    FrameSize(m_CurrentFrame, w, h);
    return m_RefWidth ? static_cast<float>(w) / static_cast<float>(m_RefWidth) : 0.0f;
}

float CSprItem::GetHeight()
{
    i32 w = 0, h = 0;
    FrameSize(m_CurrentFrame, w, h);
    return m_RefHeight ? static_cast<float>(h) / static_cast<float>(m_RefHeight) : 0.0f;
}

void CSprItem::LargestFrame(i32& width, i32& height) const
{
    width = height = 0;
    // Width and height are taken apart: frames of 40 by 10 and 20 by 30 give 40 by 30.
    for (i32 f = 0; f < Frames(m_Sprite.get()); ++f)
    {
        i32 w = 0, h = 0;
        FrameSize(f, w, h);
        width = std::max(width, w);
        height = std::max(height, h);
    }
}

float CSprItem::GetMaxWidth()
{
    i32 w = 0, h = 0;
    LargestFrame(w, h);
    return m_RefWidth ? static_cast<float>(w) / static_cast<float>(m_RefWidth) : 0.0f;
}

float CSprItem::GetMaxHeight()
{
    i32 w = 0, h = 0;
    LargestFrame(w, h);
    return m_RefHeight ? static_cast<float>(h) / static_cast<float>(m_RefHeight) : 0.0f;
}

void CSprItem::SetAnimated(bool on)
{
    // Without a period the flag is left as it was.
    if (m_Period)
        m_Animate = on ? 1 : 0;
}

void CSprItem::SetTransparency(i32 level)
{
    if (Block(m_Sprite.get()))
        m_Sprite->SetTransparency(level);
}

void CSprItem::UseExportCoordinate(bool use)
{
    if (!Block(m_Sprite.get()))
    {
        DebugTrace("Erreur( CSprItem \\ UseExportCoordinate ) : Erreur pointeur sprite invalide !");
        return;
    }
    // True changes nothing: offsets zeroed by an earlier call do not come back.
    if (use)
        return;
    // The library keeps the offsets in the block, which clones share; the
    // items of other objects that loaded the same file keep theirs.
    m_Sprite->OwnBlock();
    for (i32 f = 0; f < Frames(m_Sprite.get()); ++f)
        Spr_Modoff(m_Sprite->m_Block.get(), 0, 0, f);
}

CSprItem* CSprItem::Clone(const char* name, float x, float y)
{
    auto* clone = new (std::nothrow) CSprItem();
    if (!clone)
    {
        DebugTrace("Erreur( CSprItem \\ Create ) : Erreur allocation sprite !");
        return nullptr;
    }
    clone->m_X = x;
    clone->m_Y = y;
    clone->m_Width = m_Width;
    clone->m_Height = m_Height;
    clone->m_Countdown = m_Countdown;
    clone->m_Animate = m_Animate;
    clone->m_CurrentFrame = m_CurrentFrame;
    clone->m_Period = m_Period;
    clone->m_Name = name ? name : "";
    clone->m_FrameCount = m_FrameCount;
    clone->m_LastUpdate = m_LastUpdate;
    // Sprite, flag and key go together: the clone holds a reference, does not own the registry
    // entry, and finds the source's new sprite by the key.
    clone->m_Sprite = m_Sprite;
    clone->m_Shared = 1;
    clone->m_SpriteKey = m_SpriteKey;
    clone->m_Left = m_Left;
    clone->m_Right = m_Right;
    clone->m_Top = m_Top;
    clone->m_Bottom = m_Bottom;
    clone->m_Visible = m_Visible;
    clone->m_Notify = m_Notify;
    clone->m_Script = m_Script;
    clone->m_Owner = m_Owner;
    clone->m_Elapsed = m_Elapsed;
    clone->m_RefWidth = m_RefWidth;
    clone->m_RefHeight = m_RefHeight;
    clone->m_File = m_File;
    clone->m_Hover = m_Hover;
    clone->m_DrawnBounds = m_DrawnBounds;
    clone->m_Target = m_Target;
    // The three description text ids, by name.
    std::copy(std::begin(m_Reserved), std::end(m_Reserved), std::begin(clone->m_Reserved));
    clone->m_Reverse = m_Reverse;
    clone->SetPosition(GetPosX(), GetPosY());
    return clone;
}

void CSprItem::PreRefresh()
{
    // The empty entry opens the key for this re-creation: LoadOwnSprite fills only an entry it
    // finds, and a clone that refreshes before its source finds null and loads its own.
    if (!m_Shared)
        Registry()[m_SpriteKey] = nullptr;
    m_Sprite.reset();
    CItem::PreRefresh();
}

bool CSprItem::LoadOwnSprite()
{
    try
    {
        m_Sprite = std::make_shared<CSpriteObject>();
    }
    catch (const std::bad_alloc&)
    {
        DebugTrace("Erreur( CSprItem \\ Refresh ) : Erreur allocation sprite !");
        m_Sprite.reset();
        return false;
    }
    // Entered before the load, so clones share the object even when the file fails; a key without
    // an entry, such as a clone's fresh one, is not added.
    auto entry = Registry().find(m_SpriteKey);
    if (entry != Registry().end())
        entry->second = m_Sprite;
    if (!m_Sprite->Load(m_File.c_str()))
    {
        DebugTrace("Erreur( CSprItem \\ Refresh ) : Erreur creation sprite, fichier <%s> !", m_File.c_str());
        return false;
    }
    return true;
}

void CSprItem::Refresh()
{
    if (m_Sprite)
        return;
    if (!m_Shared)
    {
        if (!LoadOwnSprite())
            return;
    }
    else
    {
        auto entry = Registry().find(m_SpriteKey);
        if (entry != Registry().end() && entry->second)
            m_Sprite = entry->second;
        else
        {
            // The clone owns a copy of its own from now on.
            m_Shared = 0;
            // A fresh key keeps this item's later Destroy or PreRefresh off the source's entry.
            m_SpriteKey = NewSpriteKey();
            if (!LoadOwnSprite())
                return;
        }
    }
    CItem::Refresh();
}

// ---------------------------------------------------------------- the cursor variant

bool CCursorSprItem::Create(const char* name, const char* spriteFile, i32 period, float x, float y, i32 refWidth,
                            i32 refHeight, u8 ignored, u8 drawnBounds)
{
    if (!CSprItem::Create(name, spriteFile, period, x, y, refWidth, refHeight, ignored, drawnBounds))
        return false;
    // Cursors take the frame's bounds whatever drawnBounds says.
    BoundsFromFrame();
    return true;
}

void CCursorSprItem::OnPaint()
{
    // Also covers an item not yet created: both are 0, so nothing is painted.
    if (m_CurrentFrame < m_FrameCount)
        CSprItem::OnPaint();
}

void CCursorSprItem::Refresh()
{
    if (m_Sprite)
        return;
    // Cleared so that Destroy and PreRefresh treat the sprite as this item's own.
    m_Shared = 0;
    if (LoadOwnSprite())
        CItem::Refresh();
}
