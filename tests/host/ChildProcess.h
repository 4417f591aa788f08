#pragma once
// A child process (fork) running `body` once the parent opens its gate, so
// that the children of a test start together, as two game processes on one
// folder would; its exit code is body's. The child leaves through _exit:
// nothing of the parent's test runs twice.
#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

class CChildProcess
{
public:
    explicit CChildProcess(const std::function<int()>& body)
    {
        int gate[2];
        if (pipe(gate) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            close(gate[1]);
            char c;
            const bool open = read(gate[0], &c, 1) == 1;
            _exit(open ? body() : 99);
        }
        close(gate[0]);
        m_Gate = gate[1];
    }
    ~CChildProcess() { Wait(); }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Opens the gate: the body runs.
    void Start()
    {
        if (m_Gate >= 0)
        {
            EXPECT_EQ(write(m_Gate, "g", 1), 1);
            close(m_Gate);
            m_Gate = -1;
        }
    }
    // The child's exit code once it ended (-1 when it did not exit by itself).
    int Wait()
    {
        Start();
        Reap(0);
        return m_Status;
    }
    // True once the child has ended, without waiting for it.
    bool Ended()
    {
        Start();
        Reap(WNOHANG);
        return m_Pid <= 0;
    }

private:
    void Reap(int options)
    {
        int status = 0;
        if (m_Pid > 0 && waitpid(m_Pid, &status, options) == m_Pid)
        {
            m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_Pid = -1;
        }
    }

    pid_t m_Pid = -1;
    int m_Gate = -1;
    int m_Status = -1;
};
