#pragma once
// The video item (kind 15), as far as the engine core plays videos with it:
// opening, state, playing, stopping and subtitles, its paint (slot 3) and
// update (slot 4). The core makes it through New, which tests replace; the
// plain item has no video library behind it: Open traces and fails, and it
// reports no movie.
#include "core/Item.h"
#include "host/Win32Types.h"
#include "platform/Trace.h"

class CVideoItem : public CItem
{
public:
    CVideoItem() : CItem(kItemVideo) {}

    // Slot 19: (file, window, file again, x, y, width, height, two flags).
    virtual bool Open(const char* file, HWND window, const char* file2, float x, float y, float width, float height,
                      bool a, bool b)
    {
        (void)window, (void)file2, (void)x, (void)y, (void)width, (void)height, (void)a, (void)b;
        DebugTrace("Erreur( CVideoItem \\ Open ) : Erreur lecture video %s impossible !", file ? file : "");
        return false;
    }
    // Slot 20: 0 stopped, 1 playing, 2 finished or no movie.
    virtual i32 GetState() { return 2; }
    // Slot 21: false (state 2) when no movie is open.
    virtual bool Play() { return false; }
    // Slot 22.
    virtual void Stop() {}
    virtual void LoadSubtitles(const char* file, bool a, bool b) { (void)file, (void)a, (void)b; }

    // Receives the core's subtitle base time before the subtitles load.
    float m_SubtitleBaseTime = 0.0f;

    using Maker = CVideoItem* (*)();
    // Installs the maker (null: the plain item); returns the previous one.
    static Maker SetMaker(Maker maker)
    {
        Maker old = s_Maker;
        s_Maker = maker;
        return old;
    }
    static CVideoItem* New() { return s_Maker ? s_Maker() : new CVideoItem(); }

private:
    inline static Maker s_Maker = nullptr;
};
