// The sprite library on any bytes: Spr_Load and Spw_Load over in-memory
// callbacks, then every query and draw on every frame and face with random
// clips. Draws go into images and textures of exactly their size, so the
// sanitizer sees any write past them; the boxes are checked against the
// clips and a texture draw against its box.
//
// The first four bytes steer the run: byte 0 the pixel layout (bits 0-1),
// whether the size and checksum are made right before loading (bit 2, so that
// the structure behind them is reached), and an over-counting reader (bit 3:
// it claims every byte asked for); bytes 1-3 seed the clips. The rest is the
// file.
#include "SeedCheck.h"
#include "host/SpriteLib.h"
#include "host/System.null.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Memory
{
    const u8* bytes = nullptr;
    size_t size = 0;
    size_t at = 0;
    bool open = false;
    bool overCount = false;
};

u32 Open(const char*, void* context)
{
    auto* m = static_cast<Memory*>(context);
    if (m->open)
        return 0;
    m->open = true;
    m->at = 0;
    return 1;
}

u32 Read(u32 handle, void* buffer, u32 size, void* context)
{
    auto* m = static_cast<Memory*>(context);
    if (handle != 1 || !m->open || !buffer)
        return 0;
    const size_t left = m->size - m->at;
    const size_t n = size == 0 ? left : std::min<size_t>(size, left);
    std::memcpy(buffer, m->bytes + m->at, n);
    m->at += n;
    if (m->overCount && size > 1)
        return size;
    return static_cast<u32>(n);
}

void Close(u32, void* context)
{
    static_cast<Memory*>(context)->open = false;
}

struct Random
{
    u32 state;
    u32 Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    i32 In(i32 low, i32 high) { return low + static_cast<i32>(Next() % static_cast<u32>(high - low + 1)); }
};

constexpr i32 kImageW = 48;
constexpr i32 kImageH = 40;
constexpr i32 kTexture = 32;
constexpr i32 kMaxFrames = 24;

bool InClip(const SprBox& box, const SprTarget& clip)
{
    if (box.w == 0 && box.h == 0)
        return box.x == 0 && box.y == 0;
    return box.w > 0 && box.h > 0 && box.x >= clip.left && box.y >= clip.top &&
           i64(box.x) + box.w <= clip.right && i64(box.y) + box.h <= clip.bottom;
}

SprTarget RandomClip(Random& r, void* pixels, i32 pitch, i32 rows)
{
    SprTarget t{pixels, pitch, r.In(-60, rows), 0, r.In(-60, pitch + 60), 0};
    t.bottom = r.In(-10, rows);
    t.right = r.In(-10, pitch + 60);
    return t;
}

void Seal(std::vector<u8>& file)
{
    if (file.size() < 24)
        return;
    const u32 size = static_cast<u32>(file.size());
    for (int i = 0; i < 4; ++i)
        file[8 + i] = static_cast<u8>(size >> (8 * i));
    u32 hash = 2166136261u;
    for (size_t i = 16; i < file.size(); ++i)
        hash = (hash ^ file[i]) * 16777619u;
    for (int i = 0; i < 4; ++i)
        file[12 + i] = static_cast<u8>(hash >> (8 * i));
}

// A texture draw writes only its box, placed at the texel offset.
template <typename Texel> void DrawTexture(Random& r, const void* block, bool world, i32 frame, i32 face)
{
    std::vector<Texel> texture(kTexture * kTexture, static_cast<Texel>(0xA5A5A5A5u));
    // The screen area of a sprite, the tile of a world, around the frame.
    SprTarget clip{texture.data(), kTexture, r.In(-200, 200), 0, r.In(-200, 200), 0};
    clip.bottom = clip.top + r.In(0, kTexture);
    clip.right = clip.left + r.In(0, kTexture);
    const i32 x = r.In(-100, 100);
    const i32 y = r.In(-100, 100);
    const i32 dx = world ? r.In(0, 2) : 0;
    const i32 dy = world ? r.In(0, 2) : 0;
    SprBox box{};
    if (world)
        Spw_Getz(block, &clip, frame, face, &box);
    else
        Spr_Getz(block, &clip, x, y, frame, &box);
    // The caller's side: the box fits the work texture.
    if (box.h + dy > kTexture)
        return;
    if (world)
        Spw_AffTexture(block, &clip, dx, dy, frame, face);
    else
        Spr_AffTexture(block, &clip, x, y, frame);
    for (i32 ty = 0; ty < kTexture; ++ty)
        for (i32 tx = 0; tx < kTexture; ++tx)
        {
            const bool inBox = tx >= dx && tx < dx + box.w && ty >= dy && ty < dy + box.h;
            if (!inBox && texture[size_t(ty) * kTexture + tx] != static_cast<Texel>(0xA5A5A5A5u))
                __builtin_trap();
        }
}

template <typename Pixel>
void Exercise(Random& r, std::vector<u8>& sprite, bool spriteLoaded, std::vector<u8>& world, bool worldLoaded,
              u32 depth)
{
    std::vector<Pixel> image(size_t(kImageW) * kImageH);
    const i32 spriteFrames = spriteLoaded ? Spr_GetNb(sprite.data()) : 0;
    const i32 worldFrames = worldLoaded ? Spr_GetNb(world.data()) : 0;
    // Mostly readied for textures at the layout's depth, sometimes not or
    // at the other depth.
    for (u8* block : {sprite.data(), world.data()})
    {
        const u32 choice = r.Next() % 8;
        if (choice == 0)
            continue;
        const bool sixteen = choice == 1 ? depth != 16 : depth == 16;
        sixteen ? Spr_TexturePal16(block) : Spr_TexturePal32(block);
    }
    // Each kind refuses the other's calls.
    SprExtent none{};
    SprBox nothing{};
    const SprTarget anywhere{nullptr, 0, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
    if (Spr_Gett(world.data(), 0, &none) == kSprOk ||
        Spw_Getz(sprite.data(), &anywhere, 0, 0, &nothing) == kSprOk)
        __builtin_trap();
    for (i32 frame = -1; frame <= std::min(spriteFrames, kMaxFrames); ++frame)
    {
        SprExtent extent{};
        Spr_Gett(sprite.data(), frame, &extent);
        if (r.Next() % 4 == 0)
            Spr_Modoff(sprite.data(), r.In(-80, 80), r.Next() % 8 == 0 ? INT32_MIN : r.In(-80, 80), frame);
        const SprTarget clip = RandomClip(r, image.data(), kImageW, kImageH);
        const i32 x = r.Next() % 16 == 0 ? INT32_MAX : r.In(-100, 100);
        const i32 y = r.Next() % 16 == 0 ? INT32_MIN : r.In(-100, 100);
        SprBox a{}, b{};
        Spr_Getz(sprite.data(), &clip, x, y, frame, &a);
        Spr_GetzMem(sprite.data(), &clip, x, y, frame, &b);
        if (std::memcmp(&a, &b, sizeof a) != 0 || !InClip(a, clip))
            __builtin_trap();
        Spr_Aff(sprite.data(), &clip, x, y, frame);
        Spr_AffTrs(sprite.data(), &clip, x, y, frame, r.In(-1, 32));
        DrawTexture<Pixel>(r, sprite.data(), false, frame, 0);
        const SprPoint point{r.In(-100, 100), r.In(-100, 100)};
        const i32 hit = Spr_Collision(sprite.data(), &point, r.In(-100, 100), r.In(-100, 100), frame);
        if (hit != 0 && hit != 1)
            __builtin_trap();
    }
    for (i32 frame = -1; frame <= std::min(worldFrames, kMaxFrames); ++frame)
        for (i32 face = -1; face <= 6; ++face)
        {
            const SprTarget clip = RandomClip(r, image.data(), kImageW, kImageH);
            SprBox a{}, b{};
            Spw_Getz(world.data(), &clip, frame, face, &a);
            Spw_GetzMem(world.data(), &clip, frame, face, &b);
            if (std::memcmp(&a, &b, sizeof a) != 0 || !InClip(a, clip))
                __builtin_trap();
            Spw_Aff(world.data(), &clip, frame, face);
            DrawTexture<Pixel>(r, world.data(), true, frame, face);
            const SprPoint point{r.In(-10, 600), r.In(-10, 600)};
            const i32 hit = Spw_Collision(world.data(), &point, frame, face);
            if (face == -1 && hit != 0)
                __builtin_trap();
        }
    Spw_FlushComp();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static CScopedNullHost s_Quiet;
    s_Quiet.system.debugCalls.clear();
    if (size < 4)
        return 0;
    static const u8 kLayouts[4][kSpriteLibInitSize] = {{0, 11, 3, 5, 2, 0, 3, 0},
                                                       {1, 10, 3, 5, 3, 0, 3, 0},
                                                       {2, 16, 0, 8, 0, 0, 0, 0},
                                                       {2, 0, 0, 8, 0, 16, 0, 0}};
    const u8 control = data[0];
    const u8* layout = kLayouts[control & 3];
    Random r{u32(data[1]) | u32(data[2]) << 8 | u32(data[3]) << 16};
    std::vector<u8> file(data + 4, data + size);
    if (file.empty())
        return 0;
    if (control & 4)
        Seal(file);

    Memory memory;
    memory.bytes = file.data();
    memory.size = file.size();
    memory.overCount = (control & 8) != 0;
    if (Spr_Init(kSpriteLibVersion, layout, 0) != 0 || Spr_FileFonction(&Open, &Read, &Close, &memory) != 0)
        __builtin_trap();
    // Blocks as large as the file; the library reads the 24-byte header of
    // any block it is given, so a smaller one is allocated that large.
    const u32 blockSize = static_cast<u32>(file.size());
    std::vector<u8> sprite(std::max<u32>(blockSize, 24));
    std::vector<u8> world(std::max<u32>(blockSize, 24));
    const bool spriteLoaded = Spr_Load("f.spr", sprite.data(), blockSize) == kSprOk;
    const bool worldLoaded = Spw_Load("f.spw", world.data(), blockSize) == kSprOk;
    if (memory.open || (spriteLoaded && worldLoaded))
        __builtin_trap();
    if (spriteLoaded || worldLoaded)
        FuzzInputRead();
    if (layout[0] == 2)
        Exercise<u32>(r, sprite, spriteLoaded, world, worldLoaded, 32);
    else
        Exercise<u16>(r, sprite, spriteLoaded, world, worldLoaded, 16);
    Spr_Release();
    return 0;
}
