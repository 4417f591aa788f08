/*
 * Loads and saves the .db scene, the binary layout that DbFile.h describes. CDbScene::Read empties
 * the scene, wraps the stream in a CDbReader and lets ReadDbScene fill one map per section, each
 * entry through the DbRead overload of its record type. Every byte comes through CDbReader::Take
 * and every count through CDbReader::Count, which share the bytes left and the memory budget, so a
 * failed check anywhere ends in DbFail. The DbWrite overloads mirror the readers field by field
 * and emit the newest version alone. A change to a record's field order must therefore be made in
 * both halves, with the older layouts kept in the reader.
 */
#include "assets3d/DbFile.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>

namespace
{
// Smallest encoded sizes, for the count checks.
constexpr u64 kStringMinSize = 4;
constexpr u64 kSectionEntryMinSize = 8; // a key and at least a record version or a string
// The five fields that the CDbTcbParams reader takes, 4 bytes each. It is part of the smallest
// size of a morph key.
constexpr u64 kTcbParamsSize = 20;
// What a map entry costs beyond its key and record: the tree node's colour
// and links.
constexpr u64 kMapNodeLinks = 4 * sizeof(void*);

// Built from single bytes, so neither the host's byte order nor the alignment of p matters: bytes
// 34 12 give 0x1234.
u16 LoadU16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
// Each byte is widened to u32 before its shift. A plain p[3] << 24 would work on a signed int and
// could reach its sign bit.
u32 LoadU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
float LoadF32(const u8* p)
{
    // The bits are assembled as an integer first and then copied. Reading the u32 through a float
    // pointer would break the aliasing rules.
    const u32 bits = LoadU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The encoded size and the decoding of the elements of plain arrays.
template <class T> struct CPlain;
// The general template is only declared, so ReadPlainArray on an element type without a
// specialisation does not compile. kSize is the size on file, which may differ from sizeof(T); the
// reader passes both to Count for that reason.
template <> struct CPlain<u8>
{
    static constexpr u64 kSize = 1;
    static void Decode(const u8* p, u8& v) { v = *p; }
};
template <> struct CPlain<u16>
{
    static constexpr u64 kSize = 2;
    static void Decode(const u8* p, u16& v) { v = LoadU16(p); }
};
template <> struct CPlain<u32>
{
    static constexpr u64 kSize = 4;
    static void Decode(const u8* p, u32& v) { v = LoadU32(p); }
};
template <> struct CPlain<CColor>
{
    static constexpr u64 kSize = 4;
    static void Decode(const u8* p, CColor& v) { v.value = LoadU32(p); }
};
template <> struct CPlain<float>
{
    static constexpr u64 kSize = 4;
    static void Decode(const u8* p, float& v) { v = LoadF32(p); }
};
template <> struct CPlain<C2DVector>
{
    static constexpr u64 kSize = 8;
    static void Decode(const u8* p, C2DVector& v) { v = C2DVector(LoadF32(p), LoadF32(p + 4)); }
};
template <> struct CPlain<C3DVector>
{
    static constexpr u64 kSize = 12;
    static void Decode(const u8* p, C3DVector& v) { v = C3DVector(LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)); }
};
// The normal takes bytes 0 to 11 and d bytes 12 to 15, the order in which DbWrite puts out a
// plane.
template <> struct CPlain<CDbPlane>
{
    static constexpr u64 kSize = 16;
    static void Decode(const u8* p, CDbPlane& v)
    {
        v.normal = C3DVector(LoadF32(p), LoadF32(p + 4), LoadF32(p + 8));
        v.d = LoadF32(p + 12);
    }
};

// Count, then the whole block in one read, decoded into count new elements.
template <class T> void ReadPlainArray(CDbReader& in, std::vector<T>& array)
{
    // Count must come before the two allocations below: it proves that the stream still holds the
    // block and that the budget covers the decoded elements. A count of 3 for C3DVector needs 36
    // bytes left.
    const u32 count = in.Count(CPlain<T>::kSize, sizeof(T));
    const u64 size = u64(count) * CPlain<T>::kSize;
    std::vector<u8> block(size);
    // An empty array has no block to read, and data() of an empty vector may be null.
    if (size)
        in.Take(block.data(), size);
    // The old contents are replaced, so an array read a second time for the same record does not
    // grow.
    array.assign(count, T{});
    for (u32 i = 0; i < count; ++i)
        CPlain<T>::Decode(block.data() + u64(i) * CPlain<T>::kSize, array[i]);
}

void ReadStringArray(CDbReader& in, std::vector<std::string>& array)
{
    // Four bytes per string is the length word alone, the size of a string with n = 0. The charge
    // here covers the string objects; each text is charged again by its own length when it is
    // read.
    const u32 count = in.Count(kStringMinSize, sizeof(std::string));
    array.assign(count, std::string());
    for (std::string& s : array)
        DbRead(in, s);
}

// Count, then count new keys read one by one.
template <class K, class... Version>
void ReadTrack(CDbReader& in, std::vector<K>& track, u64 minKeySize, Version... version)
{
    // minKeySize is only a lower bound. Keys that hold texts or arrays are longer, and their inner
    // counts are checked as they are reached. The version pack is empty for key types whose layout
    // does not depend on the record version.
    const u32 count = in.Count(minKeySize, sizeof(K));
    track.assign(count, K{});
    for (K& key : track)
        DbRead(in, key, version...);
}

// The record of an existing key is read over its entry.
template <class R> void ReadSection(CDbReader& in, std::map<std::string, R>& map)
{
    const u32 count =
        in.Count(kSectionEntryMinSize, sizeof(typename std::map<std::string, R>::value_type) + kMapNodeLinks);
    // The writer emits keys in map order, so each new key belongs right after the previous one and
    // the hint spares a search from the root. Keys in another order still land correctly, only
    // more slowly.
    auto hint = map.begin();
    for (u32 i = 0; i < count; ++i)
    {
        std::string key;
        DbRead(in, key);
        // For a key already present this returns the existing entry and adds nothing. The second
        // record is then read over the first, so a field that its version lacks keeps the earlier
        // value unless the record's reader sets a default.
        auto entry = map.try_emplace(hint, key);
        DbRead(in, entry->second);
        hint = std::next(entry);
    }
}

// No section follows this one, yet it is read through: a cut or damaged colour section fails the
// load like any other. The arrays are discarded one at a time, but their cost still counts against
// the budget.
void ReadDroppedColourSection(CDbReader& in)
{
    const u32 count = in.Count(kSectionEntryMinSize, sizeof(std::string));
    for (u32 i = 0; i < count; ++i)
    {
        std::string key;
        DbRead(in, key);
        std::vector<CColor> colours;
        ReadPlainArray(in, colours);
    }
}

// Records older than version 6 store face normals instead of planes: plane f
// takes the normal of face f through the vertex of its first corner. A face
// whose normal or corner is missing from a damaged record gets no plane or
// d = 0; nothing is read out of bounds.
void RebuildFacePlanes(CDbMesh& mesh, const std::vector<C3DVector>& faceNormals)
{
    // faceCount is a bare number from the file, so the normals really read limit it as well: a
    // faceCount of 10 with 4 normals gives 4 planes.
    const std::size_t count = std::min<std::size_t>(mesh.faceCount, faceNormals.size());
    mesh.facePlanes.assign(count, CDbPlane{});
    for (std::size_t f = 0; f < count; ++f)
    {
        CDbPlane& plane = mesh.facePlanes[f];
        plane.normal = faceNormals[f];
        // Faces are triangles with consecutive corners, so face 2 owns corners 6, 7 and 8 and its
        // first corner is 6.
        const std::size_t corner = 3 * f;
        // Both indexes are checked, first the corner and then the vertex it names. The sign
        // convention is that a point p lies on the plane when dot(normal, p) equals d: normal (0,
        // 1, 0) through vertex (5, 2, 7) gives d = 2.
        if (corner < mesh.cornerVertices.size() && mesh.cornerVertices[corner] < mesh.positions.size())
            plane.d = DotProduct(plane.normal, mesh.positions[mesh.cornerVertices[corner]]);
    }
}

// ---------------------------------------------------------------- writing

void PutU32(std::ostream& out, u32 v)
{
    // Each conversion to char keeps the low 8 bits of the shifted value, lowest byte first: 255
    // goes out as FF 00 00 00.
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.write(b, 4);
}

// Counterpart of ReadPlainArray, ReadStringArray and ReadTrack together. All three formats are a
// count and then the elements, and overload resolution picks the DbWrite for the element type.
template <class T> void WriteArray(std::ostream& out, const std::vector<T>& array)
{
    DbWrite(out, static_cast<u32>(array.size()));
    for (const T& element : array)
        DbWrite(out, element);
}

// The map is walked in ascending key order, which is the order that the hint in ReadSection
// profits from.
template <class R> void WriteSection(std::ostream& out, const std::map<std::string, R>& map)
{
    DbWrite(out, static_cast<u32>(map.size()));
    for (const auto& [key, record] : map)
    {
        DbWrite(out, key);
        DbWrite(out, record);
    }
}
} // namespace

// ---------------------------------------------------------------- the reader

CDbReader::CDbReader(std::istream& stream) : m_Stream(stream)
{
    // The stream must be able to seek, since its length is found by going to the end and back.
    // When the position cannot be told, m_Left stays 0 and the first Take of any byte throws.
    const std::istream::pos_type start = stream.tellg();
    if (start == std::istream::pos_type(-1))
        return; // nothing can be read: every read fails
    stream.seekg(0, std::ios_base::end);
    const std::istream::pos_type end = stream.tellg();
    stream.seekg(start);
    // Only the bytes from the current position on are counted, so a scene may start in the middle
    // of a stream. Below, up to 65536 bytes keep the floor of 1048576, while 100000 bytes get a
    // budget of 1600000. The cap before the multiplication keeps the product within 64 bits.
    if (end != std::istream::pos_type(-1) && end > start)
        m_Left = static_cast<u64>(end - start);
    // The budget grows with the file; a small file still has the floor.
    if (m_Left > kDbMemoryFloor / kDbMemoryPerFileByte)
        m_Budget = std::min(m_Left, std::numeric_limits<u64>::max() / kDbMemoryPerFileByte) * kDbMemoryPerFileByte;
}

// The buffer at out must have room for size bytes. The request is compared with m_Left before the
// stream is touched.
void CDbReader::Take(void* out, u64 size)
{
    if (size > m_Left)
        DbFail();
    m_Stream.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    // The stream may deliver less than its measured length promised, for instance after a read
    // error, so the bytes received are compared too.
    if (static_cast<u64>(m_Stream.gcount()) != size)
        DbFail();
    m_Left -= size;
}

u32 CDbReader::Count(u64 elementSize, u64 memorySize)
{
    u32 count = 0;
    DbRead(*this, count);
    // The count's own 4 bytes are already off m_Left here, so the elements are compared with what
    // follows them. Nothing is deducted for the elements yet; that happens when Take reads them.
    if (u64(count) * elementSize > m_Left)
        DbFail();
    // Counts are below 2^32 and element sizes small: no overflow.
    const u64 cost = u64(count) * memorySize;
    if (cost > m_Budget)
        DbFail();
    // The budget is a running total for the whole file and is never paid back, not even for arrays
    // that are dropped after reading. From the floor of 1048576, a charge of 10000 elements at 100
    // bytes leaves 48576, and a second such count fails.
    m_Budget -= cost;
    return count;
}

// Every format failure leaves through here with the same exception type, the one that
// CDbScene::Read catches to empty the scene.
void DbFail() { throw Halcyte::CException(kDbInvalidFile); }

void DbRead(CDbReader& in, u8& value) { in.Take(&value, 1); }
void DbRead(CDbReader& in, u16& value)
{
    u8 b[2];
    in.Take(b, 2);
    value = LoadU16(b);
}
void DbRead(CDbReader& in, u32& value)
{
    u8 b[4];
    in.Take(b, 4);
    value = LoadU32(b);
}
void DbRead(CDbReader& in, i32& value)
{
    u32 v;
    DbRead(in, v);
    // The same 32 bits are taken as two's complement, so FF FF FF FF reads as -1.
    value = static_cast<i32>(v);
}
void DbRead(CDbReader& in, float& value)
{
    u8 b[4];
    in.Take(b, 4);
    value = LoadF32(b);
}
void DbRead(CDbReader& in, CColor& value) { DbRead(in, value.value); }

void DbRead(CDbReader& in, std::string& value)
{
    // One byte on file and one in memory per character, so a length beyond the bytes left throws
    // before the buffer is made.
    const u32 n = in.Count(1, 1);
    std::string bytes(n, '\0');
    if (n)
        in.Take(bytes.data(), n);
    // All n bytes are consumed even when the text ends early, which keeps the stream at the start
    // of the next field. With n = 5 and the bytes a, b, 0, c, d the text is "ab"; with no zero
    // byte all n characters are kept.
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    value = std::move(bytes);
}

void DbRead(CDbReader& in, C2DVector& value)
{
    DbRead(in, value.u);
    DbRead(in, value.v);
}
void DbRead(CDbReader& in, C3DVector& value)
{
    DbRead(in, value.x);
    DbRead(in, value.y);
    DbRead(in, value.z);
}
void DbRead(CDbReader& in, CQuaternion& value)
{
    DbRead(in, value.x);
    DbRead(in, value.y);
    DbRead(in, value.z);
    DbRead(in, value.w);
}
void DbRead(CDbReader& in, CDbPlane& value)
{
    DbRead(in, value.normal);
    DbRead(in, value.d);
}

void DbRead(CDbReader& in, CDbOrientedBox& value)
{
    DbRead(in, value.centre);
    // Each axis is followed at once by its half extent; the three axes do not come as one block.
    for (int i = 0; i < 3; ++i)
    {
        DbRead(in, value.axis[i]);
        DbRead(in, value.halfExtent[i]);
    }
    // The radius is not on file. It is half the box's diagonal, so half extents 1, 2 and 2 give 3.
    const float* e = value.halfExtent;
    value.radius = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
}

void DbRead(CDbReader& in, CDbMesh& value)
{
    u32 r = 0;
    DbRead(in, r);
    // Filled only by records of versions 1 to 5. It has to outlive the block below because the
    // planes can be computed only once positions and corner vertices are read.
    std::vector<C3DVector> faceNormals;
    if (r >= 1)
    {
        DbRead(in, value.name);
        DbRead(in, value.secondName);
        DbRead(in, value.box);
        DbRead(in, value.vertexCount);
        DbRead(in, value.faceCount);
        DbRead(in, value.cornerCount);
        ReadStringArray(in, value.materialNames);
        ReadPlainArray(in, value.positions);
        ReadPlainArray(in, value.firstU32s);
        // Arrays that the scene no longer keeps must still be read at their old place, or every
        // later field of the record would start at the wrong byte.
        if (r < 8)
        {
            std::vector<u16> dropped;
            ReadPlainArray(in, dropped);
        }
        ReadPlainArray(in, value.faceMaterials);
        if (r < 6)
            ReadPlainArray(in, faceNormals);
        ReadPlainArray(in, value.secondU32s);
        ReadPlainArray(in, value.cornerVertices);
        ReadPlainArray(in, value.cornerColours);
        ReadPlainArray(in, value.cornerNormals);
        ReadPlainArray(in, value.texCoords1);
        ReadPlainArray(in, value.texCoords2);
        ReadPlainArray(in, value.texCoords3);
        ReadPlainArray(in, value.thirdU32s);
        if (r < 6)
        {
            std::vector<C3DVector> dropped;
            ReadPlainArray(in, dropped);
        }
    }
    // Records of versions 1 to 3 end before these arrays, which then stay as they were: empty in a
    // fresh entry.
    if (r >= 4)
    {
        ReadPlainArray(in, value.firstU16s);
        ReadPlainArray(in, value.materialFaceCounts);
        if (r < 6)
        {
            std::vector<float> dropped;
            ReadPlainArray(in, dropped);
        }
        ReadStringArray(in, value.nameList);
        ReadPlainArray(in, value.vertexBytes);
        ReadPlainArray(in, value.cornerOutputVertices);
        ReadPlainArray(in, value.materialOutputCounts);
        ReadPlainArray(in, value.outputSourceVertices);
        ReadPlainArray(in, value.outputNormalIndices);
        ReadPlainArray(in, value.normals);
        // Present in version 5 alone; neither version 4 nor version 6 and later carry it.
        if (r == 5)
        {
            std::vector<u16> dropped;
            ReadPlainArray(in, dropped);
        }
    }
    // From version 6 on the planes are stored. Older records get face planes from their normals,
    // and edgePlanes is left alone. A version 0 record has no normals, so its face plane array
    // becomes empty.
    if (r >= 6)
    {
        ReadPlainArray(in, value.facePlanes);
        ReadPlainArray(in, value.edgePlanes);
    }
    else
        RebuildFacePlanes(value, faceNormals);
}

void DbRead(CDbReader& in, CDbNode& value)
{
    u32 r = 0;
    DbRead(in, r);
    if (r >= 1)
    {
        DbRead(in, value.name);
        DbRead(in, value.fourthName);
        DbRead(in, value.meshName);
        DbRead(in, value.parentName);
        DbRead(in, value.rotation);
        DbRead(in, value.position);
        DbRead(in, value.scale);
    }
    // Flags are set to 0 for older records, so that a repeated key cannot keep the flags of its
    // earlier record.
    if (r >= 7)
        DbRead(in, value.flags);
    else
        value.flags = 0;
    // The fields came in steps, at versions 1, 7, 9 and 10. A version 8 node has flags but neither
    // colours nor the three arrays below.
    if (r >= 9)
        ReadPlainArray(in, value.colours);
    if (r >= 10)
    {
        ReadPlainArray(in, value.pairs);
        ReadStringArray(in, value.names);
        ReadPlainArray(in, value.indices);
    }
}

void DbRead(CDbReader& in, CDbMaterial& value)
{
    u32 r = 0;
    DbRead(in, r);
    if (r >= 1)
    {
        for (std::string& s : value.strings)
            DbRead(in, s);
        for (CColor& c : value.colours)
            DbRead(in, c);
        DbRead(in, value.firstFloat);
        DbRead(in, value.transparency);
        DbRead(in, value.flags);
    }
    // Materials older than version 4 do not store this value and get 1.
    if (r >= 4)
        DbRead(in, value.lastFloat);
    else
        value.lastFloat = 1.0f;
}

void DbRead(CDbReader& in, CDbTcbParams& value)
{
    DbRead(in, value.continuity);
    DbRead(in, value.bias);
    DbRead(in, value.tension);
    DbRead(in, value.fourth);
    DbRead(in, value.fifth);
}

void DbRead(CDbReader& in, CDbTcbRotationKey& value, u32 recordVersion)
{
    DbRead(in, value.time);
    DbRead(in, value.value);
    // The dropped value lies between the key's value and its tangents. It makes an old key 16
    // bytes longer, 92 instead of 76.
    if (recordVersion < 9)
    {
        CQuaternion dropped;
        DbRead(in, dropped);
    }
    DbRead(in, value.inTangent);
    DbRead(in, value.outTangent);
    DbRead(in, value.keyInteger);
    DbRead(in, value.params);
}

void DbRead(CDbReader& in, CDbTcbScaleKey& value, u32 recordVersion)
{
    DbRead(in, value.time);
    DbRead(in, value.value);
    // Scale keys have no tangents; the extra vector of old records stands right before the
    // parameters.
    if (recordVersion < 9)
    {
        C3DVector dropped;
        DbRead(in, dropped);
    }
    DbRead(in, value.params);
}

void DbRead(CDbReader& in, CDbTcbPositionKey& value, u32 recordVersion)
{
    DbRead(in, value.time);
    DbRead(in, value.value);
    if (recordVersion < 9)
    {
        C3DVector dropped;
        DbRead(in, dropped);
    }
    DbRead(in, value.inTangent);
    DbRead(in, value.outTangent);
    DbRead(in, value.params);
}

void DbRead(CDbReader& in, CDbMorphKey& value)
{
    DbRead(in, value.meshName);
    DbRead(in, value.time);
    // The positions carry their own count, so two morph keys of one track may differ in length.
    ReadPlainArray(in, value.positions);
    DbRead(in, value.params);
}

void DbRead(CDbReader& in, CDbEventKey& value)
{
    DbRead(in, value.time);
    DbRead(in, value.text);
}

void DbRead(CDbReader& in, CDbRotationKey& value)
{
    DbRead(in, value.time);
    DbRead(in, value.value);
}

void DbRead(CDbReader& in, CDbScaleKey& value)
{
    DbRead(in, value.time);
    DbRead(in, value.value);
}

void DbRead(CDbReader& in, CDbPositionKey& value)
{
    DbRead(in, value.time);
    DbRead(in, value.value);
}

void DbRead(CDbReader& in, CDbAnimation& value)
{
    u32 r = 0;
    DbRead(in, r);
    if (r >= 1)
    {
        // Decides the smallest key sizes given to ReadTrack; the key readers make the same test on
        // r, so the two must change together.
        const bool old = r < 9;
        DbRead(in, value.name);
        DbRead(in, value.targetName);
        DbRead(in, value.frameCount);
        // A rotation key is 4 for the time, three quaternions of 16, 4 for the integer and 20 for
        // the parameters: 76, or 92 with the dropped quaternion. A scale key is 4 + 12 + 20 = 36,
        // or 48, and a position key 4 + 3 * 12 + 20 = 60, or 72.
        ReadTrack(in, value.tcbRotations, old ? 92 : 76, r);
        ReadTrack(in, value.tcbScales, old ? 48 : 36, r);
        ReadTrack(in, value.tcbPositions, old ? 72 : 60, r);
        ReadTrack(in, value.morphs, kStringMinSize + 4 + 4 + kTcbParamsSize);
    }
    if (r >= 4)
        ReadTrack(in, value.events, 4 + kStringMinSize);
    // The plain tracks exist from version 11 on. Their keys are a time and a value: 4 + 16 for a
    // rotation, 4 + 12 for a scale or a position.
    if (r >= 11)
    {
        ReadTrack(in, value.rotations, 20);
        ReadTrack(in, value.scales, 16);
        ReadTrack(in, value.positions, 16);
    }
}

// Cameras have no version word of their own, so this layout holds for each file version that has
// cameras. A new field could not be told apart inside the record.
void DbRead(CDbReader& in, CDbCamera& value)
{
    DbRead(in, value.name);
    DbRead(in, value.secondName);
    DbRead(in, value.rotation);
    DbRead(in, value.position);
    DbRead(in, value.fieldOfView);
    DbRead(in, value.nearPlane);
    DbRead(in, value.farPlane);
    DbRead(in, value.flags);
}

// Like cameras, lights are stored without a record version.
void DbRead(CDbReader& in, CDbLight& value)
{
    DbRead(in, value.name);
    DbRead(in, value.secondName);
    DbRead(in, value.rotation);
    DbRead(in, value.position);
    DbRead(in, value.ambient);
    DbRead(in, value.diffuse);
    DbRead(in, value.thirdColour);
    for (float& f : value.floats)
        DbRead(in, f);
    DbRead(in, value.flags);
}

void ReadDbScene(CDbReader& in, CDbScene& scene)
{
    u32 header = 0;
    DbRead(in, header);
    DbRead(in, scene.version);
    const u32 v = scene.version;
    // Tested before any section is read, because the sections of an unknown layout could not be
    // followed.
    if (v > kDbNewestVersion)
        DbFail();
    // Sections carry no tag, so their order alone identifies them; the hierarchy comes before the
    // materials. A version 0 file ends after the version and gives an empty scene.
    if (v >= 1)
    {
        ReadSection(in, scene.environnement);
        ReadSection(in, scene.meshes);
        ReadSection(in, scene.hierarchy);
        ReadSection(in, scene.materials);
        ReadSection(in, scene.animations);
    }
    if (v >= 2)
    {
        ReadSection(in, scene.cameras);
        ReadSection(in, scene.lights);
    }
    if (v >= 3 && v <= 8)
        ReadDroppedColourSection(in);
}

void CDbScene::Read(std::istream& stream)
{
    // Needed before reading, since ReadSection merges into the entries it finds and would mix two
    // scenes.
    Clear();
    try
    {
        CDbReader in(stream);
        ReadDbScene(in, *this);
    }
    catch (const Halcyte::CException&)
    {
        // Sections read before the failure are thrown away, so the caller gets the exception and
        // an empty scene, not a partial one.
        Clear();
        throw;
    }
}

// Empties the seven maps. The version member is not reset here; ReadDbScene sets it.
void CDbScene::Clear()
{
    environnement.clear();
    meshes.clear();
    materials.clear();
    animations.clear();
    hierarchy.clear();
    cameras.clear();
    lights.clear();
}

// ---------------------------------------------------------------- the writer

void DbWrite(std::ostream& out, u8 value) { out.put(static_cast<char>(value)); }
void DbWrite(std::ostream& out, u16 value)
{
    const char b[2] = {char(value), char(value >> 8)};
    out.write(b, 2);
}
void DbWrite(std::ostream& out, u32 value) { PutU32(out, value); }
void DbWrite(std::ostream& out, i32 value) { PutU32(out, static_cast<u32>(value)); }
void DbWrite(std::ostream& out, float value)
{
    u32 bits;
    // The float goes out as its exact bit pattern, so a value read by LoadF32 and written again
    // keeps its bits where floats are copied unchanged.
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}
void DbWrite(std::ostream& out, const CColor& value) { PutU32(out, value.value); }

void DbWrite(std::ostream& out, const std::string& value)
{
    // A zero byte inside the text is written as it is: the reader cuts the
    // text there.
    PutU32(out, static_cast<u32>(value.size() + 1));
    // The length word counts the closing zero: "abc" is 4 and then a, b, c, 0, and an empty text
    // is 1 and a single zero byte.
    out.write(value.data(), static_cast<std::streamsize>(value.size()));
    out.put('\0');
}

void DbWrite(std::ostream& out, const C2DVector& value)
{
    DbWrite(out, value.u);
    DbWrite(out, value.v);
}
void DbWrite(std::ostream& out, const C3DVector& value)
{
    DbWrite(out, value.x);
    DbWrite(out, value.y);
    DbWrite(out, value.z);
}
void DbWrite(std::ostream& out, const CQuaternion& value)
{
    DbWrite(out, value.x);
    DbWrite(out, value.y);
    DbWrite(out, value.z);
    DbWrite(out, value.w);
}
void DbWrite(std::ostream& out, const CDbPlane& value)
{
    DbWrite(out, value.normal);
    DbWrite(out, value.d);
}
// The radius is left out because the reader derives it from the half extents.
void DbWrite(std::ostream& out, const CDbOrientedBox& value)
{
    DbWrite(out, value.centre);
    for (int i = 0; i < 3; ++i)
    {
        DbWrite(out, value.axis[i]);
        DbWrite(out, value.halfExtent[i]);
    }
}

// The sequence must match the path that the mesh reader takes for version 11, which has none of
// the dropped arrays. Planes rebuilt from an old record are stored here like any others, so they
// are not rebuilt on the next load.
void DbWrite(std::ostream& out, const CDbMesh& value)
{
    DbWrite(out, kDbNewestVersion);
    DbWrite(out, value.name);
    DbWrite(out, value.secondName);
    DbWrite(out, value.box);
    DbWrite(out, value.vertexCount);
    DbWrite(out, value.faceCount);
    DbWrite(out, value.cornerCount);
    WriteArray(out, value.materialNames);
    WriteArray(out, value.positions);
    WriteArray(out, value.firstU32s);
    WriteArray(out, value.faceMaterials);
    WriteArray(out, value.secondU32s);
    WriteArray(out, value.cornerVertices);
    WriteArray(out, value.cornerColours);
    WriteArray(out, value.cornerNormals);
    WriteArray(out, value.texCoords1);
    WriteArray(out, value.texCoords2);
    WriteArray(out, value.texCoords3);
    WriteArray(out, value.thirdU32s);
    WriteArray(out, value.firstU16s);
    WriteArray(out, value.materialFaceCounts);
    WriteArray(out, value.nameList);
    WriteArray(out, value.vertexBytes);
    WriteArray(out, value.cornerOutputVertices);
    WriteArray(out, value.materialOutputCounts);
    WriteArray(out, value.outputSourceVertices);
    WriteArray(out, value.outputNormalIndices);
    WriteArray(out, value.normals);
    WriteArray(out, value.facePlanes);
    WriteArray(out, value.edgePlanes);
}

void DbWrite(std::ostream& out, const CDbNode& value)
{
    DbWrite(out, kDbNewestVersion);
    DbWrite(out, value.name);
    DbWrite(out, value.fourthName);
    DbWrite(out, value.meshName);
    DbWrite(out, value.parentName);
    DbWrite(out, value.rotation);
    DbWrite(out, value.position);
    DbWrite(out, value.scale);
    DbWrite(out, value.flags);
    WriteArray(out, value.colours);
    WriteArray(out, value.pairs);
    WriteArray(out, value.names);
    WriteArray(out, value.indices);
}

void DbWrite(std::ostream& out, const CDbMaterial& value)
{
    DbWrite(out, kDbNewestVersion);
    for (const std::string& s : value.strings)
        DbWrite(out, s);
    for (const CColor& c : value.colours)
        DbWrite(out, c);
    DbWrite(out, value.firstFloat);
    DbWrite(out, value.transparency);
    DbWrite(out, value.flags);
    DbWrite(out, value.lastFloat);
}

void DbWrite(std::ostream& out, const CDbTcbParams& value)
{
    DbWrite(out, value.continuity);
    DbWrite(out, value.bias);
    DbWrite(out, value.tension);
    DbWrite(out, value.fourth);
    DbWrite(out, value.fifth);
}

// Without the dropped quaternion, which the reader skips only below version 9. This is the 76-byte
// form that the animation reader expects for newer records.
void DbWrite(std::ostream& out, const CDbTcbRotationKey& value)
{
    DbWrite(out, value.time);
    DbWrite(out, value.value);
    DbWrite(out, value.inTangent);
    DbWrite(out, value.outTangent);
    DbWrite(out, value.keyInteger);
    DbWrite(out, value.params);
}

void DbWrite(std::ostream& out, const CDbTcbScaleKey& value)
{
    DbWrite(out, value.time);
    DbWrite(out, value.value);
    DbWrite(out, value.params);
}

void DbWrite(std::ostream& out, const CDbTcbPositionKey& value)
{
    DbWrite(out, value.time);
    DbWrite(out, value.value);
    DbWrite(out, value.inTangent);
    DbWrite(out, value.outTangent);
    DbWrite(out, value.params);
}

void DbWrite(std::ostream& out, const CDbMorphKey& value)
{
    DbWrite(out, value.meshName);
    DbWrite(out, value.time);
    WriteArray(out, value.positions);
    DbWrite(out, value.params);
}

void DbWrite(std::ostream& out, const CDbEventKey& value)
{
    DbWrite(out, value.time);
    DbWrite(out, value.text);
}

void DbWrite(std::ostream& out, const CDbRotationKey& value)
{
    DbWrite(out, value.time);
    DbWrite(out, value.value);
}

void DbWrite(std::ostream& out, const CDbScaleKey& value)
{
    DbWrite(out, value.time);
    DbWrite(out, value.value);
}

void DbWrite(std::ostream& out, const CDbPositionKey& value)
{
    DbWrite(out, value.time);
    DbWrite(out, value.value);
}

// The version written here also governs the TCB keys that follow, as they carry none themselves.
// Events stand between the morphs and the plain tracks, as in the reader.
void DbWrite(std::ostream& out, const CDbAnimation& value)
{
    DbWrite(out, kDbNewestVersion);
    DbWrite(out, value.name);
    DbWrite(out, value.targetName);
    DbWrite(out, value.frameCount);
    WriteArray(out, value.tcbRotations);
    WriteArray(out, value.tcbScales);
    WriteArray(out, value.tcbPositions);
    WriteArray(out, value.morphs);
    WriteArray(out, value.events);
    WriteArray(out, value.rotations);
    WriteArray(out, value.scales);
    WriteArray(out, value.positions);
}

// No version word is written, since the camera reader starts directly with the name.
void DbWrite(std::ostream& out, const CDbCamera& value)
{
    DbWrite(out, value.name);
    DbWrite(out, value.secondName);
    DbWrite(out, value.rotation);
    DbWrite(out, value.position);
    DbWrite(out, value.fieldOfView);
    DbWrite(out, value.nearPlane);
    DbWrite(out, value.farPlane);
    DbWrite(out, value.flags);
}

void DbWrite(std::ostream& out, const CDbLight& value)
{
    DbWrite(out, value.name);
    DbWrite(out, value.secondName);
    DbWrite(out, value.rotation);
    DbWrite(out, value.position);
    DbWrite(out, value.ambient);
    DbWrite(out, value.diffuse);
    DbWrite(out, value.thirdColour);
    for (float f : value.floats)
        DbWrite(out, f);
    DbWrite(out, value.flags);
}

void WriteDbScene(std::ostream& out, const CDbScene& scene)
{
    DbWrite(out, kDbHeaderWord);
    // The newest version is written whatever scene.version says, so saving a scene loaded from an
    // old file upgrades it. The section order below must stay the one in ReadDbScene.
    DbWrite(out, kDbNewestVersion);
    WriteSection(out, scene.environnement);
    WriteSection(out, scene.meshes);
    WriteSection(out, scene.hierarchy);
    WriteSection(out, scene.materials);
    WriteSection(out, scene.animations);
    WriteSection(out, scene.cameras);
    WriteSection(out, scene.lights);
}

bool CDbScene::Write(std::ostream& stream) const
{
    WriteDbScene(stream, *this);
    // Once a write sets the stream's failure state, later writes do nothing and the state remains,
    // so one test at the end covers them all. Nothing is flushed here: true does not yet mean that
    // buffered bytes have reached their destination.
    return static_cast<bool>(stream);
}
