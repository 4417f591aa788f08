#pragma once
// Another process holding a lock file (CHostFileLock) until it is killed:
// the first game process on a folder, or a settings writer caught half way,
// for the tests of what a second process may do beside it.
#include "host/FileSystem.h"

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class CLockHolder
{
public:
    // Returns once the child holds the lock (Holds) or has failed to take it.
    explicit CLockHolder(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            close(ready[0]);
            const CHostFileLock lock(path, true);
            const char c = lock.Held() ? 'y' : 'n';
            if (write(ready[1], &c, 1) == 1 && lock.Held())
                for (;;)
                    pause(); // until it is killed
            _exit(0);
        }
        close(ready[1]);
        char c = 0;
        m_Holds = m_Pid > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    ~CLockHolder() { Kill(); }
    CLockHolder(const CLockHolder&) = delete;
    CLockHolder& operator=(const CLockHolder&) = delete;

    bool Holds() const { return m_Holds; }
    // Kills the child and waits for it: the kernel lets its lock go.
    void Kill()
    {
        if (m_Pid <= 0)
            return;
        kill(m_Pid, SIGKILL);
        int status = 0;
        waitpid(m_Pid, &status, 0);
        m_Pid = -1;
        m_Holds = false;
    }

private:
    pid_t m_Pid = -1;
    bool m_Holds = false;
};
