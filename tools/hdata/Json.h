#pragma once
// The tool's JSON: the values level-build and level-dump read and write,
// and the reader the glTF index check takes a file's own JSON through.
#include "host/Types.h"

#include <ostream>
#include <string>
#include <vector>

struct JsonValue
{
    enum class Type
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text; // strings; numbers keep their source text here
    std::vector<JsonValue> items;
    // An object's members in order: keys[i] names values[i].
    std::vector<std::string> keys;
    std::vector<JsonValue> values;

    static JsonValue String(const std::string& s);
    static JsonValue Number(double value, const std::string& text);
    static JsonValue Integer(i64 value);
    static JsonValue Float(float value);
    static JsonValue Bool(bool value);
    static JsonValue Array();
    static JsonValue Object();
    JsonValue& Add(const std::string& key, JsonValue value);
    const JsonValue* Find(const std::string& key) const;
};

// What a reader other than level-build takes beyond the default rules,
// which are level-build's: \u escapes of bytes only (\u00XX gives the byte
// XX, since level names are bytes), 64 levels of nesting, a key given twice
// refused.
struct JsonRules
{
    // \u escapes of any character (a pair for one past \uffff) as UTF-8.
    bool utf8Escapes = false;
    int maxDepth = 64;
    // A key given twice taken, Find giving its first value.
    bool repeatedKeys = false;
};

// False with a message naming the line on a text that is not JSON.
bool ParseJson(const std::string& text, JsonValue& out, std::string& error, const JsonRules& rules = {});
// Two-space indents, one member or element a line; empty arrays as [].
void WriteJson(const JsonValue& value, std::ostream& out);
