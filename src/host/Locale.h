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
};

CHostLocale& GetHostLocale();
// Installs `locale` (null restores the real one); returns the previous one.
CHostLocale* SetHostLocale(CHostLocale* locale);

// The layout handle: its low word is the language identifier (the device
// part, the high word, repeats it as Windows does for a plain layout). The
// thread argument is not used: every thread has the process's layout.
HKL GetKeyboardLayout(DWORD thread);
void GetLocalTime(SYSTEMTIME* time);

// The Windows language identifier of a POSIX locale name ("fr_BE.UTF-8",
// "de_CH", "fr"): language and territory as Windows numbers them, the
// language's main country when the territory is absent or unknown, and
// 0x0409 for "C", "POSIX", an empty name or an unknown language.
WORD LanguageIdFromLocaleName(const char* name);
