// The panorama item's drawing: the class-wide cubes, the vertex batch and the
// rasterizer context, and the conversion of decoded faces.
#include "panorama/WarpItem.h"

#include "graphics/Convert.h"

void CWarpItem::NewRasterizer()
{
}

void CWarpItem::DeleteRasterizer()
{
}

void CWarpItem::ResetCubeGeometry(i32, bool)
{
}

void CWarpItem::SetTextureGeometry()
{
}

void CWarpItem::OnPaint()
{
}

void ConvertWarpFace(const CImage& decode, CImage& face)
{
    ConvertRgb24To32(&face, &decode, false, 0);
}
