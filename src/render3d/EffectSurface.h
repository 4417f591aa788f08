#pragma once
// The full-screen coloured overlay that the game uses as its colour filter.
// Its colour is one 32-bit value, A, R, G, B from the high byte down; Draw
// lays it over the frame with the colour's alpha.
//
// Declared with what the game calls of it. Until the overlay's display
// objects are built (a screen-sized surface in software rendering, a vertex
// batch in hardware rendering) it keeps its colour and whether it was
// created, and Draw draws nothing.
#include "host/Types.h"

class CEffectSurface
{
public:
    CEffectSurface() = default;
    ~CEffectSurface() { Release(); }

    CEffectSurface(const CEffectSurface&) = delete;
    CEffectSurface& operator=(const CEffectSurface&) = delete;

    // Makes the overlay with that colour (0xAARRGGBB); a created overlay is
    // made again. True.
    bool Create(u32 value);
    // Releases the display objects; harmless on one never created.
    void Release();
    void SetValue(u32 value) { m_Value = value; }
    u32 GetValue() const { return m_Value; }
    bool IsCreated() const { return m_Created != 0; }
    // Draws the overlay over the back surface; nothing while not created.
    void Draw();

private:
    u32 m_Value = 0;
    u8 m_Created = 0;
};
