/*
 * Plays the debugger client in memory: a search matches listed titles, sent messages are recorded
 * and passed to a callback, and the client's answers wait in a queue until Pump posts them to the
 * owner.
 */
#include "host/DebugLink.null.h"
#include "host/System.h"

bool CNullDebugLink::FindClient(HWND owner, const char* titleText)
{
    ++searches;
    m_Owner = owner;
    m_Connected = false;
    // Messages left from an earlier connection must not reach the new owner.
    m_Queue.clear();
    for (const std::string& title : peers)
        if (title.find(titleText) != std::string::npos)
        {
            m_Connected = true;
            return true;
        }
    // A failed search takes as long on the host's clock as the socket link's full wait.
    Sleep(kDebugLinkSearchMs);
    return false;
}

bool CNullDebugLink::Send(u32 code, const void* data, u32 size)
{
    if (!m_Connected)
        return false;
    Message message;
    message.code = code;
    if (size > 0 && data)
        message.data.assign(static_cast<const u8*>(data), static_cast<const u8*>(data) + size);
    sent.push_back(message);
    if (onMessage)
        onMessage(*this, message);
    return true;
}

void CNullDebugLink::Pump()
{
    while (!m_Queue.empty())
    {
        // Taken off the queue before it is posted.
        const Message message = std::move(m_Queue.front());
        m_Queue.pop_front();
        HostPostCopyData(m_Owner, clientPid, message.code, message.data.data(),
                         static_cast<u32>(message.data.size()));
    }
}

void CNullDebugLink::Close()
{
    m_Connected = false;
    m_Queue.clear();
}

void CNullDebugLink::ClientSend(u32 code, const void* data, u32 size)
{
    if (!m_Connected)
        return;
    Message message;
    message.code = code;
    if (size > 0 && data)
        message.data.assign(static_cast<const u8*>(data), static_cast<const u8*>(data) + size);
    m_Queue.push_back(std::move(message));
}

// The closing message queues behind what the client sent earlier, and Pump still delivers it,
// while Send fails from now on. A second call adds nothing.
void CNullDebugLink::HangUp()
{
    if (!m_Connected)
        return;
    m_Connected = false;
    Message closing;
    closing.code = kDebugLinkClosed;
    m_Queue.push_back(std::move(closing));
}
