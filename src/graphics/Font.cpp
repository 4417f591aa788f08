#include "graphics/Font.h"

#include "host/Paths.h"
#include "platform/Trace.h"

#include <cstdio>
#include <cstring>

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
    // A font file is data the engine did not make: opened by the host's
    // rule, so that a FIFO or a device at the name is refused, not waited on.
    std::FILE* in = HostOpenPath(name, "rb");
    if (!in)
    {
        DebugTrace("Erreur( LoadBitmapFontFile ) : impossible d'ouvrir %s !", name);
        return false;
    }
    unsigned char table[kBitmapFontTableSize];
    const std::size_t got = std::fread(table, 1, sizeof table, in);
    std::fclose(in);
    if (got != sizeof table)
    {
        DebugTrace("Erreur( LoadBitmapFontFile ) : %s n'a que %d octets sur %u !", name, static_cast<int>(got),
                   kBitmapFontTableSize);
        return false;
    }
    std::memcpy(out, table, sizeof table);
    return true;
}
