#pragma once
// The message box widget, as far as the engine core reaches it: the per-frame
// update and draw of the box on screen, its release and re-creation around a
// display change, and the background sprite file that the game sets at
// start-up and the core's message-box calls may replace. The box itself
// belongs to the interface toolkit; until it exists there is no box to
// update or draw.
#include "host/Types.h"

#include <string>

class CMsgBox
{
public:
    static void Update(u32 timeMs) { (void)timeMs; }
    static void Draw() {}
    static void PreRefresh() {}
    static void Refresh() {}

    inline static std::string s_BackgroundSprite;
};
