#pragma once
// Reads one scene record of a level file and builds the scene from it.
//
// Scene record (little-endian; a string is an i32 length n and n bytes, n <=
// 0 the empty string): u32 type, name, script file (empty: no script), f32
// ambiance volume (negative counts as 0), u32 item count, the items (each an
// item header and its kind's record), and the scene's ambiance list unless
// the type is 1. Type 2 makes a CCameraScene, any other a CWarpScene.
#include "host/Types.h"

#include <string>

class CDecor;
class CScene;

class CSceneLoader
{
public:
    // The new scene is handed out through sceneOut once allocated, also when
    // the read fails later (the caller deletes it then); its name through
    // nameOut. An item whose kind is unknown or whose record its loader
    // refuses is left out and the next one read; a damaged record fails
    // with a trace. decor may be null.
    static bool Create(u32 fileHandle, std::string& nameOut, CScene*& sceneOut, CDecor* decor);
};
