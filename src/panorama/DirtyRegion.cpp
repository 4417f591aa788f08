#include "panorama/DirtyRegion.h"

#include "graphics/Image.h"
#include "panorama/WarpItem.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
constexpr std::size_t kBufferStep = 4096;

// Calls copy(pixels, bytes) for each run of marked blocks of the six
// regions, in the order the saved stream keeps: faces 0 to 5, rows top to
// bottom, runs from the rightmost column leftwards. Runs are cut to the face
// image, so a region built wider or taller than its face never reaches past
// a row or past the last row. copy returns false to end the walk.
template <typename Copy> void WalkRuns(CWarpFaceTable& table, const CDirtyRegion regions[6], Copy copy)
{
    for (int face = 0; face < 6; ++face)
    {
        const CDirtyRegion& region = regions[face];
        CImage* image = table.m_Faces[face];
        if (!region.m_Dirty || !image || !image->data)
            continue;
        const std::size_t b = image->format.BytesPerPixel();
        if (b == 0)
            continue;
        const i32 width = i32(image->width);
        const i32 top = std::max(region.m_Top, 0);
        const i32 bottom =
            std::min({i64(region.m_Bottom), i64(region.m_RowMasks.size()) - 1, i64(image->height) - 1});
        for (i32 y = top; y <= bottom; ++y)
        {
            u64 m = region.m_RowMasks[std::size_t(y)];
            while (m)
            {
                const int s = std::countr_zero(m);
                const int n = std::countr_one(m >> s);
                m &= n == 64 ? 0 : ~(((u64(1) << n) - 1) << s);
                const i64 x = (i64(region.m_Columns) - n - s) * region.m_BlockWidth;
                const i64 pixels = std::min<i64>(i64(n) * region.m_BlockWidth, width - x);
                if (x < 0 || pixels <= 0)
                    continue;
                if (!copy(image->PixelAddress(i32(x), y), std::size_t(pixels) * b))
                    return;
            }
        }
    }
}
} // namespace

void CDirtyRegion::ClearBounds()
{
    m_Top = kNoneTop;
    m_Bottom = kNoneBottom;
    m_Right = kNoneRight;
    m_Left = kNoneLeft;
}

void CDirtyRegion::Widen(i32 top, i32 bottom, i32 right, i32 left)
{
    m_Top = std::min(m_Top, top);
    m_Bottom = std::max(m_Bottom, bottom);
    m_Right = std::max(m_Right, right);
    m_Left = std::min(m_Left, left);
}

void CDirtyRegion::Create(u32 width, u32 rows)
{
    m_RowMasks.assign(rows, 0);
    ClearBounds();
    m_Dirty = 0;
    const u32 blocks = m_Columns ? (width + m_Columns - 1) / m_Columns : width;
    m_BlockWidth = std::bit_ceil(std::max<u32>(blocks, 1));
    m_LastX = i32(width) - 1;
}

void CDirtyRegion::Reset()
{
    if (!m_Dirty)
        return;
    if (!m_RowMasks.empty())
    {
        const i32 top = std::max(m_Top, 0);
        const i32 bottom = std::min(m_Bottom, LastRow());
        if (top <= bottom)
            std::fill(m_RowMasks.begin() + top, m_RowMasks.begin() + bottom + 1, 0);
    }
    ClearBounds();
    m_Dirty = 0;
}

u64 CDirtyRegion::ColumnMask(u32 cl, u32 cr)
{
    // 0x8000000000000000 shifted arithmetically by cr - cl fills the bits
    // 63 down to 63 - (cr - cl); the logical shift by cl moves them to the
    // first column. Shifts of 64 or more give all ones and zero.
    const u32 spread = cr - cl;
    const u64 filled = spread >= 64 ? ~u64(0) : u64(i64(u64(1) << 63) >> spread);
    return cl >= 64 ? 0 : filled >> cl;
}

void CDirtyRegion::AddRect(const CRect& r)
{
    if (m_RowMasks.empty() || m_LastX < 0 || m_BlockWidth == 0)
        return;
    const i32 top = std::max(r.top, 0);
    const i32 bottom = std::min(r.bottom, LastRow());
    const i32 left = std::max(r.left, 0);
    const i32 right = std::min(r.right, m_LastX);
    if (top > bottom || left > right)
        return;
    Widen(top, bottom, right, left);
    m_Dirty = 1;
    const u64 mask = ColumnMask(u32(left) / m_BlockWidth, u32(right) / m_BlockWidth);
    for (i32 y = top; y <= bottom; ++y)
        m_RowMasks[std::size_t(y)] |= mask;
}

void CDirtyRegion::AddConvexPolygon(const POINT* points, u32 count)
{
    if (!points || count == 0 || m_RowMasks.empty() || m_LastX < 0 || m_BlockWidth == 0)
        return;
    i32 minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (u32 i = 1; i < count; ++i)
    {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    if (minY > LastRow() || minX > m_LastX || maxX < 0 || maxY < 0)
        return;
    m_Dirty = 1;
    const i32 top = std::max(minY, 0);
    const i32 bottom = std::min(maxY, LastRow());
    const double scale = 1.0 / double(m_BlockWidth);
    for (i32 y = top; y <= bottom; ++y)
    {
        // The span of the row: where the edges that reach it cross it; a
        // horizontal edge on the row gives both its ends.
        double lo = 0, hi = -1;
        bool any = false;
        for (u32 i = 0; i < count; ++i)
        {
            const POINT& a = points[i];
            const POINT& b = points[(i + 1) % count];
            if (y < std::min(a.y, b.y) || y > std::max(a.y, b.y))
                continue;
            double x0 = a.x, x1 = b.x;
            if (a.y != b.y)
                x0 = x1 = a.x + double(y - a.y) * double(b.x - a.x) / double(b.y - a.y);
            lo = any ? std::min({lo, x0, x1}) : std::min(x0, x1);
            hi = any ? std::max({hi, x0, x1}) : std::max(x0, x1);
            any = true;
        }
        if (!any || lo > hi || lo > m_LastX || hi < 0)
            continue;
        const u32 cl = u32(std::max(lo, 0.0) * scale);
        const u32 cr = u32(std::min(hi, double(m_LastX)) * scale);
        m_RowMasks[std::size_t(y)] |= ColumnMask(cl, cr);
    }
    Widen(top, bottom, std::min(maxX, m_LastX), std::max(minX, 0));
}

void CDirtyRegion::AddPolygon(const POINT* points, u32 count)
{
    if (!points || count <= 3)
    {
        AddConvexPolygon(points, count);
        return;
    }
    // Along a closed outline that is monotone in y the direction of y
    // changes twice (down once, up once); horizontal edges do not count.
    int first = 0, previous = 0, changes = 0;
    for (u32 i = 0; i < count; ++i)
    {
        const i32 dy = points[(i + 1) % count].y - points[i].y;
        const int direction = (dy > 0) - (dy < 0);
        if (!direction)
            continue;
        if (!first)
            first = direction;
        else if (direction != previous)
            ++changes;
        previous = direction;
    }
    if (first && previous != first)
        ++changes;
    if (changes <= 2)
    {
        AddConvexPolygon(points, count);
        return;
    }
    for (u32 i = 1; i + 1 < count; ++i)
    {
        const POINT triangle[3] = {points[0], points[i], points[i + 1]};
        AddConvexPolygon(triangle, 3);
    }
}

void CDirtyRegion::SaveBackground(CWarpFaceTable& table, const CDirtyRegion regions[6])
{
    std::vector<u8>& buffer = table.m_Buffer;
    if (buffer.empty())
        buffer.assign(kBufferStep, 0);
    std::size_t offset = 0;
    WalkRuns(table, regions,
             [&](const u8* pixels, std::size_t bytes)
             {
                 if (offset + bytes > buffer.size())
                     buffer.resize(buffer.size() +
                                   (((offset + bytes - buffer.size()) >> 12) + 1) * kBufferStep);
                 std::memcpy(buffer.data() + offset, pixels, bytes);
                 offset += bytes;
                 return true;
             });
}

void CDirtyRegion::RestoreBackground(CWarpFaceTable& table, const CDirtyRegion regions[6])
{
    const std::vector<u8>& buffer = table.m_Buffer;
    if (buffer.empty())
        return;
    std::size_t offset = 0;
    WalkRuns(table, regions,
             [&](u8* pixels, std::size_t bytes)
             {
                 // Masks that grew since the save would ask for bytes that
                 // were never saved: stop rather than read past them.
                 if (offset + bytes > buffer.size())
                     return false;
                 std::memcpy(pixels, buffer.data() + offset, bytes);
                 offset += bytes;
                 return true;
             });
}

C3DCamera* SelectCachedMatrix(CWarpFaceCameras& cameras, i32 face)
{
    if (face != cameras.m_Face && face >= 0 && face < 6)
    {
        cameras.m_Camera.frame.SetRotation(GetRootFrame(), &cameras.m_Orientations[face]);
        cameras.m_Face = face;
    }
    return &cameras.m_Camera;
}
