#pragma once
// hscene render IN.db OUT.png --size WxH [--camera NAME] [--path software|direct3d]
//
// Draws one frame of a .db scene into an 8-bit RGB PNG picture of W x H
// pixels (each side 1 to 4096): the scene is set up by the engine
// (C3DRenderer::AddScene) on a null display whose back surface is W x H at
// 32 bits, cleared to black, then BeginFrame, C3DScene::Render(false) and
// EndFrame on the path asked for: "software" (the default; the span
// rasterizer into the 16-bit render image) or "direct3d" (the display's
// software Direct3D device). The camera is the scene's camera record NAME,
// or "Default", the engine's own (76 degrees, near 5, far 50000, at the
// origin looking along +z); the scene's lights are used.
//
// Textures are the .tga files beside IN.db, under the names the scene's
// materials give (as hdata db-import writes them), matched in any case; a
// missing one is drawn as a checkerboard, with one line on the error stream.
// The camera and path used are printed on the output stream.
//
// A damaged .db, a bad size, an unknown camera or path: one line on the
// error stream, result 1, nothing written.
#include <ostream>
#include <string>
#include <vector>

int RunHscene(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
