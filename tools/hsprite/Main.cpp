// hsprite: builds the sprite library's sprites and sprite worlds from PNG or
// TGA pictures and describes them.
#include "hsprite/Hsprite.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const int code = RunHsprite(argc, argv, std::cout, std::cerr);
    std::cout.flush();
    return code;
}
