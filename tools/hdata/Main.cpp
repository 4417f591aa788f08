// hdata: builds and reads the engine's data files (archives, text tables).
#include "hdata/Hdata.h"
#include "platform/Trace.h"

#include <iostream>

int main(int argc, char** argv)
{
    // The libraries' trace lines say what is wrong with a damaged file.
    SetDebugLogFlag(true);
    OpenDebugLog(nullptr, false, true);
    std::ios::sync_with_stdio(false);
    const int code = RunHdata(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    return code;
}
