/*
 * Drives conversations through CDialog and CGameDialog, then checks the helpers that build voice
 * paths, choice lists and popup texts. A subject holds retorts, each a speaker's name and a line
 * number: starting the subject makes the first retort pending, ContinueRetort sets it running, and
 * EndRetort with its number makes the next one pending. EndSubject brings the dialog back to rest.
 * GetState tells where that path stands, giving the pending speaker's name or one of the fixed
 * words "Running", "SubjectEnd" and "NoDial".
 */
#include "game/Dialog.h"
#include "game/MainInterface.h"
#include "host/Mbcs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DialogTest, FlagsAreSetAndClearedByMask)
{
    CDialog dialog;
    dialog.AddSubject("s", 1, true);
    dialog.SetDialogFlag("s", 6, true); // 1 | 6 = 7
    // Clearing works bit by bit: 7 without 4 leaves 3, so the bits 1 and 2 set together with it
    // survive.
    dialog.SetDialogFlag("s", 4, false);
    EXPECT_EQ(dialog.FindSubject("s")->m_Subject.m_Flags, 3u);
    dialog.SetDialogFlag("s", 8, true);
    EXPECT_EQ(dialog.FindSubject("s")->m_Subject.m_Flags, 11u);
    // The answer is 1 for a set flag, not the mask's own value 8.
    EXPECT_EQ(dialog.GetDialogFlag("s", 8), 1);
    EXPECT_EQ(dialog.GetDialogFlag("s", 4), 0);
    // Unknown subjects: nothing changes, flags read 0, no retort added.
    dialog.SetDialogFlag("S", 4, true);
    // Subject names are compared with their case, so "S" does not reach "s".
    EXPECT_EQ(dialog.GetDialogFlag("S", 4), 0);
    dialog.AddSubjectRetort("S", "a", 1);
    EXPECT_TRUE(dialog.FindSubject("s")->m_Subject.m_Retorts.empty());
}

TEST(DialogTest, AConversationStepsThroughItsStates)
{
    CGameDialog dialog;
    dialog.AddSpeaker("Ann", 0xFF102030);
    dialog.AddSubject("hello", 5, false);
    dialog.AddSubjectRetort("hello", "Ann", 100);
    dialog.AddSubjectRetort("hello", "Bob", 101);
    EXPECT_EQ(dialog.GetState(), "NoDial");
    EXPECT_EQ(dialog.GetSpeaker("Ann"), nullptr); // nothing running

    EXPECT_TRUE(dialog.StartSubject("hello"));
    EXPECT_EQ(dialog.GetState(), "Ann");
    ASSERT_NE(dialog.GetSpeaker("Ann"), nullptr);
    EXPECT_EQ(dialog.GetSpeaker("Ann")->m_Colour, 0xFF102030u);
    // Bob was never given to AddSpeaker, yet his retort is still played in its turn below.
    EXPECT_EQ(dialog.GetSpeaker("Bob"), nullptr);

    dialog.ContinueRetort();
    EXPECT_EQ(dialog.GetState(), "Running");
    EXPECT_FALSE(dialog.EndRetort(101)); // not the running line: nothing changes
    EXPECT_EQ(dialog.GetState(), "Running");
    // The last speaker changes only when a line ends, so neither starting a line nor a refused
    // EndRetort touches it.
    EXPECT_EQ(dialog.m_LastSpeaker, "NoDial");
    EXPECT_TRUE(dialog.EndRetort(100));
    EXPECT_EQ(dialog.GetState(), "Bob");
    EXPECT_EQ(dialog.m_LastSpeaker, "Ann");
    // The number matches, but a line can end only after ContinueRetort has set it running.
    EXPECT_FALSE(dialog.EndRetort(101)); // pending, not running
    dialog.ContinueRetort();
    EXPECT_TRUE(dialog.EndRetort(101));
    EXPECT_EQ(dialog.GetState(), "SubjectEnd");
    EXPECT_TRUE(dialog.EndSubject());
    EXPECT_EQ(dialog.GetState(), "NoDial");
    EXPECT_EQ(dialog.m_LastSpeaker, "NoDial");
    EXPECT_EQ(dialog.CurrentSubject(), nullptr);
}

TEST(DialogTest, GameStartAlwaysAnswersTrueAndRecordsTheName)
{
    CGameDialog dialog;
    dialog.AddSubject("empty", 1, false);
    // No retorts: the base reports false, the game still answers true.
    EXPECT_TRUE(dialog.StartSubject("empty"));
    EXPECT_EQ(dialog.GetState(), "SubjectEnd");
    EXPECT_TRUE(dialog.StartSubject("nobody"));
    // Starting an unknown name leaves no current subject, even though "empty" was still standing
    // at its end.
    EXPECT_EQ(dialog.CurrentSubject(), nullptr);
    EXPECT_TRUE(dialog.IsSubjectTold("nobody"));
    EXPECT_TRUE(dialog.IsSubjectTold("empty"));
    EXPECT_FALSE(dialog.IsSubjectTold("Empty"));
    // Set by hand to show that forgetting the told subjects also drops the proposing state.
    dialog.m_Proposing = true;
    dialog.ResetSubjectsTold();
    EXPECT_FALSE(dialog.IsSubjectTold("empty"));
    EXPECT_FALSE(dialog.m_Proposing);

    CDialog base;
    base.AddSubject("empty", 1, false);
    EXPECT_FALSE(base.StartSubject("empty"));
    EXPECT_FALSE(base.StartSubject("nobody"));
}

TEST(DialogTest, PlaySubjectIdSkipsFlagTwo)
{
    CGameDialog dialog;
    // Two subjects share the id 9. The flagged one comes first, so the search must pass over it
    // and over id 8 to reach "shown".
    dialog.AddSubject("hidden", 9, false);
    dialog.AddSubjectRetort("hidden", "A", 1);
    dialog.SetDialogFlag("hidden", 2, true);
    dialog.AddSubject("other", 8, false);
    dialog.AddSubject("shown", 9, false);
    dialog.AddSubjectRetort("shown", "B", 2);
    EXPECT_TRUE(dialog.PlaySubjectId(9));
    ASSERT_NE(dialog.CurrentSubject(), nullptr);
    EXPECT_EQ(dialog.CurrentSubject()->m_Name, "shown");
    EXPECT_FALSE(dialog.IsSubjectTold("hidden"));

    dialog.EndSubject();
    EXPECT_TRUE(dialog.PlaySubjectId(42)); // none started, still true
    EXPECT_EQ(dialog.CurrentSubject(), nullptr);
    EXPECT_FALSE(dialog.StartSubjectById(9, nullptr));
}

TEST(DialogTest, ResetAndRemoveLeaveNoDanglingSubject)
{
    CDialog dialog;
    dialog.AddSpeaker("A", 1);
    dialog.AddSpeaker("A", 2); // replaces the colour
    EXPECT_EQ(dialog.m_Speakers.size(), 1u);
    EXPECT_EQ(dialog.m_Speakers["A"].m_Colour, 2u);
    dialog.AddSubject("s", 1, false);
    dialog.AddSubjectRetort("s", "A", 7);
    dialog.StartSubject("s");
    dialog.ContinueRetort();
    dialog.RemoveSubject("s");
    EXPECT_EQ(dialog.GetState(), "NoDial");
    EXPECT_FALSE(dialog.EndRetort(7));

    dialog.AddSubject("t", 1, false);
    dialog.AddSubjectRetort("t", "A", 7);
    dialog.StartSubject("t");
    dialog.Reset();
    EXPECT_TRUE(dialog.m_Speakers.empty());
    EXPECT_TRUE(dialog.Subjects().empty());
    EXPECT_EQ(dialog.GetState(), "NoDial");
}

TEST(DialogBandTest, VoicePathKeepsTheExactFallbackName)
{
    // Only this exact spelling gives the fixed path. The lower-case name is treated like any
    // other, so it gets the folder and a second extension.
    EXPECT_EQ(RetortVoicePath("BLABLA.WAV"), "wav\\Blabla.wav");
    EXPECT_EQ(RetortVoicePath("blabla.wav"), "OGG\\blabla.wav.ogg");
    EXPECT_EQ(RetortVoicePath("ann_001"), "OGG\\ann_001.ogg");
}

TEST(DialogBandTest, ChoiceListKeepsWholeEntriesWithin1024Bytes)
{
    std::string list;
    // An entry is a mark ('@' for false, '_' for true), the number, the text in brackets and a
    // line end. An empty text still gives its brackets.
    EXPECT_TRUE(AppendChoiceEntry(list, false, 7, "Hello"));
    EXPECT_TRUE(AppendChoiceEntry(list, true, -3, ""));
    EXPECT_EQ(list, "@7[Hello]\r\n_-3[]\r\n");

    // 1024 bytes hold 1023 of text and the terminator.
    list.assign(1011, 'x');
    EXPECT_FALSE(AppendChoiceEntry(list, false, 1, "abcdefg")); // 13 bytes: 1024
    EXPECT_EQ(list.size(), 1011u);
    // One byte fewer makes 1010 + 13 = 1023, the longest list that fits.
    list.pop_back();
    EXPECT_TRUE(AppendChoiceEntry(list, false, 1, "abcdefg"));
    EXPECT_EQ(list.size(), 1023u);
}

TEST(DialogBandTest, PopupTextsAreCutOnACharacterBoundary)
{
    // 1024 bytes hold 1023 of text and the terminator.
    EXPECT_EQ(CutOnCharacter(std::string(1023, 'a'), 1024).size(), 1023u);
    EXPECT_EQ(CutOnCharacter(std::string(2000, 'a'), 1024).size(), 1023u);
    EXPECT_EQ(CutOnCharacter("short", 1024), "short");
    // Shift-JIS: a double-byte character that would pass the limit goes
    // whole, one that fits stays whole.
    ASSERT_EQ(_setmbcp(932), 0);
    const std::string wide = "\x82\xa0";
    // 1022 + 2 = 1024 passes the limit of 1023, so both bytes go and 1022 remain.
    EXPECT_EQ(CutOnCharacter(std::string(1022, 'a') + wide, 1024), std::string(1022, 'a'));
    // 1021 + 2 = 1023 just fits, so only the "b" is cut.
    EXPECT_EQ(CutOnCharacter(std::string(1021, 'a') + wide + "b", 1024), std::string(1021, 'a') + wide);
    // The code page holds for the whole process, so it must not stay Japanese for later tests. In
    // 1252 the same two bytes are two characters, and the first one fits.
    _setmbcp(1252);
    EXPECT_EQ(CutOnCharacter(std::string(1022, 'a') + wide, 1024).size(), 1023u);
}

} // namespace
