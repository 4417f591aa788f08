/*
 * Finds the closest points of two linear components by minimising a quadratic in their parameters
 * s and t. TermsOf turns a pair into coefficients, and the public routines compare sNum, tNum and
 * det to see where the unconstrained minimum lies. If it is within both components, Interior
 * evaluates it; otherwise, and for parallel components, the minimum is sought along a border: t =
 * 0, s = 0 or t = 1. Finish then writes the parameters and takes the root.
 */
#include "raster/Distance.h"

#include <cmath>

namespace
{
// The terms of Q(s, t) = a s² + 2 b s t + c t² + 2 d s + 2 e t + f, the
// squared distance between first(s) and second(t).
struct Terms
{
    // The gradient of Q is zero at s = sNum / det, t = tNum / det. Kept undivided, they let
    // callers test t <= 1 as tNum <= det before dividing by a det that may be near zero.
    float a, b, c, d, e, f, det, sNum, tNum;
};

// det equals |d0|² |d1|² sin² of the angle between the directions, so for unit directions this
// limit is about 0.18 degrees.
constexpr float kParallel = 1e-5f;

Terms TermsOf(const CLinearComponent* first, const CLinearComponent* second)
{
    const C3DVector diff = first->origin - second->origin;
    Terms q;
    q.a = DotProduct(first->direction, first->direction);
    q.b = -DotProduct(first->direction, second->direction);
    q.c = DotProduct(second->direction, second->direction);
    q.d = DotProduct(diff, first->direction);
    q.e = -DotProduct(diff, second->direction);
    q.f = DotProduct(diff, diff);
    // In exact arithmetic a c - b² is never negative; fabs drops a minus sign left by rounding.
    q.det = std::fabs(q.a * q.c - q.b * q.b);
    q.sNum = q.b * q.e - q.c * q.d;
    q.tNum = q.b * q.d - q.a * q.e;
    return q;
}

// The result: |Q| guards against a slightly negative Q from rounding.
float Finish(float squared, float s, float t, float* outS, float* outT)
{
    *outS = s;
    *outT = t;
    return std::sqrt(std::fabs(squared));
}

float Interior(const Terms& q, float* s, float* t)
{
    // With a = c = 1, b = 0, d = -2, e = 0 and f = 13, s is 2, t is 0 and Q is 2 (2 - 4) + 13 = 9,
    // a distance of 3.
    const float is = q.sNum / q.det, it = q.tNum / q.det;
    const float squared =
        is * (q.a * is + q.b * it + 2.0f * q.d) + it * (q.b * is + q.c * it + 2.0f * q.e) + q.f;
    return Finish(squared, is, it, s, t);
}

// t = 0 and the best s; a ray as first component keeps s >= 0.
float SRule(const Terms& q, bool firstIsRay, float* s, float* t)
{
    if (firstIsRay && !(q.d < 0.0f))
        return Finish(q.f, 0.0f, 0.0f, s, t);
    // Here a s = -d, which reduces a s² + 2 d s + f to d s + f.
    const float is = -q.d / q.a;
    return Finish(q.d * is + q.f, is, 0.0f, s, t);
}

// s = 0 and the best t >= 0; a segment as second component keeps t <= 1.
float TRule(const Terms& q, bool secondIsSegment, float* s, float* t)
{
    if (q.e >= 0.0f)
        return Finish(q.f, 0.0f, 0.0f, s, t);
    // The free minimum is t = -e / c, so this asks for t >= 1: c = 4 and e = -6 would give 1.5,
    // and the end is taken.
    if (secondIsSegment && -q.e >= q.c)
        return Finish(q.c + 2.0f * q.e + q.f, 0.0f, 1.0f, s, t);
    const float it = -q.e / q.c;
    return Finish(q.e * it + q.f, 0.0f, it, s, t);
}

// t = 1 (the segment's end) and the best s; a ray as first component keeps
// s >= 0.
float SegmentEnd(const Terms& q, bool firstIsRay, float* s, float* t)
{
    // At t = 1 the part of Q linear in s is 2 (b + d) s, so g plays the role that d has in SRule.
    const float g = q.b + q.d;
    if (firstIsRay && !(g < 0.0f))
        return Finish(q.c + 2.0f * q.e + q.f, 0.0f, 1.0f, s, t);
    const float is = -g / q.a;
    return Finish(g * is + q.c + 2.0f * q.e + q.f, is, 1.0f, s, t);
}
} // namespace

float LineLineDistance(const CLinearComponent* line0, const CLinearComponent* line1, float* s, float* t)
{
    const Terms q = TermsOf(line0, line1);
    if (q.det < kParallel)
        return SRule(q, false, s, t);
    return Interior(q, s, t);
}

float LineRayDistance(const CLinearComponent* line, const CLinearComponent* ray, float* s, float* t)
{
    const Terms q = TermsOf(line, ray);
    if (q.det < kParallel || q.tNum < 0.0f)
        return SRule(q, false, s, t);
    return Interior(q, s, t);
}

float LineSegmentDistance(const CLinearComponent* line, const CLinearComponent* segment, float* s, float* t)
{
    const Terms q = TermsOf(line, segment);
    if (q.det < kParallel || q.tNum < 0.0f)
        return SRule(q, false, s, t);
    if (q.tNum <= q.det)
        return Interior(q, s, t);
    return SegmentEnd(q, false, s, t);
}

float RayRayDistance(const CLinearComponent* ray0, const CLinearComponent* ray1, float* s, float* t)
{
    const Terms q = TermsOf(ray0, ray1);
    if (q.det < kParallel)
    {
        if (q.b > 0.0f) // opposite directions
            return SRule(q, true, s, t);
        // With equal directions, d >= 0 puts the first origin level with or ahead of the second,
        // so its projection onto the second ray has t >= 0.
        if (q.d >= 0.0f)
        {
            const float it = -q.e / q.c;
            return Finish(q.e * it + q.f, 0.0f, it, s, t);
        }
        const float is = -q.d / q.a;
        return Finish(q.d * is + q.f, is, 0.0f, s, t);
    }
    if (q.sNum >= 0.0f)
        return q.tNum >= 0.0f ? Interior(q, s, t) : SRule(q, true, s, t);
    if (q.tNum >= 0.0f)
        return TRule(q, false, s, t);
    // Both free parameters are negative. A negative d means Q falls as s grows from the corner (0,
    // 0), so the minimum lies on t = 0.
    if (q.d < 0.0f)
    {
        const float is = -q.d / q.a;
        return Finish(q.d * is + q.f, is, 0.0f, s, t);
    }
    return TRule(q, false, s, t);
}

float RaySegmentDistance(const CLinearComponent* ray, const CLinearComponent* segment, float* s, float* t)
{
    const Terms q = TermsOf(ray, segment);
    // The segment point farthest along the ray is its start for opposite directions and its end
    // otherwise. If even that point is behind the ray's origin, s stays 0.
    if (q.det < kParallel)
        return q.b > 0.0f ? SRule(q, true, s, t) : SegmentEnd(q, true, s, t);
    if (q.sNum >= 0.0f)
    {
        if (q.tNum < 0.0f)
            return SRule(q, true, s, t);
        if (q.tNum <= q.det)
            return Interior(q, s, t);
        return SegmentEnd(q, true, s, t);
    }
    if (q.tNum <= 0.0f)
    {
        if (q.d < 0.0f)
        {
            const float is = -q.d / q.a;
            return Finish(q.d * is + q.f, is, 0.0f, s, t);
        }
        return TRule(q, true, s, t);
    }
    if (q.tNum <= q.det)
        return TRule(q, true, s, t);
    // g is half the slope of Q in s at the corner (0, 1). If it is not negative, moving along t =
    // 1 gains nothing and the minimum has s = 0.
    const float g = q.b + q.d;
    if (g < 0.0f)
        return SegmentEnd(q, true, s, t);
    return TRule(q, true, s, t);
}
