/*
 * Reads a glTF's own vertex indexes to name a mesh whose faces point past its positions, and words
 * the fault when its JSON cannot be read. Both entry points pass the bytes through SplitGltf,
 * which parts the JSON from the binary buffer, and then parse the JSON under kGltfRules. CChecker
 * walks the meshes and their primitives and follows glTF's chain from accessor to buffer view to
 * buffer. The helpers answer null or -1 for a malformed member, and the checker takes what it
 * cannot follow as no finding.
 */
#include "hdata/GltfIndexes.h"

#include "hdata/Json.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace
{
// The reader of the glTF's JSON takes what valid JSON may hold beyond what
// level-build takes: any \u escape (names are UTF-8), deep nesting, a key
// given twice (its first value kept).
const JsonRules kGltfRules{true, 512, true};

// Null both for a missing member and for a `v` that is no object, so lookups can be chained over
// JSON of the wrong shape.
const JsonValue* Member(const JsonValue& v, const char* name)
{
    return v.type == JsonValue::Type::Object ? v.Find(name) : nullptr;
}
const JsonValue* Item(const JsonValue& v, double index)
{
    // The index comes straight from Count, so -1 must end as null here. `!(index >= 0)` refuses
    // NaN as well, and the range is tested before the cast, which keeps the conversion to size_t
    // defined.
    if (v.type != JsonValue::Type::Array || !(index >= 0) || index >= double(v.items.size()) ||
        index != double(std::size_t(index)))
        return nullptr;
    return &v.items[std::size_t(index)];
}
// The member as a whole number of at least 0, or `fallback` when it is
// absent; -1 when it is there but not such a number.
double Count(const JsonValue& v, const char* name, double fallback)
{
    const JsonValue* m = Member(v, name);
    if (!m)
        return fallback;
    // The bound of 9.0e15 lies below 2^53, up to which a double holds whole numbers exactly, and
    // keeps the cast to int64 in range. A 3.5 becomes 3 in the cast, differs from itself and gives
    // -1.
    if (m->type != JsonValue::Type::Number || !(m->number >= 0) || m->number > 9.0e15 ||
        m->number != double(std::int64_t(m->number)))
        return -1;
    return m->number;
}

// Collects six bits a character and emits a byte whenever eight are there. For "TWFu", T (19) and
// W (22) make 19 * 64 + 22 = 1238 with 12 bits held; 1238 >> 4 is 77, 'M', and 4 bits wait for the
// next character. Decoding stops at the first '='; a character outside the alphabet, a line break
// included, fails the whole text.
std::optional<std::string> Base64(const std::string& text)
{
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text)
    {
        int d = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
        if (c == '=')
            break;
        if (d < 0)
            return std::nullopt;
        // Bits already emitted stay in the upper part and are shifted out in time; `count` says
        // how many low bits are still unused.
        bits = bits << 6 | unsigned(d);
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            out += char(bits >> count & 0xFF);
        }
    }
    return out;
}

// The caller makes sure that four bytes exist at `at`. The casts through uint8_t keep a byte of
// 0x80 or more from being sign-extended over the others.
std::uint32_t Le32(const std::string& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// Keeps references to the JSON root and the reader and a pointer to the binary buffer, so these
// must outlive it.
class CChecker
{
public:
    CChecker(const JsonValue& root, const std::string* binary, const GltfFileReader& read)
        : m_Root(root), m_Binary(binary), m_Read(read)
    {
    }

    std::string FirstMeshOutOfRange()
    {
        const JsonValue* meshes = Member(m_Root, "meshes");
        if (!meshes || meshes->type != JsonValue::Type::Array)
            return "";
        for (std::size_t m = 0; m < meshes->items.size(); ++m)
        {
            const JsonValue& mesh = meshes->items[m];
            const JsonValue* primitives = Member(mesh, "primitives");
            if (!primitives || primitives->type != JsonValue::Type::Array)
                continue;
            for (const JsonValue& primitive : primitives->items)
                if (OutOfRange(primitive))
                {
                    const JsonValue* name = Member(mesh, "name");
                    if (name && name->type == JsonValue::Type::String && !name->text.empty())
                        return name->text;
                    return std::to_string(m) + " (no name)";
                }
        }
        return "";
    }

private:
    // True when an index of the primitive names a vertex past its positions.
    bool OutOfRange(const JsonValue& primitive)
    {
        const JsonValue* attributes = Member(primitive, "attributes");
        // A primitive without "indices" uses its vertices in order, so there is nothing to check.
        const double indices = Count(primitive, "indices", -1);
        if (!attributes || indices < 0)
            return false;
        const JsonValue* accessors = Member(m_Root, "accessors");
        const JsonValue* positions =
            accessors ? Item(*accessors, Count(*attributes, "POSITION", -1)) : nullptr;
        const JsonValue* accessor = accessors ? Item(*accessors, indices) : nullptr;
        // A sparse accessor replaces some of its values from elsewhere, so the bytes of its view
        // alone would not be the real indexes.
        if (!positions || !accessor || Member(*accessor, "sparse"))
            return false;
        const double vertices = Count(*positions, "count", -1);
        const double count = Count(*accessor, "count", -1);
        const double type = Count(*accessor, "componentType", -1);
        // The bytes of one index by component type; 0 marks a type not handled here and ends the
        // check below.
        const std::size_t size = type == 5121 ? 1 : type == 5123 ? 2 : type == 5125 ? 4 : 0;
        const JsonValue* views = Member(m_Root, "bufferViews");
        const JsonValue* view = views ? Item(*views, Count(*accessor, "bufferView", -1)) : nullptr;
        if (vertices < 0 || count < 0 || !size || !view)
            return false;
        // Without a "byteStride" the indexes are packed, one `size` after the other.
        const double stride = Count(*view, "byteStride", double(size));
        const double offset = Count(*view, "byteOffset", 0) + Count(*accessor, "byteOffset", 0);
        const double length = Count(*view, "byteLength", -1);
        const std::string* buffer = Buffer(Count(*view, "buffer", -1));
        // The two offsets are tested one by one, as a -1 for a malformed one could be hidden in
        // their sum. A count of 0 must leave here, before `count - 1` is used.
        if (stride < double(size) || Count(*accessor, "byteOffset", 0) < 0 ||
            Count(*view, "byteOffset", 0) < 0 || length < 0 || !buffer || count == 0)
            return false;
        // The end of the last index, not its start. With offset 100, 36 indexes and stride 2 of
        // size 2 it is 100 + 35 * 2 + 2 = 172, which just fits a view of 72 bytes at 100. Passing
        // both limits is what lets the loop read without a test of its own.
        const double last = offset + (count - 1) * stride + double(size);
        if (last > Count(*view, "byteOffset", 0) + length || last > double(buffer->size()))
            return false;
        for (std::size_t i = 0; i < std::size_t(count); ++i)
        {
            const std::size_t at = std::size_t(offset) + i * std::size_t(stride);
            const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(buffer->data() + at);
            const std::uint64_t index = size == 1   ? b[0]
                                        : size == 2 ? std::uint64_t(b[0] | b[1] << 8)
                                                    : Le32(*buffer, at);
            // Indexes count from 0: with 24 positions 23 is the last good one and 24 is already
            // out.
            if (double(index) >= vertices)
                return true;
        }
        return false;
    }

    // Buffer `index`'s bytes, read once, or null.
    const std::string* Buffer(double index)
    {
        const JsonValue* buffers = Member(m_Root, "buffers");
        const JsonValue* buffer = buffers ? Item(*buffers, index) : nullptr;
        if (!buffer)
            return nullptr;
        const std::size_t i = std::size_t(index);
        // A null entry counts as found too, so a buffer that failed to load is not tried again for
        // the next primitive.
        if (const auto it = m_Buffers.find(i); it != m_Buffers.end())
            return it->second.get();
        std::optional<std::string> bytes;
        const JsonValue* uri = Member(*buffer, "uri");
        if (!uri)
        {
            // By the glTF standard just the first buffer may leave out its URI, to mean the binary
            // chunk of a .glb.
            if (i == 0 && m_Binary)
                bytes = *m_Binary;
        }
        else if (uri->type == JsonValue::Type::String && uri->text.rfind("data:", 0) == 0)
        {
            // `comma >= 7` guards the subtraction. In "data:;base64,AAAA" the comma is at 12 and
            // the seven characters before it are ";base64". A data URI in another encoding leaves
            // `bytes` empty.
            const std::size_t comma = uri->text.find(',');
            if (comma != std::string::npos && comma >= 7 && uri->text.compare(comma - 7, 7, ";base64") == 0)
                bytes = Base64(uri->text.substr(comma + 1));
        }
        else if (uri->type == JsonValue::Type::String)
            bytes = m_Read(uri->text); // as the scene library takes it, escapes and all
        // Makes the entry even when nothing was read; the null is the record of the failure.
        std::unique_ptr<std::string>& held = m_Buffers[i];
        if (bytes)
            held = std::make_unique<std::string>(std::move(*bytes));
        return held.get();
    }

    const JsonValue& m_Root;
    const std::string* m_Binary;
    const GltfFileReader& m_Read;
    std::map<std::size_t, std::unique_ptr<std::string>> m_Buffers;
};
} // namespace

namespace
{
// The glTF's JSON text and, for the binary form, its binary buffer; false
// for a binary form whose chunks run past its end.
bool SplitGltf(const std::string& file, std::string& json, std::string& binary, bool& glb)
{
    json = file;
    binary.clear();
    glb = false;
    if (file.size() >= 12 && file.compare(0, 4, "glTF") == 0)
    {
        // The binary form: a 12-byte header, then chunks of a length, a type
        // and the bytes, the JSON first and the binary buffer after it.
        glb = true;
        json.clear();
        // The loop condition keeps `file.size() - at - 8` from wrapping below zero. Fewer than 8
        // bytes left over at the end are ignored, and chunks of other types are stepped over.
        for (std::size_t at = 12; at + 8 <= file.size();)
        {
            const std::size_t length = Le32(file, at), type = Le32(file, at + 4);
            if (length > file.size() - at - 8)
                return false;
            const std::string bytes = file.substr(at + 8, length);
            if (type == 0x4E4F534A && json.empty()) // "JSON"
            {
                // Padded with spaces, or with zero bytes as some writers
                // do (the scene library reads past them too).
                json = bytes;
                // For a chunk of nothing but zero bytes the search gives npos, npos + 1 is 0, and
                // the text becomes empty.
                json.erase(json.find_last_not_of('\0') + 1);
            }
            else if (type == 0x004E4942 && binary.empty()) // "BIN\0"
                binary = bytes;
            at += 8 + length;
        }
    }
    return true;
}
} // namespace

std::string GltfMeshOfIndexOutOfRange(const std::string& file, const GltfFileReader& read)
{
    std::string json, binary;
    bool glb = false;
    if (!SplitGltf(file, json, binary, glb))
        return "";
    JsonValue root;
    std::string error;
    if (!ParseJson(json, root, error, kGltfRules) || root.type != JsonValue::Type::Object)
        return "";
    const JsonValue* asset = Member(root, "asset");
    const JsonValue* version = asset ? Member(*asset, "version") : nullptr;
    // A prefix test: "2.0" passes, "1.0" does not.
    if (!version || version->type != JsonValue::Type::String || version->text.rfind("2", 0) != 0)
        return "";
    // A text glTF passes null, so that its first buffer without a URI is unreadable and not taken
    // as empty.
    return CChecker(root, glb ? &binary : nullptr, read).FirstMeshOutOfRange();
}

std::string GltfJsonFault(const std::string& file)
{
    std::string json, binary;
    bool glb = false;
    if (!SplitGltf(file, json, binary, glb))
        return "a chunk of the binary glTF runs past its end";
    if (glb && json.empty())
        return "a binary glTF without its JSON chunk";
    JsonValue root;
    std::string error;
    if (!ParseJson(json, root, error, kGltfRules))
        return std::string(glb ? "the JSON chunk: " : "") + error;
    if (root.type != JsonValue::Type::Object)
        return std::string(glb ? "the JSON chunk" : "the JSON") + " is not an object";
    return "";
}
