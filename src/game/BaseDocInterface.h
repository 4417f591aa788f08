#pragma once
// The encyclopedia screen: a bar of five chapter tabs at the top, a bar of
// sub-chapter tabs that slides out under it, a pop-up list of the cards of a
// sub-chapter, and the page of one card (title, text with links to other
// cards, picture with its legend and copyright), with Back and forward
// buttons over the history of the cards seen, and an Exit button. The
// chapters, sub-chapters and cards are those of the core's encyclopedia
// database. The screen's scripts decide what a click on a card link or a
// button does; the game commands "DisplayCard", "GetBack" and "GoTo" reach
// the card operations below.
//
// Layout in fractions of the screen, from a 1024 x 768 design. Main thread
// only.
#include "game/GameModule.h"

#include <string>
#include <vector>

class CButtonItem;
class CLinkTextFitItem;
class CSprItem;
class CWidget;
class CWidgetContainer;

class CBaseDocInterface : public CSelfInitInterface
{
public:
    using CSelfInitInterface::CSelfInitInterface;
    // Destroy; then the history and the base go.
    ~CBaseDocInterface() override;

    // The base with the script; the page widgets, the tab bars, the
    // background, the card list, the buttons; the cursor shown with
    // "spr\c_menu.spr" as the held-object cursor; the script initialised.
    // False when the base fails.
    bool Create(const char* scriptFile) override;
    // The history emptied, the card list and the sub-chapter tab sprite
    // deleted, then the base (the widgets and their items). Safe twice.
    void Destroy() override;
    // The base, the decor's and scene's sounds, the first card at the first
    // update, the card list, its closing, the sub-chapter bar's slide.
    void Update(u32 timeMs) override;
    // The widgets, then the card list over them all.
    void Draw() override;
    // The base, then the card list's display objects released.
    void PreRefresh() override;
    // The base, then the card list made again, empty, in font 6.
    void Refresh() override;
    // Enter (1) and click (3) on the tabs and elsewhere; other events
    // change nothing.
    void OnWidgetEvent(CWidget* widget, int code, std::intptr_t param) override;

    // Shows the card's page. With `record`, the cards ahead of the one on
    // screen are dropped and the card goes on the history after it. A handle
    // that names no card changes nothing (the history included), traced.
    virtual void DisplayCard(u32 card, bool record);
    // One card back in the history, when there is one before the card shown.
    virtual void GetBack();
    // One card forward in the history, when there is one after it.
    virtual void GoTo();

    // The chapter tab (0 to 4) that is this widget, else -1.
    i32 FindChapterIndex(const CWidget* widget) const;
    // With a chapter current: the index among its sub-chapter tabs, else -1.
    i32 FindSubChapterIndex(const CWidget* widget) const;
    // The current chapter's tabs that stand for a sub-chapter: its count
    // of the screen's layout, no more than the database's chapter holds
    // (0 without a current chapter, or past the database's chapters).
    int SubChapterCount() const;
    // The current chapter's sub-chapter names on its tabs, the others empty.
    void BuildSubChapterTabs();
    // The sub-chapter bar starts its 300 ms slide from under the chapter bar.
    void StartSubChapterSlide();
    // The current sub-chapter's cards in the card list under its tab.
    void ShowSubChapterCards();
    void ResetChapterColours();
    void ResetSubChapterColours();

    static constexpr int kTabs = 5;
    static constexpr i32 kSlideTime = 300;             // ms
    static constexpr float kSlideRate = 1.0f / 5120;   // fraction of the screen per ms of slide
    static constexpr float kPopupHidden = -0.3515625f; // -270 of 768: above the screen
    static constexpr float kPopupRaise = 0.2604167f;   // 200 of 768
    static constexpr u32 kLinkColorKey = 0x001C544E;
    static constexpr u32 kLabelColor = 0xFF0A0A0A;
    static constexpr u32 kSelectedColor = 0xFFC80000;
    static constexpr i32 kFirstCard = 35; // when "nBaseDocCard" names none
    static constexpr float kTabX[kTabs] = {-0.001953125f, 0.1982421875f, 0.3994140625f, 0.599609375f,
                                           0.80078125f};

    // The pop-up's y while a card list is open: the list's height less
    // kPopupRaise after the last list shown. One value for every opening.
    inline static float s_PopupHeight = 0.1041667f; // 80 of 768

    CWidget* m_pTitle = nullptr;     // "TitreFiche"
    CWidget* m_pText = nullptr;      // "TexteFiche"
    CWidget* m_pPicture = nullptr;   // "ImageFiche"
    CWidget* m_pCopyright = nullptr; // "CopyrightImage"
    CWidget* m_pLegend = nullptr;    // "LegendeImage"
    CWidgetContainer* m_pChaptersBar = nullptr;
    CWidget* m_pChapterTabs[kTabs] = {}; // "Chap1" to "Chap5"
    CWidgetContainer* m_pSubChaptersBar = nullptr;
    CWidget* m_pSubChapterTabs[kTabs] = {}; // "SCWidget0" to "SCWidget4"
    i32 m_CurChapter = -1;
    i32 m_CurSubChapter = -1;
    i32 m_SubChapterCounts[kTabs] = {4, 3, 3, 5, 4};
    CLinkTextFitItem* m_pCardList = nullptr; // "List"; owned, drawn over everything
    CButtonItem* m_pBack = nullptr;
    CButtonItem* m_pTo = nullptr;
    CWidget* m_pBackWidget = nullptr; // "WBack"
    CWidget* m_pToWidget = nullptr;   // "WTo"
    CButtonItem* m_pExit = nullptr;
    CWidget* m_pExitWidget = nullptr;
    u32 m_LastUpdate = 0; // ms; 0 until the first update
    i32 m_SlideRemaining = 0;
    u8 m_SlideDone = 1;
    CSprItem* m_pChapterSprite = nullptr;    // "SPR_Titre"
    CSprItem* m_pSubChapterSprite = nullptr; // "SPR_SSTitre"; owned
    CWidget* m_pPopup = nullptr;
    CWidget* m_pMask = nullptr;
    CSprItem* m_pMaskSprite = nullptr;
    // The cards shown, in order, and the number of entries up to and
    // including the card on screen.
    std::vector<u32> m_History;
    u32 m_HistoryPosition = 0;
    i32 m_PopupTab = 0;
    u8 m_OpenRequest = 1;
    u8 m_ListCloseRequest = 0;

private:
    // The tab sprite shows that frame when it has it.
    static void ShowFrame(CSprItem* sprite, i32 frame);
    // The tab sprites on the current chapter and sub-chapter.
    void ShowCurrentTabs();
    void MovePopup(float x, float y);
    void HideCardList();
    // The title of the card at history entry k (from 1); empty when none.
    std::string HistoryTitle(u32 k);
};

// The encyclopedia module: its interface is the encyclopedia interface.
class CBaseDoc : public CGameModule
{
public:
    using CGameModule::CGameModule;

protected:
    CInterface* NewInterface(int width, int height) override;
};
