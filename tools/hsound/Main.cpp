// hsound decode IN OUT.wav | hsound encode-apc IN.wav OUT.apc
#include "hsound/Hsound.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc == 4 && (std::strcmp(argv[1], "decode") == 0 || std::strcmp(argv[1], "encode-apc") == 0))
    {
        std::string error;
        const int status = std::strcmp(argv[1], "decode") == 0 ? HsoundDecode(argv[2], argv[3], error)
                                                                : HsoundEncodeApc(argv[2], argv[3], error);
        if (status != 0)
            std::fprintf(stderr, "hsound: %s\n", error.c_str());
        return status;
    }
    std::fprintf(stderr, "usage: hsound decode IN OUT.wav\n       hsound encode-apc IN.wav OUT.apc\n");
    return 2;
}
