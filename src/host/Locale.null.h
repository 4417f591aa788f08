#pragma once
// The null keyboard layout and local time for tests: both are fields.
#include "host/Locale.h"

class CNullHostLocale : public CHostLocale
{
public:
    WORD language = 0x0409;
    SYSTEMTIME time;

    WORD KeyboardLanguage() override { return language; }
    SYSTEMTIME LocalTime() override { return time; }
};

// Installs a null locale for the lifetime of the scope.
class CScopedNullLocale
{
public:
    CScopedNullLocale() : m_Previous(SetHostLocale(&locale)) {}
    ~CScopedNullLocale() { SetHostLocale(m_Previous); }
    CScopedNullLocale(const CScopedNullLocale&) = delete;
    CScopedNullLocale& operator=(const CScopedNullLocale&) = delete;
    CNullHostLocale locale;

private:
    CHostLocale* m_Previous;
};
