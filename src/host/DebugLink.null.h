#pragma once
// The null debugger link for tests: an in-process client that the test
// scripts. The peers that greet are listed by title; a search that finds
// none costs the 2000 ms on the host's clock (the null clock: no real time).
// Every message the engine sends is recorded and handed to `onMessage`,
// where the test's client answers with ClientSend; answers reach the owner
// window on the next pump of the message queue, as the socket's would.
#include "host/DebugLink.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class CNullDebugLink : public CHostDebugLink
{
public:
    struct Message
    {
        u32 code = 0;
        std::vector<u8> data;
    };

    std::vector<std::string> peers; // greeting titles, in the order the peers connect
    DWORD clientPid = 4242;
    std::function<void(CNullDebugLink&, const Message&)> onMessage;
    std::vector<Message> sent; // what the engine sent, in order
    int searches = 0;

    bool FindClient(HWND owner, const char* titleText) override;
    bool Send(u32 code, const void* data, u32 size) override;
    void Pump() override;
    void Close() override;

    bool Connected() const { return m_Connected; }
    // The client sends a message (delivered at the next pump).
    void ClientSend(u32 code, const void* data = nullptr, u32 size = 0);
    // The client's connection closes: delivered as its closing message.
    void HangUp();

private:
    HWND m_Owner = nullptr;
    bool m_Connected = false;
    std::deque<Message> m_Queue;
};

class CScopedNullDebugLink
{
public:
    CScopedNullDebugLink() : m_Previous(SetHostDebugLink(&link)) {}
    ~CScopedNullDebugLink() { SetHostDebugLink(m_Previous); }
    CScopedNullDebugLink(const CScopedNullDebugLink&) = delete;
    CScopedNullDebugLink& operator=(const CScopedNullDebugLink&) = delete;
    CNullDebugLink link;

private:
    CHostDebugLink* m_Previous;
};
