#include "game/Dialog.h"
#include "game/MainInterfaceCommands.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Command(const char* name, const char* args = "")
{
    bool handled = false;
    const char* result = ExecuteDialogCommand(name, args, handled);
    EXPECT_TRUE(handled) << name;
    return result ? result : "<none>";
}

TEST(MainInterfaceCommandsTest, ArgumentFormsAndColours)
{
    std::vector<CommandArg> a;
    ASSERT_TRUE(ScanCommandArgs("12 300 0 0 -5", "%d %d %d %d %d", a));
    EXPECT_EQ(CommandColour(a[4].number, a[1].number, a[2].number, a[3].number), 0xFFFF0000u);
    // A missing number is 0; a failed item ends the scan.
    ASSERT_TRUE(ScanCommandArgs("door x 4", "%s %d %d", a));
    EXPECT_EQ(a[0].word, "door");
    EXPECT_EQ(a[1].number, 0);
    EXPECT_EQ(a[2].number, 0);
    ASSERT_TRUE(ScanCommandArgs("", "%s %d", a));
    EXPECT_EQ(a[0].word, "");
    EXPECT_EQ(a[1].number, 0);
    EXPECT_TRUE(ScanCommandArgs(std::string(259, 'w').c_str(), "%s", a));
    EXPECT_FALSE(ScanCommandArgs(std::string(260, 'w').c_str(), "%s", a));

    EXPECT_EQ(CommandNumber("  -42abc"), -42);
    EXPECT_EQ(CommandNumber("abc"), 0);
    EXPECT_EQ(CommandNumber("+7"), 7);
}

TEST(MainInterfaceCommandsTest, ConversationThroughTheCommands)
{
    g_Dialog.ResetSubjects();
    g_Dialog.ResetSubjectsTold();
    EXPECT_EQ(Command("ADDSPEAKER", "Ann 300 -1 16"), "1");
    EXPECT_EQ(g_Dialog.m_Speakers["Ann"].m_Colour, 0xFFFFFF10u);
    EXPECT_EQ(Command("AddSubject", "hello 5 1"), "1");
    EXPECT_EQ(Command("AddSubjectRetort", "hello Ann 100"), "1");
    EXPECT_EQ(Command("GetDialogFlag", "hello 1"), "1");
    EXPECT_EQ(Command("SetDialogFlag", "hello 8 3"), "1");
    EXPECT_EQ(Command("GetDialogFlag", "hello 8"), "1");
    EXPECT_EQ(Command("CurrentSubject"), "NoDial");
    EXPECT_EQ(Command("CurrentRetort"), "-1");
    EXPECT_EQ(Command("playsubject", "hello"), "1");
    EXPECT_EQ(Command("WhoHasToTalk"), "Ann");
    EXPECT_EQ(Command("CurrentSpeaker"), "Ann");
    EXPECT_EQ(Command("CurrentRetort"), "100");
    EXPECT_EQ(Command("ContinueRetort"), "1");
    EXPECT_EQ(Command("WhoHasToTalk"), "Running");
    EXPECT_EQ(Command("EndCurrentRetort", "99"), "0");
    EXPECT_EQ(Command("EndCurrentRetort", "100"), "1");
    EXPECT_EQ(Command("WhoHasToTalk"), "SubjectEnd");
    EXPECT_EQ(Command("LastSpeaker"), "Ann");
    EXPECT_EQ(Command("EndSubject"), "1");
    EXPECT_EQ(Command("WhoHasToTalk"), "NoDial");
    EXPECT_TRUE(g_Dialog.IsSubjectTold("hello"));
    EXPECT_EQ(Command("CancelRunningDialog"), "<none>");
    EXPECT_TRUE(g_Dialog.Subjects().empty());
    EXPECT_EQ(Command("ResetSubjectsTold"), "1");
    EXPECT_FALSE(g_Dialog.IsSubjectTold("hello"));

    // A word over 259 characters: nothing done, no result.
    const std::string longName = std::string(260, 's') + " 1 1";
    EXPECT_EQ(Command("AddSubject", longName.c_str()), "<none>");
    EXPECT_TRUE(g_Dialog.Subjects().empty());

    bool handled = true;
    EXPECT_EQ(ExecuteDialogCommand("LookAt", "x", handled), nullptr);
    EXPECT_FALSE(handled);
}

} // namespace
