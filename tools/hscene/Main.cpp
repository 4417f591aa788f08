/*
 * Hands the arguments after the program's name and the standard streams to RunHscene.
 */
#include "hscene/Hscene.h"

#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunHscene(args, std::cout, std::cerr);
}
