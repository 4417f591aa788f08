#pragma once
// The profiles screen ("Profiles"): two logo videos, then a background with
// the five player names. The name under the mouse carries the one focus
// sprite; a click on a name posts (name, "Profile", 0, 0) to the interface's
// script, which selects the profile and closes the screen.
#include "game/GameModule.h"

class CProfilesInterface;
class CSprItem;
class CTxtItem;
class CWidget;

class CProfiles : public CGameModule
{
public:
    CProfiles(const char* name, const char* moduleScript, const char* interfaceScript);
    // The interface reads this module (its video countdown) as it goes, so it
    // is destroyed here, while the module is still whole, not by the base.
    ~CProfiles() override;

    // The module's script, the own interface made current, the engine cursor
    // hidden until the videos are queued; the module script's Initialize is
    // not run. False only when the script or the interface cannot be made.
    bool Start() override;
    // The opening videos, one a frame, then the cursor (see the countdown).
    void Update(u32 timeMs) override;
    // The back surface in opaque black.
    void Draw() override;
    void PreRefresh() override;
    void Refresh() override;

    // 2: "vid\vum.hnm" is queued at the next update, 1: "vid\talvor.hnm",
    // 0: nothing; each update lowers it until it is negative, when the
    // cursor shows and the interface starts drawing its names.
    i32 m_VideoCountdown = 2;

protected:
    CInterface* NewInterface(int width, int height) override;
};

class CProfilesInterface : public CInterface
{
public:
    CProfilesInterface(int width, int height, const CProfiles* module);
    ~CProfilesInterface() override;

    // The base, the layout, then the script's Initialize (its result).
    bool Create(const char* scriptFile) override;
    // The names' texts and the focus sprite go (off any widget first), then
    // the base. Safe twice.
    void Destroy() override;
    // The base, the script's Update, then screen cursor 14 shown.
    void Update(u32 timeMs) override;
    // Nothing until the module's videos are done; then the base and the five
    // names.
    void Draw() override;
    void PreRefresh() override;
    // The base, then the focus sprite and the five names made again as at
    // creation.
    void Refresh() override;
    // Enter and Leave move the focus sprite onto and off a player widget; a
    // click posts the player's name. Other widgets (Root) are ignored.
    void OnWidgetEvent(CWidget* widget, int code, std::intptr_t param) override;

    static constexpr int kPlayers = 5;

    const CProfiles* m_Module;
    CWidget* m_PlayerWidgets[kPlayers] = {}; // in Root
    CSprItem* m_FocusSprite = nullptr;       // owned; lent to the widget under the mouse
    CTxtItem* m_PlayerTexts[kPlayers] = {};  // owned, painted by Draw

private:
    // The focus sprite and the five texts, as at creation.
    void CreateFocusSprite();
    void CreatePlayerTexts();
    void DeletePlayerTexts();
    int PlayerIndex(const CWidget* widget) const;
};
