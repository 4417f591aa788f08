#pragma once
// The game's main menu: the module "Menus" and its interface. The scripts
// build every page through the interface's commands (ExecuteCommand); the
// engine side plays the logo videos and the interface music at the first
// opening, animates the buttons open with a sound, drives the volume slider,
// the avatars' hover frames, the depth button and the ambient sprites, and
// writes the version text. Out of a game the ambient and 3D sound effects
// are muted while the menu is open. Main thread only.
#include "game/GameModule.h"

#include <string>
#include <vector>

class CButtonBase;
class CWidget;
class CWidgetContainer;

class CMenuInterface : public CInterface
{
public:
    CMenuInterface(int width, int height);
    ~CMenuInterface() override;

    // The base's, the script initialised, the container "Wmenus", the
    // volume from the profile, the cursor, the muting out of a game, the
    // three sounds and transition 25. False only when the base fails.
    bool Create(const char* scriptFile) override;
    // Create has initialised the script already.
    bool PostCreate(const char* scriptFile) override
    {
        (void)scriptFile;
        return true;
    }
    // Waits 150 ms, takes the list boxes out of the engine, deletes the
    // container, the sounds, restores the volumes, then the base's; the
    // cursor released and transition 15.
    void Destroy() override;
    void Update(u32 timeMs) override;
    // A list box lent to a widget of "Wmenus" leaves it when it is deleted.
    void ItemDeleted(CItem* item) override;
    // Nothing while logo videos are left; then the base's and the version.
    void Draw() override;
    // Only once opened and while current; the base's behaviour is not used.
    void OnWidgetEvent(CWidget* widget, int code, std::intptr_t param) override;
    // The scripts' commands; "1" or "0" for "IsMenuReady", else null.
    const char* ExecuteCommand(const char* command, const char* argument) override;

    // One step of a button's opening (frames 4 to 15) or closing (14 down
    // to 3) at timeLeft ms of 500; the label hidden.
    static void AnimateButton(CButtonBase* button, bool closing, i32 timeLeft);
    // The argument cut at runs of blanks (0x20 only): a leading or trailing
    // run gives an empty word, the empty text one empty word.
    static std::vector<std::string> SplitWords(const std::string& text);

    // The first child of "Wmenus" of exactly that name, or null.
    CWidget* FindMenuWidget(const char* name) const;

    CWidgetContainer* m_pMenus = nullptr; // owned through Root
    i32 m_nMenu = 1;
    float m_fSliderLength = 0.0f;
    float m_fSliderStart = 0.0f;
    u8 m_bOpened = 0;
    u8 m_bDragVolume = 0;
    u8 m_bOpeningSoundPlayed = 0;
    float m_fVolume = 0.0f;
    u32 m_nLastTime = 0;
    i32 m_nTimeLeft = 500;
    i32 m_nMonkeySequence = 0;
    i32 m_nDepthState = 0;
    i32 m_nDragY = 0;
    u8 m_bOutOfGame = 0;
    i32 m_nSelectedAvatar = -1;
    // The cursor that Create hid and the end of the opening has not shown
    // yet: Destroy shows it, however early the menus close.
    u8 m_bCursorHidden = 0;

private:
    void StartMusic();
    // The interface music let go, when the menus close over a game.
    static void StopMusic();
    void OpeningAnimation(u32 t);
    void DepthAnimation(u32 t);
    void DragVolume();
    void AmbientAnimations();
    void MonkeyAnimation();
    void StartDrag();
    void EndDrag();
    // The widget's item is a sprite: it, else null.
    static class CSprItem* SpriteOf(CWidget* widget);

    // Command bodies (the words already counted).
    void AddBouton(const std::vector<std::string>& w);
    void AddBouton2(const std::vector<std::string>& w);
    void ChgText(const std::vector<std::string>& w, bool button);
    void ChgString(const std::vector<std::string>& w);
    void EnableItem(const std::vector<std::string>& w);
    void SaveItem(const std::vector<std::string>& w);
    void AddList(const std::vector<std::string>& w);
    void AddText(const std::vector<std::string>& w);
    void AddImage(const std::vector<std::string>& w);
    void SetBackGround(const std::string& file);
    void AddSprite(const std::vector<std::string>& w);
    void AddAnimSprite(const std::vector<std::string>& w);
    void HighlightAvatar(const std::string& name, bool blockOthers);
    void SelectAvatar(const std::string& name);
    void AddToMenus(CWidget* widget);
};

// The module: its interface is the menu interface; it draws a black screen
// under it and refreshes the interface it covers.
class CMenus : public CGameModule
{
public:
    CMenus(const char* name, const char* moduleScript, const char* interfaceScript)
        : CGameModule(name, moduleScript, interfaceScript)
    {
    }
    void Draw() override;
    void PreRefresh() override;
    void Refresh() override;

protected:
    CInterface* NewInterface(int width, int height) override;
};
