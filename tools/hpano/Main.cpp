// hpano: builds, unpacks and describes panorama files.
#include "hpano/Hpano.h"
#include "platform/Trace.h"

#include <iostream>

int main(int argc, char** argv)
{
    // The loader's trace lines say what is wrong with a damaged file.
    SetDebugLogFlag(true);
    OpenDebugLog(nullptr, false, true);
    std::ios::sync_with_stdio(false);
    const int code = RunHpano(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    return code;
}
