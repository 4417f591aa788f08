#pragma once
// The engine's side of the sprite library: the pixel layout sprites are
// converted to, the file callbacks through which the library reads every
// sprite file with the file manager (loose files, archives and discs
// alike), and the library's release. The start-up initialises it once the
// display exists; a display re-creation releases it and initialises it
// again with the new layout; the core's teardown releases it.
#include "graphics/PixelFormat.h"
#include "host/SpriteLib.h"

#include <memory>

// The layout record of Spr_Init: mode, then shift and 8 minus the bit count
// of the red, green and blue masks; the last byte carries nothing.
struct SpriteLibInit
{
    u8 bytes[kSpriteLibInitSize] = {};
};

// Mode 2 for 32 bits per pixel, else 0 when the green mask has 6 bits
// (5-6-5), else 1. A mask's shift is its lowest set bit and its bit count the
// run of set bits from there (a zero mask: shift 0, no bits).
SpriteLibInit MakeSpriteLibInit(const CPixelFormat& format);

// Nothing when initialised already. Otherwise hands the library the core's
// texture format and the callbacks (with the core's file manager); a
// refusal of either is traced and start-up goes on. The library counts as
// initialised afterwards in every case, so that the release always reaches
// it.
void InitializeSprLib();
// Spr_Release when initialised; then not initialised.
void ReleaseSprLib();
bool IsSprLibInitialized();

class CSpr
{
public:
    // The context is the file manager the library was given.
    // A file handle of the file manager, or 0 with a trace.
    static u32 OpenSpriteCB(const char* name, void* context);
    // Reads `size` bytes (0: the rest of the file) in chunks of
    // kSpriteReadChunk, the current decor's sounds updated before each, and
    // gives the bytes read. Stops at an empty read, a null buffer or a
    // handle the file manager no longer knows.
    static u32 ReadSpriteCB(u32 handle, void* buffer, u32 size, void* context);
    static void CloseSpriteCB(u32 handle, void* context);
};

// The length of an open file of the file manager and the position in it:
// a loose file's from the C runtime, an archive entry's from its archive.
// False, with length 0 and position 0xFFFFFFFF, for a handle it does not
// know.
class CFileManager;
bool GetOpenFileLength(CFileManager& files, u32 handle, u32& length, u32& position);

// The size of a sprite or sprite-world file as the file manager finds it
// (the block it is loaded into is that large); 0 when it does not open or is
// empty. The file is closed again.
u32 GetSpriteFileSize(const char* name);
// Readies a loaded block for texture drawing on a Direct3D display, at the
// depth of the core's texture format; nothing on a software display.
void PrepareSpriteTextures(void* block);

// Blocks loaded from sprite and sprite-world files are shared read-only: a
// block that comes out of its load (readied) the same as one still held for
// that name (the same size and bytes) is dropped for that one, so that a
// thousand items of one picture hold its pixels once. The bytes are
// compared, so a file changed on disk, or a display readied otherwise,
// gives a block of its own. Main thread only.
std::shared_ptr<u8[]> ShareSpriteBlock(const char* name, std::shared_ptr<u8[]> block, u32 length);
// A new block of `length` zero bytes for a sprite or sprite-world file,
// counted in HostHeldBytes (host/HeldBytes.h) while anything holds it.
std::shared_ptr<u8[]> MakeSpriteBlock(u32 length);
// Before a holder changes its block (a frame's offset): a copy of its own
// when others hold it too, so that no other item changes with it.
void OwnSpriteBlock(std::shared_ptr<u8[]>& block, u32 length);

// Large sprite files are read in pieces so that sound goes on meanwhile.
constexpr u32 kSpriteReadChunk = 256000;
