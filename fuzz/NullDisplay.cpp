// The fuzz targets show nothing: the host's display is the null one from the
// start, recording no call, so that a message box answers at once and no
// window reaches a screen. A target that wants a display of its own (a
// CScopedNullDisplay) still installs it over this one.
#include "host/Display.null.h"

namespace
{
const bool s_Chosen = []
{
    // Never destroyed: windows may be released by static destructors at exit.
    static auto* display = new CNullHostDisplay;
    display->recordCalls = false;
    SetHostDisplay(display);
    return true;
}();
} // namespace
