// hvideo: makes videos from PNG frames, describes and unpacks them.
#include "hvideo/Hvideo.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const int code = RunHvideo(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    return code;
}
