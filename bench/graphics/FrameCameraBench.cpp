// World-transform updates over a 1,000-frame hierarchy and projection of
// 100,000 points, each reported in nanoseconds per item (ns_per_item).
#include "graphics/Camera.h"
#include "graphics/Frame.h"

#include "../PerItemTimer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace
{

// Both the size of the hierarchy and the item count given to the timer, so ns_per_item stays a
// cost per frame if it changes.
constexpr int kFrames = 1000;
constexpr int kPoints = 100000;

// A random tree under one top frame (mostly shallow and bushy), or a chain
// when chain is set.
std::vector<std::unique_ptr<C3DFrame>> BuildHierarchy(bool chain)
{
    // The fixed seed gives the same hierarchy on each call, so both tree benchmarks work on equal
    // data.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<std::unique_ptr<C3DFrame>> frames;
    for (int i = 0; i < kFrames; ++i)
    {
        C3DFrame* parent = GetRootFrame();
        // A parent is picked from indices 0 to i - 1, so it precedes its children in the vector.
        // Frame 1 can only draw 0, and every later frame descends from frame 0.
        if (i > 0)
            parent = chain ? frames.back().get()
                           : frames[std::uniform_int_distribution<int>(0, i - 1)(rng)].get();
        const C3DVector p(u(rng), u(rng), u(rng));
        const CQuaternion q(C3DVector(u(rng), u(rng), u(rng)), u(rng));
        // Tree scales lie between 0.9 and 1.1; the chain keeps exactly 1, so nothing can compound
        // over its 1,000 levels.
        const float s = chain ? 1.0f : 1.0f + 0.1f * u(rng);
        // Each frame has its own allocation, so the parent pointers given to constructors stay
        // valid when the vector grows.
        frames.push_back(std::make_unique<C3DFrame>(parent, &p, &q, &s));
    }
    return frames;
}

// One change at the top invalidates the whole hierarchy; then every frame's
// world transform is brought up to date, in creation order.
void BM_WorldTransformUpdate(benchmark::State& state)
{
    const bool chain = state.range(0) != 0;
    auto frames = BuildHierarchy(chain);
    const CQuaternion turn(C3DVector(0.0f, 1.0f, 0.0f), 0.001f);
    {
        CPerItemTimer timer(state, kFrames);
        for (auto _ : state)
        {
            // Turning frame 0 in each iteration leaves work to do; without it, later passes would
            // find the transforms already current.
            frames[0]->Rotate(GetRootFrame(), &turn);
            // Parents come before children here, so a frame's parent has already been updated when
            // its own turn comes.
            for (const auto& f : frames)
                f->UpdateWorldTransform();
            benchmark::DoNotOptimize(frames.back()->worldPosition);
        }
    }
}
BENCHMARK(BM_WorldTransformUpdate)->ArgName("chain")->Arg(0)->Arg(1);

// The same through the getter relative to the root, as the engine reads
// world positions.
void BM_WorldPositionRead(benchmark::State& state)
{
    auto frames = BuildHierarchy(false);
    const CQuaternion turn(C3DVector(0.0f, 1.0f, 0.0f), 0.001f);
    C3DVector out;
    {
        CPerItemTimer timer(state, kFrames);
        for (auto _ : state)
        {
            frames[0]->Rotate(GetRootFrame(), &turn);
            // Each call overwrites out, so only the last frame's position reaches DoNotOptimize.
            for (const auto& f : frames)
                f->GetPosition(&out, GetRootFrame());
            benchmark::DoNotOptimize(out);
        }
    }
}
BENCHMARK(BM_WorldPositionRead);

std::vector<C3DVector> RandomPoints()
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> xy(-100.0f, 100.0f);
    // Depth starts at 1, which keeps a perspective division away from zero.
    std::uniform_real_distribution<float> z(1.0f, 1000.0f);
    std::vector<C3DVector> points(kPoints);
    for (auto& p : points)
        p = C3DVector(xy(rng), xy(rng), z(rng));
    return points;
}

void BM_Project(benchmark::State& state)
{
    C3DCamera camera;
    camera.SetMode(static_cast<int>(state.range(0)));
    const float centre[2] = {320.0f, 240.0f};
    camera.SetProjectionCenter(centre);
    // The corners are inclusive: 0 to 639 and 0 to 479 cover 640 x 480, with the centre at (320,
    // 240).
    const CRect clip(0, 0, 639, 479);
    camera.SetClipRect(&clip);
    const std::vector<C3DVector> points = RandomPoints();
    // Sized before the timer starts, so the loop measures no allocation.
    std::vector<C3DVector> screen(kPoints);
    {
        CPerItemTimer timer(state, kPoints);
        for (auto _ : state)
        {
            for (int i = 0; i < kPoints; ++i)
                camera.Project(&screen[i], &points[i]);
            benchmark::DoNotOptimize(screen.data());
            // With the buffer's address exposed above, this makes the compiler carry out the
            // stores into it.
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_Project)->ArgName("mode")->Arg(1)->Arg(2);

void BM_GetClipCode(benchmark::State& state)
{
    C3DCamera camera;
    const float centre[2] = {320.0f, 240.0f};
    camera.SetProjectionCenter(centre);
    const CRect clip(0, 0, 639, 479);
    camera.SetClipRect(&clip);
    const std::vector<C3DVector> points = RandomPoints();
    {
        CPerItemTimer timer(state, kPoints);
        for (auto _ : state)
        {
            // OR-ing the codes makes each call's result count without storing 100,000 values.
            u32 all = 0;
            for (int i = 0; i < kPoints; ++i)
                all |= camera.GetClipCode(&points[i]);
            benchmark::DoNotOptimize(all);
        }
    }
}
BENCHMARK(BM_GetClipCode);

} // namespace

BENCHMARK_MAIN();
