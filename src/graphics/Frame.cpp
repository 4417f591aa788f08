/*
 * Keeps a tree of transform nodes whose world transforms are computed on demand. Setters and moves
 * end in Invalidate, which marks a subtree stale; reads go through UpdateWorldTransform, which
 * climbs to the nearest valid ancestor and recomputes downward from there. Both walks rely on one
 * rule: a valid frame has valid ancestors, so a stale frame has a stale subtree. Values given in
 * another frame's space pass through world space on their way to or from the parent's space.
 * InitRootFrame must have run before a frame is built, because the constructors link to the shared
 * root.
 */
#include "graphics/Frame.h"

#include <vector>

namespace
{

C3DFrame* s_RootFrame = nullptr;
// InitRootFrame calls not yet matched by ReleaseRootFrame; the root exists while this is above
// zero.
int s_RootFrameCount = 0;

// A product or quotient of scales that comes out exactly 0.0 becomes 1.0.
float Guard(float s) { return s == 0.0f ? 1.0f : s; }

C3DVector Rot(const CQuaternion& q, const C3DVector& v)
{
    C3DVector out;
    QuaternionRotate(&out, &q, &v);
    return out;
}

C3DVector InvRot(const CQuaternion& q, const C3DVector& v)
{
    C3DVector out;
    QuaternionInverseRotate(&out, &q, &v);
    return out;
}

// World position w expressed in the space of frame r (r up to date).
C3DVector ToSpaceOf(const C3DFrame* r, const C3DVector& w)
{
    // Undoes the world transform in reverse order: translation, rotation, then scale. With r at
    // (10,0,0), unrotated and scaled by 2, world (14,0,0) gives (2,0,0).
    return InvRot(r->worldRotation, w - r->worldPosition) * (1.0f / r->worldScale);
}

} // namespace

C3DFrame* GetRootFrame() { return s_RootFrame; }

void InitRootFrame()
{
    if (s_RootFrameCount++ == 0)
        s_RootFrame = new C3DFrame(C3DFrame::RootTag{});
}

void ReleaseRootFrame()
{
    if (--s_RootFrameCount == 0)
    {
        // The root's destructor leaves any frames still under it alone.
        delete s_RootFrame;
        s_RootFrame = nullptr;
    }
}

// The root is born valid and unlinked, so every upward walk ends at it and its world fields keep
// their identity defaults.
C3DFrame::C3DFrame(RootTag) : worldValid(1) {}

C3DFrame::C3DFrame() { LinkAsFirstChild(s_RootFrame); }

C3DFrame::C3DFrame(C3DFrame* parent_, const C3DVector* position, const CQuaternion* rotation, const float* scale)
    : localRotation(*rotation), localPosition(*position), localScale(*scale)
{
    LinkAsFirstChild(parent_ != nullptr ? parent_ : s_RootFrame);
}

// The new frame has no parent yet, so the Unlink inside Assign only clears its own sibling
// pointers.
C3DFrame::C3DFrame(const C3DFrame& source) { Assign(source); }

C3DFrame::~C3DFrame()
{
    // Only the root has no parent here. Children must move out before Unlink, while this frame's
    // transform can still be used to rebase them.
    if (parent != nullptr)
    {
        MoveChildrenTo(parent);
        Unlink();
    }
}

void C3DFrame::Assign(const C3DFrame& source)
{
    if (this == s_RootFrame || &source == this)
        return;
    // The root has no parent to share, so a copy of it becomes its child instead.
    if (&source == s_RootFrame)
    {
        Unlink();
        LinkAsFirstChild(s_RootFrame);
        localRotation = CQuaternion();
        localPosition = C3DVector();
        localScale = 1.0f;
    }
    else
    {
        // Becoming a sibling of a frame of one's own subtree would hang this
        // frame under itself.
        if (source.parent == this || HasDescendant(source.parent, false))
            return;
        Unlink();
        LinkAsFirstChild(source.parent);
        localRotation = source.localRotation;
        localPosition = source.localPosition;
        localScale = source.localScale;
    }
    // Needed even though the local transform is final: the frame may have been valid under its old
    // parent, and its children cached results built on that.
    Invalidate();
}

void C3DFrame::SetParent(C3DFrame* newParent, bool keepWorld)
{
    if (this == s_RootFrame || newParent == nullptr || newParent == this || newParent == parent)
        return;
    // Moving under a frame of its own subtree would cut the subtree off from the root and make the
    // upward walks endless.
    if (HasDescendant(newParent, false))
        return;
    // Must precede Unlink and LinkAsFirstChild, since RebaseToParent reads the old parent from the
    // parent field.
    if (keepWorld)
        RebaseToParent(newParent);
    Unlink();
    LinkAsFirstChild(newParent);
    Invalidate();
}

void C3DFrame::MoveChildrenTo(C3DFrame* newParent)
{
    C3DFrame* child = firstChild;
    while (child != nullptr)
    {
        // Saved first because SetParent relinks the child and overwrites its nextSibling.
        C3DFrame* next = child->nextSibling;
        child->SetParent(newParent, true);
        child = next;
    }
}

void C3DFrame::DetachToRoot(bool keepWorld)
{
    if (this == s_RootFrame || parent == s_RootFrame)
        return;
    // The children are rebased while this frame still has its old place, so their world transforms
    // hold even when keepWorld is false.
    MoveChildrenTo(parent);
    SetParent(s_RootFrame, keepWorld);
}

// Expects a frame that is in no list and a parent that is not null. It leaves the cache flag
// alone, so the caller must invalidate a frame that was valid.
void C3DFrame::LinkAsFirstChild(C3DFrame* newParent)
{
    parent = newParent;
    previousSibling = nullptr;
    // The old head has to be read before firstChild is overwritten below, or the rest of the list
    // would be lost.
    nextSibling = newParent->firstChild;
    if (nextSibling != nullptr)
        nextSibling->previousSibling = this;
    newParent->firstChild = this;
}

void C3DFrame::Unlink()
{
    if (parent != nullptr)
    {
        if (parent->firstChild == this)
            parent->firstChild = nextSibling;
        else if (previousSibling != nullptr)
            previousSibling->nextSibling = nextSibling;
        if (nextSibling != nullptr)
            nextSibling->previousSibling = previousSibling;
    }
    previousSibling = nullptr;
    nextSibling = nullptr;
}

// Walks up from the target rather than over this frame's subtree: the cost
// is the target's depth, and a chain tens of thousands deep needs no
// recursion.
bool C3DFrame::HasDescendant(const C3DFrame* target, bool withFollowingSiblings) const
{
    for (const C3DFrame* a = target; a != nullptr; a = a->parent)
    {
        // Tests the parent of each step, not the step itself, so a frame is not its own
        // descendant; a null target gives false.
        if (a->parent == this)
            return true;
        if (withFollowingSiblings && a != this && parent != nullptr && a->parent == parent)
        {
            // The target's ancestor in this frame's list: after this frame?
            for (const C3DFrame* s = nextSibling; s != nullptr; s = s->nextSibling)
                if (s == a)
                    return true;
            return false;
        }
    }
    return false;
}

std::span<const C3DFrame* const> StaleChain(const C3DFrame* frame, const C3DFrame* stop)
{
    // Kept between calls so that its capacity is reused; clear drops the entries but not the
    // memory.
    thread_local std::vector<const C3DFrame*> chain;
    chain.clear();
    for (const C3DFrame* f = frame; f != nullptr && f != stop && !f->worldValid; f = f->parent)
        chain.push_back(f);
    return chain;
}

void C3DFrame::UpdateWorldTransform() const
{
    if (worldValid)
        return;
    const std::span<const C3DFrame* const> stale = StaleChain(this, s_RootFrame);
    // The chain is nearest first, so it is walked backwards: each frame reads its parent's world
    // fields, which must already be current.
    for (auto it = stale.rbegin(); it != stale.rend(); ++it)
    {
        const C3DFrame& f = **it;
        const C3DFrame* p = f.parent;
        if (p == s_RootFrame || p == nullptr)
        {
            // The root's own transform is never applied, and no zero guard
            // here.
            f.worldRotation = f.localRotation;
            f.worldPosition = f.localPosition;
            f.worldScale = f.localScale;
        }
        else
        {
            f.worldRotation = p->worldRotation * f.localRotation;
            // The parent's scale and rotation act on the offset, not only on the child's shape. A
            // parent at (10,0,0) with scale 2 and no rotation puts a child at local (3,0,0) at
            // world (16,0,0).
            f.worldPosition = p->worldPosition + Rot(p->worldRotation, f.localPosition * p->worldScale);
            f.worldScale = Guard(f.localScale * p->worldScale);
        }
        f.worldValid = 1;
    }
}

void C3DFrame::InvalidateWorldTransforms(C3DFrame* frame)
{
    // Depth first through the links, without recursion or a stack: a frame
    // already invalid has an invalid subtree and is not entered.
    if (frame == nullptr)
        return;
    const C3DFrame* const top = frame->parent; // the walk stays below it
    for (C3DFrame* f = frame;;)
    {
        if (f->worldValid)
        {
            f->worldValid = 0;
            if (f->firstChild != nullptr)
            {
                f = f->firstChild;
                continue;
            }
        }
        // No sibling left: climb until an ancestor has one. Reaching top means that the starting
        // list is finished.
        while (f->nextSibling == nullptr)
        {
            f = f->parent;
            if (f == top || f == nullptr)
                return;
        }
        f = f->nextSibling;
    }
}

void C3DFrame::Invalidate()
{
    if (!worldValid)
        return;
    // Starts at the first child because the walk also covers the following siblings; started at
    // this frame it would mark its siblings stale for nothing.
    InvalidateWorldTransforms(firstChild);
    worldValid = 0;
}

void C3DFrame::RebaseToParent(C3DFrame* newParent)
{
    const C3DFrame* p = parent;
    p->UpdateWorldTransform();
    newParent->UpdateWorldTransform();
    // World position from the old parent, taken before localPosition is rewritten.
    const C3DVector w = p->worldPosition + Rot(p->worldRotation, localPosition * p->worldScale);
    // With an old parent scale of 2, a local scale of 3 and a new parent scale of 4, the world
    // scale 6 becomes a local 1.5.
    localScale = Guard(Guard(p->worldScale * localScale) / newParent->worldScale);
    localPosition = ToSpaceOf(newParent, w);
    localRotation = Conjugate(newParent->worldRotation) * (p->worldRotation * localRotation);
}

// The cases that need no arithmetic come first and return stored values without rounding. The
// reference must not be null, as the general case dereferences it.
C3DVector* C3DFrame::GetPosition(C3DVector* out, const C3DFrame* reference) const
{
    const C3DFrame* r = reference;
    if (this == s_RootFrame)
    {
        if (r == s_RootFrame)
        {
            *out = localPosition;
        }
        else
        {
            r->UpdateWorldTransform();
            *out = ToSpaceOf(r, localPosition);
        }
    }
    else if (r == this)
    {
        *out = C3DVector();
    }
    else if (r == parent)
    {
        *out = localPosition;
    }
    else if (r == s_RootFrame)
    {
        UpdateWorldTransform();
        *out = worldPosition;
    }
    else
    {
        parent->UpdateWorldTransform();
        r->UpdateWorldTransform();
        // Built from the parent's world transform and the local position, so this frame's own
        // cache need not be refreshed.
        const C3DVector w = parent->worldPosition + Rot(parent->worldRotation, localPosition * parent->worldScale);
        *out = ToSpaceOf(r, w);
    }
    return out;
}

// Follows the same cases as GetPosition; conjugating the reference's rotation inverts it only if
// it is of unit length.
CQuaternion* C3DFrame::GetRotation(CQuaternion* out, const C3DFrame* reference) const
{
    const C3DFrame* r = reference;
    if (this == s_RootFrame)
    {
        if (r == s_RootFrame)
        {
            *out = localRotation;
        }
        else
        {
            r->UpdateWorldTransform();
            *out = Conjugate(r->worldRotation) * localRotation;
        }
    }
    else if (r == this)
    {
        *out = CQuaternion();
    }
    else if (r == parent)
    {
        *out = localRotation;
    }
    else if (r == s_RootFrame)
    {
        UpdateWorldTransform();
        *out = worldRotation;
    }
    else
    {
        parent->UpdateWorldTransform();
        r->UpdateWorldTransform();
        *out = Conjugate(r->worldRotation) * (parent->worldRotation * localRotation);
    }
    return out;
}

// Follows the same cases as GetPosition, with division in place of the inverse rotation and a zero
// guard after each computed step.
float* C3DFrame::GetScale(float* out, const C3DFrame* reference) const
{
    const C3DFrame* r = reference;
    if (this == s_RootFrame)
    {
        if (r == s_RootFrame)
        {
            *out = localScale;
        }
        else
        {
            r->UpdateWorldTransform();
            *out = Guard(localScale / r->worldScale);
        }
    }
    else if (r == this)
    {
        *out = 1.0f;
    }
    else if (r == parent)
    {
        *out = localScale;
    }
    else if (r == s_RootFrame)
    {
        UpdateWorldTransform();
        *out = worldScale;
    }
    else
    {
        parent->UpdateWorldTransform();
        r->UpdateWorldTransform();
        *out = Guard(Guard(parent->worldScale * localScale) / r->worldScale);
    }
    return out;
}

void C3DFrame::SetPosition(const C3DFrame* reference, const C3DVector* position)
{
    if (this == s_RootFrame)
        return;
    const C3DFrame* r = reference;
    if (r == parent)
    {
        localPosition = *position;
    }
    else
    {
        C3DVector w = *position;
        if (r != s_RootFrame)
        {
            r->UpdateWorldTransform();
            // When the reference is this frame, the position is an offset along its own axes and
            // in its own scale, from where it stands now.
            w = r->worldPosition + Rot(r->worldRotation, *position * r->worldScale);
        }
        parent->UpdateWorldTransform();
        localPosition = ToSpaceOf(parent, w);
    }
    Invalidate();
}

void C3DFrame::SetRotation(const C3DFrame* reference, const CQuaternion* rotation)
{
    if (this == s_RootFrame)
        return;
    const C3DFrame* r = reference;
    if (r == parent)
    {
        localRotation = *rotation;
    }
    else
    {
        CQuaternion w = *rotation;
        if (r != s_RootFrame)
        {
            r->UpdateWorldTransform();
            // With this frame as reference, the given rotation is applied on top of the current
            // one rather than replacing it.
            w = r->worldRotation * *rotation;
        }
        parent->UpdateWorldTransform();
        localRotation = Conjugate(parent->worldRotation) * w;
    }
    Invalidate();
}

void C3DFrame::Rotate(const C3DFrame* reference, const CQuaternion* rotation)
{
    if (this == s_RootFrame)
        return;
    const C3DFrame* r = reference;
    if (r == parent)
    {
        localRotation = *rotation * localRotation;
    }
    else if (r == this)
    {
        localRotation = localRotation * *rotation;
    }
    else
    {
        parent->UpdateWorldTransform();
        r->UpdateWorldTransform();
        const CQuaternion w = parent->worldRotation * localRotation;
        // Read from the right: world rotation into the reference's space, the new rotation applied
        // there, back to world, then into the parent's space. The position is untouched, so the
        // frame turns about its own origin.
        localRotation = Conjugate(parent->worldRotation) *
                        (r->worldRotation * (*rotation * (Conjugate(r->worldRotation) * w)));
    }
    Invalidate();
}

void C3DFrame::SetScale(const C3DFrame* reference, const float* scale)
{
    if (this == s_RootFrame)
        return;
    const C3DFrame* r = reference;
    if (r == parent)
    {
        localScale = *scale; // stored as given, 0 included
    }
    else
    {
        float w = *scale;
        if (r != s_RootFrame)
        {
            r->UpdateWorldTransform();
            w = Guard(r->worldScale * *scale);
        }
        parent->UpdateWorldTransform();
        // A wanted world scale of 6 under a parent of world scale 2 is stored as 3.
        localScale = Guard(w / parent->worldScale);
    }
    Invalidate();
}

void C3DFrame::Scale(const C3DFrame* reference, const float* factor)
{
    if (this == s_RootFrame)
        return;
    const C3DFrame* r = reference;
    if (r == parent || r == this)
    {
        // Seen from the frame itself its scale is 1; multiplied and taken
        // back to the parent's space that is the local scale times factor.
        localScale = Guard(localScale * *factor);
    }
    else
    {
        parent->UpdateWorldTransform();
        r->UpdateWorldTransform();
        const float w = Guard(parent->worldScale * localScale);
        const float inR = Guard(Guard(w / r->worldScale) * *factor);
        // The reference's scale cancels out, so apart from rounding and the guards this too is
        // localScale times factor. Parent 2, local 3, reference 4 and factor 2 give w = 6, inR = 3
        // and a new local scale of 6.
        localScale = Guard(Guard(inR * r->worldScale) / parent->worldScale);
    }
    Invalidate();
}
