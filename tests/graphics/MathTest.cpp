/*
 * Checks the vector, quaternion, matrix and colour helpers, mostly by reaching one result along
 * two routes and comparing. Quaternions are stored x, y, z, w with w as the real part, and a
 * matrix and a quaternion for the same turn must move a vector to the same place. Cases with exact
 * float answers use tolerance 0; the rest allow a small absolute error. Where q and -q are both
 * right the tests compare with SameRotation, while QuaternionNear also pins the sign. Random
 * inputs come from fixed seeds.
 */
#include "graphics/ColorARGB.h"
#include "graphics/Matrix.h"
#include "graphics/Quaternion.h"
#include "graphics/Vector.h"

#include "graphics/MathTestUtil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>

namespace
{

constexpr float kPi = 3.14159265358979323846f;

// Turns the out-pointer call into a value, so that rotations can be nested as arguments; the
// innermost one is then applied first.
C3DVector Rotated(const CQuaternion& q, const C3DVector& v)
{
    C3DVector out;
    QuaternionRotate(&out, &q, &v);
    return out;
}

C3DVector Transformed(const C3DMatrix& m, const C3DVector& v)
{
    C3DVector out;
    m.Transform(&out, &v);
    return out;
}

// The axis is not unit length, so this relies on the constructor normalising it. The angle stays
// within half a turn either way, which keeps w = cos(angle / 2) from going negative beyond
// rounding. The order in which the constructor arguments draw from rng is up to the compiler, so
// tests must not expect particular values.
CQuaternion RandomRotation(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    CQuaternion q(C3DVector(u(rng), u(rng), u(rng)), u(rng) * kPi);
    return q;
}

} // namespace

TEST(Vector, ArithmeticDotAndReciprocalScale)
{
    C3DVector a(1.0f, 2.0f, 3.0f);
    const C3DVector b(4.0f, -5.0f, 6.0f);
    EXPECT_TRUE(VectorNear(a + b, C3DVector(5.0f, -3.0f, 9.0f), 0.0f));
    EXPECT_TRUE(VectorNear(a - b, C3DVector(-3.0f, 7.0f, -3.0f), 0.0f));
    EXPECT_TRUE(VectorNear(a * 2.0f, C3DVector(2.0f, 4.0f, 6.0f), 0.0f));
    // Changes a in place, so the checks below see (-1, -2, -3): the squared length is 1 + 4 + 9 =
    // 14 and the dot product with b is -12.
    a *= -1.0f;
    EXPECT_TRUE(VectorNear(a, C3DVector(-1.0f, -2.0f, -3.0f), 0.0f));
    EXPECT_EQ(a.SquaredLength(), 14.0f);
    EXPECT_EQ(DotProduct(a, b), -4.0f + 10.0f - 18.0f);
    EXPECT_TRUE(VectorNear(C3DVector(), C3DVector(0.0f, 0.0f, 0.0f), 0.0f));

    C3DVector out;
    // A scale of 4 multiplies by 0.25, taking (4, -5, 6) to (1, -1.25, 1.5). A power of two has an
    // exact reciprocal, which is why tolerance 0 holds.
    const float s = 4.0f;
    ScaleByReciprocal(&out, &s, &b);
    EXPECT_TRUE(VectorNear(out, C3DVector(1.0f, -1.25f, 1.5f), 0.0f));

    const C2DPoint p(-3, 7);
    EXPECT_EQ(p.x, -3);
    EXPECT_EQ(p.y, 7);
}

// Fixes the multiplication order: i * j is k but j * i is -k, so swapping the operands anywhere
// turns the result the other way.
TEST(Quaternion, HamiltonProductOfTheBasisUnits)
{
    const CQuaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    EXPECT_EQ(i * j, k);
    EXPECT_EQ(j * k, i);
    EXPECT_EQ(k * i, j);
    EXPECT_EQ(j * i, CQuaternion(0, 0, -1, 0));
    EXPECT_EQ(i * i, CQuaternion(0, 0, 0, -1));
    EXPECT_EQ(CQuaternion(), CQuaternion(0, 0, 0, 1));

    const CQuaternion a(0.1f, 0.2f, 0.3f, 0.9f), b(-0.4f, 0.5f, 0.6f, 0.2f);
    // Tolerance 0 asks the combined form to round exactly like the two separate steps, not merely
    // to come close.
    EXPECT_TRUE(QuaternionNear(a.ConjugateMultiply(b), Conjugate(a) * b, 0.0f));
    CQuaternion s;
    s.Set(1, 2, 3, 4);
    EXPECT_EQ(s, CQuaternion(1, 2, 3, 4));
}

TEST(Quaternion, AxisAngleRotatesRightHanded)
{
    const CQuaternion quarterZ(C3DVector(0, 0, 2), kPi / 2); // the axis need not be unit
    EXPECT_TRUE(VectorNear(Rotated(quarterZ, C3DVector(1, 0, 0)), C3DVector(0, 1, 0), 1e-6f));
    C3DVector back;
    const C3DVector y(0, 1, 0);
    QuaternionInverseRotate(&back, &quarterZ, &y);
    EXPECT_TRUE(VectorNear(back, C3DVector(1, 0, 0), 1e-6f));

    CQuaternion zero;
    // Starts from junk so that the check fails if a degenerate axis leaves the old value in place
    // instead of writing the identity.
    zero.Set(5, 5, 5, 5);
    zero.SetAxisAngle(C3DVector(0, 0, 0), 1.0f);
    EXPECT_EQ(zero, CQuaternion(0, 0, 0, 1));
    // An axis this short counts as zero too: it is not scaled up to unit length, and the 1 radian
    // angle is dropped.
    zero.SetAxisAngle(C3DVector(1e-8f, 0, 0), 1.0f);
    EXPECT_EQ(zero, CQuaternion(0, 0, 0, 1));
}

// The caller must pass a unit quaternion to get a pure rotation; another length shows up squared
// in the size of the result.
TEST(Quaternion, RotateDoesNotNormalise)
{
    // q = 2 × identity scales by |q|² = 4.
    const CQuaternion q(0, 0, 0, 2);
    EXPECT_TRUE(VectorNear(Rotated(q, C3DVector(1, 2, 3)), C3DVector(4, 8, 12), 0.0f));
}

struct MatrixCase
{
    // Becomes part of the test's name through the lambda at the instantiation, so it must be
    // unique in its suite and hold only letters, digits and underscores.
    std::string name;
    C3DMatrix m;
    CQuaternion expected;
};

// Lets a failing test print the case's name; without it the framework falls back to dumping the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const MatrixCase& c) { return os << c.name; }

class QuaternionFromMatrix : public testing::TestWithParam<MatrixCase>
{
};

TEST_P(QuaternionFromMatrix, TakesTheBranchOfTheTrace)
{
    const MatrixCase& c = GetParam();
    EXPECT_TRUE(QuaternionNear(CQuaternion(c.m), c.expected, 1e-6f));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuaternionFromMatrix,
    testing::Values(
        MatrixCase{"Identity", C3DMatrix(), CQuaternion(0, 0, 0, 1)},
        // Trace -1: the largest diagonal element (m11) picks y.
        MatrixCase{"HalfTurnAboutY", C3DMatrix(-1, 0, 0, 0, 1, 0, 0, 0, -1), CQuaternion(0, 1, 0, 0)},
        MatrixCase{"HalfTurnAboutX", C3DMatrix(1, 0, 0, 0, -1, 0, 0, 0, -1), CQuaternion(1, 0, 0, 0)},
        MatrixCase{"HalfTurnAboutZ", C3DMatrix(-1, 0, 0, 0, -1, 0, 0, 0, 1), CQuaternion(0, 0, 1, 0)},
        MatrixCase{"QuarterTurnAboutZ", C3DMatrix(0, -1, 0, 1, 0, 0, 0, 0, 1),
                   CQuaternion(0, 0, std::sqrt(0.5f), std::sqrt(0.5f))}),
    [](const testing::TestParamInfo<MatrixCase>& info) { return info.param.name; });

TEST(Quaternion, MatrixRoundTripsAndAgreesWithTheQuaternion)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    for (int n = 0; n < 500; ++n)
    {
        const CQuaternion q = RandomRotation(rng);
        const C3DMatrix m(&q);
        const C3DVector v(u(rng), u(rng), u(rng));
        ASSERT_TRUE(VectorNear(Transformed(m, v), Rotated(q, v), 2e-5f)) << q;
        // The conversion may return -q: when the trace is small the sign follows the largest
        // diagonal element rather than w. Only the rotation is compared for that reason.
        ASSERT_TRUE(SameRotation(CQuaternion(m), q, 2e-6f)) << q;
    }
}

// The nine floats go in row by row while the three vectors are columns, so the indices below run
// across in one call and down in the other. Mixing them up would pass the transpose, which is the
// inverse rotation.
TEST(Quaternion, NineFloatAndColumnConstructorsConvertTheSameMatrix)
{
    const CQuaternion q(C3DVector(1, 2, 3), 0.7f);
    const C3DMatrix m(&q);
    const CQuaternion rows(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1],
                           m.m[2][2]);
    const CQuaternion cols(C3DVector(m.m[0][0], m.m[1][0], m.m[2][0]), C3DVector(m.m[0][1], m.m[1][1], m.m[2][1]),
                           C3DVector(m.m[0][2], m.m[1][2], m.m[2][2]));
    EXPECT_TRUE(QuaternionNear(rows, CQuaternion(m), 0.0f));
    EXPECT_TRUE(QuaternionNear(cols, CQuaternion(m), 0.0f));
    EXPECT_TRUE(SameRotation(rows, q, 1e-6f));
}

TEST(Quaternion, EulerAnglesTurnAboutXThenYThenZ)
{
    // Three different angles with one negative, so that a swapped axis, order or sign changes the
    // result.
    const float a = 0.3f, b = -0.8f, c = 1.9f;
    CQuaternion q;
    q.FromEulerAngles(a, b, c);
    C3DMatrix m;
    m.FromEulerAngles(a, b, c);
    const C3DVector v(1, -2, 0.5f);
    // The reference uses just single-axis turns: a about x is innermost and so comes first, then b
    // about y, then c about z.
    const C3DVector stepwise = Rotated(CQuaternion(C3DVector(0, 0, 1), c),
                                       Rotated(CQuaternion(C3DVector(0, 1, 0), b),
                                               Rotated(CQuaternion(C3DVector(1, 0, 0), a), v)));
    EXPECT_TRUE(VectorNear(Rotated(q, v), stepwise, 1e-5f));
    EXPECT_TRUE(VectorNear(Transformed(m, v), stepwise, 1e-5f));
}

TEST(Matrix, ConstructorsLayRowsAndColumns)
{
    const C3DMatrix rows(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(rows.m[0][1], 2.0f);
    EXPECT_EQ(rows.m[1][0], 4.0f);
    // Transforming the unit x vector reads out the first column, which shows that vectors are
    // multiplied as columns on the right.
    EXPECT_TRUE(VectorNear(Transformed(rows, C3DVector(1, 0, 0)), C3DVector(1, 4, 7), 0.0f));
    const C3DVector c0(1, 4, 7), c1(2, 5, 8), c2(3, 6, 9);
    const C3DMatrix cols(&c0, &c1, &c2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(cols.m[r][c], rows.m[r][c]);
    const C3DMatrix id;
    EXPECT_TRUE(VectorNear(Transformed(id, C3DVector(3, -4, 5)), C3DVector(3, -4, 5), 0.0f));
}

// Compares what the two do to a vector instead of their elements, which avoids the choice between
// q and -q. The axes have arbitrary length, so both sides must normalise.
TEST(Matrix, AxisAngleMatchesTheQuaternion)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int n = 0; n < 200; ++n)
    {
        const C3DVector axis(u(rng), u(rng), u(rng));
        const float angle = u(rng) * 3.0f;
        C3DMatrix m;
        m.FromAxisAngle(&axis, angle);
        const CQuaternion q(axis, angle);
        const C3DVector v(u(rng), u(rng), u(rng));
        ASSERT_TRUE(VectorNear(Transformed(m, v), Rotated(q, v), 1e-5f));
    }
    // A zero axis gives no rotation rather than NaNs.
    C3DMatrix m;
    const C3DVector zero;
    m.FromAxisAngle(&zero, 1.0f);
    EXPECT_TRUE(VectorNear(Transformed(m, C3DVector(1, 2, 3)), C3DVector(1, 2, 3), 0.0f));
}

struct LookAtCase
{
    std::string name;
    C3DVector direction;
    C3DVector up;
    // The expected images of the local x, y and z units, which are the columns of the matrix.
    C3DVector c0, c1, c2;
};

std::ostream& operator<<(std::ostream& os, const LookAtCase& c) { return os << c.name; }

class LookAtBasis : public testing::TestWithParam<LookAtCase>
{
};

TEST_P(LookAtBasis, GivesTheColumns)
{
    const LookAtCase& c = GetParam();
    C3DMatrix m;
    m.LookAtBasis(&c.direction, &c.up);
    EXPECT_TRUE(VectorNear(Transformed(m, C3DVector(1, 0, 0)), c.c0, 1e-6f));
    EXPECT_TRUE(VectorNear(Transformed(m, C3DVector(0, 1, 0)), c.c1, 1e-6f));
    EXPECT_TRUE(VectorNear(Transformed(m, C3DVector(0, 0, 1)), c.c2, 1e-6f));
}

// The expected columns follow c2 = direction / length, c0 = c2 × up normalised, c1 = c2 × c0. For
// AlongXWithScreenUp: (1, 0, 0) × (0, -1, 0) = (0, 0, -1), then (1, 0, 0) × (0, 0, -1) = (0, 1,
// 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, LookAtBasis,
    testing::Values(
        // The camera's up is (0, -1, 0): y down the screen.
        LookAtCase{"ForwardWithScreenUp", {0, 0, 5}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        LookAtCase{"AlongXWithScreenUp", {2, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        // Up along the direction: (up.y, up.z, up.x) = (0, 1, 0) stands in.
        LookAtCase{"UpParallelFallsBack", {0, 0, 1}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        // Neither up nor its rotated form will do: a perpendicular is chosen.
        LookAtCase{"ZeroUpStillGivesARotation", {0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}),
    [](const testing::TestParamInfo<LookAtCase>& info) { return info.param.name; });

TEST(Quaternion, SetFromDirectionTurnsZOntoTheDirection)
{
    // Neither unit length nor perpendicular to up, so local y can only lean to one side: its world
    // y comes out near sqrt(13 / 14) = 0.96 rather than 1.
    const C3DVector direction(3, -1, 2), up(0, -1, 0);
    CQuaternion q;
    q.SetFromDirection(&direction, &up);
    const C3DVector d = direction * (1.0f / std::sqrt(direction.SquaredLength()));
    EXPECT_TRUE(VectorNear(Rotated(q, C3DVector(0, 0, 1)), d, 1e-6f));
    // Local y keeps the side of up reversed: screen y stays downward.
    EXPECT_GT(Rotated(q, C3DVector(0, 1, 0)).y, 0.0f);
}

struct SlerpCase
{
    std::string name;
    CQuaternion a, b;
    float t;
    CQuaternion expected;
};

std::ostream& operator<<(std::ostream& os, const SlerpCase& c) { return os << c.name; }

class Slerp : public testing::TestWithParam<SlerpCase>
{
};

TEST_P(Slerp, Interpolates)
{
    const SlerpCase& c = GetParam();
    CQuaternion out;
    QuaternionSlerp(&out, &c.a, &c.b, c.t);
    EXPECT_TRUE(QuaternionNear(out, c.expected, 1e-6f));
}

const CQuaternion kQ(0.5f, 0.5f, 0.5f, 0.5f);
const CQuaternion kMinusQ(-0.5f, -0.5f, -0.5f, -0.5f);
// Quaternions hold half the angle: a quarter turn of 90 degrees has sin and cos of 45, both
// sqrt(0.5), and an eighth turn has those of 22.5 degrees, pi / 8.
const CQuaternion kQuarterZ(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
const CQuaternion kEighthZ(0, 0, std::sin(kPi / 8), std::cos(kPi / 8));

// A negative dot product makes the path end at -b, the nearer of the two equal rotations. kQ and
// kMinusQ have dot -1, so both ends become kQ and t has no effect; in the last case the dot is
// -0.7071 and the end is +kQuarterZ.
INSTANTIATE_TEST_SUITE_P(
    Cases, Slerp,
    testing::Values(SlerpCase{"NegationGivesAAtZero", kQ, kMinusQ, 0.0f, kQ},
                    SlerpCase{"NegationGivesAAtAThird", kQ, kMinusQ, 0.3f, kQ},
                    SlerpCase{"NegationGivesAAtOne", kQ, kMinusQ, 1.0f, kQ},
                    SlerpCase{"StartIsA", CQuaternion(), kQuarterZ, 0.0f, CQuaternion()},
                    SlerpCase{"EndIsB", CQuaternion(), kQuarterZ, 1.0f, kQuarterZ},
                    SlerpCase{"HalfWay", CQuaternion(), kQuarterZ, 0.5f, kEighthZ},
                    SlerpCase{"FlippedEndIsMinusB", CQuaternion(),
                              CQuaternion(0, 0, -std::sqrt(0.5f), -std::sqrt(0.5f)), 1.0f, kQuarterZ}),
    [](const testing::TestParamInfo<SlerpCase>& info) { return info.param.name; });

TEST(Quaternion, SlerpSpinWithoutSpinIsSlerpAndASpinAddsAHalfTurn)
{
    CQuaternion plain, spun;
    const CQuaternion a;
    QuaternionSlerp(&plain, &a, &kQuarterZ, 0.25f);
    QuaternionSlerpSpin(&spun, &a, &kQuarterZ, 0.25f, 0);
    EXPECT_TRUE(QuaternionNear(plain, spun, 1e-6f));
    // The ends stay put with a spin; half-way the path has gone round a half
    // turn more in quaternion space.
    QuaternionSlerpSpin(&spun, &a, &kQuarterZ, 1.0f, 1);
    // Half a turn more in quaternion space negates the end point, so this end is compared as a
    // rotation. At t = 0 the result must be a itself, sign included.
    EXPECT_TRUE(SameRotation(spun, kQuarterZ, 1e-5f));
    QuaternionSlerpSpin(&spun, &a, &kQuarterZ, 0.0f, 1);
    EXPECT_TRUE(QuaternionNear(spun, a, 1e-6f));
}

TEST(Quaternion, ExpAndLogAreInverse)
{
    std::mt19937 rng(3);
    for (int n = 0; n < 200; ++n)
    {
        const CQuaternion q = RandomRotation(rng);
        CQuaternion l, e;
        QuaternionLog(&l, &q);
        EXPECT_EQ(l.w, 0.0f);
        QuaternionExp(&e, &l);
        // Compared with its sign: log must keep enough for exp to return q and not -q.
        ASSERT_TRUE(QuaternionNear(e, q, 2e-6f)) << q;
    }
    CQuaternion out;
    const CQuaternion identity;
    QuaternionLog(&out, &identity);
    EXPECT_EQ(out, CQuaternion(0, 0, 0, 0));
    const CQuaternion tiny(1e-9f, 0, 0, 0);
    QuaternionExp(&out, &tiny);
    EXPECT_EQ(out, CQuaternion(1e-9f, 0, 0, 1)); // factor 1 below FLT_EPSILON
    // The vector part holds the axis times half the angle: length pi / 2 gives sin = 1 on x and
    // cos = 0 in w, a half turn about x.
    const CQuaternion halfPiX(kPi / 2, 0, 0, 7.0f); // w is ignored
    QuaternionExp(&out, &halfPiX);
    EXPECT_TRUE(QuaternionNear(out, CQuaternion(1, 0, 0, 0), 1e-6f));
}

TEST(Matrix, ScaleGuardsReplaceAnExactZero)
{
    float out = 0.0f;
    const float two = 2.0f, three = 3.0f, zero = 0.0f, tiny = 1e-30f;
    ComposeScale(&out, &two, &three);
    EXPECT_EQ(out, 6.0f);
    ComposeScale(&out, &two, &zero);
    EXPECT_EQ(out, 1.0f);
    ComposeScale(&out, &tiny, &tiny); // underflows to 0.0
    EXPECT_EQ(out, 1.0f);
    // The second argument is divided by the first: 3 / 2 = 1.5. A zero second argument makes the
    // quotient 0, which is replaced by 1 as in ComposeScale.
    RelativeScale(&out, &two, &three);
    EXPECT_EQ(out, 1.5f);
    RelativeScale(&out, &two, &zero);
    EXPECT_EQ(out, 1.0f);
}

TEST(Color, PackColorARGBClampsEachChannel)
{
    // Arguments come as red, green, blue, alpha, and alpha lands in the top byte: 300 clamps to
    // FF, 128 is 80, 0 stays 00 and alpha 1000 clamps to FF.
    EXPECT_EQ(PackColorARGB(300, 128, 0, 1000).value, 0xFFFF8000u);
    EXPECT_EQ(PackColorARGB(0x12, 0x34, 0x56, 0x78).value, 0x78123456u);
    EXPECT_EQ(PackColorARGB(0, 0, 0, 0).value, 0u);
    // The channels are unsigned, so 0xFFFFFFFF is a huge value that clamps to 255, not a -1 that
    // would clamp to 0.
    EXPECT_EQ(PackColorARGB(256, 255, 0xFFFFFFFFu, 0).value, 0x00FFFFFFu);
}
