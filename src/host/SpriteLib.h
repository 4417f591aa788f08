#pragma once
// The sprite library's calls: set-up, the file callbacks through which it
// reads every sprite file, loading sprite worlds into caller-owned blocks,
// their frame counts and the texture palettes. Status 0 is success.
//
// One implementation is current at a time: the library of this port (the
// default, host/SpriteLib.cpp) or a test's, installed with
// SetHostSpriteLibrary (host/SpriteLib.null.h records the calls).
//
// The port's block format begins with an 8-byte head: the magic "HSPW" for
// a sprite world ("HSPR" for a sprite), then the u32 frame count, little-
// endian; what follows the head is the frames' own data. A block is as large
// as its file: the library reads the whole file into it.
#include "host/Types.h"

// The version number the engine passes to Spr_Init.
constexpr i32 kSpriteLibVersion = 20100;

// The pixel layout handed to Spr_Init, 8 bytes: mode (0 16-bit 5-6-5, 1
// 16-bit 5-5-5, 2 32-bit), then for red, green and blue the position of the
// mask's lowest set bit and 8 minus its bit count; byte 7 carries nothing.
constexpr u32 kSpriteLibInitSize = 8;

// Open (name, context) -> handle, 0 when it fails; read (handle, buffer,
// size, context) -> bytes read, a size of 0 asking for the rest of the file;
// close (handle, context).
using SprOpenFunction = u32 (*)(const char* name, void* context);
using SprReadFunction = u32 (*)(u32 handle, void* buffer, u32 size, void* context);
using SprCloseFunction = void (*)(u32 handle, void* context);

class CHostSpriteLibrary
{
public:
    virtual ~CHostSpriteLibrary() = default;
    virtual i32 Init(i32 version, const u8* layout, i32 reserved) = 0;
    virtual i32 FileFonction(SprOpenFunction open, SprReadFunction read, SprCloseFunction close,
                             void* context) = 0;
    virtual void Release() = 0;
    virtual i32 SpwLoad(const char* name, void* block) = 0;
    virtual i32 GetNb(const void* block) = 0;
    virtual i32 TexturePal16(void* block) = 0;
    virtual i32 TexturePal32(void* block) = 0;
    virtual void SpwFlushComp() = 0;
};

CHostSpriteLibrary& GetHostSpriteLibrary();
// Installs `library` (null restores the port's); returns the previous one.
CHostSpriteLibrary* SetHostSpriteLibrary(CHostSpriteLibrary* library);

i32 Spr_Init(i32 version, const u8* layout, i32 reserved);
i32 Spr_FileFonction(SprOpenFunction open, SprReadFunction read, SprCloseFunction close, void* context);
void Spr_Release();
// Reads the whole file through the callbacks into the block (which must be
// as large as the file) and checks its head.
i32 Spw_Load(const char* name, void* block);
// The frame count of a loaded block; 0 for a block the library did not fill.
i32 Spr_GetNb(const void* block);
// Readies a loaded block for texture drawing at 16 or 32 bits per pixel.
i32 Spr_TexturePal16(void* block);
i32 Spr_TexturePal32(void* block);
// Drops what the library keeps between the draws of a scene.
void Spw_FlushComp();
