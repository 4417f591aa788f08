// The real display on SDL's dummy video driver, when the program's window
// can no longer be shown: no renderer can be made for it (here, because the
// SDL window already has one). The window is closed as by its close button,
// once, instead of the frames going on into nothing.
#include "host/Display.h"
#include "host/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
int s_Closes = 0;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
    {
        ++s_Closes;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The SDL window titled `title`.
SDL_Window* FindSdlWindow(const char* title)
{
    for (Uint32 id = 1; id < 1000; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id))
            if (std::strcmp(SDL_GetWindowTitle(w), title) == 0)
                return w;
    return nullptr;
}

void Dispatch()
{
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}
} // namespace

TEST(SdlDisplayLostTest, AWindowWithoutARendererIsClosedOnce)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    HostResetWindows();
    s_Closes = 0;
    WNDCLASSA c{};
    c.lpfnWndProc = &Procedure;
    c.lpszClassName = "sdl lost test";
    ASSERT_NE(RegisterClassA(&c), 0);
    const HWND window = CreateWindowExA(0, "sdl lost test", "Halcyte lost", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                        CW_USEDEFAULT, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    SDL_Window* native = FindSdlWindow("Halcyte lost");
    ASSERT_NE(native, nullptr);
    SDL_Renderer* taken = SDL_CreateRenderer(native, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(taken, nullptr);

    std::vector<u32> pixels(16 * 8, 0x00336699u);
    CHostFrame frame;
    frame.pixels = reinterpret_cast<const u8*>(pixels.data());
    frame.pitch = 16 * 4;
    frame.width = 16;
    frame.height = 8;
    frame.format = HostPixelFormat(32);
    for (int i = 0; i < 3; ++i)
    {
        GetHostDisplay().Present(window, frame);
        Dispatch();
    }
    EXPECT_EQ(s_Closes, 1);
    std::vector<u32> read;
    u32 w = 0, h = 0;
    EXPECT_FALSE(GetHostDisplay().ReadPresentedFrame(window, read, w, h));

    SDL_DestroyRenderer(taken);
    HostResetWindows();
}
