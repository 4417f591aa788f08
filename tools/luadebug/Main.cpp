// luadebug [--socket PATH] [--title TEXT]
//
// Connects to the engine's debugger socket (the runtime folder's, unless
// given), greets with its title ("LuaDebug Client" unless given) and prints
// each engine message as one line:
//   connect PID | file PATH | stopped at PATH:LINE | value NAME = VALUE | quit
// It answers the messages that wait for a reply. Commands, one a line on
// standard input:
//   break PATH LINE   clear PATH LINE   get NAME   set NAME TEXT (one Lua expression)
//   over   into   run   close
// break, clear and close go at once; the others are held until the engine
// stops (they act on the stopped script). It ends when the engine quits or
// the connection closes; 1 when it cannot connect.
#include "host/DebugLink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace
{
// A path field of 260 bytes followed by a four-byte line number. The same record goes out with
// break and clear and comes in with a stop.
constexpr u32 kBreakpointSize = 264;
constexpr u32 kPathField = 260;
// The offsets below follow one another: the name starts at 4 and fills 268 bytes up to 272, the
// size takes four, and the data runs from 276 to 4372. The last four bytes stay zero when sent and
// are not read on receipt.
constexpr u32 kValueSize = 4376;
constexpr u32 kNameOffset = 4;
constexpr u32 kNameField = 268;
constexpr u32 kSizeOffset = 272;
constexpr u32 kDataOffset = 276;
constexpr u32 kDataField = 4096;

// Stays -1 until main connects; the retry loop there uses the sign to tell whether to go on.
int s_Socket = -1;

bool SendFrame(u32 code, const void* data, u32 size)
{
    std::vector<u8> frame;
    AppendDebugLinkFrame(frame, code, data, size);
    std::size_t at = 0;
    while (at < frame.size())
    {
        // send may take only part of the frame, so the loop continues from at. MSG_NOSIGNAL turns
        // a closed peer into an error return; otherwise SIGPIPE would end the process.
        const ssize_t n = send(s_Socket, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
        {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the low byte first whatever the host's byte order: 264 becomes 08 01 00 00.
void PutLe32(u8* p, u32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<u8>(v >> (8 * i));
}

// Reads text from a fixed-size field. The search stops at the field's end, so text that fills it
// with no terminating zero is returned whole instead of running on into the next field.
std::string Field(const u8* p, std::size_t field)
{
    const void* zero = std::memchr(p, 0, field);
    return std::string(reinterpret_cast<const char*>(p),
                       zero ? static_cast<std::size_t>(static_cast<const u8*>(zero) - p) : field);
}

// Needs a full value record, as it reads up to the end of the data field; main checks the frame
// size before calling.
std::string Describe(const u8* r)
{
    const u32 type = LoadLe32(r);
    // The length comes from the other side, so it is capped at the data field to keep the string
    // case inside the record.
    const u32 size = std::min<u32>(LoadLe32(r + kSizeOffset), kDataField);
    switch (type)
    {
    case 4:
    {
        float f = 0;
        std::memcpy(&f, r + kDataOffset, 4);
        std::ostringstream out;
        out << f;
        return out.str();
    }
    case 5:
        return "\"" + std::string(reinterpret_cast<const char*>(r + kDataOffset), size) + "\"";
    case 6:
        return "nil";
    case 7:
        return "userdata " + std::to_string(LoadLe32(r + kDataOffset));
    default:
        return "(type " + std::to_string(type) + ")";
    }
}

// Sends one command; false when it is unknown.
bool Command(const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "break" || word == "clear")
    {
        std::string path;
        long lineNumber = 0;
        in >> path >> lineNumber;
        // The zero fill, with the copy limited to 259 bytes, keeps the path terminated however
        // long it is.
        u8 r[kBreakpointSize] = {};
        std::memcpy(r, path.data(), std::min<std::size_t>(path.size(), kPathField - 1));
        PutLe32(r + kPathField, static_cast<u32>(lineNumber));
        return SendFrame(word == "break" ? 3 : 7, r, sizeof r);
    }
    if (word == "get" || word == "set")
    {
        std::string name;
        in >> name;
        std::string text;
        // Takes the rest of the line, spaces included: "set x 1 + 2" gives the name x and the text
        // "1 + 2". With nothing after the name, the text is empty and the data field stays zero.
        std::getline(in, text);
        text.erase(0, text.find_first_not_of(' '));
        std::vector<u8> r(kValueSize, 0);
        std::memcpy(r.data() + kNameOffset, name.data(), std::min<std::size_t>(name.size(), kNameField - 1));
        std::memcpy(r.data() + kDataOffset, text.data(), std::min<std::size_t>(text.size(), kDataField - 1));
        // Both commands send the whole record, with type and size left at zero; the text is found
        // by its terminator.
        return SendFrame(word == "get" ? 5 : 6, r.data(), kValueSize);
    }
    if (word == "over")
        return SendFrame(8, nullptr, 0);
    if (word == "into")
        return SendFrame(9, nullptr, 0);
    if (word == "run")
        return SendFrame(10, nullptr, 0);
    if (word == "close")
        return SendFrame(2, nullptr, 0);
    return false;
}

// Looks only at the start of the line, since break and clear carry arguments.
bool Immediate(const std::string& line)
{
    return line.rfind("break", 0) == 0 || line.rfind("clear", 0) == 0 || line.rfind("close", 0) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    std::string path = DebugLinkSocketPath();
    std::string title = "LuaDebug Client";
    // Options are read in pairs, so a last option without a value is ignored, and an unknown one
    // is skipped along with its value.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--socket")
            path = argv[i + 1];
        else if (option == "--title")
            title = argv[i + 1];
    }
    sockaddr_un address{};
    // A path of exactly the field's size is refused too, because the copy below also needs room
    // for the terminating zero.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
    {
        std::fprintf(stderr, "luadebug: no socket path (XDG_RUNTIME_DIR unset?)\n");
        return 1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The engine makes its socket when it starts looking for a client: try
    // for a while (ten seconds).
    for (int tries = 0; tries < 1000 && s_Socket < 0; ++tries)
    {
        // Each try gets a new socket, since the state of one whose connect failed is not
        // specified.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            s_Socket = fd;
        else
        {
            close(fd);
            // Ten milliseconds, which over 1000 tries makes the ten seconds.
            const timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    if (s_Socket < 0 || !SendFrame(kDebugLinkGreeting, title.data(), static_cast<u32>(title.size())))
    {
        std::fprintf(stderr, "luadebug: cannot connect to %s\n", path.c_str());
        return 1;
    }

    std::deque<std::string> held;
    bool stopped = false;
    bool inputOpen = true;
    std::string input;
    // Received bytes gather here across reads, because a stream socket keeps no message boundaries
    // and a frame may arrive in pieces.
    std::vector<u8> buffer;
    for (;;)
    {
        // Sends held commands up to and including the first that resumes the script. With "get a",
        // "over", "get b" held, one stop releases the first two, and "get b" waits for the next
        // stop.
        if (stopped)
            while (!held.empty() && stopped)
            {
                const std::string line = held.front();
                held.pop_front();
                if (!Command(line))
                    std::fprintf(stderr, "luadebug: unknown command: %s\n", line.c_str());
                if (line == "over" || line == "into" || line == "run")
                    stopped = false;
            }
        // poll skips a negative descriptor, so once standard input has ended it no longer wakes
        // the loop, while engine messages are still handled.
        pollfd fds[2] = {{s_Socket, POLLIN, 0}, {inputOpen ? 0 : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return 1;
        }
        // A closed pipe may report only POLLHUP; reading then returns 0, which is what clears
        // inputOpen.
        if (fds[1].revents & (POLLIN | POLLHUP))
        {
            char chunk[4096];
            const ssize_t n = read(0, chunk, sizeof chunk);
            if (n <= 0)
                inputOpen = false;
            else
                input.append(chunk, static_cast<std::size_t>(n));
            // One read may hold several lines or part of one. Unfinished text stays in input until
            // its newline arrives.
            for (std::size_t end; (end = input.find('\n')) != std::string::npos;)
            {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                if (line.empty())
                    continue;
                if (Immediate(line))
                {
                    Command(line);
                    // Leaves without waiting for an answer; commands still held are dropped.
                    if (line.rfind("close", 0) == 0)
                        return 0;
                }
                else
                    held.push_back(line);
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
        {
            u8 chunk[8192];
            const ssize_t n = recv(s_Socket, chunk, sizeof chunk, 0);
            if (n <= 0)
                return 0; // the engine has gone
            buffer.insert(buffer.end(), chunk, chunk + n);
            bool quit = false;
            // Codes mean different things in each direction: 3 arriving is quit, while 3 sent by
            // Command sets a breakpoint. Code 1 with no body is the reply.
            const bool framed = TakeDebugLinkFrames(buffer, [&](u32 code, const u8* data, u32 size) {
                switch (code)
                {
                case 2:
                    std::printf("connect %u\n", size >= 4 ? LoadLe32(data) : 0u);
                    SendFrame(1, nullptr, 0);
                    break;
                case 3:
                    std::printf("quit\n");
                    SendFrame(1, nullptr, 0);
                    // Only noted here, so that the output is flushed before main returns.
                    quit = true;
                    break;
                case 4:
                    std::printf("file %s\n", Field(data, size).c_str());
                    SendFrame(1, nullptr, 0);
                    break;
                case 5:
                    // The exact size check keeps the reads inside the frame. A stop of another
                    // size prints nothing but still counts as a stop.
                    if (size == kBreakpointSize)
                        std::printf("stopped at %s:%d\n", Field(data, kPathField).c_str(),
                                    static_cast<int>(LoadLe32(data + kPathField)));
                    // No reply is sent for a stop; the held commands go out at the top of the next
                    // pass.
                    stopped = true;
                    break;
                case 6:
                    if (size == kValueSize)
                        std::printf("value %s = %s\n", Field(data + kNameOffset, kNameField).c_str(),
                                    Describe(data).c_str());
                    SendFrame(1, nullptr, 0);
                    break;
                default:
                    break; // 1: the value's second copy
                }
            });
            // Output to a pipe is normally buffered in blocks, so without this a reading program
            // would see the lines late.
            std::fflush(stdout);
            if (!framed || quit)
                return 0;
        }
    }
}
