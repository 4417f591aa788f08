#pragma once
// A string stream buffer that counts its flushes: output written line by
// line with a flush each reaches it in as many syncs; output held whole and
// written at the end reaches it in one.
#include <sstream>

class CSyncCounter : public std::stringbuf
{
public:
    int syncs = 0;

protected:
    int sync() override
    {
        ++syncs;
        return std::stringbuf::sync();
    }
};
