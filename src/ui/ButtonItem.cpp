/*
 * Two kinds of push button share one base that updates, paints, moves and frees up to three owned
 * parts: a picture, a label and a tooltip. Create makes the picture and label, works out where
 * they sit and hands the button's rectangle to CreateBase. Update then reads cursor and mouse
 * state from CCore, picks the picture frame and label colour and posts notifications, and OnPaint
 * draws the result. The derived classes supply the hit test and may override whether the picture
 * moves along and whether a press hides the label.
 */
#include "ui/ButtonItem.h"

#include "core/Core.h"
#include "platform/Input.h"
#include "platform/Trace.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace
{
constexpr float kTooltipLeft = 0.0078125f;
constexpr float kTooltipRight = 0.95f;
constexpr float kTooltipTop = 0.001f;
constexpr float kTooltipLift = 0.01f;

// The label alignment (horizontal, vertical) of an aligned-form code; false
// for 7, 8 and codes outside 0 to 10.
bool LabelAlignment(i32 code, i32& horizontal, i32& vertical)
{
    // Each pair is horizontal then vertical, where 0 is the left or top edge, 1 the right or
    // bottom edge and 2 the centre. Code 5, {1, 0}, is the top right corner and code 9, {0, 1},
    // the bottom left. A pair of -1 marks a code that has no placement.
    static const i32 table[11][2] = {{2, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}, {1, 0},
                                     {0, 0}, {-1, -1}, {-1, -1}, {0, 1}, {1, 1}};
    // The range tests come first because the last one indexes the table with the code.
    if (code < 0 || code > 10 || table[code][0] < 0)
        return false;
    horizontal = table[code][0];
    vertical = table[code][1];
    return true;
}

// The picture's place in (x, y, w, h) for an aligned-form code: the side of
// its label, centred where the label is.
bool PicturePlace(i32 code, float x, float y, float w, float h, float pw, float ph, float& px, float& py)
{
    i32 horizontal = 0, vertical = 0;
    if (!LabelAlignment(code, horizontal, vertical))
        return false;
    // With x = 0.2, w = 0.4 and pw = 0.1, the left edge gives 0.2, the right edge 0.5 and the
    // centre 0.35.
    px = horizontal == 0 ? x : horizontal == 1 ? x + w - pw : x + w / 2 - pw / 2;
    py = vertical == 0 ? y : vertical == 1 ? y + h - ph : y + h / 2 - ph / 2;
    return true;
}

// Takes the pointer by reference so that the member itself becomes null. A second call on the same
// member then does nothing, which lets Destroy run both explicitly and from the destructor.
template <typename T> void DestroyPart(T*& part)
{
    if (!part)
        return;
    part->Destroy();
    delete part;
    part = nullptr;
}
} // namespace

CButtonBase::CButtonBase(i32 kind, const char* className) : CItem(kind), m_ClassName(className) {}

// The call is qualified because a derived override can no longer be reached once the base
// destructor runs. Parts already freed by an earlier Destroy are null and are skipped.
CButtonBase::~CButtonBase()
{
    CButtonBase::Destroy();
}

void CButtonBase::Destroy()
{
    DestroyPart(m_Picture);
    DestroyPart(m_Label);
    DestroyPart(m_Tooltip);
    CItem::Destroy();
}

// The colours are copied, so the pointers need not outlive the call. Values set before Create
// matter too, since Create gives m_NormalColor to the new label.
void CButtonBase::SetTextColors(const u32* normal, const u32* focus, const u32* disabled)
{
    if (normal)
        m_NormalColor = *normal;
    if (focus)
        m_FocusColor = *focus;
    if (disabled)
        m_DisabledColor = *disabled;
}

// Paints back to front: the label over the picture, the tooltip over both.
void CButtonBase::OnPaint()
{
    if (!m_Visible)
        return;
    if (m_Picture)
        m_Picture->OnPaint();
    if (m_Label)
        m_Label->OnPaint();
    // Both tests are needed, because Update raises m_TooltipShown under the cursor even when no
    // tooltip exists.
    if (m_TooltipShown && m_Tooltip)
    {
        const float x = m_Tooltip->GetPosX(), y = m_Tooltip->GetPosY();
        // The lift applies to this paint alone. Without putting the old position back, the tooltip
        // would climb by 0.01 at every frame.
        m_Tooltip->SetPosition(x, y - kTooltipLift);
        m_Tooltip->OnPaint();
        m_Tooltip->SetPosition(x, y);
    }
}

void CButtonBase::Update(u32 timeMs)
{
    (void)timeMs;
    if (!m_Visible)
        return;
    CCore* core = CCore::GetInstance();
    if (!core)
        return;
    // Zero when there is no picture, so each frame count test below also guards the use of
    // m_Picture.
    const i32 frames = m_Picture ? m_Picture->m_FrameCount : 0;
    // A disabled button leaves before the hit test: it uses up no press, posts nothing and keeps
    // m_Focus as it was.
    if (!m_Enabled)
    {
        m_TooltipShown = 0;
        if (frames > 2)
            m_Picture->m_CurrentFrame = 2;
        if (m_Label)
            m_Label->m_Color = m_DisabledColor;
        return;
    }
    // With the cursor hidden, the picture frame, the label colour and m_Focus stay as the last
    // update left them; just the tooltip goes.
    if (!core->m_CursorState.m_Visible)
    {
        m_TooltipShown = 0;
        return;
    }
    // A screen size of zero becomes 1 to avoid dividing by zero. The cursor is divided by these
    // sizes because hit tests work in fractions: 320 on a screen 640 wide is 0.5.
    const float sw = core->m_ScreenWidth ? core->m_ScreenWidth : 1.0f;
    const float sh = core->m_ScreenHeight ? core->m_ScreenHeight : 1.0f;
    bool click = false, focusChanged = false;
    if (HitTest(static_cast<float>(CursorX) / sw, static_cast<float>(CursorY) / sh))
    {
        if (!m_Focus)
        {
            m_Focus = 1;
            focusChanged = true;
        }
        // Read before the press is used up below, so the same update can still choose the pressed
        // frame and hide the label.
        const bool down = core->m_MouseButtons[0] != 0;
        if (down && !core->m_MouseButtons[3])
        {
            click = true;
            m_TooltipShown = 0;
            core->m_MouseButtons[0] = 0;
        }
        else
            m_TooltipShown = 1;
        // Frame 3 exists only in a picture of four frames or more. One with two or three shows
        // frame 1 for a press as well, and a single frame is left alone.
        if (down && frames > 3)
            m_Picture->m_CurrentFrame = 3;
        else if (frames > 1)
            m_Picture->m_CurrentFrame = 1;
        ShowLabel(down);
        if (m_Label)
            m_Label->m_Color = m_FocusColor;
    }
    else
    {
        m_TooltipShown = 0;
        if (m_Focus)
        {
            m_Focus = 0;
            focusChanged = true;
        }
        if (frames >= 1)
            m_Picture->m_CurrentFrame = 0;
        // Brings back a label hidden by a press when the cursor leaves with the button still down.
        if (m_HideLabelWhenPressed)
            ShowLabel(false);
        if (m_Label)
            m_Label->m_Color = m_NormalColor;
    }
    // Posted last, once the frame, colour and focus are settled. A cursor that arrives with the
    // button already down can cause both: "Clic" first, then "Focus" with 1.
    const std::intptr_t value = static_cast<std::intptr_t>(m_Owner);
    if (click)
        NotifyScript("Clic", value, 0);
    if (focusChanged)
        NotifyScript("Focus", value, m_Focus);
}

// Moves the parts by the same distance as the button, which keeps their offsets from it. Going
// from x = 0.2 to 0.5 takes a label at 0.25 to 0.55. The distance has to be taken before the base
// receives the new position.
void CButtonBase::SetPosition(float x, float y)
{
    const float dx = x - m_X, dy = y - m_Y;
    if (m_Picture && MovesPicture())
        m_Picture->SetPosition(m_Picture->GetPosX() + dx, m_Picture->GetPosY() + dy);
    if (m_Label)
        m_Label->SetPosition(m_Label->GetPosX() + dx, m_Label->GetPosY() + dy);
    CItem::SetPosition(x, y);
    // PlaceTooltip reads the button's own position, so it must follow the base call.
    if (m_Tooltip && m_TooltipShown)
        PlaceTooltip();
}

void CButtonBase::PreRefresh()
{
    if (m_Picture)
        m_Picture->PreRefresh();
    if (m_Label)
        m_Label->PreRefresh();
    CItem::PreRefresh();
}

void CButtonBase::Refresh()
{
    if (m_Picture)
        m_Picture->Refresh();
    if (m_Label)
        m_Label->Refresh();
    CItem::Refresh();
}

// Centres the tooltip across the button and over its top edge, then pushes it back inside the
// screen limits. The callers make sure m_Tooltip is not null.
void CButtonBase::PlaceTooltip()
{
    m_Tooltip->ReCalcLayout(false);
    const float w = m_Tooltip->m_Width, h = m_Tooltip->m_Height;
    // For a button at x = 0.9 with width 0.1 and a tooltip 0.2 wide, this gives 0.85. The right
    // end would be 1.05, past 0.95, so x becomes 0.75.
    float x = m_X + m_Width / 2 - w / 2;
    float y = m_Y - h / 2;
    if (x < kTooltipLeft)
        x = kTooltipLeft;
    else if (x + w > kTooltipRight)
        x = kTooltipRight - w;
    if (y < kTooltipTop)
        y = kTooltipTop;
    else if (y + h > 1.0f)
        y = 1.0f - h;
    m_Tooltip->SetPosition(x, y);
    m_Tooltip->ReCalcLayout(false);
}

// One entry point for the tooltip's whole life: null text deletes it, the first text creates it
// and later texts reuse the same item.
bool CButtonBase::AddTips(const char* text)
{
    const bool second = m_Kind == kItemButton2;
    if (!text)
    {
        DestroyPart(m_Tooltip);
        return true;
    }
    if (!m_Tooltip)
    {
        // The non-throwing form turns a failed allocation into a null that can be traced, as there
        // is no try block here.
        auto* tooltip = new (std::nothrow) CTxtItem();
        if (!tooltip)
        {
            DebugTrace("Erreur( %s \\ AddTips ) : Erreur allocation tips !", m_ClassName);
            return false;
        }
        const u32 white = 0xFFFFFFFF;
        if (!tooltip->Create("ToolTips", text, 0, &white, 0.0f, 0.0f, 4, 0, -1.0f, -1.0f))
        {
            delete tooltip;
            DebugTrace(second ? "Erreur( CButtonItem2 \\ AddTips ) : Erreur creations tooltip."
                              : "Erreur( CButtonItem \\ AddTips ) : Erreur creations tips !");
            return false;
        }
        // Stored only after its Create succeeded, so a failure leaves m_Tooltip null and a later
        // call can try again.
        m_Tooltip = tooltip;
    }
    else
        m_Tooltip->SetText(text);
    // Needed after new text as well, since the size that centres the tooltip may have changed.
    PlaceTooltip();
    return true;
}

// ---------------------------------------------------------------- CButtonItem

CButtonItem::CButtonItem() : CButtonBase(kItemButton, "CButtonItem") {}

bool CButtonItem::HitTest(float x, float y)
{
    if (!CItem::HitTest(x, y))
        return false;
    return (m_Picture && m_Picture->HitTest(x, y)) || (m_Label && m_Label->HitTest(x, y));
}

// The button's size comes from its parts, so they are made first and CreateBase is called last. If
// a step fails, parts already made stay in their members until Destroy frees them.
bool CButtonItem::Create(const char* name, const char* spriteFile, const char* text, u32 font, float gap, float x,
                         float y, i32 spriteRefWidth, i32 spriteRefHeight, float labelOffsetY, i32 layout)
{
    // An empty sprite name is no sprite: such a button would show nothing.
    const bool sprite = spriteFile && *spriteFile;
    if (!sprite && !text)
    {
        DebugTrace("Erreur( CButtonItem \\ Create ) : Erreur vous ne pouvez pas créer de bouton sans texte ni sprite !");
        return false;
    }
    try
    {
        float width = 0.0f, height = 0.0f, pw = 0.0f, ph = 0.0f;
        if (sprite)
        {
            m_Picture = new CSprItem();
            // A part that fails has traced why; the button goes on without it.
            m_Picture->Create(name, spriteFile, 0, x, y, spriteRefWidth, spriteRefHeight, 0, 0);
            width = pw = m_Picture->GetWidth();
            height = ph = m_Picture->GetHeight();
        }
        if (text && *text)
        {
            m_Label = new CTxtItem();
            m_Label->Create(name, text, font, &m_NormalColor, x, y + labelOffsetY, 4, 0, -1.0f, -1.0f);
            // A picture of 0.1 by 0.05 and a label of 0.2 by 0.03 with a gap of 0.01 make a button
            // 0.31 wide and 0.05 high.
            width += m_Label->m_Width + gap;
            height = std::max(height, m_Label->m_Height);
        }
        // The picture was created at y, before the label's height was known. If the label is 0.07
        // high and the picture 0.05, the picture now moves down by 0.01.
        if (m_Picture)
            m_Picture->SetPosition(x, y + height / 2 - ph / 2);
        if (m_Label)
        {
            const float lw = m_Label->m_Width, lh = m_Label->m_Height;
            if (!m_Picture)
                m_Label->SetPosition(x, y);
            else if (layout == 3)
                m_Label->SetPosition(x + pw + gap, y + labelOffsetY);
            else if (layout == 4)
                m_Label->SetPosition(x + gap + (pw - lw) / 2, y + labelOffsetY - (ph - lh) / 2);
            else
                m_Label->SetPosition(x + gap, y + labelOffsetY);
        }
        if (!CreateBase(name, x, y, width, height))
        {
            DebugTrace("Erreur( CButtonItem \\ Create ) : Erreur appel fonction de base !");
            return false;
        }
        return true;
    }
    catch (const std::exception&)
    {
        DebugTrace("Erreur( CButtonItem \\ Create ) : Erreur creation du bouton !");
        return false;
    }
}

// Here the caller fixes the rectangle, so CreateBase can run first and the parts are fitted inside
// it. Only null means a part is absent; an empty string still creates one.
bool CButtonItem::Create(const char* name, const char* spriteFile, i32 spriteAlign, const char* text, u32 font,
                         i32 textAlign, float x, float y, float w, float h, u8 pixelHit)
{
    if (!CreateBase(name, x, y, w, h))
    {
        DebugTrace("Erreur( CButtonItem \\ Create ) : Erreur appel fonction de base !");
        return false;
    }
    if (!spriteFile && !text)
    {
        DebugTrace("Erreur( CButtonItem \\ Create ) : Erreur vous ne pouvez pas créer de bouton sans texte ni sprite !");
        return false;
    }
    try
    {
        if (spriteFile)
        {
            m_Picture = new CSprItem();
            // Passes 640 by 480 where the layout form passes the caller's reference size.
            m_Picture->Create(name, spriteFile, 0, x, y, 640, 480, 0, 0);
            m_Picture->m_PixelHit = pixelHit;
        }
        if (text)
        {
            m_Label = new CTxtItem();
            m_Label->Create(name, text, font, &m_NormalColor, x, y, 4, 0, -1.0f, -1.0f);
        }
        float px = 0.0f, py = 0.0f;
        i32 horizontal = 0, vertical = 0;
        // Both codes are checked before either part is placed. A code is looked at only if its
        // part exists, so a button without a picture may carry any spriteAlign.
        if ((m_Picture && !PicturePlace(spriteAlign, x, y, w, h, m_Picture->GetWidth(), m_Picture->GetHeight(), px,
                                        py)) ||
            (m_Label && !LabelAlignment(textAlign, horizontal, vertical)))
        {
            DebugTrace("Erreur( CButtonItem \\ Create ) : Erreur creation du bouton !");
            return false;
        }
        if (m_Picture)
            m_Picture->SetPosition(px, py);
        if (m_Label)
        {
            m_Label->m_HorizontalAlign = horizontal;
            m_Label->m_VerticalAlign = vertical;
            // The label takes the button's full size, which gives its alignment a box to work in.
            m_Label->SetSize(w, h);
        }
        return true;
    }
    catch (const std::exception&)
    {
        DebugTrace("Erreur( CButtonItem \\ Create ) : Erreur creation du bouton !");
        return false;
    }
}

// ---------------------------------------------------------------- CButtonItem2

CButtonItem2::CButtonItem2() : CButtonBase(kItemButton2, "CButtonItem2") {}

// Hides the label only when the press and the flag coincide; any other call shows it again.
void CButtonItem2::ShowLabel(bool pressed)
{
    if (m_Label)
        m_Label->SetVisible(!(pressed && m_HideLabelWhenPressed));
}

bool CButtonItem2::HitTest(float x, float y)
{
    if (m_PlacePicture && !CItem::HitTest(x, y))
        return false;
    return (m_Picture && m_Picture->HitTest(x, y)) || (m_Label && m_Label->HitTest(x, y));
}

// Places the label against the picture's edges, then gives the base a rectangle around both. The
// picture's position is treated as its centre, hence the halves of pw and ph below, while the
// label's is treated as its top left corner.
bool CButtonItem2::Create(const char* name, float x, float y, const char* spriteFile, const char* text, u32 font,
                          float labelWidth, i32 placement, i32 crossAlign, float gap, u8 pixelHit,
                          u8 hideLabelWhenPressed, u8 placePicture)
{
    if (!spriteFile && !text)
    {
        DebugTrace("Erreur( CButtonItem2 \\ Create ) : Erreur, vous ne pouvez pas créer de bouton sans texte et sans sprite.");
        return false;
    }
    m_HideLabelWhenPressed = hideLabelWhenPressed;
    m_PlacePicture = placePicture;
    try
    {
        const CCore* core = CCore::GetInstance();
        float pw = 0.0f, ph = 0.0f;
        if (spriteFile)
        {
            m_Picture = new CSprItem();
            // Without placePicture the picture is created at 0, 0 instead of x, y, and
            // MovesPicture later keeps SetPosition from shifting it.
            m_Picture->Create(name, spriteFile, 0, placePicture ? x : 0.0f, placePicture ? y : 0.0f,
                              core ? core->m_ScreenWidth : 0, core ? core->m_ScreenHeight : 0, 0, 1);
            m_Picture->m_PixelHit = pixelHit;
            pw = m_Picture->GetWidth();
            ph = m_Picture->GetHeight();
        }
        float tw = 0.0f, th = 0.0f;
        if (text)
        {
            m_Label = new CTxtItem();
            // Starts the label at the top left corner of a picture centred on x, y, the point from
            // which the offsets below are counted.
            m_Label->Create(name, text, font, &m_NormalColor, m_Picture ? x - pw / 2 : x, m_Picture ? y - ph / 2 : y,
                            0, 0, labelWidth, -1.0f);
            tw = m_Label->m_Width;
            th = m_Label->m_Height;
        }
        if (m_Picture && m_Label)
        {
            float tx = m_Label->GetPosX(), ty = m_Label->GetPosY();
            // With x = y = 0.5, a picture 0.1 square, a label 0.2 by 0.04 and a gap of 0.01, the
            // label starts at 0.45, 0.45. Placement 0 moves it to x = 0.56, placement 1 to x =
            // 0.24.
            switch (placement)
            {
            case 0:
                tx += pw + gap;
                break;
            case 1:
                tx -= tw + gap;
                break;
            case 2:
                ty -= th + gap;
                break;
            case 3:
                ty += ph + gap;
                break;
            case 4:
                tx += (pw - tw) / 2;
                ty += (ph - th) / 2;
                break;
            default:
                break;
            }
            // Cross alignment works along the other axis. In the same example with placement 0,
            // crossAlign 0 gives y = 0.48, 2 gives 0.51 and any other value keeps the top edges
            // level at 0.45. Placement 4 is already centred both ways.
            if (placement == 0 || placement == 1)
            {
                if (crossAlign == 0)
                    ty += (ph - th) / 2;
                else if (crossAlign == 2)
                    ty += ph - th;
            }
            else if (placement == 2 || placement == 3)
            {
                if (crossAlign == 0)
                    tx += (pw - tw) / 2;
                else if (crossAlign == 2)
                    tx += pw - tw;
            }
            m_Label->SetPosition(tx, ty);
        }
        float left = x, top = y, width = tw, height = th;
        if (m_Picture)
        {
            left = m_Picture->GetPosX() - pw / 2;
            top = m_Picture->GetPosY() - ph / 2;
            width = pw;
            height = ph;
            if (m_Label)
            {
                // The label may stick out to the left or above, as with placement 1 or 2, so the
                // corner is the smaller of the two positions.
                left = std::min(left, m_Label->GetPosX());
                top = std::min(top, m_Label->GetPosY());
                switch (placement)
                {
                case 0:
                case 1:
                    width = pw + tw;
                    height = std::max(ph, th);
                    break;
                case 2:
                case 3:
                    width = std::max(pw, tw);
                    height = ph + th;
                    break;
                case 4:
                    width = std::max(pw, tw);
                    height = std::max(ph, th);
                    break;
                default:
                    width = height = -1.0f;
                    break;
                }
            }
        }
        // The base gets the corner of the combined rectangle, not the x and y passed in.
        if (!CreateBase(name, left, top, width, height))
        {
            DebugTrace("Erreur( CButtonItem2 \\ Create ) : Erreur appel fonction de base.");
            return false;
        }
        return true;
    }
    catch (const std::exception&)
    {
        DebugTrace("Erreur( CButtonItem2 \\ Create ) : Erreur creation du bouton.");
        return false;
    }
}
