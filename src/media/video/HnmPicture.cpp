// The picture half of the frame step: the output format and the picture
// buffers, the JPEG and XviD decoders, and for each frame its "IX", "JP" or
// "XV" picture decoded and put into the output (a locked DirectDraw surface
// in mode 0, memory in modes 1 and 2), at the video's size or enlarged from
// 640 x 480 to 800 x 600 or 1024 x 768, with the optional alpha mask.
//
// A damaged picture or mask is skipped with one trace line a video: the
// output keeps the last picture. No decoder writes outside the buffer it is
// given: JPEG and XviD pictures of another size than the video's are refused.
#include "media/video/HnmPlayer.h"

#include "graphics/PixelConvert.h"
#include "host/DirectDraw.h"
#include "media/ix/Ix.h"
#include "media/pixels/Upscale.h"
#include "platform/Trace.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
struct OutputFormat
{
    i32 depth;
    u32 bytes, red, green, blue, redBits, greenBits, blueBits;
};

constexpr OutputFormat kOutputFormats[] = {
    {15, 2, 0x7C00, 0x03E0, 0x001F, 5, 5, 5},
    {16, 2, 0xF800, 0x07E0, 0x001F, 5, 6, 5},
    {32, 4, 0xFF0000, 0x00FF00, 0x0000FF, 8, 8, 8},
};

// The runs of an "AL" mask cover width x height pixels exactly, every alpha
// 0 to 31: only such a mask is used.
bool MaskCovers(const u8* runs, u32 bytes, u32 width, u32 height)
{
    const u64 pixels = u64(width) * height;
    u64 covered = 0;
    for (u32 i = 0; i + 1 < bytes && covered < pixels; i += 2)
    {
        if (runs[i + 1] > 31)
            return false;
        covered += u32(runs[i]) + 1;
    }
    return covered == pixels;
}

PixelConverter Rgb24ConverterFor(u32 greenBits)
{
    switch (greenBits)
    {
    case 5:
        return ConvertRgb24To555Mmx;
    case 6:
        return ConvertRgb24To565Mmx;
    default:
        return ConvertRgb24To32Mmx;
    }
}

int XvidCspFor(u32 greenBits)
{
    switch (greenBits)
    {
    case 5:
        return XVID_CSP_RGB555;
    case 6:
        return XVID_CSP_RGB565;
    default:
        return XVID_CSP_BGRA;
    }
}
} // namespace

bool CHnmPlayer::Scaled() const
{
    // Only a 640-wide picture is enlarged, and only when its enlarged rows
    // fit the output: 480 rows or fewer.
    return m_ScaledWidth != 0 && m_Width == 640 && m_Height <= 480;
}

void CHnmPlayer::SetIxOutputMode()
{
    if (m_GreenBits == 5)
        IxSetOutput555(int(m_Width), int(m_Height));
    else if (m_GreenBits == 6)
        IxSetOutput565(int(m_Width), int(m_Height));
    else
        IxSetOutput32(int(m_Width), int(m_Height));
}

void CHnmPlayer::FreePictureBuffers()
{
    m_BufferA.reset();
    m_BufferB.reset();
    m_BufferW.reset();
    m_CurrentBuffer = nullptr;
    m_BufferPixelBytes = 0;
    m_JpegScratch.clear();
    m_JpegScratch.shrink_to_fit();
    m_JpegPlanes.clear();
    m_JpegPlanes.shrink_to_fit();
}

bool CHnmPlayer::AllocatePictureBuffers()
{
    const bool remake = m_BufferPixelBytes != m_BytesPerPixel;
    const std::size_t bytes = std::size_t(m_Width) * m_Height * m_BytesPerPixel;
    auto make = [&](std::unique_ptr<u8[]>& buffer, std::size_t size) {
        if (!buffer || remake)
            buffer.reset(new (std::nothrow) u8[std::max<std::size_t>(size, 1)]);
        return buffer != nullptr;
    };
    bool ok = true;
    if (!Scaled())
    {
        m_OutputWidth = m_Width;
        m_OutputHeight = m_Height;
        ok = make(m_BufferB, bytes);
    }
    else
    {
        // The work buffer holds the picture at the video's size; the
        // enlarger writes the output.
        ok = make(m_BufferW, bytes);
    }
    m_CurrentBuffer = m_BufferB.get();
    if (!make(m_BufferA, bytes))
    {
        m_BufferB.reset();
        m_BufferW.reset();
        m_CurrentBuffer = nullptr;
        m_BufferPixelBytes = 0;
        return false;
    }
    if (!ok)
        return false;
    std::memset(m_BufferA.get(), 0, bytes);
    m_BufferPixelBytes = m_BytesPerPixel;
    return true;
}

i32 CHnmPlayer::SetOutputFormat(i32 depth)
{
    if (!IsOpen())
        return Fail(kHnmErrOpen);
    // Whatever the depth (the buffers, the JPEG scratch, the XviD planes and
    // the movie's frame image all take the header's size): a size past the
    // players' limit fails the Open before anything is allocated.
    if (m_Width > kHnmMaxSide || m_Height > kHnmMaxSide)
    {
        DebugTrace("Erreur( CHnmPlayer \\ SetOutputFormat ) : %s : a picture of %u x %u, over %u a side (%d)\n",
                   m_Path.c_str(), m_Width, m_Height, kHnmMaxSide, kHnmErrMemory);
        return Fail(kHnmErrMemory);
    }
    const OutputFormat* format = nullptr;
    for (const OutputFormat& f : kOutputFormats)
        if (f.depth == depth)
            format = &f;
    if (!format)
        return depth == 0 ? kHnmErrArgument : Fail(kHnmErrArgument);
    std::lock_guard guard(m_PictureLock);
    m_LastError = kHnmOk;
    m_BytesPerPixel = format->bytes;
    m_RedMask = format->red, m_GreenMask = format->green, m_BlueMask = format->blue;
    m_RedBits = format->redBits, m_GreenBits = format->greenBits, m_BlueBits = format->blueBits;
    SetIxOutputMode();
    if (!AllocatePictureBuffers())
        m_LastError = kHnmErrMemory;
    return m_LastError;
}

bool CHnmPlayer::CreateXvidDecoder(bool useExtensions)
{
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    init.cpu_flags = useExtensions ? 0 : XVID_CPU_FORCE;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    xvid_dec_create_t create{};
    create.version = XVID_VERSION;
    create.width = 0;
    create.height = 0;
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) < 0)
    {
        m_Xvid = nullptr;
        m_XvidReady = 0;
        return false;
    }
    m_Xvid = create.handle;
    m_XvidReady = 1;
    m_XvidImage = xvid_image_t{};
    m_XvidWidth = m_XvidHeight = 0;
    return true;
}

// The player's planes for a stream of the video's size (none for another).
void CHnmPlayer::MakeXvidPlanes()
{
    if (m_XvidWidth != i32(m_Width) || m_XvidHeight != i32(m_Height) || m_Width == 0 || m_Height == 0)
    {
        m_XvidPlanes.clear();
        m_XvidImage = xvid_image_t{};
        return;
    }
    const int y = int(m_Width), c = int((m_Width + 1) / 2);
    const std::size_t ySize = std::size_t(y) * m_Height, cSize = std::size_t(c) * ((m_Height + 1) / 2);
    m_XvidPlaneStride[0] = y;
    m_XvidPlaneStride[1] = m_XvidPlaneStride[2] = c;
    m_XvidPlaneOffset[0] = 0;
    m_XvidPlaneOffset[1] = ySize;
    m_XvidPlaneOffset[2] = ySize + cSize;
    m_XvidPlanes.assign(ySize + 2 * cSize, 0);
}

void CHnmPlayer::DestroyXvidDecoder()
{
    if (m_Xvid)
        xvid_decore(m_Xvid, XVID_DEC_DESTROY, nullptr, nullptr);
    m_Xvid = nullptr;
    m_XvidReady = 0;
    m_XvidImage = xvid_image_t{};
    m_XvidPlanes.clear();
    m_XvidWidth = m_XvidHeight = 0;
}

bool CHnmPlayer::DecodeXvidFrame(const u8* bitstream, void* output, u32 length, u32 pitch)
{
    if (!m_Xvid || !bitstream || length == 0)
        return false;
    // A chunk may begin with the stream's VOL header: the decoder reads it
    // and returns, and the picture follows in the same chunk.
    const u8* at = bitstream;
    i64 left = length;
    for (int pass = 0; pass < 4 && left > 0; ++pass)
    {
        xvid_dec_frame_t frame{};
        frame.version = XVID_VERSION;
        frame.bitstream = const_cast<u8*>(at);
        frame.length = int(left);
        // Into a caller's buffer only once the stream's size is known to be
        // the video's; else into the decoder's own planes.
        const bool intoOutput = output && m_XvidWidth == i32(m_Width) && m_XvidHeight == i32(m_Height);
        if (intoOutput)
        {
            frame.output.csp = XvidCspFor(m_GreenBits);
            frame.output.plane[0] = output;
            frame.output.stride[0] = int(pitch);
        }
        else if (!output && m_XvidWidth == i32(m_Width) && m_XvidHeight == i32(m_Height) && m_XvidPlanes.size())
        {
            // This xvidcore does not hand its internal pictures back: the
            // player keeps planes of its own, 4:2:0 at the video's size.
            frame.output.csp = XVID_CSP_PLANAR;
            for (int k = 0; k < 3; ++k)
            {
                frame.output.plane[k] = m_XvidPlanes.data() + m_XvidPlaneOffset[k];
                frame.output.stride[k] = m_XvidPlaneStride[k];
            }
        }
        else
        {
            frame.output.csp = XVID_CSP_NULL;
        }
        xvid_dec_stats_t stats{};
        stats.version = XVID_VERSION;
        const int used = xvid_decore(m_Xvid, XVID_DEC_DECODE, &frame, &stats);
        if (used <= 0)
            return false;
        at += used;
        left -= used;
        if (stats.type == XVID_TYPE_VOL)
        {
            m_XvidWidth = stats.data.vol.width;
            m_XvidHeight = stats.data.vol.height;
            MakeXvidPlanes();
            continue;
        }
        if (stats.type <= 0)
            continue;
        if (!output)
        {
            // The planes hold a picture the movie may convert only when it has
            // the video's size.
            if (frame.output.csp == XVID_CSP_PLANAR)
                m_XvidImage = frame.output;
            else
                m_XvidImage = xvid_image_t{};
            return m_XvidImage.plane[0] != nullptr;
        }
        return intoOutput;
    }
    return false;
}

bool CHnmPlayer::DecodeJpegFrame(const u8* data, u8* output, u32 size)
{
    if (!m_JpegReady || !data || !output)
        return false;
    m_Jpeg.jpegBytes = data;
    m_Jpeg.jpegSize = size;
    if (ijlRead(&m_Jpeg, kIjlReadParamsFromBuffer) != kIjlOk)
        return false;
    // Only at the video's size: the library refuses a picture of another.
    m_Jpeg.dibBytes = output;
    m_Jpeg.dibWidth = m_Width;
    m_Jpeg.dibHeight = m_Height;
    m_Jpeg.dibChannels = 3;
    m_Jpeg.dibColor = m_JpegColourOrder ? kIjlColorRgb : kIjlColorBgr;
    m_Jpeg.dibPadBytes = 0;
    return ijlRead(&m_Jpeg, kIjlReadImageFromBuffer) == kIjlOk;
}

// The decoded planes of a JPEG of the video's size into m_JpegPlanes: the
// library's result (kIjlErrorLayout for a JPEG of another layout).
i32 CHnmPlayer::DecodeJpegPlanes(const u8* data, u32 size)
{
    if (!m_JpegReady || !data)
        return kIjlErrorPointer;
    m_Jpeg.jpegBytes = data;
    m_Jpeg.jpegSize = size;
    m_Jpeg.dibBytes = nullptr;
    m_Jpeg.dibWidth = m_Width;
    m_Jpeg.dibHeight = m_Height;
    std::size_t bytes = 0;
    for (int k = 0; k < 3; ++k)
    {
        m_JpegPlaneStride[k] = JpegPlaneStride(m_Width, k);
        m_JpegPlaneOffset[k] = bytes;
        bytes += std::size_t(m_JpegPlaneStride[k]) * JpegPlaneRows(m_Height, k);
    }
    if (m_JpegPlanes.size() != bytes)
        m_JpegPlanes.assign(bytes, 0);
    for (int k = 0; k < 3; ++k)
    {
        m_Jpeg.planeBytes[k] = m_JpegPlanes.data() + m_JpegPlaneOffset[k];
        m_Jpeg.planeStride[k] = m_JpegPlaneStride[k];
    }
    return ijlRead(&m_Jpeg, kIjlReadPlanesFromBuffer);
}

// A JPEG decoded into scratch, then converted into `output` in the output's
// format, `pitch` pixels a row.
bool CHnmPlayer::ConvertJpeg(const u8* data, u32 size, void* output, u32 pitch)
{
    m_JpegScratch.resize(std::size_t(m_Width) * m_Height * 3);
    if (!DecodeJpegFrame(data, m_JpegScratch.data(), size))
        return false;
    Rgb24ConverterFor(m_GreenBits)(m_JpegScratch.data(), output, m_Width, m_Height, i32(pitch));
    return true;
}

void CHnmPlayer::BlendAlpha(const void* picture, void* background, const u8* mask, u32 width, u32 height, u32 pitch)
{
    if (m_BytesPerPixel == 2)
        BlendAlphaRuns16(static_cast<const u16*>(picture), static_cast<u16*>(background), mask, width, height, pitch);
    else if (m_BytesPerPixel == 4)
        BlendAlphaRuns32MMX(static_cast<const u32*>(picture), static_cast<u32*>(background), mask, width, height,
                            pitch);
}

void CHnmPlayer::BuildAlphaTables()
{
    if (m_GreenBits == 5)
        FillAlphaBlendTables(15);
    else if (m_GreenBits == 6)
        FillAlphaBlendTables(16);
}

void CHnmPlayer::TracePicture(const char* what, i32 frame)
{
    if (m_PictureTraced)
        return;
    m_PictureTraced = 1;
    DebugTrace("Erreur( CHnmPlayer \\ DecodeFrame ) : %s : frame %d : %s\n", m_Path.c_str(), frame, what);
}

void CHnmPlayer::ScaleInto(const u8* source, void* destination, u32 pitch)
{
    using Upscaler = void (*)(const void*, void*, u32, u32);
    const bool wide = m_ScaledWidth == 1024;
    Upscaler scale = m_GreenBits == 5   ? (wide ? Upscale555To1024MMX : Upscale555To800MMX)
                     : m_GreenBits == 6 ? (wide ? Upscale565To1024MMX : Upscale565To800MMX)
                                        : (wide ? Upscale32To1024MMX : Upscale32To800MMX);
    scale(source, destination, m_Height, pitch);
}

IDirectDrawSurface4* CHnmPlayer::LockSurface(bool scaled, u8** pixels, u32* pitch)
{
    auto* surface = static_cast<IDirectDrawSurface4*>(m_Target);
    if (!surface)
        return nullptr;
    DDSURFACEDESC2 desc{};
    desc.dwSize = kDDSurfaceDesc2Size;
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT | (scaled ? 0 : DDLOCK_WRITEONLY), nullptr) != DD_OK ||
        !desc.lpSurface)
        return nullptr;
    *pixels = static_cast<u8*>(desc.lpSurface);
    *pitch = u32(desc.lPitch > 0 ? desc.lPitch : 0);
    // The clip area is the surface, so the copy never leaves it.
    m_Blit.clipLeft = 0;
    m_Blit.clipTop = 0;
    m_Blit.clipRight = i32(desc.dwWidth);
    m_Blit.clipBottom = i32(desc.dwHeight);
    return surface;
}

// Mode 0, not scaled: the picture at the player's position, clipped to the
// surface.
void CHnmPlayer::CopyToSurface(const u8* picture)
{
    u8* pixels = nullptr;
    u32 pitch = 0;
    IDirectDrawSurface4* surface = LockSurface(false, &pixels, &pitch);
    if (!surface)
        return;
    m_Blit.pixels = picture;
    m_Blit.sourceWidth = i32(m_Width);
    m_Blit.sourceHeight = i32(m_Height);
    m_Blit.destPitch = i32(pitch / m_BytesPerPixel);
    m_Blit.sourceX = 0;
    m_Blit.sourceY = 0;
    m_Blit.width = i32(m_Width);
    m_Blit.height = i32(m_Height);
    if (m_BytesPerPixel == 4)
        CopyClippedRect32(m_Blit, m_PositionX, m_PositionY, pixels);
    else
        CopyClippedRect16(m_Blit, m_PositionX, m_PositionY, pixels);
    surface->Unlock(nullptr);
}

// Scaled output: W, the picture at the video's size, enlarged into the
// surface (whose pitch is in bytes) or the target memory.
void CHnmPlayer::ScaleOut()
{
    if (m_OutputMode == kHnmOutputSurface)
    {
        u8* pixels = nullptr;
        u32 pitch = 0;
        if (IDirectDrawSurface4* surface = LockSurface(true, &pixels, &pitch))
        {
            ScaleInto(m_BufferW.get(), pixels, pitch / m_BytesPerPixel);
            surface->Unlock(nullptr);
        }
    }
    else if (m_Target)
    {
        ScaleInto(m_BufferW.get(), m_Target, m_OutputWidth);
    }
}

void CHnmPlayer::OutputIx(const u8* data, u32 size, const u8* mask)
{
    const std::size_t bytes = std::size_t(m_Width) * m_Height * m_BytesPerPixel;
    if (Scaled())
    {
        if (!IxDecodeFrame(data, size, m_BufferA.get(), m_BufferW.get()))
            return TracePicture("damaged IX picture", m_StepFrame);
        std::memcpy(m_BufferA.get(), m_BufferW.get(), bytes);
        ScaleOut();
        return;
    }
    u8* other = m_CurrentBuffer == m_BufferB.get() ? m_BufferA.get() : m_BufferB.get();
    if (!IxDecodeFrame(data, size, other, m_CurrentBuffer))
        return TracePicture("damaged IX picture", m_StepFrame);
    m_LastPicture = EPicture::Ix;
    if (m_OutputMode == kHnmOutputSurface)
    {
        CopyToSurface(m_CurrentBuffer);
    }
    else if (m_Target)
    {
        if (mask && m_AlphaCallback)
        {
            // The background under the picture, then the picture through the
            // mask, and the callback shown the result.
            u32 backgroundPitch = 0;
            const auto* background = static_cast<const u8*>(m_AlphaCallback(0, nullptr, &backgroundPitch, m_User));
            auto* out = static_cast<u8*>(m_Target);
            const std::size_t row = std::size_t(m_Width) * m_BytesPerPixel;
            for (u32 y = 0; background && y < m_Height; ++y)
                std::memcpy(out + y * row, background + std::size_t(y) * backgroundPitch * m_BytesPerPixel, row);
            BlendAlpha(m_CurrentBuffer, m_Target, mask, m_Width, m_Height, m_Width);
            u32 pitch = m_Width;
            m_AlphaCallback(1, m_Target, &pitch, m_User);
        }
        else
        {
            std::memcpy(m_Target, m_CurrentBuffer, bytes);
        }
    }
    m_CurrentBuffer = other;
}

void CHnmPlayer::OutputJpeg(const u8* data, u32 size)
{
    const std::size_t bytes = std::size_t(m_Width) * m_Height * m_BytesPerPixel;
    if (Scaled())
    {
        if (!ConvertJpeg(data, size, m_BufferW.get(), m_Width))
            return TracePicture("damaged JP picture", m_StepFrame);
        if (m_OutputMode == kHnmOutputSurface)
            std::memcpy(m_BufferA.get(), m_BufferW.get(), bytes);
        ScaleOut();
        return;
    }
    if (m_OutputMode == kHnmOutputMemory)
    {
        // The movie's road: the planes, which the movie converts while
        // drawing; or 3-byte pixels straight into the target, which holds
        // width x height x 4 bytes.
        if (!m_Target)
            return;
        if (m_JpegPlanesWanted)
        {
            const i32 planes = DecodeJpegPlanes(data, size);
            if (planes == kIjlOk)
            {
                m_LastPicture = EPicture::JpegPlanes;
                return;
            }
            if (planes != kIjlErrorLayout)
                return TracePicture("damaged JP picture", m_StepFrame);
        }
        if (DecodeJpegFrame(data, static_cast<u8*>(m_Target), size))
            m_LastPicture = EPicture::Jpeg;
        else
            TracePicture("damaged JP picture", m_StepFrame);
        return;
    }
    u8* into = m_OutputMode == kHnmOutputSurface ? m_CurrentBuffer : static_cast<u8*>(m_Target);
    if (!into || !ConvertJpeg(data, size, into, m_Width))
        return TracePicture("damaged JP picture", m_StepFrame);
    if (m_OutputMode == kHnmOutputSurface)
        CopyToSurface(m_CurrentBuffer);
}

void CHnmPlayer::OutputXvid(const u8* data, u32 size)
{
    const bool scaled = Scaled();
    if (!scaled && m_OutputMode == kHnmOutputMemory)
    {
        // The movie's road: the picture stays in the planes.
        if (DecodeXvidFrame(data, nullptr, size, 0))
            m_LastPicture = EPicture::Xvid;
        return;
    }
    // Elsewhere the picture is decoded in the output's format into the
    // buffer that is copied or enlarged (the window's memory itself in mode 1).
    u8* into = scaled                                 ? m_BufferW.get()
               : m_OutputMode == kHnmOutputSurface ? m_CurrentBuffer
                                                   : static_cast<u8*>(m_Target);
    if (!into || !DecodeXvidFrame(data, into, size, m_Width * m_BytesPerPixel))
        return;
    if (scaled)
    {
        if (m_OutputMode == kHnmOutputSurface)
            std::memcpy(m_BufferA.get(), m_BufferW.get(), std::size_t(m_Width) * m_Height * m_BytesPerPixel);
        ScaleOut();
    }
    else if (m_OutputMode == kHnmOutputSurface)
    {
        CopyToSurface(m_CurrentBuffer);
    }
}

i32 CHnmPlayer::OutputPicture(HnmFrameSlot* slot)
{
    u32 size = 0, maskSize = 0;
    const u8* mask = nullptr;
    if (m_AlphaCallback)
    {
        mask = FindChunk(slot, "AL", &maskSize, 0);
        if (mask && !MaskCovers(mask, maskSize, m_Width, m_Height))
        {
            TracePicture("damaged AL mask", m_StepFrame);
            mask = nullptr;
        }
    }
    std::lock_guard guard(m_PictureLock);
    if (const u8* ix = FindChunk(slot, "IX", &size, 0))
    {
        // Without an output depth there are no buffers to decode into.
        if (m_BufferA && (Scaled() ? m_BufferW != nullptr : m_CurrentBuffer != nullptr))
            OutputIx(ix, size, mask);
        return kHnmOk;
    }
    if (const u8* jp = FindChunk(slot, "JP", &size, 0))
    {
        if (m_BufferA || (!Scaled() && m_OutputMode == kHnmOutputMemory))
            OutputJpeg(jp, size);
        return kHnmOk;
    }
    if (const u8* xv = FindChunk(slot, "XV", &size, 0))
    {
        if (m_BufferA || (!Scaled() && m_OutputMode == kHnmOutputMemory))
            OutputXvid(xv, size);
        return kHnmOk;
    }
    return kHnmErrNoPicture;
}
