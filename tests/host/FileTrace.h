#pragma once
// The file layer's failure messages (HostSetFileTrace), kept for a test
// while the object lives, one line each.
#include "host/FileSystem.h"

#include <string>

class CFileTrace
{
public:
    CFileTrace()
    {
        Text().clear();
        HostSetFileTrace(&Keep);
    }
    ~CFileTrace() { HostSetFileTrace(nullptr); }
    CFileTrace(const CFileTrace&) = delete;
    CFileTrace& operator=(const CFileTrace&) = delete;

    static std::string& Text()
    {
        static std::string s_Text;
        return s_Text;
    }
    bool Names(const std::string& what) const { return Text().find(what) != std::string::npos; }

private:
    static void Keep(const char* text)
    {
        Text() += text;
        Text() += '\n';
    }
};
