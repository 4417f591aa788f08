/*
 * Fits boxes to point sets, choosing between one along the coordinate axes and one along the
 * principal directions of the points' surface. For the latter, BuildHullTriangles supplies index
 * triples, FitOrientedBox sums their area-weighted moments into a covariance matrix, and
 * ComputeEigenSystem turns that into three perpendicular axes. The points are then projected on
 * those axes to get the extents. An empty triangle list is a normal outcome and leads to the
 * axis-aligned box. ComputeOrientedBox runs both fits and compares their volumes.
 */
#include "graphics/BoxFitting.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Repeatedly rotates away one off-diagonal element at a time until the matrix is diagonal, while v
// collects the rotations. After the copy, the off-diagonal work uses the upper triangle of a, and
// the diagonal lives in d.
CEigenSystem ComputeEigenSystem(const float matrix[9])
{
    float a[3][3], v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = matrix[3 * r + c];
    // d is the current diagonal, b the diagonal at the start of the sweep and z the sum of this
    // sweep's changes to it.
    float d[3], b[3], z[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        d[i] = b[i] = a[i][i];

    // Applies one plane rotation to a pair of elements. Since 1 - s * tau equals c, this is c * g
    // - s * h and s * g + c * h, written as small corrections to the old values to lose less
    // precision.
    const auto rotate = [](float (&m)[3][3], int i, int j, int k, int l, float s, float tau) {
        const float g = m[i][j], h = m[k][l];
        m[i][j] = g - s * (h + g * tau);
        m[k][l] = h + s * (g - h * tau);
    };

    for (int sweep = 1; sweep <= 50; ++sweep)
    {
        // The sum of the off-diagonal sizes. A matrix that is already diagonal stops here in the
        // first sweep and keeps the identity as its eigenvectors.
        const float sm = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        if (sm == 0.0f)
            break;
        // The first three sweeps skip small elements and spend their rotations on the large ones;
        // later sweeps take any non-zero element.
        const float threshold = sweep < 4 ? 0.2f * sm / 9.0f : 0.0f;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q)
            {
                const float g = 100.0f * std::fabs(a[p][q]);
                // From the fifth sweep on, an element so small that a hundred times its size does
                // not change either diagonal value in float is simply set to zero. This lets the
                // exact zero test above succeed.
                if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) && std::fabs(d[q]) + g == std::fabs(d[q]))
                {
                    a[p][q] = 0.0f;
                    continue;
                }
                if (!(std::fabs(a[p][q]) > threshold))
                    continue;
                float h = d[q] - d[p];
                float t;
                // When the diagonal gap dwarfs the element, the quotient is accurate enough and
                // avoids squaring a huge theta.
                if (std::fabs(h) + g == std::fabs(h))
                    t = a[p][q] / h;
                else
                {
                    // Takes the smaller of the two possible rotation angles, which keeps the
                    // iteration stable. For diagonal values 2 and 2 with element 1, theta is 0 and
                    // t is 1, so the diagonal becomes 1 and 3.
                    const float theta = 0.5f * h / a[p][q];
                    t = 1.0f / (std::fabs(theta) + std::sqrt(1.0f + theta * theta));
                    if (theta < 0.0f)
                        t = -t;
                }
                const float c = 1.0f / std::sqrt(1.0f + t * t);
                const float s = t * c;
                const float tau = s / (1.0f + c);
                h = t * a[p][q];
                z[p] -= h;
                z[q] += h;
                d[p] -= h;
                d[q] += h;
                a[p][q] = 0.0f;
                // Three ranges of j keep the row index below the column index, so that the loops
                // stay in the upper triangle. The eigenvector matrix is not symmetric and has its
                // full columns p and q rotated.
                for (int j = 0; j < p; ++j)
                    rotate(a, j, p, j, q, s, tau);
                for (int j = p + 1; j < q; ++j)
                    rotate(a, p, j, j, q, s, tau);
                for (int j = q + 1; j < 3; ++j)
                    rotate(a, p, j, q, j, s, tau);
                for (int j = 0; j < 3; ++j)
                    rotate(v, j, p, j, q, s, tau);
            }
        for (int i = 0; i < 3; ++i)
        {
            // Rebuilds the diagonal from the sweep's starting values plus the summed changes, so
            // rounding from the single updates does not pile up.
            b[i] += z[i];
            d[i] = b[i];
            z[i] = 0.0f;
        }
    }

    CEigenSystem out;
    out.values.assign(d, d + 3);
    for (int k = 0; k < 3; ++k)
        out.vectors.emplace_back(v[0][k], v[1][k], v[2][k]);
    return out;
}

namespace
{
// The jitter's own generator: the classic 15-bit linear congruential rule,
// seeded 367 on every call.
class HullRandom
{
public:
    // The multiplication wraps modulo 2^32, and bits 16 to 30 give a value from 0 to 32767. The
    // first draw is 1237.
    u32 Next()
    {
        m_State = m_State * 214013u + 2531011u;
        return (m_State >> 16) & 0x7FFFu;
    }

private:
    u32 m_State = 367;
};

struct Point3
{
    double x, y, z;
};

// Corners are indices into the working points, where n to n + 3 are the enclosing points. The
// order matters: enclosing corners come first, then real points in the order of their insertion.
struct Tetrahedron
{
    i64 v[4]; // v[0] = -1: a free slot
    double cx, cy, cz, r2;
};

using Face = std::array<i64, 3>;

constexpr size_t kMaxCavityFaces = 450;

// The circumsphere of the tetrahedron (f0, f1, f2, p): its centre from the
// 3 by 3 system of the corners' offsets from p (Cramer's rule), its squared
// radius the squared distance to p. A flat tetrahedron gives a non-finite
// sphere, which the insideness test below reads as containing every point.
void Circumsphere(const Point3* pts, Tetrahedron* t)
{
    const Point3& p = pts[t->v[3]];
    double m[3][3], rhs[3];
    for (int i = 0; i < 3; ++i)
    {
        const Point3& c = pts[t->v[i]];
        m[i][0] = c.x - p.x;
        m[i][1] = c.y - p.y;
        m[i][2] = c.z - p.z;
        // Equal distance from p and from a corner at offset m gives m · x = |m|² / 2, one row per
        // corner. Offsets (2,0,0), (0,2,0) and (0,0,2) give right sides of 2, a centre offset of
        // (1,1,1) and a squared radius of 3.
        rhs[i] = 0.5 * (m[i][0] * m[i][0] + m[i][1] * m[i][1] + m[i][2] * m[i][2]);
    }
    const auto det3 = [](const double (&a)[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double det = det3(m);
    double x[3];
    for (int k = 0; k < 3; ++k)
    {
        double mk[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                mk[i][j] = j == k ? rhs[i] : m[i][j];
        x[k] = det3(mk) / det;
    }
    t->cx = p.x + x[0];
    t->cy = p.y + x[1];
    t->cz = p.z + x[2];
    t->r2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
}

// Inside unless the squared radius, less the squared distance coordinate by
// coordinate, drops below 0: touching counts as inside.
bool InCircumsphere(const Tetrahedron& t, const Point3& p)
{
    double rest = t.r2;
    rest -= (p.x - t.cx) * (p.x - t.cx);
    if (rest < 0.0)
        return false;
    rest -= (p.y - t.cy) * (p.y - t.cy);
    if (rest < 0.0)
        return false;
    rest -= (p.z - t.cz) * (p.z - t.cz);
    // Written as a negation because infinity minus infinity is NaN, and NaN must count as inside.
    return !(rest < 0.0);
}
} // namespace

// Inserts the points one by one. The tetrahedra whose circumsphere holds the new point are
// removed, and the faces bounding the hole they leave are each joined to that point. Each
// insertion scans the slots from start to end, so the time grows at least with the square of the
// point count.
std::vector<std::array<u32, 3>> BuildHullTriangles(const std::vector<C3DVector>& points)
{
    const size_t n = points.size();
    std::vector<Point3> pts(n + 4);
    for (size_t i = 0; i < n; ++i)
        pts[i] = {points[i].x, points[i].y, points[i].z};

    Point3 lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (size_t i = 0; i < n; ++i)
    {
        lo = {std::min(lo.x, pts[i].x), std::min(lo.y, pts[i].y), std::min(lo.z, pts[i].z)};
        hi = {std::max(hi.x, pts[i].x), std::max(hi.y, pts[i].y), std::max(hi.z, pts[i].z)};
    }
    // Without points the bounds are still inverted, and their difference would overflow.
    if (n == 0)
        lo = hi = {0.0, 0.0, 0.0};
    const Point3 size{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
    // Small shifts break ties among points on a common sphere or plane, such as the eight corners
    // of a cube. For a largest size of 2 the factor is 2e-5, so a coordinate moves by at most
    // 1e-5.
    const double jitter = 1e-5 * std::max(size.x, std::max(size.y, size.z));
    HullRandom random;
    for (size_t i = 0; i < n; ++i)
    {
        pts[i].x += (0.5 - random.Next() * (1.0 / 32768)) * jitter;
        pts[i].y += (0.5 - random.Next() * (1.0 / 32768)) * jitter;
        pts[i].z += (0.5 - random.Next() * (1.0 / 32768)) * jitter;
    }
    // Four points enclosing everything.
    static constexpr double kSpread[4][3] = {{80, -10, -10}, {-10, 80, -10}, {-10, -10, 80}, {-10, -10, -10}};
    for (int i = 0; i < 4; ++i)
        pts[n + i] = {lo.x + size.x * kSpread[i][0], lo.y + size.y * kSpread[i][1], lo.z + size.z * kSpread[i][2]};

    const i64 first = static_cast<i64>(n);
    std::vector<Tetrahedron> slots;
    // 6n + 36 is enough for well-spread points; the slots grow past it when a
    // triangulation needs more.
    slots.reserve(6 * n + 36);
    // The starting tetrahedron gets a huge squared radius instead of a computed sphere, so that
    // the first point falls inside it.
    slots.push_back({{first, first + 1, first + 2, first + 3}, 0.0, 0.0, 0.0, 3.4028234663852886e38});
    std::vector<size_t> freeSlots;
    std::vector<Face> cavity;
    cavity.reserve(kMaxCavityFaces);

    for (size_t p = 0; p < n; ++p)
    {
        cavity.clear();
        for (size_t s = 0; s < slots.size(); ++s)
        {
            // This reference stays valid because slots does not grow until the next loop.
            Tetrahedron& t = slots[s];
            if (t.v[0] < 0 || !InCircumsphere(t, pts[p]))
                continue;
            for (int j = 0; j < 4; ++j)
            {
                Face face{};
                // Leaves out corner j and keeps the others in order. Thanks to the fixed corner
                // order, two tetrahedra sharing a face list it identically, and a plain comparison
                // finds it.
                for (int k = 0, m = 0; k < 4; ++k)
                    if (k != j)
                        face[m++] = t.v[k];
                // A face met a second time lies between two removed tetrahedra, so it is inside
                // the hole and is dropped. Faces met once remain as the boundary.
                const auto same = std::find(cavity.begin(), cavity.end(), face);
                if (same != cavity.end())
                {
                    *same = cavity.back();
                    cavity.pop_back();
                }
                else
                {
                    // The limit applies to the running count, including faces that a later
                    // tetrahedron would have cancelled.
                    if (cavity.size() == kMaxCavityFaces)
                        return {};
                    cavity.push_back(face);
                }
            }
            t.v[0] = -1;
            freeSlots.push_back(s);
        }
        for (const Face& face : cavity)
        {
            Tetrahedron t{{face[0], face[1], face[2], static_cast<i64>(p)}, 0.0, 0.0, 0.0, 0.0};
            Circumsphere(pts.data(), &t);
            if (!freeSlots.empty())
            {
                slots[freeSlots.back()] = t;
                freeSlots.pop_back();
            }
            else
                slots.push_back(t);
        }
    }

    std::vector<std::array<u32, 3>> triangles;
    // Since enclosing corners come first, a real second corner means the last three corners are
    // real. The first may be an enclosing point, which makes the other three a hull face.
    for (const Tetrahedron& t : slots)
        if (t.v[0] >= 0 && t.v[1] < first)
            triangles.push_back({static_cast<u32>(t.v[1]), static_cast<u32>(t.v[2]), static_cast<u32>(t.v[3])});
    return triangles;
}

COrientedBox FitAxisAlignedBox(const std::vector<C3DVector>& points)
{
    // The inverted bounds of an empty set would give infinite negative half-extents.
    if (points.empty())
        return COrientedBox();
    const CBoundingBox box = ComputeBoundingBox(points);
    const C3DVector centre = (box.min + box.max) * 0.5f;
    const C3DVector half = (box.max - box.min) * 0.5f;
    return COrientedBox(centre, C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), half.x, half.y, half.z);
}

COrientedBox FitOrientedBox(const std::vector<C3DVector>& points)
{
    if (points.empty())
        return COrientedBox();
    const std::vector<std::array<u32, 3>> triangles = BuildHullTriangles(points);

    // The triangles on the points as given, not as jittered.
    float total = 0.0f;
    C3DVector weighted(0, 0, 0);
    float c[3][3] = {};
    for (const std::array<u32, 3>& tri : triangles)
    {
        const C3DVector &a = points[tri[0]], &b = points[tri[1]], &p = points[tri[2]];
        const float area = 0.5f * std::sqrt(CrossProduct(a - p, a - b).SquaredLength());
        const C3DVector m = (a + b + p) * (1.0f / 3.0f);
        total += area;
        weighted = weighted + m * area;
        const float am[3] = {a.x, a.y, a.z}, bm[3] = {b.x, b.y, b.z}, pm[3] = {p.x, p.y, p.z};
        const float mm[3] = {m.x, m.y, m.z};
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                c[j][k] += (area / 12.0f) * (9.0f * mm[j] * mm[k] + am[j] * am[k] + bm[j] * bm[k] + pm[j] * pm[k]);
    }
    // No surface to weigh by: the covariance is undefined.
    if (!(total > 0.0f) || !std::isfinite(total))
        return FitAxisAlignedBox(points);
    const C3DVector mu = weighted * (1.0f / total);
    const float mum[3] = {mu.x, mu.y, mu.z};
    float covariance[9];
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            covariance[3 * j + k] = c[j][k] - total * mum[j] * mum[k];

    const CEigenSystem eigen = ComputeEigenSystem(covariance);
    C3DVector axis[3];
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k)
    {
        axis[k] = eigen.vectors[k].GetNormalized();
        lo[k] = FLT_MAX;
        hi[k] = -FLT_MAX;
        // Projects the full point set and not just the triangles' corners, so points left out of
        // the hull still count towards the extents.
        for (const C3DVector& p : points)
        {
            const float s = DotProduct(ClosestPointOnLine(p, C3DVector(0, 0, 0), axis[k]), axis[k]);
            lo[k] = std::min(lo[k], s);
            hi[k] = std::max(hi[k], s);
        }
    }
    C3DVector centre(0, 0, 0);
    // The midpoints along the axes add up to the centre because the axes are perpendicular. A
    // range of 2 to 6 adds 4 along its axis and gives a half-extent of 2.
    for (int k = 0; k < 3; ++k)
        centre = centre + axis[k] * ((lo[k] + hi[k]) * 0.5f);
    return COrientedBox(centre, axis[0], axis[1], axis[2], (hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f,
                        (hi[2] - lo[2]) * 0.5f);
}

COrientedBox ComputeOrientedBox(const std::vector<C3DVector>& points)
{
    const COrientedBox fitted = FitOrientedBox(points);
    const COrientedBox aligned = FitAxisAlignedBox(points);
    // The product of half-extents is an eighth of the volume, which is enough for comparing. A tie
    // keeps the fitted box.
    if (aligned.ex * aligned.ey * aligned.ez < fitted.ex * fitted.ey * fitted.ez)
        return aligned;
    return fitted;
}
