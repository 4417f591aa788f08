#pragma once
// Screen transitions: the picture on the screen when a transition starts is
// blended with the pictures drawn after it, over a fixed time, in software on
// screen-sized system-memory copies of the back surface. The core holds at
// most one current transition; the frame procedure updates it with the
// engine time and draws it after each frame's content, and ends it when Draw
// reports that it is done. Which class and duration a transition number
// gives is the game's choice (CCore::CreateTransition).
//
// - CTransition: cross-fade from the old picture to the live new picture.
// - CFader: cross-fade from the old picture to the first picture drawn after
//   the start, held still.
// - CFadeToBlack: fade of the old picture to black; it tells a script
//   ("Fader", "Black") once black is reached.
//
// The clock starts at the first Update after Start; while not running the
// progress reads 0 and nothing is drawn, and on resuming the progress is
// measured from the first start time. The frame whose progress passes 1.0
// draws at exactly 1.0 and reports done. Main thread only.
#include "platform/DirectDrawSurface.h"

class CTransitionBase
{
public:
    virtual ~CTransitionBase() = default;
    virtual void Start() = 0;
    virtual void Finish() = 0;
    virtual void Update(u32 timeMs) = 0;
    virtual bool Draw() = 0;
    virtual void SetRunning(bool running) = 0;
    // `count` values: the duration in ms first (a second one, the script
    // handle, is read by CFadeToBlack). No value changes nothing.
    virtual void SetParams(const i32* params, u32 count) = 0;
    virtual void ReleaseSurfaces() = 0;
    virtual void CreateSurfaces() = 0;
};

class CTransition : public CTransitionBase
{
public:
    // Creates both pictures at the core's screen size and format.
    CTransition();
    ~CTransition() override;

    void Start() override;
    void Finish() override;
    void Update(u32 timeMs) override;
    bool Draw() override;
    void SetRunning(bool running) override { m_Running = running ? 1 : 0; }
    void SetParams(const i32* params, u32 count) override;
    void ReleaseSurfaces() override;
    void CreateSurfaces() override;
    // Copies the back surface into the new picture.
    virtual void CaptureNew();

    u32 m_Duration = 1000; // ms
    float m_Progress = 0.0f;
    i32 m_StartTime = -1; // engine ms; -1 until the first update after a start
    u8 m_Finished = 1;
    u8 m_Running = 1;
    u32 m_CaptureCount = 0;
    CDirectDrawSurface m_Old;
    CDirectDrawSurface m_New;

protected:
    // Step 1 of every Draw: done when the progress left 0..1; the first such
    // frame finishes the transition, so that it draws at exactly 1.0.
    bool CheckDone();
    // The factor of the progress: trunc(progress x 255), 0 to 255.
    u32 Factor() const;
    // Blends source into destination (both locked for this call) with the
    // routine of the screen format, by the width of its green mask.
    void Blend(CDirectDrawSurface& source, CDirectDrawSurface& destination, u32 factor);
    // Steps of the base Draw while running: capture the new picture, blend
    // the old one into it by 255 - f and show it.
    void DrawOverNew();
    // Creates one picture as the constructor does.
    static void CreatePicture(CDirectDrawSurface& picture);
};

class CFader : public CTransition
{
public:
    CFader();
    ~CFader() override;

    void Start() override;
    bool Draw() override;
    void ReleaseSurfaces() override;
    void CreateSurfaces() override;
    void CaptureNew() override;
    // Copies the back surface into the old picture and into the copy.
    virtual void CaptureOld();

    CDirectDrawSurface m_OldCopy;
};

class CFadeToBlack : public CTransition
{
public:
    CFadeToBlack() = default;
    ~CFadeToBlack() override = default;

    bool Draw() override;
    // The duration, then the script handle when a second value is given
    // (with one value the handle stays -1 and nothing is posted).
    void SetParams(const i32* params, u32 count) override;
    // Fills the new picture with black.
    void CaptureNew() override;

    i32 m_ScriptHandle = -1;
};
