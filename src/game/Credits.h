#pragma once
// The credits screen: the cards that its scripts declare (a background
// picture and one text block on the left or the right half), shown one after
// another with a fade between them to the credits music, looping from the
// second card, until the player leaves with Escape, Space or a click. Its
// commands also write the score file.
#include "game/GameModule.h"

#include <string>
#include <vector>

class CJpegItem;
class CTxtItem;
class CWidget;

struct CCreditCard
{
    std::string m_Picture; // JPEG file of the background
    i32 m_Text = 0;        // text-table id of the card's text
    i32 m_Side = 0;        // 1: text on the right half; anything else: the left
    i32 m_Duration = 0;    // ms on screen
};

class CCreditsInterface : public CSelfInitInterface
{
public:
    using CSelfInitInterface::CSelfInitInterface;
    ~CCreditsInterface() override;

    // The base; the script's Initialize; the cursor hidden; the list emptied.
    // The first card is skipped unless the script global bDisplayScore is 1.
    // Opened over a game (bInGame above 0), the game's ambient and 3D sounds
    // are silenced until Destroy gives them their volumes back (each one
    // that nothing else set meanwhile).
    bool Create(const char* scriptFile) override;
    // A fade, the cursor shown again, the game's sounds back, then the base.
    void Destroy() override;
    void Update(u32 timeMs) override;
    void OnFrameEnd(bool complete) override;
    // The credits answer no widget.
    void OnWidgetEvent(CWidget* widget, int code, std::intptr_t param) override
    {
        (void)widget, (void)code, (void)param;
    }
    // "AddCredit", "QuitCredits", "SaveScore"; never an answer.
    const char* ExecuteCommand(const char* command, const char* argument) override;

    // "picture text side duration"; a duration of -1 stays 8000 ms. False,
    // traced, when the argument does not read or the picture name is longer
    // than 259 characters.
    bool AddCredit(const std::string& argument);
    // The 26 bytes of "Talvor Studio" in UTF-16LE, no mark and no
    // terminator, in "..\Users\Profile1\score.dat" below the file manager's
    // root, replaced through a temporary file. False, traced, on a failure.
    static bool SaveScore();
    // The card's background as Root's item and its text widget in Root.
    void ShowCard(const CCreditCard& card);

    static constexpr i32 kDefaultDuration = 8000; // ms
    static constexpr i32 kFade = 25;              // the transition between cards

    std::vector<CCreditCard> m_Cards;
    u32 m_Index = 0;        // the next card to show
    i32 m_Remaining = 0;    // ms left for the card on screen
    u32 m_LastTime = 0;     // engine time of the previous frame
    bool m_MusicStarted = false;
    bool m_Transition = false;
    bool m_QuitArmed = false;
    // Over a game the game's music and ambient sounds are held silent while
    // the credits' own music plays, and come back at these volumes.
    bool m_GameSoundsHeld = false;
    float m_HeldAmbient = 100.0f, m_HeldSfx3d = 100.0f;
    // The categories' change counts right after the credits silenced them.
    unsigned m_HeldAmbientChanges = 0, m_HeldSfx3dChanges = 0;
    CJpegItem* m_Background = nullptr; // Root's item while a card shows
    CTxtItem* m_Text = nullptr;        // the text widget's item
    CWidget* m_TextWidget = nullptr;   // in Root

private:
    void ShowNextCard();
    void DeleteCard();
};

// The credits module: its interface is the credits interface.
class CCredits : public CGameModule
{
public:
    using CGameModule::CGameModule;

protected:
    CInterface* NewInterface(int width, int height) override;
};
