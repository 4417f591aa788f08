#include "hdata/GltfIndexes.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace
{
// A JSON value; only what the check reads is kept apart (numbers, strings,
// arrays, objects).
struct CJson
{
    enum EKind
    {
        kOther,
        kNumber,
        kString,
        kArray,
        kObject
    } kind = kOther;
    double number = 0;
    std::string text;
    std::vector<CJson> items;
    std::map<std::string, CJson> members; // the first of a repeated name kept

    const CJson* Member(const char* name) const
    {
        const auto it = members.find(name);
        return kind == kObject && it != members.end() ? &it->second : nullptr;
    }
    const CJson* Item(double index) const
    {
        if (kind != kArray || !(index >= 0) || index >= double(items.size()) ||
            index != double(std::size_t(index)))
            return nullptr;
        return &items[std::size_t(index)];
    }
    // The member as a whole number of at least 0, or `fallback` when it is
    // absent; -1 when it is there but not such a number.
    double Count(const char* name, double fallback) const
    {
        const CJson* m = Member(name);
        if (!m)
            return fallback;
        if (m->kind != kNumber || !(m->number >= 0) || m->number > 9.0e15 ||
            m->number != double(std::int64_t(m->number)))
            return -1;
        return m->number;
    }
};

class CJsonReader
{
public:
    CJsonReader(const char* at, const char* end) : m_At(at), m_End(end) {}

    bool Read(CJson& value)
    {
        if (!Value(value, 0))
            return false;
        Space();
        return m_At == m_End;
    }

private:
    static constexpr int kMaxDepth = 512;

    void Space()
    {
        while (m_At < m_End && (*m_At == ' ' || *m_At == '\t' || *m_At == '\n' || *m_At == '\r'))
            ++m_At;
    }
    bool Take(char c)
    {
        Space();
        if (m_At < m_End && *m_At == c)
        {
            ++m_At;
            return true;
        }
        return false;
    }
    bool Word(const char* word)
    {
        const std::size_t n = std::strlen(word);
        if (std::size_t(m_End - m_At) < n || std::memcmp(m_At, word, n) != 0)
            return false;
        m_At += n;
        return true;
    }
    bool Value(CJson& v, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        Space();
        if (m_At == m_End)
            return false;
        const char c = *m_At;
        if (c == '{')
        {
            ++m_At;
            v.kind = CJson::kObject;
            if (Take('}'))
                return true;
            do
            {
                CJson name;
                Space();
                if (m_At == m_End || *m_At != '"' || !String(name.text) || !Take(':'))
                    return false;
                CJson member;
                if (!Value(member, depth + 1))
                    return false;
                v.members.emplace(name.text, std::move(member));
            } while (Take(','));
            return Take('}');
        }
        if (c == '[')
        {
            ++m_At;
            v.kind = CJson::kArray;
            if (Take(']'))
                return true;
            do
            {
                v.items.emplace_back();
                if (!Value(v.items.back(), depth + 1))
                    return false;
            } while (Take(','));
            return Take(']');
        }
        if (c == '"')
        {
            v.kind = CJson::kString;
            return String(v.text);
        }
        if (Word("true") || Word("false") || Word("null"))
            return true;
        const char* start = m_At;
        while (m_At < m_End && (std::strchr("+-.eE", *m_At) || (*m_At >= '0' && *m_At <= '9')))
            ++m_At;
        if (m_At == start)
            return false;
        const std::string digits(start, m_At);
        char* stop = nullptr;
        v.kind = CJson::kNumber;
        v.number = std::strtod(digits.c_str(), &stop);
        return stop == digits.c_str() + digits.size();
    }
    // A string from its opening quote; escapes \uXXXX become UTF-8.
    bool String(std::string& out)
    {
        ++m_At;
        while (m_At < m_End && *m_At != '"')
        {
            if (*m_At != '\\')
            {
                out += *m_At++;
                continue;
            }
            if (++m_At == m_End)
                return false;
            const char e = *m_At++;
            switch (e)
            {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
            {
                unsigned code = 0;
                if (!Hex(code))
                    return false;
                if (code >= 0xD800 && code < 0xDC00 && m_End - m_At >= 6 && m_At[0] == '\\' && m_At[1] == 'u')
                {
                    m_At += 2;
                    unsigned low = 0;
                    if (!Hex(low) || low < 0xDC00 || low >= 0xE000)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                Utf8(code, out);
                break;
            }
            default: // '"', '\\', '/'
                out += e;
                break;
            }
        }
        if (m_At == m_End)
            return false;
        ++m_At;
        return true;
    }
    bool Hex(unsigned& code)
    {
        if (m_End - m_At < 4)
            return false;
        for (int i = 0; i < 4; ++i)
        {
            const char h = *m_At++;
            const int d = h >= '0' && h <= '9'   ? h - '0'
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                 : -1;
            if (d < 0)
                return false;
            code = code << 4 | unsigned(d);
        }
        return true;
    }
    static void Utf8(unsigned code, std::string& out)
    {
        if (code < 0x80)
            out += char(code);
        else if (code < 0x800)
        {
            out += char(0xC0 | code >> 6);
            out += char(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            out += char(0xE0 | code >> 12);
            out += char(0x80 | (code >> 6 & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
        else
        {
            out += char(0xF0 | code >> 18);
            out += char(0x80 | (code >> 12 & 0x3F));
            out += char(0x80 | (code >> 6 & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    const char* m_At;
    const char* m_End;
};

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

std::uint32_t Le32(const std::string& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

class CChecker
{
public:
    CChecker(const CJson& root, const std::string* binary, const GltfFileReader& read)
        : m_Root(root), m_Binary(binary), m_Read(read)
    {
    }

    std::string FirstMeshOutOfRange()
    {
        const CJson* meshes = m_Root.Member("meshes");
        if (!meshes || meshes->kind != CJson::kArray)
            return "";
        for (std::size_t m = 0; m < meshes->items.size(); ++m)
        {
            const CJson& mesh = meshes->items[m];
            const CJson* primitives = mesh.Member("primitives");
            if (!primitives || primitives->kind != CJson::kArray)
                continue;
            for (const CJson& primitive : primitives->items)
                if (OutOfRange(primitive))
                {
                    const CJson* name = mesh.Member("name");
                    if (name && name->kind == CJson::kString && !name->text.empty())
                        return name->text;
                    return std::to_string(m) + " (no name)";
                }
        }
        return "";
    }

private:
    // True when an index of the primitive names a vertex past its positions.
    bool OutOfRange(const CJson& primitive)
    {
        const CJson* attributes = primitive.Member("attributes");
        const double indices = primitive.Count("indices", -1);
        if (!attributes || indices < 0)
            return false;
        const CJson* accessors = m_Root.Member("accessors");
        const CJson* positions = accessors ? accessors->Item(attributes->Count("POSITION", -1)) : nullptr;
        const CJson* accessor = accessors ? accessors->Item(indices) : nullptr;
        if (!positions || !accessor || accessor->Member("sparse"))
            return false;
        const double vertices = positions->Count("count", -1);
        const double count = accessor->Count("count", -1);
        const double type = accessor->Count("componentType", -1);
        const std::size_t size = type == 5121 ? 1 : type == 5123 ? 2 : type == 5125 ? 4 : 0;
        const CJson* views = m_Root.Member("bufferViews");
        const CJson* view = views ? views->Item(accessor->Count("bufferView", -1)) : nullptr;
        if (vertices < 0 || count < 0 || !size || !view)
            return false;
        const double stride = view->Count("byteStride", double(size));
        const double offset = view->Count("byteOffset", 0) + accessor->Count("byteOffset", 0);
        const double length = view->Count("byteLength", -1);
        const std::string* buffer = Buffer(view->Count("buffer", -1));
        if (stride < double(size) || accessor->Count("byteOffset", 0) < 0 ||
            view->Count("byteOffset", 0) < 0 || length < 0 || !buffer || count == 0)
            return false;
        const double last = offset + (count - 1) * stride + double(size);
        if (last > view->Count("byteOffset", 0) + length || last > double(buffer->size()))
            return false;
        for (std::size_t i = 0; i < std::size_t(count); ++i)
        {
            const std::size_t at = std::size_t(offset) + i * std::size_t(stride);
            const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(buffer->data() + at);
            const std::uint64_t index = size == 1   ? b[0]
                                        : size == 2 ? std::uint64_t(b[0] | b[1] << 8)
                                                    : Le32(*buffer, at);
            if (double(index) >= vertices)
                return true;
        }
        return false;
    }

    // Buffer `index`'s bytes, read once, or null.
    const std::string* Buffer(double index)
    {
        const CJson* buffers = m_Root.Member("buffers");
        const CJson* buffer = buffers ? buffers->Item(index) : nullptr;
        if (!buffer)
            return nullptr;
        const std::size_t i = std::size_t(index);
        if (const auto it = m_Buffers.find(i); it != m_Buffers.end())
            return it->second.get();
        std::optional<std::string> bytes;
        const CJson* uri = buffer->Member("uri");
        if (!uri)
        {
            if (i == 0 && m_Binary)
                bytes = *m_Binary;
        }
        else if (uri->kind == CJson::kString && uri->text.rfind("data:", 0) == 0)
        {
            const std::size_t comma = uri->text.find(',');
            if (comma != std::string::npos && comma >= 7 && uri->text.compare(comma - 7, 7, ";base64") == 0)
                bytes = Base64(uri->text.substr(comma + 1));
        }
        else if (uri->kind == CJson::kString)
            bytes = m_Read(uri->text); // as the scene library takes it, escapes and all
        std::unique_ptr<std::string>& held = m_Buffers[i];
        if (bytes)
            held = std::make_unique<std::string>(std::move(*bytes));
        return held.get();
    }

    const CJson& m_Root;
    const std::string* m_Binary;
    const GltfFileReader& m_Read;
    std::map<std::size_t, std::unique_ptr<std::string>> m_Buffers;
};
} // namespace

std::string GltfMeshOfIndexOutOfRange(const std::string& file, const GltfFileReader& read)
{
    std::string json = file, binary;
    bool glb = false;
    if (file.size() >= 12 && file.compare(0, 4, "glTF") == 0)
    {
        // The binary form: a 12-byte header, then chunks of a length, a type
        // and the bytes, the JSON first and the binary buffer after it.
        glb = true;
        json.clear();
        for (std::size_t at = 12; at + 8 <= file.size();)
        {
            const std::size_t length = Le32(file, at), type = Le32(file, at + 4);
            if (length > file.size() - at - 8)
                return "";
            const std::string bytes = file.substr(at + 8, length);
            if (type == 0x4E4F534A && json.empty()) // "JSON"
                json = bytes;
            else if (type == 0x004E4942 && binary.empty()) // "BIN\0"
                binary = bytes;
            at += 8 + length;
        }
    }
    CJson root;
    if (!CJsonReader(json.data(), json.data() + json.size()).Read(root) || root.kind != CJson::kObject)
        return "";
    const CJson* asset = root.Member("asset");
    const CJson* version = asset ? asset->Member("version") : nullptr;
    if (!version || version->kind != CJson::kString || version->text.rfind("2", 0) != 0)
        return "";
    return CChecker(root, glb ? &binary : nullptr, read).FirstMeshOutOfRange();
}
