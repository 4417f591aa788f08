#pragma once
// A watch over a test that opens FIFOs: should an open hang (a FIFO opened
// without O_NONBLOCK waits for its other end for ever), the watchdog opens
// each FIFO's other end after a generous bound, so that the open returns
// and the test fails with Hung() instead of holding the suite.
#include <chrono>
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
            if (m_Done.wait_for(lock, std::chrono::seconds(60), [this] { return m_Stop; }))
                return;
            m_Hung = true;
            // O_RDWR never waits on a FIFO, and is both ends at once: every
            // open waiting on one returns.
            for (const std::string& fifo : m_Fifos)
                m_Opened.push_back(open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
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
        for (int fd : m_Opened)
            if (fd >= 0)
                close(fd);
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
    std::vector<int> m_Opened;
    std::mutex m_Lock;
    std::condition_variable m_Done;
    bool m_Stop = false;
    bool m_Hung = false;
    std::thread m_Thread;
};
