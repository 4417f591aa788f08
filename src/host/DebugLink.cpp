/*
 * Carries framed messages between the engine and one debugger client over a Unix-domain stream
 * socket. A search opens the listening socket, reads greetings from several peers at once and
 * keeps the first that matches. After that Send writes whole frames, while Pump turns received
 * bytes into window messages for the owner given to the search. Losing the client in either of
 * them posts the closing message; a new search or Close drops it silently.
 */
#include "host/DebugLink.h"
#include "host/System.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
void Trace(const std::string& text)
{
    OutputDebugStringA(("Lua debugger link: " + text + "\n").c_str());
}

// The real link: a listening socket, made on the first search, and at most
// one client.
class CSocketDebugLink : public CHostDebugLink
{
public:
    // Closing drops the client without posting anything, so the static object's end at exit does
    // not touch the message queue.
    ~CSocketDebugLink() override { Close(); }

    bool FindClient(HWND owner, const char* titleText) override
    {
        m_Owner = owner;
        // A new search ends the previous connection without a closing message; the listening
        // socket stays open for later searches.
        DropClient(false);
        if (m_Listen < 0 && !Open())
            return false;
        // A peer that has connected but not been judged yet. Its bytes gather here because a
        // greeting may arrive in pieces.
        struct Pending
        {
            int fd;
            std::vector<u8> in;
        };
        std::vector<Pending> pending;
        const DWORD start = timeGetTime();
        for (;;)
        {
            // The listening socket is non-blocking, so this takes every waiting connection and
            // ends at the first failed accept.
            for (int fd; (fd = accept4(m_Listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
            {
                ucred peer{};
                socklen_t length = sizeof(peer);
                if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid())
                {
                    Trace("a peer of another user is refused");
                    close(fd);
                    continue;
                }
                pending.push_back({fd, {}});
                m_ClientPid = peer.pid;
            }
            for (std::size_t i = 0; i < pending.size();)
            {
                // Judged afresh in each round: a peer whose greeting is still incomplete stays at
                // 0 and is tried again.
                int verdict = 0; // 0 waiting, 1 the client, -1 refused
                u8 chunk[4096];
                for (;;)
                {
                    const ssize_t n = recv(pending[i].fd, chunk, sizeof(chunk), MSG_DONTWAIT);
                    if (n > 0)
                    {
                        pending[i].in.insert(pending[i].in.end(), chunk, chunk + n);
                        continue;
                    }
                    // A result of 0 is the peer's orderly close. The three excused errors only
                    // mean that nothing can be read now, so the peer keeps its place.
                    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                        verdict = -1;
                    break;
                }
                bool greeted = false;
                // The first complete frame is the greeting and settles the verdict; frames behind
                // it in the same read are set aside until the peer is accepted.
                const bool framed = TakeDebugLinkFrames(pending[i].in, [&](u32 code, const u8* data, u32 size) {
                    if (greeted)
                    {
                        // Sent after the greeting: kept for the engine.
                        m_Early.push_back({code, std::vector<u8>(data, data + size)});
                        return;
                    }
                    greeted = true;
                    const std::string title(reinterpret_cast<const char*>(data), size);
                    verdict = code == kDebugLinkGreeting && title.find(titleText) != std::string::npos ? 1 : -1;
                });
                if (!framed)
                    verdict = -1;
                if (verdict == 1)
                {
                    ucred peer{};
                    socklen_t length = sizeof(peer);
                    getsockopt(pending[i].fd, SOL_SOCKET, SO_PEERCRED, &peer, &length);
                    m_ClientPid = peer.pid;
                    m_Client = pending[i].fd;
                    // What is left can be the start of a frame cut off by the read; Pump appends
                    // the rest to it.
                    m_In = std::move(pending[i].in);
                    for (std::size_t j = 0; j < pending.size(); ++j)
                        if (j != i)
                            close(pending[j].fd);
                    // Posted only now, since the messages carry the accepted client's process id,
                    // and before any Pump, so they keep the order of sending.
                    for (Early& e : m_Early)
                        HostPostCopyData(m_Owner, static_cast<WPARAM>(m_ClientPid), e.code, e.data.data(),
                                         static_cast<u32>(e.data.size()));
                    m_Early.clear();
                    return true;
                }
                // Frames set aside for a peer that was not accepted must not be credited to the
                // next one.
                m_Early.clear();
                if (verdict == -1)
                {
                    close(pending[i].fd);
                    // The next peer moves into position i, so the index advances only when nothing
                    // is erased.
                    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                }
                else
                    ++i;
            }
            // The unsigned difference stays right when the millisecond clock wraps: from
            // 0xFFFFFFF0 to 0x10 is 32 ms. The test follows a full round, so waiting peers are
            // looked at least once.
            if (timeGetTime() - start >= kDebugLinkSearchMs)
                break;
            Sleep(1);
        }
        for (Pending& p : pending)
            close(p.fd);
        return false;
    }

    // Blocks until the whole frame is handed to the socket, because a frame cut short would make
    // the client read later bytes as the wrong fields. A full socket buffer is waited out in steps
    // of 1 ms; any other failure drops the client.
    bool Send(u32 code, const void* data, u32 size) override
    {
        if (m_Client < 0)
            return false;
        std::vector<u8> frame;
        AppendDebugLinkFrame(frame, code, data, size);
        std::size_t at = 0;
        while (at < frame.size())
        {
            const ssize_t n = send(m_Client, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
            if (n > 0)
            {
                at += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            {
                Sleep(1);
                continue;
            }
            DropClient(true);
            return false;
        }
        return true;
    }

    // Reads all that is waiting without blocking, then posts the complete frames. An incomplete
    // one stays in m_In for the next call.
    void Pump() override
    {
        if (m_Client < 0)
            return;
        bool closed = false;
        u8 chunk[4096];
        for (;;)
        {
            const ssize_t n = recv(m_Client, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (n > 0)
            {
                m_In.insert(m_In.end(), chunk, chunk + n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                closed = true;
            break;
        }
        const bool framed = TakeDebugLinkFrames(m_In, [&](u32 code, const u8* data, u32 size) {
            HostPostCopyData(m_Owner, static_cast<WPARAM>(m_ClientPid), code, data, size);
        });
        if (!framed)
        {
            Trace("a frame larger than any message ends the connection");
            closed = true;
        }
        // Comes after the posting, so messages sent just before the client hung up are queued
        // ahead of its closing message.
        if (closed)
            DropClient(true);
    }

    void Close() override
    {
        DropClient(false);
        if (m_Listen >= 0)
        {
            close(m_Listen);
            m_Listen = -1;
            // The path is removed only by the object that listened on it.
            unlink(m_Path.c_str());
        }
    }

private:
    struct Early
    {
        u32 code;
        std::vector<u8> data;
    };

    bool Open()
    {
        m_Path = DebugLinkSocketPath();
        if (m_Path.empty())
        {
            Trace("no runtime folder (XDG_RUNTIME_DIR), no link");
            return false;
        }
        sockaddr_un address{};
        // A path as long as the field is refused too, since the terminating zero needs a place.
        if (m_Path.size() >= sizeof(address.sun_path))
        {
            Trace("the socket's path is too long: " + m_Path);
            return false;
        }
        struct stat info{};
        // lstat looks at the entry itself, so a symbolic link counts as something else and is not
        // followed.
        if (lstat(m_Path.c_str(), &info) == 0)
        {
            // Only an old socket of our own is replaced.
            if (!S_ISSOCK(info.st_mode) || info.st_uid != getuid())
            {
                Trace("something else is at " + m_Path + ", no link");
                return false;
            }
            // bind fails on a path that exists, even when no process listens there any more.
            unlink(m_Path.c_str());
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return false;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_Path.c_str(), m_Path.size() + 1);
        // Made with mode 0600 from the start: nobody else may connect.
        const mode_t previous = umask(0177);
        const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        // The mask belongs to the whole process, so it is put back right after bind.
        umask(previous);
        if (bound != 0 || chmod(m_Path.c_str(), 0600) != 0 || listen(fd, 4) != 0)
        {
            Trace("cannot listen at " + m_Path + ": " + std::strerror(errno));
            close(fd);
            return false;
        }
        // Set only once listening works; after a failure it stays -1 and the next search tries
        // again.
        m_Listen = fd;
        return true;
    }

    // A closed connection is the client's closing message.
    void DropClient(bool deliver)
    {
        if (m_Client < 0)
            return;
        close(m_Client);
        m_Client = -1;
        m_In.clear();
        if (deliver)
        {
            Trace("the client's connection closed");
            // m_ClientPid and m_Owner outlive the connection, as this message still needs both.
            HostPostCopyData(m_Owner, static_cast<WPARAM>(m_ClientPid), kDebugLinkClosed, nullptr, 0);
        }
    }

    int m_Listen = -1;
    int m_Client = -1;
    pid_t m_ClientPid = 0;
    HWND m_Owner = nullptr;
    std::vector<u8> m_In;
    std::vector<Early> m_Early;
    std::string m_Path;
};

CSocketDebugLink s_Real;
// Null stands for the socket link.
CHostDebugLink* s_Current = nullptr;
} // namespace

CHostDebugLink* SetHostDebugLink(CHostDebugLink* link)
{
    CHostDebugLink* previous = s_Current;
    s_Current = link;
    return previous;
}

CHostDebugLink& GetHostDebugLink()
{
    return s_Current ? *s_Current : s_Real;
}

std::string DebugLinkSocketPath()
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (!folder || !*folder)
        return {};
    return std::string(folder) + "/halcyte-luadebug.sock";
}

// The header is written byte by byte, lowest first: code 2 with size 0 gives 02 00 00 00 00 00 00
// 00.
void AppendDebugLinkFrame(std::vector<u8>& out, u32 code, const void* data, u32 size)
{
    for (u32 v : {code, size})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<u8>(v >> (8 * i)));
    if (size > 0 && data)
        out.insert(out.end(), static_cast<const u8*>(data), static_cast<const u8*>(data) + size);
}
