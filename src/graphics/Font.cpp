#include "graphics/Font.h"

#include "platform/Trace.h"

#include <cstring>
#include <fstream>

namespace
{
// Constant-initialised, so that drawing during static initialisation sees
// the built-in font.
u8 s_Glyphs[kBitmapFontTableSize];
const u8* s_Current = BitmapFontGlyphs;
i32 s_Width = kBitmapFontWidth;
i32 s_Height = kBitmapFontHeight;
} // namespace

const u8* GetBitmapFontGlyphs()
{
    return s_Current;
}

i32 GetBitmapFontWidth()
{
    return s_Width;
}

i32 GetBitmapFontHeight()
{
    return s_Height;
}

void SetBitmapFont(const unsigned char glyphs[kBitmapFontTableSize], int width, int height)
{
    if (!glyphs)
        return;
    std::memmove(s_Glyphs, glyphs, kBitmapFontTableSize); // the table may be the font's own
    s_Current = s_Glyphs;
    s_Width = width;
    s_Height = height;
}

bool LoadBitmapFontFile(unsigned char out[kBitmapFontTableSize], const char* name)
{
    if (!out || !name)
        return false;
    std::ifstream in(name, std::ios_base::in | std::ios_base::binary);
    if (!in.is_open())
    {
        DebugTrace("Erreur( LoadBitmapFontFile ) : impossible d'ouvrir %s !", name);
        return false;
    }
    unsigned char table[kBitmapFontTableSize];
    in.read(reinterpret_cast<char*>(table), sizeof table);
    if (in.gcount() != static_cast<std::streamsize>(sizeof table))
    {
        DebugTrace("Erreur( LoadBitmapFontFile ) : %s n'a que %d octets sur %u !", name,
                   static_cast<int>(in.gcount()), kBitmapFontTableSize);
        return false;
    }
    std::memcpy(out, table, sizeof table);
    return true;
}
