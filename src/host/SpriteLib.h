#pragma once
// The sprite library's calls: set-up, the file callbacks through which it
// reads every sprite file, loading sprites (.SPR) and sprite worlds (.SPW)
// into caller-owned blocks, their frames' sizes, boxes, offsets and hit
// masks, and drawing them into memory images and textures. Status 0 is
// success.
//
// One implementation is current at a time: the library of this port (the
// default, host/SpriteLib.cpp, over the formats of tools/hsprite/FORMAT.md)
// or a test's, installed with SetHostSpriteLibrary (host/SpriteLib.null.h
// records the calls and answers from the test).
//
// A block is as large as its file and holds all the library's state for it:
// the file's bytes, the frame offsets Spr_Modoff set and the texture depth
// Spr_TexturePal16/32 chose. Owners free blocks without telling the library.
//
// A bad block, frame or face does nothing: a non-zero status, a zero box or
// extent, a count or hit of 0. Frames are numbered from 0; a negative frame
// is refused like one past the count. Faces are 0 to 5.
#include "host/Types.h"

// The version number the engine passes to Spr_Init.
constexpr i32 kSpriteLibVersion = 20100;

// The pixel layout handed to Spr_Init, 8 bytes: mode (0 16-bit 5-6-5, 1
// 16-bit 5-5-5, 2 32-bit), then for red, green and blue the position of the
// mask's lowest set bit and 8 minus its bit count; byte 7 carries nothing.
// Memory drawing writes pixels of this layout; texture drawing too, with the
// alpha in the bits the layout leaves free.
constexpr u32 kSpriteLibInitSize = 8;

// Statuses of the calls that return one.
constexpr i32 kSprOk = 0;
constexpr i32 kSprNotReady = 1;    // no layout, no file callbacks, or a block not readied for textures
constexpr i32 kSprBadArgument = 2; // a null pointer, another version, a bad layout, a refused name
constexpr i32 kSprOpenFailed = 3;
constexpr i32 kSprBadFile = 4;  // a damaged file, or one of another size than the block
constexpr i32 kSprBadBlock = 5; // not a block the library filled, or of the other kind
constexpr i32 kSprBadFrame = 6; // a frame or face out of range

// Names of this many characters or more are refused by the loads.
constexpr u32 kSprMaxName = 260;

// Where a draw goes: pixel pointer, pitch in pixels, then the clip's rows
// and columns, bottom and right exclusive. Sprites are placed in the
// target's pixels, worlds in face pixels (0 at the face's top left).
struct SprTarget
{
    void* pixels;
    i32 pitch;
    i32 top;
    i32 bottom;
    i32 left;
    i32 right;
};

// A box a frame covers, in the target's pixels.
struct SprBox
{
    i32 x;
    i32 y;
    i32 w;
    i32 h;
};

// A frame's size.
struct SprExtent
{
    i32 w;
    i32 h;
};

struct SprPoint
{
    i32 x;
    i32 y;
};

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
    virtual i32 SprLoad(const char* name, void* block, u32 blockSize) = 0;
    virtual i32 SpwLoad(const char* name, void* block, u32 blockSize) = 0;
    virtual i32 GetNb(const void* block) = 0;
    virtual i32 TexturePal16(void* block) = 0;
    virtual i32 TexturePal32(void* block) = 0;
    virtual i32 Gett(const void* block, i32 frame, SprExtent* size) = 0;
    virtual i32 Modoff(void* block, i32 dx, i32 dy, i32 frame) = 0;
    virtual i32 SprGetz(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, SprBox* box) = 0;
    virtual i32 SprGetzMem(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, SprBox* box) = 0;
    virtual i32 SprAff(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame) = 0;
    virtual i32 SprAffTrs(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, i32 level) = 0;
    virtual i32 SprAffTexture(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame) = 0;
    virtual i32 SprCollision(const void* block, const SprPoint* point, i32 x, i32 y, i32 frame) = 0;
    virtual i32 SpwGetz(const void* world, const SprTarget* target, i32 frame, i32 face, SprBox* box) = 0;
    virtual i32 SpwGetzMem(const void* world, const SprTarget* target, i32 frame, i32 face, SprBox* box) = 0;
    virtual i32 SpwAff(const void* world, const SprTarget* target, i32 frame, i32 face) = 0;
    virtual i32 SpwAffTexture(const void* world, const SprTarget* target, i32 dx, i32 dy, i32 frame,
                              i32 face) = 0;
    virtual i32 SpwCollision(const void* world, const SprPoint* point, i32 frame, i32 face) = 0;
    virtual void SpwFlushComp() = 0;
};

CHostSpriteLibrary& GetHostSpriteLibrary();
// Installs `library` (null restores the port's); returns the previous one.
CHostSpriteLibrary* SetHostSpriteLibrary(CHostSpriteLibrary* library);

// Set-up: 0, or a refusal of another version than 20100, a null or bad
// layout record (a mode above 2, a channel of no bits or more than 8, or
// channels that overlap or leave the pixel). Release may be called twice.
i32 Spr_Init(i32 version, const u8* layout, i32 reserved);
// 0, or a refusal of a null callback.
i32 Spr_FileFonction(SprOpenFunction open, SprReadFunction read, SprCloseFunction close, void* context);
void Spr_Release();

// Read the file through the callbacks into the block of `blockSize` bytes,
// which is zero-filled first; a file of another size, a damaged one (header,
// checksum, counts, offsets and sizes against the bytes) or one of the other
// kind is refused. 0: the block is loaded.
i32 Spr_Load(const char* name, void* block, u32 blockSize);
i32 Spw_Load(const char* name, void* block, u32 blockSize);

// The frame count of a loaded sprite or world; 0 for a block the library did
// not fill.
i32 Spr_GetNb(const void* block);
// Readies a loaded sprite or world for texture drawing at 16 or 32 bits per
// pixel, which must be the depth of the Spr_Init layout.
i32 Spr_TexturePal16(void* block);
i32 Spr_TexturePal32(void* block);

// A sprite frame's size.
i32 Spr_Gett(const void* block, i32 frame, SprExtent* size);
// Sets a sprite frame's offset: the frame is drawn at (x + dx, y + dy).
i32 Spr_Modoff(void* block, i32 dx, i32 dy, i32 frame);

// The box a sprite frame covers drawn at (x, y) plus its offset, cut to the
// target's clip (only the clip is read; it may lie off any image). The first
// entry serves texture drawing, the second memory drawing; both answer alike.
i32 Spr_Getz(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, SprBox* box);
i32 Spr_GetzMem(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, SprBox* box);

// Memory drawing: the frame's visible pixels (alpha above 0) inside the
// clip, composited over the target by their alpha; AffTrs weighs that alpha
// by (level x 8 + 7) / 255, level 0 to 30. The clip is cut to the columns
// 0 to pitch and the rows from 0; the rows below are the caller's.
i32 Spr_Aff(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame);
i32 Spr_AffTrs(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, i32 level);
// Texture drawing: the Spr_Getz box written with its top-left at texel
// (0, 0), premultiplied (each frame pixel's colour times its alpha, the
// alpha kept), so that the box's transparent texels are 0.
i32 Spr_AffTexture(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame);
// 1 when the frame drawn at (x, y) plus its offset has its hit-mask bit set
// under the point; otherwise 0.
i32 Spr_Collision(const void* block, const SprPoint* point, i32 x, i32 y, i32 frame);

// A world's picture of the frame on the face, in face pixels, cut to the
// clip; a face without a picture gives a zero box. First entry for texture
// drawing, second for memory drawing, both alike.
i32 Spw_Getz(const void* world, const SprTarget* target, i32 frame, i32 face, SprBox* box);
i32 Spw_GetzMem(const void* world, const SprTarget* target, i32 frame, i32 face, SprBox* box);
// Memory drawing of the face's picture into a face image, as Spr_Aff.
i32 Spw_Aff(const void* world, const SprTarget* target, i32 frame, i32 face);
// Texture drawing of the Spw_Getz box with its top-left at texel (dx, dy),
// premultiplied as Spr_AffTexture.
i32 Spw_AffTexture(const void* world, const SprTarget* target, i32 dx, i32 dy, i32 frame, i32 face);
// Non-zero when the face pixel hits the frame's picture on the face; 0 for
// face -1 (no face under the cursor) and any other miss.
i32 Spw_Collision(const void* world, const SprPoint* point, i32 frame, i32 face);
// Drops the library's scratch memory between scenes; blocks stay loaded.
void Spw_FlushComp();

// The port's library: the fault that refused its last load, as one line
// without the file name ("" after a load that succeeded); for the tools.
const char* SpriteLibFault();
