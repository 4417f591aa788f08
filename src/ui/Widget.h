#pragma once
// Widgets: the layout nodes of every interface. A widget is a named rectangle
// in fractions of its parent that carries at most one item and a hint text; a
// container is a widget with an ordered list of children. All coordinates are
// screen fractions (0..1 across the width and the height). A container turns
// a child's stored position and size into screen fractions just before it
// asks the child to draw, update or hit-test, and puts them back afterwards.
//
// Ownership: a widget owns its item, a container its children. Children must
// not be added, removed or deleted while their container walks them. Main
// thread only.
#include "host/Types.h"

#include <cstdint>
#include <deque>
#include <string>

class CItem;

class CWidget
{
public:
    // A width or height below 0 asks CWidgetContainer::AddWidget to take the
    // item's size. textId 0 leaves the widget without text, -1 too.
    CWidget(const char* name, float x, float y, float w, float h, int anchor, int textId, bool resizable,
            bool debugFrame);
    // Deletes the item.
    virtual ~CWidget();

    CWidget(const CWidget&) = delete;
    CWidget& operator=(const CWidget&) = delete;

    virtual void Draw();
    virtual void PreRefresh();
    virtual void Refresh();
    virtual void SetPosition(float x, float y);
    // Nothing when both offsets are 0.
    virtual void MoveBy(float dx, float dy);
    // False when not resizable; true without change for (1, 1) exactly.
    virtual bool ScaleSize(float sx, float sy);
    // False when not resizable; the item gets the size too.
    virtual bool SetSize(float w, float h);
    // Nothing on a plain widget; a container passes it to every child. The
    // parameter is pointer-sized: a drop carries the dragged item.
    virtual void OnEvent(int code, std::intptr_t param);
    // The widget itself when enabled and x <= px < x + w, y <= py < y + h;
    // the shown flag is not consulted.
    virtual CWidget* HitTest(float px, float py);
    virtual void SetShow(bool show);
    virtual void Idle() {}
    virtual void Update(u32 timeMs);
    virtual void SetEnable(bool enable);
    // Itself when the name matches ignoring case.
    virtual CWidget* FindWidget(const char* name);
    // Stores the mode; true.
    virtual bool SetLayout(int mode);

    // Attaches the item (null detaches); the previous one is neither deleted
    // nor told.
    void SetItem(CItem* item) { m_Item = item; }
    CItem* GetItem() const { return m_Item; }
    void SetTextId(int id);
    void SetText(const std::string& text);
    const std::string& GetName() const { return m_Name; }

    // The text ids beside real table ids.
    static constexpr int kNoText = -1;
    static constexpr int kDirectText = -2;

    bool m_Resizable;
    float m_X;
    float m_Y;
    float m_W;
    float m_H;
    int m_Anchor;
    CItem* m_Item = nullptr; // owned
    std::string m_Name;
    bool m_Shown = true;
    std::string m_Text;
    int m_TextId = 0;
    bool m_HasText = false;
    float m_AbsX = 0.0f;
    float m_AbsY = 0.0f;
    bool m_DebugFrame;
    bool m_Enabled = true;
    int m_LayoutMode = 7;

protected:
    bool Inside(float px, float py) const;
};

class CWidgetContainer : public CWidget
{
public:
    CWidgetContainer(const char* name, float x, float y, float w, float h, int anchor, int textId, bool resizable,
                     bool debugFrame);
    // The children, front to back, then the item.
    ~CWidgetContainer() override;

    void Draw() override;
    void PreRefresh() override;
    void Refresh() override;
    void OnEvent(int code, std::intptr_t param) override;
    // The children from the back to the front, then the container itself.
    CWidget* HitTest(float px, float py) override;
    void SetShow(bool show) override;
    // The item, then the children it holds when it starts, front to back;
    // a child taken out meanwhile is passed over, one added waits for the
    // next update.
    void Update(u32 timeMs) override;
    // The children get it; the container's own item is not told.
    void SetEnable(bool enable) override;
    // Depth first among the children; never the container itself.
    CWidget* FindWidget(const char* name) override;
    bool SetLayout(int mode) override;
    // Whether the children fit the arrangement (mode 8 strictly).
    virtual bool CanLayout(int mode);

    // Nothing for null. A negative size of a child with an item becomes the
    // item's largest size over this container's. atFront: drawn first,
    // hit-tested last.
    void AddWidget(CWidget* child, bool atFront);
    // The first occurrence; the child is not deleted.
    void RemoveWidget(CWidget* child);
    // The child's absolute position from its anchor and this container's
    // rectangle, stored in the child.
    void LayoutChild(CWidget* child) const;

    std::deque<CWidget*> m_Children; // owned
    float m_Spacing = 0.0f;

private:
    // The per-child wrapping: remember, lay out, scale, operate, restore.
    template <typename Operation>
    auto Wrapped(CWidget* child, Operation operation) -> decltype(operation(child));
};
