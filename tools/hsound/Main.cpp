// hsound decode IN OUT.wav | hsound encode-apc IN.wav OUT.apc | hsound encode-ogg IN.wav OUT.ogg
#include "hsound/Hsound.h"

#include <cstdio>
#include <cstring>
#include <string>

// Each command needs exactly an input and an output path. A wrong count or an unknown command name
// falls through to the usage text and status 2, which keeps it apart from a failed conversion's 1.
int main(int argc, char** argv)
{
    if (argc == 4)
    {
        using Command = int (*)(const std::string&, const std::string&, std::string&);
        // The three commands share one signature, so the name only selects a pointer; null means
        // no match.
        Command command = std::strcmp(argv[1], "decode") == 0       ? &HsoundDecode
                          : std::strcmp(argv[1], "encode-apc") == 0 ? &HsoundEncodeApc
                          : std::strcmp(argv[1], "encode-ogg") == 0 ? &HsoundEncodeOgg
                                                                     : nullptr;
        if (command)
        {
            std::string error;
            const int status = command(argv[2], argv[3], error);
            if (status != 0)
                std::fprintf(stderr, "hsound: %s\n", error.c_str());
            return status;
        }
    }
    std::fprintf(stderr, "usage: hsound decode IN OUT.wav\n       hsound encode-apc IN.wav OUT.apc\n"
                         "       hsound encode-ogg IN.wav OUT.ogg\n");
    return 2;
}
