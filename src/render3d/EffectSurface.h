#pragma once
// The game's full-screen colour filter: one colour added to every pixel of
// the frame. Its colour is one 32-bit value 0xAARRGGBB; red, green and blue
// are added, each channel saturating at its maximum; the alpha byte is not
// used.
//
// Direct3D path: a screen-sized quad of a white texture times the colour,
// blended ONE/ONE. Software path: a copy of the back surface in a work
// surface brightened pixel by pixel (16-bit displays through the add tables,
// 15 or 16 bits by the back surface's green mask; 32-bit displays by byte
// saturation; 8- and 24-bit displays are left as they are), then copied back.
#include "host/Types.h"
#include "platform/DirectDrawSurface.h"

class CEffectSurface
{
public:
    CEffectSurface() = default;
    virtual ~CEffectSurface() { Release(); }

    CEffectSurface(const CEffectSurface&) = delete;
    CEffectSurface& operator=(const CEffectSurface&) = delete;

    // Releases, takes the colour and, on the software path, creates the
    // screen-sized work surface and builds the add tables. True.
    bool Create(const u32& value);
    // Releases the work surface; the colour stays.
    void Release();
    void SetValue(const u32& value) { color = value; }
    u32 GetValue() const { return color; }
    // The filter over the back surface, on the path in use. The software path
    // re-creates a released work surface first, and draws nothing when it
    // cannot; it covers the part of the back surface that the work surface
    // holds.
    void Draw();

    CDirectDrawSurface surface; // empty on the Direct3D path
    u32 color = 0;

private:
    void DrawSoftware();
    void DrawDirect3D();
};

// The add tables of 16-bit pixels, for 16 (r5g6b5) or 15 (x1r5g5b5) bits
// per pixel; any other value leaves them as they are.
void BuildAddTables(int bitsPerPixel);
// Adds amounts r, g, b (0..31 on the 5-bit scale; green is doubled on a
// 6-bit field) to the first `width` pixels of `height` rows `pitch` pixels
// apart, through the tables last built.
void AddColor16(u16* pixels, u8 r, u8 g, u8 b, int width, int height, int pitch);
// Adds (b × 8, g × 8, r × 8) with byte saturation to bytes 0, 1 and 2 of
// each 32-bit pixel (byte 3 unchanged), over `width` pixels of `height` rows
// `pitch` pixels apart; any width.
void AddColor32Mmx(u32* pixels, u8 r, u8 g, u8 b, int width, int height, int pitch);
