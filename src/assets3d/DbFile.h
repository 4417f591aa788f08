#pragma once
// The .db 3D scene file, byte for byte (all numbers little-endian, floats
// IEEE single precision, no padding anywhere):
//
//   u32 header word (255 when written; any value is accepted)
//   u32 file version V, 0 to 11
//   when V >= 1: the sections Environnement, Meshes, Hierarchy, Materials,
//   Animations; when V >= 2: Cameras, Lights; when 3 <= V <= 8: a section of
//   colour arrays, read and dropped.
//
// A section is a u32 count, then count entries of a key string and a record.
// A string is a u32 n and n bytes; the text ends at the first zero byte among
// them (the writer writes the text, one zero byte, n = length + 1). A plain
// array is a u32 count and its elements back to back. Records other than
// cameras and lights start with their own version R, independent of V; a
// field is present when R is at least the version that introduced it, and
// the writer always writes R = 11. The keys of an animation are read with
// the R of their animation record: below 9 the TCB keys carry one more value
// after their own, which is dropped.
//
// The reader checks every count and length against the bytes left in the
// stream before it allocates, and the memory that the counts cost against
// a budget of kDbMemoryPerFileByte bytes per byte of the file (at least
// kDbMemoryFloor): a count of short records can ask for far more memory
// than the bytes it spans (an empty mesh record is 8 bytes on file and some
// hundreds in memory), which no file the writer makes comes near. A
// damaged or cut file, or one past its budget, throws Halcyte::CException
// "Load, invalid .db file".
#include "assets3d/DbScene.h"

#include <iosfwd>
#include <string>

inline constexpr u32 kDbHeaderWord = 255;
inline constexpr u32 kDbNewestVersion = 11;
inline constexpr const char* kDbInvalidFile = "Load, invalid .db file";
// The reader's memory budget: this many bytes of records, arrays and texts
// per byte of the file, and never less than the floor.
inline constexpr u64 kDbMemoryPerFileByte = 16;
inline constexpr u64 kDbMemoryFloor = u64(1) << 20;

// The input side: a binary stream and the number of bytes left in it.
class CDbReader
{
public:
    // Measures the bytes left from the stream's position to its end.
    explicit CDbReader(std::istream& stream);

    // Reads exactly `size` bytes, or throws.
    void Take(void* out, u64 size);
    // A u32 count of elements each at least `elementSize` bytes long on
    // file and `memorySize` bytes in memory: the bytes left must be able to
    // hold them and the memory budget to pay for them, or throws.
    u32 Count(u64 elementSize, u64 memorySize);
    u64 Left() const { return m_Left; }
    // The memory budget still unspent, in bytes.
    u64 Budget() const { return m_Budget; }

private:
    std::istream& m_Stream;
    u64 m_Left = 0;
    u64 m_Budget = kDbMemoryFloor;
};

// Throws the reader's exception.
[[noreturn]] void DbFail();

void DbRead(CDbReader& in, u8& value);
void DbRead(CDbReader& in, u16& value);
void DbRead(CDbReader& in, u32& value);
void DbRead(CDbReader& in, i32& value);
void DbRead(CDbReader& in, float& value);
void DbRead(CDbReader& in, CColor& value);
void DbRead(CDbReader& in, std::string& value);
void DbRead(CDbReader& in, C2DVector& value);
void DbRead(CDbReader& in, C3DVector& value);
void DbRead(CDbReader& in, CQuaternion& value);
void DbRead(CDbReader& in, CDbPlane& value);
void DbRead(CDbReader& in, CDbOrientedBox& value);
void DbRead(CDbReader& in, CDbMesh& value);
void DbRead(CDbReader& in, CDbNode& value);
void DbRead(CDbReader& in, CDbMaterial& value);
void DbRead(CDbReader& in, CDbAnimation& value);
void DbRead(CDbReader& in, CDbCamera& value);
void DbRead(CDbReader& in, CDbLight& value);
// Keys are read in the form of the animation record version that holds them.
void DbRead(CDbReader& in, CDbTcbParams& value);
void DbRead(CDbReader& in, CDbTcbRotationKey& value, u32 recordVersion);
void DbRead(CDbReader& in, CDbTcbScaleKey& value, u32 recordVersion);
void DbRead(CDbReader& in, CDbTcbPositionKey& value, u32 recordVersion);
void DbRead(CDbReader& in, CDbMorphKey& value);
void DbRead(CDbReader& in, CDbEventKey& value);
void DbRead(CDbReader& in, CDbRotationKey& value);
void DbRead(CDbReader& in, CDbScaleKey& value);
void DbRead(CDbReader& in, CDbPositionKey& value);

// Reads the header word, the version and the sections into the scene, which
// the caller has cleared.
void ReadDbScene(CDbReader& in, CDbScene& scene);

void DbWrite(std::ostream& out, u8 value);
void DbWrite(std::ostream& out, u16 value);
void DbWrite(std::ostream& out, u32 value);
void DbWrite(std::ostream& out, i32 value);
void DbWrite(std::ostream& out, float value);
void DbWrite(std::ostream& out, const CColor& value);
void DbWrite(std::ostream& out, const std::string& value);
void DbWrite(std::ostream& out, const C2DVector& value);
void DbWrite(std::ostream& out, const C3DVector& value);
void DbWrite(std::ostream& out, const CQuaternion& value);
void DbWrite(std::ostream& out, const CDbPlane& value);
void DbWrite(std::ostream& out, const CDbOrientedBox& value);
void DbWrite(std::ostream& out, const CDbMesh& value);
void DbWrite(std::ostream& out, const CDbNode& value);
void DbWrite(std::ostream& out, const CDbMaterial& value);
void DbWrite(std::ostream& out, const CDbAnimation& value);
void DbWrite(std::ostream& out, const CDbCamera& value);
void DbWrite(std::ostream& out, const CDbLight& value);
void DbWrite(std::ostream& out, const CDbTcbParams& value);
void DbWrite(std::ostream& out, const CDbTcbRotationKey& value);
void DbWrite(std::ostream& out, const CDbTcbScaleKey& value);
void DbWrite(std::ostream& out, const CDbTcbPositionKey& value);
void DbWrite(std::ostream& out, const CDbMorphKey& value);
void DbWrite(std::ostream& out, const CDbEventKey& value);
void DbWrite(std::ostream& out, const CDbRotationKey& value);
void DbWrite(std::ostream& out, const CDbScaleKey& value);
void DbWrite(std::ostream& out, const CDbPositionKey& value);

// Writes the whole file: header word 255, version 11, the seven sections in
// key order (no colour section).
void WriteDbScene(std::ostream& out, const CDbScene& scene);
