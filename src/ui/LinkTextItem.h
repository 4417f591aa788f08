#pragma once
// The link text item (kind 5): a text in the link-text format (ui/LinkText.h)
// whose links to numbered targets light up under the cursor and send "Goto"
// with their handle when clicked. The plain text is laid out once into a
// surface of the item's own, in the screen's format; the links are drawn
// over it in the colour of their state, and the surface is copied every
// frame onto the target without its colour-key pixels, scrolled down by a
// pixel offset.
//
// A link cut over two lines is two entries; neighbouring entries of equal
// handle are one link for states and selection. Main thread only.
#include "core/Item.h"
#include "platform/DirectDrawSurface.h"
#include "ui/TxtItem.h"

#include <string>
#include <vector>

enum : i32
{
    kLinkNormal = 1,
    kLinkHovered = 2,
    kLinkSelected = 3,
    kLinkInactive = 4,
};

struct CLinkEntry
{
    std::string text; // the piece's characters
    u32 handle = 0;
    // Pixels in the item's surface; hit tests include every edge.
    i32 left = 0;
    i32 top = 0;
    i32 right = 0;
    i32 bottom = 0;
    i32 state = kLinkNormal;
    i32 baseState = kLinkNormal;
};

class CLinkTextItem : public CItem
{
public:
    CLinkTextItem();
    ~CLinkTextItem() override;

    // Releases the surface, frees the entries, clears the redraw flag, then
    // the base's destroy.
    void Destroy() override;
    void OnPaint() override;
    void Update(u32 timeMs) override;
    void PreRefresh() override;
    // Builds again from the markup last given (justified, top) and redraws.
    void Refresh() override;
    // The base, the font, then the build, justified (3) from the top (0).
    virtual bool Create(const char* name, const char* markup, u32 font, float x, float y, float w, float h);
    // Parses the markup, lays it out, makes the item's surface and the link
    // entries. False, traced, on a 16th handle digit, when the text item or
    // the surface cannot be made, and when two links touch (the text then
    // shows without links).
    virtual bool BuildTextLink(const char* markup, i32 horizontal, i32 vertical);

    // Builds anew; the new entries replace the old ones.
    bool SetText(const char* markup, i32 horizontal, i32 vertical);
    // Plain text and selected links, normal links, hovered links; inactive
    // links by value.
    void SetColors(const u32* plain, const u32* normal, const u32* hovered, u32 inactive);
    void SetMemoSelection(bool on) { m_MemoSelection = on ? 1 : 0; }
    // The level in percent; the offset becomes (laid-out height - the item's
    // height) x level / 100, truncated toward zero.
    void SetScrollLevel(float level);
    // Class-wide (0xAARRGGBB): the colour the surfaces are cleared to and
    // that their copy skips.
    static void SetColorKey(u32 key) { s_ColorKey = key; }
    static u32 GetColorKey() { return s_ColorKey; }

    const std::vector<CLinkEntry>& GetEntries() const { return m_Entries; }

    std::vector<CLinkEntry> m_Entries;
    CDirectDrawSurface m_Surface;
    u32 m_ColorPlain = 0xFFFFFFFF;   // A: plain text and selected links
    u32 m_ColorNormal = 0xFF00FF00;  // B
    u32 m_ColorInactive = 0xFF008000; // C
    u32 m_ColorHovered = 0xFF63CCDF; // D
    u32 m_Font = 0;
    i32 m_LaidOutHeight = 0;
    float m_ScrollLevel = 0.0f;
    i32 m_ScrollOffset = 0;
    CTxtItem m_Text;
    u8 m_SurfaceCreated = 0;
    u8 m_MemoSelection = 0;
    u8 m_Redraw = 0;
    u8 m_Shadow = 0;
    u32 m_ShadowColor = 0xFF000000;
    i32 m_SurfaceWidth = 0;
    i32 m_SurfaceHeight = 0;
    std::string m_Markup;

private:
    void ReleaseSurface();
    // The embedded text item drawn at a place of the surface, its shadow
    // first when the shadow flag is set.
    void DrawText(const char* text, i32 horizontal, i32 vertical, float x, float y, float w, float h,
                  u32 colour);
    // The first and one past the last entry of the link holding entry i.
    void LinkRange(std::size_t i, std::size_t& first, std::size_t& end) const;

    std::string m_Shown;
    i32 m_HorizontalAlign = 3;
    i32 m_VerticalAlign = 0;

    inline static u32 s_ColorKey = 0;
};

// The encyclopedia's link item: its height follows its text.
class CLinkTextFitItem : public CLinkTextItem
{
public:
    // The build (justified, top); an item created with a height of exactly
    // -1.0 then takes the laid-out height.
    virtual bool SetTextFit(const char* markup);
};
