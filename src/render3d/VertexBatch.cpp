#include "render3d/VertexBatch.h"

#include "platform/Direct3D.h"
#include "platform/Trace.h"

#include <cstring>

CVertexBatch::CVertexBatch() : writePtr(vertices), fanStart(vertices)
{
    std::memset(static_cast<void*>(vertices), 0, sizeof vertices);
}

void CVertexBatch::Begin()
{
    primitiveFlags = 0;
    if (Direct3DDevice)
        Direct3DDevice->BeginScene();
    writePtr = vertices;
}

void CVertexBatch::BeginPrimitive(u32 flags)
{
    fanStart = writePtr;
    primitiveFlags |= flags;
    m_Cut = false;
}

void CVertexBatch::SetTexCoord0(const C2DVector& uv)
{
    writePtr->tu0 = uv.u;
    writePtr->tv0 = uv.v;
}

void CVertexBatch::SetTexCoord1(const C2DVector& uv)
{
    writePtr->tu1 = uv.u;
    writePtr->tv1 = uv.v;
}

void CVertexBatch::SetColor(const u32& argb)
{
    colour = argb;
    colourAlpha = argb & 0xFF000000u;
}

void CVertexBatch::SetDiffuse(const C3DColor& colour)
{
    C3DColorToARGB(&writePtr->diffuse, colour);
}

void CVertexBatch::SetSpecular(const C3DColor& colour)
{
    C3DColorToARGB(&writePtr->specular, colour);
}

bool CVertexBatch::MakeRoom()
{
    // A vertex takes at most three entries and leaves the write pointer on a
    // free entry for the caller's attribute writes.
    if (vertices + kCapacity - writePtr > 3)
        return true;
    if (fanStart > vertices && fanStart <= writePtr)
    {
        // Draw the finished polygons; the open one goes to the front with
        // everything the fan rule needs (its first and previous vertices).
        C3DTLVertex* const openEnd = writePtr + 1; // the vertex being written, attributes included
        const std::ptrdiff_t open = openEnd - fanStart;
        const u32 flags = primitiveFlags;
        writePtr = fanStart;
        Flush();
        std::memmove(static_cast<void*>(vertices), fanStart, sizeof(C3DTLVertex) * std::size_t(open));
        fanStart = vertices;
        writePtr = vertices + open - 1;
        primitiveFlags = flags;
        if (vertices + kCapacity - writePtr > 3)
            return true;
    }
    DebugTrace("Erreur( CVertexBatch \\ AddVertex ) : polygone trop grand, coupé !");
    m_Cut = true;
    return false;
}

void CVertexBatch::AddVertex(const float position[4])
{
    if (m_Cut || !MakeRoom())
        return;
    C3DTLVertex* const v = writePtr;
    v->x = position[0];
    v->y = position[1];
    v->z = position[2];
    v->rhw = position[3];
    if (useColour)
        v->diffuse = colour;
    else if (useAlphaOnly)
        v->diffuse = (v->diffuse & 0x00FFFFFFu) | colourAlpha;
    ++writePtr;
    const std::ptrdiff_t k = v - fanStart;
    if (k >= 3)
    {
        // (previous, first, new): the new vertex moves on by two.
        v[2] = *v;
        v[1] = *fanStart;
        v[0] = v[-1];
        writePtr = v + 3;
    }
}

void CVertexBatch::Flush()
{
    if (writePtr != vertices)
    {
        if (Direct3DDevice)
            Direct3DDevice->DrawPrimitive(D3DPT_TRIANGLELIST, kTLVertexFormat, vertices, Count(), kBatchDrawFlags);
        writePtr = vertices;
    }
    primitiveFlags = 0;
}

void CVertexBatch::End()
{
    Flush();
    if (Direct3DDevice)
        Direct3DDevice->EndScene();
}
