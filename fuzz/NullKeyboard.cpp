// The input-reading fuzz targets open no device: the keyboard tables run on
// the null keyboard, chosen from the start.
#include "host/Keyboard.null.h"

namespace
{
const bool s_Chosen = []
{
    static auto* keyboard = new CNullHostKeyboard; // outlives every static user
    SetHostKeyboard(keyboard);
    return true;
}();
} // namespace
