// The debugger's message link: the client found by its greeting, its
// messages delivered to the engine's window through the message queue, and
// the socket itself (its folder, its mode, its peer, its frames).
#include "host/DebugLink.null.h"
#include "host/Display.null.h"
#include "host/System.null.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Holds a copy of the data, because the memory behind a WM_COPYDATA message may be used only while
// the message is handled.
struct Received
{
    WPARAM wParam;
    u32 code;
    std::string data;
};
// Filled by the window procedure, which cannot reach the fixture, and cleared in SetUp.
std::vector<Received> s_Received;

LRESULT Receiving(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA)
    {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The text is taken by its length, so zero bytes inside it are kept. A std::string cannot
        // be built from a null pointer, so a message without data uses an empty text with length
        // 0.
        s_Received.push_back({wParam, static_cast<u32>(cds->dwData),
                              std::string(static_cast<const char*>(cds->lpData) ? static_cast<const char*>(cds->lpData) : "",
                                          cds->cbData)});
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class DebugLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Received.clear();
        WNDCLASSA c{};
        c.lpfnWndProc = &Receiving;
        c.lpszClassName = "Debug Link Test";
        ASSERT_NE(RegisterClassA(&c), 0);
        window = CreateWindowExA(0, "Debug Link Test", "engine", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    // Runs before the members are destroyed, so the windows go while the null display and host
    // still exist.
    void TearDown() override { HostResetWindows(); }
    // The engine's pump: every waiting message dispatched.
    void Pump()
    {
        // GetMessageA would wait on an empty queue, so the loop first peeks without removing. A
        // result of 0 (the quit message) or below ends the pump.
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
        {
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0)
                break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    CScopedNullDisplay scopedDisplay;
    CScopedNullHost host;
    HWND window = nullptr;
};

TEST_F(DebugLinkTest, NullClientIsFoundByATitleContainingTheTextAndASilentSearchCostsTwoSecondsOfTheClock)
{
    CScopedNullDebugLink scoped;
    scoped.link.peers = {"Terminal", "my LuaDebug Client (dev)"};
    EXPECT_TRUE(GetHostDebugLink().FindClient(window, "LuaDebug Client"));
    // A client that is found at once costs no time on the null clock, which stands still unless
    // something waits on it.
    EXPECT_EQ(host.system.milliseconds, 0u);

    scoped.link.peers = {"LuaDebug client"}; // the text is case-sensitive
    EXPECT_FALSE(GetHostDebugLink().FindClient(window, "LuaDebug Client"));
    EXPECT_EQ(host.system.milliseconds, kDebugLinkSearchMs);
    // After a failed search there is no peer, so Send fails and nothing is recorded as sent.
    EXPECT_FALSE(GetHostDebugLink().Send(3, nullptr, 0));
    EXPECT_TRUE(scoped.link.sent.empty());
}

TEST_F(DebugLinkTest, NullClientAnswersArriveAsCopyDataThroughTheQueueAndAHangUpAsClosing)
{
    CScopedNullDebugLink scoped;
    scoped.link.peers = {"LuaDebug Client"};
    // The client answers from inside Send, so its message 1 is queued before Send returns and
    // ahead of the message 3 sent later.
    scoped.link.onMessage = [](CNullDebugLink& client, const CNullDebugLink::Message& m) {
        if (m.code == 4)
            client.ClientSend(1);
    };
    ASSERT_TRUE(GetHostDebugLink().FindClient(window, "LuaDebug Client"));
    EXPECT_TRUE(GetHostDebugLink().Send(4, "A\0", 2));
    ASSERT_EQ(scoped.link.sent.size(), 1u);
    EXPECT_EQ(scoped.link.sent[0].data, (std::vector<u8>{'A', 0}));
    EXPECT_TRUE(s_Received.empty()); // only a pump delivers
    scoped.link.ClientSend(3, "bp", 2);
    scoped.link.HangUp();
    Pump();
    ASSERT_EQ(s_Received.size(), 3u);
    // The order is that of sending: the answer to code 4, then "bp", then the hang-up. The hang-up
    // arrives as a message of its own, behind the data sent before it.
    EXPECT_EQ(s_Received[0].code, 1u);
    // wParam carries the process id of the client as the sender.
    EXPECT_EQ(s_Received[0].wParam, scoped.link.clientPid);
    EXPECT_EQ(s_Received[1].code, 3u);
    EXPECT_EQ(s_Received[1].data, "bp");
    EXPECT_EQ(s_Received[2].code, kDebugLinkClosed);
    EXPECT_FALSE(GetHostDebugLink().Send(4, "A\0", 2));
}

struct FrameCase
{
    const char* name;
    std::vector<u8> bytes;
    std::vector<u32> codes; // delivered
    std::size_t left;       // bytes kept for later
    bool ok;
};

// Uses the program's own AppendDebugLinkFrame, so the cases follow the frame layout; the malformed
// ones are written as bytes.
std::vector<u8> Frames(std::initializer_list<std::pair<u32, std::string>> frames)
{
    std::vector<u8> out;
    for (const auto& [code, data] : frames)
        AppendDebugLinkFrame(out, code, data.data(), static_cast<u32>(data.size()));
    return out;
}

class DebugLinkFrameTest : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(DebugLinkFrameTest, SplitsCompleteFramesOnly)
{
    const FrameCase& c = GetParam();
    // A copy, because complete frames are taken out of the buffer while the parameter is const.
    // What remains is the start of a frame still to be completed.
    std::vector<u8> buffer = c.bytes;
    std::vector<u32> codes;
    const bool ok = TakeDebugLinkFrames(buffer, [&](u32 code, const u8*, u32) { codes.push_back(code); });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(buffer.size(), c.left);
}

std::vector<u8> Truncated(std::vector<u8> bytes, std::size_t drop)
{
    // `drop` must not be larger than the size, since the subtraction is unsigned.
    bytes.resize(bytes.size() - drop);
    return bytes;
}

// A frame is a code and a length, four bytes each with the lowest first, and then the data. In
// partialBody the second frame has 8 + 5 = 13 bytes; two are cut off, so 11 stay in the buffer
// while frame 9 is delivered. An incomplete frame is no error. The length in oversized is 65537,
// which is refused from the header alone, with nothing taken out.
INSTANTIATE_TEST_SUITE_P(
    Frames, DebugLinkFrameTest,
    ::testing::Values(FrameCase{"two", Frames({{8, ""}, {3, "abc"}}), {8, 3}, 0, true},
                      FrameCase{"partialHeader", {1, 0, 0}, {}, 3, true},
                      FrameCase{"partialBody", Truncated(Frames({{9, ""}, {5, "hello"}}), 2), {9}, 11, true},
                      FrameCase{"oversized", {5, 0, 0, 0, 0x01, 0x00, 0x01, 0x00}, {}, 8, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The steady clock does not jump when the system time is set. The cast keeps the low 32 bits, so
// only differences between two readings are useful.
DWORD RealMilliseconds()
{
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// A client of the real socket, in the test's own process.
int ConnectClient(const std::string& path, const std::string& title)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address has a fixed size; snprintf cuts a longer path and still ends it with a zero.
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    // The engine makes the socket when it starts searching.
    for (int tries = 0; tries < 20000; ++tries)
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        {
            // The title travels as the data of the first frame, and the engine compares it with
            // the text it searches for.
            std::vector<u8> greeting;
            AppendDebugLinkFrame(greeting, kDebugLinkGreeting, title.data(), static_cast<u32>(title.size()));
            (void)!write(fd, greeting.data(), greeting.size());
            return fd;
        }
        else
            std::this_thread::yield();
    // Reached when none of the tries connected. On success the caller gets the descriptor and has
    // to close it.
    close(fd);
    return -1;
}

class SocketDebugLinkTest : public DebugLinkTest
{
protected:
    void SetUp() override
    {
        DebugLinkTest::SetUp();
        // The process id keeps test runs that happen at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("halcyte-link-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Remembered apart from the value, because a variable that was set but empty must be
        // restored differently from one that was not set.
        hadOld = old != nullptr;
        if (old)
            oldFolder = old;
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        // The real clock: the search's own bound is real time here.
        host.system.timeSource = &RealMilliseconds;
    }
    void TearDown() override
    {
        // The link is reached through a global function and outlives the fixture, so it is closed
        // while its folder still exists and before the variable changes.
        GetHostDebugLink().Close();
        if (hadOld)
            setenv("XDG_RUNTIME_DIR", oldFolder.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(folder);
        DebugLinkTest::TearDown();
    }
    std::filesystem::path folder;
    std::string oldFolder;
    bool hadOld = false;
};

TEST_F(SocketDebugLinkTest, ClientGreetsExchangesFramesAndItsHangUpArrivesAsClosing)
{
    const std::string path = DebugLinkSocketPath();
    ASSERT_EQ(path, (folder / "halcyte-luadebug.sock").string());
    int stranger = -1;
    int client = -1;
    // FindClient keeps this thread busy until it finds a client or gives up, so the clients
    // connect from another one. The stranger comes first, so the search has to pass over a
    // greeting that does not match and go on.
    std::thread peers([&] {
        stranger = ConnectClient(path, "Some Other Window");
        client = ConnectClient(path, "Lua - LuaDebug Client - 1");
        // Sent right after the greeting: kept for the engine.
        std::vector<u8> frame;
        AppendDebugLinkFrame(frame, 3, "early", 5);
        (void)!write(client, frame.data(), frame.size());
    });
    const bool found = GetHostDebugLink().FindClient(window, "LuaDebug Client");
    // Joined before the assertion, since leaving the test with a thread still joinable would end
    // the whole program.
    peers.join();
    ASSERT_TRUE(found);
    struct stat info{};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Only the owner may read and write the socket, so other users cannot connect to it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Six bytes are the five characters and the terminating zero; with the eight bytes of the
    // frame's header the client reads 14.
    ASSERT_TRUE(GetHostDebugLink().Send(4, "F.SCP", 6));
    u8 reply[14] = {};
    ASSERT_EQ(read(client, reply, sizeof(reply)), 14);
    EXPECT_EQ(LoadLe32(reply), 4u);
    EXPECT_EQ(LoadLe32(reply + 4), 6u);
    EXPECT_STREQ(reinterpret_cast<const char*>(reply + 8), "F.SCP");

    std::vector<u8> frame;
    AppendDebugLinkFrame(frame, 1, nullptr, 0);
    AppendDebugLinkFrame(frame, 7, "xyz", 3);
    // Both frames go out in one write and the client closes before the engine pumps. They must
    // still be split and delivered, and the closing must come after them.
    ASSERT_EQ(write(client, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    close(client);
    // The stranger's connection was refused: the engine closed it.
    char byte = 0;
    // A read of 0 bytes means that the other side has closed the connection.
    EXPECT_EQ(read(stranger, &byte, 1), 0);
    close(stranger);
    Pump();
    ASSERT_EQ(s_Received.size(), 4u);
    EXPECT_EQ(s_Received[0].code, 3u);
    EXPECT_EQ(s_Received[0].data, "early");
    // The client runs in the test's own process, so the sender's id is our own.
    EXPECT_EQ(s_Received[0].wParam, static_cast<WPARAM>(getpid()));
    EXPECT_EQ(s_Received[1].code, 1u);
    EXPECT_EQ(s_Received[2].code, 7u);
    EXPECT_EQ(s_Received[2].data, "xyz");
    EXPECT_EQ(s_Received[3].code, kDebugLinkClosed);
    // Sending to the closed connection fails quietly (no SIGPIPE).
    EXPECT_FALSE(GetHostDebugLink().Send(3, nullptr, 0));
}

TEST_F(SocketDebugLinkTest, OnlyAnOldSocketOfOurOwnIsReplaced)
{
    const std::string path = DebugLinkSocketPath();
    {
        // An ordinary file at the socket's path. The temporary stream is closed at the end of the
        // statement, so the text is on disk before the search.
        std::ofstream(path) << "keep me";
    }
    host.system.timeSource = nullptr; // the null clock: the search costs no time
    EXPECT_FALSE(GetHostDebugLink().FindClient(window, "LuaDebug Client"));
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
    // Has to go before the bind below, which fails when the path already exists.
    std::filesystem::remove(path);

    // An old socket left behind by an earlier run.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // Closing a bound socket leaves its file behind, so the path now names a socket that nobody
    // listens on.
    close(fd);
    int client = -1;
    std::thread peer([&] { client = ConnectClient(path, "LuaDebug Client"); });
    // The client needs real time to connect; on the null clock the search could be over before
    // that.
    host.system.timeSource = &RealMilliseconds;
    const bool found = GetHostDebugLink().FindClient(window, "LuaDebug Client");
    peer.join();
    EXPECT_TRUE(found);
    close(client);
}

TEST_F(DebugLinkTest, WithoutARuntimeFolderThereIsNoLink)
{
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because the pointer from getenv may no longer be good after the variable is
    // removed.
    const std::string saved = old ? old : "";
    unsetenv("XDG_RUNTIME_DIR");
    // The checks from here on do not leave the test when they fail, so the variable is restored in
    // any case.
    EXPECT_EQ(DebugLinkSocketPath(), "");
    EXPECT_FALSE(GetHostDebugLink().FindClient(window, "LuaDebug Client"));
    EXPECT_NE(host.system.DebugText().find("no runtime folder"), std::string::npos);
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}
} // namespace
