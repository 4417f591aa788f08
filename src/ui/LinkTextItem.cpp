/*
 * Text with clickable links is drawn on a surface of its own, and a vertically scrolled window of
 * that surface is copied to the target. A build parses the markup, lays the text out, creates the
 * surface and has the links measured into pieces, which become the entries. The update sets the
 * entries' states from the cursor, and the paint redraws each entry by its state over text that is
 * drawn once per build. Entry rectangles are in surface pixels, so hit testing and painting both
 * have to account for the item's position and the scroll offset.
 */
#include "ui/LinkTextItem.h"

#include "core/Core.h"
#include "graphics/Blit.h"
#include "host/FloatConvert.h"
#include "host/Mbcs.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Exception.h"
#include "platform/Input.h"
#include "platform/Trace.h"
#include "ui/FontManager.h"
#include "ui/LinkText.h"

#include <algorithm>
#include <optional>

namespace
{
// Fractions of the screen: at 800 x 600 the shadow lies about one pixel right of the text and one
// below it.
constexpr float kShadowStepX = 0.00125f;
constexpr float kShadowStepY = 0.0017f;

} // namespace

CLinkTextItem::CLinkTextItem() : CItem(kItemLinkText) {}

CLinkTextItem::~CLinkTextItem()
{
    CLinkTextItem::Destroy();
}

void CLinkTextItem::ReleaseSurface()
{
    m_Surface.Release();
    // Cleared together with the surface, so that OnPaint returns early until the next build.
    m_SurfaceCreated = 0;
}

void CLinkTextItem::Destroy()
{
    ReleaseSurface();
    m_Entries.clear();
    m_Redraw = 0;
    CItem::Destroy();
}

bool CLinkTextItem::Create(const char* name, const char* markup, u32 font, float x, float y, float w, float h)
{
    CreateBase(name, x, y, w, h);
    m_Font = font;
    return BuildTextLink(markup, 3, 0);
}

bool CLinkTextItem::SetText(const char* markup, i32 horizontal, i32 vertical)
{
    // The build replaces the entries; it reads them first for the selection
    // that memo selection keeps.
    return BuildTextLink(markup, horizontal, vertical);
}

// A null pointer leaves its colour unchanged, while the inactive colour is always replaced. Link
// colours show at the next paint; the text around the links is drawn again only when m_Redraw is
// set.
void CLinkTextItem::SetColors(const u32* plain, const u32* normal, const u32* hovered, u32 inactive)
{
    if (plain)
        m_ColorPlain = *plain;
    if (normal)
        m_ColorNormal = *normal;
    if (hovered)
        m_ColorHovered = *hovered;
    m_ColorInactive = inactive;
}

void CLinkTextItem::SetScrollLevel(float level)
{
    u32 screenWidth = 0, screenHeight = 0;
    GetScreenSize(screenWidth, screenHeight);
    m_ScrollLevel = level;
    const i32 height = FractionToPixel(m_Height, screenHeight);
    // The level is a percentage of the height that does not fit: 500 pixels laid out in an item of
    // 300 at level 50 give an offset of 100. The result depends on the last build's height, so the
    // level has to be set again after a text of another height.
    m_ScrollOffset = TruncateToInt32(static_cast<double>(static_cast<float>(m_LaidOutHeight - height) * level * 0.01f));
}

void CLinkTextItem::LinkRange(std::size_t i, std::size_t& first, std::size_t& end) const
{
    // A link is a run of neighbouring entries with one handle, returned as first included and end
    // excluded. For handles 5, 5, 7 and i = 1, first is 0 and end is 2. Two separate links that
    // follow each other with the same handle therefore act as one. The index must be a valid one.
    const u32 handle = m_Entries[i].handle;
    first = i;
    while (first > 0 && m_Entries[first - 1].handle == handle)
        --first;
    end = i + 1;
    while (end < m_Entries.size() && m_Entries[end].handle == handle)
        ++end;
}

bool CLinkTextItem::BuildTextLink(const char* markup, i32 horizontal, i32 vertical)
{
    // The markup may be the one stored already (a refresh).
    const std::string text = markup ? markup : "";
    m_Markup = text;
    // The selection is remembered as an entry index and not as a handle, so after a change of text
    // it goes to whatever link stands at that index.
    std::optional<std::size_t> selected;
    if (m_MemoSelection)
        for (std::size_t i = 0; i < m_Entries.size(); ++i)
            if (m_Entries[i].state == kLinkSelected)
            {
                selected = i;
                break;
            }
    m_HorizontalAlign = horizontal;
    m_VerticalAlign = vertical;

    LinkTextParse parsed;
    if (!ParseLinkText(text.c_str(), parsed))
    {
        DebugTrace("Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur parsing card index de fiche > 16 chiffres !");
        m_Entries.clear();
        return false;
    }
    // As in a text item, an empty text lays out as one space.
    m_Shown = parsed.shown.empty() ? std::string(" ") : parsed.shown;

    CCore* core = CCore::GetInstance();
    u32 screenWidth = 0, screenHeight = 0;
    GetScreenSize(screenWidth, screenHeight);
    const i32 width = FractionToPixel(m_Width, screenWidth);
    const i32 itemHeight = FractionToPixel(m_Height, screenHeight);
    const u8 font = static_cast<u8>(m_Font);
    const i32 height = core ? core->m_FontManager.ComputeHeight(width, &BackSurface, m_Shown.c_str(), font,
                                                                horizontal, vertical, false, nullptr)
                            : 0;
    // At least the item's height, so that the window OnPaint copies at offset 0 fits in the
    // surface and the scroll range is not negative.
    m_LaidOutHeight = std::max(height, itemHeight);

    // Placed at (0, 0) with the full laid-out height, because this text draws in the surface's
    // coordinates and not at the item's place on the screen.
    if (!m_Text.Create("Txt", m_Shown.c_str(), m_Font, &m_ColorPlain, 0.0f, 0.0f, horizontal, vertical, m_Width,
                       PixelToFraction(m_LaidOutHeight, screenHeight)))
    {
        DebugTrace("Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur createur objet texte !");
        m_Entries.clear();
        return false;
    }
    // The width is stored back from its whole pixels, the same ones the surface and the link
    // measuring use.
    SetSize(PixelToFraction(width, screenWidth), m_Height);

    ReleaseSurface();
    try
    {
        if (core && width > 0 && m_LaidOutHeight > 0)
            m_Surface.Initialize(static_cast<u32>(width), static_cast<u32>(m_LaidOutHeight), &core->m_ScreenFormat,
                                 kSurfaceSystemMemory);
    }
    catch (const Halcyte::CException&)
    {
        // A failed creation is turned into a missing surface, which the test below handles like
        // the other cases.
        m_Surface.Release();
    }
    // Without a core or with an empty size nothing was initialized, so those cases end here too.
    // Past this test core is not null, which the measuring below relies on.
    if (!m_Surface.surface)
    {
        DebugTrace("Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur createur surface !");
        m_Entries.clear();
        return false;
    }
    m_SurfaceCreated = 1;
    m_SurfaceWidth = width;
    m_SurfaceHeight = m_LaidOutHeight;
    m_Text.m_Target = &m_Surface;
    // Whatever no text covers keeps the colour key, which the final blit leaves out.
    Clear(&m_Surface, CColor(s_ColorKey));
    m_Redraw = 1;

    std::vector<LinkPiece> pieces;
    pieces.reserve(parsed.links.size());
    for (const LinkTextLink& link : parsed.links)
    {
        LinkPiece piece;
        piece.value = link.handle;
        piece.offset = link.start;
        piece.length = link.count;
        pieces.push_back(std::move(piece));
    }
    const TextRectangle frame{0, 0, width, m_LaidOutHeight};
    // Cleared only now because the old entries had to be searched for the selection first.
    m_Entries.clear();
    if (!core->m_FontManager.MeasureLinks(&frame, &BackSurface, m_Shown.c_str(), pieces, font, horizontal, vertical,
                                         false))
    {
        // Two links whose texts touch: the text shows, without links.
        DebugTrace("Erreur ( CLinkTextItem \\ BuildTextLink ) : Erreur placement des liens !");
        return false;
    }

    // The link that a piece comes from: the one whose text holds its start.
    auto markerOf = [&](std::size_t offset)
    {
        // A link cut over lines gives several pieces, so a piece's index does not tell its link
        // and the start offset has to. The character count is converted to bytes for the
        // comparison: two two-byte characters starting at 10 cover offsets 10 to 13.
        for (const LinkTextLink& link : parsed.links)
        {
            const auto* start = reinterpret_cast<const unsigned char*>(m_Shown.c_str() + link.start);
            if (offset >= link.start && offset < link.start + _mbsnbcnt(start, link.count))
                return link.marker;
        }
        return '@';
    };
    m_Entries.reserve(pieces.size());
    char marker = '@';
    for (std::size_t k = 0; k < pieces.size(); ++k)
    {
        const LinkPiece& piece = pieces[k];
        // Consecutive pieces of one handle take the first one's marker.
        if (k == 0 || pieces[k - 1].value != piece.value)
            marker = markerOf(piece.offset);
        CLinkEntry entry;
        entry.text = piece.text;
        entry.handle = piece.value;
        entry.left = piece.left;
        entry.top = piece.top;
        entry.right = piece.right;
        entry.bottom = piece.bottom;
        // The base state is what Update goes back to when the cursor leaves the link or another
        // link is selected.
        entry.state = entry.baseState = marker == '_' ? kLinkInactive : kLinkNormal;
        m_Entries.push_back(std::move(entry));
    }

    // The new text may have fewer entries than the old one. The whole link around the index is
    // selected, not just one of its pieces.
    if (selected && *selected < m_Entries.size())
    {
        std::size_t first = 0, end = 0;
        LinkRange(*selected, first, end);
        for (std::size_t i = first; i < end; ++i)
            m_Entries[i].state = kLinkSelected;
    }
    return true;
}

void CLinkTextItem::Update(u32 timeMs)
{
    (void)timeMs;
    CCore* core = CCore::GetInstance();
    if (!core || !core->m_CursorState.m_Visible || !m_Enabled || !m_Visible || m_Entries.empty())
        return;
    u32 screenWidth = 0, screenHeight = 0;
    GetScreenSize(screenWidth, screenHeight);
    // Brings the cursor into surface pixels: at y 250, with the item's top at 100 and a scroll
    // offset of 40, it tests row 190.
    const i32 px = CursorX - FractionToPixel(m_X, screenWidth);
    const i32 py = CursorY - FractionToPixel(m_Y, screenHeight) + m_ScrollOffset;
    const bool memo = m_MemoSelection != 0;
    std::optional<u32> clicked;
    // One link (its neighbouring entries of one handle) at a time, so that
    // every piece of a link cut over lines takes the state of the whole.
    for (std::size_t i = 0; i < m_Entries.size();)
    {
        std::size_t first = 0, end = 0;
        LinkRange(i, first, end);
        bool inside = false;
        for (std::size_t j = first; j < end && !inside; ++j)
        {
            const CLinkEntry& e = m_Entries[j];
            inside = px >= e.left && px <= e.right && py >= e.top && py <= e.bottom;
        }
        // Read before the states change below, since the choice between keeping and resetting
        // depends on it.
        const bool selected = m_Entries[first].state == kLinkSelected;
        const bool press = core->m_MouseButtons[0] && !core->m_MouseButtons[3];
        if (inside && press)
        {
            // With memo selection one link stays selected, so the former one is reset before the
            // new one is marked. Without it, the selected state lasts until the next update that
            // reaches the loop.
            if (memo && !selected)
                for (CLinkEntry& e : m_Entries)
                    e.state = e.baseState;
            for (std::size_t j = first; j < end; ++j)
                m_Entries[j].state = kLinkSelected;
            // The press is used up here: the links still to come in this loop read the same button
            // and must not react to it.
            core->m_MouseButtons[0] = 0;
            clicked = m_Entries[first].handle;
        }
        else
            for (std::size_t j = first; j < end; ++j)
                if (!(memo && selected))
                    m_Entries[j].state = inside ? kLinkHovered : m_Entries[j].baseState;
        i = end;
    }
    // Sent after the loop, so that nothing it sets off can change the entries while they are being
    // walked.
    if (clicked)
        NotifyScript("Goto", static_cast<std::intptr_t>(m_Owner), static_cast<i32>(*clicked));
}

void CLinkTextItem::DrawText(const char* text, i32 horizontal, i32 vertical, float x, float y, float w, float h,
                             u32 colour)
{
    // One text object serves the whole text and every link, so each call sets all the properties
    // it depends on and nothing carries over from the previous call.
    m_Text.SetText(text);
    m_Text.m_HorizontalAlign = horizontal;
    m_Text.m_VerticalAlign = vertical;
    m_Text.SetSize(w, h);
    // The shadow is painted first so that the text itself lies over it.
    if (m_Shadow)
    {
        m_Text.SetPosition(x + kShadowStepX, y + kShadowStepY);
        m_Text.m_Color = m_ShadowColor;
        m_Text.OnPaint();
    }
    m_Text.SetPosition(x, y);
    m_Text.m_Color = colour;
    m_Text.OnPaint();
}

void CLinkTextItem::OnPaint()
{
    if (!m_Visible || !m_SurfaceCreated || !m_Surface.surface)
        return;
    u32 screenWidth = 0, screenHeight = 0;
    GetScreenSize(screenWidth, screenHeight);
    // This pass draws the link texts too, in the plain colour; the loop below then replaces them
    // piece by piece at every paint.
    if (m_Redraw)
    {
        m_Redraw = 0;
        DrawText(m_Shown.c_str(), m_HorizontalAlign, m_VerticalAlign, 0.0f, 0.0f, m_Width,
                 PixelToFraction(m_LaidOutHeight, screenHeight), m_ColorPlain);
    }
    for (const CLinkEntry& e : m_Entries)
    {
        // Right and bottom lie one past the last pixel drawn: a piece from 10 to 50 is 40 wide and
        // clears columns 10 to 49. Without the clearing, pixels of the previous state's colour
        // would remain around the new glyphs.
        const CRect area(e.left, e.top, e.right - 1, e.bottom - 1);
        Clear(&m_Surface, &area, CColor(s_ColorKey));
        u32 colour = 0;
        switch (e.state)
        {
        case kLinkNormal:
            colour = m_ColorNormal;
            break;
        case kLinkHovered:
            colour = m_ColorHovered;
            break;
        case kLinkSelected:
            // A selected link takes the colour of the text around it.
            colour = m_ColorPlain;
            break;
        case kLinkInactive:
            colour = m_ColorInactive;
            break;
        default:
            // Moves on to the next entry and not just out of the switch, so a piece in an unknown
            // state stays blank.
            continue;
        }
        DrawText(e.text.c_str(), 4, 0, PixelToFraction(e.left, screenWidth), PixelToFraction(e.top, screenHeight),
                 PixelToFraction(e.right - e.left, screenWidth), PixelToFraction(e.bottom - e.top, screenHeight), colour);
    }
    // The surface is brought up to date even without a target; only the copy needs one.
    if (!m_Target)
        return;
    const i32 x = FractionToPixel(m_X, screenWidth);
    const i32 y = FractionToPixel(m_Y, screenHeight);
    const i32 w = FractionToPixel(m_Width, screenWidth);
    const i32 h = FractionToPixel(m_Height, screenHeight);
    // The window moves over the surface while the destination stays put: a height of 300 at offset
    // 100 copies rows 100 to 399.
    const CRect source(0, m_ScrollOffset, w - 1, m_ScrollOffset + h - 1);
    const CRect destination(x, y, x + w - 1, y + h - 1);
    ColorKeyBlit(m_Target, &destination, &m_Surface, &source, CColor(s_ColorKey));
}

void CLinkTextItem::PreRefresh()
{
    if (m_SurfaceCreated)
        ReleaseSurface();
    // The markup and the entries are kept, so that Refresh can build again and carry a memorized
    // selection over.
    m_Text.PreRefresh();
}

void CLinkTextItem::Refresh()
{
    BuildTextLink(m_Markup.c_str(), 3, 0);
    m_Redraw = 1;
}

bool CLinkTextFitItem::SetTextFit(const char* markup)
{
    const bool built = BuildTextLink(markup, 3, 0);
    // A height of exactly -1 asks for the text's own height. It is read after the build, which
    // computes it, and it replaces the -1, so a later call finds a real height and leaves it
    // alone.
    if (m_Height == -1.0f)
    {
        u32 screenWidth = 0, screenHeight = 0;
        GetScreenSize(screenWidth, screenHeight);
        SetSize(m_Width, PixelToFraction(m_LaidOutHeight, screenHeight));
    }
    return built;
}
