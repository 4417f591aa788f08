/*
 * Encodes samples pulled from a callback into an Ogg Vorbis file held in memory. Vorbis turns
 * blocks of samples into packets, the Ogg stream gathers packets into pages, and the flush lambda
 * appends finished pages to the result.
 */
#include "hsound/OggEncoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

std::string EncodeOggVorbis(u32 frames, u32 rate, int channels, float quality, const OggSampleSource& sample)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // Even after a refusal the info structure must be cleared.
    if (vorbis_encode_init_vbr(&info, channels, static_cast<long>(rate), quality) != 0)
    {
        vorbis_info_clear(&info);
        return {};
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    std::string out;
    ogg_page page;
    // With `all`, unfilled pages are forced out too; otherwise only pages that are ready.
    auto flush = [&](bool all)
    {
        while (all ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
        {
            out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
            out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
        }
    };
    ogg_packet header, commentPacket, codebook;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebook);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebook);
    // Forcing the three headers out makes the audio start on a fresh page, as Vorbis in Ogg
    // requires.
    flush(true);
    constexpr u32 kChunk = 1024;
    // For 2500 frames the writes are 1024, 1024, 452 and then 0.
    for (u32 at = 0;; at += kChunk)
    {
        // An empty write after the last frames ends the stream.
        const u32 n = at >= frames ? 0 : std::min(kChunk, frames - at);
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (u32 i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = sample(at + i, c);
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        // One write may complete no block or several, so blocks and their packets are drained each
        // time.
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                flush(false);
            }
        }
        if (n == 0)
            break;
    }
    flush(true);
    // Torn down in reverse, as the block and the coder state depend on the info structure.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
