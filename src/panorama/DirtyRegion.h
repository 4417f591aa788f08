#pragma once
// The parts of one cube face that sprite worlds draw into on the software
// display path: 64 columns of blocks over every pixel row, one 64-bit mask
// per row, column c being bit 63 - c. The face pixels under the marked blocks
// are saved before the sprite worlds draw into the faces and written back
// once the frame is on the screen, so the faces hold the clean panorama again.
#include "graphics/Rect.h"
#include "host/Types.h"
#include "host/Window.h"

#include <vector>

class C3DCamera;
class CWarpFaceCameras;
class CWarpFaceTable;

class CDirtyRegion
{
public:
    static constexpr i32 kNoneTop = 0x7FFFFFFF;
    static constexpr i32 kNoneBottom = i32(0x80000000);
    static constexpr i32 kNoneRight = i32(0x80000000);
    static constexpr i32 kNoneLeft = 0x7FFFFFFF;

    CDirtyRegion() = default;

    // One zeroed mask per row, nothing marked. The block width is the
    // smallest power of two of which 64 blocks span the width, so the last
    // pixel of the row always falls in a column.
    void Create(u32 width, u32 rows);
    // Clears the marked rows and the bounds; nothing when nothing is marked.
    void Reset();
    // Marks the blocks under r (inclusive edges), clipped to the rows and
    // pixels of the region; a rectangle wholly outside marks nothing.
    void AddRect(const CRect& r);
    // Mark the blocks under a polygon of count integer points. The convex
    // form walks the outline as given; AddPolygon first cuts a polygon that
    // is not monotone in y into the fan (0, i, i + 1), which covers it.
    void AddConvexPolygon(const POINT* points, u32 count);
    void AddPolygon(const POINT* points, u32 count);

    // Copy the face pixels under the marked blocks of the six regions into
    // the table's buffer, and back: faces 0 to 5, rows top to bottom, runs
    // of blocks from the right. The faces are locked by the caller, and the
    // masks must not change between the save and the restore. The buffer
    // grows in steps of 4096 bytes and never shrinks.
    static void SaveBackground(CWarpFaceTable& table, const CDirtyRegion regions[6]);
    static void RestoreBackground(CWarpFaceTable& table, const CDirtyRegion regions[6]);

    // The mask of columns cl to cr (0 <= cl <= cr <= 63): bits 63 - cl down
    // to 63 - cr.
    static u64 ColumnMask(u32 cl, u32 cr);

    std::vector<u64> m_RowMasks;
    i32 m_Top = kNoneTop;
    i32 m_Bottom = kNoneBottom;
    i32 m_Right = kNoneRight;
    i32 m_Left = kNoneLeft;
    u32 m_BlockWidth = 0;
    i32 m_LastX = 0;
    u32 m_Columns = 64;
    u8 m_Dirty = 0;

private:
    void ClearBounds();
    void Widen(i32 top, i32 bottom, i32 right, i32 left);
    i32 LastRow() const { return i32(m_RowMasks.size()) - 1; }
};

// Turns the face camera set's camera to the face unless it is turned to it
// already, and returns the camera.
C3DCamera* SelectCachedMatrix(CWarpFaceCameras& cameras, i32 face);
