/*
 * Lays out and paints the single item a menu widget holds, recomputing the position at each draw
 * and leaving the lifetime and updates of a borrowed item to its owner.
 */
#include "game/MenuWidget.h"

#include "core/Item.h"

#include <algorithm>
#include <cstring>

CMenuWidget::CMenuWidget(const char* name, float x, float y, float w, float h, int anchor, int textId,
                         bool resizable, bool debugFrame)
    : CWidget(name, x, y, w, h, anchor, textId, resizable, debugFrame)
{
}

CMenuWidget::~CMenuWidget()
{
    // The base destructor runs after this body, so clearing the pointer here keeps it away from
    // the borrowed item.
    if (m_ItemBorrowed)
        m_Item = nullptr;
}

void CMenuWidget::Draw()
{
    if (!m_Shown)
        return;
    if (m_DebugFrame)
    {
        // The frame exactly as the plain widget draws it, without its item.
        CItem* item = m_Item;
        m_Item = nullptr;
        CWidget::Draw();
        m_Item = item;
    }
    if (!m_Item)
        return;
    float dx, dy;
    if (m_Item->m_Kind == kItemSprite || m_Item->m_Kind == kItemButton)
    {
        dx = m_W * 0.5f;
        dy = m_H * 0.5f;
    }
    else
    {
        dx = (m_W - m_Item->GetWidth()) * 0.5f;
        dy = (m_H - m_Item->GetHeight()) * 0.5f;
    }
    // An item 0.3 wide in a box of 0.2 gives -0.05, which is raised to 0.
    dx = std::max(dx, 0.0f);
    dy = std::max(dy, 0.0f);
    float x = m_X + dx;
    if (m_LeftEdge)
        x = m_Name == "TVolume" ? 0.076f : 0.0f;
    m_Item->SetPosition(x, m_Y + dy);
    m_Item->OnPaint();
}

void CMenuWidget::Update(u32 timeMs)
{
    if (m_ItemBorrowed)
        return;
    CWidget::Update(timeMs);
}
