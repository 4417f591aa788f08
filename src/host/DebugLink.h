#pragma once
// The script debugger's window messages. The engine and the debugger client
// exchange WM_COPYDATA messages (a code, a byte count and the bytes); here
// they travel over a Unix-domain socket in the user's runtime folder
// ($XDG_RUNTIME_DIR/"halcyte-luadebug.sock", mode 0600), open only while the
// engine's DEBUGGER setting asks for the link.
//
// On the socket every message is a frame: its code (32 bits), its byte count
// (32 bits), both little-endian, then the bytes. A client greets first with a
// frame of code 0 whose bytes are its window title; the first peer of the
// same user (SO_PEERCRED) whose title contains the text looked for within
// 2000 ms of the host's clock is the client.
//
// What the client sends reaches the engine's window as WM_COPYDATA posted to
// the host's message queue (wParam: the client's process id, lParam: a
// COPYDATASTRUCT valid until the message has been dispatched), so the
// engine's own waits and its main loop's pump deliver it. A closed connection
// is delivered once as the client's code 2 (closing). Tests install a
// CNullDebugLink (host/DebugLink.null.h), a client they script in-process.
#include "host/ByteOrder.h"
#include "host/Window.h"

#include <string>
#include <vector>

struct COPYDATASTRUCT
{
    ULONG_PTR dwData; // the message code
    DWORD cbData;     // byte count
    void* lpData;     // the bytes (null when none)
};

// The greeting's code, and the code a closed connection is delivered as.
constexpr u32 kDebugLinkGreeting = 0;
constexpr u32 kDebugLinkClosed = 2;
// The frames a peer may send are never larger (a value record is 4376 bytes);
// a larger one ends the connection.
constexpr u32 kDebugLinkMaxFrame = 65536;
constexpr DWORD kDebugLinkSearchMs = 2000;

class CHostDebugLink
{
public:
    virtual ~CHostDebugLink() = default;
    // Opens the link for `owner` (the window that receives the client's
    // messages) and looks for the client: true when one greeted with a
    // title containing `titleText` in time.
    virtual bool FindClient(HWND owner, const char* titleText) = 0;
    // One message to the client; false when there is no client (sending to
    // a closed connection never raises SIGPIPE).
    virtual bool Send(u32 code, const void* data, u32 size) = 0;
    // Posts what the client has sent as WM_COPYDATA to the owner window.
    virtual void Pump() = 0;
    // Drops the client and closes the socket.
    virtual void Close() = 0;
};

// Installs `link` (null restores the real one); returns the previous one.
CHostDebugLink* SetHostDebugLink(CHostDebugLink* link);
CHostDebugLink& GetHostDebugLink();

// The socket's path: the runtime folder's, or empty when the user has none.
std::string DebugLinkSocketPath();

// Appends one frame to `out` (the client tool and the tests build them).
void AppendDebugLinkFrame(std::vector<u8>& out, u32 code, const void* data, u32 size);
// Splits complete frames off the front of `buffer`, calling `deliver` for each;
// false when a frame announces more than kDebugLinkMaxFrame bytes.
template <class Deliver> bool TakeDebugLinkFrames(std::vector<u8>& buffer, Deliver&& deliver);

// Posts a WM_COPYDATA to `window` whose data the queue owns until the message
// has been dispatched (or the windows are reset).
BOOL HostPostCopyData(HWND window, WPARAM wParam, u32 code, const void* data, u32 size);

template <class Deliver> bool TakeDebugLinkFrames(std::vector<u8>& buffer, Deliver&& deliver)
{
    std::size_t at = 0;
    bool ok = true;
    while (buffer.size() - at >= 8)
    {
        const u32 code = LoadLe32(buffer.data() + at);
        const u32 size = LoadLe32(buffer.data() + at + 4);
        if (size > kDebugLinkMaxFrame)
        {
            ok = false;
            break;
        }
        if (buffer.size() - at - 8 < size)
            break;
        deliver(code, buffer.data() + at + 8, size);
        at += 8 + size;
    }
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
    return ok;
}
