#pragma once
// One sprite file loaded through the sprite library, and the drawing of its
// frames. On a software display a frame is drawn straight into an image in
// memory, opaque or translucent; on a Direct3D display it is drawn into one
// of the core's square work textures and that texture goes to the screen as
// one textured quad through the Direct3D context's draw list (frames larger
// than 127 pixels as several 128-pixel tiles). It also gives the box a frame
// covers and tests a point against a frame.
//
// Every operation but Load and SetTransparency does nothing (false, no box)
// while nothing is loaded or for a frame outside 0 .. frame count - 1.
// Main thread only: the Direct3D drawing shares one material and its corner
// arrays between all sprite objects.
#include "host/SpriteLib.h"
#include "host/Types.h"

#include <memory>

class CImage;
struct CNamedSurface;

// Locks a work texture's image for writing; false, its lock flags cleared,
// when the surface refuses the lock.
bool LockWorkTexture(CImage& texture);

class CSpriteObject
{
public:
    static constexpr u32 kNameSize = 260; // at most 259 characters
    static constexpr i32 kOpaque = 31;    // transparency level drawn opaque

    CSpriteObject() = default;
    virtual ~CSpriteObject() { Release(); }
    CSpriteObject(const CSpriteObject&) = delete;
    CSpriteObject& operator=(const CSpriteObject&) = delete;

    // Frees the block; empty name, no frames.
    virtual void Release();

    // Reads the sprite file through the file manager and the sprite library,
    // replacing what was loaded; on a Direct3D display its palettes are
    // readied for textures. The level becomes opaque. A null name, a name of
    // kNameSize characters or more, or a file that does not open or is empty
    // fails and changes nothing; a refusal of the library fails and leaves
    // the object empty. No trace.
    bool Load(const char* name);

    // 0 to 30 translucent, 31 opaque; other values are ignored.
    void SetTransparency(i32 level);

    // Draws the frame at (x, y), offset included. Software display: into
    // `target`, clipped by the clip rectangle (see m_Clip) and the image;
    // the target is locked and unlocked here unless `alreadyLocked`.
    // Direct3D display: (x, y) are scaled by the two core cameras' viewports
    // and the frame goes through the draw list; `target` gives the clip (its
    // whole image). `extra` is not used.
    void Draw(CImage* target, i32 x, i32 y, i32 frame, bool alreadyLocked, u32 extra);
    // Draw at the middle of the target (halves truncated).
    void DrawCentred(CImage* target, i32 frame, bool alreadyLocked);
    // Draws into the display's primary surface instead of an image, clipped
    // by the clip rectangle and the surface. Only 15-, 16- and 32-bit
    // displays are drawn to.
    void DrawToScreen(i32 x, i32 y, i32 frame, u32 extra);

    // The box the frame covers when drawn at (x, y) on `target`, cut to the
    // target grown by the frame's size on every side (so a frame lying partly
    // outside keeps its whole box). On a Direct3D display (x, y) are scaled
    // as Draw scales them. `box` is left alone when nothing is loaded.
    void GetFrameBox(CImage* target, i32 x, i32 y, i32 frame, SprBox* box);
    // Whether pixel (px, py) hits the frame drawn at (x, y). `target` is not
    // used.
    bool Collision(CImage* target, i32 px, i32 py, i32 x, i32 y, i32 frame);

    u32 GetFrameCount() const { return static_cast<u32>(m_FrameCount); }
    // The block made this object's own (a copy when others share it), to be
    // changed without changing theirs.
    void OwnBlock();
    const char* GetFileName() const { return m_FileName; }

    // ---- fields, in this order
    // The block the library filled, as large as the file; null when nothing
    // is loaded. The sprite items hand it to the library directly. Shared
    // read-only with the other objects that loaded the same file
    // (ShareSpriteBlock): OwnBlock before changing it.
    std::shared_ptr<u8[]> m_Block;
    u32 m_BlockSize = 0;
    char m_FileName[kNameSize] = {};
    i32 m_FrameCount = 0;
    i32 m_Transparency = kOpaque;
    // The clip rectangle of memory drawing: right, bottom, left, top. A
    // negative right or bottom stands for the target's width or height, a
    // negative left or top for 0; as constructed it clips to the whole
    // target.
    i32 m_Clip[4] = {-1, -1, -1, -1};

private:
    bool HasFrame(i32 frame) const { return m_Block && frame >= 0 && frame < m_FrameCount; }
    // The library target over pixels of that pitch, clipped by the clip
    // rectangle cut to the image of that size.
    SprTarget ClippedTarget(void* pixels, i32 pitch, i32 width, i32 height) const;
    void DrawDirect3D(CImage* target, i32 x, i32 y, i32 frame);
    // One frame part (the part of the frame inside `clip`, which is `box`)
    // through `surface` as one textured quad.
    void DrawTextured(const SprTarget& clip, i32 frame, CNamedSurface* surface, const SprBox& box, i32 x,
                      i32 y);
};
