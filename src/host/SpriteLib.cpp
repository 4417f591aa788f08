// The sprite library of this port, over the file formats of
// tools/hsprite/FORMAT.md. It keeps the layout and the callbacks it is given
// and reads files only through them; everything it knows of a sprite lives
// in the caller's block, which is checked whole when it loads and whose
// offsets are checked again against the header's size at every use.
#include "host/SpriteLib.h"

#include "host/ByteOrder.h"
#include "host/System.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Null selects the built-in library. The pointer is not owned.
CHostSpriteLibrary* s_Current = nullptr;
// The reason for the last refused load of the built-in library; empty again when a load succeeds.
std::string s_Fault;

constexpr char kMagic[4] = {'H', 'S', 'P', 'L'};
constexpr u16 kKindSprite = 1;
constexpr u16 kKindWorld = 2;
constexpr u16 kFormatVersion = 1;
constexpr u32 kHeaderSize = 24;
constexpr u32 kChecksumFrom = 16; // the checksum covers the bytes from here to the end
constexpr u32 kPictureHead = 16;  // x (or offset x), y, width, height
constexpr u32 kMaxEdge = 65535;
constexpr u32 kFaces = 6;
// The header's state word: 0 in a file; in a loaded block its low byte is
// kLoaded and the next one the texture depth (0, 16 or 32).
constexpr u32 kLoaded = 0x4C;

u16 LoadLe16(const u8* p)
{
    return static_cast<u16>(p[0] | p[1] << 8);
}

i32 LoadLeI32(const u8* p)
{
    return static_cast<i32>(LoadLe32(p));
}

u32 Checksum(const u8* bytes, u32 size)
{
    // FNV-1a, 32 bits.
    u32 hash = 2166136261u;
    // The magic, kind, version, size and the checksum itself are left out, while the frame count
    // and state word are covered. Stamping a loaded block or moving a frame's offset therefore
    // makes its stored checksum stale.
    for (u32 i = kChecksumFrom; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

u64 PictureBytes(u32 w, u32 h)
{
    // Four bytes per pixel plus the mask rows: 10 x 3 takes 120 + 3 * 2 = 126 bytes. The largest
    // allowed picture needs more than 32 bits, hence u64.
    return u64(w) * h * 4 + u64(h) * ((w + 7) / 8);
}

// One frame of a sprite or one face picture of a world, as it lies in a
// block: its place (the offset for a sprite), its size, its 0xAARRGGBB
// pixels row by row and its hit mask, rows of (width + 7) / 8 bytes, the
// lowest bit first.
struct Picture
{
    i64 x = 0;
    i64 y = 0;
    u32 w = 0;
    u32 h = 0;
    const u8* pixels = nullptr;
    const u8* mask = nullptr;

    // Neither accessor checks its range: the caller must keep col below w and row below h.
    u32 Pixel(u32 col, u32 row) const { return LoadLe32(pixels + 4 * (u64(row) * w + col)); }
    // Column 10 is bit 2 of the row's second byte.
    bool Hit(u32 col, u32 row) const { return (mask[u64(row) * ((w + 7) / 8) + col / 8] >> (col & 7)) & 1; }
};

// Reads the picture head at `at` and checks that the picture lies in the
// first `size` bytes; the fault, or null.
const char* ReadPicture(const u8* bytes, u32 size, u64 at, Picture& picture)
{
    // The offset is 64 bits wide, so adding to a value near the 32-bit limit cannot wrap round and
    // slip past the test.
    if (at + kPictureHead > size)
        return "its head lies beyond the end";
    picture.x = LoadLeI32(bytes + at);
    picture.y = LoadLeI32(bytes + at + 4);
    picture.w = LoadLe32(bytes + at + 8);
    picture.h = LoadLe32(bytes + at + 12);
    // The edges are bounded before PictureBytes is called, which keeps its w + 7 from overflowing.
    if (picture.w > kMaxEdge || picture.h > kMaxEdge)
        return "its size is above 65535";
    if (at + kPictureHead + PictureBytes(picture.w, picture.h) > size)
        return "its pixels lie beyond the end";
    // The pointers are set only once the whole picture is known to fit. After a fault the other
    // fields may already be filled, so the caller must not use the picture.
    picture.pixels = bytes + at + kPictureHead;
    picture.mask = picture.pixels + u64(picture.w) * picture.h * 4;
    return nullptr;
}

// A loaded block's head: its size and frame count, when it is a block the
// library filled, of `kind` (0: either).
bool LoadedHead(const void* block, u16 kind, u32& size, u32& count)
{
    if (!block)
        return false;
    const u8* b = static_cast<const u8*>(block);
    // The size is not known yet at this point, so a non-null block must have at least the 24
    // header bytes readable.
    if (std::memcmp(b, kMagic, 4) != 0 || (LoadLe32(b + 20) & 0xFF) != kLoaded)
        return false;
    const u16 blockKind = LoadLe16(b + 4);
    if (kind ? blockKind != kind : blockKind != kKindSprite && blockKind != kKindWorld)
        return false;
    size = LoadLe32(b + 8);
    count = LoadLe32(b + 16);
    // Dividing instead of multiplying the count avoids overflow: a size of 40 leaves room for at
    // most 4 table entries. The limit also keeps the count within a positive i32.
    return size >= kHeaderSize && count <= (size - kHeaderSize) / 4;
}

// The offset of a frame's record, checked against the frame count.
bool FrameRecord(const void* block, u16 kind, i32 frame, u32& size, u64& at)
{
    u32 count = 0;
    if (!LoadedHead(block, kind, size, count) || frame < 0 || static_cast<u32>(frame) >= count)
        return false;
    // The offset is returned as read; ReadPicture or WalkWorldFrame must still test it against the
    // size.
    at = LoadLe32(static_cast<const u8*>(block) + kHeaderSize + 4 * u64(frame));
    return true;
}

i32 SpriteFrame(const void* block, i32 frame, Picture& picture)
{
    u32 size = 0;
    u32 count = 0;
    u64 at = 0;
    // FrameRecord makes the same check, but its single false could not tell a bad block from a bad
    // frame number.
    if (!LoadedHead(block, kKindSprite, size, count))
        return kSprBadBlock;
    if (!FrameRecord(block, kKindSprite, frame, size, at))
        return kSprBadFrame;
    return ReadPicture(static_cast<const u8*>(block), size, at, picture) ? kSprBadBlock : kSprOk;
}

// Walks a world frame's face pictures; the fault, or null. `found` is set
// when the frame has a picture on `face`.
const char* WalkWorldFrame(const u8* bytes, u32 size, u64 at, i32 face, Picture& picture, bool& found)
{
    // A world frame is a picture count followed by that many entries, each a face number, a
    // picture head, the pixels and the mask. The entries have no offsets of their own, so they can
    // only be reached by walking from the first.
    found = false;
    if (at + 4 > size)
        return "its head lies beyond the end";
    const u32 pictures = LoadLe32(bytes + at);
    if (pictures > kFaces)
        return "it has more than six face pictures";
    at += 4;
    u32 seen = 0;
    for (u32 i = 0; i < pictures; ++i)
    {
        if (at + 4 > size)
            return "a face picture lies beyond the end";
        const u32 pictureFace = LoadLe32(bytes + at);
        if (pictureFace >= kFaces)
            return "a face picture names a face above 5";
        // One bit per face already met; a repeated face would make the lookup ambiguous.
        if (seen & (1u << pictureFace))
            return "two face pictures name one face";
        seen |= 1u << pictureFace;
        Picture p;
        if (const char* fault = ReadPicture(bytes, size, at + 4, p))
            return fault;
        // The walk goes on after a match, so a fault in a later picture still rejects the frame.
        // Validate passes -1, which matches no face and leaves only the checks.
        if (static_cast<i32>(pictureFace) == face)
        {
            picture = p;
            found = true;
        }
        // Past the face number, head, pixels and mask: an 8 x 2 picture advances by 4 + 16 + 66 =
        // 86 bytes.
        at += 4 + kPictureHead + PictureBytes(p.w, p.h);
    }
    return nullptr;
}

// kSprOk with `found` telling whether the frame has a picture on the face.
i32 WorldPicture(const void* world, i32 frame, i32 face, Picture& picture, bool& found)
{
    found = false;
    u32 size = 0;
    u32 count = 0;
    u64 at = 0;
    if (!LoadedHead(world, kKindWorld, size, count))
        return kSprBadBlock;
    // A face outside 0 to 5 counts as a bad frame, whereas a valid face without a picture succeeds
    // with `found` false.
    if (face < 0 || face >= static_cast<i32>(kFaces) || !FrameRecord(world, kKindWorld, frame, size, at))
        return kSprBadFrame;
    return WalkWorldFrame(static_cast<const u8*>(world), size, at, face, picture, found) ? kSprBadBlock
                                                                                           : kSprOk;
}

// Checks a file read into a block of `size` bytes whole; the fault, or null.
const char* Validate(const u8* b, u32 size, u16 kind)
{
    // Must come first, as the tests below read the header's fields without further checks.
    if (size < kHeaderSize)
        return "shorter than the 24-byte header";
    if (std::memcmp(b, kMagic, 4) != 0)
        return "not a sprite library file (no HSPL magic)";
    const u16 fileKind = LoadLe16(b + 4);
    if (fileKind != kKindSprite && fileKind != kKindWorld)
        return "unknown kind";
    if (fileKind != kind)
        return kind == kKindSprite ? "a sprite world where a sprite was expected"
                                   : "a sprite where a sprite world was expected";
    if (LoadLe16(b + 6) != kFormatVersion)
        return "unknown version";
    if (LoadLe32(b + 8) != size)
        return "the header's size is not the file's";
    if (LoadLe32(b + 20) != 0)
        return "the header's state word is not 0";
    // Checksum trusts the size it is given, so this comes after the size has been matched with the
    // header's.
    if (LoadLe32(b + 12) != Checksum(b, size))
        return "checksum mismatch";
    const u32 count = LoadLe32(b + 16);
    if (count > (size - kHeaderSize) / 4)
        return "the frame table lies beyond the end";
    // Frame records start after the table: with 3 frames that is byte 36, and an offset pointing
    // into the header or table is refused.
    const u64 records = kHeaderSize + 4 * u64(count);
    for (u32 i = 0; i < count; ++i)
    {
        const u64 at = LoadLe32(b + kHeaderSize + 4 * u64(i));
        if (at < records || at >= size)
            return "a frame's offset lies outside the frame records";
        Picture picture;
        bool found = false;
        const char* fault =
            kind == kKindSprite ? ReadPicture(b, size, at, picture) : WalkWorldFrame(b, size, at, -1, picture, found);
        if (fault)
        {
            // Static so that the returned pointer outlives the call; the next frame fault
            // overwrites it.
            static std::string s_FrameFault;
            s_FrameFault = "frame " + std::to_string(i) + ": " + fault;
            return s_FrameFault.c_str();
        }
    }
    return nullptr;
}

// The intersection of a picture placed at (x, y) with a clip, or a zero box.
SprBox Cut(i64 x, i64 y, i64 w, i64 h, i64 top, i64 bottom, i64 left, i64 right)
{
    // The right and bottom edges are exclusive. 64-bit sums keep a far-off position plus an offset
    // and a width from overflowing, and a non-empty result lies inside the clip, so it fits i32
    // again. A picture at -5, 20 wide, in a clip from 0 to 10 gives x 0 and width 10.
    const i64 x0 = std::max(x, left);
    const i64 x1 = std::min(x + w, right);
    const i64 y0 = std::max(y, top);
    const i64 y1 = std::min(y + h, bottom);
    if (x0 >= x1 || y0 >= y1)
        return {0, 0, 0, 0};
    return {static_cast<i32>(x0), static_cast<i32>(y0), static_cast<i32>(x1 - x0), static_cast<i32>(y1 - y0)};
}

SprBox CutToClip(const Picture& p, i64 x, i64 y, const SprTarget& t)
{
    return Cut(x, y, p.w, p.h, t.top, t.bottom, t.left, t.right);
}

// A pixel layout of the Spr_Init record; the alpha of texture drawing goes
// to the bits that the colours leave free (at most eight, the highest).
struct Channel
{
    u32 shift = 0;
    u32 bits = 0;
};

struct PixelLayout
{
    u32 depth = 0; // 16 or 32
    Channel colour[3];
    Channel alpha;
    u32 colourMask = 0;
};

bool MakeLayout(const u8* record, PixelLayout& layout)
{
    // The record is a mode byte followed by a shift and a loss for each colour, in the order red,
    // green, blue in which the drawing loops take them from 0xAARRGGBB. The loss is how many of
    // the 8 bits the channel drops.
    const u8 mode = record[0];
    if (mode > 2)
        return false;
    layout.depth = mode == 2 ? 32 : 16;
    const u64 pixelMask = (u64(1) << layout.depth) - 1;
    u64 used = 0;
    for (int c = 0; c < 3; ++c)
    {
        const u32 shift = record[1 + 2 * c];
        const u32 loss = record[2 + 2 * c];
        // A loss of 8 would leave a channel without bits, and Widen's loop would never end on it.
        if (loss >= 8)
            return false;
        const u32 bits = 8 - loss;
        const u64 mask = ((u64(1) << bits) - 1) << shift;
        // Each channel must lie wholly inside the pixel and share no bit with an earlier one.
        if (shift + bits > layout.depth || (used & mask))
            return false;
        used |= mask;
        layout.colour[c] = {shift, bits};
    }
    // Mode 0 requires a 6-bit green and mode 1 forbids it, so the mode byte and the shifts cannot
    // disagree.
    if (mode != 2 && (mode == 0) != (layout.colour[1].bits == 6))
        return false;
    layout.colourMask = static_cast<u32>(used);
    const u64 free = pixelMask & ~used;
    // With 5, 6 and 5 bits nothing is free, and alpha stays at zero bits, for which Pack returns
    // 0. With three 5-bit channels from bit 0, bit 15 becomes a 1-bit alpha.
    if (free)
    {
        u32 low = 0;
        while (!((free >> low) & 1))
            ++low;
        u32 run = 0;
        // Only the lowest unbroken run of free bits is considered.
        while (low + run < layout.depth && ((free >> (low + run)) & 1))
            ++run;
        // Keeps the top eight bits of a longer run: bits 15 to 31 are 17 long, so low moves up by
        // 9 to 24.
        if (run > 8)
        {
            low += run - 8;
            run = 8;
        }
        layout.alpha = {low, run};
    }
    return true;
}

u32 Pack(const Channel& channel, u32 value8)
{
    // Keeps the highest bits and drops the rest: 255 in 5 bits at shift 11 gives 0xF800.
    return channel.bits ? (value8 >> (8 - channel.bits)) << channel.shift : 0;
}

// A channel of a target pixel widened to 8 bits by repeating its bits.
u32 Widen(const Channel& channel, u32 pixel)
{
    const u32 v = (pixel >> channel.shift) & ((1u << channel.bits) - 1);
    u32 out = 0;
    // Each pass places a copy of the value lower down, and the last may be cut off. The 5-bit
    // value 22 gives 176, then 22 >> 2 = 5, together 181; 31 gives 255, so full intensity stays
    // full. The channel must have at least one bit.
    for (i32 at = 8 - static_cast<i32>(channel.bits);; at -= static_cast<i32>(channel.bits))
    {
        out |= at >= 0 ? v << at : v >> -at;
        if (at <= 0)
            break;
    }
    return out & 0xFF;
}

u32 ReadPixel(const u8* at, u32 depth)
{
    if (depth == 32)
    {
        // Target pixels are in the machine's own byte order, unlike the little-endian pixels of a
        // block. memcpy allows an address that is not aligned.
        u32 v;
        std::memcpy(&v, at, 4);
        return v;
    }
    u16 v;
    std::memcpy(&v, at, 2);
    return v;
}

void WritePixel(u8* at, u32 depth, u32 value)
{
    if (depth == 32)
    {
        std::memcpy(at, &value, 4);
        return;
    }
    const u16 v = static_cast<u16>(value);
    std::memcpy(at, &v, 2);
}

u32 Blend(u32 source, u32 target, u32 alpha)
{
    // The 127 rounds to nearest. Alpha 0 returns the target and 255 the source exactly; 200 over
    // 100 at alpha 128 gives 150.
    return (source * alpha + target * (255 - alpha) + 127) / 255;
}

// Holds only the pixel layout and the file callbacks; frames are looked up in the caller's block
// on every call. Init must precede loading and drawing, FileFonction must precede loading, and a
// block needs TexturePal16 or TexturePal32, matching the layout's depth, before texture drawing.
// Size, box and collision queries need only a loaded block.
class CPortSpriteLibrary final : public CHostSpriteLibrary
{
public:
    i32 Init(i32 version, const u8* layout, i32 reserved) override
    {
        (void)reserved;
        PixelLayout made;
        // The layout is built in a local first, so a refused call leaves the earlier one in force.
        if (version != kSpriteLibVersion || !layout || !MakeLayout(layout, made))
            return kSprBadArgument;
        m_Layout = made;
        m_Initialised = true;
        return kSprOk;
    }

    i32 FileFonction(SprOpenFunction open, SprReadFunction read, SprCloseFunction close,
                     void* context) override
    {
        // The three callbacks are accepted only together, which is why Load tests just m_Open.
        if (!open || !read || !close)
            return kSprBadArgument;
        m_Open = open;
        m_Read = read;
        m_Close = close;
        m_Context = context;
        return kSprOk;
    }

    void Release() override
    {
        // Loaded blocks are not touched and can still be queried, but drawing and loading report
        // kSprNotReady until the library is set up again.
        m_Initialised = false;
        m_Layout = {};
        m_Open = nullptr;
        m_Read = nullptr;
        m_Close = nullptr;
        m_Context = nullptr;
    }

    i32 SprLoad(const char* name, void* block, u32 blockSize) override
    {
        return Load(name, block, blockSize, kKindSprite);
    }

    i32 SpwLoad(const char* name, void* block, u32 blockSize) override
    {
        return Load(name, block, blockSize, kKindWorld);
    }

    i32 GetNb(const void* block) override
    {
        u32 size = 0;
        u32 count = 0;
        // An unusable block also gives 0, so the result cannot tell it from a block without
        // frames.
        return LoadedHead(block, 0, size, count) ? static_cast<i32>(count) : 0;
    }

    // Both calls only record the depth in the block's header; the pixels stay 32-bit and are
    // converted as DrawTexture writes them.
    i32 TexturePal16(void* block) override { return MarkTexture(block, 16); }
    i32 TexturePal32(void* block) override { return MarkTexture(block, 32); }

    i32 Gett(const void* block, i32 frame, SprExtent* size) override
    {
        if (!size)
            return kSprBadArgument;
        *size = {0, 0};
        Picture picture;
        if (const i32 status = SpriteFrame(block, frame, picture))
            return status;
        *size = {static_cast<i32>(picture.w), static_cast<i32>(picture.h)};
        return kSprOk;
    }

    i32 Modoff(void* block, i32 dx, i32 dy, i32 frame) override
    {
        // The new offset is written into the block itself, so it replaces the stored one for all
        // later draws, boxes and collisions of this frame.
        Picture picture;
        if (const i32 status = SpriteFrame(block, frame, picture))
            return status;
        // The picture points into the caller's writable block, so the cast is allowed. The head
        // lies 16 bytes before the pixels and starts with x and y.
        u8* record = const_cast<u8*>(picture.pixels) - kPictureHead;
        StoreLe32(record, static_cast<u32>(dx));
        StoreLe32(record + 4, static_cast<u32>(dy));
        return kSprOk;
    }

    i32 SprGetz(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, SprBox* box) override
    {
        // The box is zeroed before the remaining checks, so it is empty after a failure. A frame
        // wholly outside the clip also gives an empty box, but with kSprOk.
        if (!box)
            return kSprBadArgument;
        *box = {0, 0, 0, 0};
        if (!target)
            return kSprBadArgument;
        Picture picture;
        if (const i32 status = SpriteFrame(block, frame, picture))
            return status;
        *box = CutToClip(picture, i64(x) + picture.x, i64(y) + picture.y, *target);
        return kSprOk;
    }

    i32 SprGetzMem(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, SprBox* box) override
    {
        return SprGetz(block, target, x, y, frame, box);
    }

    i32 SprAff(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame) override
    {
        // Level 31 becomes weight 31 * 8 + 7 = 255, so only the picture's own alpha counts.
        return SprAffTrs(block, target, x, y, frame, 31);
    }

    i32 SprAffTrs(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, i32 level) override
    {
        if (level < 0 || level > 31)
            return kSprBadArgument;
        Picture picture;
        if (const i32 status = SpriteFrame(block, frame, picture))
            return status;
        // Level 0 maps to weight 7, faint but not invisible, and level 15 to 127.
        return DrawMemory(picture, target, i64(x) + picture.x, i64(y) + picture.y,
                          static_cast<u32>(level) * 8 + 7);
    }

    i32 SprAffTexture(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame) override
    {
        Picture picture;
        if (const i32 status = SpriteFrame(block, frame, picture))
            return status;
        // The position decides only which part the clip lets through; that part lands at texel (0,
        // 0).
        return DrawTexture(block, picture, target, i64(x) + picture.x, i64(y) + picture.y, 0, 0);
    }

    i32 SprCollision(const void* block, const SprPoint* point, i32 x, i32 y, i32 frame) override
    {
        Picture picture;
        // Errors and misses both return 0, so the caller cannot tell them apart.
        if (!point || SpriteFrame(block, frame, picture) != kSprOk)
            return 0;
        // Takes the point into the picture's own columns and rows: point 50 with x 40 and offset
        // -5 is column 15.
        return HitAt(picture, i64(point->x) - x - picture.x, i64(point->y) - y - picture.y) ? 1 : 0;
    }

    i32 SpwGetz(const void* world, const SprTarget* target, i32 frame, i32 face, SprBox* box) override
    {
        if (!box)
            return kSprBadArgument;
        *box = {0, 0, 0, 0};
        if (!target)
            return kSprBadArgument;
        Picture picture;
        bool found = false;
        if (const i32 status = WorldPicture(world, frame, face, picture, found))
            return status;
        // A face without a picture keeps the zero box and still succeeds.
        if (found)
            *box = CutToClip(picture, picture.x, picture.y, *target);
        return kSprOk;
    }

    i32 SpwGetzMem(const void* world, const SprTarget* target, i32 frame, i32 face, SprBox* box) override
    {
        return SpwGetz(world, target, frame, face, box);
    }

    i32 SpwAff(const void* world, const SprTarget* target, i32 frame, i32 face) override
    {
        Picture picture;
        bool found = false;
        if (const i32 status = WorldPicture(world, frame, face, picture, found))
            return status;
        // World pictures carry their own place in the target, so no position is added, and they
        // are drawn at full weight.
        return found ? DrawMemory(picture, target, picture.x, picture.y, 255) : kSprOk;
    }

    i32 SpwAffTexture(const void* world, const SprTarget* target, i32 dx, i32 dy, i32 frame, i32 face) override
    {
        Picture picture;
        bool found = false;
        if (const i32 status = WorldPicture(world, frame, face, picture, found))
            return status;
        return found ? DrawTexture(world, picture, target, picture.x, picture.y, dx, dy) : kSprOk;
    }

    i32 SpwCollision(const void* world, const SprPoint* point, i32 frame, i32 face) override
    {
        Picture picture;
        bool found = false;
        // A missing picture on this face counts as a miss.
        if (!point || WorldPicture(world, frame, face, picture, found) != kSprOk || !found)
            return 0;
        return HitAt(picture, i64(point->x) - picture.x, i64(point->y) - picture.y) ? 1 : 0;
    }

    // The port decodes nothing ahead of a draw, so it keeps no scratch
    // memory between scenes; blocks are the owners'.
    void SpwFlushComp() override {}

private:
    i32 Load(const char* name, void* block, u32 blockSize, u16 kind)
    {
        // Cleared at the start, so after a successful load SpriteLibFault returns an empty text.
        s_Fault.clear();
        if (!m_Initialised || !m_Open)
            return Refuse(name, kSprNotReady, "the library is not set up");
        if (!name || !block || blockSize == 0)
            return Refuse(name, kSprBadArgument, "no name or no block");
        // strnlen stops at the limit and never scans further. The name is withheld from Refuse so
        // that the overlong text stays out of the debug line.
        if (::strnlen(name, kSprMaxName) >= kSprMaxName)
            return Refuse(nullptr, kSprBadArgument, "a name of 260 characters or more");
        // Zero-filled first, so that whatever a short read leaves is seen
        // as such by the checksum and never drawn.
        std::memset(block, 0, blockSize);
        const u32 handle = m_Open(name, m_Context);
        if (handle == 0)
            return Refuse(name, kSprOpenFailed, "it does not open");
        const u32 got = m_Read(handle, block, blockSize, m_Context);
        u8 beyond = 0;
        // The block must be exactly as large as the file: one more byte is asked for after a full
        // read, and getting it means the file is longer.
        const u32 more = got == blockSize ? m_Read(handle, &beyond, 1, m_Context) : 0;
        // Closed before the results are judged, so the handle is released on the refusals below
        // too.
        m_Close(handle, m_Context);
        if (got != blockSize || more != 0)
            return Refuse(name, kSprBadFile, "the file is not as large as the block");
        u8* bytes = static_cast<u8*>(block);
        if (const char* fault = Validate(bytes, blockSize, kind))
            return Refuse(name, kSprBadFile, fault);
        // Writes the mark that LoadedHead looks for. It has to follow Validate, which expects 0 in
        // this word and includes it in the checksum.
        StoreLe32(bytes + 20, kLoaded);
        return kSprOk;
    }

    static i32 Refuse(const char* name, i32 status, const char* fault)
    {
        // Copies the text, since it may point into Validate's static string, which a later load
        // can overwrite. The fault must not be null.
        s_Fault = fault;
        std::string line = "Sprite library: ";
        if (name)
            line += std::string(name) + ": ";
        line += fault;
        line += "\n";
        OutputDebugStringA(line.c_str());
        return status;
    }

    static i32 MarkTexture(void* block, u32 depth)
    {
        u32 size = 0;
        u32 count = 0;
        if (!LoadedHead(block, 0, size, count))
            return kSprBadBlock;
        // Replaces the whole word, so a second call changes the depth instead of combining the
        // two: 16 gives 0x104C and 32 gives 0x204C.
        StoreLe32(static_cast<u8*>(block) + 20, kLoaded | depth << 8);
        return kSprOk;
    }

    static bool HitAt(const Picture& picture, i64 col, i64 row)
    {
        // The range tests must come first, because Hit reads the mask without any check.
        return col >= 0 && row >= 0 && col < picture.w && row < picture.h &&
               picture.Hit(static_cast<u32>(col), static_cast<u32>(row));
    }

    // Composites the picture placed at (x, y) over the target inside its clip,
    // cut to the columns 0 to pitch and the rows from 0, each pixel by its
    // alpha times weight / 255.
    i32 DrawMemory(const Picture& picture, const SprTarget* target, i64 x, i64 y, u32 weight) const
    {
        if (!target || !target->pixels || target->pitch <= 0)
            return kSprBadArgument;
        if (!m_Initialised)
            return kSprNotReady;
        // Works on a copy, so the caller's clip stays as it was. Top, left and right are limited
        // here, but the bottom is used as given, so the caller must keep it within the surface's
        // rows.
        SprTarget clip = *target;
        clip.top = std::max(clip.top, 0);
        clip.left = std::max(clip.left, 0);
        clip.right = std::min(clip.right, clip.pitch);
        const SprBox box = CutToClip(picture, x, y, clip);
        const u32 bytesPerPixel = m_Layout.depth / 8;
        u8* pixels = static_cast<u8*>(target->pixels);
        for (i32 j = 0; j < box.h; ++j)
        {
            // Counts the rows cut off at the top: with y -3 and the box starting at 0, drawing
            // begins at picture row 3.
            const u32 row = static_cast<u32>(box.y - y + j);
            // The pitch counts pixels, not bytes, hence the one multiplication by bytesPerPixel at
            // the end.
            u8* out = pixels + (u64(box.y + j) * u64(target->pitch) + u64(box.x)) * bytesPerPixel;
            for (i32 i = 0; i < box.w; ++i, out += bytesPerPixel)
            {
                const u32 source = picture.Pixel(static_cast<u32>(box.x - x + i), row);
                // Scales with rounding: a source alpha of 128 at weight 127 gives 64.
                const u32 alpha = ((source >> 24) * weight + 127) / 255;
                if (alpha == 0)
                    continue;
                const u32 old = ReadPixel(out, m_Layout.depth);
                // Bits outside the three colours, such as a target's alpha, are kept as they were.
                u32 value = old & ~m_Layout.colourMask;
                for (int c = 0; c < 3; ++c)
                {
                    const u32 s = (source >> (16 - 8 * c)) & 0xFF;
                    // The target channel is widened to 8 bits, blended at that precision and only
                    // then cut back to the layout's width.
                    value |= Pack(m_Layout.colour[c], Blend(s, Widen(m_Layout.colour[c], old), alpha));
                }
                WritePixel(out, m_Layout.depth, value);
            }
        }
        return kSprOk;
    }

    // Writes the picture's part inside the clip premultiplied, its top-left
    // at texel (dx, dy); texels left of column 0, at or right of the pitch
    // or above row 0 are not written.
    i32 DrawTexture(const void* block, const Picture& picture, const SprTarget* target, i64 x, i64 y, i64 dx,
                    i64 dy) const
    {
        if (!target || !target->pixels || target->pitch <= 0)
            return kSprBadArgument;
        const u32 depth = (LoadLe32(static_cast<const u8*>(block) + 20) >> 8) & 0xFF;
        // A block that was never marked has depth 0, which matches no layout and is refused here.
        if (!m_Initialised || depth != m_Layout.depth)
            return kSprNotReady;
        // The clip is not limited to the surface as in DrawMemory, because it applies to the
        // picture's position and not to where the texels go. The tests on ty and tx guard the
        // writes; the rows below are the caller's to provide.
        const SprBox box = CutToClip(picture, x, y, *target);
        const u32 bytesPerPixel = depth / 8;
        u8* pixels = static_cast<u8*>(target->pixels);
        for (i32 j = 0; j < box.h; ++j)
        {
            const i64 ty = dy + j;
            if (ty < 0)
                continue;
            const u32 row = static_cast<u32>(box.y - y + j);
            for (i32 i = 0; i < box.w; ++i)
            {
                const i64 tx = dx + i;
                if (tx < 0 || tx >= target->pitch)
                    continue;
                // Picture coordinates come from the clipped box, while tx and ty count from its
                // corner, so a part cut off at the left or top does not shift the result.
                const u32 source = picture.Pixel(static_cast<u32>(box.x - x + i), row);
                const u32 alpha = source >> 24;
                // Fully transparent texels are written as well, as 0, so old contents inside the
                // box do not show through.
                u32 value = Pack(m_Layout.alpha, alpha);
                for (int c = 0; c < 3; ++c)
                {
                    const u32 s = (source >> (16 - 8 * c)) & 0xFF;
                    // Colours are multiplied by alpha with rounding: 200 at alpha 128 is stored as
                    // 100 before packing.
                    value |= Pack(m_Layout.colour[c], (s * alpha + 127) / 255);
                }
                WritePixel(pixels + (u64(ty) * u64(target->pitch) + u64(tx)) * bytesPerPixel, depth, value);
            }
        }
        return kSprOk;
    }

    bool m_Initialised = false;
    PixelLayout m_Layout;
    SprOpenFunction m_Open = nullptr;
    SprReadFunction m_Read = nullptr;
    SprCloseFunction m_Close = nullptr;
    // Handed to every callback unchanged and not owned; it must stay valid until it is replaced or
    // Release is called.
    void* m_Context = nullptr;
};

CHostSpriteLibrary& PortLibrary()
{
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static CPortSpriteLibrary library;
    return library;
}
} // namespace

CHostSpriteLibrary& GetHostSpriteLibrary()
{
    return s_Current ? *s_Current : PortLibrary();
}

CHostSpriteLibrary* SetHostSpriteLibrary(CHostSpriteLibrary* library)
{
    // Never null: when nothing was installed this is the built-in library, so passing the result
    // back restores the earlier state. Null also selects the built-in one. An installed library
    // must outlive its use here.
    CHostSpriteLibrary* previous = &GetHostSpriteLibrary();
    s_Current = library;
    return previous;
}

const char* SpriteLibFault()
{
    // The pointer is good only until the next load changes the text, so copy it to keep it.
    // Another installed library does not write this text.
    return s_Fault.c_str();
}

i32 Spr_Init(i32 version, const u8* layout, i32 reserved)
{
    // Like the wrappers below, this looks the library up on each call, so a newly installed one
    // takes effect at once. It does not inherit the layout or callbacks given to the previous one.
    return GetHostSpriteLibrary().Init(version, layout, reserved);
}

i32 Spr_FileFonction(SprOpenFunction open, SprReadFunction read, SprCloseFunction close, void* context)
{
    return GetHostSpriteLibrary().FileFonction(open, read, close, context);
}

void Spr_Release()
{
    GetHostSpriteLibrary().Release();
}

i32 Spr_Load(const char* name, void* block, u32 blockSize)
{
    return GetHostSpriteLibrary().SprLoad(name, block, blockSize);
}

i32 Spw_Load(const char* name, void* block, u32 blockSize)
{
    return GetHostSpriteLibrary().SpwLoad(name, block, blockSize);
}

i32 Spr_GetNb(const void* block)
{
    // Accepts sprites and worlds alike in the built-in library, which passes kind 0 to LoadedHead.
    return GetHostSpriteLibrary().GetNb(block);
}

i32 Spr_TexturePal16(void* block)
{
    return GetHostSpriteLibrary().TexturePal16(block);
}

i32 Spr_TexturePal32(void* block)
{
    return GetHostSpriteLibrary().TexturePal32(block);
}

i32 Spr_Gett(const void* block, i32 frame, SprExtent* size)
{
    return GetHostSpriteLibrary().Gett(block, frame, size);
}

i32 Spr_Modoff(void* block, i32 dx, i32 dy, i32 frame)
{
    return GetHostSpriteLibrary().Modoff(block, dx, dy, frame);
}

i32 Spr_Getz(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, SprBox* box)
{
    return GetHostSpriteLibrary().SprGetz(block, target, x, y, frame, box);
}

i32 Spr_GetzMem(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, SprBox* box)
{
    return GetHostSpriteLibrary().SprGetzMem(block, target, x, y, frame, box);
}

i32 Spr_Aff(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame)
{
    return GetHostSpriteLibrary().SprAff(block, target, x, y, frame);
}

i32 Spr_AffTrs(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, i32 level)
{
    return GetHostSpriteLibrary().SprAffTrs(block, target, x, y, frame, level);
}

i32 Spr_AffTexture(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame)
{
    return GetHostSpriteLibrary().SprAffTexture(block, target, x, y, frame);
}

i32 Spr_Collision(const void* block, const SprPoint* point, i32 x, i32 y, i32 frame)
{
    return GetHostSpriteLibrary().SprCollision(block, point, x, y, frame);
}

i32 Spw_Getz(const void* world, const SprTarget* target, i32 frame, i32 face, SprBox* box)
{
    return GetHostSpriteLibrary().SpwGetz(world, target, frame, face, box);
}

i32 Spw_GetzMem(const void* world, const SprTarget* target, i32 frame, i32 face, SprBox* box)
{
    return GetHostSpriteLibrary().SpwGetzMem(world, target, frame, face, box);
}

i32 Spw_Aff(const void* world, const SprTarget* target, i32 frame, i32 face)
{
    return GetHostSpriteLibrary().SpwAff(world, target, frame, face);
}

i32 Spw_AffTexture(const void* world, const SprTarget* target, i32 dx, i32 dy, i32 frame, i32 face)
{
    // Here dx and dy are the destination texel, not an offset added to the picture's place.
    return GetHostSpriteLibrary().SpwAffTexture(world, target, dx, dy, frame, face);
}

i32 Spw_Collision(const void* world, const SprPoint* point, i32 frame, i32 face)
{
    return GetHostSpriteLibrary().SpwCollision(world, point, frame, face);
}

void Spw_FlushComp()
{
    // The built-in library has nothing to free here; the call matters only to an installed library
    // that keeps such memory.
    GetHostSpriteLibrary().SpwFlushComp();
}
