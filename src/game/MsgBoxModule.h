#pragma once
// The message-box screen ("MsgBox"): a popup of one message and up to three
// buttons over the screen that was current, which goes on being drawn,
// darkened. The buttons open with a half-second animation; once open, a
// release on one is posted as (button widget's name, "Clic", 0, 0) to the
// script of the screen underneath, which closes the box by ending the
// module. Text numbers index the text table; -1 leaves the element out.
#include "game/GameModule.h"

class CButtonItem2;
class CMsgBoxInterface;
class CWidget;
class CWidgetContainer;

class CMsgBoxModule : public CGameModule
{
public:
    // The four numbers start at -1: an empty box until SetMsgBox.
    CMsgBoxModule(const char* name, const char* moduleScript, const char* interfaceScript);

    // The message and the three buttons' text numbers; the game sets them
    // between the factory and the core's start.
    void SetMsgBox(i32 message, i32 button1, i32 button2, i32 button3);

    void Update(u32 timeMs) override { (void)timeMs; }
    // To the previous interface, when there is one: the screen underneath
    // stays drawn.
    void Draw() override;
    void PreRefresh() override;
    void Refresh() override;

protected:
    // The interface, told its module and the previous interface.
    CInterface* NewInterface(int width, int height) override;
};

class CMsgBoxInterface : public CInterface
{
public:
    CMsgBoxInterface(int width, int height, CMsgBoxModule* module, CInterface* previous);
    ~CMsgBoxInterface() override;

    // The base (false ends it), the box, 500 ms of opening, screen cursor 14
    // shown, the sounds "Ouverture" and "Choix", then the script's
    // Initialize (its result).
    bool Create(const char* scriptFile) override;
    // Nothing: Create has run the script's Initialize.
    bool PostCreate(const char* scriptFile) override
    {
        (void)scriptFile;
        return true;
    }
    // Waits 100 ms, the two sounds go, then the base; the screen cursor is
    // no longer asked for. Safe twice.
    void Destroy() override;
    // The base, the script's Update, the current decor's and scene's sounds,
    // then the opening animation of the buttons.
    void Update(u32 timeMs) override;
    // The base, the whole screen darkened with 0x78000000, the box again on
    // top.
    void Draw() override;
    // Once open: a click on a button plays "Choix", a release posts "Clic"
    // to the previous interface's script. Everything else is ignored.
    void OnWidgetEvent(CWidget* widget, int code, std::intptr_t param) override;

    static constexpr i32 kOpeningTime = 500; // ms
    static constexpr u32 kDimColour = 0x78000000;

    CMsgBoxModule* m_Module;
    CInterface* m_PreviousInterface;
    CWidgetContainer* m_Box = nullptr;     // in Root
    CWidget* m_Buttons[3] = {};            // in the box; null when absent
    CWidget* m_Text = nullptr;             // in the box; null when absent
    u8 m_Opened = 0;
    u8 m_OpeningSoundPlayed = 0;
    u32 m_PreviousFrameTime = 0; // ms, engine time
    i32 m_RemainingTime = 0;     // ms of opening left

private:
    void BuildBox();
    bool IsButton(const CWidget* widget) const;
};
