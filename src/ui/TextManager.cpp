/*
 * Turns a font selected into a device context into a line-break rule, a renderer and layout flags,
 * and also holds the library's version check, error texts and font file installation. Select reads
 * the font's metrics, maps its character set to a language number and builds the matching objects
 * from that number. CheckVersion must run first: it sets the one platform flag that later steers a
 * renderer choice, the fonts registry key and the installation folder. Until then the flag is
 * false.
 */
#include "ui/TextManager.h"

#include "host/MessageBox.h"
#include "host/Module.h"
#include "host/Registry.h"

#include <cstdio>
#include <cstring>

namespace
{
const char* const kBanner = "Velk Text Library Version 2.58.01";
// Set by CheckVersion: the system is of the Windows NT family.
bool s_WindowsNT = false;
// Each GetErrorText call overwrites this buffer, so a returned pointer holds its text only until
// the next call.
char s_ErrorText[512];

struct CharSetLanguage
{
    u32 charSet;
    TextLanguage language;
};
// Each character set appears once, so the order of entries does not matter. Languages 1 to 7 have
// their own cases in Select; 8 to 15 fall to its default, as does 0 for an unlisted set.
constexpr CharSetLanguage kLanguages[] = {
    {ANSI_CHARSET, 8},        {SHIFTJIS_CHARSET, 1},    {HANGUL_CHARSET, 4},      {JOHAB_CHARSET, 9},
    {GB2312_CHARSET, 2},      {CHINESEBIG5_CHARSET, 3}, {GREEK_CHARSET, 10},      {TURKISH_CHARSET, 11},
    {VIETNAMESE_CHARSET, 12}, {HEBREW_CHARSET, 5},      {ARABIC_CHARSET, 6},      {BALTIC_CHARSET, 15},
    {RUSSIAN_CHARSET, 14},    {THAI_CHARSET, 7},        {EASTEUROPE_CHARSET, 13},
};
} // namespace

TextLanguage TextLanguageOfCharSet(u32 charSet)
{
    for (const CharSetLanguage& e : kLanguages)
        if (e.charSet == charSet)
            return e.language;
    return 0;
}

TextFontDesc::TextFontDesc() = default;
TextFontDesc::~TextFontDesc() = default;

HFONT TextFontDesc::CreateFontHandle()
{
    return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                       outPrecision, clipPrecision, quality, pitchAndFamily, faceName);
}

// GDI reports metrics for the selected font only, so the font is selected for the query and the
// earlier object put back. If the query fails, the fields keep their previous values, language
// included.
void TextFontDesc::ReadMetrics(HDC dc)
{
    HGDIOBJ before = SelectObject(dc, font);
    TEXTMETRICA tm{};
    if (GetTextMetricsA(dc, &tm))
    {
        breakChar = tm.tmBreakChar;
        lineHeight = tm.tmHeight;
        averageWidth = tm.tmAveCharWidth;
        language = TextLanguageOfCharSet(tm.tmCharSet);
    }
    if (before)
        SelectObject(dc, before);
}

HGDIOBJ TextFontDesc::Select(HDC dc, HFONT newFont)
{
    HGDIOBJ previous = SelectObject(dc, newFont);
    doubleByte = 0;
    bool changed = false;
    // Dropping the renderer here lets the cases below build a new one, since they create it only
    // when it is absent. With the same handle it survives, even if the forced language has
    // changed; the break rule is rebuilt either way.
    if (newFont != font)
    {
        renderer.reset();
        changed = true;
    }
    font = newFont;
    // Needs the font field assigned just above, and must precede the choice below, which uses the
    // language it reads.
    ReadMetrics(dc);
    rightToLeft = 0;
    stripBreaks = 0;
    breakRule.reset();

    // The forced language counts one above the font's languages.
    const int choice = forcedLanguage ? forcedLanguage - 1 : language;
    // With forcedLanguage 0, a SHIFTJIS_CHARSET font gives language 1 and takes case 1. A forced 2
    // also gives 1 whatever the font, and a forced 1 gives 0, the default case.
    switch (choice)
    {
    case 1:
        breakRule = std::make_unique<JapaneseBreakRule>(this);
        if (!renderer)
            renderer = std::make_unique<GdiTextRenderer>(this);
        doubleByte = 1;
        break;
    case 2:
    case 3:
    case 4:
        if (choice == 2)
            breakRule = std::make_unique<SimplifiedChineseBreakRule>(this);
        else if (choice == 3)
            breakRule = std::make_unique<TraditionalChineseBreakRule>(this);
        else
            breakRule = std::make_unique<KoreanBreakRule>(this);
        if (!renderer)
            renderer = std::make_unique<PlacementTextRenderer>(this);
        doubleByte = 1;
        break;
    case 5:
        breakRule = std::make_unique<WesternBreakRule>(this);
        if (!renderer)
        {
            // Depends on the flag from CheckVersion; a font selected before that call takes the
            // other branch.
            if (s_WindowsNT)
                renderer = std::make_unique<GdiTextRenderer>(this);
            else
                renderer = std::make_unique<ExtentTextRenderer>(this);
        }
        rightToLeft = 1;
        break;
    case 6:
        breakRule = std::make_unique<WesternBreakRule>(this);
        if (!renderer)
            renderer = std::make_unique<PlacementTextRenderer>(this);
        rightToLeft = 1;
        break;
    case 7:
        breakRule = std::make_unique<WesternBreakRule>(this);
        if (!renderer)
            renderer = std::make_unique<PlacementTextRenderer>(this);
        stripBreaks = 1;
        break;
    default:
        breakRule = std::make_unique<WesternBreakRule>(this);
        if (!renderer)
            renderer = std::make_unique<GdiTextRenderer>(this);
        break;
    }
    // Runs last because the renderer exists only after the switch, and by then the metrics and
    // flags are set too.
    if (changed)
        renderer->Prepare(dc);
    return previous;
}

TextManager::TextManager() = default;

// The renderer and break rule were given a pointer to m_Font, so they are released while it is
// still whole.
TextManager::~TextManager()
{
    m_Paragraphs.clear();
    m_Font.renderer.reset();
    m_Font.breakRule.reset();
}

// A version mismatch only warns and the check goes on; the result depends solely on reading the
// system version.
bool TextManager::CheckVersion(int headerVersion)
{
    if (headerVersion != kTextLibraryVersion)
    {
        char text[512];
        std::snprintf(
            text, sizeof text,
            "VELKTD.H reports to be at version %d\nand LIBRARY indicates version %d.\nCheck out for "
            "updated library\nat technical direction offices.\n",
            headerVersion, kTextLibraryVersion);
        MessageBoxA(nullptr, text, "WARNING...", MB_OK);
    }
    m_Banner = kBanner;
    OSVERSIONINFOA version{};
    // GetVersionExA fails unless the structure's size is filled in beforehand.
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version))
        return false;
    s_WindowsNT = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    return true;
}

const char* TextManager::GetErrorText(int code, int)
{
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "VelkText Manager Error %4d\t", code);
    const char* message = "%sUndefined error.";
    switch (code)
    {
    case kTextErrorNoText:
        message = "%sNo text is defined to be displayed.";
        break;
    case kTextErrorRunLength:
        message = "%sProblem with hline adding. Contact DT";
        break;
    case kTextErrorRangeLength:
        message = "%sProblem with cap computing. Contact DT.";
        break;
    case kTextErrorMeasure:
        message = "%sProblem with line size computaing. Contact DT.";
        break;
    default:
        break;
    }
    // The message tables carry one %s: the prefix.
    const char* at = std::strstr(message, "%s");
    // Skips the two characters of the marker and puts the prefix in their place, so every message
    // must contain the marker and start with it. Code -7425 gives "VelkText Manager Error -7425",
    // a tab, then the message.
    std::snprintf(s_ErrorText, sizeof s_ErrorText, "%s%s", prefix, at + 2);
    return s_ErrorText;
}

namespace
{
// The fonts key of the system's family.
std::string FontsKey()
{
    return std::string("Software\\Microsoft\\Windows") + (s_WindowsNT ? " NT" : "") +
           "\\CurrentVersion\\Fonts";
}

// The installed copy of `path`: the Windows folder's fonts folder (system on
// Windows NT) and the file's name and extension.
bool Destination(const char* path, std::string& copy, std::string& fileName)
{
    // Ends just past the last separator: "c:\tmp\a.ttf" leaves "a.ttf". A path ending in a
    // separator leaves nothing and is refused.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    if (!*name)
        return false;
    char folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(folder, sizeof folder);
    // On success the length excludes the terminator; a value at or above the buffer size means the
    // folder did not fit.
    if (length == 0 || length >= sizeof folder)
        return false;
    fileName = name;
    copy = std::string(folder) + (s_WindowsNT ? "\\system" : "\\fonts") + "\\" + fileName;
    return true;
}
} // namespace

bool InstallFontFile(const char* path, bool registerIt, const char* displayName)
{
    if ((registerIt && !displayName) || !path)
        return false;
    std::string copy, fileName;
    if (!Destination(path, copy, fileName))
        return false;
    // FALSE lets the copy replace a file of the same name.
    if (!CopyFileA(path, copy.c_str(), FALSE))
        return false;
    if (!AddFontResourceA(copy.c_str()))
        return false;
    if (registerIt)
    {
        HKEY key = nullptr;
        // Registration is best effort: if the key cannot be opened, the installation still
        // succeeds.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, FontsKey().c_str(), 0, KEY_WRITE, &key) == ERROR_SUCCESS)
        {
            // The stored value is the bare file name, and its size counts the terminating null:
            // "a.ttf" is written as 6 bytes.
            RegSetValueExA(key, displayName, 0, REG_SZ, reinterpret_cast<const BYTE*>(fileName.c_str()),
                           static_cast<DWORD>(fileName.size() + 1));
            RegCloseKey(key);
        }
    }
    PostMessageA(nullptr, WM_FONTCHANGE, 0, 0);
    return true;
}

// Only the file name in the path matters, so the path given at installation finds the same copy. A
// null displayName leaves the registry alone.
bool UninstallFontFile(const char* path, const char* displayName)
{
    if (!path)
        return false;
    std::string copy, fileName;
    if (!Destination(path, copy, fileName))
        return false;
    // Comes before the deletion, since Windows can refuse to delete a font file that is still
    // loaded.
    RemoveFontResourceA(copy.c_str());
    if (displayName)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, FontsKey().c_str(), 0, KEY_WRITE, &key) == ERROR_SUCCESS)
        {
            RegDeleteValueA(key, displayName);
            RegCloseKey(key);
        }
    }
    PostMessageA(nullptr, WM_FONTCHANGE, 0, 0);
    // The result reports the deletion alone; the earlier steps may fail without changing it.
    return DeleteFileA(copy.c_str()) != FALSE;
}
