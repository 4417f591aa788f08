#pragma once
// The panorama item (kind 17) and the class-wide panorama state that the
// scenes of the engine core read: the panorama camera (its frame is the
// panorama frame), the frame of the requested view, the cube of face cameras
// and the six face images with the store of face pixels that sprite worlds
// cover. Declared here with what the scenes use; loading, the view effects
// and the drawing belong to the panorama library, which owns this state.
#include "core/Item.h"
#include "graphics/Camera.h"
#include "graphics/Frame.h"
#include "graphics/Image.h"
#include "graphics/Quaternion.h"
#include "graphics/Rect.h"
#include "panorama/ViewItem.h"

#include <cstring>
#include <vector>

// One face of the cube as the view camera sees it in this frame: the part of
// the screen it covers (inclusive edges) and whether any of it shows.
struct CWarpFaceRecord
{
    CRect rect;
    bool visible = false;
};

// The six face images and the buffer that keeps the face pixels under the
// sprite worlds while they are drawn into the faces.
class CWarpFaceTable
{
public:
    CImage* m_Faces[6] = {};
    std::vector<u8> m_Buffer;
};

// The square cells of one face that sprite worlds drew into: one 64-bit cell
// mask per row (bit 0 the rightmost cell of the row), the first and last
// dirty row, the width of a cell in pixels and the number of cells in a row.
class CDirtyRegion
{
public:
    static constexpr i32 kMaxRows = 64;

    void Reset()
    {
        std::memset(m_Cells, 0, sizeof m_Cells);
        m_FirstRow = kMaxRows;
        m_LastRow = -1;
    }
    void MarkCell(i32 row, i32 column)
    {
        if (row < 0 || row >= kMaxRows || column < 0 || column >= m_CellsPerRow || column >= 64)
            return;
        m_Cells[row] |= u64(1) << (m_CellsPerRow - 1 - column);
        m_FirstRow = row < m_FirstRow ? row : m_FirstRow;
        m_LastRow = row > m_LastRow ? row : m_LastRow;
    }

    // Copy the pixels of the marked cells of the six faces into the table's
    // buffer, and back. The faces are locked by the caller.
    static void SaveBackground(CWarpFaceTable& table, const CDirtyRegion regions[6])
    {
        table.m_Buffer.clear();
        WalkCells(table, regions,
                  [&](u8* row, std::size_t bytes)
                  { table.m_Buffer.insert(table.m_Buffer.end(), row, row + bytes); });
    }
    static void RestoreBackground(CWarpFaceTable& table, const CDirtyRegion regions[6])
    {
        std::size_t at = 0;
        WalkCells(table, regions,
                  [&](u8* row, std::size_t bytes)
                  {
                      if (at + bytes > table.m_Buffer.size())
                          return;
                      std::memcpy(row, table.m_Buffer.data() + at, bytes);
                      at += bytes;
                  });
    }

    u64 m_Cells[kMaxRows] = {};
    i32 m_FirstRow = kMaxRows;
    i32 m_LastRow = -1;
    i32 m_CellWidth = 0;
    i32 m_CellsPerRow = 0;

private:
    // Calls visit with each pixel row segment of each marked cell, face by
    // face, row by row, cell by cell, clipped to the face image.
    template <typename Visit>
    static void WalkCells(CWarpFaceTable& table, const CDirtyRegion regions[6], Visit visit)
    {
        for (int face = 0; face < 6; ++face)
        {
            CImage* image = table.m_Faces[face];
            const CDirtyRegion& region = regions[face];
            if (!image || !image->data || region.m_CellWidth <= 0)
                continue;
            const i32 size = region.m_CellWidth;
            const i32 cells = region.m_CellsPerRow < 64 ? region.m_CellsPerRow : 64;
            const i32 last = region.m_LastRow < kMaxRows ? region.m_LastRow : kMaxRows - 1;
            for (i32 row = region.m_FirstRow < 0 ? 0 : region.m_FirstRow; row <= last; ++row)
                for (i32 column = 0; column < cells; ++column)
                {
                    if (!(region.m_Cells[row] >> (cells - 1 - column) & 1))
                        continue;
                    const i32 x0 = column * size;
                    const i32 width = x0 + size <= i32(image->width) ? size : i32(image->width) - x0;
                    for (i32 y = row * size; y < (row + 1) * size && y < i32(image->height); ++y)
                        if (width > 0)
                            visit(image->PixelAddress(x0, y),
                                  std::size_t(width) * image->format.BytesPerPixel());
                }
        }
    }
};

// Six face orientations (relative to the root frame, in face order), one
// square camera turned to one face at a time, and the face it is turned to.
class CWarpFaceCameras
{
public:
    CQuaternion m_Orientations[6];
    C3DCamera m_Camera;
    i32 m_Face = -1;
};

// Turns the camera to the face when it is not turned to it already; the
// camera's frame then holds the face's matrix.
inline C3DCamera* SelectCachedMatrix(CWarpFaceCameras& cameras, i32 face)
{
    if (face != cameras.m_Face && face >= 0 && face < 6)
    {
        cameras.m_Camera.frame.SetRotation(GetRootFrame(), &cameras.m_Orientations[face]);
        cameras.m_Face = face;
    }
    return &cameras.m_Camera;
}

class CWarpItem : public CItem
{
public:
    // Sets the view at once, or starts a smooth change towards it (the
    // smooth-change flag stays set until the change ends).
    virtual bool SetView(const CViewRecord* view, bool smooth) = 0;

    u8 m_SmoothChange = 0;
    CWarpFaceRecord m_FaceRecords[6];
    CDirtyRegion m_DirtyRegions[6];

    // Class-wide, owned by the panorama library; null until it builds them.
    inline static C3DCamera* s_Camera = nullptr;
    inline static C3DFrame* s_TargetFrame = nullptr;
    inline static CWarpFaceCameras* s_FaceCameras = nullptr;
    inline static CWarpFaceTable* s_FaceTable = nullptr;

protected:
    CWarpItem() : CItem(kItemWarp) {}
};
