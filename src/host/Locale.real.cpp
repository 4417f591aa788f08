// The real keyboard layout and local time: the layout is the language of
// the process locale (LC_ALL, else LC_CTYPE, else LANG, as the C library
// chooses the character-type category), the time the system clock in the
// local time zone.
#include "host/Locale.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <sys/time.h>

namespace
{
const char* LocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return nullptr;
}

class CRealHostLocale final : public CHostLocale
{
public:
    bool SetProcessLocale(const char* name) override
    {
        if (!name || !std::setlocale(LC_ALL, name))
            return false;
        std::setlocale(LC_NUMERIC, "C");
        return true;
    }

    WORD KeyboardLanguage() override { return LanguageIdFromLocaleName(LocaleName()); }

    SYSTEMTIME LocalTime() override
    {
        timeval now{};
        gettimeofday(&now, nullptr);
        std::tm local{};
        const std::time_t seconds = now.tv_sec;
        localtime_r(&seconds, &local);
        SYSTEMTIME t;
        t.wYear = static_cast<WORD>(local.tm_year + 1900);
        t.wMonth = static_cast<WORD>(local.tm_mon + 1);
        t.wDayOfWeek = static_cast<WORD>(local.tm_wday);
        t.wDay = static_cast<WORD>(local.tm_mday);
        t.wHour = static_cast<WORD>(local.tm_hour);
        t.wMinute = static_cast<WORD>(local.tm_min);
        t.wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
        t.wMilliseconds = static_cast<WORD>(now.tv_usec / 1000);
        return t;
    }
};
} // namespace

CHostLocale& CreateRealHostLocale()
{
    static CRealHostLocale real;
    return real;
}
