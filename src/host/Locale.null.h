#pragma once
// The null keyboard layout and local time for tests: both are fields.
#include "host/Locale.h"

#include <set>
#include <string>
#include <vector>

class CNullHostLocale : public CHostLocale
{
public:
    WORD language = 0x0409;
    SYSTEMTIME time;

    WORD KeyboardLanguage() override { return language; }
    SYSTEMTIME LocalTime() override { return time; }
    // The glibc names this machine has; every name asked is recorded.
    std::set<std::string> installed;
    std::vector<std::string> localeCalls;
    std::string current = "C";
    bool SetProcessLocale(const char* name) override
    {
        localeCalls.push_back(name ? name : "");
        if (!name || !installed.count(name))
            return false;
        current = name;
        return true;
    }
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
