#pragma once
// The widget of every item the menus screen builds at its scripts' request.
// It places its item at each draw by its own rule: sprites and buttons at
// the widget's centre, other items centred in the widget's box (never left
// of or above it), and pictures flagged for it at the screen's left edge.
// A widget may hold an item it does not own (the menu's list box belongs to
// the engine's run-time items): it then neither updates nor deletes it.
#include "ui/Widget.h"

class CMenuWidget : public CWidget
{
public:
    CMenuWidget(const char* name, float x, float y, float w, float h, int anchor, int textId, bool resizable,
                bool debugFrame);
    // The item goes with the widget unless it is borrowed.
    ~CMenuWidget() override;

    void Draw() override;
    // A borrowed item is updated by its owner, not here.
    void Update(u32 timeMs) override;

    // The item is drawn at x 0.0 (0.076 for the widget "TVolume") instead
    // of at the widget's x.
    void SetLeftEdge(bool on) { m_LeftEdge = on ? 1 : 0; }
    // Attaches an item that someone else owns and updates.
    void BorrowItem(CItem* item)
    {
        SetItem(item);
        m_ItemBorrowed = 1;
    }
    bool IsItemBorrowed() const { return m_ItemBorrowed != 0; }

    u8 m_LeftEdge = 0;
    u8 m_ItemBorrowed = 0;
};
