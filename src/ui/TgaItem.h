#pragma once
// The TGA picture item (kind 13): a picture from a TGA file (types 1, 2, 9
// and 10, 8 to 32 bits, either row order) at a position in fractions of the
// screen, at its own pixel size. Scripts make them, and the core keeps one
// named "Mask" that it draws over the scene every frame.
//
// The picture is converted into the screen's pixel format, so that the
// display blits it as it is, and is made again after a display re-creation.
// A missing file, or one that does not read as a whole picture, shows a 32
// by 32 checkerboard. Main thread only.
#include "core/Item.h"
#include "host/Win32Types.h"
#include "platform/DirectDrawSurface.h"
#include "script/ScriptMemory.h"

#include <istream>
#include <string>

class CTgaItem : public CItem
{
public:
    CTgaItem();
    ~CTgaItem() override;

    // Releases the picture, then the base's destroy.
    void Destroy() override;
    void OnPaint() override;
    // The picture goes before a display re-creation and comes back from its
    // file after it, in the new screen format.
    void PreRefresh() override;
    void Refresh() override;
    // Slot 19: the picture from the file (the window is not used), the
    // item's size from it, the colour kept. False when the base fails, or
    // when m_PixelCharger refused the picture's pixels.
    virtual bool Create(const char* name, const char* file, HWND window, float x, float y, const u32* colour);

    // Fills the picture; always true (a missing or damaged file gives the
    // checkerboard).
    bool LoadImage(const char* file);
    // The picture from an open TGA stream; false, with one trace line naming
    // the file and the checkerboard, for a file that is not a whole picture
    // (header or colour map past the end, an unknown type or depth, indices
    // without a colour map, a run past the picture, too few pixels).
    bool LoadFromStream(std::istream& in, const char* name);

    // Set by a script's creation: asked for the bytes that decoding the
    // picture its header describes takes (every buffer of it, the surface
    // too) before any of them is made; a refusal is traced with the
    // picture's size and leaves the checkerboard. They are held against it
    // only while the picture decodes.
    ScriptChargeDecider m_PixelCharger = nullptr;
    bool m_PixelsRefused = false;

    CDirectDrawSurface m_Surface;
    u32 m_Colour = 0; // kept, never drawn with
    u8 m_Created = 0;
    std::string m_File;

private:
    void MakeCheckerboard();
    bool MakeSurface(u32 width, u32 height);
};
