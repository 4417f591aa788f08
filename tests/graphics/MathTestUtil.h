#pragma once
// Tolerant comparisons of the 3D value types for the graphics tests.
#include "graphics/Quaternion.h"
#include "graphics/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const C3DVector& v)
{
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline std::ostream& operator<<(std::ostream& os, const CQuaternion& q)
{
    return os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

inline testing::AssertionResult VectorNear(const C3DVector& a, const C3DVector& b, float tolerance)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a << " differs from " << b << " by more than " << tolerance;
}

inline testing::AssertionResult QuaternionNear(const CQuaternion& a, const CQuaternion& b, float tolerance)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
        std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a << " differs from " << b << " by more than " << tolerance;
}

// Within rel times the size of b (at least 1): for values that float
// rounding spoils in proportion to their magnitude.
inline testing::AssertionResult VectorNearRelative(const C3DVector& a, const C3DVector& b, float rel)
{
    const float size = std::fmax(1.0f, std::fmax(std::fabs(b.x), std::fmax(std::fabs(b.y), std::fabs(b.z))));
    return VectorNear(a, b, rel * size);
}

// q and -q are the same rotation.
inline testing::AssertionResult SameRotation(const CQuaternion& a, const CQuaternion& b, float tolerance)
{
    if (QuaternionNear(a, b, tolerance))
        return testing::AssertionSuccess();
    return QuaternionNear(a, CQuaternion(-b.x, -b.y, -b.z, -b.w), tolerance);
}
