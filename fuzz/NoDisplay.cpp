// The fuzz targets have no display: they install the silent message box
// (Silent.h) or show none, so the real message box never asks the display
// for one. This satisfies the link without SDL.
#include "host/Display.h"

CHostDisplay& GetHostDisplay()
{
    __builtin_trap();
}
