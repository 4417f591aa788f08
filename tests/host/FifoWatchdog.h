#pragma once
// A watch over a test that opens FIFOs: should an open hang (a FIFO opened
// without O_NONBLOCK waits for its other end for ever), the watchdog opens
// and closes each FIFO's ends after a generous bound, so that the open (and
// a read after it) returns and the test fails with Hung() instead of
// holding the suite.
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

class CFifoWatchdog
{
public:
    explicit CFifoWatchdog(std::vector<std::string> fifos) : m_Fifos(std::move(fifos))
    {
        m_Thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_Lock);
            if (m_Done.wait_for(lock, std::chrono::seconds(30), [this] { return m_Stop; }))
                return;
            m_Hung = true;
            std::signal(SIGPIPE, SIG_IGN);
            // Each end opened and closed again and again: an open waiting on
            // the other end returns, and a read then finds no writer (its
            // end), so nothing waits on the FIFO any more.
            while (!m_Done.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_Stop; }))
                for (const std::string& fifo : m_Fifos)
                    for (int end : {O_WRONLY, O_RDONLY})
                    {
                        const int fd = open(fifo.c_str(), end | O_NONBLOCK | O_CLOEXEC);
                        if (fd >= 0)
                            close(fd);
                    }
        });
    }
    ~CFifoWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Stop = true;
        }
        m_Done.notify_all();
        m_Thread.join();
    }
    CFifoWatchdog(const CFifoWatchdog&) = delete;
    CFifoWatchdog& operator=(const CFifoWatchdog&) = delete;

    // True when an open hung until the watchdog opened the other end.
    bool Hung()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Hung;
    }

private:
    std::vector<std::string> m_Fifos;
    std::mutex m_Lock;
    std::condition_variable m_Done;
    bool m_Stop = false;
    bool m_Hung = false;
    std::thread m_Thread;
};
