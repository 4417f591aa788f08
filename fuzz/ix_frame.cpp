// IX frames on any bytes: three output formats, pictures of 8, 24, 32 or 320
// pixels a side (at 320 an input's coefficients can take the nibble reader
// through several refills), both frame kinds. The first bytes choose the
// format, the size and how the header is made: taken as it stands from the
// input, or built from stream lengths so that most inputs reach the block
// trees. Pixels are read and written only inside the two pictures (each
// exactly its size), and a failed inter frame ends with the previous
// picture's last block.
#include "SeedCheck.h"
#include "media/ix/Ix.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (size < 6)
        return 0;
    const u8 setup = data[0];
    const int format = setup % 3;
    static const int kSides[4] = {8, 24, 32, 320};
    const int width = kSides[(setup >> 2) & 3];
    const int height = kSides[(setup >> 4) & 3];
    const bool rawHeader = (setup & 0x40) != 0;
    const bool key = (setup & 0x80) != 0;

    std::vector<u8> payload;
    if (rawHeader)
        payload.assign(data + 1, data + size);
    else
    {
        // Quality, then the lengths of the bit, word and index streams; the
        // rest of the input is the streams' bytes.
        const std::size_t body = size - 5;
        const std::size_t bits = std::min<std::size_t>(4u * data[2], body);
        const std::size_t words = std::min<std::size_t>(2u * data[3], body - bits);
        const std::size_t indexes = std::min<std::size_t>(3u * data[4], body - bits - words);
        const u32 quality = key ? u32(-(1 + data[1] % 100)) : u32(data[1] % 101);
        const u32 fields[6] = {quality,
                               24,
                               u32(24 + bits),
                               u32(24 + bits + words),
                               u32(24 + bits + words + indexes),
                               u32(24 + body)};
        payload.resize(24);
        for (int f = 0; f < 6; ++f)
            for (int i = 0; i < 4; ++i)
                payload[std::size_t(4 * f + i)] = u8(fields[f] >> (8 * i));
        payload.insert(payload.end(), data + 5, data + size);
    }

    CIxDecoder decoder;
    const bool configured = format == kIxFormat555   ? decoder.SetOutput555(width, height)
                            : format == kIxFormat565 ? decoder.SetOutput565(width, height)
                                                     : decoder.SetOutput32(width, height);
    if (!configured)
        __builtin_trap();
    std::vector<u8> previous(decoder.PictureBytes());
    for (std::size_t i = 0; i < previous.size(); ++i)
        previous[i] = u8(i * 7 + 3);
    std::vector<u8> output(decoder.PictureBytes(), 0x5A);
    // An exact copy of the payload, so that a read past its end is seen.
    std::vector<u8> exact(payload);
    const bool good = decoder.DecodeFrame(exact.data(), exact.size(), previous.data(), output.data());
    if (good)
        FuzzInputRead();
    const bool inter = exact.size() < 4 || (exact[3] & 0x80) == 0;
    if (!good && inter)
    {
        const std::size_t row = decoder.Pitch(), block = 8 * std::size_t(decoder.BytesPerPixel());
        for (int y = height - 8; y < height; ++y)
            if (std::memcmp(output.data() + std::size_t(y) * row + row - block,
                            previous.data() + std::size_t(y) * row + row - block, block) != 0)
                __builtin_trap();
    }
    return 0;
}
