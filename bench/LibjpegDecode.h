#pragma once
// libjpeg-turbo decoding a JPEG held in memory on its own, the peer of the
// engine's decoders in the benchmarks: every row into `pixels`, `rowBytes`
// apart, in the library's output colour space `space`.
#include <jpeglib.h>

#include <cstddef>
#include <vector>

inline void LibjpegDecode(const std::vector<unsigned char>& jpeg, J_COLOR_SPACE space, std::size_t rowBytes,
                          unsigned char* pixels)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), jpeg.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = space;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = pixels + std::size_t(info.output_scanline) * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}
