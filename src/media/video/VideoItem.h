#pragma once
// The video item (kind 15): one movie drawn into the screen image every
// engine frame, and, when asked, a subtitle table with the text item
// "SubTitle" that shows the line due at the movie's current time. The core
// makes it through New (which tests replace), calls Create, LoadSubtitles
// and Play, then Update and OnPaint once a frame while GetState is not 2,
// and Stop before it deletes the item.
//
// The movie comes from the movie maker (SetMovieMaker; the Hnm movie unless
// a test installs another); without one, or
// when the file is missing or the movie cannot open it, Create traces and
// fails, and the core goes on without the video.
#include "core/Item.h"
#include "host/Win32Types.h"

class CMovie;
class CSubtitleTable;
class CTxtItem;

class CVideoItem : public CItem
{
public:
    CVideoItem();
    // Destroy, then the engine generator is seeded from timeGetTime().
    ~CVideoItem() override;

    // Deletes the movie, then the subtitles.
    void Destroy() override;
    void OnPaint() override;
    void Update(u32 timeMs) override;

    // (name, window, file, x, y, width, height: fractions of the screen, -1
    // centres on that axis; the size is the movie's own), show-subtitles,
    // clear-borders. False, nothing changed, for a null window or file or a
    // width or height <= 0; false, traced, when the movie cannot be had.
    virtual bool Create(const char* name, HWND window, const char* file, float x, float y, float width, float height,
                        bool showSubtitles, bool clearBorders);
    // 3 new, 0 ready, 1 playing, 2 ended (or no movie).
    virtual i8 GetState() { return m_State; }
    // False, with state 2, when there is no movie.
    virtual bool Play();
    virtual bool Stop();

    // Loads the subtitle file into `table` (not owned) or into a SubRip
    // table of the item's own, with the text item in `font`. True whatever
    // the file gave; false when the text item cannot be made or an
    // allocation throws.
    bool LoadSubtitles(const char* file, u8 font, CSubtitleTable* table);
    void ReleaseSubtitles();

    CMovie* GetMovie() const { return m_Movie; }
    CSubtitleTable* GetSubtitleTable() const { return m_SubtitleTable; }
    CTxtItem* GetSubtitleText() const { return m_SubtitleText; }
    const char* GetFileName() const { return m_FileName; }

    using Maker = CVideoItem* (*)();
    // Installs the maker (null: this item); returns the previous one.
    static Maker SetMaker(Maker maker)
    {
        Maker old = s_Maker;
        s_Maker = maker;
        return old;
    }
    static CVideoItem* New() { return s_Maker ? s_Maker() : new CVideoItem(); }

    using MovieMaker = CMovie* (*)();
    // Installs what Create allocates its movie with; returns the previous one.
    static MovieMaker SetMovieMaker(MovieMaker maker)
    {
        MovieMaker old = s_MovieMaker;
        s_MovieMaker = maker;
        return old;
    }

    // The default movie maker: a new Hnm movie.
    static CMovie* MakeHnmMovie();

private:
    // Traces that `file` cannot start and why ("not found" ...); false.
    bool Fail(const char* file, const char* reason);

    CMovie* m_Movie = nullptr; // owned
    CSubtitleTable* m_SubtitleTable = nullptr;
    bool m_OwnsSubtitleTable = false;
    CTxtItem* m_SubtitleText = nullptr; // owned
    char m_FileName[260] = {};
    HWND m_Window = nullptr;
    i8 m_State = 3;
    bool m_ShowSubtitles = false;
    bool m_ClearBorders = false;

public:
    // The SubRip reader's base, handed to the table by LoadSubtitles; the
    // core sets it first.
    float m_SubtitleBaseTime = 100.0f;

private:
    inline static Maker s_Maker = nullptr;
    inline static MovieMaker s_MovieMaker = &CVideoItem::MakeHnmMovie;
};
