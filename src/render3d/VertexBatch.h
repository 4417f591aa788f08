#pragma once
// The vertex batch: pre-transformed, pre-lit vertices collected in one fixed
// array and handed to the Direct3D device as a single triangle list per
// flush. Callers add convex polygons as fans, vertex by vertex; the batch
// turns each fan into separate triangles as the vertices arrive (A B C D E
// becomes A B C, C A D, D A E), so the device draws with culling off.
//
// Per polygon: BeginPrimitive, then per vertex the attribute writes at
// writePtr (SetTexCoord0/1, diffuse, specular) and AddVertex. Render states
// change only between flushes.
#include "graphics/Vector.h"
#include "host/Types.h"
#include "graphics/3DColor.h"

// Direct3D vertex format 0x2c4: XYZRHW | DIFFUSE | SPECULAR | TEX2.
struct C3DTLVertex
{
    float x;
    float y;
    float z; // depth, 0 to 1
    float rhw;
    u32 diffuse;  // 0xAARRGGBB
    u32 specular; // 0xAARRGGBB
    float tu0;
    float tv0;
    float tu1;
    float tv1;
};
static_assert(sizeof(C3DTLVertex) == 40, "the device reads 40-byte vertices");

inline constexpr u32 kTLVertexFormat = 0x2c4;
inline constexpr u32 kBatchDrawFlags = 0x18; // DONOTUPDATEEXTENTS | DONOTLIGHT

class CVertexBatch
{
public:
    static constexpr u32 kCapacity = 65535;

    // Every byte of the storage 0; the write pointer and fan start at the
    // first entry.
    CVertexBatch();
    CVertexBatch(const CVertexBatch&) = delete;
    CVertexBatch& operator=(const CVertexBatch&) = delete;

    // Starts a Direct3D scene and empties the batch.
    void Begin();
    // Starts a polygon at the write pointer; `flags` are ORed into
    // primitiveFlags.
    void BeginPrimitive(u32 flags);
    void SetTexCoord0(const C2DVector& uv);
    void SetTexCoord1(const C2DVector& uv);
    void SetColor(const u32& argb);
    // The diffuse or specular word of the vertex at the write pointer, packed
    // by C3DColorToARGB (channels on the 0 to 1 scale, truncated).
    void SetDiffuse(const C3DColor& colour);
    void SetSpecular(const C3DColor& colour);
    // Adds the vertex at the write pointer with x, y, z, rhw = position[0..3].
    //
    // The batch never writes past its last entry: when the next vertex could
    // not fit, the finished polygons are flushed and the open one moves to
    // the front; a polygon that does not fit even then is cut (its further
    // vertices are dropped) with a trace line.
    void AddVertex(const float position[4]);
    // One DrawPrimitive of the vertices written, when there are any; the
    // batch is empty afterwards and primitiveFlags 0.
    void Flush();
    // Flush, then the end of the Direct3D scene.
    void End();

    // Entries written since the last flush.
    u32 Count() const { return static_cast<u32>(writePtr - vertices); }

    C3DTLVertex vertices[kCapacity];
    C3DTLVertex* writePtr;
    C3DTLVertex* fanStart;
    u32 primitiveFlags = 0;
    u32 colour = 0;
    u32 colourAlpha = 0;
    u8 useColour = 0;
    u8 useAlphaOnly = 0;

private:
    // Makes room for one more vertex of the open polygon (three entries);
    // false when the polygon cannot grow.
    bool MakeRoom();

    bool m_Cut = false; // the open polygon was cut
};
