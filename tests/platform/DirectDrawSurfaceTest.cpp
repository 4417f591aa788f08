/*
 * Exercises surfaces, their locks, fills, copies and palettes, and the translation of pixel
 * formats, on the recording DirectDraw host. The fixture chooses a driver and device, sets the
 * cooperative level and empties the call list before a surface test begins. A lock is requested in
 * the image's flags before Lock and withdrawn before Unlock; while it lasts, the size, pitch and
 * data describe the locked level, and Clear and Blit write the memory in software instead of
 * calling Blt. An image's pitch counts pixels, and rectangles include their right and bottom
 * edges.
 */
#include "DisplayFixture.h"

#include "platform/DirectXErrors.h"

#include <cstring>

namespace
{
class SurfaceTest : public DisplayFixture
{
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        Choose();
        // DirectDraw refuses CreateSurface until a cooperative level is set; DDSCL_NORMAL needs no
        // window, hence the null handle.
        DirectDrawObject->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        display.ClearCalls();
    }

    // The numbers of the last CreateSurface: flags, caps, caps2, width,
    // height, back buffers, mip levels, bits per pixel.
    CHostCall LastCreate() const
    {
        const auto creates = display.CallsOf("CreateSurface");
        return creates.empty() ? CHostCall{} : creates.back();
    }

    // Copied out with memcpy instead of read through a cast pointer, which would depend on
    // alignment and aliasing. The image has to be locked for the address to be valid.
    static u32 Pixel32(const CImage& image, i32 x, i32 y)
    {
        u32 v = 0;
        std::memcpy(&v, image.PixelAddress(x, y), 4);
        return v;
    }
    static u16 Pixel16(const CImage& image, i32 x, i32 y)
    {
        u16 v = 0;
        std::memcpy(&v, image.PixelAddress(x, y), 2);
        return v;
    }
    // Lock reads the wanted access from the flags, so the write flag is set first. In a mip chain
    // the level picks the image that width, height and data describe until the unlock.
    static void LockForWriting(CImage& image, u32 level = 0)
    {
        image.flags |= kImageLockWrite;
        image.Lock(level);
    }
    // The counterpart of LockForWriting: the access flags go first, then Unlock gives the memory
    // back and the image has its full size again.
    static void UnlockImage(CImage& image)
    {
        image.flags &= kImageUnlockMask;
        image.Unlock();
    }
};

struct CreationCase
{
    const char* name;
    u32 flags;
    u32 format;
    u32 caps;
    u32 caps2;
    u32 stage;
};

constexpr u32 kTextureCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;

// The rows cover the choice of memory. With no placement flag a plain surface goes to system
// memory but a texture to local video memory; a managed texture names neither, since DirectDraw
// places it. DDSCAPS_ZBUFFER appears both for a depth format and for the texture with
// kSurfaceZBuffer. DXT1 gets the texture caps even with no flags, but without DDSCAPS_ALLOCONLOAD.
const CreationCase kCreationCases[] = {
    {"PlainInSystemMemory", 0, kPixelFormatR5G6B5, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 0, 0},
    {"LocalVideoMemory", kSurfaceVideoMemory, kPixelFormatR5G6B5,
     DDSCAPS_OFFSCREENPLAIN | DDSCAPS_LOCALVIDMEM | DDSCAPS_VIDEOMEMORY, 0, 0},
    {"NonLocalVideoMemory", kSurfaceAgpMemory, kPixelFormatR5G6B5,
     DDSCAPS_OFFSCREENPLAIN | DDSCAPS_NONLOCALVIDMEM | DDSCAPS_VIDEOMEMORY, 0, 0},
    {"TexturePlacedByTheDevice", kSurfaceTexture, kPixelFormatA8R8G8B8,
     kTextureCaps | DDSCAPS_ALLOCONLOAD | DDSCAPS_LOCALVIDMEM | DDSCAPS_VIDEOMEMORY, 0, 0},
    {"TextureInSystemMemory", kSurfaceTexture | kSurfaceSystemMemory, kPixelFormatA8R8G8B8,
     kTextureCaps | DDSCAPS_ALLOCONLOAD | DDSCAPS_SYSTEMMEMORY, 0, 0},
    {"ManagedTextureWithHints", kSurfaceTexture | kSurfaceManaged | kSurfaceStatic | kSurfaceZBuffer,
     kPixelFormatA8R8G8B8, kTextureCaps | DDSCAPS_ALLOCONLOAD | DDSCAPS_ZBUFFER,
     DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_HINTSTATIC | DDSCAPS2_OPAQUE, 0},
    {"DynamicTextureOnStageTwo", kSurfaceTexture | kSurfaceDynamic | (2u << kSurfaceStageShift),
     kPixelFormatR5G6B5, kTextureCaps | DDSCAPS_ALLOCONLOAD | DDSCAPS_LOCALVIDMEM | DDSCAPS_VIDEOMEMORY,
     DDSCAPS2_HINTDYNAMIC, 2},
    {"DepthFormat", 0, kPixelFormatD16, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY, 0, 0},
    {"CompressedIsATextureWithoutAllocateOnLoad", 0, kPixelFormatDxt1, kTextureCaps | DDSCAPS_SYSTEMMEMORY, 0, 0},
};

class SurfaceCreation : public SurfaceTest, public ::testing::WithParamInterface<CreationCase>
{
};
} // namespace

TEST_P(SurfaceCreation, FlagsChooseTheCaps)
{
    const CreationCase& c = GetParam();
    const CPixelFormat format(c.format);
    CDirectDrawSurface surface(64, 32, &format, c.flags);
    const CHostCall create = LastCreate();
    EXPECT_EQ(create.Arg(1), c.caps) << std::hex << create.Arg(1);
    EXPECT_EQ(create.Arg(2), c.caps2);
    ASSERT_NE(surface.surface, nullptr);
    EXPECT_EQ(surface.width, 64u);
    EXPECT_EQ(surface.height, 32u);
    EXPECT_EQ(surface.format, format);
    // kSurfaceStaged is left out of the comparison because it tells how the texture can be locked,
    // not what was asked for. The top four bits of the request are not kept in the flags; the
    // stage is checked in the surface's own description below.
    EXPECT_EQ(surface.flags & ~kSurfaceStaged, (c.flags & 0x0FFFFFFFu) | kImageOwnsStorage);
    // The texture interface depends on the flag alone: the DXT1 row has the texture caps but no
    // flag, and so no interface.
    EXPECT_EQ(surface.texture != nullptr, (c.flags & kSurfaceTexture) != 0);
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    surface.surface->GetSurfaceDesc(&d);
    EXPECT_EQ(d.dwTextureStage, c.stage);
}

INSTANTIATE_TEST_SUITE_P(Cases, SurfaceCreation, ::testing::ValuesIn(kCreationCases),
                         [](const ::testing::TestParamInfo<CreationCase>& i) { return std::string(i.param.name); });

TEST_F(SurfaceTest, MipChainLocksByLevel)
{
    const CPixelFormat format(kPixelFormatR5G6B5);
    CDirectDrawSurface texture(256, 64, &format, kSurfaceTexture | kSurfaceMipChain);
    // The chain ends when the shorter side reaches 1: 256x64, 128x32, 64x16, 32x8, 16x4, 8x2 and
    // 4x1 make seven levels. For 256x128 the last is 2x1, the eighth.
    EXPECT_EQ(texture.levels, 7u);
    EXPECT_EQ(LastCreate().Arg(6), 7u);
    CDirectDrawSurface square(256, 128, &format, kSurfaceTexture | kSurfaceMipChain);
    EXPECT_EQ(square.levels, 8u);

    LockForWriting(texture, 3);
    // Level 3 halves both sides three times, 256 / 8 = 32 and 64 / 8 = 8; at 2 bytes a pixel the
    // fill below covers exactly this level, 512 bytes.
    EXPECT_EQ(texture.width, 32u);
    EXPECT_EQ(texture.height, 8u);
    EXPECT_EQ(texture.pitch, 32);
    ASSERT_NE(texture.data, nullptr);
    std::memset(texture.data, 0xAB, 32 * 8 * 2);
    UnlockImage(texture);
    EXPECT_EQ(texture.width, 256u);
    EXPECT_EQ(texture.height, 64u);
    // Beyond the last level: the smallest.
    LockForWriting(texture, 9);
    EXPECT_EQ(texture.width, 4u);
    EXPECT_EQ(texture.height, 1u);
    UnlockImage(texture);
    LockForWriting(texture, 3);
    EXPECT_EQ(Pixel16(texture, 31, 7), 0xABABu);
    UnlockImage(texture);
}

TEST_F(SurfaceTest, ATextureThatRefusesLockingGoesThroughAStagingCopy)
{
    // Has to come before the surface is made, for its creation already finds out that locks are
    // refused and sets kSurfaceStaged.
    display.RefuseDirectTextureLocks();
    const CPixelFormat format(kPixelFormatA8R8G8B8);
    CDirectDrawSurface texture(64, 32, &format, kSurfaceTexture | kSurfaceMipChain);
    ASSERT_TRUE(texture.flags & kSurfaceStaged);
    display.ClearCalls();
    LockForWriting(texture, 1);
    const CHostCall staging = LastCreate();
    // The staging copy is one system-memory texture of the size of level 1, 64 / 2 by 32 / 2, and
    // not a second chain.
    EXPECT_EQ(staging.Arg(1), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    EXPECT_EQ(staging.Arg(3), 32u);
    EXPECT_EQ(staging.Arg(4), 16u);
    EXPECT_EQ(texture.width, 32u);
    EXPECT_NE(texture.stagingSurface, nullptr);
    for (i32 y = 0; y < 16; ++y)
        for (i32 x = 0; x < 32; ++x)
        {
            // Each pixel holds its own index, so rows or columns mixed up in the copy would show;
            // the last one is 15 * 32 + 31 = 511.
            const u32 v = 0xFF000000u | static_cast<u32>(y * 32 + x);
            std::memcpy(texture.PixelAddress(x, y), &v, 4);
        }
    UnlockImage(texture);
    // Unlock carries the copy into the level with one Load, then frees it and puts the full size
    // back.
    EXPECT_EQ(texture.stagingSurface, nullptr);
    EXPECT_EQ(texture.width, 64u);
    const auto loads = display.CallsOf("Load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].object.substr(0, 4), "Mip#"); // level 1 of the chain
    // The level's own pixels hold what was written.
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface4* level = nullptr;
    ASSERT_EQ(texture.surface->GetAttachedSurface(&caps, &level), DD_OK);
    // GetAttachedSurface added a reference. It can be given back at once because the chain keeps
    // the level alive while the texture exists.
    level->Release();
    const CMemorySurface* memory = CMemorySurface::FromInterface(level);
    u32 v = 0;
    // Pitch counts bytes here, unlike the image's pitch, so only the column is multiplied by the 4
    // bytes of a pixel.
    std::memcpy(&v, memory->Pixels() + 15 * memory->Pitch() + 31 * 4, 4);
    EXPECT_EQ(v, 0xFF000000u | (15 * 32 + 31));
}

TEST_F(SurfaceTest, AStagedLockBeyondTheLastLevelStagesTheSmallestLevel)
{
    display.RefuseDirectTextureLocks();
    const CPixelFormat format(kPixelFormatA8R8G8B8);
    CDirectDrawSurface texture(64, 32, &format, kSurfaceTexture | kSurfaceMipChain);
    ASSERT_EQ(texture.levels, 6u); // the last level is 2 x 1
    display.ClearCalls();
    // Level 9 is past the end and becomes level 5, which is 2x1. A staging copy sized for the
    // level asked for would not match the one it is loaded into.
    LockForWriting(texture, 9);
    const CHostCall staging = LastCreate();
    EXPECT_EQ(staging.Arg(3), 2u);
    EXPECT_EQ(staging.Arg(4), 1u);
    EXPECT_EQ(texture.width, 2u);
    EXPECT_EQ(texture.height, 1u);
    const u32 pixels[2] = {0xFF112233u, 0xFF445566u};
    std::memcpy(texture.PixelAddress(0, 0), pixels, sizeof pixels);
    UnlockImage(texture);
    // Both pixels reached the smallest level.
    IDirectDrawSurface4* level = texture.surface;
    for (int i = 0; i < 5; ++i)
    {
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface4* next = nullptr;
        ASSERT_EQ(level->GetAttachedSurface(&caps, &next), DD_OK);
        next->Release();
        level = next;
    }
    const CMemorySurface* memory = CMemorySurface::FromInterface(level);
    ASSERT_EQ(memory->Width(), 2u);
    u32 got[2] = {};
    std::memcpy(got, memory->Pixels(), sizeof got);
    EXPECT_EQ(got[0], pixels[0]);
    EXPECT_EQ(got[1], pixels[1]);
}

TEST_F(SurfaceTest, BusyLocksAreRepeatedAndLostOnesReported)
{
    const CPixelFormat format(kPixelFormatR5G6B5);
    CDirectDrawSurface surface(16, 16, &format, 0);
    display.ClearCalls();
    display.BusyLocks(3);
    LockForWriting(surface);
    EXPECT_EQ(display.Count("Lock"), 4u);
    UnlockImage(surface);

    // With -1 the host stays busy without end, so the retries have to be bounded for Lock to
    // return at all.
    display.BusyLocks(-1);
    surface.flags |= kImageLockWrite;
    try
    {
        surface.Lock(0);
        FAIL() << "a surface busy for ever is waited for without end";
    }
    catch (const Halcyte::CDirectDrawException& e)
    {
        EXPECT_STREQ(e.what(), "Direct Draw (DDERR_SURFACEBUSY) : CDirectDrawSurface::Lock\n");
    }
    // The lock failed, so there is nothing to unlock; only the request is withdrawn from the
    // flags.
    surface.flags &= kImageUnlockMask;
}

TEST_F(SurfaceTest, AFailedCreationKeepsNothing)
{
    // Each call after CreateSurface that fails leaves the object empty and
    // the new surface released.
    const char* const failing[] = {"QueryInterface", "Load", "GetSurfaceDesc"};
    const CPixelFormat format(kPixelFormatA8R8G8B8);
    for (const char* method : failing)
    {
        SCOPED_TRACE(method);
        // The last argument limits the failure to the texture's calls, and the count of 1 uses it
        // up within this round.
        display.Fail(method, DDERR_GENERIC, 1, "Texture");
        CDirectDrawSurface texture;
        EXPECT_THROW(texture.Initialize(16, 16, &format, kSurfaceTexture), Halcyte::CDirectDrawException);
        EXPECT_EQ(texture.surface, nullptr);
        EXPECT_EQ(texture.texture, nullptr);
    }
    ShutdownDirectX();
    EXPECT_TRUE(CMemoryDirectDraw::LiveObjects().empty()) << "a surface of a failed creation is still alive";
}

TEST_F(SurfaceTest, ALostSurfaceRaisesOnLock)
{
    const CPixelFormat format(kPixelFormatR5G6B5);
    CDirectDrawSurface surface(16, 16, &format, 0);
    display.LoseSurfaces();
    surface.flags |= kImageLockWrite;
    try
    {
        surface.Lock(0);
        FAIL();
    }
    catch (const Halcyte::CDirectDrawException& e)
    {
        EXPECT_STREQ(e.what(), "Direct Draw (DDERR_SURFACELOST) : CDirectDrawSurface::Lock\n");
        EXPECT_EQ(e.GetResult(), DDERR_SURFACELOST);
    }
    surface.flags &= kImageUnlockMask;
    surface.Restore();
    EXPECT_EQ(surface.surface->IsLost(), DD_OK);
}

TEST_F(SurfaceTest, ClearGoesToDirectDrawOrToSoftware)
{
    const CPixelFormat format(kPixelFormatR5G6B5);
    CDirectDrawSurface surface(32, 16, &format, 0);
    display.ClearCalls();
    Clear(&surface, CColor(0xFFFF0000));
    auto blits = display.CallsOf("Blt");
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].Arg(5), static_cast<u64>(DDBLT_COLORFILL | DDBLT_WAIT));
    EXPECT_EQ(blits[0].Arg(6), 0xF800u);
    EXPECT_EQ(blits[0].Arg(2), 32u); // the whole surface

    const CRect square(0, 0, 9, 9);
    Clear(&surface, &square, CColor(0xFF0000FF));
    blits = display.CallsOf("Blt");
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[1].Arg(0), 0u);
    EXPECT_EQ(blits[1].Arg(2), 10u); // right + 1
    EXPECT_EQ(blits[1].Arg(3), 10u); // bottom + 1

    // Locked: filled in software, DirectDraw not asked.
    surface.flags |= kImageLockOuter | kImageLockWrite;
    surface.Lock(0);
    display.ClearCalls();
    Clear(&surface, CColor(0));
    const CRect small(2, 3, 11, 12);
    Clear(&surface, &small, CColor(0xFF00FF00));
    EXPECT_EQ(display.Count("Blt"), 0u);
    EXPECT_EQ(Pixel16(surface, 2, 3), 0x07E0u);
    EXPECT_EQ(Pixel16(surface, 11, 12), 0x07E0u);
    // One pixel beyond the right edge 11 and one before the left edge 2 keep the earlier black, so
    // both edges are exact.
    EXPECT_EQ(Pixel16(surface, 12, 12), 0u);
    EXPECT_EQ(Pixel16(surface, 1, 3), 0u);
    UnlockImage(surface);
}

TEST_F(SurfaceTest, BlitByDirectDrawOrConvertingInSoftware)
{
    const CPixelFormat fast(kPixelFormatR5G6B5), wide(kPixelFormatX8R8G8B8);
    CDirectDrawSurface a(8, 8, &fast, 0), b(8, 8, &fast, 0), c(8, 8, &wide, 0);
    Clear(&a, CColor(0xFFFF0000));
    display.ClearCalls();
    Blit(&b, &a, DDBLT_WAIT);
    ASSERT_EQ(display.Count("Blt"), 1u);
    const CRect from(0, 0, 3, 3), to(4, 4, 7, 7);
    Blit(&b, &to, &a, &from, DDBLT_WAIT);
    const auto blits = display.CallsOf("Blt");
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[1].Arg(0), 4u);
    EXPECT_EQ(blits[1].Arg(2), 8u);

    // The destination locked: the source is converted into its format.
    LockForWriting(c);
    display.ClearCalls();
    Blit(&c, &a, DDBLT_WAIT);
    EXPECT_EQ(display.Count("Blt"), 0u);
    // Full red, 31 in five bits, becomes 31 << 3 = 0xF8: the low bits stay zero and are not filled
    // from the high ones. The mask drops the unused top byte.
    EXPECT_EQ(Pixel32(c, 5, 5) & 0xFFFFFF, 0xF80000u);
    // The rectangle form copies the part both rectangles share.
    Clear(&c, CColor(0));
    Clear(&b, CColor(0xFF0000FF));
    // The target is 4x4 from 6,6, but the source is 2x2 and the 8x8 surface ends after two more
    // pixels, so just columns and rows 6 and 7 are written.
    const CRect source(0, 0, 1, 1), target(6, 6, 9, 9);
    Blit(&c, &target, &b, &source, 0);
    EXPECT_EQ(Pixel32(c, 6, 6) & 0xFFFFFF, 0x0000F8u);
    EXPECT_EQ(Pixel32(c, 7, 7) & 0xFFFFFF, 0x0000F8u);
    EXPECT_EQ(Pixel32(c, 5, 6), 0u);
    UnlockImage(c);
}

TEST_F(SurfaceTest, AWrappedSurfaceIsNotReleased)
{
    DDSURFACEDESC2 d{};
    d.dwSize = kDDSurfaceDesc2Size;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = 20;
    d.dwHeight = 10;
    d.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface4* raw = nullptr;
    ASSERT_EQ(DirectDrawObject->CreateSurface(&d, &raw, nullptr), DD_OK);
    {
        // Wrapping an existing interface leaves kImageOwnsStorage unset, so Release drops the
        // pointer without giving up the reference that belongs to the caller.
        CDirectDrawSurface wrapped(raw);
        EXPECT_EQ(wrapped.flags, 0u);
        EXPECT_EQ(wrapped.width, 20u);
        EXPECT_EQ(wrapped.pitch, 20); // the desktop's 32 bits a pixel
        EXPECT_EQ(wrapped.format, CPixelFormat(kPixelFormatX8R8G8B8));
        wrapped.Release();
        EXPECT_EQ(wrapped.surface, nullptr);
    }
    // AddRef returns the new count: 2 means that one reference was left, the one from
    // CreateSurface. The two Release calls then bring it to 1 and to 0.
    EXPECT_EQ(raw->AddRef(), 2u); // still alive, still one reference of ours
    raw->Release();
    EXPECT_EQ(raw->Release(), 0u);
}

TEST_F(SurfaceTest, PitchComesFromTheSurface)
{
    // Padding makes the pitch differ from the width, 10 + 3 = 13 pixels, so code that steps
    // through rows by the width would be caught.
    display.pitchPadding = 3;
    const CPixelFormat format(kPixelFormatR5G6B5);
    CDirectDrawSurface surface(10, 4, &format, 0);
    EXPECT_EQ(surface.pitch, 13);
    LockForWriting(surface);
    EXPECT_EQ(surface.pitch, 13);
    UnlockImage(surface);
}

TEST_F(SurfaceTest, DeviceContextsWaitForTheSurface)
{
    const CPixelFormat format(kPixelFormatX8R8G8B8);
    CDirectDrawSurface surface(16, 8, &format, 0);
    display.ClearCalls();
    display.Fail("GetDC", DDERR_WASSTILLDRAWING, 2);
    HDC dc = surface.GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(display.Count("GetDC"), 3u);
    EXPECT_EQ(dc->width, 16u);
    EXPECT_EQ(dc->bitsPerPixel, 32u);
    surface.ReleaseDC(dc);
    EXPECT_THROW(surface.ReleaseDC(dc), Halcyte::CDirectDrawException);
}

TEST_F(SurfaceTest, PalettesOfTheFourDirectDrawSizes)
{
    CDirectDrawPalette palette;
    palette.Initialize(256);
    const auto creates = display.CallsOf("CreatePalette");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].Arg(0), static_cast<u64>(DDPCAPS_8BIT | DDPCAPS_ALLOW256));
    EXPECT_EQ(palette.width, 256u);
    EXPECT_EQ(palette.format, CPixelFormat(kPixelFormatX8B8G8R8));
    // Locking a palette opens its table and sends nothing; Unlock hands over all 256 entries in
    // one piece, though a single one was changed.
    palette.Lock(0);
    EXPECT_EQ(display.Count("SetEntries"), 0u);
    const u32 entry = 0x00332211; // red 0x11 in the low byte
    std::memcpy(palette.PixelAddress(7, 0), &entry, 4);
    palette.Unlock();
    const auto sets = display.CallsOf("SetEntries");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Arg(1), 0u);
    EXPECT_EQ(sets[0].Arg(2), 256u);
    ASSERT_EQ(sets[0].data.size(), 1024u);
    // Entry 7 starts at byte 7 * 4 = 28, and its low byte, the red, comes first.
    EXPECT_EQ(sets[0].data[28], 0x11);

    CDirectDrawPalette odd;
    odd.Initialize(3); // no DirectDraw palette of 3 entries: the table alone
    EXPECT_EQ(display.Count("CreatePalette"), 1u);
    EXPECT_EQ(odd.palette, nullptr);
    EXPECT_EQ(odd.width, 3u);

    const CPixelFormat indexed(kPixelFormatPalette8);
    CDirectDrawSurface surface(8, 8, &indexed, 0);
    EXPECT_NE(surface.palette.palette, nullptr);
    EXPECT_EQ(surface.palette.width, 256u);
    EXPECT_EQ(display.Count("SetPalette"), 1u);
}

TEST_F(SurfaceTest, NothingIsCreatedWithoutDirectDraw)
{
    ShutdownDirectX();
    const CPixelFormat format(kPixelFormatR5G6B5);
    // With no DirectDraw object the constructor leaves an empty surface instead of raising, and
    // Clear accepts such a surface.
    CDirectDrawSurface surface(8, 8, &format, 0);
    EXPECT_EQ(surface.surface, nullptr);
    EXPECT_EQ(surface.pitch, 0);
    Clear(&surface, CColor(0xFFFFFFFF)); // nothing to clear
}

namespace
{
// One format taken both ways: the DirectDraw description expected for it, and the format that
// description is read back as, kept apart since the two can differ in form.
struct FormatCase
{
    const char* name;
    u32 id;
    DWORD ddFlags;
    DWORD bits;       // dwRGBBitCount and its aliases
    DWORD red;        // and dwStencilBitDepth, dwLuminanceBitMask
    DWORD green;      // and dwZBitMask
    DWORD blue;       // and dwStencilBitMask
    DWORD alpha;
    DWORD fourCC;
    CPixelFormat back; // FromDDPixelFormat of it
};

// The depth rows fill the mask columns through their aliases: D24S8 has its 8 stencil bits under
// red, the depth mask under green and the stencil mask under blue. It is also the row whose way
// back is spelled out in bits, flags and masks instead of an id.
const FormatCase kFormatCases[] = {
    {"R5G6B5", kPixelFormatR5G6B5, DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0, 0, CPixelFormat(kPixelFormatR5G6B5)},
    {"A8R8G8B8", kPixelFormatA8R8G8B8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0,
     CPixelFormat(kPixelFormatA8R8G8B8)},
    {"D24S8", kPixelFormatD24S8, DDPF_ZBUFFER | DDPF_STENCILBUFFER, 24, 8, 0xFFFFFF00u, 0xFF, 0, 0,
     CPixelFormat(24, 0x208, 0, 0xFF, 0, 0, 0xFFFFFF00u)},
    {"Palette8", kPixelFormatPalette8, DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0, 0,
     CPixelFormat(kPixelFormatPalette8)},
    {"A8L8", kPixelFormatA8L8, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xFF, 0, 0, 0xFF00, 0,
     CPixelFormat(kPixelFormatA8L8)},
    {"D16", kPixelFormatD16, DDPF_ZBUFFER, 16, 0, 0xFFFF, 0, 0, 0, CPixelFormat(kPixelFormatD16)},
    {"Dxt1", kPixelFormatDxt1, DDPF_FOURCC, 0, 0, 0, 0, 0, 0x31545844u, CPixelFormat(kPixelFormatDxt1)},
};

class PixelFormats : public ::testing::TestWithParam<FormatCase>
{
};
} // namespace

TEST_P(PixelFormats, TranslateBothWays)
{
    const FormatCase& c = GetParam();
    const DDPIXELFORMAT p = ToDDPixelFormat(CPixelFormat(c.id));
    EXPECT_EQ(p.dwSize, 32u);
    EXPECT_EQ(p.dwFlags, c.ddFlags);
    EXPECT_EQ(p.dwRGBBitCount, c.bits);
    EXPECT_EQ(p.dwRBitMask, c.red);
    EXPECT_EQ(p.dwGBitMask, c.green);
    EXPECT_EQ(p.dwBBitMask, c.blue);
    EXPECT_EQ(p.dwRGBAlphaBitMask, c.alpha);
    EXPECT_EQ(p.dwFourCC, c.fourCC);
    EXPECT_EQ(FromDDPixelFormat(p), c.back);
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelFormats, ::testing::ValuesIn(kFormatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.name); });

TEST(PixelFormatsFromDirectDraw, DepthInTheAlphaMaskFromZPixels)
{
    DDPIXELFORMAT p{};
    p.dwFlags = DDPF_RGB | DDPF_ZPIXELS;
    p.dwRGBBitCount = 16;
    p.dwRBitMask = 0xF800;
    const CPixelFormat f = FromDDPixelFormat(p);
    EXPECT_EQ(f.flags, kPixelFormatRgb | kPixelFormatDepth);
    // No alpha mask was given, so 0xFFFF is not copied from the source; it covers the 16 bits of a
    // pixel.
    EXPECT_EQ(f.alphaMask, 0xFFFFu);
    p.dwFlags = DDPF_BUMPLUMINANCE;
    EXPECT_EQ(FromDDPixelFormat(p).flags, kPixelFormatBump | kPixelFormatLuminance);
}
