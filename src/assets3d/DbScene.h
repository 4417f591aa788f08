#pragma once
// The in-memory form of one .db 3D scene file: a version and seven sections of
// named records. Plain values: every record owns its strings and arrays, and
// records refer to each other only by name (mesh, parent, material names) or
// by index within one mesh. The file format and its reader and writer are in
// DbFile.h.
//
// Many fields are carried without meaning to this engine (the mesh's second
// name and spare arrays, the node's fourth name and arrays, the spare floats
// of the keys...): they are read and written back unchanged.
#include "assets3d/DbCamera.h"
#include "graphics/PixelFormat.h"
#include "graphics/Quaternion.h"
#include "graphics/Vector.h"
#include "host/Types.h"

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

// The bounding box of a mesh. The radius is never stored in a file: the
// reader computes it from the half-extents.
struct CDbOrientedBox
{
    C3DVector centre;
    float radius = 0.0f;
    C3DVector axis[3];
    float halfExtent[3] = {0.0f, 0.0f, 0.0f};
};

// normal · p = d for a point p on the plane.
struct CDbPlane
{
    C3DVector normal;
    float d = 0.0f;
};

// One triangle mesh. Corner k of face f is corner 3f + k.
struct CDbMesh
{
    std::string name;
    CDbOrientedBox box;
    std::string secondName;
    u32 vertexCount = 0;
    u32 faceCount = 0;
    u32 cornerCount = 0;
    std::vector<std::string> materialNames; // the per-face material byte indexes this list
    std::vector<C3DVector> positions;       // per vertex
    std::vector<u32> firstU32s;
    std::vector<u8> faceMaterials; // per face
    std::vector<u32> secondU32s;   // copied unchanged into the renderer's mesh
    std::vector<u16> cornerVertices;
    std::vector<CColor> cornerColours;
    std::vector<C3DVector> cornerNormals;
    std::vector<C2DVector> texCoords1; // per corner, three sets
    std::vector<C2DVector> texCoords2;
    std::vector<C2DVector> texCoords3;
    std::vector<u32> thirdU32s;
    // Record version 4 and later.
    std::vector<u16> firstU16s;
    std::vector<u16> materialFaceCounts;   // per material
    std::vector<std::string> nameList;     // frames the vertices are bound to
    std::vector<u8> vertexBytes;           // per vertex: index into nameList
    std::vector<u16> cornerOutputVertices; // per corner: output vertex of the split
    std::vector<u16> materialOutputCounts; // per material: output vertices
    std::vector<u16> outputSourceVertices; // per output vertex: its source vertex
    std::vector<u16> outputNormalIndices;  // per output vertex: index into normals
    std::vector<C3DVector> normals;
    std::vector<CDbPlane> facePlanes; // per face
    // Record version 6 and later: three planes per face through its edges,
    // facing inwards.
    std::vector<CDbPlane> edgePlanes;
};

// One transform node of the hierarchy.
struct CDbNode
{
    std::string name;
    std::string meshName;   // key of the Meshes record drawn here; empty for none
    std::string parentName; // empty for a root node
    std::string fourthName;
    CQuaternion rotation; // local, relative to the parent
    C3DVector position;
    float scale = 1.0f;
    u32 flags = 0; // record version 7 and later
    std::vector<CColor> colours;    // record version 9 and later
    std::vector<C2DVector> pairs;   // record version 10 and later, with the next two
    std::vector<std::string> names;
    std::vector<u16> indices;
};

// Material flag bits.
inline constexpr u32 kDbMaterialOpacity = 0x1;
inline constexpr u32 kDbMaterialAdditive = 0x2;
inline constexpr u32 kDbMaterialSubstractive = 0x4;
inline constexpr u32 kDbMaterialTile = 0x8;
inline constexpr u32 kDbMaterialClamp = 0x10;
inline constexpr u32 kDbMaterialMirror = 0x20;
inline constexpr u32 kDbMaterialMipmap = 0x40000;

struct CDbMaterial
{
    // strings[0] is the material's name, strings[2] its texture file name.
    std::string strings[7];
    CColor colours[4];
    float firstFloat = 0.0f;
    float transparency = 0.0f; // 0 is opaque
    u32 flags = 0;
    float lastFloat = 0.0f; // an older record than version 4 reads as 1.0

    const std::string& Name() const { return strings[0]; }
    const std::string& TextureName() const { return strings[2]; }
};

// Light record flag bits that have a name (C3DLight::Set maps them to the
// renderer's kind and attenuation bits).
inline constexpr u32 kDbLightAmbient = 0x1;
inline constexpr u32 kDbLightDirectional = 0x2;
inline constexpr u32 kDbLightPoint = 0x8;
inline constexpr u32 kDbLightSpot = 0x10;
inline constexpr u32 kDbLightConstant = 0x100;  // the constant attenuation term
inline constexpr u32 kDbLightLinear = 0x200;    // the constant and linear terms
inline constexpr u32 kDbLightQuadratic = 0x400; // the constant and quadratic terms
inline constexpr u32 kDbLightRanges = 0x10000000;

struct CDbLight
{
    std::string name;
    std::string secondName;
    CQuaternion rotation;
    C3DVector position;
    CColor ambient;
    CColor diffuse;
    CColor thirdColour;
    float floats[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    u32 flags = 0;
};

// Keys; times are frame numbers.
struct CDbTcbParams
{
    float continuity = 0.0f;
    float bias = 0.0f;
    float tension = 0.0f;
    float fourth = 0.0f;
    float fifth = 0.0f;
};

struct CDbTcbRotationKey
{
    i32 time = 0;
    CQuaternion value;
    CQuaternion inTangent;
    CQuaternion outTangent;
    i32 keyInteger = 0;
    CDbTcbParams params;
};

struct CDbTcbScaleKey
{
    i32 time = 0;
    C3DVector value;
    CDbTcbParams params;
};

struct CDbTcbPositionKey
{
    i32 time = 0;
    C3DVector value;
    C3DVector inTangent;
    C3DVector outTangent;
    CDbTcbParams params;
};

struct CDbMorphKey
{
    std::string meshName;
    i32 time = 0;
    std::vector<C3DVector> positions;
    CDbTcbParams params;
};

struct CDbEventKey
{
    i32 time = 0;
    std::string text;
};

struct CDbRotationKey
{
    i32 time = 0;
    CQuaternion value;
};

struct CDbScaleKey
{
    i32 time = 0;
    C3DVector value;
};

struct CDbPositionKey
{
    i32 time = 0;
    C3DVector value;
};

struct CDbAnimation
{
    std::string name;
    i32 frameCount = 0;
    std::string targetName;
    std::vector<CDbTcbRotationKey> tcbRotations;
    std::vector<CDbTcbScaleKey> tcbScales;
    std::vector<CDbTcbPositionKey> tcbPositions;
    std::vector<CDbMorphKey> morphs;
    std::vector<CDbEventKey> events; // record version 4 and later
    // Plain tracks, record version 11 and later.
    std::vector<CDbRotationKey> rotations;
    std::vector<CDbScaleKey> scales;
    std::vector<CDbPositionKey> positions;
};

class CDbScene
{
public:
    // Clears the scene, then reads a whole .db file from the stream (a binary
    // input stream at the header word). A version above 11, a count or length
    // that the bytes left cannot hold, or a stream that ends early throws
    // Halcyte::CException "Load, invalid .db file"; the scene is then empty
    // (its version is the one the file gave, when it gave one).
    void Read(std::istream& stream);
    // Writes the scene in the newest form (file and record version 11); the
    // scene is not changed. False when the stream failed.
    bool Write(std::ostream& stream) const;
    // Empties the seven maps; the version stays.
    void Clear();
    // Brings a scene read from an older file into the newest form, in place
    // (DbUpgrade.h): every mesh gets its material face counts and vertex
    // split and loses its unused vertices and the per-face and per-corner
    // arrays the newest form no longer keeps; every animation gets its
    // tangents recomputed and, with flag bit 0x1, plain key tracks in place
    // of its TCB tracks. The version becomes 11.
    void Upgrade(u32 flags);

    u32 version = 0; // of the file last read; the writer does not use it
    std::map<std::string, std::string> environnement;
    std::map<std::string, CDbMesh> meshes;
    std::map<std::string, CDbNode> hierarchy;
    std::map<std::string, CDbMaterial> materials;
    std::map<std::string, CDbAnimation> animations;
    std::map<std::string, CDbCamera> cameras; // file version 2 and later
    std::map<std::string, CDbLight> lights;   // file version 2 and later
};
