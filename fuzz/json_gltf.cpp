// The tools' JSON reader and the glTF index check on any bytes, in process.
// The first byte picks the reader: 0 level-build's JSON (the default
// rules), 1 the glTF rules (\u escapes as UTF-8, deep nesting, repeated
// keys), 2 the index check of a .gltf (whose buffer files read as the bytes
// after its first zero byte) or of a .glb. A text the reader takes, written
// again, reads back as the same value (the writer escapes bytes, so its
// text reads with byte escapes); a failed read says why.
#include "SeedCheck.h"
#include "hdata/GltfIndexes.h"
#include "hdata/Json.h"

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace
{
std::string Written(const JsonValue& value)
{
    std::ostringstream out;
    WriteJson(value, out);
    return out.str();
}

void Json(const std::string& text, const JsonRules& rules)
{
    JsonValue value;
    std::string error;
    if (!ParseJson(text, value, error, rules))
    {
        if (error.empty())
            __builtin_trap(); // a refusal names its cause
        return;
    }
    FuzzInputRead();
    const std::string first = Written(value);
    JsonValue again;
    const JsonRules written{false, rules.maxDepth, rules.repeatedKeys};
    if (!ParseJson(first, again, error, written) || Written(again) != first)
        __builtin_trap(); // what the writer wrote reads back as itself
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3)
    {
    case 0:
        Json(body, JsonRules{});
        break;
    case 1:
        Json(body, JsonRules{true, 512, true});
        break;
    default:
    {
        // A .glb (its magic first) holds its buffer and zero bytes.
        const std::size_t split = body.compare(0, 4, "glTF") == 0 ? std::string::npos : body.find('\0');
        const std::string file = body.substr(0, split);
        const std::string buffer = split == std::string::npos ? std::string() : body.substr(split + 1);
        const std::string mesh = GltfMeshOfIndexOutOfRange(
            file, [&](const std::string& uri) -> std::optional<std::string> {
                if (uri.empty())
                    return std::nullopt;
                return buffer;
            });
        if (!mesh.empty())
            FuzzInputRead();
        break;
    }
    }
    return 0;
}
