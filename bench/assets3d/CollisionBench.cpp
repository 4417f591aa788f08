// Collision queries on a 20,000-face collision mesh (a rolling 100 by 100
// quad terrain), by brute force: a ray (SegmentMeshFace) and a sphere
// (SphereMeshFace) tested against every face, the nearest ray hit and the
// number of sphere contacts kept. Reported in nanoseconds per query and per
// face (ns_per_item counts faces). The collision tree's queries, which must
// give the same answers, are measured against these.
#include "graphics/CollisionMesh.h"

#include "../PerItemTimer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kQuads = 100; // per side: 2 × 100 × 100 = 20,000 faces

struct TerrainMesh
{
    std::vector<C3DVector> positions;
    std::vector<u16> corners;
    std::vector<CPlane> facePlanes;
    std::vector<CPlane> edgePlanes;

    TerrainMesh()
    {
        for (int j = 0; j <= kQuads; ++j)
            for (int i = 0; i <= kQuads; ++i)
                positions.emplace_back(float(i), 2.0f * std::sin(i * 0.13f) * std::cos(j * 0.07f), float(j));
        const auto at = [](int i, int j) { return static_cast<u16>(j * (kQuads + 1) + i); };
        for (int j = 0; j < kQuads; ++j)
            for (int i = 0; i < kQuads; ++i)
            {
                // Both triangles wound so that their front faces +y.
                for (const u16 c : {at(i, j), at(i, j + 1), at(i + 1, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)})
                    corners.push_back(c);
            }
        for (size_t f = 0; f * 3 < corners.size(); ++f)
        {
            const C3DVector* v[3] = {&positions[corners[3 * f]], &positions[corners[3 * f + 1]],
                                     &positions[corners[3 * f + 2]]};
            const C3DVector n = CrossProduct(*v[1] - *v[0], *v[2] - *v[0]).GetNormalized();
            facePlanes.push_back({n.x, n.y, n.z, DotProduct(n, *v[0])});
            for (int e = 0; e < 3; ++e)
            {
                const C3DVector in = CrossProduct(n, *v[(e + 1) % 3] - *v[e]).GetNormalized();
                edgePlanes.push_back({in.x, in.y, in.z, DotProduct(in, *v[e])});
            }
        }
    }

    CCollisionMesh Spans() const
    {
        return {positions, corners, facePlanes, edgePlanes, static_cast<u32>(facePlanes.size())};
    }
};

const TerrainMesh& Terrain()
{
    static const TerrainMesh mesh;
    return mesh;
}

// Query points over the terrain, the same every run.
std::vector<C3DVector> QueryPoints(int count, float height)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.5f, float(kQuads) - 0.5f);
    std::vector<C3DVector> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(u(rng), height, u(rng));
    return out;
}

void BM_BruteForceRay(benchmark::State& state)
{
    const CCollisionMesh mesh = Terrain().Spans();
    const std::vector<C3DVector> starts = QueryPoints(64, 10.0f);
    size_t q = 0;
    CPerItemTimer timer(state, mesh.faceCount);
    for (auto _ : state)
    {
        // Straight down, slightly slanted: the nearest hit over every face.
        const C3DVector& a = starts[q++ % starts.size()];
        const C3DVector b = a + C3DVector(0.3f, -20.0f, 0.2f);
        float best = 1e30f;
        for (u32 f = 0; f < mesh.faceCount; ++f)
        {
            const CHitPoint hit = SegmentMeshFace(a, b, mesh, f, kHitFront);
            if (hit.code != 0)
                best = std::fmin(best, (hit.point - a).SquaredLength());
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_BruteForceRay);

void BM_BruteForceSphere(benchmark::State& state)
{
    const CCollisionMesh mesh = Terrain().Spans();
    const std::vector<C3DVector> centres = QueryPoints(64, 0.5f);
    size_t q = 0;
    CPerItemTimer timer(state, mesh.faceCount);
    for (auto _ : state)
    {
        const C3DVector& p = centres[q++ % centres.size()];
        u32 contacts = 0;
        for (u32 f = 0; f < mesh.faceCount; ++f)
            contacts += SphereMeshFace(p, 1.5f, mesh, f, 0xF, 0.0f).code != 0;
        benchmark::DoNotOptimize(contacts);
    }
}
BENCHMARK(BM_BruteForceSphere);
} // namespace

BENCHMARK_MAIN();
