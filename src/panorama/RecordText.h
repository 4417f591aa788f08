#pragma once
// What the level tools show of the panorama library's item records: each
// field by name, its value a JSON text.
#include "graphics/Vector.h"

#include <cmath>
#include <cstdio>
#include <string>

// The text as a JSON string: quotes and backslashes escaped, control bytes
// as \u00XX, every other byte as it stands.
inline std::string RecordJsonText(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c < 0x20)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        }
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// A float as JSON: the shortest text that reads back the same value; a
// NaN or an infinity (JSON has neither) as null.
inline std::string RecordJsonNumber(float value)
{
    if (!std::isfinite(value))
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

inline std::string RecordJsonVector(const C3DVector& v)
{
    return "[" + RecordJsonNumber(v.x) + ", " + RecordJsonNumber(v.y) + ", " + RecordJsonNumber(v.z) + "]";
}
