// The in-game interface's table of script commands, tried in order by
// name without regard to case, and the few operations only they use.
#include "game/MainInterfaceCommands.h"

#include "core/Core.h"
#include "game/Dialog.h"
#include "game/GameWidgets.h"
#include "game/MainInterface.h"
#include "host/System.h"
#include "platform/Input.h"
#include "platform/Trace.h"
#include "ui/SprItem.h"
#include "ui/Widget.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace
{
// Longest word a scan accepts, in characters without the terminator: 259 pass, 260 make the whole
// scan fail.
constexpr std::size_t kWordMax = 259;

// Skips blanks, then reads the decimal integer sscanf's "%d" would read;
// false when there is none (the value then stays 0).
bool ScanNumber(const char*& p, i32& value)
{
    // The cast matters for accented letters: where char is signed they are negative, and isspace
    // or isdigit given a negative value other than EOF is undefined.
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    // Checked before converting, because strtoll also returns 0 when it finds no digits, which
    // would look like a real 0. A lone sign counts as no number, and p goes back to it.
    if (!std::isdigit(static_cast<unsigned char>(*p)))
    {
        p = start;
        return false;
    }
    char* end = nullptr;
    // Reads in 64 bits and keeps the low 32, so "4294967295" gives -1. Conversion stops at the
    // first non-digit: "12abc" gives 12 and leaves p on the "a".
    value = static_cast<i32>(std::strtoll(start, &end, 10));
    p = end;
    return true;
}

} // namespace

// Fills out with one entry per % item of the format, whether or not the text had something for it,
// so after true a caller may index every item without testing the size. "%s %d %d" on "door 3"
// gives the word "door", then 3, then 0. Too few arguments are not an error; only an overlong word
// returns false, and out then holds just the items before it.
bool ScanCommandArgs(const char* args, const char* format, std::vector<CommandArg>& out)
{
    out.clear();
    const char* p = args ? args : "";
    bool reading = true; // as sscanf, a failed item ends the scan
    for (const char* f = format; *f; ++f)
    {
        // Anything in the format that is not a % item is skipped without being matched against the
        // text, so the blanks between items are only for reading. A lone % at the end is ignored.
        if (*f != '%' || !f[1])
            continue;
        ++f;
        CommandArg arg;
        if (*f == 's' && reading)
        {
            while (*p && std::isspace(static_cast<unsigned char>(*p)))
                ++p;
            const char* start = p;
            while (*p && !std::isspace(static_cast<unsigned char>(*p)))
                ++p;
            arg.word.assign(start, p);
            // Measured after the word has been read whole, so an overlong word is refused rather
            // than cut into two arguments.
            if (arg.word.size() > kWordMax)
            {
                DebugTrace("Erreur ( CMainInterface \\ ExecuteCommand ) : mot de plus de %u caractères !\n",
                           static_cast<unsigned>(kWordMax));
                return false;
            }
            // The word is empty only when the text has run out. Items after it are then not read
            // and keep their defaults.
            reading = !arg.word.empty();
        }
        else if (*f == 'd' && reading)
            reading = ScanNumber(p, arg.number);
        // Reached for unread items too; this is what keeps the positions in out in step with the
        // format.
        out.push_back(std::move(arg));
    }
    return true;
}

// Reads the single number of a command that takes no other argument. Missing, null or non-numeric
// text gives 0, so a command that acts on 0 does so as well when called with no argument:
// "InventoryEnabled" alone clears its flag.
i32 CommandNumber(const char* args)
{
    const char* p = args ? args : "";
    while (*p == ' ' || *p == '\t')
        ++p;
    i32 value = 0;
    ScanNumber(p, value);
    return value;
}

// Packs alpha into the top byte, then red, green and blue: (255, 255, 128, 0) gives 0xFFFF8000.
// Alpha comes first here, while DisplayText receives it last from the script.
u32 CommandColour(i32 a, i32 r, i32 g, i32 b)
{
    // The comparison is unsigned, so a negative number turns into a huge one and becomes 255, not
    // 0: both -1 and 300 give 255. The clamp also keeps one component from spilling into its
    // neighbour's bits.
    auto clamp = [](i32 v) { return static_cast<u32>(v) > 255u ? 255u : static_cast<u32>(v); };
    return clamp(a) << 24 | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// ---------------------------------------------------------------- the table

namespace
{
// A number's text stays valid until the next command.
char g_Result[16];

// Every call writes the same buffer, so two results cannot be held at once. The longest text,
// "-2147483648", needs 12 bytes with its terminator and fits in the 16.
const char* Number(i32 value)
{
    std::snprintf(g_Result, sizeof g_Result, "%d", value);
    return g_Result;
}

// Returns literals, which stay valid for good, unlike the text from Number.
const char* Truth(bool value)
{
    return value ? "1" : "0";
}

// Gives an empty string when there is no core or no text for the id, so the result can be passed
// on without a null test.
const char* TextOf(i32 id)
{
    CCore* core = CCore::PeekInstance();
    const char* text = core ? core->m_TextTable.GetText(static_cast<u32>(id)) : nullptr;
    return text ? text : "";
}

// The kind is tested before the static_cast, which checks nothing itself. A missing widget, a
// widget without an item and an item of another kind all give null.
CSprItem* SpriteOf(CWidget* widget)
{
    CItem* item = widget ? widget->GetItem() : nullptr;
    return item && item->m_Kind == kItemSprite ? static_cast<CSprItem*>(item) : nullptr;
}

// Widget and item each have their own visibility, so both are switched together. A null widget is
// accepted and ignored.
void Show(CWidget* widget, bool show)
{
    if (!widget)
        return;
    widget->SetShow(show);
    if (CItem* item = widget->GetItem())
        item->SetVisible(show);
}

// A gauge of seven steps (1 to 7) shown with its frame; any other step
// hides it.
void SetGauge(CWidget* gauge, i32 step)
{
    if (step < 1 || step >= 8)
    {
        Show(gauge, false);
        return;
    }
    Show(gauge, true);
    CSprItem* sprite = SpriteOf(gauge);
    // The step is used directly as the frame number. A sprite with too few frames keeps its
    // present one: step 6 on a sprite of 5 frames shows the gauge but does not move it.
    if (sprite && step < sprite->m_FrameCount)
        sprite->m_CurrentFrame = step;
}

// A painter's tool: taken (1) hides its place on the palette.
void TakeTool(CWidget* tool, i32 number)
{
    // Any number but 1 shows the tool again, including the 0 read from an empty argument.
    if (tool)
        tool->SetShow(number != 1);
}

// 0 or 1 into a flag; other numbers leave it.
void SetFlag(u8& flag, i32 number)
{
    if (number == 0 || number == 1)
        flag = static_cast<u8>(number);
}

// The arguments of a command: the text as given and, for the commands
// that scan it, the words and numbers read.
struct Call
{
    CMainInterface& ui;
    // Never null: ExecuteCommand puts an empty string in place of a missing argument, so commands
    // may read text[0] directly.
    const char* text;
    // Empty until Scan is called. Number works from the text and does not need it.
    std::vector<CommandArg> a;

    // False (nothing to be done) when a word is too long.
    bool Scan(const char* format) { return ScanCommandArgs(text, format, a); }
    i32 Number() const { return CommandNumber(text); }
};

using CommandRun = const char* (*)(Call&);

// The run member is a plain function pointer, so the lambdas in the table cannot capture anything;
// whatever a command needs reaches it through Call or a global.
struct Command
{
    const char* name;
    CommandRun run;
};

CGameDialog& Dialog()
{
    return g_Dialog;
}

// The current retort is asked for only while a dialog runs, so callers have a single null case to
// handle for "nothing being said".
const CDialogRetort* RunningRetort()
{
    return Dialog().IsRunning() ? Dialog().CurrentRetort() : nullptr;
}

// Each entry returns its result as text, or null. Commands that scan words return null without
// acting when a word is too long. The "1" given by many of them means that the command was carried
// out, not that the operation it called succeeded.
const Command kCommands[] = {
    {"DisplayTakenObject",
     [](Call& c) -> const char*
     {
         if (auto* taken = dynamic_cast<CInHandWidget*>(c.ui.m_pTakenWidget))
         {
             // Shows what AddObject last stored in m_pLastTaken, so the object has to be added
             // before this command is run. The remaining time is set afresh, so each call gives
             // the full display time.
             taken->SetItem(c.ui.m_pLastTaken);
             taken->m_bHold = 0;
             taken->m_nTimeLeft = CInHandWidget::kShowTime;
             taken->m_bIdle = 0;
             taken->m_bNoPrevious = 1;
             taken->SetShow(true);
         }
         return nullptr;
     }},
    {"LookAt",
     [](Call& c) -> const char*
     {
         c.ui.LookAt(c.text, true);
         return nullptr;
     }},
    {"ImmediateLookAt",
     [](Call& c) -> const char*
     {
         c.ui.LookAt(c.text, false);
         return nullptr;
     }},
    {"IsInQCM", [](Call& c) -> const char* { return Truth(c.ui.m_bInQCM != 0); }},
    {"SetProgressBarRange", [](Call&) -> const char* { return nullptr; }},
    {"UpdateProgressBar",
     [](Call&) -> const char*
     {
         CCore* core = CCore::PeekInstance();
         CItem* item = core ? core->FindItemPtr("SprSablier") : nullptr;
         if (!item)
             return nullptr;
         if (item->m_Kind == kItemSprite)
         {
             auto* sprite = static_cast<CSprItem*>(item);
             // Advances one frame per call and wraps round: with 4 frames, 2 goes to 3 and 3 goes
             // back to 0.
             sprite->m_CurrentFrame =
                 sprite->m_CurrentFrame + 1 >= sprite->m_FrameCount ? 0 : sprite->m_CurrentFrame + 1;
         }
         item->OnPaint();
         return nullptr;
     }},
    {"CloseProgressBar",
     [](Call&) -> const char*
     {
         if (CCore* core = CCore::PeekInstance())
         {
             core->ReleaseCursor();
             core->SelectCursor(9);
         }
         return nullptr;
     }},
    {"DisplayDialog",
     [](Call& c) -> const char*
     {
         // Only the first character is looked at: "1" and "10" both show the widget, while an
         // empty text or one with a leading blank hides it.
         Show(c.ui.m_pCurrentTextWidget, c.text[0] == '1');
         c.ui.m_bDialogShown = 1;
         return nullptr;
     }},
    {"DisplayText",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%d %d %d %d %d"))
             return nullptr;
         // The script gives the text id, then red, green, blue and alpha: "12 255 0 0 128" shows
         // text 12 in 0x80FF0000. An alpha left out is read as 0.
         const u32 colour = CommandColour(c.a[4].number, c.a[1].number, c.a[2].number, c.a[3].number);
         c.ui.ShowTextId(c.a[0].number, &colour, 2);
         return "1";
     }},
    {"ClearText",
     [](Call& c) -> const char*
     {
         c.ui.ClearText();
         return "1";
     }},
    {"AddItemToInventoryNoDisplay",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%s"))
             return nullptr;
         c.ui.AddObject(c.a[0].word.c_str(), false);
         return "1";
     }},
    {"AddItemToInventory",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%s"))
             return nullptr;
         c.ui.AddObject(c.a[0].word.c_str(), true);
         return "1";
     }},
    {"RemItemFromInventory",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%s"))
             return nullptr;
         c.ui.RemoveInventoryEntry(c.a[0].word.c_str());
         return "1";
     }},
    {"SetObjInvInHand",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%s"))
             return nullptr;
         c.ui.TakeInventoryObject(c.a[0].word.c_str());
         return "1";
     }},
    {"SetObjInHand",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%s"))
             return nullptr;
         c.ui.TakeNewObject(c.a[0].word.c_str());
         return "1";
     }},
    {"LinkItemToCursor",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%s %s %s"))
             return nullptr;
         // The script's third word is passed first, followed by its first and second.
         c.ui.LinkItemToCursor(c.a[2].word.c_str(), c.a[0].word.c_str(), c.a[1].word.c_str(), false);
         return "1";
     }},
    {"LeaveDraggedItem",
     [](Call& c) -> const char*
     {
         c.ui.LeaveDraggedItem();
         return "1";
     }},
    {"ResetSubjects",
     [](Call&) -> const char*
     {
         Dialog().ResetSubjects();
         return "1";
     }},
    {"AddSubject",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%s %d %d"))
             return nullptr;
         // Only 1 counts as true here, whereas SetDialogFlag takes any number other than 0.
         Dialog().AddSubject(c.a[0].word.c_str(), c.a[1].number, c.a[2].number == 1);
         return "1";
     }},
    {"AddSpeaker",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%s %d %d %d"))
             return nullptr;
         Dialog().AddSpeaker(c.a[0].word.c_str(),
                             CommandColour(255, c.a[1].number, c.a[2].number, c.a[3].number));
         return "1";
     }},
    {"AddSubjectRetort",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%s %s %d"))
             return nullptr;
         Dialog().AddSubjectRetort(c.a[0].word.c_str(), c.a[1].word.c_str(), c.a[2].number);
         return "1";
     }},
    {"ProposeSubjects",
     [](Call&) -> const char*
     {
         Dialog().ProposeSubjects(true);
         return "1";
     }},
    {"CloseSubjects",
     [](Call& c) -> const char*
     {
         c.ui.HideChoices();
         Dialog().ProposeSubjects(false);
         return nullptr;
     }},
    {"ContinueRetort",
     [](Call&) -> const char*
     {
         Dialog().ContinueRetort();
         return "1";
     }},
    {"WhoHasToTalk",
     [](Call&) -> const char*
     {
         static std::string state;
         // Kept in a static string so that the returned pointer outlives this call; the next
         // WhoHasToTalk overwrites it.
         state = Dialog().GetState();
         return state.c_str();
     }},
    {"PlaySubject",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%s"))
             return nullptr;
         Dialog().StartSubject(c.a[0].word.c_str());
         return "1";
     }},
    {"PlaySubjectId",
     [](Call& c) -> const char*
     {
         // The result can be ignored because only a word can make a scan fail. With "%d" alone
         // a[0] always exists, and is 0 when no number was given.
         c.Scan("%d");
         Dialog().PlaySubjectId(c.a[0].number);
         return "1";
     }},
    {"EndCurrentRetort",
     [](Call& c) -> const char*
     {
         c.Scan("%d");
         return Truth(Dialog().EndRetort(c.a[0].number));
     }},
    {"EndSubject", [](Call&) -> const char* { return Truth(Dialog().EndSubject()); }},
    {"CurrentSubject",
     [](Call&) -> const char*
     {
         const CDialogSubjectEntry* subject = Dialog().CurrentSubject();
         // The pointer leads into the subject's own name, so it is good only as long as that entry
         // is left alone.
         return subject ? subject->m_Name.c_str() : "NoDial";
     }},
    {"CurrentSpeaker",
     [](Call&) -> const char*
     {
         const CDialogRetort* retort = RunningRetort();
         return retort ? retort->m_Speaker.c_str() : "NoDial";
     }},
    {"LastSpeaker", [](Call&) -> const char* { return Dialog().m_LastSpeaker.c_str(); }},
    {"SetDialogFlag",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%s %d %d"))
             return nullptr;
         Dialog().SetDialogFlag(c.a[0].word.c_str(), static_cast<u32>(c.a[1].number), c.a[2].number != 0);
         return "1";
     }},
    {"GetDialogFlag",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%s %d"))
             return nullptr;
         return Number(Dialog().GetDialogFlag(c.a[0].word.c_str(), static_cast<u32>(c.a[1].number)));
     }},
    {"CurrentRetort",
     [](Call&) -> const char*
     {
         const CDialogRetort* retort = RunningRetort();
         return retort ? Number(retort->m_Line) : "-1";
     }},
    {"ResetSubjectsTold",
     [](Call&) -> const char*
     {
         Dialog().ResetSubjectsTold();
         return "1";
     }},
    {"IsVoiceSilent", [](Call& c) -> const char* { return Truth(c.ui.IsVoiceSilent()); }},
    {"DisplayLight",
     [](Call& c) -> const char*
     {
         c.ui.DisplayLight(c.Number());
         return nullptr;
     }},
    {"SoundLightOn",
     [](Call& c) -> const char*
     {
         c.ui.SoundLightOn();
         return nullptr;
     }},
    {"SoundLightOff",
     [](Call& c) -> const char*
     {
         c.ui.SoundLightOff();
         return nullptr;
     }},
    {"SetLightLevel",
     [](Call& c) -> const char*
     {
         c.ui.SetLightLevel(c.Number());
         return nullptr;
     }},
    {"GetLightLevel", [](Call& c) -> const char* { return Number(c.ui.m_nLightLevel); }},
    {"IsLightDisplayed", [](Call& c) -> const char* { return Truth(c.ui.m_bLightDisplayed != 0); }},
    {"ActiverPalette",
     [](Call& c) -> const char*
     {
         // Anything but 1 closes the palette, an empty argument included, and a drag under way is
         // undone before the closing.
         if (c.Number() == 1)
             c.ui.OpenPalette();
         else
         {
             c.ui.UndoDrag();
             c.ui.ClosePalette();
         }
         return nullptr;
     }},
    {"TakePaletteTampon",
     [](Call& c) -> const char*
     {
         TakeTool(c.ui.m_pTamponWidget, c.Number());
         return nullptr;
     }},
    {"TakePaletteCrayon",
     [](Call& c) -> const char*
     {
         TakeTool(c.ui.m_pCrayonWidget, c.Number());
         return nullptr;
     }},
    {"TakePaletteSarbacane",
     [](Call& c) -> const char*
     {
         TakeTool(c.ui.m_pSarbacaneWidget, c.Number());
         return nullptr;
     }},
    {"TakePalettePinceau",
     [](Call& c) -> const char*
     {
         TakeTool(c.ui.m_pPinceauWidget, c.Number());
         return nullptr;
     }},
    {"SetPaletteJauge",
     [](Call& c) -> const char*
     {
         const i32 n = c.Number();
         CSprItem* sprite = SpriteOf(c.ui.m_pPaletteJaugeWidget);
         // Unlike SetGauge, step 0 is a frame like the others and the widget is never shown or
         // hidden here. Steps outside 0 to 7, or beyond the sprite's frames, change nothing.
         if (sprite && n >= 0 && n < 8 && n < sprite->m_FrameCount)
             sprite->m_CurrentFrame = n;
         return nullptr;
     }},
    {"SetPropulseurJauge",
     [](Call& c) -> const char*
     {
         SetGauge(c.ui.m_pPropulseurJaugeWidget, c.Number());
         return nullptr;
     }},
    {"SetNucleusJauge",
     [](Call& c) -> const char*
     {
         SetGauge(c.ui.m_pNucleusJaugeWidget, c.Number());
         return nullptr;
     }},
    {"WarpQuitButton",
     [](Call& c) -> const char*
     {
         const i32 n = c.Number();
         // Visibility and enabling change together, and numbers other than 0 and 1 leave both as
         // they were.
         if (CWidget* button = c.ui.m_pWarpQuitWidget; button && (n == 0 || n == 1))
         {
             button->SetShow(n == 1);
             button->SetEnable(n == 1);
         }
         return nullptr;
     }},
    {"GetMouseVelocity",
     [](Call&) -> const char* { return Number(MouseDeltaX * MouseDeltaX + MouseDeltaY * MouseDeltaY); }},
    {"LithophoneEnabled",
     [](Call& c) -> const char*
     {
         SetFlag(c.ui.m_bLithophoneEnabled, c.Number());
         return nullptr;
     }},
    {"InventoryEnabled",
     [](Call& c) -> const char*
     {
         SetFlag(c.ui.m_bInventoryEnabled, c.Number());
         return nullptr;
     }},
    {"CancelRunningDialog",
     [](Call&) -> const char*
     {
         // EndSubject's answer is dropped, so the subjects are reset whether or not there was one
         // to end.
         Dialog().EndSubject();
         Dialog().ResetSubjects();
         return nullptr;
     }},
    {"HideObjInHand",
     [](Call& c) -> const char*
     {
         SetFlag(c.ui.m_bHideObjInHand, c.Number());
         return nullptr;
     }},
    {"DisplayPopup",
     [](Call& c) -> const char*
     {
         if (!c.Scan("%d %d"))
             return nullptr;
         c.ui.ShowPopup(c.a[0].number, c.a[1].number);
         return nullptr;
     }},
    {"HidePopup",
     [](Call& c) -> const char*
     {
         c.ui.HidePopup();
         return nullptr;
     }},
    {"BlinkEncyclo",
     [](Call& c) -> const char*
     {
         const i32 n = c.Number();
         if (n == 0 || n == 1)
             c.ui.BlinkEncyclo(n == 1);
         return nullptr;
     }},
    {"BlinkGoals",
     [](Call& c) -> const char*
     {
         const i32 n = c.Number();
         if (n == 0 || n == 1)
             c.ui.BlinkGoals(n == 1);
         return nullptr;
     }},
    {"HasTorchInInv", [](Call& c) -> const char* { return Truth(c.ui.FindInventoryEntry(c.text) >= 0); }},
};
// Makes the build fail if an entry is lost or added unnoticed; change the number along with the
// table.
static_assert(std::size(kCommands) == 62);
} // namespace

// Runs the first entry whose name matches. Null comes back for an unknown command but also from
// many known ones, so it does not signal an error. A caller that wants to keep the returned text
// should copy it before running another command, as several results sit in shared storage.
const char* CMainInterface::ExecuteCommand(const char* command, const char* argument)
{
    if (!command)
        return nullptr;
    for (const Command& entry : kCommands)
        if (strcasecmp(command, entry.name) == 0)
        {
            Call call{*this, argument ? argument : "", {}};
            return entry.run(call);
        }
    return nullptr;
}

// ---------------------------------------------------------------- operations

bool CMainInterface::AddObject(const char* name, bool display)
{
    CItem* item = AddToInventory(name, -1);
    // Set even when the adding failed, so a later DisplayTakenObject gets null rather than the
    // object taken before.
    m_pLastTaken = item;
    // The item's first reserved value serves as the id of its text, shown in opaque white.
    if (display && item)
        ShowTimedText(TextOf(item->m_Reserved[0]), 0xFFFFFFFFu, 2000);
    return item != nullptr;
}

// Puts a new sprite for the entry in the hand and returns true only if that worked. All the checks
// come before the hand's globals are written, so a failure leaves what the hand holds untouched.
bool CMainInterface::HoldNewSprite(const CInventoryEntry& entry)
{
    if (IsHandFull())
    {
        DebugTrace("Erreur ( CMainInterface \\ HoldNewSprite ) : la main tient déjà %s, %s n'y est pas pris !\n",
                   g_pLinkedItem ? g_LinkedEntry.name.c_str() : g_InHandEntry.name.c_str(), entry.name.c_str());
        return false;
    }
    // The held sprite is drawn from the registered inventory item's file:
    // without one there is nothing to draw, and the hand stays empty.
    CItem* registered = CInterface::IsItemInInventory(entry.name.c_str());
    // The kind test is also what allows the cast below, which reads the file name from the
    // registered sprite.
    if (!registered || registered->m_Kind != kItemSprite)
    {
        DebugTrace("Erreur ( CMainInterface \\ HoldNewSprite ) : objet %s non enregistré !\n",
                   entry.name.c_str());
        return false;
    }
    auto* sprite = new CSprItem();
    if (!sprite->Create(entry.name.c_str(), static_cast<CSprItem*>(registered)->m_File.c_str(), -1, 0.0f,
                        0.0f, 800, 600, 0, 0))
    {
        DebugTrace("Erreur ( CMainInterface \\ HoldNewSprite ) : sprite de %s illisible !\n",
                   entry.name.c_str());
        // Until it is stored in g_pInHandItem the sprite belongs to this method alone, so the
        // failing path has to delete it.
        delete sprite;
        return false;
    }
    // Entry and sprite are stored before TakeObjInHand, which is not given the item as an
    // argument. The entry is copied, so the caller may drop its own afterwards.
    g_InHandEntry = entry;
    g_pInHandItem = sprite;
    TakeObjInHand(false);
    return true;
}

void CMainInterface::TakeInventoryObject(const char* name)
{
    UndoDrag();
    // Looked up after UndoDrag, so that the index fits the inventory as it stands once the drag
    // has been undone.
    const i32 index = FindInventoryEntry(name);
    if (index < 0)
        return;
    // The entry leaves the inventory only once the hand holds the object; if the sprite cannot be
    // made, the object stays where it was. The reference into g_Inventory is no longer in use when
    // the entry is removed.
    if (HoldNewSprite(g_Inventory[static_cast<std::size_t>(index)]))
        RemoveInventoryEntry(name);
}

// Puts an object in the hand without looking for it in g_Inventory or removing anything from
// there. HoldNewSprite still needs an item registered under that name; failing that, a trace is
// written and the hand stays empty.
void CMainInterface::TakeNewObject(const char* name)
{
    UndoDrag();
    CInventoryEntry entry;
    entry.name = name ? name : "";
    // The same -1 that AddObject passes when it adds an object.
    entry.value = -1;
    entry.addTime = timeGetTime();
    HoldNewSprite(entry);
}
