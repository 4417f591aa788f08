// The IX encoder, checked through the decoder: what decoding a payload
// rebuilds, in each output format, against the picture that was coded.
#include "media/ix/IxEncoder.h"
#include "media/ix/Ix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
u32 Rgb(int r, int g, int b)
{
    auto c = [](int v) { return u32(v < 0 ? 0 : v > 255 ? 255 : v); };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

using Painter = std::function<u32(int x, int y)>;

std::vector<u32> Paint(int w, int h, const Painter& paint)
{
    std::vector<u32> p(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[std::size_t(y) * w + x] = paint(x, y);
    return p;
}

// A scene of smooth and sharp parts: gradients, a disc, a bar of saturated
// colours and a patch of noise; `t` moves the disc and the bar.
u32 Scene(int x, int y, int t = 0)
{
    u32 noise = (u32(x) * 73856093u) ^ (u32(y) * 19349663u);
    noise ^= noise >> 13;
    noise *= 0x5bd1e995u;
    noise ^= noise >> 15;
    if (std::hypot(x - 20.0 - 2 * t, y - 22.0 + t) < 11.0)
        return Rgb(240, 200 - 4 * x, 30);
    if (y >= 36 && y < 44)
    {
        static const u32 kBar[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                   0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF};
        return kBar[((x + 3 * t) / 8) & 7];
    }
    if (x >= 48 && y < 16)
        return Rgb(100 + int(noise & 63), 90 + int((noise >> 8) & 63), 120 + int((noise >> 16) & 63));
    return Rgb(30 + x * 3, 50 + y * 3, 200 - x - y);
}

// The three outputs, widened back to 8 bits a channel for comparison.
struct Format
{
    const char* name;
    int format;
    // The least PSNR (dB, over red, green and blue) of a round trip at
    // quality 75 against the coded picture (the scene's saturated bars and
    // noise keep it near 28 to 31 dB).
    double minPsnr;
};

const Format kFormats[] = {
    {"Rgb32", kIxFormat32, 27.0},
    {"Rgb565", kIxFormat565, 26.5},
    {"Rgb555", kIxFormat555, 26.5},
};

void SetOutput(CIxDecoder& d, int format, int w, int h)
{
    if (format == kIxFormat555)
        ASSERT_TRUE(d.SetOutput555(w, h));
    else if (format == kIxFormat565)
        ASSERT_TRUE(d.SetOutput565(w, h));
    else
        ASSERT_TRUE(d.SetOutput32(w, h));
}

// A decoded picture, widened to 0x00RRGGBB.
std::vector<u32> Widen(int format, const std::vector<u8>& bytes, std::size_t pixels)
{
    std::vector<u32> out(pixels);
    for (std::size_t i = 0; i < pixels; ++i)
    {
        if (format == kIxFormat32)
        {
            std::memcpy(&out[i], &bytes[4 * i], 4);
            out[i] &= 0xFFFFFF;
            continue;
        }
        const u32 p = u32(bytes[2 * i]) | (u32(bytes[2 * i + 1]) << 8);
        auto five = [](u32 v) { return int((v << 3) | (v >> 2)); };
        if (format == kIxFormat565)
            out[i] =
                Rgb(five((p >> 11) & 31), int((((p >> 5) & 63) << 2) | (((p >> 5) & 63) >> 4)), five(p & 31));
        else
            out[i] = Rgb(five((p >> 10) & 31), five((p >> 5) & 31), five(p & 31));
    }
    return out;
}

double Psnr(const std::vector<u32>& a, const std::vector<u32>& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
        {
            const double d = double(int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255));
            sum += d * d;
        }
    const double mse = sum / (3.0 * double(a.size()));
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The payload's streams, by their offsets.
struct Streams
{
    i32 quality;
    u32 bitBytes, wordBytes, indexBytes, coefBytes;
};

Streams Split(const std::vector<u8>& p)
{
    auto at = [&](int i)
    {
        u32 v;
        std::memcpy(&v, &p[std::size_t(4 * i)], 4);
        return v;
    };
    EXPECT_GE(p.size(), std::size_t(kIxHeaderSize));
    EXPECT_EQ(at(5), p.size());
    return {i32(at(0)), at(2) - at(1), at(3) - at(2), at(4) - at(3), at(5) - at(4)};
}

class IxRoundTrip : public ::testing::TestWithParam<Format>
{
};

// Six frames of a moving scene (key, four inter frames, key), each decoded
// in the format from the last decoded picture: every frame decodes, the
// 32-bit output is the encoder's own rebuilt picture, the 16-bit outputs are
// its pixels packed, and every frame is within the stated PSNR.
TEST_P(IxRoundTrip, MovingSceneWithinBound)
{
    const Format& f = GetParam();
    constexpr int kW = 64, kH = 48;
    CIxEncoder encoder;
    ASSERT_TRUE(encoder.SetSize(kW, kH));
    CIxDecoder decoder;
    SetOutput(decoder, f.format, kW, kH);
    std::vector<u8> previous(decoder.PictureBytes()), output(decoder.PictureBytes());
    std::vector<u8> payload;
    for (int t = 0; t < 6; ++t)
    {
        SCOPED_TRACE("frame " + std::to_string(t));
        const std::vector<u32> picture = Paint(kW, kH, [&](int x, int y) { return Scene(x, y, t); });
        const bool key = t == 0 || t == 5;
        ASSERT_TRUE(encoder.EncodeFrame(picture.data(), encoder.Reconstruction().data(), 75, key, payload));
        EXPECT_EQ(Split(payload).quality, key ? -75 : 75);
        ASSERT_TRUE(decoder.DecodeFrame(payload.data(), payload.size(), previous.data(), output.data()));
        const std::vector<u32> decoded = Widen(f.format, output, picture.size());
        EXPECT_GE(Psnr(decoded, picture), f.minPsnr);
        if (f.format == kIxFormat32)
            EXPECT_EQ(decoded, encoder.Reconstruction());
        else
            EXPECT_EQ(decoded, Widen(
                                   f.format,
                                   [&]
                                   {
                                       // The rebuilt picture packed the way the decoder packs.
                                       std::vector<u8> packed;
                                       for (const u32 p : encoder.Reconstruction())
                                       {
                                           const u32 r = (p >> 16) & 0xF8, b = (p & 0xF8) >> 3;
                                           u32 v;
                                           if (f.format == kIxFormat555)
                                           {
                                               const u32 g = (p >> 8) & 0xF8;
                                               v = (r << 7) | ((g == 0xF8 ? 0xF0 : g) << 2) | b;
                                           }
                                           else
                                           {
                                               const u32 g = (p >> 8) & 0xFC;
                                               v = (r << 8) | ((g == 0xFC ? 0xF8 : g) << 3) | b;
                                           }
                                           packed.push_back(u8(v));
                                           packed.push_back(u8(v >> 8));
                                       }
                                       return packed;
                                   }(),
                                   picture.size()));
        std::swap(previous, output);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, IxRoundTrip, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

struct Coded
{
    std::vector<u8> payload;
    std::vector<u32> decoded;
    bool ok = false;
};

// One frame coded and decoded in 32 bits.
Coded RoundTrip(const std::vector<u32>& picture, int w, int h, int quality, bool key,
                const std::vector<u32>* previous = nullptr)
{
    Coded c;
    CIxEncoder encoder;
    EXPECT_TRUE(encoder.SetSize(w, h));
    encoder.EncodeFrame(picture.data(), previous ? previous->data() : nullptr, quality, key, c.payload);
    CIxDecoder decoder;
    decoder.SetOutput32(w, h);
    c.decoded.assign(picture.size(), 0);
    c.ok = !c.payload.empty() && decoder.DecodeFrame(c.payload.data(), c.payload.size(),
                                                     previous ? previous->data() : nullptr, c.decoded.data());
    for (u32& p : c.decoded)
        p &= 0xFFFFFF;
    EXPECT_EQ(c.decoded, encoder.Reconstruction()) << "the encoder rebuilds what the decoder makes";
    return c;
}

// The quantisers follow the quality: a higher quality costs more bytes and
// comes closer; at quality 100 a busy picture (its blocks' last values at the
// last position, values past the small sets) still decodes close.
TEST(IxEncoder, QualityTradesBytesForError)
{
    const std::vector<u32> picture = Paint(64, 48, [](int x, int y) { return Scene(x, y); });
    const Coded low = RoundTrip(picture, 64, 48, 20, true);
    const Coded mid = RoundTrip(picture, 64, 48, 75, true);
    const Coded high = RoundTrip(picture, 64, 48, 100, true);
    ASSERT_TRUE(low.ok && mid.ok && high.ok);
    EXPECT_LT(low.payload.size(), mid.payload.size());
    EXPECT_LT(mid.payload.size(), high.payload.size());
    EXPECT_LT(Psnr(low.decoded, picture), Psnr(mid.decoded, picture));
    EXPECT_LT(Psnr(mid.decoded, picture), Psnr(high.decoded, picture));
    EXPECT_GE(Psnr(high.decoded, picture), 36.0);
    EXPECT_GE(Psnr(low.decoded, picture), 24.0);

    const std::vector<u32> noise = Paint(32, 16,
                                         [](int x, int y)
                                         {
                                             u32 n = u32(x * 2654435761u) ^ u32(y * 40503u + 7u);
                                             n ^= n >> 11;
                                             n *= 0x9E3779B1u;
                                             return n & 0xFFFFFF;
                                         });
    const Coded busy = RoundTrip(noise, 32, 16, 100, true);
    ASSERT_TRUE(busy.ok);
    EXPECT_GE(Psnr(busy.decoded, noise), 27.0);
}

// Saturated colours and grey levels: the colour transform inverts the
// decoder's, so each comes back within a few steps.
TEST(IxEncoder, FlatColoursComeBackClose)
{
    const u32 kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080,
                            0xFFFF00, 0x00FFFF, 0xFF00FF, 0x102030, 0xC08040, 0x7F7F80};
    for (const u32 colour : kColours)
    {
        const std::vector<u32> picture(8 * 8, colour);
        const Coded c = RoundTrip(picture, 8, 8, 90, true);
        ASSERT_TRUE(c.ok);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int((c.decoded[0] >> shift) & 255), int((colour >> shift) & 255), 4)
                << std::hex << colour << " channel at bit " << std::dec << shift;
        for (const u32 p : c.decoded)
            EXPECT_EQ(p, c.decoded[0]) << "a flat block decodes flat";
    }
}

// A picture of one 8 x 8 tile repeated, turned and mirrored: after the first
// tile the key frame copies from what it has built, so it carries far
// copies (words) and few coefficients, and decodes as closely as the tile.
TEST(IxEncoder, KeyFrameCopiesRepeatedTilesFromItself)
{
    auto tile = [](int i, int j) { return Rgb(40 + 25 * i, 200 - 20 * j, 60 + 3 * i * j); };
    const std::vector<u32> picture = Paint(64, 32,
                                           [&](int x, int y)
                                           {
                                               const int i = x & 7, j = y & 7;
                                               switch (((x / 8) + 3 * (y / 8)) % 4)
                                               {
                                               case 0:
                                                   return tile(i, j);
                                               case 1:
                                                   return tile(7 - i, j); // mirrored
                                               case 2:
                                                   return tile(j, 7 - i); // turned
                                               default:
                                                   return tile(7 - i, 7 - j);
                                               }
                                           });
    const Coded c = RoundTrip(picture, 64, 32, 75, true);
    ASSERT_TRUE(c.ok);
    const Streams s = Split(c.payload);
    EXPECT_GE(s.wordBytes, 2u * 24u) << "most of the 32 blocks are copies";
    const Coded alone = RoundTrip(Paint(8, 8, tile), 8, 8, 75, true);
    EXPECT_LT(s.coefBytes, 3 * Split(alone.payload).coefBytes);
    EXPECT_GE(Psnr(c.decoded, picture), 30.0);
}

// Inter frames: a picture unchanged is 3 bits a block and nothing else; a
// picture moved by a few pixels is near copies (indexes) with no
// coefficients; one moved by more than the spiral's reach is far copies
// from the previous picture (words).
TEST(IxEncoder, InterFramesCopyFromThePreviousPicture)
{
    constexpr int kW = 96, kH = 64;
    auto scene = [](int dx, int dy)
    {
        return Paint(kW, kH,
                     [=](int x, int y)
                     {
                         const int u = x - dx, v = y - dy;
                         const bool inBox = u >= 30 && u < 70 && v >= 20 && v < 52;
                         return inBox ? Rgb(200, 40 + 4 * (u - 30), 60) : Rgb(20 + x, 40 + y, 90);
                     });
    };
    const std::vector<u32> first = scene(0, 0);
    const Coded key = RoundTrip(first, kW, kH, 75, true);
    ASSERT_TRUE(key.ok);

    const Coded same = RoundTrip(key.decoded, kW, kH, 75, false, &key.decoded);
    ASSERT_TRUE(same.ok);
    const Streams s = Split(same.payload);
    EXPECT_EQ(s.bitBytes, u32((kW / 8) * (kH / 8) * 3 + 31) / 32 * 4);
    EXPECT_EQ(s.wordBytes + s.indexBytes + s.coefBytes, 0u);
    EXPECT_EQ(same.decoded, key.decoded);

    const Coded near = RoundTrip(scene(3, -2), kW, kH, 75, false, &key.decoded);
    ASSERT_TRUE(near.ok);
    const Streams n = Split(near.payload);
    // The box's 20 blocks are near copies; intra blocks only where new
    // background shows.
    EXPECT_GE(n.indexBytes, 20u / 2 * 3);
    EXPECT_LT(n.coefBytes, Split(key.payload).coefBytes / 4);
    EXPECT_GE(Psnr(near.decoded, scene(3, -2)), 30.0);

    // The box 40 pixels further right over the same background.
    const Coded far = RoundTrip(scene(40, 0), kW, kH, 75, false, &key.decoded);
    ASSERT_TRUE(far.ok);
    EXPECT_GT(Split(far.payload).wordBytes, 0u);
    EXPECT_GE(Psnr(far.decoded, scene(40, 0)), 30.0);
}

TEST(IxEncoder, RefusesWhatItCannotCode)
{
    CIxEncoder encoder;
    std::vector<u8> payload = {1};
    const std::vector<u32> picture(16 * 16, 0x123456);
    EXPECT_FALSE(encoder.EncodeFrame(picture.data(), nullptr, 75, true, payload)) << "no size";
    EXPECT_TRUE(payload.empty());
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 8}, {8, 0}, {12, 8}, {8, 20}, {65536, 8}})
        EXPECT_FALSE(encoder.SetSize(w, h)) << w << "x" << h;
    ASSERT_TRUE(encoder.SetSize(16, 16));
    EXPECT_FALSE(encoder.EncodeFrame(picture.data(), nullptr, 75, false, payload)) << "inter, no previous";
    EXPECT_FALSE(encoder.EncodeFrame(nullptr, nullptr, 75, true, payload));
    EXPECT_TRUE(payload.empty());
    const IxPicture larger{16, 16, picture.data()};
    EXPECT_TRUE(IxEncodeFrame({16, 8, picture.data()}, &larger, 75, false).empty());
    // Qualities out of range are clamped, as the decoder reads them.
    EXPECT_EQ(Split(IxEncodeFrame({16, 16, picture.data()}, nullptr, 0, true)).quality, -1);
    EXPECT_EQ(Split(IxEncodeFrame({16, 16, picture.data()}, nullptr, 250, true)).quality, -100);
}
} // namespace
