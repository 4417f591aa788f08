// The text library's layout on any text, frame, alignment, character set and
// code page, through Display on the null font: nothing crashes, nothing is
// read past the text's length, every line rectangle and hit stays within
// the text.
#include "SeedCheck.h"
#include "Silent.h"
#include "host/Gdi.null.h"
#include "host/Mbcs.h"
#include "platform/RectList.h"
#include "ui/TextManager.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Reader
{
    const u8* data;
    std::size_t size;
    u8 Byte()
    {
        if (!size)
            return 0;
        --size;
        return *data++;
    }
    int Int16() { return static_cast<i16>(Byte() | (Byte() << 8)); }
};

constexpr u8 kCharSets[] = {0, 1, 128, 129, 134, 136, 161, 177, 178, 204, 222, 238};
constexpr int kCodePages[] = {1252, 932, 936, 949, 950, 1251};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    InstallSilentMessageBox();
    static CNullFontEngine* fonts = []
    {
        auto* engine = new CNullFontEngine();
        SetHostFontEngine(engine);
        return engine;
    }();
    Reader in{data, size};
    _setmbcp(kCodePages[in.Byte() % std::size(kCodePages)]);
    CNullFontMetrics& m = fonts->metrics;
    m = CNullFontMetrics{};
    m.Boxes(1 + in.Byte() % 40, in.Byte() % 40, in.Byte() % 24);
    m.defaultWidth = in.Byte() % 24;
    for (int i = 0; i < 4; ++i)
    {
        const u32 code = in.Byte() | (in.Byte() % 2 ? in.Byte() << 8 : 0);
        m.abc[code] = ABC{static_cast<int>(static_cast<i8>(in.Byte())) % 8, in.Byte() % 32u,
                          static_cast<int>(static_cast<i8>(in.Byte())) % 8};
    }
    m.missing.insert(in.Byte());

    TextManager text;
    TextFontDesc& desc = text.m_Font;
    desc.charSet = kCharSets[in.Byte() % std::size(kCharSets)];
    desc.forcedLanguage = in.Byte() % 10;
    desc.paragraphMode = in.Byte() % 4;
    text.m_HorizontalAlign = in.Byte() % 6;
    text.m_VerticalAlign = in.Byte() % 5;
    const u8 flags = in.Byte();
    text.m_BreakWords = flags & 1;
    text.m_WholeLines = (flags >> 1) & 1;
    text.m_FitInFrame = (flags >> 2) & 1;
    text.m_Draw = (flags >> 3) & 1;
    text.m_JustifyLastLines = (flags >> 4) & 1;
    text.m_Transparent = (flags >> 5) & 1;
    // Frames of a bounded size: the breaking measures a line once per
    // character that it steps over.
    text.m_FrameLeft = in.Int16() % 200;
    text.m_FrameTop = in.Int16() % 200;
    text.m_FrameRight = text.m_FrameLeft + in.Int16() % 1200;
    text.m_FrameBottom = text.m_FrameTop + in.Int16() % 1200;
    text.m_MarginLeft = in.Byte() % 16;
    text.m_MarginRight = in.Byte() % 16;
    text.m_MarginTop = in.Byte() % 16;
    text.m_MarginBottom = in.Byte() % 16;
    text.m_LineSpacing = 1 + in.Byte();
    text.m_ExtraLineSpacing = in.Byte() % 8;
    const std::size_t firstSegment = in.Byte(), segmentLength = in.Byte() % 40;

    // The text: the rest of the input, at most 2,000 bytes, in a buffer of
    // exactly its size (no terminator), so that a read past it is caught.
    const std::size_t length = std::min<std::size_t>(in.size, 2000);
    std::vector<char> bytes(in.data, in.data + length);
    std::string terminated(bytes.begin(), bytes.end());

    std::vector<u32> pixels(64 * 48, 0);
    CHostDeviceContext dc{};
    dc.bits = pixels.data();
    dc.width = 64;
    dc.height = 48;
    dc.pitch = 64 * 4;
    dc.bitsPerPixel = 32;
    dc.redMask = 0xFF0000;
    dc.greenMask = 0xFF00;
    dc.blueMask = 0xFF;

    HFONT font = desc.CreateFontHandle();
    desc.Select(&dc, font);
    text.m_Text = bytes.empty() ? nullptr : bytes.data();
    text.m_TextLength = static_cast<int>(length);
    CRectList lines;
    TextBlock block;
    block.AddSegment(terminated.c_str(), std::min(firstSegment, terminated.size()), segmentLength, 1);
    const bool shown = text.Display(&dc, &lines, &block);
    if (shown != (length != 0))
        __builtin_trap();
    if (shown)
        FuzzInputRead();
    for (u32 i = 0; i < lines.GetCount(); ++i)
    {
        u32 value = 0;
        if (!lines.GetValue(i, &value) || value > length)
            __builtin_trap();
    }
    for (const TextHit* hit = block.FirstHit(); hit; hit = block.NextHit())
        if (hit->position > length || hit->segment == nullptr)
            __builtin_trap();
    desc.renderer.reset();
    DeleteObject(font);
    fonts->textOuts.clear();
    fonts->created.clear();
    _setmbcp(1252);
    return 0;
}
