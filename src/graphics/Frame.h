#pragma once
// The transform node of every 3D thing: a uniform scale, then a rotation,
// then a translation, relative to a parent frame. All frames form one tree
// under a single process-wide root frame. Each frame keeps its local
// transform and a cached world transform that is recomputed lazily, only when
// something reads it; setters only clear the cache flags of the subtree.
//
// Every getter and setter takes a reference frame: values are read or
// written in the space of the parent, of the root (world space), of the frame
// itself or of any other frame. Rotations are never normalised here and are
// inverted by conjugation. A scale that comes out exactly 0.0 is replaced by
// 1.0 (the zero guard), except when a scale is set relative to the parent and
// in the world transform of a direct child of the root, which keep it.
//
// A frame does not own its parent, siblings or children; the child list is
// intrusive and doubly linked, new children pushed at its head. Main thread
// only.
#include "graphics/Quaternion.h"
#include "graphics/Vector.h"
#include "host/Types.h"

#include <span>

class C3DFrame
{
public:
    // A new frame: identity local transform, first child of the root frame.
    C3DFrame();
    // A new frame with the given local transform, first child of parent (the
    // root when parent is null).
    C3DFrame(C3DFrame* parent, const C3DVector* position, const CQuaternion* rotation, const float* scale);
    // A sibling of source with its local transform, hence its world
    // transform; no children.
    C3DFrame(const C3DFrame& source);
    C3DFrame& operator=(const C3DFrame& source)
    {
        Assign(source);
        return *this;
    }
    // Hands the children to the parent, keeping their world transforms, and
    // leaves the parent's child list.
    ~C3DFrame();

    // Moves this frame beside source (same parent) with source's local
    // transform; from the root, it goes under the root with the identity.
    // Ignored on the root, from itself, and when source's parent lies in this
    // frame's own subtree (the move would make a loop). Children stay.
    void Assign(const C3DFrame& source);

    // Ignored on the root, for newParent this frame, the current parent, or a
    // frame of this frame's own subtree. keepWorld keeps the world transform.
    void SetParent(C3DFrame* newParent, bool keepWorld);
    // Moves every child to newParent with its world transform kept; they end
    // up at the front of newParent's list in reverse order.
    void MoveChildrenTo(C3DFrame* newParent);
    // Below the first level, hands the children to the parent and moves this
    // frame under the root.
    void DetachToRoot(bool keepWorld);
    void LinkAsFirstChild(C3DFrame* newParent);
    // Leaves the parent's child list; the parent pointer stays, since every
    // caller links the frame again at once.
    void Unlink();
    // True when target lies in this frame's subtree (the frame excluded); with
    // withFollowingSiblings, the frames after this one in its parent's list
    // and their subtrees count too.
    bool HasDescendant(const C3DFrame* target, bool withFollowingSiblings) const;

    void SetPosition(const C3DFrame* reference, const C3DVector* position);
    C3DVector* GetPosition(C3DVector* out, const C3DFrame* reference) const;
    void SetRotation(const C3DFrame* reference, const CQuaternion* rotation);
    CQuaternion* GetRotation(CQuaternion* out, const C3DFrame* reference) const;
    // Composes a further rotation given in the reference's space.
    void Rotate(const C3DFrame* reference, const CQuaternion* rotation);
    void SetScale(const C3DFrame* reference, const float* scale);
    float* GetScale(float* out, const C3DFrame* reference) const;
    // Multiplies the scale by factor, as seen from the reference.
    void Scale(const C3DFrame* reference, const float* factor);

    // Brings the cached world fields up to date, ancestors first. Callers
    // that read the world fields directly call it first.
    void UpdateWorldTransform() const;
    // Clears the cache flag of frame and of every frame after it in its
    // sibling list, with their subtrees; already invalid subtrees are
    // skipped.
    static void InvalidateWorldTransforms(C3DFrame* frame);

    // The fields, in this order. The links are changed only through the
    // hierarchy operations above.
    // Local transform, relative to the parent.
    CQuaternion localRotation;
    C3DVector localPosition;
    float localScale = 1.0f;
    // Cached world transform, valid while worldValid is 1.
    mutable CQuaternion worldRotation;
    mutable C3DVector worldPosition;
    mutable float worldScale = 1.0f;
    C3DFrame* parent = nullptr;
    mutable u8 worldValid = 0;
    // Zero from construction; the frame operations never read or change it.
    u32 spare = 0;
    C3DFrame* previousSibling = nullptr;
    C3DFrame* nextSibling = nullptr;
    C3DFrame* firstChild = nullptr;

private:
    struct RootTag
    {
    };
    explicit C3DFrame(RootTag);
    friend void InitRootFrame();
    friend void ReleaseRootFrame();

    void Invalidate();
    // Rewrites the local transform so that the world transform stays the
    // same under newParent.
    void RebaseToParent(C3DFrame* newParent);
};

// The frames from `frame` up whose world transform is stale, nearest first,
// stopping below `stop`, a null parent or the first valid frame: bringing
// them up to date from the back needs one walk up and one down whatever the
// depth. The span is the calling thread's own and holds until its next call.
std::span<const C3DFrame* const> StaleChain(const C3DFrame* frame, const C3DFrame* stop);

// The root frame, the reference of world space. Its transform is the
// identity and never changes.
C3DFrame* GetRootFrame();

// Counted start-up hooks: the first InitRootFrame creates the root frame, the
// last ReleaseRootFrame destroys it (any frames still under it are left
// alone).
void InitRootFrame();
void ReleaseRootFrame();

// Every source file that uses frames holds one of these, so that the root
// frame exists before that file's static frames are built and outlives them.
class CRootFrameInit
{
public:
    CRootFrameInit() { InitRootFrame(); }
    ~CRootFrameInit() { ReleaseRootFrame(); }
    CRootFrameInit(const CRootFrameInit&) = delete;
    CRootFrameInit& operator=(const CRootFrameInit&) = delete;
};
static CRootFrameInit s_RootFrameInit;
