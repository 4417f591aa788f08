// sampleart: draws the sample game's pictures and makes its sounds by code,
// as the files the data tools take in (PNG pictures, which imagedump turns
// into the JPEG faces, views and backgrounds and hsprite into sprites; WAV
// sounds, which hsound codes as APC or Ogg Vorbis).
//
//   sampleart faces OUTDIR NAME LABEL...
//       six 256 × 256 faces OUTDIR/NAME_0.png .. NAME_5.png, in the
//       order hpano pack takes them; face k is filled with its own colour and
//       shows the k-th LABEL (one letter, drawn big) and NAME (small), so
//       that every direction of the panorama is recognisable; a LABEL
//       "N:TEXT" also draws a doorway in the middle of the face, captioned
//       TEXT, where the scene has a way out.
//   sampleart view OUT.png TEXT [FOOTER]
//       a 640 × 480 picture of a fixed view: a frame, a floor line and
//       TEXT; FOOTER is written on a dark band along the bottom.
//   sampleart sprite OUT.png SHAPE [FRAME]
//       a sprite picture with alpha: SHAPE is arrow, hand, key, key-zoom (the
//       key's close-up), desk-key (the key where it lies in the desk's
//       640 × 480 view, the rest transparent), button, button-lit, popup (a
//       message box's panel), bird (FRAME 0 to 3 beats its wings), torch
//       (FRAME 0 to 14: the flame flickers) or blink (FRAME 0 to 3: a
//       reminder's star fades in and out).
//   sampleart panel OUT.png WIDTH HEIGHT RRGGBB [TEXT]
//       a WIDTH × HEIGHT sprite picture: a panel of that colour with a light
//       border and TEXT in its middle (the in-game interface's bar, buttons
//       and gauges).
//   sampleart tone OUT.wav HERTZ MILLISECONDS
//       16-bit mono PCM at 22,050 Hz: a tone with a soft start and end.
//   sampleart noise OUT.wav MILLISECONDS
//       16-bit mono PCM at 22,050 Hz: a slow wind of filtered noise.
//   sampleart voice OUT.wav TEXT
//       16-bit mono PCM at 22,050 Hz: one short rising tone per word of TEXT,
//       the stand-in of a spoken line.
//   sampleart music OUT.wav
//       a tune of four seconds, 16-bit stereo PCM at 22,050 Hz (hsound
//       encode-ogg makes the game's Ogg Vorbis music of it).
//   sampleart screen OUT.png WIDTH HEIGHT RRGGBB TEXT
//       a background of a screen: RRGGBB (hexadecimal) with a darker
//       frame and TEXT as its title.
//   sampleart button OUTDIR NAME WIDTH HEIGHT RRGGBB [TEXT [PAD]]
//       the sixteen frames OUTDIR/NAME_0.png .. NAME_15.png of a screen
//       button: 0 plain, 1 lit, 2 disabled, 3 pressed, then 4 to 15 the
//       button opening from a twelfth of its width to the whole of it;
//       TEXT is drawn on the first four; PAD clear rows above and below.
//   sampleart frame OUT.png WIDTH HEIGHT RRGGBB BORDER
//       a sprite picture of a frame BORDER pixels wide, clear inside.
//   sampleart tabs OUTDIR NAME WIDTH HEIGHT
//       the six frames OUTDIR/NAME_0.png .. NAME_5.png of a bar of five
//       tabs: 0 none lit, k the k-th tab lit.
//   sampleart movie OUTDIR NAME FRAMES RRGGBB TITLE
//       the FRAMES (1 to 16) 640 × 480 pictures OUTDIR/NAME_00.png .. of a
//       video (hvideo encode makes the Hnm file of them), each telling which
//       frame it is through lossy coding: a strip of sixteen cells along the
//       top, cells 0 to k white on frame k, the others black (kMovieCell*);
//       a disc crossing the picture from left to right; TITLE and "k+1/FRAMES"
//       in the middle; a plain dark band along the bottom (kMovieBandTop and
//       below), where the video item's subtitle lines are read back.
//   sampleart model OUTDIR NAME
//       the 3D model of a decor (hall, garden, tower or desk) as a Wavefront
//       OBJ OUTDIR/NAME.obj with its MTL OUTDIR/NAME.mtl, its textured
//       materials' 64 × 64 pictures beside them as NAME_KEY.png (hdata
//       db-import makes the decor's .db scene of them); the hall, a room of
//       a few hundred triangles, is what the hall's panorama shows.
// Exits 1 with one line on a fault, 2 with the usage.
#include "graphics/Font.h"
#include "hpano/PngFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr u32 kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

int Usage()
{
    std::fprintf(stderr, "usage: sampleart faces OUTDIR NAME LABEL LABEL LABEL LABEL LABEL LABEL\n"
                         "       sampleart view OUT.png TEXT [FOOTER]\n"
                         "       sampleart sprite OUT.png arrow|hand|key|key-zoom|desk-key|button|button-lit|popup|bird|torch|blink [FRAME]\n"
                         "       sampleart panel OUT.png WIDTH HEIGHT RRGGBB [TEXT]\n"
                         "       sampleart tone OUT.wav HERTZ MILLISECONDS\n"
                         "       sampleart noise OUT.wav MILLISECONDS\n"
                         "       sampleart voice OUT.wav TEXT\n"
                         "       sampleart music OUT.wav\n"
                         "       sampleart screen OUT.png WIDTH HEIGHT RRGGBB TEXT\n"
                         "       sampleart button OUTDIR NAME WIDTH HEIGHT RRGGBB [TEXT [PAD]]\n"
                         "       sampleart frame OUT.png WIDTH HEIGHT RRGGBB BORDER\n"
                         "       sampleart tabs OUTDIR NAME WIDTH HEIGHT\n"
                         "       sampleart movie OUTDIR NAME FRAMES RRGGBB TITLE\n"
                         "       sampleart model OUTDIR hall|garden|tower|desk\n");
    return 2;
}

int Fault(const std::string& what)
{
    std::fprintf(stderr, "sampleart: %s\n", what.c_str());
    return 1;
}

// An RGBA canvas, row by row from the top.
struct Canvas
{
    u32 w, h;
    std::vector<u8> rgba;
    Canvas(u32 width, u32 height) : w(width), h(height), rgba(std::size_t(width) * height * 4, 0) {}

    void Put(i32 x, i32 y, u32 rgb, u8 alpha = 255)
    {
        if (x < 0 || y < 0 || u32(x) >= w || u32(y) >= h)
            return;
        u8* p = &rgba[(std::size_t(y) * w + u32(x)) * 4];
        p[0] = u8(rgb >> 16);
        p[1] = u8(rgb >> 8);
        p[2] = u8(rgb);
        p[3] = alpha;
    }
    void Fill(i32 x0, i32 y0, i32 x1, i32 y1, u32 rgb, u8 alpha = 255)
    {
        for (i32 y = y0; y < y1; ++y)
            for (i32 x = x0; x < x1; ++x)
                Put(x, y, rgb, alpha);
    }
    // Text in the engine's bitmap font, each pixel a scale × scale block.
    void Text(i32 x, i32 y, const std::string& text, u32 scale, u32 rgb)
    {
        for (unsigned char c : text)
        {
            const u8* glyph = &BitmapFontGlyphs[std::size_t(c) * 16];
            for (i32 row = 0; row < kBitmapFontHeight; ++row)
                for (i32 col = 0; col < 8; ++col)
                    if (glyph[row] & (0x80 >> col))
                        Fill(x + col * i32(scale), y + row * i32(scale), x + (col + 1) * i32(scale),
                             y + (row + 1) * i32(scale), rgb);
            x += kBitmapFontWidth * i32(scale);
        }
    }
    i32 TextWidth(const std::string& text, u32 scale) const
    {
        return i32(text.size()) * kBitmapFontWidth * i32(scale);
    }
    // Another canvas copied in with its top-left corner at (x, y).
    void Paste(const Canvas& from, i32 x, i32 y)
    {
        for (u32 row = 0; row < from.h; ++row)
            if (y + i32(row) >= 0 && u32(y + i32(row)) < h)
                for (u32 col = 0; col < from.w; ++col)
                    if (x + i32(col) >= 0 && u32(x + i32(col)) < w)
                        std::memcpy(&rgba[(std::size_t(y + i32(row)) * w + u32(x + i32(col))) * 4],
                                    &from.rgba[(std::size_t(row) * from.w + col) * 4], 4);
    }
};

bool WritePng(const std::string& path, const Canvas& c)
{
    return WritePngFile(path, c.w, c.h, 4, [&](u32 y, u8* row)
                        { std::memcpy(row, &c.rgba[std::size_t(y) * c.w * 4], std::size_t(c.w) * 4); });
}

int Faces(const std::string& folder, const std::string& name, const char* const* labels)
{
    // One colour a face, far apart, so that a glance tells the direction.
    static const u32 kColours[6] = {0xB03030, 0x30A040, 0x3050C0, 0xC0A020, 0x909090, 0x603080};
    constexpr u32 kSize = 256;
    for (u32 k = 0; k < 6; ++k)
    {
        Canvas c(kSize, kSize);
        c.Fill(0, 0, kSize, kSize, kColours[k]);
        // A light border shows where the faces meet.
        c.Fill(0, 0, kSize, 4, 0xFFFFFF);
        c.Fill(0, kSize - 4, kSize, kSize, 0xFFFFFF);
        c.Fill(0, 0, 4, kSize, 0xFFFFFF);
        c.Fill(kSize - 4, 0, kSize, kSize, 0xFFFFFF);
        // "N:Garden": the letter, then the caption of a way out drawn as a
        // doorway where the scene's zone waits (the middle of the face).
        const std::string label = labels[k];
        const std::size_t colon = label.find(':');
        const std::string letter = label.substr(0, colon);
        if (colon != std::string::npos)
        {
            const std::string caption = label.substr(colon + 1);
            for (i32 t = 0; t < 3; ++t)
            {
                c.Fill(90 - t, 77 - t, 166 + t, 78 - t, 0x000000);
                c.Fill(90 - t, 178 + t, 166 + t, 179 + t, 0x000000);
                c.Fill(90 - t, 77 - t, 91 - t, 179 + t, 0x000000);
                c.Fill(165 + t, 77 - t, 166 + t, 179 + t, 0x000000);
            }
        }
        const u32 big = 10;
        c.Text(i32(kSize) / 2 - c.TextWidth(letter, big) / 2 + 10, 48, letter, big, 0xFFFFFF);
        c.Text(i32(kSize) / 2 - c.TextWidth(name, 2) / 2, 16, name, 2, 0x000000);
        if (colon != std::string::npos)
        {
            // Over the letter's foot, on a dark band, inside the view.
            const std::string caption = label.substr(colon + 1);
            const i32 w = c.TextWidth(caption, 2);
            c.Fill(i32(kSize) / 2 - w / 2 - 4, 146, i32(kSize) / 2 + w / 2 + 4, 182, 0x000000);
            c.Text(i32(kSize) / 2 - w / 2, 148, caption, 2, 0xFFFFFF);
        }
        const std::string path = folder + "/" + name + "_" + std::to_string(k) + ".png";
        if (!WritePng(path, c))
            return Fault("cannot write " + path);
    }
    return 0;
}

int View(const std::string& path, const std::string& text, const std::string& footer)
{
    Canvas c(640, 480);
    c.Fill(0, 0, 640, 320, 0x405878);
    c.Fill(0, 320, 640, 480, 0x705030);
    c.Fill(200, 180, 440, 330, 0x806040); // a desk
    c.Fill(300, 150, 340, 180, 0xE0D040); // a lamp
    c.Text(320 - c.TextWidth(text, 3) / 2, 40, text, 3, 0xFFFFFF);
    if (!footer.empty())
    {
        // The band where the view's way back waits.
        c.Fill(0, 440, 640, 480, 0x202020);
        c.Text(320 - c.TextWidth(footer, 2) / 2, 444, footer, 2, 0xFFFFFF);
    }
    return WritePng(path, c) ? 0 : Fault("cannot write " + path);
}

int Sprite(const std::string& path, const std::string& shape, u32 frame)
{
    if (shape == "arrow" || shape == "hand")
    {
        Canvas c(32, 32);
        for (i32 y = 0; y < 24; ++y)
            for (i32 x = 0; x <= y / 2 + (shape == "hand" ? 6 : 0) && x < 16; ++x)
                c.Put(x, y, x == 0 || x == y / 2 || y == 23 ? 0x000000 : 0xFFFFFF);
        return WritePng(path, c) ? 0 : Fault("cannot write " + path);
    }
    if (shape == "key" || shape == "key-zoom" || shape == "desk-key")
    {
        // The close-up is the same key five times as big; on the desk it
        // lies at (340, 190) of the view, where the desk's zone waits.
        const i32 scale = shape == "key-zoom" ? 5 : 1;
        const bool desk = shape == "desk-key";
        Canvas c(desk ? 640 : 48 * scale, desk ? 480 : 48 * scale);
        const i32 ox = desk ? 340 : 0, oy = desk ? 178 : 0;
        auto block = [&](i32 x0, i32 y0, i32 x1, i32 y1)
        { c.Fill(ox + x0 * scale, oy + y0 * scale, ox + x1 * scale, oy + y1 * scale, 0xE0C030); };
        for (i32 y = 0; y < 48; ++y)
            for (i32 x = 0; x < 48; ++x)
            {
                const double d = std::hypot(x - 14.0, y - 24.0);
                if (d < 11 && d > 5)
                    block(x, y, x + 1, y + 1);
            }
        block(24, 21, 46, 27);
        block(36, 27, 40, 34);
        block(42, 27, 46, 32);
        return WritePng(path, c) ? 0 : Fault("cannot write " + path);
    }
    if (shape == "torch")
    {
        // A brand and its flame, whose height and tint follow the frame.
        Canvas c(64, 128);
        c.Fill(28, 70, 36, 128, 0x604020);
        const i32 height = 30 + i32((frame * 7) % 15);
        for (i32 y = 0; y < height; ++y)
        {
            const i32 half = (height - y) * 10 / height + 2;
            const u32 tint = y < height / 3 ? 0xFFE060 : 0xFF8020;
            c.Fill(32 - half, 70 - y, 32 + half, 71 - y, tint, 220);
        }
        return WritePng(path, c) ? 0 : Fault("cannot write " + path);
    }
    if (shape == "blink")
    {
        Canvas c(64, 64);
        const u8 alpha = u8(frame == 0 || frame == 3 ? 90 : 240);
        for (i32 y = 0; y < 64; ++y)
            for (i32 x = 0; x < 64; ++x)
                if (std::abs(x - 32) + std::abs(y - 32) < 28 && (std::abs(x - 32) < 6 || std::abs(y - 32) < 6))
                    c.Put(x, y, 0xFFF080, alpha);
        return WritePng(path, c) ? 0 : Fault("cannot write " + path);
    }
    if (shape == "button" || shape == "button-lit")
    {
        Canvas c(160, 32);
        c.Fill(0, 0, 160, 32, shape == "button" ? 0x202840 : 0x4060A0, 230);
        c.Fill(0, 0, 160, 2, 0xC0C0C0);
        c.Fill(0, 30, 160, 32, 0x101010);
        return WritePng(path, c) ? 0 : Fault("cannot write " + path);
    }
    if (shape == "popup")
    {
        Canvas c(320, 160);
        c.Fill(0, 0, 320, 160, 0xD0C8B0, 240);
        c.Fill(0, 0, 320, 3, 0x403020);
        c.Fill(0, 157, 320, 160, 0x403020);
        c.Fill(0, 0, 3, 160, 0x403020);
        c.Fill(317, 0, 320, 160, 0x403020);
        return WritePng(path, c) ? 0 : Fault("cannot write " + path);
    }
    if (shape == "bird")
    {
        Canvas c(40, 24);
        const i32 lift = i32(frame % 4) * 3 - 4;
        c.Fill(14, 10, 26, 16, 0x202020);
        for (i32 x = 0; x < 14; ++x)
        {
            c.Put(x, 12 - lift * (14 - x) / 14, 0x202020);
            c.Put(39 - x, 12 - lift * (14 - x) / 14, 0x202020);
            c.Put(x, 13 - lift * (14 - x) / 14, 0x202020);
            c.Put(39 - x, 13 - lift * (14 - x) / 14, 0x202020);
        }
        return WritePng(path, c) ? 0 : Fault("cannot write " + path);
    }
    return Fault("unknown sprite shape " + shape);
}

int Panel(const std::string& path, u32 width, u32 height, u32 rgb, const std::string& text)
{
    Canvas c(width, height);
    const i32 w = i32(width), h = i32(height);
    c.Fill(0, 0, w, h, rgb, 230);
    const i32 edge = std::min(w, h) > 8 ? 2 : 1;
    c.Fill(0, 0, w, edge, 0xE0E0E0);
    c.Fill(0, h - edge, w, h, 0x101010);
    c.Fill(0, 0, edge, h, 0xE0E0E0);
    c.Fill(w - edge, 0, w, h, 0x101010);
    const u32 scale = h >= 64 && c.TextWidth(text, 2) <= w - 8 ? 2 : 1;
    c.Text(w / 2 - c.TextWidth(text, scale) / 2, h / 2 - kBitmapFontHeight * i32(scale) / 2, text, scale, 0xFFFFFF);
    return WritePng(path, c) ? 0 : Fault("cannot write " + path);
}

void PutU32(std::string& s, u32 v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(char(v >> (8 * i)));
}

// 16-bit PCM of one or two channels (stereo samples interleaved).
bool WriteWav(const std::string& path, const std::vector<float>& samples, u32 channels = 1)
{
    std::string s = "RIFF";
    PutU32(s, u32(36 + samples.size() * 2));
    s += "WAVEfmt ";
    PutU32(s, 16);
    s += std::string("\x01\x00", 2); // PCM
    s.push_back(char(channels));
    s.push_back(0);
    PutU32(s, kRate);
    PutU32(s, kRate * 2 * channels);
    s.push_back(char(2 * channels)); // bytes a frame
    s.push_back(0);
    s += std::string("\x10\x00", 2); // 16 bits
    s += "data";
    PutU32(s, u32(samples.size() * 2));
    for (float f : samples)
    {
        const i32 v = i32(std::lround(std::clamp(f, -1.0f, 1.0f) * 32000.0f));
        s.push_back(char(v & 0xFF));
        s.push_back(char((v >> 8) & 0xFF));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(s.data(), std::streamsize(s.size()));
    return bool(out);
}

// A tone of `count` samples with 10 ms ramps at both ends.
void AddTone(std::vector<float>& out, double hertz, u32 count, float level)
{
    const u32 ramp = kRate / 100;
    for (u32 i = 0; i < count; ++i)
    {
        const float edge = float(std::min({1.0, double(i) / ramp, double(count - i) / ramp}));
        out.push_back(level * edge * float(std::sin(2 * kPi * hertz * i / kRate)));
    }
}

int Tone(const std::string& path, double hertz, u32 ms)
{
    std::vector<float> s;
    AddTone(s, hertz, kRate * ms / 1000, 0.6f);
    return WriteWav(path, s) ? 0 : Fault("cannot write " + path);
}

int Noise(const std::string& path, u32 ms)
{
    std::vector<float> s;
    const u32 n = kRate * ms / 1000;
    u32 seed = 12345;
    float low = 0;
    for (u32 i = 0; i < n; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        const float white = float((seed >> 16) & 0x7FFF) / 16384.0f - 1.0f;
        low += (white - low) * 0.05f;
        const float swell = 0.5f + 0.5f * float(std::sin(2 * kPi * i / (kRate * 1.7)));
        s.push_back(low * (0.3f + 0.7f * swell));
    }
    return WriteWav(path, s) ? 0 : Fault("cannot write " + path);
}

int Voice(const std::string& path, const std::string& text)
{
    std::istringstream words(text);
    std::vector<float> s;
    std::string word;
    double pitch = 180;
    while (words >> word)
    {
        AddTone(s, pitch + 10.0 * double(word.size()), kRate / 1000 * u32(60 + 30 * word.size()), 0.5f);
        s.insert(s.end(), kRate / 20, 0.0f);
        pitch = pitch > 240 ? 170 : pitch + 15;
    }
    if (s.empty())
        AddTone(s, pitch, kRate / 5, 0.5f);
    return WriteWav(path, s) ? 0 : Fault("cannot write " + path);
}

// A four-bar tune: a melody over a slow bass, in stereo.
int Music(const std::string& path)
{
    static const double kMelody[16] = {262, 330, 392, 330, 294, 349, 440, 349,
                                       262, 330, 392, 523, 494, 392, 294, 262};
    const u32 note = kRate / 4;
    const u32 frames = note * 16;
    std::vector<float> s;
    s.reserve(std::size_t(frames) * 2);
    for (u32 t = 0; t < frames; ++t)
    {
        const double hz = kMelody[t / note];
        const double inNote = double(t % note) / note;
        const float env = float(std::exp(-3.0 * inNote));
        const float melody = 0.35f * env * float(std::sin(2 * kPi * hz * t / kRate));
        const float bass = 0.2f * float(std::sin(2 * kPi * (t < frames / 2 ? 65.4 : 98.0) * t / kRate));
        s.push_back(melody + bass);
        s.push_back(0.8f * melody + bass);
    }
    return WriteWav(path, s, 2) ? 0 : Fault("cannot write " + path);
}

bool Number(const char* text, u32 low, u32 high, u32& out)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (!end || *end || end == text || v < low || v > high)
        return false;
    out = u32(v);
    return true;
}

// A colour scaled by percent (each channel kept within 0..255).
u32 Shade(u32 rgb, u32 percent)
{
    u32 out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= std::min<u32>(255, ((rgb >> shift) & 0xFF) * percent / 100) << shift;
    return out;
}

// The text centred in the canvas at the largest scale (up to 4) that fits.
void CentredText(Canvas& c, const std::string& text, u32 rgb)
{
    u32 scale = 4;
    while (scale > 1 && (c.TextWidth(text, scale) > i32(c.w) - 8 || kBitmapFontHeight * i32(scale) > i32(c.h) - 4))
        --scale;
    c.Text(i32(c.w) / 2 - c.TextWidth(text, scale) / 2, i32(c.h) / 2 - kBitmapFontHeight * i32(scale) / 2, text,
           scale, rgb);
}

void Border(Canvas& c, i32 x0, i32 y0, i32 x1, i32 y1, i32 width, u32 rgb)
{
    c.Fill(x0, y0, x1, y0 + width, rgb);
    c.Fill(x0, y1 - width, x1, y1, rgb);
    c.Fill(x0, y0, x0 + width, y1, rgb);
    c.Fill(x1 - width, y0, x1, y1, rgb);
}

int Screen(const std::string& path, u32 w, u32 h, u32 rgb, const std::string& text)
{
    Canvas c(w, h);
    c.Fill(0, 0, i32(w), i32(h), rgb);
    Border(c, 0, 0, i32(w), i32(h), 12, Shade(rgb, 50));
    c.Text(i32(w) / 2 - c.TextWidth(text, 3) / 2, 64, text, 3, 0xFFFFFF);
    return WritePng(path, c) ? 0 : Fault("cannot write " + path);
}

// PAD transparent rows above and below the button (the message box's, which
// its screen stands a third of their height over the box's bottom edge).
int Button(const std::string& folder, const std::string& name, u32 w, u32 h, u32 rgb, const std::string& text,
           u32 pad)
{
    for (u32 k = 0; k < 16; ++k)
    {
        Canvas padded(w, h + 2 * pad);
        Canvas c(w, h);
        static const u32 kPercent[4] = {100, 170, 55, 70};
        const u32 colour = Shade(rgb, k < 4 ? kPercent[k] : 100);
        // Frames 4 to 15 open from the middle.
        const i32 width = k < 4 ? i32(w) : std::max<i32>(2, i32(w) * i32(k - 3) / 12);
        const i32 x0 = (i32(w) - width) / 2;
        c.Fill(x0, 0, x0 + width, i32(h), colour, 230);
        Border(c, x0, 0, x0 + width, i32(h), 2, Shade(colour, 180));
        if (k < 4 && !text.empty())
            CentredText(c, text, k == 2 ? 0x909090 : 0xFFFFFF);
        padded.Paste(c, 0, i32(pad));
        const std::string out = folder + "/" + name + "_" + std::to_string(k) + ".png";
        if (!WritePng(out, pad ? padded : c))
            return Fault("cannot write " + out);
    }
    return 0;
}

int Frame(const std::string& path, u32 w, u32 h, u32 rgb, u32 border)
{
    Canvas c(w, h);
    Border(c, 0, 0, i32(w), i32(h), i32(std::min({border, w / 2, h / 2})), rgb);
    return WritePng(path, c) ? 0 : Fault("cannot write " + path);
}

int Tabs(const std::string& folder, const std::string& name, u32 w, u32 h)
{
    for (u32 k = 0; k < 6; ++k)
    {
        Canvas c(w, h);
        c.Fill(0, 0, i32(w), i32(h), 0xC8B890, 240);
        for (u32 t = 0; t < 5; ++t)
        {
            const i32 x0 = i32(w * t / 5), x1 = i32(w * (t + 1) / 5);
            if (k == t + 1)
                c.Fill(x0, 0, x1, i32(h), 0xF0E0A0, 250);
            Border(c, x0, 0, x1, i32(h), 1, 0x605030);
        }
        const std::string out = folder + "/" + name + "_" + std::to_string(k) + ".png";
        if (!WritePng(out, c))
            return Fault("cannot write " + out);
    }
    return 0;
}

// A video's frames; the layout is read back by the end-to-end tests
// (tests/e2e/VideoFrames.h keeps the same numbers).
constexpr i32 kMovieCellTop = 8, kMovieCellBottom = 40, kMovieCellWidth = 40;
constexpr i32 kMovieBandTop = 400;
constexpr u32 kMovieMaxFrames = 16;

int Movie(const std::string& folder, const std::string& name, u32 frames, u32 rgb, const std::string& title)
{
    for (u32 k = 0; k < frames; ++k)
    {
        Canvas c(640, 480);
        c.Fill(0, 0, 640, kMovieBandTop, rgb);
        c.Fill(0, kMovieBandTop, 640, 480, 0x101010);
        for (u32 cell = 0; cell < kMovieMaxFrames; ++cell)
        {
            const i32 x = i32(cell) * kMovieCellWidth;
            c.Fill(x + 4, kMovieCellTop, x + kMovieCellWidth - 4, kMovieCellBottom, cell <= k ? 0xFFFFFF : 0x000000);
        }
        const i32 cx = frames > 1 ? 80 + i32(k * 480 / (frames - 1)) : 320;
        for (i32 y = -40; y <= 40; ++y)
            for (i32 x = -40; x <= 40; ++x)
                if (x * x + y * y <= 40 * 40)
                    c.Put(cx + x, 130 + y, 0xF0D020);
        c.Text(320 - c.TextWidth(title, 3) / 2, 220, title, 3, 0xFFFFFF);
        const std::string count = std::to_string(k + 1) + "/" + std::to_string(frames);
        c.Text(320 - c.TextWidth(count, 4) / 2, 290, count, 4, 0xFFFFFF);
        char file[16];
        std::snprintf(file, sizeof file, "_%02u.png", k);
        const std::string out = folder + "/" + name + file;
        if (!WritePng(out, c))
            return Fault("cannot write " + out);
    }
    return 0;
}

// ---- Decor models -------------------------------------------------------

// A point or a direction of a model, in the file's space: y up, the view of
// the game's first direction (north) along -z, east along +x.
struct P3
{
    double x, y, z;
};
P3 operator+(P3 a, P3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
P3 operator-(P3 a, P3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
P3 operator*(P3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
P3 Cross(P3 a, P3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(P3 a)
{
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// A small hash of integers, for the stable irregularity of the pictures.
u32 Mix(u32 a, u32 b)
{
    u32 h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0xC2B2AE3Du;
    return h ^ h >> 13;
}

// The 64 x 64 pictures of the models' textured materials.
Canvas Bricks(u32 brick, u32 mortar)
{
    Canvas c(64, 64);
    c.Fill(0, 0, 64, 64, mortar);
    for (i32 row = 0; row < 4; ++row)
        for (i32 col = -1; col < 2; ++col)
        {
            const i32 x0 = col * 32 + (row % 2) * 16, y0 = row * 16;
            c.Fill(x0 + 1, y0 + 1, x0 + 31, y0 + 15, Shade(brick, 85 + Mix(u32(row), u32(col + 1)) % 30));
        }
    return c;
}

Canvas Tiles(u32 dark, u32 light)
{
    Canvas c(64, 64);
    for (i32 k = 0; k < 4; ++k)
    {
        const i32 x0 = (k % 2) * 32, y0 = (k / 2) * 32;
        c.Fill(x0, y0, x0 + 32, y0 + 32, 0x202020);
        c.Fill(x0 + 1, y0 + 1, x0 + 31, y0 + 31, (k == 0 || k == 3) ? dark : light);
    }
    return c;
}

// Planks along the picture's rows (vertical ones when `upright`), with
// grain and, for a door, two iron bands and a ring handle.
Canvas Planks(u32 wood, bool upright, bool door)
{
    Canvas c(64, 64);
    for (i32 y = 0; y < 64; ++y)
        for (i32 x = 0; x < 64; ++x)
        {
            const i32 across = upright ? x : y, along = upright ? y : x;
            const i32 plank = across / 16;
            u32 shade = 80 + Mix(u32(plank), 7) % 25;
            if (across % 16 == 0)
                shade = 45;
            else if ((along + plank * 13 + (across % 16) * 3) % 11 == 0)
                shade -= 12;
            c.Put(x, y, Shade(wood, shade));
        }
    if (door)
    {
        c.Fill(0, 10, 64, 14, 0x303030);
        c.Fill(0, 50, 64, 54, 0x303030);
        for (i32 y = -4; y <= 4; ++y)
            for (i32 x = -4; x <= 4; ++x)
                if (x * x + y * y <= 16 && x * x + y * y >= 6)
                    c.Put(52 + x, 34 + y, 0xC8A040);
    }
    return c;
}

Canvas Marble(u32 base)
{
    Canvas c(64, 64);
    for (i32 y = 0; y < 64; ++y)
        for (i32 x = 0; x < 64; ++x)
        {
            const double vein = std::sin((x + y * 0.6) * 0.35 + std::sin(y * 0.25) * 2.5);
            c.Put(x, y, Shade(base, vein > 0.92 ? 70 : 92 + Mix(u32(x / 4), u32(y / 4)) % 10));
        }
    return c;
}

Canvas Grass(u32 green)
{
    Canvas c(64, 64);
    for (i32 y = 0; y < 64; ++y)
        for (i32 x = 0; x < 64; ++x)
            c.Put(x, y, Shade(green, 75 + Mix(u32(x), u32(y)) % 40));
    return c;
}

// A Wavefront OBJ model with its MTL: every face written with its own flat
// normal, quadrilaterals cut into cells each textured over the whole
// picture (so that no wrap mode is needed), material keys prefixed with the
// model's name so that the decors' textures never share a name.
class CModel
{
public:
    CModel(std::string folder, std::string name) : m_Folder(std::move(folder)), m_Name(std::move(name))
    {
        m_Obj << "# " << m_Name << ": a decor of the sample game, written by sampleart\n"
              << "mtllib " << m_Name << ".mtl\n";
    }

    // A material: its diffuse colour, its ambient a third of it, and its
    // picture when it has one (written as KEY.png beside the model).
    void Material(const std::string& key, u32 rgb, const Canvas* picture = nullptr)
    {
        const std::string full = m_Name + "_" + key;
        const auto channel = [](u32 v, int shift) { return double((v >> shift) & 0xFF) / 255.0; };
        char line[160];
        std::snprintf(line, sizeof line, "newmtl %s\nKa %.3f %.3f %.3f\nKd %.3f %.3f %.3f\n", full.c_str(),
                      channel(rgb, 16) / 3, channel(rgb, 8) / 3, channel(rgb, 0) / 3, channel(rgb, 16),
                      channel(rgb, 8), channel(rgb, 0));
        m_Mtl << line;
        if (picture)
        {
            m_Mtl << "map_Kd " << full << ".png\n";
            if (!WritePng(m_Folder + "/" + full + ".png", *picture))
                m_Fault = "cannot write " + m_Folder + "/" + full + ".png";
        }
        m_Mtl << "\n";
    }

    // Starts a part of the model: a mesh of its own in the .db scene.
    void Object(const std::string& name) { m_Obj << "o " << name << "\n"; }

    void Use(const std::string& key) { m_Obj << "usemtl " << m_Name << "_" << key << "\n"; }

    // The quadrilateral a b c d, counter-clockwise as seen from the side it
    // shows (a at the picture's bottom left, b bottom right, d top left),
    // cut into nu x nv cells.
    void Quad(P3 a, P3 b, P3 c, P3 d, int nu = 1, int nv = 1)
    {
        const auto at = [&](double s, double t)
        { return (a * (1 - s) + b * s) * (1 - t) + (d * (1 - s) + c * s) * t; };
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i)
            {
                const double s0 = double(i) / nu, s1 = double(i + 1) / nu, t0 = double(j) / nv,
                             t1 = double(j + 1) / nv;
                const P3 p[4] = {at(s0, t0), at(s1, t0), at(s1, t1), at(s0, t1)};
                Triangle(p[0], p[1], p[2], {0, 0}, {1, 0}, {1, 1});
                Triangle(p[0], p[2], p[3], {0, 0}, {1, 1}, {0, 1});
            }
    }

    // The six outer faces of the box from lo to hi.
    void Box(P3 lo, P3 hi)
    {
        const P3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                         {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        Quad(c[4], c[5], c[6], c[7]); // +z
        Quad(c[1], c[0], c[3], c[2]); // -z
        Quad(c[5], c[1], c[2], c[6]); // +x
        Quad(c[0], c[4], c[7], c[3]); // -x
        Quad(c[7], c[6], c[2], c[3]); // +y
        Quad(c[0], c[1], c[5], c[4]); // -y
    }

    // A body of revolution about the vertical through (x, z): the profile's
    // (radius, height) pairs from the bottom up, `segments` around; its
    // outside shows, or its inside when `inside`.
    void Lathe(double x, double z, const std::vector<std::pair<double, double>>& profile, int segments,
               bool inside = false)
    {
        const auto at = [&](int i, std::size_t j)
        {
            const double angle = 2 * kPi * i / segments;
            return P3{x + profile[j].first * std::cos(angle), profile[j].second,
                      z + profile[j].first * std::sin(angle)};
        };
        for (std::size_t j = 0; j + 1 < profile.size(); ++j)
            for (int i = 0; i < segments; ++i)
            {
                // Going round the other way from the angle shows the outside.
                const int i0 = inside ? i : i + 1, i1 = inside ? i + 1 : i;
                Quad(at(i0, j), at(i1, j), at(i1, j + 1), at(i0, j + 1));
            }
    }

    // Writes NAME.obj and NAME.mtl; false with the fault set.
    bool Write()
    {
        for (const auto& [file, text] :
             {std::pair{m_Name + ".obj", m_Obj.str()}, std::pair{m_Name + ".mtl", m_Mtl.str()}})
        {
            std::ofstream out(m_Folder + "/" + file, std::ios::binary | std::ios::trunc);
            if (!out || !(out << text) || (out.close(), !out))
                m_Fault = "cannot write " + m_Folder + "/" + file;
        }
        return m_Fault.empty();
    }

    const std::string& Fault() const { return m_Fault; }
    u32 Triangles() const { return m_Triangles; }

private:
    // One triangle with its flat normal; a degenerate one (a lathe's tip) is
    // left out.
    void Triangle(P3 a, P3 b, P3 c, std::pair<double, double> ta, std::pair<double, double> tb,
                  std::pair<double, double> tc)
    {
        const P3 n = Cross(b - a, c - a);
        const double length = Length(n);
        if (length < 1e-9)
            return;
        char line[128];
        for (const P3& p : {a, b, c})
        {
            std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", p.x, p.y, p.z);
            m_Obj << line;
        }
        for (const auto& t : {ta, tb, tc})
        {
            std::snprintf(line, sizeof line, "vt %.4f %.4f\n", t.first, t.second);
            m_Obj << line;
        }
        std::snprintf(line, sizeof line, "vn %.4f %.4f %.4f\n", n.x / length, n.y / length, n.z / length);
        m_Obj << line;
        m_Corners += 3;
        ++m_Normals;
        const u32 v = m_Corners;
        m_Obj << "f " << v - 2 << "/" << v - 2 << "/" << m_Normals << " " << v - 1 << "/" << v - 1 << "/"
              << m_Normals << " " << v << "/" << v << "/" << m_Normals << "\n";
        ++m_Triangles;
    }

    std::string m_Folder, m_Name, m_Fault;
    std::ostringstream m_Obj, m_Mtl;
    u32 m_Corners = 0, m_Normals = 0, m_Triangles = 0;
};

// The hall, seen from its middle at eye height (the origin): 32 wide and
// deep, the floor 6 below the eye and the ceiling 9 above. North (-z) the
// door to the garden, in the middle of the wall where the hall's zone to the
// garden waits; east the desk under the desk's zone; south the statue; west
// the keeper, robed and hooded, before the wall under the keeper's zone.
void HallModel(CModel& m)
{
    const Canvas stone = Bricks(0xB8A888, 0x6A6258), floor = Tiles(0x7A3028, 0xD8CCB0),
                 ceiling = Planks(0x8A6038, false, false), door = Planks(0x6A4020, true, true),
                 wood = Planks(0xA07040, false, false), marble = Marble(0xE8E4DC);
    m.Material("stone", 0xFFFFFF, &stone);
    m.Material("floor", 0xFFFFFF, &floor);
    m.Material("ceiling", 0xFFFFFF, &ceiling);
    m.Material("door", 0xFFFFFF, &door);
    m.Material("wood", 0xFFFFFF, &wood);
    m.Material("marble", 0xFFFFFF, &marble);
    // Every material of the hall is textured: the software path draws an
    // untextured face without the depth image, so a plain colour in front
    // of a wall drawn after it would vanish.
    const Canvas frame = Planks(0x4A3020, true, false), book = Grass(0xA02020), brass = Marble(0xD0A030);
    m.Material("frame", 0xFFFFFF, &frame);
    m.Material("book", 0xFFFFFF, &book);
    m.Material("brass", 0xFFFFFF, &brass);
    const Canvas robe = Planks(0x3A4A8A, true, false), face = Marble(0xE0B088);
    m.Material("robe", 0xFFFFFF, &robe);
    m.Material("face", 0xFFFFFF, &face);

    constexpr double kHalf = 16, kFloor = -6, kCeiling = 9, kCell = 4, kRow = 5;
    // The walls in cells of 4 x 5, the door's two by two cells left open.
    m.Object("walls");
    m.Use("stone");
    for (int wall = 0; wall < 4; ++wall)
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 8; ++col)
            {
                if (wall == 0 && (col == 3 || col == 4) && row < 2)
                    continue;
                const double s0 = -kHalf + col * kCell, s1 = s0 + kCell, y0 = kFloor + row * kRow,
                             y1 = y0 + kRow;
                // Along each wall from the viewer's left to right.
                const auto at = [&](double s, double y) -> P3
                {
                    switch (wall)
                    {
                    case 0:
                        return {s, y, -kHalf}; // north
                    case 1:
                        return {kHalf, y, s}; // east
                    case 2:
                        return {-s, y, kHalf}; // south
                    default:
                        return {-kHalf, y, -s}; // west
                    }
                };
                m.Quad(at(s0, y0), at(s1, y0), at(s1, y1), at(s0, y1));
            }
    m.Use("floor");
    m.Quad({-kHalf, kFloor, kHalf}, {kHalf, kFloor, kHalf}, {kHalf, kFloor, -kHalf}, {-kHalf, kFloor, -kHalf},
           4, 4);
    m.Use("ceiling");
    m.Quad({-kHalf, kCeiling, -kHalf}, {kHalf, kCeiling, -kHalf}, {kHalf, kCeiling, kHalf},
           {-kHalf, kCeiling, kHalf}, 4, 4);

    // The door in its opening, and its frame standing out of the wall.
    m.Object("door");
    m.Use("door");
    m.Quad({-4, kFloor, -kHalf}, {4, kFloor, -kHalf}, {4, kFloor + 2 * kRow, -kHalf},
           {-4, kFloor + 2 * kRow, -kHalf});
    m.Use("frame");
    m.Box({-4.6, kFloor, -kHalf}, {-4, kFloor + 2 * kRow + 0.6, -kHalf + 0.5});
    m.Box({4, kFloor, -kHalf}, {4.6, kFloor + 2 * kRow + 0.6, -kHalf + 0.5});
    m.Box({-4, kFloor + 2 * kRow, -kHalf}, {4, kFloor + 2 * kRow + 0.6, -kHalf + 0.5});

    // The desk against the east wall, a book and a candlestick on it.
    m.Object("desk");
    m.Use("wood");
    m.Box({10, -3.2, -4.5}, {14, -2.8, 4.5});
    for (const double x : {10.3, 13.2})
        for (const double z : {-4.2, 3.7})
            m.Box({x, kFloor, z}, {x + 0.5, -3.2, z + 0.5});
    m.Use("book");
    m.Box({11, -2.8, -2.5}, {12.6, -2.3, -0.3});
    m.Use("brass");
    m.Lathe(12, 2.5, {{0.6, -2.8}, {0.5, -2.6}, {0.15, -2.4}, {0.15, -1.2}, {0.3, -1.1}}, 8);

    // The statue on its pedestal by the south wall.
    m.Object("statue");
    m.Use("marble");
    m.Box({-2.5, kFloor, 10.5}, {2.5, -3, 15.5});
    m.Lathe(0, 13,
            {{1.8, -3},
             {1.5, -2},
             {1.1, 0},
             {1.6, 1.8},
             {0.6, 2.6},
             {0.9, 3.2},
             {1.0, 3.8},
             {0.7, 4.6},
             {0.0, 5.0}},
            10);

    // The keeper, standing before the west wall where the hall's zone to
    // him is (the zone's quad, x = -2, reaches 0.7 up and down and 0.5 to
    // either side: at his distance, 13.5, it covers his body from the knees
    // and his head): a robe in a blue cloth, then his face under the hood.
    m.Object("keeper");
    m.Use("robe");
    m.Lathe(-13.5, 0, {{1.7, kFloor}, {1.5, -4}, {1.2, -1}, {1.0, 1}, {1.4, 1.6}, {0.5, 2.2}}, 10);
    m.Use("face");
    m.Lathe(-13.5, 0, {{0.5, 2.2}, {0.8, 2.7}, {0.85, 3.3}, {0.6, 3.9}, {0.0, 4.2}}, 10);
}

// The garden: a lawn, hedges on three sides, the gate to the north between
// two posts, a tree to the east.
void GardenModel(CModel& m)
{
    const Canvas grass = Grass(0x4A9030), hedge = Grass(0x2A6020), bark = Planks(0x6A4A30, true, false);
    m.Material("grass", 0xFFFFFF, &grass);
    m.Material("hedge", 0xFFFFFF, &hedge);
    m.Material("bark", 0xFFFFFF, &bark);
    m.Material("iron", 0x303438);
    m.Object("lawn");
    m.Use("grass");
    m.Quad({-20, -6, 20}, {20, -6, 20}, {20, -6, -20}, {-20, -6, -20}, 4, 4);
    m.Use("hedge");
    m.Box({-20, -6, -20}, {-3, -2, -18});
    m.Box({3, -6, -20}, {20, -2, -18});
    m.Box({-20, -6, -18}, {-18, -2, 20});
    m.Box({18, -6, -18}, {20, -2, 20});
    m.Object("gate");
    m.Use("iron");
    m.Box({-3, -6, -19.5}, {-2.4, 0, -18.5});
    m.Box({2.4, -6, -19.5}, {3, 0, -18.5});
    m.Box({-2.4, -1, -19.2}, {2.4, -0.6, -18.8});
    m.Object("tree");
    m.Use("bark");
    m.Lathe(12, 6, {{0.8, -6}, {0.6, 0}, {0.5, 2}}, 8);
    m.Use("hedge");
    m.Lathe(12, 6, {{0.5, 1}, {3.5, 3}, {3.0, 6}, {0.0, 8}}, 10);
}

// The tower's room: eight walls round the viewer, a floor, the stairs going
// down to the south, a torch on the north wall.
void TowerModel(CModel& m)
{
    const Canvas stone = Bricks(0x8890A0, 0x404450), floor = Tiles(0x505058, 0x707078);
    m.Material("stone", 0xFFFFFF, &stone);
    m.Material("floor", 0xFFFFFF, &floor);
    m.Material("torch", 0xE08020);
    m.Object("room");
    m.Use("stone");
    m.Lathe(0, 0, {{14, -6}, {14, 2}, {14, 10}}, 8, true);
    m.Use("floor");
    m.Quad({-14, -6, 14}, {14, -6, 14}, {14, -6, -14}, {-14, -6, -14}, 2, 2);
    m.Object("stairs");
    m.Use("stone");
    for (int step = 0; step < 4; ++step)
        m.Box({-3, -6, 8 + step * 1.2}, {3, -6 + 0.8 * (4 - step), 9.2 + step * 1.2});
    m.Object("torch");
    m.Use("torch");
    m.Lathe(0, -13, {{0.3, 0}, {0.5, 1}, {0.0, 2}}, 6);
}

// The desk's top seen from above: the wood, a book, the brass key lying
// where the desk's key sprite is.
void DeskModel(CModel& m)
{
    const Canvas wood = Planks(0xA07040, false, false);
    m.Material("wood", 0xFFFFFF, &wood);
    m.Material("book", 0xA02020);
    m.Material("brass", 0xD0A030);
    m.Object("top");
    m.Use("wood");
    m.Quad({-8, -4, 4}, {8, -4, 4}, {8, -4, -4}, {-8, -4, -4}, 2, 1);
    m.Use("book");
    m.Box({-6, -4, -2}, {-3, -3.5, 1});
    m.Object("key");
    m.Use("brass");
    m.Box({0, -4, -2.1}, {2, -3.8, -1.9});
    m.Lathe(-0.3, -2, {{0.4, -4}, {0.4, -3.8}}, 8);
}

int Model(const std::string& folder, const std::string& name)
{
    CModel m(folder, name);
    if (name == "hall")
        HallModel(m);
    else if (name == "garden")
        GardenModel(m);
    else if (name == "tower")
        TowerModel(m);
    else if (name == "desk")
        DeskModel(m);
    else
        return Fault("no model is named " + name + " (hall, garden, tower or desk)");
    if (!m.Fault().empty() || !m.Write())
        return Fault(m.Fault());
    return 0;
}

bool Colour(const char* text, u32& out)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
    if (!end || *end || end == text || v > 0xFFFFFF)
        return false;
    out = u32(v);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    u32 a = 0, b = 0;
    if (command == "faces" && argc == 10)
        return Faces(argv[2], argv[3], argv + 4);
    if (command == "model" && argc == 4)
        return Model(argv[2], argv[3]);
    if (command == "view" && (argc == 4 || argc == 5))
        return View(argv[2], argv[3], argc == 5 ? argv[4] : "");
    if (command == "sprite" && (argc == 4 || argc == 5))
    {
        if (argc == 5 && !Number(argv[4], 0, 14, a))
            return Fault(std::string("bad frame ") + argv[4]);
        return Sprite(argv[2], argv[3], a);
    }
    if (command == "panel" && (argc == 6 || argc == 7))
    {
        u32 colour = 0;
        char* end = nullptr;
        colour = u32(std::strtoul(argv[5], &end, 16));
        if (!Number(argv[3], 1, 2048, a) || !Number(argv[4], 1, 2048, b) || !end || *end || end == argv[5] ||
            colour > 0xFFFFFF)
            return Fault("panel needs WIDTH and HEIGHT from 1 to 2048 and a colour RRGGBB");
        return Panel(argv[2], a, b, colour, argc == 7 ? argv[6] : "");
    }
    if (command == "tone" && argc == 5)
    {
        if (!Number(argv[3], 20, 10000, a) || !Number(argv[4], 1, 60000, b))
            return Fault("tone needs HERTZ from 20 to 10000 and MILLISECONDS from 1 to 60000");
        return Tone(argv[2], a, b);
    }
    if (command == "noise" && argc == 4)
    {
        if (!Number(argv[3], 1, 60000, a))
            return Fault("noise needs MILLISECONDS from 1 to 60000");
        return Noise(argv[2], a);
    }
    if (command == "voice" && argc == 4)
        return Voice(argv[2], argv[3]);
    if (command == "music" && argc == 3)
        return Music(argv[2]);
    u32 w = 0, h = 0, rgb = 0;
    const bool sized = argc >= 6 && Number(argv[3], 1, 4096, w) && Number(argv[4], 1, 4096, h);
    if (command == "screen" && argc == 7)
    {
        if (!sized || !Colour(argv[5], rgb))
            return Fault("screen needs WIDTH and HEIGHT from 1 to 4096 and a colour RRGGBB");
        return Screen(argv[2], w, h, rgb, argv[6]);
    }
    if (command == "frame" && argc == 7)
    {
        if (!sized || !Colour(argv[5], rgb) || !Number(argv[6], 1, 4096, a))
            return Fault("frame needs WIDTH, HEIGHT and BORDER from 1 to 4096 and a colour RRGGBB");
        return Frame(argv[2], w, h, rgb, a);
    }
    if ((command == "button" && argc >= 7 && argc <= 9) || (command == "tabs" && argc == 6))
    {
        if (!Number(argv[4], 1, 4096, w) || !Number(argv[5], 1, 4096, h) ||
            (command == "button" && !Colour(argv[6], rgb)))
            return Fault(command + " needs WIDTH and HEIGHT from 1 to 4096" +
                         (command == "button" ? " and a colour RRGGBB" : ""));
        if (command == "tabs")
            return Tabs(argv[2], argv[3], w, h);
        if (argc == 9 && !Number(argv[8], 0, 1024, a))
            return Fault("button's PAD runs from 0 to 1024");
        return Button(argv[2], argv[3], w, h, rgb, argc >= 8 ? argv[7] : "", argc == 9 ? a : 0);
    }
    if (command == "movie" && argc == 7)
    {
        if (!Number(argv[4], 1, kMovieMaxFrames, a) || !Colour(argv[5], rgb))
            return Fault("movie needs FRAMES from 1 to 16 and a colour RRGGBB");
        return Movie(argv[2], argv[3], a, rgb, argv[6]);
    }
    return Usage();
}
