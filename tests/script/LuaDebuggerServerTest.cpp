// The script debugger link over the null client: the search, the
// breakpoints, stepping through a development-mode script, the value
// look-ups and assignments, bad messages and a client that goes silent or
// hangs up.
#include "script/LuaDebuggerServer.h"

#include "DebuggerTestUtil.h"

#include "host/DebugLink.null.h"
#include "host/Display.null.h"
#include "host/MessageBox.null.h"
#include "host/System.null.h"
#include "platform/Trace.h"
#include "script/Lua40.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

std::vector<u8> Breakpoint(const std::string& path, i32 line)
{
    std::vector<u8> r(kLuaDebugBreakpointSize, 0);
    std::memcpy(r.data(), path.data(), std::min<std::size_t>(path.size(), kLuaDebugPathField));
    std::memcpy(r.data() + kLuaDebugPathField, &line, 4);
    return r;
}

std::vector<u8> Value(const std::string& name, const std::string& data = "")
{
    std::vector<u8> r(kLuaDebugValueSize, 0);
    std::memcpy(r.data() + kLuaDebugNameOffset, name.data(), std::min<std::size_t>(name.size(), kLuaDebugNameField));
    std::memcpy(r.data() + kLuaDebugDataOffset, data.data(), std::min<std::size_t>(data.size(), kLuaDebugDataField));
    return r;
}

u32 At(const std::vector<u8>& r, u32 offset)
{
    return LoadLe32(r.data() + offset);
}

// A development-mode script: `outer` calls `inner` on line 6.
const char* const kScript = "function inner()\n"  // 1
                            "  local x = 1\n"      // 2
                            "  return x\n"         // 3
                            "end\n"                // 4
                            "function outer()\n"   // 5
                            "  local y = inner()\n" // 6
                            "  return y + 1\n"     // 7
                            "end\n"                // 8
                            "a = outer()\n"        // 9
                            "b = 2\n";             // 10

class LuaDebuggerServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("halcyte-dbg-" + std::to_string(getpid()));
        DebuggerTestRoot() = folder.string() + "/";
        std::filesystem::create_directories(DebuggerTestRoot());
        std::ofstream(DebuggerTestRoot() + "Dev.scp") << kScript;
        Lua40SetFileRoot(&DebuggerTestRootProvider);
        WNDCLASSA c{};
        c.lpfnWndProc = &DebuggerTestWindow;
        c.lpszClassName = "Engine";
        ASSERT_NE(RegisterClassA(&c), 0);
        window = CreateWindowExA(0, "Engine", "engine", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                 nullptr);
        L = lua_open(0x10000);
        lua_baselibopen(L);
        lua_strlibopen(L);
        client.peers = {"Lua - LuaDebug Client - session"};
        // The scripted client: it answers what waits, and at each stop sends
        // its requests, then the next command (run when none is left).
        client.onMessage = [this](CNullDebugLink& c, const CNullDebugLink::Message& m) {
            if (m.code == 2 || m.code == 3 || m.code == 4 || m.code == 6)
            {
                if (!silent)
                    c.ClientSend(1);
                if (m.code == 6)
                    values.push_back(m.data);
            }
            if (m.code == 5)
            {
                if (atStop)
                    atStop();
                stops.push_back(static_cast<int>(At(m.data, kLuaDebugPathField)));
                stopPaths.push_back(reinterpret_cast<const char*>(m.data.data()));
                for (auto& request : requests)
                    c.ClientSend(request.first, request.second.data(), static_cast<u32>(request.second.size()));
                requests.clear();
                if (hangUp)
                {
                    c.HangUp();
                    return;
                }
                const u32 command = commands.empty() ? 10 : commands.front();
                if (!commands.empty())
                    commands.pop_front();
                c.ClientSend(command);
            }
        };
        link = new CLuaDebuggerServer(window);
        CLuaDebuggerServer::Instance() = link;
    }
    void TearDown() override
    {
        Lua40SetCallBudget(kLua40DefaultCallBudgetMs);
        CLuaDebuggerServer::Instance() = nullptr;
        delete link;
        lua_close(L);
        Lua40SetFileRoot(nullptr);
        HostResetWindows();
        // The folder made, whatever root the test reached it by.
        std::filesystem::remove_all(folder);
    }
    std::string DevPath() const { return CLuaDebuggerServer::FullPath((DebuggerTestRoot() + "Dev.scp").c_str()); }
    void ClientMessage(u32 code, const std::vector<u8>& data)
    {
        COPYDATASTRUCT cds{code, static_cast<DWORD>(data.size()), const_cast<u8*>(data.data())};
        link->OnClientMessage(0, &cds);
    }
    void RunDev()
    {
        const std::string path = DebuggerTestRoot() + "Dev.scp";
        link->BeforeCall(path.c_str());
        ASSERT_EQ(Lua40DoFileUnder(L, DebuggerTestRoot().c_str(), "Dev.scp", path.c_str()), 0);
        link->AfterCall();
    }
    std::vector<u32> SentCodes() const
    {
        std::vector<u32> codes;
        for (const auto& m : client.sent)
            codes.push_back(m.code);
        return codes;
    }

    CScopedNullHost host;
    CScopedNullDisplay display;
    CScopedNullMessageBox boxes;
    CScopedNullDebugLink scopedLink;
    CNullDebugLink& client = scopedLink.link;
    std::filesystem::path folder;
    HWND window = nullptr;
    lua_State* L = nullptr;
    CLuaDebuggerServer* link = nullptr;
    bool silent = false;
    bool hangUp = false;
    std::function<void()> atStop;
    std::deque<u32> commands;
    std::vector<std::pair<u32, std::vector<u8>>> requests;
    std::vector<int> stops;
    std::vector<std::string> stopPaths;
    std::vector<std::vector<u8>> values;
};

TEST_F(LuaDebuggerServerTest, ConnectsToATitleContainingTheTextAndAnnouncesTheProcess)
{
    ASSERT_TRUE(link->Connect(L));
    ASSERT_EQ(SentCodes(), (std::vector<u32>{2}));
    EXPECT_EQ(At(client.sent[0].data, 0), static_cast<u32>(getpid()));
    EXPECT_EQ(host.system.milliseconds, 0u); // the reply came at once
    EXPECT_TRUE(boxes.box.Boxes().empty());

    RunDev();
    ASSERT_EQ(SentCodes(), (std::vector<u32>{2, 4}));
    const std::string sentPath(reinterpret_cast<const char*>(client.sent[1].data.data()));
    EXPECT_EQ(client.sent[1].data.size(), sentPath.size() + 1);
    EXPECT_EQ(sentPath, DevPath());
    EXPECT_NE(sentPath.find("/DEV.SCP"), std::string::npos);
}

TEST_F(LuaDebuggerServerTest, CancelLeavesTheLinkUnconnectedAndRetrySearchesAgain)
{
    client.peers = {"LuaDebug"};
    boxes.box.Answer(IDRETRY);
    boxes.box.Answer(IDCANCEL);
    EXPECT_FALSE(link->Connect(L));
    EXPECT_FALSE(link->IsConnected());
    EXPECT_EQ(client.searches, 2);
    ASSERT_EQ(boxes.box.Boxes().size(), 2u);
    EXPECT_EQ(boxes.box.Boxes()[0].text, "Lua Debugger client cannot be found.");
    EXPECT_EQ(boxes.box.Boxes()[0].caption, "Lua Debugger Server");
    EXPECT_EQ(boxes.box.Boxes()[0].type, MB_RETRYCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
    // Unconnected: nothing is sent, the quit message shows its box.
    RunDev();
    link->SendAndWait(CLuaDebuggerServer::kMessageQuit, nullptr, 0);
    EXPECT_TRUE(client.sent.empty());
    ASSERT_EQ(boxes.box.Boxes().size(), 3u);
    EXPECT_EQ(boxes.box.Boxes()[2].text, "no Lua Debugger client connection.");
}

TEST_F(LuaDebuggerServerTest, BreakpointsCountAddsAndRemovesAndOddMessagesChangeNothing)
{
    ASSERT_TRUE(link->Connect(L));
    const std::string path = DevPath();
    ClientMessage(3, Breakpoint(path, 6));
    ClientMessage(3, Breakpoint(path, 6));
    ClientMessage(7, Breakpoint(path, 6));
    EXPECT_EQ(link->BreakpointCount(path, 6), 1);
    ClientMessage(7, Breakpoint(path, 9)); // never added
    ClientMessage(7, Breakpoint("ELSEWHERE", 6));
    EXPECT_EQ(link->BreakpointCount(path, 6), 1);
    // Codes outside the table, and a record of the wrong size.
    for (u32 code : {0u, 4u, 11u})
        ClientMessage(code, Breakpoint(path, 6));
    std::vector<u8> shortRecord = Breakpoint(path, 6);
    shortRecord.pop_back();
    ClientMessage(7, shortRecord);
    ClientMessage(5, Value("a"));
    ClientMessage(5, std::vector<u8>(100, 'x'));
    EXPECT_EQ(link->BreakpointCount(path, 6), 1);
    ClientMessage(7, Breakpoint(path, 6));
    EXPECT_EQ(link->BreakpointCount(path, 6), 0);
    // A path without its zero fills its whole field and reads no further.
    const std::string longPath(400, 'P');
    ClientMessage(3, Breakpoint(longPath, 1));
    EXPECT_EQ(link->BreakpointCount(std::string(kLuaDebugPathField, 'P'), 1), 1);
}

struct StepCase
{
    const char* name;
    std::deque<u32> commands;
    std::vector<int> stops;
};

class LuaDebuggerStepTest : public LuaDebuggerServerTest, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(LuaDebuggerStepTest, StopsAtTheLinesTheCommandsLeadTo)
{
    ASSERT_TRUE(link->Connect(L));
    ClientMessage(3, Breakpoint(DevPath(), 6));
    commands = GetParam().commands;
    RunDev();
    EXPECT_EQ(stops, GetParam().stops);
    for (const std::string& p : stopPaths)
        EXPECT_EQ(p, DevPath());
    lua_getglobal(L, "b");
    EXPECT_EQ(lua_tonumber(L, -1), 2); // the script ran to its end
    lua_pop(L, 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, LuaDebuggerStepTest,
                         ::testing::Values(StepCase{"run", {10}, {6}}, StepCase{"stepOver", {8, 8}, {6, 7}},
                                           StepCase{"stepInto", {9, 8, 8, 8}, {6, 2, 3, 7}},
                                           // inner was entered during a step: its return stops in outer
                                           // even after a run.
                                           StepCase{"stepIntoThenRun", {9, 10}, {6, 2, 7}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The development root is reached through ".." segments; the full path the
// link reports and matches is the folded one, so a breakpoint given as the
// script's real path stops the run.
TEST_F(LuaDebuggerServerTest, AFullPathFoldsDotDotSegmentsAndABreakpointOnTheRealPathStops)
{
    const std::string real = DevPath();
    std::filesystem::create_directories(DebuggerTestRoot() + "Sub/Deeper");
    const std::string dotted = DebuggerTestRoot() + "Sub/Deeper/../../";
    DebuggerTestRoot() = dotted;
    const std::string path = dotted + "Dev.scp";
    EXPECT_EQ(CLuaDebuggerServer::FullPath(path.c_str()), real);
    EXPECT_EQ(CLuaDebuggerServer::FullPath("Dev.scp"), real);
    EXPECT_EQ(real.find(".."), std::string::npos);

    ASSERT_TRUE(link->Connect(L));
    ClientMessage(3, Breakpoint(real, 6));
    link->BeforeCall(path.c_str());
    ASSERT_EQ(Lua40DoFileUnder(L, dotted.c_str(), "Dev.scp", path.c_str()), 0);
    link->AfterCall();
    EXPECT_EQ(stops, std::vector<int>{6});
    EXPECT_EQ(stopPaths, std::vector<std::string>{real});
}

TEST_F(LuaDebuggerServerTest, AScriptRunFromABufferNeverStops)
{
    ASSERT_TRUE(link->Connect(L));
    ClientMessage(3, Breakpoint(CLuaDebuggerServer::FullPath("Dev.scp"), 6));
    ClientMessage(3, Breakpoint(DevPath(), 6));
    link->BeforeCall("Dev.scp");
    ASSERT_EQ(lua_dobuffer(L, kScript, std::strlen(kScript), "Dev.scp"), 0);
    link->AfterCall();
    EXPECT_TRUE(stops.empty());
}

TEST_F(LuaDebuggerServerTest, ValuesAreLookedUpLocalsFirstAndAssignmentsAnswerOnlyWhenTheyRun)
{
    ASSERT_TRUE(link->Connect(L));
    ASSERT_EQ(lua_dostring(L, "y = 99 t = { f = 'hi' } n = 5 s = strrep('z', 5000) ok = 1 == 1"), 0);
    ClientMessage(3, Breakpoint(DevPath(), 7));
    std::vector<u8> table = Value("t");
    table[0] = 77;
    table[kLuaDebugDataOffset] = 'q';
    requests = {{5, Value("y")},          {5, Value("t.f")},          {5, Value("s")},
                {5, table},               {5, Value("n.x")},          {5, Value("missing")},
                {5, Value("ok")},         {6, Value("g", "41 + 1")},  {6, Value("g", "(")},
                {6, Value("os.x()", "1")}, {5, Value(std::string(256, 'a'))}};
    RunDev();
    ASSERT_EQ(stops, (std::vector<int>{7}));
    ASSERT_EQ(values.size(), 8u);
    auto Number = [](const std::vector<u8>& r) {
        float f = 0;
        std::memcpy(&f, r.data() + kLuaDebugDataOffset, 4);
        return f;
    };
    EXPECT_EQ(At(values[0], 0), 4u); // the local y, not the global
    EXPECT_EQ(Number(values[0]), 1.0f);
    EXPECT_EQ(At(values[1], 0), 5u);
    EXPECT_EQ(At(values[1], kLuaDebugSizeOffset), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(values[1].data() + kLuaDebugDataOffset), 2), "hi");
    EXPECT_EQ(At(values[2], kLuaDebugSizeOffset), 4096u);
    EXPECT_EQ(values[3], table); // a table: the request as it came
    EXPECT_EQ(At(values[4], 0), 6u); // a field of a number reads as nil
    EXPECT_EQ(At(values[5], 0), 6u);
    EXPECT_EQ(At(values[6], 0), 4u); // true reads as the number 1
    EXPECT_EQ(Number(values[6]), 1.0f);
    EXPECT_EQ(At(values[7], 0), 4u); // the assignment's answer
    EXPECT_EQ(Number(values[7]), 42.0f);
    // Every answer goes twice: message 6, then its copy as message 1 (the
    // requests are handled while the first answer waits for its reply, so
    // the copies come in the reverse order).
    std::vector<std::vector<u8>> copies;
    for (const auto& m : client.sent)
        if (m.code == 1)
            copies.push_back(m.data);
    std::reverse(copies.begin(), copies.end());
    EXPECT_EQ(copies, values);
}

TEST_F(LuaDebuggerServerTest, AnAssignmentThatNeverEndsIsStoppedAndAnswersNothing)
{
    ASSERT_TRUE(link->Connect(L));
    ClientMessage(6, Value("g", "(function() while 1 do end end)()")); // not stopped
    ClientMessage(3, Breakpoint(DevPath(), 7));
    // Stopped in the line hook, where the state's hooks are off.
    requests = {{6, Value("g", "(function() repeat g = 3 until nil end)()")},
                {6, Value("g", "(function() while 1 do end end)()")},
                {6, Value("g", "4")}};
    RunDev();
    ASSERT_EQ(stops, (std::vector<int>{7}));
    EXPECT_EQ(values.size(), 1u); // the last one only
    lua_getglobal(L, "g");
    EXPECT_EQ(lua_tonumber(L, -1), 4);
    lua_pop(L, 1);
    EXPECT_TRUE(link->IsConnected());
}

// `set NAME TEXT` takes one expression as the value: anything after it
// (statements the text would run once assigned) or beside it is refused
// before anything runs and traced; like an assignment that fails, it is not
// answered.
struct SetCase
{
    const char* label;
    const char* text;
    float answer; // g afterwards, as the answer shows it; 1 (unchanged): refused, no answer
};

void PrintTo(const SetCase& c, std::ostream* os)
{
    *os << c.label;
}

class LuaDebuggerSetTest : public LuaDebuggerServerTest, public ::testing::WithParamInterface<SetCase>
{
};

TEST_P(LuaDebuggerSetTest, TakesOneExpressionAndRefusesAnythingElseUnanswered)
{
    SetDebugLogFlag(true);
    OpenDebugLog(nullptr, false, true);
    ASSERT_TRUE(link->Connect(L));
    ASSERT_EQ(lua_dostring(L, "g = 1 x = nil"), 0);
    ClientMessage(6, Value("g", GetParam().text));
    SetDebugLogFlag(false);
    lua_getglobal(L, "x");
    EXPECT_TRUE(lua_isnil(L, -1)) << "a statement of the text ran";
    lua_getglobal(L, "g");
    EXPECT_EQ(lua_tonumber(L, -1), GetParam().answer);
    lua_pop(L, 2);
    const bool refused = host.system.DebugText().find("valeur refusée") != std::string::npos;
    EXPECT_EQ(refused, GetParam().answer == 1.0f) << host.system.DebugText();
    if (refused)
    {
        EXPECT_TRUE(values.empty());
        return;
    }
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(At(values[0], 0), 4u);
    float shown = 0;
    std::memcpy(&shown, values[0].data() + kLuaDebugDataOffset, 4);
    EXPECT_EQ(shown, GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LuaDebuggerSetTest,
    ::testing::Values(SetCase{"AnExpression", "41 + 1", 42}, SetCase{"AComment", "5 -- the new count", 5},
                      SetCase{"ACall", "(function() return 7 end)()", 7},
                      SetCase{"AStatementAfter", "5 x = 2", 1}, SetCase{"AfterASemicolon", "5; x = 2", 1},
                      SetCase{"ALoopAfter", "5 while 1 do end", 1},
                      SetCase{"ASecondExpression", "5, (function() x = 2 end)()", 1},
                      SetCase{"AParenthesisClosedEarly", "5) x = (2", 1},
                      SetCase{"ALongCommentOpenerIsALineCommentIn40", "5 --[[ x = 2", 5}, SetCase{"AnAssignment", "x = 2", 1},
                      SetCase{"NoValue", "", 1}, SetCase{"TextThatDoesNotCompile", "(", 1}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.label); });

// A client's look-up or assignment reaches the state outside any script
// call too (the game running, not stopped): at the scripts' memory cap the
// name's text or the assignment's thread is refused, and that fails the
// request instead of reaching Lua's panic.
TEST_F(LuaDebuggerServerTest, AtTheMemoryCapARequestOutsideACallFailsAndTheStateGoesOn)
{
    ASSERT_TRUE(link->Connect(L));
    {
        CScriptMemoryCharge everything;
        everything.Take(Lua40StateMemoryCap(L));
        EXPECT_NO_THROW(ClientMessage(5, Value("aNameNeverMadeBefore")));
        EXPECT_NO_THROW(ClientMessage(6, Value("g", "7")));
    }
    ASSERT_EQ(lua_dostring(L, "h = 8"), 0);
    ClientMessage(6, Value("g", "9"));
    lua_getglobal(L, "g");
    EXPECT_EQ(lua_tonumber(L, -1), 9);
    lua_pop(L, 1);
    EXPECT_TRUE(link->IsConnected());
}

// With the link connected its hooks run at every line and call, and their
// work is the call's time: a runaway loop of a development-mode script (a
// breakpoint elsewhere makes the line hook look at each of its lines) ends
// by its budget. Only the time the client holds the call is not counted: a
// stop that the client holds for three budgets, and the script goes on.
TEST_F(LuaDebuggerServerTest, TheHooksRunOnTheCallsTimeAndOnlyTheClientsHoldIsNotCounted)
{
    std::ofstream(DebuggerTestRoot() + "Loop.scp") << "n = 0\nwhile 1 do\n  n = n + 1\nend\n";
    SetDebugLogFlag(true);
    OpenDebugLog(nullptr, false, true);
    ASSERT_TRUE(link->Connect(L));
    ClientMessage(3, Breakpoint(DevPath(), 99));
    Lua40SetCallBudget(200);
    const std::string loop = DebuggerTestRoot() + "Loop.scp";
    link->BeforeCall(loop.c_str());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(Lua40DoFileUnder(L, DebuggerTestRoot().c_str(), "Loop.scp", loop.c_str()), 0);
    // The loop runs for minutes when the hooks' time moves the deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    link->AfterCall();
    SetDebugLogFlag(false);
    EXPECT_NE(host.system.DebugText().find("Loop.scp:3: runs too long (more than 200 ms in one call)"),
              std::string::npos)
        << host.system.DebugText();

    ClientMessage(3, Breakpoint(DevPath(), 6));
    atStop = [] { std::this_thread::sleep_for(std::chrono::milliseconds(3 * Lua40GetCallBudget())); };
    RunDev();
    EXPECT_EQ(stops, (std::vector<int>{6}));
    lua_getglobal(L, "b");
    EXPECT_EQ(lua_tonumber(L, -1), 2);
    lua_pop(L, 1);
}

TEST_F(LuaDebuggerServerTest, ASilentClientCostsTwoSecondsPerWaitingMessage)
{
    ASSERT_TRUE(link->Connect(L));
    silent = true;
    const DWORD before = host.system.milliseconds;
    RunDev();
    EXPECT_EQ(host.system.milliseconds - before, 2000u);
    link->SendAndWait(CLuaDebuggerServer::kMessageQuit, nullptr, 0);
    EXPECT_EQ(host.system.milliseconds - before, 4000u);
}

TEST_F(LuaDebuggerServerTest, AHangUpWhileStoppedShowsTheBoxAndTheScriptGoesOn)
{
    ASSERT_TRUE(link->Connect(L));
    ClientMessage(3, Breakpoint(DevPath(), 6));
    hangUp = true;
    RunDev();
    EXPECT_EQ(stops, (std::vector<int>{6}));
    EXPECT_FALSE(link->IsConnected());
    ASSERT_EQ(boxes.box.Boxes().size(), 1u);
    EXPECT_EQ(boxes.box.Boxes()[0].text, "Lua Debugger client connection lost.");
    lua_getglobal(L, "b");
    EXPECT_EQ(lua_tonumber(L, -1), 2);
    lua_pop(L, 1);
    // Later runs wait for nobody.
    const DWORD before = host.system.milliseconds;
    RunDev();
    EXPECT_EQ(host.system.milliseconds, before);
}
} // namespace
