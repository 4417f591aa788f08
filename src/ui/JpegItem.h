#pragma once
// The JPEG picture item (kind 3): a picture decoded from a JPEG file into a
// surface in the screen's format, at a position in fractions of the screen
// and at its own pixel size (whatever size a caller asks). A picture of the
// screen's size at (0, 0) is drawn with one whole-surface blit. With a
// script and a notify value it posts "Focus" the first time the cursor is
// over it and "Clic" on every frame the left button is held over it.
//
// The picture is decoded again from its file after a display re-creation.
// Main thread only.
#include "core/Item.h"
#include "platform/DirectDrawSurface.h"
#include "script/ScriptMemory.h"

#include <string>

class CDirectDrawWindow;

class CJpegItem : public CItem
{
public:
    CJpegItem();
    ~CJpegItem() override;

    // Releases the picture, then the base's destroy.
    void Destroy() override;
    void OnPaint() override;
    void Update(u32 timeMs) override;
    // Keeps the position and releases everything before a display
    // re-creation; decodes the file again after it.
    void PreRefresh() override;
    void Refresh() override;
    // Slot 19: the requested size is not used. Slot 20 is the same without
    // it. False, traced, when the picture cannot be read (a 32 x 32
    // checkerboard is kept, never shown) or the base fails.
    virtual bool Create(const char* name, const char* file, CDirectDrawWindow* display, float x, float y, float w,
                        float h);
    virtual bool Create(const char* name, const char* file, CDirectDrawWindow* display, float x, float y);

    // Decodes the file into the picture; the file is closed on every path.
    // False with the checkerboard for an empty name, a file that does not
    // open and a stream whose header does not read (the fault is kept for
    // Create's trace); a decoding error keeps what was decoded and is traced
    // here with the file's name (a CMYK picture named as such).
    bool LoadImage(const char* file);

    // Set by a script's creation or change of the picture: asked for the
    // bytes that decoding the picture its header describes takes (the
    // decoded rows and the surface) before either is made; a refusal is
    // traced with the picture's size and fails the load. They are held
    // against it only while the picture decodes.
    ScriptChargeDecider m_PixelCharger = nullptr;

    CDirectDrawSurface m_Surface;
    u8 m_FullScreen = 0;
    u8 m_Created = 0;
    u8 m_FocusSent = 0;
    std::string m_File;
    float m_SavedX = 0.0f;
    float m_SavedY = 0.0f;
    u32 m_PictureWidth = 0;
    u32 m_PictureHeight = 0;

private:
    void Fallback();
    // "Fichier NAME illisible (FAULT) !" after the caller's own line, when
    // the last load failed.
    void TraceFault(const char* file) const;

    const char* m_LoadFault = nullptr; // why the last load failed; null when it did not
};
