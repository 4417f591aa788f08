#pragma once
// Editors often begin a UTF-8 text with a byte-order mark (EF BB BF). The
// text sources the tool reads (level sources, text-table sources, scene
// sources) are read past it, as an author expects: it is no part of the
// first line.
#include <cstddef>
#include <string_view>

// 3 when `text` begins with a UTF-8 byte-order mark, else 0.
inline std::size_t ByteOrderMarkLength(std::string_view text)
{
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}
