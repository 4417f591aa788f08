// Laying out and drawing a 2,000-character paragraph through
// CFontManager::DrawText, beside FreeType rendering the same characters one
// by one (FT_Load_Char with FT_LOAD_RENDER) into a bitmap, at the same pixel
// size of the same face. The "ratio" counter of TextRatio is the first time
// over the second.
#include "host/Display.null.h"
#include "host/Gdi.h"
#include "platform/DirectDraw.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectXVersion.h"
#include "ui/FontManager.h"

#include <benchmark/benchmark.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Sets the engine font's size, the peer's character size and the peer's line step, so changing it
// keeps both sides comparable.
constexpr int kCellHeight = 16;

std::string Paragraph()
{
    static const char* const words[] = {"the",    "lantern", "flickered", "over",  "an",     "old",
                                        "map",    "of",      "islands",   "while", "waves",  "broke",
                                        "softly", "against", "the",       "hull",  "Aurore", "smiled"};
    std::string s;
    for (std::size_t i = 0; s.size() < 2000; ++i)
    {
        // 7 shares no factor with the 18 words, so the index runs 0, 7, 14, 3 and so on, visiting
        // every entry before repeating. A full stop follows each eleventh word.
        s += words[(i * 7) % std::size(words)];
        s += (i % 11 == 10) ? ". " : " ";
    }
    // The loop can overshoot, so the text is cut to exactly 2000 characters, possibly mid-word.
    // Nothing is random, so every benchmark gets the same text.
    s.resize(2000);
    return s;
}

// The engine side: the null display's surface, the real fonts.
struct Engine
{
    Engine()
    {
        SetDirectXVersion(0x700, 2);
        CDirectDraw::ResetDrivers();
        CDirectDraw::Driver(*CDirectDraw::DriverBegin());
        DirectDrawObject->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        surface = std::make_unique<CDirectDrawSurface>(640, 480, &format, 0);
        const FontDescription fonts[] = {{"Arial", kCellHeight, 400, 0}};
        created = manager.Create(1, fonts, 0);
    }
    ~Engine()
    {
        // Fonts and surface are released here, before the drivers are reset; the members' own
        // destructors would run only after this body.
        manager.ReleaseFonts();
        surface.reset();
        CDirectDraw::ResetDrivers();
    }
    bool Draw(const std::string& text)
    {
        return manager.DrawText(surface.get(), text.c_str(), 0, 0xFFFFFFFF, 10, 0, 620, 480, 0, 0, false);
    }

    // Declared first, so the null display is in place before the other members are built and goes
    // away after them.
    CScopedNullDisplay display;
    const CPixelFormat format{kPixelFormatX8R8G8B8};
    std::unique_ptr<CDirectDrawSurface> surface;
    CFontManager manager;
    bool created = false;
};

// The peer: the face fontconfig gives for the engine's "Arial", at the pixel
// size of a 16-pixel cell.
struct Peer
{
    Peer()
    {
        FT_Init_FreeType(&library);
        FcInit();
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans"));
        // Both substitutions must precede FcFontMatch, which expects a completed pattern. The
        // match is the nearest installed font, so it may be another face than the one named.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        // The file string belongs to the match, so the face is opened before the match is
        // destroyed. If any step fails, face stays null, which the benchmarks test.
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face);
        if (match)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: 16 * 2048 / 2288 * 64 + 0.5
        // truncates to 917, about 14.33 pixels.
        if (face)
            FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(kCellHeight * 2048.0 / 2288.0 * 64 + 0.5), 72,
                             72);
        bitmap.assign(640 * 480, 0);
    }
    ~Peer()
    {
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    void Render(const std::string& text)
    {
        int x = 0, y = 0;
        for (unsigned char c : text)
        {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
                continue;
            const FT_Bitmap& b = face->glyph->bitmap;
            // Wrapping before the copy keeps each glyph row inside the 640-byte bitmap row. Lines
            // start at 0, 16 and so on up to 448, then return to 0.
            if (x + static_cast<int>(b.width) >= 640)
            {
                x = 0;
                y = (y + kCellHeight) % (480 - kCellHeight);
            }
            // Pitch is signed and may differ from the width, so source rows are stepped by it.
            // Pixels overwrite what was there, without blending.
            for (unsigned row = 0; row < b.rows && y + row < 480; ++row)
                std::memcpy(&bitmap[(y + row) * 640 + x], b.buffer + std::ptrdiff_t(row) * b.pitch, b.width);
            // The advance is in 1/64 pixel; the shift drops the fraction.
            x += static_cast<int>(face->glyph->advance.x >> 6);
        }
        benchmark::DoNotOptimize(bitmap.data());
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<u8> bitmap;
};

void DrawTextParagraph(benchmark::State& state)
{
    Engine engine;
    const std::string text = Paragraph();
    if (!engine.created)
        state.SkipWithError("no font");
    // The whole paragraph fits the frame: every character is drawn.
    const i32 height =
        engine.manager.ComputeHeight(620, engine.surface.get(), text.c_str(), 0, 0, 0, false, nullptr);
    state.counters["lines"] = engine.manager.m_LineCount;
    state.counters["height"] = height;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.Draw(text));
}

void FreeTypeCharacters(benchmark::State& state)
{
    Peer peer;
    const std::string text = Paragraph();
    // SkipWithError does not return, but it makes the loop below run no iterations, so Render
    // never sees a null face.
    if (!peer.face)
        state.SkipWithError("no face");
    for (auto _ : state)
        peer.Render(text);
}

void TextRatio(benchmark::State& state)
{
    Engine engine;
    Peer peer;
    const std::string text = Paragraph();
    if (!engine.created || !peer.face)
        state.SkipWithError("no font");
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, theirs{};
    for (auto _ : state)
    {
        // Both sides draw in every iteration and share the middle clock reading, so slow changes
        // in machine speed affect them alike.
        const auto a = Clock::now();
        benchmark::DoNotOptimize(engine.Draw(text));
        const auto b = Clock::now();
        peer.Render(text);
        const auto c = Clock::now();
        ours += b - a;
        theirs += c - b;
    }
    // Divides total by total, so 300 against 200 gives 1.5; a skipped run leaves theirs at zero
    // and reports 0.
    state.counters["ratio"] = theirs.count() ? double(ours.count()) / double(theirs.count()) : 0.0;
}

BENCHMARK(DrawTextParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(FreeTypeCharacters)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextRatio)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
