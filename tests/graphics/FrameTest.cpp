#include "graphics/Frame.h"

#include "graphics/MathTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

constexpr float kPi = 3.14159265358979323846f;

C3DFrame* Root() { return GetRootFrame(); }

C3DVector Rot(const CQuaternion& q, const C3DVector& v)
{
    C3DVector out;
    QuaternionRotate(&out, &q, &v);
    return out;
}

C3DVector PositionIn(const C3DFrame& f, const C3DFrame* reference)
{
    C3DVector out;
    return *f.GetPosition(&out, reference);
}

CQuaternion RotationIn(const C3DFrame& f, const C3DFrame* reference)
{
    CQuaternion out;
    return *f.GetRotation(&out, reference);
}

float ScaleIn(const C3DFrame& f, const C3DFrame* reference)
{
    float out = 0.0f;
    return *f.GetScale(&out, reference);
}

// The world place of a point of f's space, walked up the local transforms
// without the cache: an independent reading of the transform rule.
C3DVector ReferenceWorldPoint(const C3DFrame* f, C3DVector v)
{
    for (; f != Root(); f = f->parent)
        v = f->localPosition + Rot(f->localRotation, v * f->localScale);
    return v;
}

std::vector<const C3DFrame*> ChildrenOf(const C3DFrame* f)
{
    std::vector<const C3DFrame*> out;
    for (const C3DFrame* c = f->firstChild; c != nullptr; c = c->nextSibling)
        out.push_back(c);
    return out;
}

// Checks the links of f's child list both ways.
void ExpectConsistentList(const C3DFrame* f)
{
    const C3DFrame* previous = nullptr;
    for (const C3DFrame* c = f->firstChild; c != nullptr; c = c->nextSibling)
    {
        EXPECT_EQ(c->parent, f);
        EXPECT_EQ(c->previousSibling, previous);
        previous = c;
    }
}

CQuaternion RandomRotation(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    return CQuaternion(C3DVector(u(rng), u(rng), u(rng)), u(rng) * kPi);
}

// A random hierarchy of frames under a local root of the test, so that the
// process-wide root's other children do not matter.
class RandomHierarchy : public testing::Test
{
protected:
    void Build(int count, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-5.0f, 5.0f);
        std::uniform_real_distribution<float> scale(0.5f, 2.0f);
        for (int i = 0; i < count; ++i)
        {
            // Mostly deep: one frame in six hangs directly under the root.
            C3DFrame* parent = Root();
            if (i > 0 && std::uniform_int_distribution<int>(0, 5)(rng) != 0)
                parent = frames[std::uniform_int_distribution<int>(0, i - 1)(rng)].get();
            const C3DVector p(pos(rng), pos(rng), pos(rng));
            const CQuaternion q = RandomRotation(rng);
            const float s = scale(rng);
            frames.push_back(std::make_unique<C3DFrame>(parent, &p, &q, &s));
        }
        this->rng.seed(seed + 1);
    }

    C3DFrame* Pick() { return frames[std::uniform_int_distribution<size_t>(0, frames.size() - 1)(rng)].get(); }

    std::vector<std::unique_ptr<C3DFrame>> frames;
    std::mt19937 rng;
};

} // namespace

TEST(Frame, RootIsTheIdentityWithoutParentAndAlwaysValid)
{
    C3DFrame* root = Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->worldValid, 1);
    EXPECT_EQ(root->localRotation, CQuaternion());
    EXPECT_EQ(ScaleIn(*root, root), 1.0f);

    // The counter keeps the one root through an extra start-up and release.
    InitRootFrame();
    EXPECT_EQ(Root(), root);
    ReleaseRootFrame();
    EXPECT_EQ(Root(), root);
}

TEST(Frame, NewFrameIsTheRootsFirstChildAndIdentityUntilRead)
{
    C3DFrame older;
    C3DFrame f;
    EXPECT_EQ(Root()->firstChild, &f);
    EXPECT_EQ(f.nextSibling, &older);
    EXPECT_EQ(older.previousSibling, &f);
    EXPECT_EQ(f.spare, 0u);
    EXPECT_EQ(f.worldValid, 0);
    EXPECT_TRUE(VectorNear(PositionIn(f, Root()), C3DVector(), 0.0f));
    EXPECT_EQ(RotationIn(f, Root()), CQuaternion());
    EXPECT_EQ(ScaleIn(f, Root()), 1.0f);
    f.UpdateWorldTransform();
    EXPECT_EQ(f.worldValid, 1);
    EXPECT_EQ(f.worldRotation, CQuaternion());
    EXPECT_EQ(f.worldScale, 1.0f);
}

TEST(Frame, ValuesRelativeToItselfAreTheIdentity)
{
    const C3DVector p(1, 2, 3);
    const CQuaternion q(C3DVector(1, 1, 0), 0.5f);
    const float s = 3.0f;
    C3DFrame parent(nullptr, &p, &q, &s);
    C3DFrame f(&parent, &p, &q, &s);
    EXPECT_TRUE(VectorNear(PositionIn(f, &f), C3DVector(), 0.0f));
    EXPECT_EQ(RotationIn(f, &f), CQuaternion());
    EXPECT_EQ(ScaleIn(f, &f), 1.0f);
    // Relative to the parent: the local values as stored.
    EXPECT_TRUE(VectorNear(PositionIn(f, &parent), p, 0.0f));
    EXPECT_EQ(RotationIn(f, &parent), q);
    EXPECT_EQ(ScaleIn(f, &parent), s);
}

TEST(Frame, ParentRotationInvalidatesTheValidSubtreeAndIsSeenByLaterReads)
{
    C3DFrame a;
    const C3DVector one(1, 0, 0), zero;
    const CQuaternion identity;
    const float unit = 1.0f;
    C3DFrame b(&a, &one, &identity, &unit);
    C3DFrame c(&b, &one, &identity, &unit);
    EXPECT_TRUE(VectorNear(PositionIn(c, Root()), C3DVector(2, 0, 0), 1e-6f));
    EXPECT_TRUE(a.worldValid && b.worldValid && c.worldValid);

    const CQuaternion quarterZ(C3DVector(0, 0, 1), kPi / 2);
    a.SetRotation(Root(), &quarterZ);
    EXPECT_FALSE(a.worldValid || b.worldValid || c.worldValid);
    EXPECT_TRUE(VectorNear(PositionIn(c, Root()), C3DVector(0, 2, 0), 1e-6f));
    EXPECT_TRUE(SameRotation(RotationIn(c, Root()), quarterZ, 1e-6f));
}

TEST(Frame, InvalidationSkipsSubtreesThatAreAlreadyInvalid)
{
    C3DFrame a;
    C3DFrame b;
    b.SetParent(&a, false);
    C3DFrame c;
    c.SetParent(&b, false);
    c.UpdateWorldTransform(); // validates the chain a, b, c
    ASSERT_TRUE(b.worldValid && c.worldValid);
    // Break the invariant on purpose: b invalid with c still marked valid.
    // Invalidating a must not descend into b's subtree, so c keeps its mark.
    b.worldValid = 0;
    const C3DVector p(1, 0, 0);
    a.SetPosition(Root(), &p);
    EXPECT_EQ(a.worldValid, 0);
    EXPECT_EQ(c.worldValid, 1);
    c.worldValid = 0; // restore the invariant before the frames go
}

// A chain far deeper than a call stack holds frames for: reading the bottom
// from cold, invalidating from the top, the descendant test both ways and
// deleting from the top (each child re-parented, its world kept) walk the
// links without recursion, each step once.
TEST(Frame, AChainTwoHundredThousandDeepIsWalkedWithoutRecursion)
{
    constexpr int kDepth = 200000;
    const C3DVector step(0.0f, 0.5f, 0.0f);
    const CQuaternion identity;
    const float unit = 1.0f;
    std::vector<std::unique_ptr<C3DFrame>> chain;
    chain.push_back(std::make_unique<C3DFrame>());
    for (int k = 1; k < kDepth; ++k)
        chain.push_back(std::make_unique<C3DFrame>(chain.back().get(), &step, &identity, &unit));
    C3DFrame& top = *chain.front();
    C3DFrame& bottom = *chain.back();
    // Halves add up exactly.
    EXPECT_EQ(PositionIn(bottom, Root()).y, 0.5f * (kDepth - 1));
    const C3DVector start(3.0f, 0.0f, 0.0f);
    top.SetPosition(Root(), &start);
    EXPECT_FALSE(bottom.worldValid || chain[kDepth / 2]->worldValid);
    EXPECT_EQ(PositionIn(bottom, Root()).x, 3.0f);
    EXPECT_TRUE(top.HasDescendant(&bottom, false));
    EXPECT_FALSE(bottom.HasDescendant(&top, true));
    // Deleting from the top hands each child up, its world kept.
    for (int k = 0; k + 1 < kDepth; ++k)
        chain[k].reset();
    EXPECT_EQ(bottom.parent, Root());
    const C3DVector at = PositionIn(bottom, Root());
    EXPECT_EQ(at.x, 3.0f);
    EXPECT_EQ(at.y, 0.5f * (kDepth - 1));
}

TEST_F(RandomHierarchy, WorldTransformsFollowTheTransformRule)
{
    Build(60, 1);
    for (const auto& f : frames)
    {
        const C3DVector v(0.3f, -0.7f, 1.1f);
        const C3DVector origin = ReferenceWorldPoint(f.get(), C3DVector());
        const C3DVector point = ReferenceWorldPoint(f.get(), v);
        ASSERT_TRUE(VectorNearRelative(PositionIn(*f, Root()), origin, 1e-5f));
        float scale = 1.0f;
        for (const C3DFrame* g = f.get(); g != Root(); g = g->parent)
            scale *= g->localScale;
        ASSERT_NEAR(ScaleIn(*f, Root()), scale, scale * 1e-5f);
        // World rotation and scale carry v as the walk up does.
        const C3DVector carried = PositionIn(*f, Root()) + Rot(RotationIn(*f, Root()), v * ScaleIn(*f, Root()));
        ASSERT_TRUE(VectorNearRelative(carried, point, 1e-5f));
    }
}

namespace
{

// |q|² - 1: rotations are never renormalised, so their norms drift over many
// changes, and a rotation or its inverse scales a vector by the squared norm.
float NormDrift(const C3DFrame* g)
{
    g->UpdateWorldTransform();
    const CQuaternion& q = g->worldRotation;
    return std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f);
}

// A position read relative to r is a difference of world positions: its
// rounding and the drift grow with the sizes of the world positions
// involved, seen in r's units.
float PositionTolerance(const C3DFrame* f, const C3DFrame* r, const C3DVector& expected)
{
    const float worldSize = (std::sqrt(PositionIn(*f, Root()).SquaredLength()) +
                             std::sqrt(PositionIn(*r, Root()).SquaredLength()) +
                             std::sqrt(PositionIn(*f->parent, Root()).SquaredLength())) /
                            ScaleIn(*r, Root());
    const float size = 1.0f + worldSize + std::sqrt(expected.SquaredLength());
    return size * (2e-5f + 4.0f * (NormDrift(f) + NormDrift(f->parent) + NormDrift(r)));
}

} // namespace

TEST_F(RandomHierarchy, SetThenGetRelativeToAnyReferenceReadsBack)
{
    std::uniform_real_distribution<float> pos(-4.0f, 4.0f);
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    // Several fresh hierarchies, so that the drift of the rotations' norms
    // stays small.
    for (unsigned seed = 10; seed < 20; ++seed)
    {
        frames.clear();
        Build(40, seed);
        for (int n = 0; n < 40; ++n)
        {
            C3DFrame* f = Pick();
            // The reference: the root, the parent, the frame itself, or any
            // frame outside f's subtree (inside it, the reference moves
            // with f).
            C3DFrame* r = Pick();
            switch (n % 4)
            {
            case 0:
                r = Root();
                break;
            case 1:
                r = f->parent;
                break;
            case 2:
                r = f;
                break;
            default:
                if (f->HasDescendant(r, false))
                    r = Root();
                break;
            }
            const C3DVector p(pos(rng), pos(rng), pos(rng));
            const CQuaternion q = RandomRotation(rng);
            const float s = scale(rng);
            if (r == f)
            {
                // Relative to itself, a setter works in the frame's current
                // space: compare with where that place was before the move.
                const C3DVector target =
                    PositionIn(*f, Root()) + Rot(RotationIn(*f, Root()), p * ScaleIn(*f, Root()));
                f->SetPosition(f, &p);
                ASSERT_TRUE(VectorNear(PositionIn(*f, Root()), target, PositionTolerance(f, Root(), target)))
                    << seed << " " << n;
                const CQuaternion turned = RotationIn(*f, Root()) * q;
                f->SetRotation(f, &q);
                ASSERT_TRUE(SameRotation(RotationIn(*f, Root()), turned, 1e-4f)) << seed << " " << n;
                const float grown = ScaleIn(*f, Root()) * s;
                f->SetScale(f, &s);
                ASSERT_NEAR(ScaleIn(*f, Root()), grown, grown * 1e-4f) << seed << " " << n;
                continue;
            }
            f->SetPosition(r, &p);
            f->SetRotation(r, &q);
            f->SetScale(r, &s);
            ASSERT_TRUE(VectorNear(PositionIn(*f, r), p, PositionTolerance(f, r, p))) << seed << " " << n;
            ASSERT_TRUE(SameRotation(RotationIn(*f, r), q, 1e-4f)) << seed << " " << n;
            ASSERT_NEAR(ScaleIn(*f, r), s, s * 1e-4f) << seed << " " << n;
        }
    }
}

TEST_F(RandomHierarchy, DeletingFramesKeepsTheirChildrensWorldTransforms)
{
    Build(50, 3);
    struct World
    {
        C3DVector p;
        CQuaternion q;
        float s;
    };
    std::mt19937 pick(9);
    while (frames.size() > 1)
    {
        std::vector<World> before;
        for (const auto& f : frames)
            before.push_back({PositionIn(*f, Root()), RotationIn(*f, Root()), ScaleIn(*f, Root())});
        const size_t victim = std::uniform_int_distribution<size_t>(0, frames.size() - 1)(pick);
        C3DFrame* parent = frames[victim]->parent;
        const std::vector<const C3DFrame*> children = ChildrenOf(frames[victim].get());
        const std::vector<const C3DFrame*> others = ChildrenOf(parent);
        const C3DFrame* victimAddress = frames[victim].get();
        frames.erase(frames.begin() + static_cast<long>(victim));
        before.erase(before.begin() + static_cast<long>(victim));
        for (size_t i = 0; i < frames.size(); ++i)
        {
            ASSERT_TRUE(VectorNearRelative(PositionIn(*frames[i], Root()), before[i].p, 1e-4f));
            ASSERT_TRUE(SameRotation(RotationIn(*frames[i], Root()), before[i].q, 1e-4f));
            ASSERT_NEAR(ScaleIn(*frames[i], Root()), before[i].s, before[i].s * 1e-4f);
        }
        // The children now lead the parent's list, in reverse order, followed
        // by the parent's other children.
        std::vector<const C3DFrame*> expected(children.rbegin(), children.rend());
        for (const C3DFrame* o : others)
            if (o != victimAddress)
                expected.push_back(o);
        ASSERT_EQ(ChildrenOf(parent), expected);
        ExpectConsistentList(parent);
    }
}

namespace
{

CQuaternion ReferenceWorldRotation(const C3DFrame* f)
{
    CQuaternion q;
    for (; f != Root(); f = f->parent)
        q = f->localRotation * q;
    return q;
}

// Every frame below f: the list links agree both ways, and no valid frame
// hangs under an invalid one.
bool SoundSubtree(const C3DFrame* f)
{
    const C3DFrame* previous = nullptr;
    for (const C3DFrame* c = f->firstChild; c != nullptr; previous = c, c = c->nextSibling)
        if (c->parent != f || c->previousSibling != previous || (c->worldValid && !f->worldValid) ||
            !SoundSubtree(c))
            return false;
    return true;
}

} // namespace

// Moves, copies, turns and deletions in any order, with reads in between:
// the cached world transforms never go stale.
TEST_F(RandomHierarchy, MixedOperationsNeverLeaveAStaleWorldTransform)
{
    Build(30, 21);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> operation(0, 8);
    for (int n = 0; n < 1500; ++n)
    {
        C3DFrame* f = Pick();
        C3DFrame* r = Pick();
        const C3DVector p(u(rng), u(rng), u(rng));
        const CQuaternion q = RandomRotation(rng);
        const int op = operation(rng);
        switch (op)
        {
        case 0:
            f->SetPosition(r, &p);
            break;
        case 1:
            f->SetRotation(r, &q);
            break;
        case 2:
            f->Rotate(r, &q);
            break;
        case 3:
        case 4:
            f->SetParent(r, op == 3);
            break;
        case 5:
            *f = *r;
            break;
        case 6:
            f->DetachToRoot(true);
            break;
        case 7:
            f->MoveChildrenTo(r);
            break;
        default:
        {
            // A frame goes; a new one comes under a surviving frame.
            frames.erase(frames.begin() + std::uniform_int_distribution<long>(0, 29)(rng));
            const float s = 1.0f;
            frames.push_back(std::make_unique<C3DFrame>(Pick(), &p, &q, &s));
            break;
        }
        }
        ASSERT_TRUE(SoundSubtree(Root())) << n << " after operation " << op;
        if (n % 50 == 0)
        {
            // Keep the rotations unit and the positions small, so that the
            // drift of repeated products stays below the tolerance.
            for (const auto& g : frames)
            {
                const CQuaternion& l = g->localRotation;
                const float k = 1.0f / std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z + l.w * l.w);
                const CQuaternion unit(l.x * k, l.y * k, l.z * k, l.w * k);
                const C3DVector small(u(rng), u(rng), u(rng));
                const float one = 1.0f;
                g->SetRotation(g->parent, &unit);
                g->SetPosition(g->parent, &small);
                g->SetScale(g->parent, &one);
            }
        }
        for (const auto& g : frames)
        {
            const C3DVector walked = ReferenceWorldPoint(g.get(), C3DVector());
            ASSERT_TRUE(VectorNearRelative(PositionIn(*g, Root()), walked, 1e-3f))
                << n << " after operation " << op;
            ASSERT_TRUE(SameRotation(RotationIn(*g, Root()), ReferenceWorldRotation(g.get()), 1e-3f))
                << n << " after operation " << op;
        }
    }
}

namespace
{

// Two levels under the root with a turned, scaled, moved parent: the shape in
// which every reference case differs.
class FramePair : public testing::Test
{
protected:
    FramePair()
        : parentPosition(1, 2, 3), parentRotation(C3DVector(0, 1, 0), kPi / 2), parentScale(2.0f),
          grand(nullptr, &parentPosition, &parentRotation, &parentScale),
          parent(&grand, &parentPosition, &parentRotation, &parentScale), childPosition(1, 0, 0),
          childRotation(C3DVector(1, 0, 0), kPi / 2), childScale(0.5f),
          child(&parent, &childPosition, &childRotation, &childScale)
    {
    }

    C3DVector parentPosition;
    CQuaternion parentRotation;
    float parentScale;
    C3DFrame grand;
    C3DFrame parent;
    C3DVector childPosition;
    CQuaternion childRotation;
    float childScale;
    C3DFrame child;
};

} // namespace

TEST_F(FramePair, CopyIsASiblingWithTheSameWorldTransformAndNoChildren)
{
    C3DFrame grandChild;
    grandChild.SetParent(&child, false);
    child.spare = 77;
    C3DFrame copy(child);
    EXPECT_EQ(copy.parent, &parent);
    EXPECT_EQ(parent.firstChild, &copy);
    EXPECT_EQ(copy.firstChild, nullptr);
    EXPECT_EQ(copy.spare, 0u);
    EXPECT_TRUE(VectorNear(PositionIn(copy, Root()), PositionIn(child, Root()), 1e-5f));
    EXPECT_TRUE(QuaternionNear(RotationIn(copy, Root()), RotationIn(child, Root()), 1e-6f));
    EXPECT_EQ(ScaleIn(copy, Root()), ScaleIn(child, Root()));

    // Assignment moves the frame beside the source and keeps its children.
    grand = child;
    EXPECT_EQ(grand.parent, Root()); // refused: grand would hang under itself
    EXPECT_EQ(parent.parent, &grand);
    C3DFrame other;
    C3DFrame otherChild;
    otherChild.SetParent(&other, false);
    other = child;
    EXPECT_EQ(other.parent, &parent);
    EXPECT_EQ(otherChild.parent, &other);
    EXPECT_TRUE(VectorNear(PositionIn(other, Root()), PositionIn(child, Root()), 1e-5f));

    // Copying the root gives an identity frame under the root.
    C3DFrame fromRoot(*Root());
    EXPECT_EQ(fromRoot.parent, Root());
    EXPECT_EQ(RotationIn(fromRoot, Root()), CQuaternion());
    EXPECT_TRUE(VectorNear(PositionIn(fromRoot, Root()), C3DVector(), 0.0f));
    other = *Root();
    EXPECT_EQ(other.parent, Root());
    EXPECT_TRUE(VectorNear(PositionIn(other, Root()), C3DVector(), 0.0f));
    EXPECT_EQ(otherChild.parent, &other);

    // Assigning a frame to itself, or anything to the root, changes nothing.
    child = child;
    EXPECT_EQ(child.parent, &parent);
    *Root() = child;
    EXPECT_EQ(Root()->parent, nullptr);
    EXPECT_EQ(Root()->localPosition.x, 0.0f);
}

TEST_F(FramePair, ZeroScaleIsStoredButGuardedBelowTheFirstLevel)
{
    const float zero = 0.0f;
    child.SetScale(&parent, &zero);
    EXPECT_EQ(child.localScale, 0.0f);
    EXPECT_EQ(ScaleIn(child, Root()), 1.0f); // 0 × 4 guarded
    // A direct child of the root copies its local scale unguarded.
    grand.SetScale(Root(), &zero);
    EXPECT_EQ(grand.localScale, 0.0f);
    EXPECT_EQ(ScaleIn(grand, Root()), 0.0f);
}

TEST_F(FramePair, SettersOnTheRootChangeNothing)
{
    const C3DVector p(5, 5, 5);
    const CQuaternion q(C3DVector(1, 0, 0), 1.0f);
    const float s = 3.0f;
    for (C3DFrame* r : {Root(), &child})
    {
        Root()->SetPosition(r, &p);
        Root()->SetRotation(r, &q);
        Root()->SetScale(r, &s);
        Root()->Rotate(r, &q);
        Root()->Scale(r, &s);
        Root()->SetParent(&child, true);
    }
    EXPECT_TRUE(VectorNear(PositionIn(*Root(), Root()), C3DVector(), 0.0f));
    EXPECT_EQ(RotationIn(*Root(), Root()), CQuaternion());
    EXPECT_EQ(ScaleIn(*Root(), Root()), 1.0f);
    EXPECT_EQ(Root()->parent, nullptr);
    EXPECT_EQ(Root()->worldValid, 1);
}

TEST_F(FramePair, RootReadRelativeToAFrameIsTheInverseOfTheFrame)
{
    // The world origin seen from child, carried back by child, is the origin.
    const C3DVector seen = PositionIn(*Root(), &child);
    const C3DVector back = PositionIn(child, Root()) + Rot(RotationIn(child, Root()), seen * ScaleIn(child, Root()));
    EXPECT_TRUE(VectorNear(back, C3DVector(), 1e-5f));
    EXPECT_TRUE(SameRotation(RotationIn(*Root(), &child) * RotationIn(child, Root()), CQuaternion(), 1e-6f));
    EXPECT_NEAR(ScaleIn(*Root(), &child) * ScaleIn(child, Root()), 1.0f, 1e-6f);
}

TEST_F(FramePair, RotateComposesInTheReferencesSpace)
{
    const CQuaternion q(C3DVector(0, 0, 1), 0.4f);
    const CQuaternion world0 = RotationIn(child, Root());
    const CQuaternion local0 = child.localRotation;

    child.Rotate(&parent, &q);
    EXPECT_TRUE(QuaternionNear(child.localRotation, q * local0, 1e-6f));
    child.SetRotation(&parent, &local0);

    child.Rotate(&child, &q);
    EXPECT_TRUE(QuaternionNear(child.localRotation, local0 * q, 1e-6f));
    EXPECT_TRUE(SameRotation(RotationIn(child, Root()), world0 * q, 1e-5f));
    child.SetRotation(&parent, &local0);

    child.Rotate(Root(), &q);
    EXPECT_TRUE(SameRotation(RotationIn(child, Root()), q * world0, 1e-5f));
    child.SetRotation(&parent, &local0);

    // About another frame's axes: conjugated by that frame's world rotation.
    C3DFrame other;
    const CQuaternion turn(C3DVector(1, 1, 0), 1.2f);
    other.SetRotation(Root(), &turn);
    child.Rotate(&other, &q);
    EXPECT_TRUE(SameRotation(RotationIn(child, Root()), turn * q * Conjugate(turn) * world0, 1e-5f));
}

TEST_F(FramePair, ScaleMultipliesAsSeenFromEachReference)
{
    const float f = 3.0f;
    const float world0 = ScaleIn(child, Root());
    child.Scale(&parent, &f);
    EXPECT_FLOAT_EQ(ScaleIn(child, Root()), world0 * 3.0f);
    child.Scale(Root(), &f);
    EXPECT_FLOAT_EQ(ScaleIn(child, Root()), world0 * 9.0f);
    child.Scale(&child, &f);
    EXPECT_FLOAT_EQ(ScaleIn(child, Root()), world0 * 27.0f);
    const float zero = 0.0f;
    child.Scale(&parent, &zero);
    EXPECT_EQ(child.localScale, 1.0f); // zero-guarded
}

TEST_F(FramePair, SetParentKeepsOrDropsTheWorldTransform)
{
    const C3DVector world = PositionIn(child, Root());
    const CQuaternion rotation = RotationIn(child, Root());
    const float scale = ScaleIn(child, Root());
    child.SetParent(&grand, true);
    EXPECT_EQ(child.parent, &grand);
    EXPECT_EQ(grand.firstChild, &child);
    EXPECT_TRUE(VectorNear(PositionIn(child, Root()), world, 1e-5f));
    EXPECT_TRUE(SameRotation(RotationIn(child, Root()), rotation, 1e-6f));
    EXPECT_NEAR(ScaleIn(child, Root()), scale, 1e-6f);

    const C3DVector local = child.localPosition;
    child.SetParent(&parent, false);
    EXPECT_TRUE(VectorNear(child.localPosition, local, 0.0f));
    EXPECT_FALSE(VectorNear(PositionIn(child, Root()), world, 1e-3f));

    // Moving a frame under its own subtree would make a loop: refused.
    grand.SetParent(&child, true);
    EXPECT_EQ(grand.parent, Root());
    EXPECT_EQ(child.parent, &parent);
    grand.SetParent(&grand, true);
    EXPECT_EQ(grand.parent, Root());
}

TEST_F(FramePair, DetachToRootAndDescendants)
{
    EXPECT_TRUE(grand.HasDescendant(&child, false));
    EXPECT_FALSE(child.HasDescendant(&grand, false));
    EXPECT_FALSE(child.HasDescendant(&child, false));
    C3DFrame later;
    later.SetParent(&grand, false); // ahead of parent in grand's list
    C3DFrame below;
    below.SetParent(&parent, false);
    EXPECT_FALSE(later.HasDescendant(&below, false));
    EXPECT_TRUE(later.HasDescendant(&below, true)); // via the following sibling parent

    const C3DVector world = PositionIn(child, Root());
    const C3DVector belowWorld = PositionIn(below, Root());
    parent.DetachToRoot(true);
    EXPECT_EQ(parent.parent, Root());
    EXPECT_EQ(parent.firstChild, nullptr);
    EXPECT_EQ(child.parent, &grand);
    EXPECT_EQ(below.parent, &grand);
    EXPECT_TRUE(VectorNear(PositionIn(child, Root()), world, 1e-5f));
    EXPECT_TRUE(VectorNear(PositionIn(below, Root()), belowWorld, 1e-5f));
    ExpectConsistentList(&grand);

    // A direct child of the root stays where it is.
    grand.DetachToRoot(true);
    EXPECT_EQ(child.parent, &grand);
}
