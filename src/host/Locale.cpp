/*
 * Maps locale names between their POSIX and Windows forms and answers the Win32 layout and time
 * calls. GetKeyboardLayout, GetLocalTime and HostSetLocale go through the current CHostLocale,
 * which SetHostLocale swaps; LanguageIdFromLocaleName is a plain table lookup that does not depend
 * on it. HostSetLocale also keeps the name it last chose, which its callers receive as a pointer.
 */
#include "host/Locale.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
// Not owned: an installed locale must stay alive for as long as it is current.
CHostLocale* s_Current = nullptr;

struct LanguageRow
{
    const char* language;  // ISO 639-1, lower case
    const char* territory; // ISO 3166-1, upper case; null for the language's main country
    // For fr_BE, 0x080C is primary language 0x0C with sub-language 2, as 2 << 10 is 0x0800.
    WORD id;
};

// Windows language identifiers: primary language in bits 0-9, sub-language
// in bits 10-15. The row without a territory is the language's default.
constexpr LanguageRow kLanguages[] = {
    {"fr", nullptr, 0x040C}, {"fr", "FR", 0x040C},    {"fr", "BE", 0x080C},    {"fr", "CA", 0x0C0C},
    {"fr", "CH", 0x100C},    {"fr", "LU", 0x140C},    {"fr", "MC", 0x180C},

    {"en", nullptr, 0x0409}, {"en", "US", 0x0409},    {"en", "GB", 0x0809},    {"en", "AU", 0x0C09},
    {"en", "CA", 0x1009},    {"en", "NZ", 0x1409},    {"en", "IE", 0x1809},    {"en", "ZA", 0x1C09},

    {"de", nullptr, 0x0407}, {"de", "DE", 0x0407},    {"de", "CH", 0x0807},    {"de", "AT", 0x0C07},
    {"de", "LU", 0x1007},    {"de", "LI", 0x1407},

    {"it", nullptr, 0x0410}, {"it", "IT", 0x0410},    {"it", "CH", 0x0810},

    {"es", nullptr, 0x0C0A}, {"es", "ES", 0x0C0A},    {"es", "MX", 0x080A},    {"es", "AR", 0x2C0A},

    {"nl", nullptr, 0x0413}, {"nl", "NL", 0x0413},    {"nl", "BE", 0x0813},

    {"pt", nullptr, 0x0816}, {"pt", "PT", 0x0816},    {"pt", "BR", 0x0416},

    {"sv", nullptr, 0x041D}, {"sv", "SE", 0x041D},    {"sv", "FI", 0x081D},

    {"da", nullptr, 0x0406}, {"nb", nullptr, 0x0414}, {"nn", nullptr, 0x0814}, {"no", nullptr, 0x0414},
    {"fi", nullptr, 0x040B}, {"is", nullptr, 0x040F}, {"pl", nullptr, 0x0415}, {"cs", nullptr, 0x0405},
    {"sk", nullptr, 0x041B}, {"hu", nullptr, 0x040E}, {"ro", nullptr, 0x0418}, {"ru", nullptr, 0x0419},
    {"uk", nullptr, 0x0422}, {"el", nullptr, 0x0408}, {"tr", nullptr, 0x041F}, {"he", nullptr, 0x040D},
    {"ar", nullptr, 0x0401}, {"ja", nullptr, 0x0411}, {"ko", nullptr, 0x0412}, {"zh", nullptr, 0x0804},
    {"zh", "TW", 0x0404},    {"zh", "CN", 0x0804},    {"zh", "HK", 0x0C04},    {"ca", nullptr, 0x0403},
    {"eu", nullptr, 0x042D}, {"hr", nullptr, 0x041A}, {"sl", nullptr, 0x0424}, {"bg", nullptr, 0x0402},
};

constexpr WORD kDefaultLanguage = 0x0409;

// The Windows locale names the engine asks for, with their glibc base.
struct LocaleAlias
{
    // Must be lower case, because HostSetLocale lowers the requested name before comparing.
    const char* windowsName; // lower case
    const char* base;
};
constexpr LocaleAlias kLocaleAliases[] = {
    {"french", "fr_FR"},  {"english-uk", "en_GB"}, {"english-us", "en_US"},
    {"japanese", "ja_JP"}, {"russian", "ru_RU"},    {"german", "de_DE"},
    {"italian", "it_IT"},  {"spanish", "es_ES"},    {"hungarian", "hu_HU"},
};
} // namespace

CHostLocale& CreateRealHostLocale(); // Locale.real.cpp

CHostLocale& GetHostLocale()
{
    return s_Current ? *s_Current : CreateRealHostLocale();
}

CHostLocale* SetHostLocale(CHostLocale* locale)
{
    // Taken before the swap, so a scope can hand it back to undo its own installation.
    CHostLocale* previous = &GetHostLocale();
    s_Current = locale;
    return previous;
}

HKL GetKeyboardLayout(DWORD thread)
{
    (void)thread;
    const std::uintptr_t language = GetHostLocale().KeyboardLanguage();
    // Computed in uintptr_t because the result does not fit a WORD: French, 0x040C, becomes
    // 0x040C040C.
    return reinterpret_cast<HKL>(language | (language << 16));
}

void GetLocalTime(SYSTEMTIME* time)
{
    if (time)
        *time = GetHostLocale().LocalTime();
}

WORD LanguageIdFromLocaleName(const char* name)
{
    if (!name)
        return kDefaultLanguage;
    // language[_territory][.codeset][@modifier]
    std::string language;
    std::string territory;
    const char* p = name;
    // The cast matters, as isalpha is undefined for negative char values. Reading stops at the
    // first non-letter, so "fr_BE.UTF-8" yields "fr" here and "BE" below.
    while (*p && std::isalpha(static_cast<unsigned char>(*p)))
        language += static_cast<char>(std::tolower(static_cast<unsigned char>(*p++)));
    if (*p == '_')
    {
        ++p;
        while (*p && std::isalpha(static_cast<unsigned char>(*p)))
            territory += static_cast<char>(std::toupper(static_cast<unsigned char>(*p++)));
    }
    // Remembers the language's default row while the scan goes on for an exact territory: "fr_BE"
    // returns 0x080C, "fr_XX" ends with 0x040C. Zero means no default row was found.
    WORD fallback = 0;
    for (const LanguageRow& row : kLanguages)
    {
        if (language != row.language)
            continue;
        if (!row.territory)
            fallback = row.id;
        else if (territory == row.territory)
            return row.id;
    }
    return fallback ? fallback : kDefaultLanguage;
}

const char* HostSetLocale(const char* windowsName)
{
    // To the C library's setlocale an empty name means the environment's locale; here it is
    // refused.
    if (!windowsName || !*windowsName)
        return nullptr;
    std::string lower;
    for (const char* p = windowsName; *p; ++p)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    std::vector<std::string> candidates;
    for (const LocaleAlias& alias : kLocaleAliases)
        if (lower == alias.windowsName)
            for (const char* suffix : {".UTF-8", ".utf8", ""})
                candidates.push_back(std::string(alias.base) + suffix);
    // Comes last and keeps its original letter case: "French" is tried after fr_FR.UTF-8,
    // fr_FR.utf8 and fr_FR. A name without an alias has this one candidate.
    candidates.push_back(windowsName);
    // Static so that the returned pointer outlives the call; it holds until the next successful
    // call assigns a new name.
    static std::string chosen;
    for (const std::string& name : candidates)
        if (GetHostLocale().SetProcessLocale(name.c_str()))
        {
            chosen = name;
            return chosen.c_str();
        }
    return nullptr;
}
