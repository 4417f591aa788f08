#pragma once
// The calling thread's keyboard layout and the local time, as the Win32
// calls the engine uses give them.
//
// One implementation is current at a time: the real one (the default) reads
// the process locale and the system clock; tests install a CNullHostLocale
// (host/Locale.null.h) with SetHostLocale and set both.
#include "host/Win32Types.h"

using HKL = void*;

// Win32's broken-down local time: the month counts from 1, the day of the
// week from Sunday as 0.
struct SYSTEMTIME
{
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

class CHostLocale
{
public:
    virtual ~CHostLocale() = default;
    // The Windows language identifier of the keyboard layout (0x040C French,
    // 0x0409 United States English, ...).
    virtual WORD KeyboardLanguage() = 0;
    virtual SYSTEMTIME LocalTime() = 0;
    // Makes the C library locale `name` (a glibc name) current for all
    // categories; false, nothing changed, when it is not installed.
    virtual bool SetProcessLocale(const char* name) = 0;
};

CHostLocale& GetHostLocale();
// Installs `locale` (null restores the real one); returns the previous one.
CHostLocale* SetHostLocale(CHostLocale* locale);

// The layout handle: its low word is the language identifier (the device
// part, the high word, repeats it as Windows does for a plain layout). The
// thread argument is not used: every thread has the process's layout.
HKL GetKeyboardLayout(DWORD thread);
void GetLocalTime(SYSTEMTIME* time);

// The C library's setlocale for all categories with a Windows locale name
// ("French", "english-uk", "japanese", ..., any letter case): its glibc
// names are tried in turn (ll_CC.UTF-8, ll_CC.utf8, ll_CC, then the name
// itself as a locale alias) and the first one installed is made current.
// Returns that name, or null when none is installed: the locale then stays
// as it was, which the callers tolerate (texts keep their code page through
// _setmbcp). Numbers keep the "C" rules in every locale, so that files,
// saves and scripts read and write "0.5" the same everywhere.
const char* HostSetLocale(const char* windowsName);

// The Windows language identifier of a POSIX locale name ("fr_BE.UTF-8",
// "de_CH", "fr"): language and territory as Windows numbers them, the
// language's main country when the territory is absent or unknown, and
// 0x0409 for "C", "POSIX", an empty name or an unknown language.
WORD LanguageIdFromLocaleName(const char* name);
