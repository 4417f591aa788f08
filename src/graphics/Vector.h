#pragma once
// The small value types of the 3D side: vectors of three and two floats and
// an integer screen point.
#include "host/Types.h"

#include <cmath>

class C3DVector
{
public:
    C3DVector() = default;
    C3DVector(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    C3DVector operator+(const C3DVector& v) const { return C3DVector(x + v.x, y + v.y, z + v.z); }
    C3DVector operator-(const C3DVector& v) const { return C3DVector(x - v.x, y - v.y, z - v.z); }
    C3DVector operator*(float k) const { return C3DVector(x * k, y * k, z * k); }
    // The vector times 1/k, the reciprocal rounded once.
    C3DVector operator/(float k) const { return *this * (1.0f / k); }
    C3DVector& operator*=(float k)
    {
        x *= k;
        y *= k;
        z *= k;
        return *this;
    }

    float SquaredLength() const { return x * x + y * y + z * z; }
    // The vector scaled by 1/sqrt(x² + y² + z²). No guard: the zero vector
    // gives non-finite components, so callers pass non-zero vectors.
    C3DVector GetNormalized() const
    {
        const float k = 1.0f / std::sqrt(x * x + y * y + z * z);
        return C3DVector(x * k, y * k, z * k);
    }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline float DotProduct(const C3DVector& a, const C3DVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// out = v × (1/s), the reciprocal taken once.
inline void ScaleByReciprocal(C3DVector* out, const float* s, const C3DVector* v)
{
    const float k = 1.0f / *s;
    *out = C3DVector(v->x * k, v->y * k, v->z * k);
}

// A pair of floats: texture coordinates (u, v) and other plane vectors.
class C2DVector
{
public:
    C2DVector() = default;
    C2DVector(float u_, float v_) : u(u_), v(v_) {}

    C2DVector operator+(const C2DVector& o) const { return C2DVector(u + o.u, v + o.v); }
    C2DVector operator-(const C2DVector& o) const { return C2DVector(u - o.u, v - o.v); }
    C2DVector operator*(float k) const { return C2DVector(u * k, v * k); }
    bool operator==(const C2DVector&) const = default;

    float u = 0.0f;
    float v = 0.0f;
};

// An integer screen point.
class C2DPoint
{
public:
    C2DPoint() = default;
    C2DPoint(i32 x_, i32 y_) : x(x_), y(y_) {}

    bool operator==(const C2DPoint&) const = default;

    i32 x = 0;
    i32 y = 0;
};
