#pragma once
// What a test can see of another thread of its own process through /proc:
// its kernel id, whether it sleeps in the kernel (blocked in a wait) and
// whether it has ended. A test that holds one thread waits, on these, for
// another to have reached its wait before it lets the first go.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

inline pid_t KernelThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Whether the thread sleeps in the kernel (its state in /proc is S).
inline bool Blocked(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Whether the thread has ended (it has left the process's task list).
inline bool Ended(pid_t thread)
{
    return access(("/proc/self/task/" + std::to_string(thread)).c_str(), F_OK) != 0;
}

// Until the thread blocks (false after a bound no healthy run comes near).
inline bool WaitBlocked(const std::atomic<pid_t>& thread)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (thread.load() == 0 || !Blocked(thread.load()))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
