#pragma once
// Input-script pieces shared by the end-to-end runs: a click, Escape, and
// the menus' buttons. The menus are laid out on a 1024 by 768 grid
// (sample/Scp/Menus.scp: left edge 352, top 180 + 52 x row, sprite 200 by
// 28 of the screen's pixels): on the game's 640 by 480 screen, x 320 and
// y 127 + 32.5 x row.
#include <string>

namespace e2e
{
// The players' screen's two opening videos (vid\vum.hnm, then
// vid\talvor.hnm) played to their ends: the screen's names show next.
inline const char* const kOpeningVideosOver = R"(untillua IsVideoPlaying() == 1
untillua IsVideoPlaying() == 0
untillua IsVideoPlaying() == 1
untillua IsVideoPlaying() == 0
)";

// Escape, held a few frames: the in-game menu.
inline const char* const kEscape = "down Escape\nframes 5\nup Escape\n";

// The menus open, their buttons opened.
inline const char* const kMenuReady = R"(untillua GetPuzzle() == "Menus"
untillua SendCommandInterface("IsMenuReady", "") == "1"
wait 200
)";

// A click of the left button at (x, y), the cursor there a few frames first.
inline std::string Click(int x, int y)
{
    return "moveto " + std::to_string(x) + " " + std::to_string(y) + "\nframes 3\nclick\n";
}

// The y of the menus' button on `row`.
inline int MenuRow(int row)
{
    return 127 + row * 65 / 2;
}

// Once the menus are open: `before`, a click on the button on `row`, then
// `after`.
inline std::string MenuClick(const char* before, int row, const char* after)
{
    return kMenuReady + std::string(before) + Click(320, MenuRow(row)) + after;
}
} // namespace e2e
