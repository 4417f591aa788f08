// The print manager's removal of link markup from card texts, on arbitrary
// bytes in a single-byte and a double-byte code page (the first byte
// chooses): the text never grows, and a refused text is left as it was.
#include "SeedCheck.h"
#include "host/Mbcs.h"
#include "ui/PrintManager.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    _setmbcp(data[0] & 1 ? 932 : 1252);
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string text = input;
    const bool stripped = CPrintManager::StripLinks(text);
    if (text.size() > input.size() || (!stripped && text != input))
        std::abort();
    if (stripped)
        FuzzInputRead();
    return 0;
}
