// The JPEG library over libjpeg-turbo. Every call decodes from the caller's
// buffer with a decompressor of its own, so nothing is kept between calls.
// libjpeg reports fatal errors through a callback that must not return: it
// jumps back to the call, which answers with an error code. The functions
// that set the jump point hold no object with a destructor.
#include "host/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace
{
struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    // The stream ran out before the last row: the memory source then
    // feeds an end marker and warns.
    bool cut;
};

[[noreturn]] void JumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings (a damaged stream that can still be decoded) are counted by the
// library and never printed; the premature end is remembered.
void DropMessage(j_common_ptr) {}

void NoteMessage(j_common_ptr info, int level)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    if (level < 0)
    {
        ++error->manager.num_warnings;
        if (error->manager.msg_code == JWRN_JPEG_EOF)
            error->cut = true;
    }
}

void InstallErrorManager(jpeg_common_struct* info, JpegError* error)
{
    info->err = jpeg_std_error(&error->manager);
    error->manager.error_exit = JumpOnError;
    error->manager.output_message = DropMessage;
    error->manager.emit_message = NoteMessage;
    error->cut = false;
}

// The 2 x 2 layout of three YCbCr components, chroma planes wider than 2
// samples (the library enlarges narrower ones another way).
bool PlanesLayout(const jpeg_decompress_struct& info)
{
    const jpeg_component_info* c = info.comp_info;
    return info.num_components == 3 && info.jpeg_color_space == JCS_YCbCr && c[0].h_samp_factor == 2 &&
           c[0].v_samp_factor == 2 && c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 &&
           c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1 && (info.image_width + 1) / 2 > 2;
}

// 16 luma and 8 chroma lines a call, straight into the caller's planes:
// the calls start at multiples of 16 rows, so their lines stay within
// JpegPlaneRows, and the library writes the blocks of the components'
// widths, within JpegPlaneStride.
bool ReadPlanes(jpeg_decompress_struct& info, IjlCoreProperties* p)
{
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW lines[3][16];
        JSAMPARRAY planes[3] = {lines[0], lines[1], lines[2]};
        const u32 first = info.output_scanline;
        for (int k = 0; k < 3; ++k)
        {
            const u32 count = k == 0 ? 16 : 8, top = k == 0 ? first : first / 2;
            for (u32 i = 0; i < count; ++i)
                lines[k][i] = p->planeBytes[k] + std::size_t(top + i) * p->planeStride[k];
        }
        if (jpeg_read_raw_data(&info, planes, 16) == 0)
            return false;
    }
    return true;
}

i32 Decode(IjlCoreProperties* p, i32 ioType)
{
    jpeg_decompress_struct info;
    JpegError error;
    InstallErrorManager(reinterpret_cast<jpeg_common_struct*>(&info), &error);
    jpeg_create_decompress(&info);
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        return kIjlErrorStream;
    }
    jpeg_mem_src(&info, p->jpegBytes, p->jpegSize);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return kIjlErrorStream;
    }
    p->jpegWidth = info.image_width;
    p->jpegHeight = info.image_height;
    p->jpegChannels = u32(info.num_components);
    if (ioType == kIjlReadParamsFromBuffer)
    {
        jpeg_destroy_decompress(&info);
        return kIjlOk;
    }
    // Only a destination of the stream's own size is written.
    if (info.image_width != p->dibWidth || info.image_height != p->dibHeight)
    {
        jpeg_destroy_decompress(&info);
        return kIjlErrorSize;
    }
    if (ioType == kIjlReadPlanesFromBuffer)
    {
        if (!PlanesLayout(info))
        {
            jpeg_destroy_decompress(&info);
            return kIjlErrorLayout;
        }
        info.raw_data_out = TRUE;
        jpeg_start_decompress(&info);
        if (!ReadPlanes(info, p))
            error.cut = true;
        p->jpegCut = error.cut ? 1u : 0u;
        jpeg_abort_decompress(&info);
        jpeg_destroy_decompress(&info);
        return kIjlOk;
    }
    info.out_color_space = p->dibColor == kIjlColorBgr ? JCS_EXT_BGR : JCS_EXT_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.output_width != p->dibWidth || info.output_height != p->dibHeight)
    {
        jpeg_destroy_decompress(&info);
        return kIjlErrorLayout;
    }
    const std::size_t stride = std::size_t(p->dibWidth) * 3 + p->dibPadBytes;
    while (info.output_scanline < info.output_height)
    {
        // Straight into the caller's rows, a few at a time.
        JSAMPROW rows[8];
        const u32 first = info.output_scanline;
        const u32 count = std::min<u32>(8, info.output_height - first);
        for (u32 i = 0; i < count; ++i)
            rows[i] = p->dibBytes + std::size_t(first + i) * stride;
        if (jpeg_read_scanlines(&info, rows, count) == 0)
        {
            error.cut = true;
            break;
        }
    }
    p->jpegCut = error.cut ? 1u : 0u;
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    return kIjlOk;
}

class CTurboJpeg final : public CHostJpeg
{
public:
    i32 Init(IjlCoreProperties*) override { return kIjlOk; }
    i32 Read(IjlCoreProperties* properties, i32 ioType) override
    {
        return Decode(properties, ioType);
    }
    i32 Free(IjlCoreProperties*) override { return kIjlOk; }
};

CTurboJpeg s_Turbo;

struct EncodeState
{
    jpeg_compress_struct info;
    JpegError error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

bool Encode(EncodeState* s, const u8* pixels, u32 width, u32 height, u32 channels, u32 rowBytes, i32 quality)
{
    InstallErrorManager(reinterpret_cast<jpeg_common_struct*>(&s->info), &s->error);
    jpeg_create_compress(&s->info);
    if (setjmp(s->error.jump))
    {
        jpeg_destroy_compress(&s->info);
        return false;
    }
    jpeg_mem_dest(&s->info, &s->buffer, &s->size);
    s->info.image_width = width;
    s->info.image_height = height;
    s->info.input_components = int(channels);
    s->info.in_color_space = channels == 3 ? JCS_EXT_BGR : channels == 4 ? JCS_CMYK : JCS_GRAYSCALE;
    jpeg_set_defaults(&s->info);
    jpeg_set_quality(&s->info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&s->info, TRUE);
    while (s->info.next_scanline < s->info.image_height)
    {
        JSAMPROW row = const_cast<u8*>(pixels) + std::size_t(s->info.next_scanline) * rowBytes;
        jpeg_write_scanlines(&s->info, &row, 1);
    }
    jpeg_finish_compress(&s->info);
    jpeg_destroy_compress(&s->info);
    return true;
}
} // namespace

CHostJpeg* GetRealHostJpeg()
{
    return &s_Turbo;
}

bool HostEncodeJpeg(const u8* pixels, u32 width, u32 height, u32 channels, u32 rowBytes, i32 quality,
                    std::vector<u8>& out)
{
    out.clear();
    if (!pixels || width == 0 || height == 0 || width > 65500 || height > 65500 ||
        (channels != 1 && channels != 3 && channels != 4) || rowBytes < width * channels)
        return false;
    EncodeState* state = new EncodeState;
    const bool ok = Encode(state, pixels, width, height, channels, rowBytes, quality);
    if (ok && state->buffer)
        out.assign(state->buffer, state->buffer + state->size);
    std::free(state->buffer);
    delete state;
    return ok && !out.empty();
}
