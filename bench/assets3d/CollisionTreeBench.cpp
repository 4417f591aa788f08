// Queries through the collision tree beside the same test on every face, on
// a seeded 20,000-face terrain with leaf size 1: segments (the triangle
// crossing test, boxes culled by the segment-box test) and spheres (a face
// within r by the point-triangle distance, boxes culled by the sphere-box
// distance). Each query set's answers through the tree are compared with the
// brute-force answers before timing; a mismatch stops the run. Reports
// nanoseconds per query; the tree should be at least 20x faster.
#include "assets3d/CollisionTree.h"
#include "assets3d/DbScene.h"
#include "graphics/DistanceQueries.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
// Builds one random-height terrain with its collision tree on first use, proves the tree against
// brute force, then times the four query methods. Terrain() is the gate: each benchmark fetches
// its data there, so no timing starts before both comparisons have passed. Walk descends the tree,
// drops subtrees whose box the query misses and runs the face test at the leaves. The brute-force
// methods run that same face test on every face, so a disagreement points to the tree or the box
// tests, not to the triangle arithmetic.
constexpr int kCells = 100; // 100 x 100 cells of two faces
constexpr int kQueries = 256;

C3DVector Cross(const C3DVector& a, const C3DVector& b)
{
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The triangle crossing test of the geometry library on a segment P0 P1,
// both facings allowed: det by the edge vectors, |det| <= 2^-23 refused,
// u and v inside, 0 <= t <= 1.
bool SegmentCrossesTriangle(const C3DVector& p0, const C3DVector& p1, const C3DVector& v0, const C3DVector& v1,
                            const C3DVector& v2)
{
    const C3DVector e1 = v1 - v0, e2 = v2 - v0, d = p1 - p0;
    const C3DVector p = Cross(d, e2);
    const float det = DotProduct(p, e1);
    // A determinant this near zero means the segment runs parallel to the triangle's plane or the
    // triangle has almost no area; leaving here keeps the divisions below away from zero.
    if (std::fabs(det) <= 1.1920929e-07f)
        return false;
    const C3DVector s = p0 - v0;
    const float u = DotProduct(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const C3DVector q = Cross(s, e1);
    const float v = DotProduct(d, q) / det;
    // v > 1 needs no test of its own: u is at least 0 by now, so u + v > 1 covers it.
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = DotProduct(e2, q) / det;
    return t >= 0.0f && t <= 1.0f;
}

// The segment against an axis-aligned box: outcodes first, then the
// separating axes on doubled quantities.
bool SegmentTouchesAxisBox(const C3DVector& a0, const C3DVector& a1, const CBoundingBox& box)
{
    const float ends[2][3] = {{a0.x, a0.y, a0.z}, {a1.x, a1.y, a1.z}};
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    // Two bits per axis: below the box sets 1 << (2 * axis), above it sets 2 << (2 * axis). For y
    // (axis 1) that is 4 and 8.
    u32 codes[2] = {0, 0};
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int e = 0; e < 2; ++e)
            codes[e] |= ends[e][axis] < lo[axis] ? 1u << (2 * axis) : 0u;
        // A bit set in both codes puts both ends beyond the same face, so the whole segment is
        // outside. Different bits prove nothing yet, as the segment may still pass through.
        if (codes[0] & codes[1])
            return false;
        for (int e = 0; e < 2; ++e)
            codes[e] |= ends[e][axis] > hi[axis] ? 2u << (2 * axis) : 0u;
        if (codes[0] & codes[1])
            return false;
    }
    // Both ends are inside the box or on its surface, so the axis tests can be skipped.
    if (codes[0] == 0 && codes[1] == 0)
        return true;
    const C3DVector d = a1 - a0;
    const C3DVector w = box.max - box.min;
    // T is twice the offset between the two midpoints, while d and w are the full segment and the
    // full box size, twice their halves. Both sides of each test below therefore grow by the same
    // factor of four, and nothing has to be halved.
    const C3DVector T = (a0 + a1) - (box.min + box.max);
    if (std::fabs(T.z * d.y - T.y * d.z) > std::fabs(w.y * d.z) + std::fabs(w.z * d.y))
        return false;
    if (std::fabs(d.z * T.x - T.z * d.x) > std::fabs(w.z * d.x) + std::fabs(d.z * w.x))
        return false;
    if (std::fabs(T.y * d.x - d.y * T.x) > std::fabs(w.y * d.x) + std::fabs(d.y * w.x))
        return false;
    // The last axis is the segment's own direction; DotProduct(d, d) is the segment's share of the
    // reach along it.
    return std::fabs(DotProduct(T, d)) <=
           std::fabs(w.x * d.x) + std::fabs(w.y * d.y) + std::fabs(w.z * d.z) + DotProduct(d, d);
}

// Sums the squared gaps to the box on each axis, 0 where the centre lies between the two sides,
// which gives the squared distance to the nearest box point. With r = 1.5, a centre at x = 5
// beside a box ending at x = 3 has a gap of 2, and 4 > 2.25 refuses it. Exact contact counts as
// touching.
bool SphereTouchesAxisBox(const C3DVector& c, float r, const CBoundingBox& box)
{
    const auto gap = [](float v, float lo, float hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0f; };
    const float x = gap(c.x, box.min.x, box.max.x), y = gap(c.y, box.min.y, box.max.y),
                z = gap(c.z, box.min.z, box.max.z);
    return x * x + y * y + z * z <= r * r;
}

// The mesh, its tree and the query sets, fixed once constructed. A face number means the same face
// in the mesh corners, in `triangles` and in the tree's leaves.
struct CTerrain
{
    CDbMesh mesh;
    // Owned: filled in by BuildCollisionTree and deleted by the destructor.
    CCollisionTreeNode* tree = nullptr;
    std::vector<C3DTriangle> triangles;
    std::vector<C3DVector> segmentStarts, segmentEnds, sphereCentres;
    float radius = 1.5f;

    CTerrain()
    {
        // One generator with a fixed seed supplies the heights first and the queries afterwards,
        // so a change to the grid size also changes every query.
        std::mt19937 random(20000);
        std::uniform_real_distribution<float> height(-2.0f, 2.0f);
        for (int j = 0; j <= kCells; ++j)
            for (int i = 0; i <= kCells; ++i)
                mesh.positions.emplace_back(float(i), height(random), float(j));
        // The highest index is 100 * 101 + 100 = 10,200, and the highest face number is 19,999;
        // both fit u16, which the corner and hit lists rely on. A much larger kCells would
        // overflow them.
        const auto at = [](int i, int j) { return u16(j * (kCells + 1) + i); };
        // The two faces of a cell share its diagonal: cell (0, 0) gives corners 0, 101, 1 and 1,
        // 101, 102.
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i)
                mesh.cornerVertices.insert(mesh.cornerVertices.end(), {at(i, j), at(i, j + 1), at(i + 1, j),
                                                                       at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
        mesh.vertexCount = u32(mesh.positions.size());
        mesh.faceCount = u32(mesh.cornerVertices.size() / 3);
        mesh.cornerCount = 3 * mesh.faceCount;
        // Built only after positions, corners and counts are all in place, since the mesh is its
        // input.
        BuildCollisionTree(&mesh, &tree, 1);
        for (u32 f = 0; f < mesh.faceCount; ++f)
        {
            const C3DVector& v0 = mesh.positions[mesh.cornerVertices[3 * f]];
            triangles.push_back(C3DTriangle{v0, mesh.positions[mesh.cornerVertices[3 * f + 1]] - v0,
                                            mesh.positions[mesh.cornerVertices[3 * f + 2]] - v0});
        }
        std::uniform_real_distribution<float> across(0.0f, float(kCells));
        std::uniform_real_distribution<float> step(-3.0f, 3.0f);
        for (int q = 0; q < kQueries; ++q)
        {
            // Segments start at y = 4 and end at y = -4 while the terrain stays within -2 .. 2, so
            // each one passes through the full height range. Sphere centres lie within the
            // terrain's own heights.
            const C3DVector start(across(random), 4.0f, across(random));
            segmentStarts.push_back(start);
            segmentEnds.push_back(start + C3DVector(step(random), -8.0f, step(random)));
            sphereCentres.emplace_back(across(random), height(random), across(random));
        }
    }
    ~CTerrain() { delete tree; }

    bool Crosses(u32 f, const C3DVector& a, const C3DVector& b) const
    {
        const C3DTriangle& t = triangles[f];
        return SegmentCrossesTriangle(a, b, t.origin, t.origin + t.edge0, t.origin + t.edge1);
    }
    bool Within(u32 f, const C3DVector& c) const
    {
        float s, t;
        return PointTriangleDistance(&c, &triangles[f], &s, &t) <= radius;
    }

    // The faces that answer, in tree order or face order.
    template <class Box, class Face>
    void Walk(const CCollisionTreeNode* node, const Box& box, const Face& face, std::vector<u16>& hits) const
    {
        // A refused box drops everything beneath it, so a box test may accept too much but must
        // never refuse a box that holds an answering face.
        if (!box(node->box))
            return;
        if (const auto* leaf = dynamic_cast<const CCollisionTreeLeaf*>(node))
        {
            for (u16 f : leaf->indices)
                if (face(f))
                    hits.push_back(f);
            return;
        }
        // A node that is not a leaf must have both children; neither pointer is checked.
        Walk(node->first, box, face, hits);
        Walk(node->second, box, face, hits);
    }
    void SegmentTree(int q, std::vector<u16>& hits) const
    {
        const C3DVector &a = segmentStarts[q], &b = segmentEnds[q];
        Walk(tree, [&](const CBoundingBox& box) { return SegmentTouchesAxisBox(a, b, box); },
             [&](u16 f) { return Crosses(f, a, b); }, hits);
    }
    void SegmentBrute(int q, std::vector<u16>& hits) const
    {
        for (u32 f = 0; f < mesh.faceCount; ++f)
            if (Crosses(f, segmentStarts[q], segmentEnds[q]))
                hits.push_back(u16(f));
    }
    void SphereTree(int q, std::vector<u16>& hits) const
    {
        const C3DVector& c = sphereCentres[q];
        Walk(tree, [&](const CBoundingBox& box) { return SphereTouchesAxisBox(c, radius, box); },
             [&](u16 f) { return Within(f, c); }, hits);
    }
    void SphereBrute(int q, std::vector<u16>& hits) const
    {
        for (u32 f = 0; f < mesh.faceCount; ++f)
            if (Within(f, sphereCentres[q]))
                hits.push_back(u16(f));
    }

    // Same faces, whatever the order; stops the run otherwise.
    template <class A, class B> void Compare(const char* what, A tree, B brute) const
    {
        std::size_t total = 0;
        for (int q = 0; q < kQueries; ++q)
        {
            std::vector<u16> a, b;
            (this->*tree)(q, a);
            (this->*brute)(q, b);
            // Only the tree's list needs sorting, because the brute force adds faces in ascending
            // order. Duplicates are kept, so a face reported twice by the tree counts as a
            // mismatch.
            std::sort(a.begin(), a.end());
            if (a != b)
            {
                std::fprintf(stderr, "%s query %d: the tree and the brute force disagree\n", what, q);
                std::abort();
            }
            total += a.size();
        }
        // A total of 0 would mean that the two sides agreed only on empty answers.
        std::fprintf(stderr, "%s: %d queries, %zu answers agree\n", what, kQueries, total);
    }
};

// The lambda runs once, on the first call, and the terrain then lives until the process ends. That
// first call falls before a benchmark's timed loop, so building and comparing are not measured.
const CTerrain& Terrain()
{
    static const CTerrain* terrain = [] {
        auto* t = new CTerrain;
        t->Compare("segments", &CTerrain::SegmentTree, &CTerrain::SegmentBrute);
        t->Compare("spheres", &CTerrain::SphereTree, &CTerrain::SphereBrute);
        return t;
    }();
    return *terrain;
}

// The query method is a template argument, so one body serves all four benchmarks. One iteration
// is one query, which makes items per second queries per second.
template <void (CTerrain::*Query)(int, std::vector<u16>&) const> void BM_Query(benchmark::State& state)
{
    const CTerrain& terrain = Terrain();
    std::vector<u16> hits;
    int q = 0;
    for (auto _ : state)
    {
        // clear() keeps the capacity, so the list soon stops allocating inside the timed loop.
        hits.clear();
        (terrain.*Query)(q, hits);
        benchmark::DoNotOptimize(hits.data());
        q = (q + 1) % kQueries;
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

// Each Tree benchmark has an EveryFace twin over the same 256 queries; the ratio of their times is
// the tree's gain.
BENCHMARK(BM_Query<&CTerrain::SegmentTree>)->Name("Segment/Tree");
BENCHMARK(BM_Query<&CTerrain::SegmentBrute>)->Name("Segment/EveryFace");
BENCHMARK(BM_Query<&CTerrain::SphereTree>)->Name("Sphere/Tree");
BENCHMARK(BM_Query<&CTerrain::SphereBrute>)->Name("Sphere/EveryFace");

BENCHMARK_MAIN();
