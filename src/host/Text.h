#pragma once
// Text helpers shared by the platform layer and the engine.
#include <string_view>

// Compares two names without regard to ASCII letter case. Deliberately not
// locale-dependent: data names, settings keys and item names compare the same
// whatever locale the program runs in.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}
