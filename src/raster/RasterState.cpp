#include "raster/RasterState.h"

RasterVertexEntry RasterVertex[kRasterVertexCount] = {};
RasterStateRecord RasterState;
