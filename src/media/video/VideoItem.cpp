/*
 * Runs one movie as a screen item, with optional subtitles painted over it. Create makes and opens
 * the movie and places the item, Play and Stop drive it, and OnPaint draws the current frame, then
 * the text due during that frame. m_State carries the progress to the caller: OnPaint moves it to
 * 2 once the movie reports its end, and Play or Stop without a movie does the same.
 */
#include "media/video/VideoItem.h"

#include "core/Core.h"
#include "core/Random.h"
#include "host/System.h"
#include "media/Movie.h"
#include "media/video/HnmMovie.h"
#include "media/video/SubtitleTable.h"
#include "platform/Trace.h"
#include "ui/TxtItem.h"

#include <cstring>
#include <exception>

CVideoItem::CVideoItem() : CItem(kItemVideo) {}

CVideoItem::~CVideoItem()
{
    // The qualified name fixes which Destroy runs: in a destructor, virtual dispatch no longer
    // reaches a derived class.
    CVideoItem::Destroy();
    SeedEngineRandom(timeGetTime());
}

void CVideoItem::Destroy()
{
    delete m_Movie;
    m_Movie = nullptr;
    ReleaseSubtitles();
}

void CVideoItem::ReleaseSubtitles()
{
    // A table handed in by the caller is only forgotten here; the item deletes just the one it
    // allocated itself. The text item is deleted in both cases.
    if (m_OwnsSubtitleTable)
        delete m_SubtitleTable;
    m_SubtitleTable = nullptr;
    m_OwnsSubtitleTable = false;
    delete m_SubtitleText;
    m_SubtitleText = nullptr;
}

bool CVideoItem::Fail(const char* file, const char* reason)
{
    // The line the end-to-end runs look for when a video cannot start, its
    // reason after it as a picture's line gives it.
    DebugTrace("Erreur( CVideoItem \\ Open ) : Erreur lecture video %s impossible ! (%s)\n", file, reason);
    // With the movie gone, a later Play finds none and reports state 2 instead of starting a movie
    // that never opened.
    delete m_Movie;
    m_Movie = nullptr;
    return false;
}

bool CVideoItem::Create(const char* name, HWND window, const char* file, float x, float y, float width, float height,
                        bool showSubtitles, bool clearBorders)
{
    if (!window || !file || !(width > 0.0f) || !(height > 0.0f))
        return false;
    Destroy();
    std::strncpy(m_FileName, file, sizeof m_FileName - 1);
    // strncpy writes no terminator when the name fills the space, so a name of 259 characters or
    // more is cut and ended here.
    m_FileName[sizeof m_FileName - 1] = '\0';
    m_Window = window;

    CCore* core = CCore::GetInstance();
    try
    {
        m_Movie = s_MovieMaker ? s_MovieMaker() : nullptr;
    }
    catch (const std::exception&)
    {
        m_Movie = nullptr;
    }
    if (!m_Movie || !core)
        return Fail(file, "no video player");
    try
    {
        m_Movie->SoundTrack(1); // the Hnm movie refuses every choice, by throwing
    }
    catch (const std::exception&)
    {
    }
    char path[260] = {};
    if (!core->m_FileManager.GetFullPath(path, file))
        return Fail(file, "not found");
    try
    {
        m_Movie->Open(path);
    }
    catch (const std::exception&)
    {
        // The player's own line, before this one, says what it met.
        return Fail(file, "the player cannot open it");
    }

    const float screenWidth = float(core->m_ScreenWidth);
    const float screenHeight = float(core->m_ScreenHeight);
    // The item takes the movie's own size; the width and height passed in are only checked. A
    // 640-pixel movie on a 1280-pixel screen gives 0.5, and an x of -1 then becomes (1 - 0.5) *
    // 0.5 = 0.25.
    const float widthFraction = float(m_Movie->GetWidth()) / screenWidth;
    const float heightFraction = float(m_Movie->GetHeight()) / screenHeight;
    m_Movie->m_ScaledWidth = 0;
    if (y == -1.0f)
        y = (1.0f - float(m_Movie->GetHeight()) / screenHeight) * 0.5f;
    if (x == -1.0f)
        x = (1.0f - float(m_Movie->GetWidth()) / screenWidth) * 0.5f;
    if (!CreateBase(name, x, y, widthFraction, heightFraction))
        return false;
    m_ShowSubtitles = showSubtitles;
    m_ClearBorders = clearBorders;
    m_State = 0;
    return true;
}

bool CVideoItem::Play()
{
    if (!m_Movie)
    {
        m_State = 2;
        return false;
    }
    // The table's cursor only moves forward while text is asked for, so a replay without this
    // would miss the lines already passed.
    if (m_SubtitleTable)
        m_SubtitleTable->Rewind();
    m_Movie->Play();
    m_State = 1;
    return true;
}

bool CVideoItem::Stop()
{
    if (!m_Movie)
    {
        m_State = 2;
        return false;
    }
    m_Movie->Stop();
    m_State = 0;
    CCore* core = CCore::GetInstance();
    if (core && core->m_HighResolution)
        m_Movie->m_WorkImage.Release();
    return true;
}

void CVideoItem::Update(u32 timeMs)
{
    if (!m_Movie)
        return;
    CItem::Update(timeMs);
    m_Movie->WaitFrame();
}

void CVideoItem::OnPaint()
{
    CCore* core = CCore::GetInstance();
    if (!m_Movie || !core)
        return;
    if (m_Movie->GetState() == 1)
    {
        core->StartTransition(35);
        m_State = 2;
    }
    else
    {
        const float w = float(core->m_ScreenWidth);
        const float h = float(core->m_ScreenHeight);
        // Right and bottom are inclusive, hence the -1. On a 640-pixel screen, x 0.25 and width
        // 0.5 give columns 160 to 479.
        const CRect rect(i32(m_X * w + 0.5f), i32(m_Y * h + 0.5f), i32((m_X + m_Width) * w) - 1,
                         i32((m_Y + m_Height) * h) - 1);
        m_Movie->Draw(m_Target, rect, m_ClearBorders);
        m_State = 1;
    }
    if (m_ShowSubtitles && m_SubtitleTable)
    {
        // The movie's time is the count of frames shown over the rate: the
        // end of the frame on screen. A line is due on every frame it
        // overlaps, to the frame that holds its end.
        const float shownUntil = m_Movie->GetCurrentTime();
        const float rate = m_Movie->GetFrameRate();
        // At 25 fps, a time of 2.0 s covers the frame from 1.96 to 2.0. Without a positive rate
        // both ends are equal, and the table answers for that single instant.
        const float shownFrom = rate > 0.0f ? shownUntil - 1.0f / rate : shownUntil;
        const char* text = m_SubtitleTable->GetText(shownFrom, shownUntil);
        if (text[0] != '\0' && m_SubtitleText)
        {
            m_SubtitleText->SetText(text);
            m_SubtitleText->OnPaint();
        }
    }
}

bool CVideoItem::LoadSubtitles(const char* file, u8 font, CSubtitleTable* table)
{
    try
    {
        // Releasing first means a reload never leaks the former table or text item, and a failure
        // further down leaves nothing of the old subtitles on screen.
        ReleaseSubtitles();
        if (table)
        {
            m_SubtitleTable = table;
            m_OwnsSubtitleTable = false;
        }
        else
        {
            m_SubtitleTable = new CSrtSubtitleTable();
            m_OwnsSubtitleTable = true;
        }
        m_SubtitleText = new CTxtItem();
        const u32 white = 0xFFFFFFFFu;
        if (!m_SubtitleText->Create("SubTitle", "", font, &white, 0.0f, 0.0f, 2, 1, 1.0f, 0.95f))
            return false;
        // The base has to be set before Load, since the SubRip reader applies it while parsing;
        // changing it afterwards would not alter the times already stored.
        m_SubtitleTable->SetBaseTime(m_SubtitleBaseTime);
        if (CCore* core = CCore::GetInstance())
            m_SubtitleTable->Load(core->m_FileManager, file);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

CMovie* CVideoItem::MakeHnmMovie() { return new CHnmMovie(); }
