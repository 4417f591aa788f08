// The sample game's screens, in the built game folder: the menus' pages
// (options with the volume, subtitles and speed, loading and saving in
// numbered slots), the message box, the profiles, the journal, the
// encyclopedia, the printed card and the credits with the score file. Each
// case starts the game in a child process of its own (one engine per
// process) on SDL's dummy drivers and presses the screens' buttons through
// their scripts' answers, as a click would, bounded in time.
#include "sample/SampleGame.h"

#include "core/Scene.h"
#include "game/BaseDocInterface.h"
#include "game/Credits.h"
#include "game/Journal.h"
#include "game/MainInterface.h"
#include "game/Menus.h"
#include "game/MsgBoxModule.h"
#include "game/ProfilesScreen.h"
#include "host/Display.h"
#include "host/DirectSound.h"
#include "host/SoundMixer.h"
#include "media/SoundManagerEx.h"
#include "platform/Input.h"
#include "ui/ButtonItem.h"
#include "ui/JpegItem.h"
#include "ui/SprItem.h"
#include "ui/TxtItem.h"
#include "ui/Widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace
{
using namespace SampleGame;

int s_Failures = 0;
fs::path s_Copy;

void Check(bool ok, const char* what, int line)
{
    if (ok)
        return;
    std::fprintf(stderr, "[failed at line %d: %s]\n", line, what);
    ++s_Failures;
}
#define CHECK_THAT(condition) Check((condition), #condition, __LINE__)

// Ends the child: the death-test matcher reads the last line.
[[noreturn]] void Finish()
{
    // The trace names no failure of the screens, their scripts or their
    // data (the menus' logo videos cannot play here).
    const std::string log = ReadFile(s_Copy / "report.log");
    static const char* const kScreens[] = {"CMenu", "CMsgBox", "CJournal", "CBaseDoc", "CCredits", "CProfiles",
                                           "CDataBase", "CPrint", "CSave", "CScriptManager", "CJpegItem",
                                           "CGameApp", "CLinkText", "CButton", "CTxtItem"};
    static const char* const kScripts[] = {"SCP\\MENUS", "SCP\\JOURNAL", "SCP\\BASEDOC", "SCP\\CREDITS",
                                           "SCP\\MSGBOX", "SCP\\PROFILES", "SCP\\ENCYCLOPEDIA", "SCP\\GLOBAL",
                                           "not saved", "not loaded"};
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        bool ours = false;
        if (line.find("Erreur") != std::string::npos)
            for (const char* name : kScreens)
                ours = ours || line.find(name) != std::string::npos;
        for (const char* name : kScripts)
            ours = ours || line.find(name) != std::string::npos;
        if (ours)
        {
            std::fprintf(stderr, "[trace: %s]\n", line.c_str());
            ++s_Failures;
        }
    }
    if (s_Failures == 0)
    {
        // What the game wrote goes with the copy; a failure leaves it to look at.
        std::error_code ignored;
        fs::remove_all(s_Copy.parent_path(), ignored);
        std::fprintf(stderr, "[all passed]");
    }
    else
        std::fprintf(stderr, "[%d failed; the game's copy is in %s]", s_Failures, s_Copy.parent_path().c_str());
    std::fflush(nullptr);
    std::_Exit(s_Failures == 0 ? 0 : 1);
}

[[noreturn]] void Abort(const char* what)
{
    std::fprintf(stderr, "[stopped: %s]\n", what);
    ++s_Failures;
    Finish();
}

// What a click on the menus' button does: its script's answer.
void Press(const char* button)
{
    Run(std::string("MENUSINTERFACE.ActionNotify(\"") + button + "\", \"Clic\", 0, 0)");
}

CButtonBase* MenuButton(const char* name)
{
    CWidget* widget = Menu() ? Menu()->FindMenuWidget(name) : nullptr;
    CItem* item = widget ? widget->GetItem() : nullptr;
    return dynamic_cast<CButtonBase*>(item);
}

bool Enabled(const char* name)
{
    CWidget* widget = Menu() ? Menu()->FindMenuWidget(name) : nullptr;
    return widget && widget->m_Enabled;
}

std::string Label(const char* name)
{
    CButtonBase* button = MenuButton(name);
    return button && button->m_Label && button->m_Label->GetText() ? button->m_Label->GetText() : "";
}

// The frames of a button's picture; 0 without one (its sprite did not load).
i32 Frames(const CButtonBase* button)
{
    return button && button->m_Picture ? button->m_Picture->m_FrameCount : 0;
}

i32 Frames(const CWidget* widget)
{
    return widget ? Frames(dynamic_cast<const CButtonBase*>(widget->GetItem())) : 0;
}

// The pixel rectangle (left, top, width, height) the sprite's current frame
// covers where it is drawn now.
std::vector<i32> DrawnRect(CSprItem* sprite)
{
    std::vector<i32> rect(4, 0);
    if (sprite)
        sprite->GetFrameRect(rect.data());
    return rect;
}

// The widget's rectangle in screen pixels, rounded.
std::vector<i32> PixelRect(const CWidget* widget)
{
    const CCore* core = CCore::GetInstance();
    const float w = core->m_ScreenWidth, h = core->m_ScreenHeight;
    return {static_cast<i32>(std::lround(widget->m_X * w)), static_cast<i32>(std::lround(widget->m_Y * h)),
            static_cast<i32>(std::lround(widget->m_W * w)), static_cast<i32>(std::lround(widget->m_H * h))};
}

// Whether `inner` lies inside `outer`, give or take a pixel of rounding.
bool Inside(const std::vector<i32>& inner, const std::vector<i32>& outer)
{
    return inner[2] > 0 && inner[3] > 0 && inner[0] >= outer[0] - 1 && inner[1] >= outer[1] - 1 &&
           inner[0] + inner[2] <= outer[0] + outer[2] + 1 && inner[1] + inner[3] <= outer[1] + outer[3] + 1;
}

std::string Text(u32 id)
{
    const char* text = CCore::GetInstance()->m_TextTable.GetText(id);
    return text ? text : "";
}

fs::path PlayerFolder(const char* profile)
{
    return s_Copy.parent_path() / "Users" / profile;
}

// The game started on its menus, the first player chosen.
void StartOnMenus()
{
    s_Copy = CopyGame(HALCYTE_SAMPLE_GAME_DIR, "sample-screens", "LOG=1\nbFullScreen=0");
    if (const char* missing = ReachMenus(s_Copy))
        Abort(missing);
}

// A new game from the menus, in the first panorama.
void NewGameFromMenus()
{
    if (const char* missing = ReachFirstPanorama())
        Abort(missing);
}

void OpenMenusInGame()
{
    Run("OpenMenus()");
    if (!MenuPage(1))
        Abort("the menus do not open over the game");
}

// The presented frame's pixels inside a rectangle (x, y, width, height)
// or `widget`'s: how many are
// white (the hint's text) and how many near black (its box).
struct Inked
{
    int white = 0, dark = 0, all = 0;
};
Inked InkOver(const std::vector<i32>& rect)
{
    Inked ink;
    std::vector<u32> frame;
    u32 w = 0, h = 0;
    if (rect.size() < 4 || !GetHostDisplay().ReadPresentedFrame(CCore::GetInstance()->m_WindowHandle, frame, w, h))
        return ink;
    for (i32 y = std::max(rect[1], 0); y < std::min(rect[1] + rect[3], i32(h)); ++y)
        for (i32 x = std::max(rect[0], 0); x < std::min(rect[0] + rect[2], i32(w)); ++x)
        {
            const u32 p = frame[std::size_t(y) * w + std::size_t(x)];
            const u32 r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            ink.white += r > 200 && g > 200 && b > 200;
            ink.dark += r < 60 && g < 60 && b < 60;
            ++ink.all;
        }
    return ink;
}
Inked InkOver(const CWidget* widget)
{
    return widget ? InkOver(PixelRect(widget)) : Inked{};
}

void MenusPagesMessageBoxAndProfiles()
{
    StartOnMenus();
    // The window's title, which the application takes from its text 225
    // once the game is set up (without it the window has none).
    CHECK_THAT(Text(225) == "Halcyte sample");
    CHECK_THAT(Enabled("BNewGame"));
    CHECK_THAT(!Enabled("BSave"));    // no game runs
    CHECK_THAT(!Enabled("BJournal")); // nor has a journal
    CHECK_THAT(!Menu()->FindMenuWidget("BResume"));
    CHECK_THAT(Frames(MenuButton("BNewGame")) == 16); // plain, lit, disabled, pressed, 12 of opening

    Press("BOptions");
    CHECK_THAT(MenuPage(3));
    CHECK_THAT(Frames(MenuButton("Volume")) == 1);
    CWidget* knob = Menu()->FindMenuWidget("VolumeBT");
    auto* knobSprite = knob ? dynamic_cast<CSprItem*>(knob->GetItem()) : nullptr;
    CHECK_THAT(knobSprite && knobSprite->m_FrameCount == 1);
    // The bar's name is read above it: light ink on the page's dark
    // background, in the band of 24 pixels over the bar (the buttons' dark
    // ink there left some thirty light pixels of the page, the name in white
    // about two hundred).
    if (CWidget* bar = Menu()->FindMenuWidget("Volume"))
    {
        StepFor(0.3);
        std::vector<i32> band = PixelRect(bar);
        band[1] -= 24;
        band[3] = 24;
        const Inked ink = InkOver(band);
        if (ink.white < 100)
            std::fprintf(stderr, "[over the volume bar %d light of %d]\n", ink.white, ink.all);
        CHECK_THAT(ink.all > 0 && ink.white >= 100);
    }
    else
        CHECK_THAT(false);
    CHECK_THAT(Label("BSubtitles") == Text(316));
    Press("BSubtitles");
    CHECK_THAT(MenuPage(3));
    CHECK_THAT(Evaluate("SendCommand(\"GetProfileVar\", \"bSubtitle\") == \"0\"") == 1.0f);
    CHECK_THAT(Label("BSubtitles") == Text(317));
    CHECK_THAT(Label("BSpeed") == Text(319)); // a new profile's speed
    Press("BSpeed");
    CHECK_THAT(MenuPage(3));
    CHECK_THAT(Evaluate("SendCommand(\"GetProfileVar\", \"nWarpSpeed\") == \"4\"") == 1.0f);
    CHECK_THAT(Label("BSpeed") == Text(320));
    Press("Retour");
    CHECK_THAT(MenuPage(1));

    // Quitting asks first; "No" goes back to the menus.
    Press("BQuit");
    CHECK_THAT(StepUntil([] { return Module() == "MsgBox"; }, 5.0));
    auto* box = dynamic_cast<CMsgBoxInterface*>(CCore::GetInstance()->m_CurrentInterface);
    CHECK_THAT(box && box->m_Buttons[0] && !box->m_Buttons[1] && box->m_Buttons[2] && box->m_Text);
    if (box)
    {
        CHECK_THAT(Frames(box->m_Buttons[0]) == 16 && Frames(box->m_Buttons[2]) == 16);
        auto* panel = box->m_Box ? dynamic_cast<CSprItem*>(box->m_Box->GetItem()) : nullptr;
        CHECK_THAT(panel && panel->m_FrameCount == 1);
        // The panel (300 by 150) is drawn centred on the 640 by 480 screen:
        // the box places its picture by its centre, and the picture's frame
        // is centred on its point.
        StepFor(0.1);
        CHECK_THAT((DrawnRect(panel) == std::vector<i32>{170, 165, 300, 150}));
    }
    Press("MsgBox_Button3");
    CHECK_THAT(MenuPage(1));

    // The second player: the saves and settings are that player's.
    Press("BProfile");
    CHECK_THAT(StepUntil([] { return Module() == "Profiles"; }, 5.0));
    Run("PROFILESINTERFACE.ActionNotify(\"Profile2\", \"Profile\", 0, 0)");
    CHECK_THAT(MenuPage(1));
    CHECK_THAT(Evaluate("SendCommand(\"GetProfile\", \"\") == \"Profile2\"") == 1.0f);
    Finish();
}

void SavesAndLoadsInNumberedSlots()
{
    StartOnMenus();
    Press("BLoad");
    CHECK_THAT(MenuPage(2));
    CHECK_THAT(!Enabled("BSlot1") && !Enabled("BSlot2") && !Enabled("BSlot3")); // nothing saved
    CHECK_THAT(Label("BSlot2") == Text(308));
    Press("Retour");
    CHECK_THAT(MenuPage(1));

    NewGameFromMenus();
    OpenMenusInGame();
    CHECK_THAT(Menu()->FindMenuWidget("BResume") && Enabled("BSave") && Enabled("BJournal"));
    Press("BSave");
    CHECK_THAT(MenuPage(4));
    // The saves are listed up to the first slot that has none: only the
    // next slot takes a new save.
    CHECK_THAT(Enabled("BSlot1") && !Enabled("BSlot2") && !Enabled("BSlot3"));
    Run("g_HasKey = 1 g_Talked = 3");
    Press("BSlot1");
    CHECK_THAT(MenuPage(4));
    Run("g_HasKey = 0 g_Talked = 5");
    Press("BSlot2");
    CHECK_THAT(MenuPage(4));
    CHECK_THAT(Label("BSlot1") == Text(310) && Label("BSlot2") == Text(311) && Label("BSlot3") == Text(309));
    CHECK_THAT(Enabled("BSlot3"));
    CHECK_THAT(Evaluate("IsEmptySav(1)") == 0.0f && Evaluate("IsEmptySav(2)") == 0.0f);
    CHECK_THAT(Evaluate("IsEmptySav(3)") == 1.0f);
    CHECK_THAT(fs::exists(PlayerFolder("Profile1") / "Save.001") && fs::exists(PlayerFolder("Profile1") / "Save.002"));

    // A saved slot is replaced only once the message box says yes.
    Run("g_Talked = 6");
    Press("BSlot2");
    CHECK_THAT(StepUntil([] { return Module() == "MsgBox"; }, 5.0));
    Press("MsgBox_Button3");
    CHECK_THAT(MenuPage(4));
    Run("g_Talked = 7");
    Press("BSlot2");
    CHECK_THAT(StepUntil([] { return Module() == "MsgBox"; }, 5.0));
    Press("MsgBox_Button1");
    CHECK_THAT(MenuPage(4));

    Run("g_HasKey = 1 g_Talked = 0");
    Press("Retour");
    CHECK_THAT(MenuPage(1));
    Press("BLoad");
    CHECK_THAT(MenuPage(2));
    CHECK_THAT(Enabled("BSlot1") && Enabled("BSlot2") && !Enabled("BSlot3"));
    Press("BSlot2");
    CCore* core = CCore::GetInstance();
    CHECK_THAT(StepUntil([core] { return core->GetCurScenePtr() && Module().empty() && !core->IsTransitionRunning(); },
                         20.0));
    CHECK_THAT(Number("g_HasKey") == 0.0f);
    CHECK_THAT(Number("g_Talked") == 7.0f); // the replacing save's
    Finish();
}

void JournalEncyclopediaPrintAndCredits()
{
    StartOnMenus();
    NewGameFromMenus();
    OpenMenusInGame();

    Press("BJournal");
    CHECK_THAT(StepUntil([] { return Module() == "Journal"; }, 5.0));
    // The three notes of the start and the keeper's greeting (the hall is
    // visited), on as many pages as they fill; the journal opens on the last.
    CHECK_THAT(g_Journal.size() == 4);
    CHECK_THAT(IsInJournal(330) && IsInJournal(333) && !IsInJournal(334));
    CHECK_THAT(g_nJournalPageCount >= 1 && g_nJournalPage == g_nJournalPageCount);
    auto* journal = dynamic_cast<CJournalInterface*>(CCore::GetInstance()->m_CurrentInterface);
    CHECK_THAT(journal && Frames(journal->m_pExit) == 16 && Frames(journal->m_pNext) == 16 &&
               Frames(journal->m_pStart) == 16 && journal->m_pBackground && journal->m_pBackground->m_PictureWidth == 640);
    // The page buttons' pictures are not moved with their items: each is
    // drawn where its frames' offsets put it, over its widget.
    if (journal)
        for (CWidget* button : {journal->m_pStart, journal->m_pPrev, journal->m_pNext, journal->m_pEnd})
        {
            auto* item = button ? dynamic_cast<CButtonBase*>(button->GetItem()) : nullptr;
            CHECK_THAT(item && Inside(DrawnRect(item->m_Picture), PixelRect(button)));
        }
    Run("SendCommand(\"JournalStart\", \"\")");
    CHECK_THAT(g_nJournalPage == 1);
    Run("StopPuzzle()");
    CHECK_THAT(MenuPage(1));

    Press("BBaseDoc");
    CHECK_THAT(StepUntil([] { return Module() == "BaseDoc"; }, 5.0));
    auto* doc = dynamic_cast<CBaseDocInterface*>(CCore::GetInstance()->m_CurrentInterface);
    CHECK_THAT(doc && StepUntil([doc] { return !doc->m_History.empty(); }, 5.0));
    if (doc)
    {
        CHECK_THAT(doc->m_History == std::vector<u32>{101}); // the hall's card first
        CHECK_THAT(doc->m_pChapterSprite && doc->m_pChapterSprite->m_FrameCount == 6);
        CHECK_THAT(doc->m_pSubChapterSprite && doc->m_pSubChapterSprite->m_FrameCount == 6);
        CHECK_THAT(doc->m_pMaskSprite && doc->m_pMaskSprite->m_FrameCount == 1);
        CHECK_THAT(Frames(doc->m_pExit) == 16 && Frames(doc->m_pBack) == 16 && Frames(doc->m_pTo) == 16);
        // A link of the card's text, then back and forward again.
        Run("BASEDOCINTERFACE.ActionNotify(\"CardText\", \"Goto\", 0, 201)");
        StepFor(0.1);
        CHECK_THAT((doc->m_History == std::vector<u32>{101, 201}));
        auto* picture = doc->m_pPicture ? dynamic_cast<CJpegItem*>(doc->m_pPicture->GetItem()) : nullptr;
        CHECK_THAT(picture && picture->m_PictureWidth == 240); // the key's picture
        Run("BASEDOCINTERFACE.ActionNotify(\"Back\", \"Clic\", 0, 0)");
        StepFor(0.1);
        CHECK_THAT(doc->m_HistoryPosition == 1);
        Run("BASEDOCINTERFACE.ActionNotify(\"To\", \"Clic\", 0, 0)");
        StepFor(0.1);
        CHECK_THAT(doc->m_HistoryPosition == 2);
        Run("BASEDOCINTERFACE.ActionNotify(\"Exit\", \"Clic\", 0, 0)");
    }
    CHECK_THAT(MenuPage(1));

    // The key's card, printed into the player's folder.
    Press("BPrint");
    StepFor(0.2);
    bool printed = false;
    for (const fs::directory_entry& entry : fs::directory_iterator(PlayerFolder("Profile1")))
        printed = printed || entry.path().extension() == ".pdf";
    CHECK_THAT(printed);

    // The tower reached: the credits begin with the score's card and write
    // the score file.
    Run("g_Visits[\"Tower_1\"] = 1");
    Press("BCredits");
    CHECK_THAT(StepUntil([] { return Module() == "Credits"; }, 5.0));
    StepFor(0.5);
    auto* credits = dynamic_cast<CCreditsInterface*>(CCore::GetInstance()->m_CurrentInterface);
    CHECK_THAT(credits && credits->m_Cards.size() == 3 && credits->m_Index == 1);
    CHECK_THAT(ReadFile(PlayerFolder("Profile1") / "score.dat").size() == 26);
    Finish();
}

// A new game, the tower visited, the journal opened from the in-game
// menus: its video entry of the tower (AddNewsVideo once the tower was
// visited), and the journal in `journal`.
CWidget* OpenJournalOnTheTowersFilm(CJournalInterface*& journal)
{
    StartOnMenus();
    NewGameFromMenus();
    Run("g_Visits[\"Tower_1\"] = 1");
    OpenMenusInGame();
    Press("BJournal");
    CHECK_THAT(StepUntil([] { return Module() == "Journal"; }, 5.0));
    StepFor(0.3);
    journal = dynamic_cast<CJournalInterface*>(CCore::GetInstance()->m_CurrentInterface);
    if (!journal)
        Abort("no journal");
    CWidget* video = nullptr;
    for (CWidgetContainer* column : journal->m_pColumns)
        for (CWidget* child : column->m_Children)
            if (child->GetName().rfind("JournalWVid", 0) == 0)
                video = child;
    if (!video)
        Abort("no video entry");
    return video;
}

// The journal's video entry of the tower (AddNewsVideo once the tower was
// visited): its picture is drawn inside the widget that hears the click, so
// that a click on the picture plays the entry's video.
void JournalVideoEntryIsClickedOnItsPicture()
{
    CJournalInterface* journal = nullptr;
    CWidget* video = OpenJournalOnTheTowersFilm(journal);
    CHECK_THAT(video->GetName().find(" vid\\news.hnm )") != std::string::npos);
    auto* picture = dynamic_cast<CSprItem*>(video->GetItem());
    const std::vector<i32> drawn = DrawnRect(picture);
    const CCore* core = CCore::GetInstance();
    // Inside the screen, and heard where it is drawn: its middle, and near
    // its corners. (The widget takes the picture's height at the sprite's
    // 800 by 600 reference, 0.8 of the height it is drawn at on the 640 by
    // 480 screen, centred on it: the picture's top and bottom tenths are not
    // heard, so the corners are taken a fifth in.)
    CHECK_THAT(drawn[2] > 0 && drawn[0] >= 0 && drawn[0] + drawn[2] <= i32(core->m_ScreenWidth) &&
               drawn[1] >= 0 && drawn[1] + drawn[3] <= i32(core->m_ScreenHeight));
    for (const auto& [fx, fy] : {std::pair{0.5f, 0.5f}, {0.1f, 0.2f}, {0.9f, 0.2f}, {0.1f, 0.8f}, {0.9f, 0.8f}})
    {
        const float px = (drawn[0] + fx * drawn[2]) / core->m_ScreenWidth;
        const float py = (drawn[1] + fy * drawn[3]) / core->m_ScreenHeight;
        CWidget* hit = journal->GetRoot()->HitTest(px, py);
        if (hit != video)
            std::fprintf(stderr, "[picture %d %d %d %d; at (%g, %g) the hit is %s; widget %g %g %g %g]\n", drawn[0],
                         drawn[1], drawn[2], drawn[3], px, py, hit ? hit->GetName().c_str() : "nothing",
                         video->m_X, video->m_Y, video->m_W, video->m_H);
        CHECK_THAT(hit == video);
    }
    Finish();
}


// The journal's video entry of the tower (AddNewsVideo 337): its caption,
// the text of its id, is the hint of its picture. The mouse resting on the
// picture for more than a second, the caption is drawn in the frame below
// and right of the cursor, white over its dark box; it is not there before.
void JournalVideoEntryShowsItsCaption()
{
    CJournalInterface* journal = nullptr;
    CWidget* video = OpenJournalOnTheTowersFilm(journal);
    CCore* core = CCore::GetInstance();
    CHECK_THAT(!Text(337).empty() && video->m_Text == Text(337));
    const std::vector<i32> drawn = DrawnRect(dynamic_cast<CSprItem*>(video->GetItem()));
    CursorX = drawn[0] + drawn[2] / 2;
    CursorY = drawn[1] + drawn[3] / 2;
    StepFor(0.5);
    CHECK_THAT(journal->m_HoveredWidget == video && !journal->m_HintDue);
    CHECK_THAT(StepUntil([journal] { return journal->m_HintDue; }, 3.0));
    StepFor(0.2);
    CWidget* hint = journal->m_HintWidget;
    if (!hint || !journal->m_HintDue)
        Abort("no hint");
    auto* caption = dynamic_cast<CTxtItem*>(hint->GetItem());
    CHECK_THAT(caption && caption->GetText() && Text(337) == caption->GetText());
    // Below and right of the cursor, inside the screen.
    const std::vector<i32> place = PixelRect(hint);
    CHECK_THAT(place[0] >= CursorX - 1 && place[1] > CursorY && place[0] + place[2] <= i32(core->m_ScreenWidth) &&
               place[2] > 100 && place[3] > 8);
    const Inked ink = InkOver(hint);
    if (ink.white < ink.all / 20 || ink.dark < ink.all / 2)
        std::fprintf(stderr, "[over the hint %d white, %d dark of %d]\n", ink.white, ink.dark, ink.all);
    CHECK_THAT(ink.white >= ink.all / 20 && ink.dark >= ink.all / 2);
    // The mouse gone, so is the caption: the page shows there again.
    CursorX = CursorY = 2;
    StepFor(0.3);
    CHECK_THAT(InkOver(hint).dark < ink.all / 4);
    Finish();
}

// The strongest share of a voice's sound that is a tone of `hertz`, over
// windows of 1024 sample frames of its first channel (1 for a pure tone, near
// 0 for other tones and noise); silent windows are left out.
double ToneShare(const CMixVoice& voice, double hertz)
{
    const WAVEFORMATEX& f = voice.format;
    if (!voice.data || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || f.nBlockAlign == 0 ||
        f.nSamplesPerSec == 0)
        return 0.0;
    const std::vector<u8>& bytes = *voice.data;
    const std::size_t frames = bytes.size() / f.nBlockAlign;
    auto sample = [&](std::size_t i) {
        const u8* p = bytes.data() + i * f.nBlockAlign;
        return f.wBitsPerSample == 8 ? double(int(p[0]) - 128) : double(i16(p[0] | (p[1] << 8)));
    };
    constexpr std::size_t kWindow = 1024;
    const double w = 2.0 * 3.14159265358979 * hertz / f.nSamplesPerSec;
    double best = 0.0;
    for (std::size_t at = 0; at + kWindow <= frames; at += kWindow)
    {
        double re = 0.0, im = 0.0, energy = 0.0;
        for (std::size_t i = 0; i < kWindow; ++i)
        {
            const double x = sample(at + i);
            re += x * std::cos(w * double(i));
            im -= x * std::sin(w * double(i));
            energy += x * x;
        }
        if (energy > double(kWindow) * 100.0) // louder than about 10 of 32767
            best = std::max(best, 2.0 * (re * re + im * im) / (double(kWindow) * energy));
    }
    return best;
}

// The tower's film has a 660 Hz tone for its sound (sample/Videos.cmake):
// while it plays, a voice of the host's mixer that plays at a level above
// silence holds that tone (the player's sound, on either of its roads, the
// sound library's stream or waveOut, is a voice there), and none does
// before the film.
void TheFilmsSoundReachesTheMixer()
{
    StartOnMenus();
    NewGameFromMenus();
    CCore* core = CCore::GetInstance();
    Run("GotoTower()");
    CHECK_THAT(StepUntil([core] {
        const char* name = core->GetCurSceneName();
        return name && std::string(name) == "Tower_1" && !core->IsTransitionRunning();
    }, 10.0));
    CSoundMixer& mixer = GetHostSoundSystem().Device(0)->Mixer();
    auto filmHeard = [&mixer] {
        double best = 0.0;
        mixer.ForEachVoice([&best](const CMixVoice& voice) {
            if (voice.playing && voice.volume > -10000)
                best = std::max(best, ToneShare(voice, 660.0));
        });
        return best > 0.8;
    };
    CHECK_THAT(!filmHeard());
    Run("TOWER.ZoneClicNotify(\"Film\", 1, 1)");
    CHECK_THAT(StepUntil([core] { return core->m_VideoPlaying != 0; }, 5.0));
    CHECK_THAT(StepUntil(filmHeard, 3.0));
    CHECK_THAT(StepUntil([core] { return core->m_VideoPlaying == 0; }, 10.0));
    Finish();
}

// Whether the core's sound manager (the one the scripts reach) holds that
// sound.
bool Holds(const char* name)
{
    const CSoundManagerEx* sounds = CCore::GetInstance()->m_DefaultSoundManager;
    auto found = sounds ? sounds->m_Sounds.find(name) : decltype(sounds->m_Sounds.end()){};
    return sounds && found != sounds->m_Sounds.end() && found->second;
}

int TracedCount(const std::string& text)
{
    const std::string log = ReadFile(s_Copy / "report.log");
    int count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

// The in-game interface has its own sounds from the game's files. The
// hall's first visit plays the keeper's greeting; a click on the keeper
// cuts it short, and once it has played out (the engine has let it go) a
// click looks for nothing.
void InGameSoundsAndTheKeepersGreeting()
{
    StartOnMenus();
    NewGameFromMenus();
    CInterface* game = CCore::GetInstance()->m_SecondInterface;
    CSoundManagerEx* own = game ? game->m_SoundManager : nullptr;
    for (const char* name : {"AT_PrendreItem", "AT_ClickMenu", "N_Mon_Torche_bc"})
        CHECK_THAT(own && own->PlaySound(name, 1, false) && own->IsSndPlaying(name));
    CHECK_THAT(Holds("Greeting"));
    Run("HALL.ZoneClicNotify(\"Keeper\", 1, 1)");
    CHECK_THAT(!Holds("Greeting"));

    Run("Sound(\"Greeting\", 1)");
    CHECK_THAT(Holds("Greeting"));
    CHECK_THAT(StepUntil([] { return !Holds("Greeting"); }, 30.0));
    Run("HALL.ZoneClicNotify(\"Keeper\", 1, 1)");
    StepFor(0.1);
    CHECK_THAT(TracedCount("Son introuvable") == 0);
    Finish();
}
// The in-game bar, its buttons and the object's slot on the sample's 640 by
// 480 screen: the interface places each sprite by its widget's centre, so
// the sample's in-game pictures are drawn at the screen's scale, centred on
// their frames. The key taken shows in the first slot (the slots show copies
// of the key's item, which take its visible flag), and its close-up in the
// zoom lies over the zoom's widget.
void InGameBarAndZoomOverTheirWidgets()
{
    StartOnMenus();
    NewGameFromMenus();
    auto* game = dynamic_cast<CMainInterface*>(CCore::GetInstance()->m_SecondInterface);
    if (!game)
        Abort("no in-game interface");
    Run("TakeKey()");
    game->m_nBarState = 4; // the right button's press: the bar slides in
    StepFor(1.0);
    auto spriteOf = [](CWidget* widget) {
        auto* sprite = widget ? dynamic_cast<CSprItem*>(widget->GetItem()) : nullptr;
        if (!sprite)
            if (auto* button = widget ? dynamic_cast<CButtonBase*>(widget->GetItem()) : nullptr)
                sprite = button->m_Picture;
        return sprite && sprite->m_Visible ? sprite : nullptr;
    };
    auto drawnOver = [&](CWidget* widget) {
        CSprItem* sprite = spriteOf(widget);
        return sprite && Inside(DrawnRect(sprite), PixelRect(widget));
    };
    // The object's pictures are larger than their places: centred on them.
    auto centredOn = [&](CWidget* widget) {
        CSprItem* sprite = spriteOf(widget);
        if (!sprite)
            return false;
        const std::vector<i32> drawn = DrawnRect(sprite), place = PixelRect(widget);
        return drawn[2] > 0 && std::abs(2 * drawn[0] + drawn[2] - 2 * place[0] - place[2]) <= 2 &&
               std::abs(2 * drawn[1] + drawn[3] - 2 * place[1] - place[3]) <= 2;
    };
    CHECK_THAT(drawnOver(game->m_pInventoryWidget));
    for (CWidget* button : {game->m_pZoomsWidget, game->m_pEncyclopediaWidget, game->m_pMenuWidget,
                            game->m_pGoalsWidget, game->m_pInvLeftWidget, game->m_pInvRightWidget})
        CHECK_THAT(drawnOver(button));
    CHECK_THAT(!g_InventorySlots.empty() && centredOn(g_InventorySlots[0]));

    game->ZoomItem("Key");
    StepFor(0.3);
    CHECK_THAT(centredOn(game->m_pZoomGfxWidget));
    Finish();
}
} // namespace

TEST(SampleScreens, MenusPagesMessageBoxAndProfiles)
{
    EXPECT_EXIT(MenusPagesMessageBoxAndProfiles(), ::testing::ExitedWithCode(0), "\\[all passed\\]$");
}

TEST(SampleScreens, SavesAndLoadsInNumberedSlots)
{
    EXPECT_EXIT(SavesAndLoadsInNumberedSlots(), ::testing::ExitedWithCode(0), "\\[all passed\\]$");
}

TEST(SampleScreens, JournalEncyclopediaPrintAndCredits)
{
    EXPECT_EXIT(JournalEncyclopediaPrintAndCredits(), ::testing::ExitedWithCode(0), "\\[all passed\\]$");
}

TEST(SampleScreens, InGameSoundsAndTheKeepersGreeting)
{
    EXPECT_EXIT(InGameSoundsAndTheKeepersGreeting(), ::testing::ExitedWithCode(0), "\\[all passed\\]$");
}

TEST(SampleScreens, JournalVideoEntryShowsItsCaption)
{
    EXPECT_EXIT(JournalVideoEntryShowsItsCaption(), ::testing::ExitedWithCode(0), "\\[all passed\\]$");
}

TEST(SampleScreens, JournalVideoEntryIsClickedOnItsPicture)
{
    EXPECT_EXIT(JournalVideoEntryIsClickedOnItsPicture(), ::testing::ExitedWithCode(0), "\\[all passed\\]$");
}

TEST(SampleScreens, TheFilmsSoundReachesTheMixer)
{
    EXPECT_EXIT(TheFilmsSoundReachesTheMixer(), ::testing::ExitedWithCode(0), "\\[all passed\\]$");
}

TEST(SampleScreens, InGameBarAndZoomOverTheirWidgets)
{
    EXPECT_EXIT(InGameBarAndZoomOverTheirWidgets(), ::testing::ExitedWithCode(0), "\\[all passed\\]$");
}
