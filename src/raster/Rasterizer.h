#pragma once
// The software rasterizer's context. What is built here is the part the 3D
// renderer uses at start-up: its construction and the depth format it draws
// with; the routine table and the spans are not built yet.
#include "graphics/PixelFormat.h"

class CRasterizer
{
public:
    CRasterizer();
    CRasterizer(const CRasterizer&) = delete;
    CRasterizer& operator=(const CRasterizer&) = delete;

    // The format of the depth image the spans test and write: "z32", 1/w in
    // unsigned 1.31 fixed point (larger is nearer, 0 is empty).
    const CPixelFormat* GetZBufferFormat() const { return &m_ZBufferFormat; }

private:
    CPixelFormat m_ZBufferFormat;
};
