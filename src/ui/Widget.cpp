/*
 * Builds the widget tree's behaviour on one trick: a child's rectangle is stored relative to its
 * container and becomes a screen rectangle just while an operation runs on it. Wrapped does this
 * for drawing, updating and hit-testing, and nested containers repeat it, each relying on its own
 * rectangle having been converted by its parent. Calls that need no coordinates, such as events,
 * refreshes and enabling, go straight to the children. AddWidget settles open sizes and SetLayout
 * rewrites the stored fractions, so both work on the unconverted values.
 */
#include "ui/Widget.h"

#include "core/Core.h"
#include "core/Item.h"
#include "graphics/Draw.h"
#include "host/Text.h"
#include "platform/DirectDrawWindow.h"

#include <algorithm>
#include <vector>

namespace
{
// Buttons and sprites are placed by their centre.
bool PlacedByCentre(const CItem* item)
{
    return item->m_Kind == kItemButton || item->m_Kind == kItemSprite;
}
} // namespace

// ---------------------------------------------------------------- CWidget

CWidget::CWidget(const char* name, float x, float y, float w, float h, int anchor, int textId, bool resizable,
                 bool debugFrame)
    : m_Resizable(resizable), m_X(x), m_Y(y), m_W(w), m_H(h), m_Anchor(anchor), m_Name(name ? name : ""),
      m_DebugFrame(debugFrame)
{
    // Id 0 equals the initial m_TextId, so the call returns at once and no text is looked up.
    SetTextId(textId);
}

CWidget::~CWidget()
{
    delete m_Item;
}

void CWidget::SetTextId(int id)
{
    if (id == m_TextId)
        return;
    m_TextId = id;
    if (id == kNoText)
    {
        m_Text.clear();
        m_HasText = false;
        return;
    }
    CCore* core = CCore::PeekInstance();
    if (!core)
        return;
    m_Text = core->m_TextTable.GetText(static_cast<u32>(id));
    m_HasText = !m_Text.empty();
}

void CWidget::SetText(const std::string& text)
{
    m_Text = text;
    // The special id differs from any table id in use, so a later SetTextId with the former id is
    // not taken for a repeat and looks its text up again.
    m_TextId = text.empty() ? kNoText : kDirectText;
    m_HasText = !text.empty();
}

void CWidget::SetPosition(float x, float y)
{
    m_X = x;
    m_Y = y;
}

void CWidget::MoveBy(float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f)
        return;
    m_X += dx;
    m_Y += dy;
}

bool CWidget::SetSize(float w, float h)
{
    if (!m_Resizable)
        return false;
    m_W = w;
    m_H = h;
    if (m_Item)
        m_Item->SetSize(w, h);
    return true;
}

bool CWidget::ScaleSize(float sx, float sy)
{
    if (!m_Resizable)
        return false;
    // Leaves the item untouched as well, which spares it a resize for children of a container that
    // fills the screen.
    if (sx == 1.0f && sy == 1.0f)
        return true;
    m_W *= sx;
    m_H *= sy;
    if (m_Item)
        m_Item->SetSize(m_W, m_H);
    return true;
}

void CWidget::Draw()
{
    if (!m_Shown)
        return;
    CCore* core = CCore::PeekInstance();
    if (m_DebugFrame && core)
    {
        // Fraction 1 maps to the last pixel, and the frame lies one pixel outside the widget. At
        // 640 wide, x = 0.25 and w = 0.5 give 639 * 0.25 - 1 = 158 on the left and 639 * 0.75 + 1
        // = 480 on the right.
        const float W = static_cast<float>(core->m_ScreenWidth) - 1.0f;
        const float H = static_cast<float>(core->m_ScreenHeight) - 1.0f;
        const CRect frame(static_cast<i32>(W * m_X - 1.0f), static_cast<i32>(H * m_Y - 1.0f),
                          static_cast<i32>(W * (m_X + m_W) + 1.0f), static_cast<i32>(H * (m_Y + m_H) + 1.0f));
        const CColor colour(m_Enabled ? 0xFFFFFF00u : 0xFFFF0000u);
        // A lock held by the caller is used and left in place; just a lock taken here is given
        // back. If locking fails the frame is skipped, but the item still paints.
        const bool wasLocked = BackSurface.IsLocked();
        if (!wasLocked)
        {
            BackSurface.flags |= kImageLockWrite;
            BackSurface.Lock(0);
        }
        if (BackSurface.IsLocked())
            DrawRect(&BackSurface, &frame, &colour);
        if (!wasLocked)
        {
            BackSurface.flags &= kImageUnlockMask;
            BackSurface.Unlock();
        }
    }
    if (m_Item)
    {
        float dx, dy;
        // Items placed by their centre go to the middle of the widget. The others get half the
        // free space: a 0.3 wide item in a 0.4 wide widget moves in by 0.05. One larger than the
        // widget would get a negative offset, which the clamp below turns into 0, so it starts at
        // the widget's corner.
        if (PlacedByCentre(m_Item))
        {
            dx = m_W * 0.5f;
            dy = m_H * 0.5f;
        }
        else
        {
            dx = (m_W - m_Item->GetWidth()) * 0.5f;
            dy = (m_H - m_Item->GetHeight()) * 0.5f;
        }
        m_Item->SetPosition(m_X + std::max(dx, 0.0f), m_Y + std::max(dy, 0.0f));
        m_Item->OnPaint();
    }
}

void CWidget::PreRefresh()
{
    if (m_Item)
        m_Item->PreRefresh();
}

void CWidget::Refresh()
{
    if (m_Item)
        m_Item->Refresh();
}

void CWidget::OnEvent(int code, std::intptr_t param)
{
    (void)code;
    (void)param;
}

// The right and bottom edges are excluded, so two widgets that touch never both claim a point. The
// point is in screen fractions, hence a child must be tested through Wrapped.
bool CWidget::Inside(float px, float py) const
{
    return m_X <= px && px < m_X + m_W && m_Y <= py && py < m_Y + m_H;
}

CWidget* CWidget::HitTest(float px, float py)
{
    return m_Enabled && Inside(px, py) ? this : nullptr;
}

void CWidget::SetShow(bool show)
{
    m_Shown = show;
}

void CWidget::Update(u32 timeMs)
{
    if (!m_Item)
        return;
    // Buttons and sprites are centred again each frame, as their top-left
    // corner (the other kinds keep what the last Draw gave them).
    if (PlacedByCentre(m_Item))
        m_Item->SetPosition(m_X + (m_W - m_Item->GetWidth()) * 0.5f, m_Y + (m_H - m_Item->GetHeight()) * 0.5f);
    m_Item->Update(timeMs);
}

void CWidget::SetEnable(bool enable)
{
    if (enable == m_Enabled)
        return;
    m_Enabled = enable;
    if (m_Item)
        m_Item->SetEnable(enable);
}

CWidget* CWidget::FindWidget(const char* name)
{
    return name && EqualsIgnoringCase(m_Name, name) ? this : nullptr;
}

bool CWidget::SetLayout(int mode)
{
    m_LayoutMode = mode;
    return true;
}

// ---------------------------------------------------------------- CWidgetContainer

CWidgetContainer::CWidgetContainer(const char* name, float x, float y, float w, float h, int anchor, int textId,
                                   bool resizable, bool debugFrame)
    : CWidget(name, x, y, w, h, anchor, textId, resizable, debugFrame)
{
}

CWidgetContainer::~CWidgetContainer()
{
    // The list is emptied before any child is deleted, so code run by a child's destructor finds
    // no half-deleted children here. The item follows in the base destructor.
    std::deque<CWidget*> children;
    children.swap(m_Children);
    for (CWidget* child : children)
        delete child;
}

void CWidgetContainer::LayoutChild(CWidget* c) const
{
    const float px = m_X, py = m_Y, pw = m_W, ph = m_H;
    const float centreX = px + (1.0f - c->m_W) * pw * 0.5f;
    const float centreY = py + (1.0f - c->m_H) * ph * 0.5f;
    const float fromLeft = px + c->m_X * pw;
    const float fromTop = py + c->m_Y * ph;
    const float right = px + (1.0f - c->m_W) * pw;
    const float bottom = py + (1.0f - c->m_H) * ph;
    // An anchor outside the listed ones keeps the stored position, which is then taken as screen
    // fractions.
    float x = c->m_X, y = c->m_Y;
    // The child's own x counts just where fromLeft is chosen and its y where fromTop is; the other
    // choices come from the container's edges and the child's size.
    switch (c->m_Anchor)
    {
    case 0: x = fromLeft, y = fromTop; break;
    case 1:
    case 16: x = centreX, y = centreY; break;
    case 2: x = centreX, y = fromTop; break;
    case 3: x = centreX, y = bottom; break;
    case 4: x = centreX, y = py; break;
    case 5: x = fromLeft, y = centreY; break;
    case 6: x = px, y = centreY; break;
    case 7: x = px + pw - c->m_W * pw, y = centreY; break;
    case 8: x = px, y = fromTop; break;
    case 9: x = fromLeft, y = py; break;
    case 10: x = right, y = fromTop; break;
    case 11: x = fromLeft, y = bottom; break;
    case 12: x = px, y = bottom; break;
    case 13: x = right, y = bottom; break;
    case 14: x = px, y = py; break;
    case 15: x = right, y = py; break;
    default: break;
    }
    c->m_AbsX = x;
    c->m_AbsY = y;
}

template <typename Operation>
auto CWidgetContainer::Wrapped(CWidget* child, Operation operation) -> decltype(operation(child))
{
    // The exact values are remembered rather than divided back later, which would drift by
    // rounding and fail for a container of size 0. A child that is not resizable refuses both the
    // scaling and the restoring, so its size stays the same throughout.
    const float x = child->m_X, y = child->m_Y, w = child->m_W, h = child->m_H;
    LayoutChild(child);
    child->SetPosition(child->m_AbsX, child->m_AbsY);
    child->ScaleSize(m_W, m_H);
    // Restoring in a destructor lets the operation's result be returned first and also covers an
    // exception. The child must outlive the operation, and any position the operation gives it is
    // overwritten here.
    struct Restore
    {
        CWidget* child;
        float x, y, w, h;
        ~Restore()
        {
            child->SetSize(w, h);
            child->SetPosition(x, y);
        }
    } restore{child, x, y, w, h};
    return operation(child);
}

void CWidgetContainer::Draw()
{
    if (!m_Shown)
        return;
    // The container's own frame and item come first, so the children paint over them, later ones
    // on top. A hidden container returns before this and hides its children whatever their own
    // flags say.
    CWidget::Draw();
    for (CWidget* child : m_Children)
        Wrapped(child, [](CWidget* c) { c->Draw(); });
}

void CWidgetContainer::PreRefresh()
{
    CWidget::PreRefresh();
    for (CWidget* child : m_Children)
        child->PreRefresh();
}

void CWidgetContainer::Refresh()
{
    CWidget::Refresh();
    for (CWidget* child : m_Children)
        child->Refresh();
}

void CWidgetContainer::OnEvent(int code, std::intptr_t param)
{
    for (CWidget* child : m_Children)
        child->OnEvent(code, param);
}

CWidget* CWidgetContainer::HitTest(float px, float py)
{
    // The reverse of the drawing order, so the topmost child under the point wins. A disabled
    // container still asks its children; its own flag matters just for the fallback to itself.
    for (auto it = m_Children.rbegin(); it != m_Children.rend(); ++it)
        if (CWidget* hit = Wrapped(*it, [px, py](CWidget* c) { return c->HitTest(px, py); }))
            return hit;
    return CWidget::HitTest(px, py);
}

void CWidgetContainer::SetShow(bool show)
{
    m_Shown = show;
    for (CWidget* child : m_Children)
        child->SetShow(show);
}

void CWidgetContainer::Update(u32 timeMs)
{
    CWidget::Update(timeMs);
    // An item's update may send its script a notice, and the script may add
    // children here or take some out (a message box shown, replaced or
    // closed on Root, the old box deleted): the walk goes over the children
    // as they were when it began, each only while it is still one of them.
    const std::vector<CWidget*> children(m_Children.begin(), m_Children.end());
    for (CWidget* child : children)
        if (std::find(m_Children.begin(), m_Children.end(), child) != m_Children.end())
            Wrapped(child, [timeMs](CWidget* c) { c->Update(timeMs); });
}

void CWidgetContainer::SetEnable(bool enable)
{
    // Compares the container's own flag alone, so repeating a state does not reach a child that
    // was added or switched since.
    if (enable == m_Enabled)
        return;
    m_Enabled = enable;
    for (CWidget* child : m_Children)
        child->SetEnable(enable);
}

CWidget* CWidgetContainer::FindWidget(const char* name)
{
    // With duplicate names the first match in list order is returned, searching each child's
    // subtree before the next child.
    for (CWidget* child : m_Children)
        if (CWidget* found = child->FindWidget(name))
            return found;
    return nullptr;
}

bool CWidgetContainer::SetLayout(int mode)
{
    // Stored even when the mode turns out to be unknown and the result is false.
    m_LayoutMode = mode;
    const float n = static_cast<float>(m_Children.size());
    float largestW = 0.0f, largestH = 0.0f, sumW = 0.0f, sumH = 0.0f, sumHSpaced = 0.0f;
    for (const CWidget* c : m_Children)
    {
        largestW = std::max(largestW, c->m_W);
        largestH = std::max(largestH, c->m_H);
        sumW += c->m_W;
        sumH += c->m_H;
        // The spacing is counted after each child, the last one included.
        sumHSpaced += c->m_H + m_Spacing;
    }
    // Modes 0, 1 and 2 give the children the largest height, width or both. Modes 3 and 4 spread
    // them down or across with equal gaps, and mode 8 stacks them from the top with m_Spacing. The
    // container's full extent is 1, as child sizes are fractions of it.
    switch (mode)
    {
    case 0:
        for (CWidget* c : m_Children)
            c->SetSize(c->m_W, largestH);
        return true;
    case 1:
        for (CWidget* c : m_Children)
            c->SetSize(largestW, c->m_H);
        return true;
    case 2:
        for (CWidget* c : m_Children)
            c->SetSize(largestW, largestH);
        return true;
    case 3:
    {
        const float free = 1.0f - sumH;
        // True here does not mean the children were arranged: without free space they keep their
        // positions. CanLayout is the method that tells whether they fit.
        if (!m_Children.empty() && free <= 0.0f)
            return true;
        // One gap more than there are children, for both ends. Heights 0.3 and 0.4 leave 0.3, so
        // the gap is 0.1 and the children start at 0.1 and 0.5, ending at 0.9. The new y takes
        // effect just for anchors that use the child's own y.
        const float gap = free / (n + 1.0f);
        float y = gap;
        for (CWidget* c : m_Children)
        {
            c->SetPosition(c->m_X, y);
            y += c->m_H + gap;
        }
        return true;
    }
    case 4:
    {
        const float free = 1.0f - sumW;
        if (!m_Children.empty() && free <= 0.0f)
            return true;
        const float gap = free / (n + 1.0f);
        float x = gap;
        for (CWidget* c : m_Children)
        {
            c->SetPosition(x, c->m_Y);
            x += c->m_W + gap;
        }
        return true;
    }
    case 8:
    {
        if (!m_Children.empty() && 1.0f - sumHSpaced <= 0.0f)
            return true;
        // With a spacing of 0.05, heights 0.2 and 0.3 start at 0 and 0.25.
        float y = 0.0f;
        for (CWidget* c : m_Children)
        {
            c->SetPosition(c->m_X, y);
            y += c->m_H + m_Spacing;
        }
        return true;
    }
    default: return false;
    }
}

bool CWidgetContainer::CanLayout(int mode)
{
    // Asking also changes the stored mode, though no child is moved or resized.
    m_LayoutMode = mode;
    float sumW = 0.0f, sumH = 0.0f, sumHSpaced = 0.0f;
    for (const CWidget* c : m_Children)
    {
        sumW += c->m_W;
        sumH += c->m_H;
        sumHSpaced += c->m_H + m_Spacing;
    }
    switch (mode)
    {
    case 0:
    case 1:
    case 2:
    case 5:
    case 6:
    case 7: return true;
    // An exact fit counts as fitting, although SetLayout then finds no gap to share out and leaves
    // the positions alone.
    case 3: return 1.0f - sumH >= 0.0f;
    case 4: return 1.0f - sumW >= 0.0f;
    case 8: return 1.0f - sumHSpaced > 0.0f;
    default: return false;
    }
}

void CWidgetContainer::AddWidget(CWidget* child, bool atFront)
{
    if (!child)
        return;
    // The item must be attached before the child is added; without one, a negative size stays as
    // it is.
    if (CItem* item = child->GetItem())
    {
        float w = child->m_W, h = child->m_H;
        bool replaced = false;
        if (w < 0.0f)
        {
            // Dividing by the container's width turns the item's width into a fraction of it: 0.2
            // in a container 0.5 wide gives 0.4. This uses m_W as it stands at the moment of the
            // call.
            w = item->GetMaxWidth() / m_W;
            replaced = true;
        }
        if (h < 0.0f)
        {
            h = item->GetMaxHeight() / m_H;
            replaced = true;
        }
        // A child that is not resizable refuses this and keeps its negative size.
        if (replaced)
            child->SetSize(w, h);
    }
    // Duplicates are not checked for. A child may be listed once, in one container, because the
    // destructor deletes each entry.
    if (atFront)
        m_Children.push_front(child);
    else
        m_Children.push_back(child);
}

void CWidgetContainer::RemoveWidget(CWidget* child)
{
    if (!child)
        return;
    auto found = std::find(m_Children.begin(), m_Children.end(), child);
    // From here on the caller owns the child. A pointer that is not in the list changes nothing.
    if (found != m_Children.end())
        m_Children.erase(found);
}
