#pragma once
// The 3D layer's texture loading.
#include <string>

class CDirectDrawSurface;

// Fills one texture surface for `fileName` ("tga\" + fileName in the data);
// never fails: a texture it cannot read becomes a 32 x 32 checkerboard of
// 2-pixel cells in the engine's 3D texture format.
void LoadTexture(const std::string& fileName, CDirectDrawSurface& surface);
