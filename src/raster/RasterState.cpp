/*
 * Defines the vertex array and state record that software draws share.
 */
#include "raster/RasterState.h"

CRasterVertex RasterVertex[kRasterVertexCount] = {};
RasterStateRecord RasterState;
