/*
 * Markup becomes the text to show and a list of links in a single pass. A link is filled in while
 * the state moves from outside through handle to text, and it is stored only at its closing
 * bracket. Its position refers to the shown text and not to the markup, so it fits whatever lays
 * out that text.
 */
#include "ui/LinkText.h"

#include "host/Mbcs.h"

#include <cstdint>

u32 LinkHandleFromDigits(u64 value)
{
    return value > static_cast<u64>(INT32_MAX) ? static_cast<u32>(INT32_MAX) : static_cast<u32>(value);
}

bool ParseLinkText(const char* markup, LinkTextParse& out)
{
    out.shown.clear();
    out.links.clear();
    if (!markup)
        return true;
    enum class State
    {
        Outside,
        Handle,
        Text,
    };
    State state = State::Outside;
    LinkTextLink link;
    u64 digits = 0;
    std::size_t digitCount = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(markup);
    while (*p)
    {
        const unsigned char* next = _mbsinc(p);
        const bool single = next == p + 1;
        // A two-byte character gives 0, which matches no markup test, so it shows whole even when
        // its second byte equals '['.
        const unsigned char c = single ? *p : 0;
        bool show = true;
        if (c == '@' || c == '_')
        {
            show = false;
            if (state == State::Outside)
            {
                state = State::Handle;
                link = LinkTextLink{};
                link.marker = static_cast<char>(c);
                digits = 0;
                digitCount = 0;
            }
        }
        else if (c == '[')
        {
            show = false;
            if (state == State::Handle)
            {
                state = State::Text;
                link.handle = LinkHandleFromDigits(digits);
                // Taken before the link's text is appended: "ab@12[Card]" gives start 2, handle 12
                // and count 4.
                link.start = out.shown.size();
            }
        }
        else if (c == ']')
        {
            show = false;
            if (state == State::Text)
            {
                out.links.push_back(link);
                state = State::Outside;
            }
        }
        else if (c >= '0' && c <= '9' && state == State::Handle)
        {
            show = false;
            // Leading zeros count as digits too.
            if (++digitCount > kLinkHandleMaxDigits)
                return false;
            digits = digits * 10 + static_cast<u64>(c - '0');
        }
        if (show)
        {
            // A two-byte character adds two bytes to the shown text but one to the link's count.
            out.shown.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(next - p));
            if (state == State::Text)
                ++link.count;
        }
        p = next;
    }
    return true;
}
