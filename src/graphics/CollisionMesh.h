#pragma once
// The collision part of a mesh and the face tests of the collision toolkit:
// a static sphere, a segment and a sphere swept along a segment against one
// face, its edges and its corners.
#include "graphics/Geometry.h"
#include "graphics/GeometryQueries.h"
#include "graphics/Plane.h"
#include "host/Types.h"

#include <span>

// What the collision tests read of a mesh, as read-only spans over the mesh's
// own arrays (the mesh hands them out; tests build their own). Face f uses
// corners 3f, 3f + 1, 3f + 2 (indices into positions), has the plane
// facePlanes[f] and the edge planes edgePlanes[3f + i], edge i running from
// corner i to corner (i + 1) mod 3 with the face on its planes' inner side.
struct CCollisionMesh
{
    std::span<const C3DVector> positions;
    std::span<const u16> corners;
    std::span<const CPlane> facePlanes;
    std::span<const CPlane> edgePlanes;
    u32 faceCount = 0;
};

// Hit codes of the face tests, beside the facing bits and kHitInsideFace.
constexpr u32 kHitOnEdge = 0x4;
constexpr u32 kHitCorner = 0x10;
// Mask bits that allow edge and face hits (with the facing bits 1 and 2).
constexpr u32 kAllowEdges = 0x4;
constexpr u32 kAllowFaces = 0x8;

// Two points and a code: a sphere's centre at contact and the contact point;
// code 0 (then both points are the query's start or end), or the kind of
// contact.
struct CSweptContact
{
    C3DVector centre;
    C3DVector contact;
    u32 code = 0;
};

// Faces are addressed by the low 16 bits of `face`. A face past the face
// count, or whose records the spans do not hold, is a miss.

// A sphere at rest against a face. mask: 1 lets the sphere touch the front
// (a centre within r in front of the plane), 2 the back, 4 edge hits, 8 face
// hits. The centre is outside edge i when its distance to the edge plane is
// below tolerance; only the first such edge is examined.
CHitPoint SphereMeshFace(const C3DVector& p, float r, const CCollisionMesh& mesh, u32 face, u32 mask,
                         float tolerance);
// The segment from a to b through a face, its ends strictly on opposite
// sides of the plane; the facing bit by a's side.
CHitPoint SegmentMeshFace(const C3DVector& a, const C3DVector& b, const CCollisionMesh& mesh, u32 face, u32 mask);
// The sphere's centre on the sweep line s0 s1 where a sphere of radius r
// touches the cylinder around the edge e0 e1; a sweep line r or more from
// the edge line misses.
CPointResult SweptSphereEdge(const C3DVector& s0, const C3DVector& s1, const C3DVector& e0, const C3DVector& e1,
                             float r);
// Both crossings of the sweep line with the edge's cylinder.
CPointPair LineEdgeCylinder(const C3DVector& s0, const C3DVector& s1, const C3DVector& e0, const C3DVector& e1,
                            float r);
// A sphere moving from s0 to s1 against a face from its front: code 8 on the
// face, 4 on an edge, 16 on a corner (contact point the corner).
CSweptContact SweptSphereMeshFace(const C3DVector& s0, const C3DVector& s1, float r, const CCollisionMesh& mesh,
                                  u32 face);
