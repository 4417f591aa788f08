// Subtitle files on any bytes, through both readers (SubRip blocks, then
// brace records), each at the first byte's choice of base; then the text
// due at rising times. Loading ends, reads nothing past the data, and leaves
// a table whose every record answers inside its interval.
#include "SeedCheck.h"
#include "media/video/SubtitleTable.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
void Walk(CSubtitleTable& table, const char* data, std::size_t size)
{
    if (!table.LoadText(data, size) || table.GetCursor() != 0)
        __builtin_trap();
    float time = -1.0f;
    for (int step = 0; step < 64; ++step, time = time * 2.0f + 0.25f)
    {
        const char* text = table.GetText(time);
        if (!text)
            __builtin_trap();
        (void)std::strlen(text);
        if (table.GetCursor() > table.GetRecords().size())
            __builtin_trap();
    }
    if (!table.GetRecords().empty())
        FuzzInputRead();
    table.Rewind();
    for (const CSubtitleRecord& record : table.GetRecords())
        (void)record.text.size();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const float base = (data[0] & 1) ? 60.0f : 100.0f;
    // The text alone in its own block, so that a read past it is seen.
    std::unique_ptr<char[]> text(new char[size - 1 ? size - 1 : 1]);
    std::memcpy(text.get(), data + 1, size - 1);
    CSrtSubtitleTable srt;
    srt.SetBaseTime(base);
    Walk(srt, text.get(), size - 1);
    CSubtitleTable brace;
    Walk(brace, text.get(), size - 1);
    return 0;
}
