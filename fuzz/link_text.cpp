// The link-text parser on any bytes, in a single-byte and a double-byte code
// page (chosen by the first byte): it never reads past the text, every link
// lies inside the shown text in order, and the shown text is the markup
// less the markup characters.
#include "SeedCheck.h"
#include "host/Mbcs.h"
#include "ui/LinkText.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (size == 0)
        return 0;
    _setmbcp((data[0] & 1) ? 932 : 1252);
    // Exactly the text and its terminator, so that the sanitizer sees any
    // read past it.
    const std::string markup(reinterpret_cast<const char*>(data + 1), size - 1);
    LinkTextParse parsed;
    const bool ok = ParseLinkText(markup.c_str(), parsed);
    if (parsed.shown.size() > markup.size())
        __builtin_trap();
    std::size_t end = 0;
    for (const LinkTextLink& link : parsed.links)
    {
        if (link.start < end || link.start > parsed.shown.size() || link.handle > 2147483647u)
            __builtin_trap();
        const auto* at = reinterpret_cast<const unsigned char*>(parsed.shown.c_str() + link.start);
        const std::size_t bytes = _mbsnbcnt(at, link.count);
        if (link.start + bytes > parsed.shown.size())
            __builtin_trap();
        end = link.start + bytes;
    }
    if (ok)
        FuzzInputRead();
    return 0;
}
