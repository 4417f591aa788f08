#include "raster/Rasterizer.h"

CRasterizer::CRasterizer() : m_ZBufferFormat(kPixelFormatZ32) {}
