// hscript: checks and runs the game's scripts (see Hscript.h).
#include "hscript/Hscript.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const int code = RunHscript(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    return code;
}
