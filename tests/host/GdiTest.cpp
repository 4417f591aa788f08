/*
 * Checks the GDI text calls, font files and registry values against two font engines. With the
 * null engine glyphs are boxes of set sizes, so single pixels and widths can be worked out by
 * hand; with the real one the tests compare metrics and match golden pictures. A text test makes a
 * GdiCanvas, selects a font from its fixture's Font() into the canvas's dc, then draws or
 * measures. The fixture keeps the font handles and deletes them in TearDown, after the canvases
 * local to the test body are gone. The Windows directory and the registry are shared by the
 * process, so the tests that use them set them up first.
 */
#include "GdiTestUtil.h"
#include "GoldenImage.h"
#include "host/Gdi.null.h"
#include "host/Mbcs.h"
#include "host/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// A COLORREF keeps red in its low byte, so this is 0x0000FF, while canvas.Rgb() answers red as
// 0xFF0000. Compare setters with these constants and pixels with 0xRRGGBB literals.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// The null font engine with boxes 4 wide, cells 10 high (ascent 8).
class NullGdiTest : public ::testing::Test
{
protected:
    void SetUp() override { fonts.engine.metrics.Boxes(10, 8, 4); }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the null engine is still in place
        // while its fonts are deleted.
        for (HFONT f : made)
            DeleteObject(f);
        // The multibyte code page belongs to the process and DEFAULT_CHARSET follows it, so each
        // test leaves 1252 for the next.
        _setmbcp(1252);
    }
    // The height of 10 is positive, so it asks for the cell height, which matches the boxes of
    // SetUp. The fixture owns the handle; a test must not delete it.
    HFONT Font(DWORD charSet = ANSI_CHARSET)
    {
        HFONT f = CreateFontA(10, 0, 0, 0, FW_NORMAL, 0, 0, 0, charSet, 0, 0, ANTIALIASED_QUALITY,
                              VARIABLE_PITCH, "Arial");
        made.push_back(f);
        return f;
    }

    // Its engine serves both ways: tests set widths and missing characters in metrics before
    // drawing, and read the calls that arrived back from textOuts or fontFiles.
    CScopedNullFontEngine fonts;
    std::vector<HFONT> made;
};

TEST_F(NullGdiTest, StateSettersAnswerThePreviousValue)
{
    GdiCanvas canvas(8, 8);
    HDC dc = &canvas.dc;
    // The first call of each setter shows the default of a new context: black text, white
    // background, opaque, left and top aligned.
    EXPECT_EQ(SetTextColor(dc, kRed), 0u);
    EXPECT_EQ(SetTextColor(dc, kBlue), kRed);
    EXPECT_EQ(GetTextColor(dc), kBlue);
    EXPECT_EQ(SetBkColor(dc, kRed), 0xFFFFFFu);
    EXPECT_EQ(GetBkColor(dc), kRed);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(SetTextAlign(dc, TA_BASELINE), TA_LEFT | TA_TOP);
    EXPECT_EQ(GetTextAlign(dc), TA_BASELINE);
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
    // A new context has the default font selected; selecting gives it back.
    HFONT font = Font();
    HGDIOBJ first = SelectObject(dc, font);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->stock);
    EXPECT_EQ(SelectObject(dc, first), font);
    EXPECT_TRUE(DeleteObject(first)); // a stock object stays alive
    // The stock font is selected again here, so working metrics show that it outlived the
    // DeleteObject above.
    TEXTMETRICA tm{};
    EXPECT_TRUE(GetTextMetricsA(dc, &tm));
}

TEST_F(NullGdiTest, MetricsCarryTheCharacterSetAsked)
{
    GdiCanvas canvas(8, 8);
    HDC dc = &canvas.dc;
    TEXTMETRICA tm{};
    SelectObject(dc, Font(RUSSIAN_CHARSET));
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmCharSet, RUSSIAN_CHARSET);
    EXPECT_EQ(tm.tmBreakChar, ' ');
    EXPECT_EQ(GetFontLanguageInfo(dc), 0u);
    // DEFAULT_CHARSET is a request, not an answer: the metrics name the character set it was
    // resolved to.
    SelectObject(dc, Font(DEFAULT_CHARSET));
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET); // the code page's (1252)
    SelectObject(dc, Font(SHIFTJIS_CHARSET));
    EXPECT_EQ(GetFontLanguageInfo(dc), GCP_DBCS);
}

TEST_F(NullGdiTest, OpaqueFillsTheCellsAndTransparentKeepsThePixels)
{
    for (int mode : {OPAQUE, TRANSPARENT})
    {
        // A new canvas for each mode, so that blue cells from the opaque pass can't show up in the
        // transparent one. Pixels left alone read 0.
        GdiCanvas canvas(16, 14);
        HDC dc = &canvas.dc;
        SelectObject(dc, Font());
        SetTextColor(dc, kRed);
        SetBkColor(dc, kBlue);
        SetBkMode(dc, mode);
        ASSERT_TRUE(ExtTextOutA(dc, 2, 1, 0, nullptr, "ab", 2, nullptr));
        // Box of "a": x 2..4 (one narrower than its width), rows 1..8.
        EXPECT_EQ(canvas.Rgb(2, 1), 0xFF0000u);
        EXPECT_EQ(canvas.Rgb(4, 8), 0xFF0000u);
        EXPECT_EQ(canvas.Rgb(6, 1), 0xFF0000u); // "b" starts at 2 + 4
        // The cell of "a" covers x 2..5 and rows 1..10. Its box leaves out column 5 and rows 9 and
        // 10, so these two pixels show whether the background was painted.
        const u32 gap = canvas.Rgb(5, 1), below = canvas.Rgb(3, 10);
        EXPECT_EQ(gap, mode == OPAQUE ? 0x0000FFu : 0u);
        EXPECT_EQ(below, mode == OPAQUE ? 0x0000FFu : 0u); // in the cell, under the ascent
        EXPECT_EQ(canvas.Rgb(3, 11), 0u);                  // below the cell
        EXPECT_EQ(canvas.Rgb(10, 1), 0u);                  // after the text
        EXPECT_TRUE(canvas.GuardsIntact());
    }
}

TEST_F(NullGdiTest, AdvancesRightToLeftAndDoubleByteCharacters)
{
    GdiCanvas canvas(24, 10);
    HDC dc = &canvas.dc;
    SelectObject(dc, Font());
    SetTextColor(dc, kRed);
    SetBkMode(dc, TRANSPARENT);
    // Given advances replace the font's own width of 4 and add up to 3 + 9 = 12.
    const INT dx[] = {3, 9};
    ASSERT_TRUE(ExtTextOutA(dc, 0, 0, ETO_RTLREADING, nullptr, "ab", 2, dx));
    // Right to left within the same 12 pixels: "a" at 12 - 3, "b" at 0.
    EXPECT_EQ(canvas.Rgb(9, 0), 0xFF0000u);
    EXPECT_EQ(canvas.Rgb(0, 0), 0xFF0000u);
    // The advance moves the next character but doesn't stretch the box: "b" has 9 pixels of room
    // and still draws x 0..2.
    EXPECT_EQ(canvas.Rgb(5, 0), 0u);
    ASSERT_EQ(fonts.engine.textOuts.size(), 1u);
    EXPECT_EQ(fonts.engine.textOuts[0].options, ETO_RTLREADING);
    // The engine gets the advances in the caller's order, not reversed for right to left.
    EXPECT_EQ(fonts.engine.textOuts[0].dx, (std::vector<int>{3, 9}));

    // A double-byte character takes the advances of both its bytes.
    fonts.engine.metrics.widths[0x82A0] = 6;
    SelectObject(dc, Font(SHIFTJIS_CHARSET));
    SIZE size{};
    // The literal is in two pieces because "a" is a hex digit and would otherwise be read as part
    // of the \xA0 escape.
    ASSERT_TRUE(GetTextExtentPoint32A(dc,
                                      "\x82\xA0"
                                      "a",
                                      3, &size));
    // Three bytes but two characters: 6 for 0x82A0 and 4 for "a".
    EXPECT_EQ(size.cx, 10);
    ABC abc[2]{};
    // The range is in double-byte codes. 0x82A1 has no width of its own set, so it takes the
    // common 4.
    ASSERT_TRUE(GetCharABCWidthsA(dc, 0x82A0, 0x82A1, abc));
    EXPECT_EQ(abc[0].abcB, 6u);
    EXPECT_EQ(abc[1].abcB, 4u);
}

TEST_F(NullGdiTest, PlacementGivesOneGlyphPerCharacterInOrder)
{
    GdiCanvas canvas(8, 8);
    HDC dc = &canvas.dc;
    fonts.engine.metrics.widths[0x82A0] = 6;
    SelectObject(dc, Font(SHIFTJIS_CHARSET));
    // One entry per byte of the string, unlike dx and glyphs, which have one per glyph; all have
    // room for the 4 bytes.
    UINT order[4]{};
    int dx[4]{};
    WCHAR glyphs[4]{};
    GCP_RESULTSA r{};
    r.lStructSize = sizeof r;
    r.lpOrder = order;
    r.lpDx = dx;
    r.lpGlyphs = glyphs;
    // Goes in as the room in the arrays and comes back as the number of glyphs written, 3 here.
    r.nGlyphs = 4;
    const DWORD result = GetCharacterPlacementA(dc,
                                                "a\x82\xA0"
                                                "b",
                                                4, 0, &r, GCP_CLASSIN);
    // The result packs the extent: width 4 + 6 + 4 = 14 in the low word, height 10 in the high
    // word.
    EXPECT_EQ(result & 0xFFFF, 14u);
    EXPECT_EQ(result >> 16, 10u);
    EXPECT_EQ(r.nGlyphs, 3u);
    // Both bytes of 0x82A0 point to glyph 1, so bytes 0, 1, 2, 3 give 0, 1, 1, 2.
    EXPECT_EQ(std::vector<UINT>(order, order + 4), (std::vector<UINT>{0, 1, 1, 2}));
    EXPECT_EQ(std::vector<int>(dx, dx + 3), (std::vector<int>{4, 6, 4}));
    // With the null engine a glyph index is the character code itself, which makes it easy to
    // check.
    EXPECT_EQ(glyphs[1], 0x82A0);
    // The glyphs draw through ETO_GLYPH_INDEX with their advances.
    EXPECT_TRUE(
        ExtTextOutA(dc, 0, 0, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCSTR>(glyphs), r.nGlyphs, dx));
    ASSERT_EQ(fonts.engine.textOuts.size(), 1u);
    // The engine is handed the glyph array as bytes: 3 glyphs of 2 bytes each.
    EXPECT_EQ(fonts.engine.textOuts[0].text.size(), 6u);
}

TEST_F(NullGdiTest, JustificationWidensBreakCharacters)
{
    GdiCanvas canvas(8, 8);
    HDC dc = &canvas.dc;
    SelectObject(dc, Font());
    SIZE size{};
    // 5 extra pixels over 2 spaces don't divide evenly, yet the whole 5 must appear in the extent:
    // 20 + 5 = 25.
    ASSERT_TRUE(SetTextJustification(dc, 5, 2));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "a b c", 5, &size));
    EXPECT_EQ(size.cx, 5 * 4 + 5);
    // The setting stays with the context until it is cleared, so the same string must measure 20
    // again.
    ASSERT_TRUE(SetTextJustification(dc, 0, 0));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "a b c", 5, &size));
    EXPECT_EQ(size.cx, 20);
}

TEST_F(NullGdiTest, TextOutsideTheSurfaceIsClipped)
{
    for (const GdiPixelFormat& format : {kGdi565, kGdi888, kGdi8888})
    {
        GdiCanvas canvas(6, 5, format);
        HDC dc = &canvas.dc;
        SelectObject(dc, Font());
        SetBkColor(dc, kBlue);
        // The text is 12 x 10 on a 6 x 5 surface: over the top left corner, over the bottom right
        // one, wholly to the left and wholly below. Each call must succeed even when nothing is
        // visible.
        for (POINT at : {POINT{-3, -3}, POINT{4, 2}, POINT{-100, 0}, POINT{0, 100}})
            EXPECT_TRUE(ExtTextOutA(dc, at.x, at.y, 0, nullptr, "abc", 3, nullptr));
        EXPECT_TRUE(canvas.GuardsIntact()) << format.name;

        GdiCanvas clipped(6, 5, format);
        HDC cdc = &clipped.dc;
        SelectObject(cdc, Font());
        SetTextColor(cdc, RGB(0, 255, 0));
        SetBkColor(cdc, kRed);
        // Right and bottom are exclusive, so only x 1..2 and y 1..2 may change. Without the clip
        // (3, 1) would be red background and (1, 3) green box, so the zeros below prove it works.
        const RECT clip{1, 1, 3, 3};
        EXPECT_TRUE(ExtTextOutA(cdc, 0, 0, ETO_CLIPPED, &clip, "abc", 3, nullptr));
        EXPECT_EQ(clipped.Rgb(0, 0), 0u) << format.name;
        EXPECT_EQ(clipped.Rgb(1, 1), 0x00FF00u) << format.name;
        EXPECT_EQ(clipped.Rgb(2, 2), 0x00FF00u) << format.name;
        EXPECT_EQ(clipped.Rgb(3, 1), 0u) << format.name;
        EXPECT_EQ(clipped.Rgb(1, 3), 0u) << format.name;
        EXPECT_TRUE(clipped.GuardsIntact()) << format.name;
    }
}

TEST_F(NullGdiTest, ABytePastTheCodePageDrawsTheDefaultGlyph)
{
    GdiCanvas canvas(8, 10);
    HDC dc = &canvas.dc;
    // The default glyph is a hollow box with its own width. An ordinary box would fill x 0..2, so
    // an empty pixel at (2, 3) tells the two apart.
    fonts.engine.metrics.defaultWidth = 6;
    fonts.engine.metrics.missing.insert(0x81);
    SelectObject(dc, Font());
    SetTextColor(dc, kRed);
    SetBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOutA(dc, 0, 0, 0, nullptr, "\x81", 1, nullptr));
    EXPECT_EQ(canvas.Rgb(0, 0), 0xFF0000u); // the outline
    EXPECT_EQ(canvas.Rgb(2, 3), 0u);        // its inside
}

TEST(GdiFontFiles, WindowsFolderCopiesAndFontResources)
{
    CScopedNullFontEngine fonts;
    // The process id keeps test runs that go on at the same time out of each other's folders.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("halcyte-gdi-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    SetHostWindowsDirectory((root / "Windows").string());
    char folder[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(folder, sizeof folder), 0u);
    EXPECT_EQ(std::string(folder), (root / "Windows").string());
    // The test deleted the root and doesn't make this folder itself, so the host calls above must
    // have created it.
    EXPECT_TRUE(std::filesystem::is_directory(root / "Windows" / "fonts"));
    EXPECT_EQ(GetWindowsDirectoryA(folder, 2),
              (root / "Windows").string().size() + 1); // too small: the size needed

    // A stream doesn't create folders, so this relies on the root existing by now. The temporary
    // stream closes at the end of the statement, before the copy reads the file.
    std::ofstream(root / "face.ttf") << "not really a font";
    const std::string copy = std::string(folder) + "\\fonts\\face.ttf"; // Windows separators are taken
    // The last argument is "fail if it exists": FALSE makes the copy, then TRUE refuses because
    // the copy is there.
    EXPECT_TRUE(CopyFileA((root / "face.ttf").c_str(), copy.c_str(), FALSE));
    EXPECT_FALSE(CopyFileA((root / "face.ttf").c_str(), copy.c_str(), TRUE));
    EXPECT_EQ(AddFontResourceA(copy.c_str()), 1);
    // The null engine takes a file that is no font, and records it under the host's path rather
    // than the one with backslashes.
    EXPECT_EQ(fonts.engine.fontFiles.count((root / "Windows" / "fonts" / "face.ttf").string()), 1u);
    EXPECT_TRUE(RemoveFontResourceA(copy.c_str()));
    // One add allows one remove; the second finds nothing to take away.
    EXPECT_FALSE(RemoveFontResourceA(copy.c_str()));
    EXPECT_TRUE(DeleteFileA(copy.c_str()));
    EXPECT_FALSE(DeleteFileA(copy.c_str()));
    SetHostWindowsDirectory("");
    std::filesystem::remove_all(root);
}

TEST(GdiRegistry, StringValuesUnderTheFontsKey)
{
    // Starts from a fresh registry, so values set elsewhere in the process can't change the
    // results.
    HostResetRegistry();
    HKEY key = nullptr;
    // The key is opened, not created, so it has to be there right after a reset. Its path is
    // written in lower case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\microsoft\\windows nt\\currentversion\\fonts", 0,
                            KEY_WRITE, &key),
              ERROR_SUCCESS);
    const char value[] = "face.ttf";
    // The size counts the closing zero, 9 bytes in all, which is why the value reads back as a
    // whole C string below.
    EXPECT_EQ(
        RegSetValueExA(key, "Face (TrueType)", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value),
        ERROR_SUCCESS);
    // 4 bytes are too few for the 9 stored, so the query fails but reports the size needed. The
    // name in capitals still finds the value.
    char read[4];
    DWORD size = sizeof read;
    EXPECT_EQ(
        RegQueryValueExA(key, "FACE (TRUETYPE)", nullptr, nullptr, reinterpret_cast<BYTE*>(read), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof value);
    char whole[16];
    // The size is both input and output and holds 9 after the failed query, so it must be set to
    // the new buffer's size.
    size = sizeof whole;
    EXPECT_EQ(
        RegQueryValueExA(key, "Face (TrueType)", nullptr, nullptr, reinterpret_cast<BYTE*>(whole), &size),
        ERROR_SUCCESS);
    EXPECT_STREQ(whole, "face.ttf");
    EXPECT_EQ(RegDeleteValueA(key, "Face (TrueType)"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Face (TrueType)"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    HKEY missing = nullptr;
    // Opening a key that doesn't exist fails and doesn't make one.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Nothing", 0, KEY_READ, &missing),
              ERROR_FILE_NOT_FOUND);
    HostResetRegistry();
}

// The real engine: FreeType over the Liberation fonts.
class RealGdiTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (HFONT f : made)
            DeleteObject(f);
    }
    // Positive heights ask for the cell and negative ones for the em. The handle is kept for
    // TearDown, so a loop may ask for many fonts.
    HFONT Font(int height, int weight = FW_NORMAL, DWORD quality = ANTIALIASED_QUALITY,
               DWORD charSet = ANSI_CHARSET)
    {
        HFONT f =
            CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, charSet, 0, 0, quality, VARIABLE_PITCH, "Arial");
        made.push_back(f);
        return f;
    }
    std::vector<HFONT> made;
};

TEST_F(RealGdiTest, PositiveHeightsAreTheCellHeight)
{
    GdiCanvas canvas(4, 4);
    HDC dc = &canvas.dc;
    for (int height = 12; height <= 30; ++height)
    {
        HFONT font = Font(height);
        ASSERT_NE(font, nullptr);
        SelectObject(dc, font);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(dc, &tm));
        EXPECT_EQ(tm.tmHeight, height);
        // The parts are rounded but must still add up to the height: at 12 the ascent is 9.7, so
        // 10, which leaves 2 for the descent.
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, height);
        // Liberation Sans has Arial's Windows metrics: ascent 1854 and
        // descent 434 of 2048 units.
        EXPECT_NEAR(tm.tmAscent, height * 1854.0 / 2288.0, 0.51) << height;
        EXPECT_GT(tm.tmAveCharWidth, 0);
        EXPECT_EQ(tm.tmBreakChar, ' ');
        EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
    }
    // A negative height is the em: the cell is taller.
    SelectObject(dc, Font(-20));
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    // The ascent is 18.1, so 18, and the descent 4.2, so 4.
    EXPECT_EQ(tm.tmHeight, 22); // 20 x 2288 / 2048, each part rounded
}

TEST_F(RealGdiTest, BoldIsTheBoldFace)
{
    GdiCanvas canvas(4, 4);
    HDC dc = &canvas.dc;
    SIZE regular{}, bold{};
    SelectObject(dc, Font(20));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "Halcyte engine", 14, &regular));
    SelectObject(dc, Font(20, FW_BOLD));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "Halcyte engine", 14, &bold));
    // The same text at the same height is wider in bold; falling back to the regular face would
    // make the two equal.
    EXPECT_GT(bold.cx, regular.cx);
    EXPECT_EQ(bold.cy, 20);
    // Widths add up: the extent is the sum of A + B + C.
    ABC abc[2]{};
    ASSERT_TRUE(GetCharABCWidthsA(dc, 'H', 'I', abc));
    SIZE two{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "HI", 2, &two));
    // A and C are signed and may be negative, while B is unsigned; the casts keep the sum in
    // signed arithmetic.
    EXPECT_EQ(two.cx,
              abc[0].abcA + int(abc[0].abcB) + abc[0].abcC + abc[1].abcA + int(abc[1].abcB) + abc[1].abcC);
}

TEST_F(RealGdiTest, BytesReachGlyphsThroughTheFontsCodePage)
{
    GdiCanvas canvas(4, 4);
    HDC dc = &canvas.dc;
    // 0xE0 is "à" in 1252 and "а" (Cyrillic) in 1251; 0x98 is no character of 1251.
    ABC western{}, cyrillic{}, none{}, unknown{};
    SelectObject(dc, Font(24));
    ASSERT_TRUE(GetCharABCWidthsA(dc, 0xE0, 0xE0, &western));
    SelectObject(dc, Font(24, FW_NORMAL, ANTIALIASED_QUALITY, RUSSIAN_CHARSET));
    ASSERT_TRUE(GetCharABCWidthsA(dc, 0xE0, 0xE0, &cyrillic));
    ASSERT_TRUE(GetCharABCWidthsA(dc, 0x98, 0x98, &none));
    // A control character stands in as a second byte without a glyph, to compare with 0x98.
    ASSERT_TRUE(GetCharABCWidthsA(dc, 0x01, 0x01, &unknown));
    EXPECT_GT(western.abcB, 0u);
    EXPECT_GT(cyrillic.abcB, 0u);
    // Both missing characters are the default glyph.
    EXPECT_EQ(none.abcB, unknown.abcB);
    // The full advance is compared too, since two different glyphs could share the same B.
    EXPECT_EQ(none.abcA + int(none.abcB) + none.abcC, unknown.abcA + int(unknown.abcB) + unknown.abcC);
}

struct GoldenCase
{
    // Names both the golden picture, as in "text-565-mono", and the test, so it must be unique
    // among the cases.
    const char* name;
    GdiPixelFormat format;
    DWORD quality;
};

class RealGdiGolden : public RealGdiTest, public ::testing::WithParamInterface<GoldenCase>
{
};

TEST_P(RealGdiGolden, OneWordAsDrawn)
{
    const GoldenCase& c = GetParam();
    GdiCanvas canvas(60, 20, c.format, 0x40);
    HDC dc = &canvas.dc;
    SelectObject(dc, Font(16, FW_NORMAL, c.quality));
    SetTextColor(dc, RGB(255, 240, 0));
    SetBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(ExtTextOutA(dc, 2, 1, 0, nullptr, "Halcyte", 7, nullptr));
    // The second word is drawn opaque, so one picture covers both background modes: the first word
    // leaves the canvas showing between its strokes, the second fills its cells.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 128));
    SetTextColor(dc, RGB(255, 255, 255));
    ASSERT_TRUE(ExtTextOutA(dc, 40, 4, 0, nullptr, "\xE9t\xE9", 3, nullptr)); // "été" in 1252
    EXPECT_TRUE(canvas.GuardsIntact());
    EXPECT_TRUE(
        golden::Matches(std::string("text-") + c.name, canvas.Picture(), canvas.Width(), canvas.Height()));
}

// Each of the four pixel formats runs with and without smoothing, since the two qualities put
// different pixels on the surface.
INSTANTIATE_TEST_SUITE_P(PixelFormats, RealGdiGolden,
                         ::testing::Values(GoldenCase{"565-mono", kGdi565, NONANTIALIASED_QUALITY},
                                           GoldenCase{"565-smooth", kGdi565, ANTIALIASED_QUALITY},
                                           GoldenCase{"555-mono", kGdi555, NONANTIALIASED_QUALITY},
                                           GoldenCase{"555-smooth", kGdi555, ANTIALIASED_QUALITY},
                                           GoldenCase{"888-mono", kGdi888, NONANTIALIASED_QUALITY},
                                           GoldenCase{"888-smooth", kGdi888, ANTIALIASED_QUALITY},
                                           GoldenCase{"8888-mono", kGdi8888, NONANTIALIASED_QUALITY},
                                           GoldenCase{"8888-smooth", kGdi8888, ANTIALIASED_QUALITY}),
                         [](const auto& info)
                         {
                             // GoogleTest takes only letters, digits and underscores in test
                             // names, so "565-mono" runs as "565_mono" while its golden picture
                             // keeps the hyphen.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == '-')
                                     ch = '_';
                             return n;
                         });

TEST_F(RealGdiTest, FontFilesBecomeFaces)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("halcyte-gdi-real-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    const std::filesystem::path source = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
    // The real engine needs a real font file, so a machine without this package skips the test
    // instead of failing it.
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    const std::filesystem::path copy = root / "Mono.ttf";
    ASSERT_TRUE(CopyFileA(source.c_str(), copy.c_str(), FALSE));
    // The answer is the number of fonts added, 1 for this file, and as with the null engine one
    // add allows one remove.
    EXPECT_EQ(AddFontResourceA(copy.c_str()), 1);
    EXPECT_TRUE(RemoveFontResourceA(copy.c_str()));
    EXPECT_FALSE(RemoveFontResourceA(copy.c_str()));
    std::filesystem::remove_all(root);
}
} // namespace
