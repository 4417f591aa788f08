// The real display over SDL2: one SDL window per top-level window, frames
// uploaded into a streaming texture and presented by an SDL renderer (scaled
// with its aspect kept, so that a full-screen display mode is shown on
// whatever the screen really is), the desktop and its modes from SDL, and
// SDL's window events as window messages. The input stand-in reads the input
// events through a watch as they are queued; the pump empties the queue of
// them.
#include "host/Display.h"

#include "host/MessageBox.h"
#include "host/SoftwareDevice.h"
#include "host/System.h"
#include "host/Widen.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <string>

namespace
{
struct CNative
{
    HWND handle = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    u32 textureWidth = 0, textureHeight = 0;
    Uint32 textureFormat = 0;
    bool fullScreen = false;
    bool presented = false;
    bool lost = false; // no renderer can be made for it: closed (Lost)
    const CHostIcon* icon = nullptr; // the icon shown last
    // The state the program last asked of the native window, or that SDL
    // last reported for it: only a change of the program's own record
    // against these is pushed to SDL. SDL's own flags are never compared
    // with the record, so a state SDL has just reported (a window the
    // desktop hid while minimising it) is never pushed back.
    bool shown = false;
    bool minimized = false;
    // Where the window was before it went full screen.
    int windowedX = 0, windowedY = 0;
};

// A child window: no native window; its frames are drawn over its top-level
// ancestor's, at its place in that window's client area.
struct CChild
{
    HWND topLevel = nullptr;
    RECT place{}; // in the top-level window's client area
    bool visible = false;
    SDL_Texture* texture = nullptr;
    u32 textureWidth = 0, textureHeight = 0;
    Uint32 textureFormat = 0;
    bool presented = false;
};

Uint32 SdlFormat(const DDPIXELFORMAT& f)
{
    const u32 bits = f.dwRGBBitCount;
    if ((f.dwFlags & DDPF_RGB) == 0 || (f.dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4)) != 0)
        return SDL_PIXELFORMAT_UNKNOWN;
    if (bits == 16 && f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x07E0 && f.dwBBitMask == 0x001F)
        return SDL_PIXELFORMAT_RGB565;
    if (bits == 16 && f.dwRBitMask == 0x7C00 && f.dwGBitMask == 0x03E0 && f.dwBBitMask == 0x001F)
        return SDL_PIXELFORMAT_RGB555;
    if (bits == 24 && f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0xFF00 && f.dwBBitMask == 0xFF)
        return SDL_PIXELFORMAT_BGR24; // bytes blue, green, red
    if (bits == 32 && f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0xFF00 && f.dwBBitMask == 0xFF)
        return SDL_PIXELFORMAT_RGB888; // x8r8g8b8
    return SDL_PIXELFORMAT_UNKNOWN;
}

class CSdlDisplay final : public CHostDisplay
{
public:
    void GetDesktopMode(u32& width, u32& height, u32& bitsPerPixel) override
    {
        width = 1024;
        height = 768;
        bitsPerPixel = 32;
        SDL_DisplayMode mode;
        if (Video() && SDL_GetDesktopDisplayMode(0, &mode) == 0)
        {
            width = static_cast<u32>(mode.w);
            height = static_cast<u32>(mode.h);
            bitsPerPixel = SDL_BYTESPERPIXEL(mode.format) == 2 ? 16 : 32;
        }
    }

    RECT GetWorkArea() override
    {
        SDL_Rect r;
        if (Video() && SDL_GetDisplayUsableBounds(0, &r) == 0)
            return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
        u32 w, h, bits;
        GetDesktopMode(w, h, bits);
        return RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    }

    const CHostMachine& GetMachine() override
    {
        if (!m_MachineBuilt)
        {
            m_Machine = MakeSoftwareMachine(Modes());
            m_MachineBuilt = true;
        }
        return m_Machine;
    }

    void WindowCreated(const CHostWindowInfo& info) override
    {
        if (!Video())
            return;
        if (info.parent)
        {
            m_Children[info.handle] = CChild{};
            Place(info);
            return;
        }
        CNative native;
        native.handle = info.handle;
        const int w = std::max(1, static_cast<int>(info.clientRect.right - info.clientRect.left));
        const int h = std::max(1, static_cast<int>(info.clientRect.bottom - info.clientRect.top));
        native.window = SDL_CreateWindow(info.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                         SDL_WINDOW_HIDDEN);
        if (!native.window)
        {
            Trace("SDL_CreateWindow");
            Lost(info.handle);
            return;
        }
        m_Windows[info.handle] = native;
        m_ById[SDL_GetWindowID(native.window)] = info.handle;
    }

    void WindowChanged(const CHostWindowInfo& info) override
    {
        if (m_Children.count(info.handle))
        {
            Place(info);
            return;
        }
        CNative* n = Find(info.handle);
        if (!n)
            return;
        SDL_SetWindowTitle(n->window, info.title.c_str());
        if (info.icon && info.icon != n->icon)
        {
            // SDL copies the pixels: the surface only lends them.
            auto* pixels = const_cast<u32*>(info.icon->pixels.data());
            if (SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(
                    pixels, static_cast<int>(info.icon->width), static_cast<int>(info.icon->height), 32,
                    static_cast<int>(info.icon->width * 4), 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000))
            {
                SDL_SetWindowIcon(n->window, surface);
                SDL_FreeSurface(surface);
            }
            n->icon = info.icon;
        }
        SDL_SetWindowBordered(n->window, (info.style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
        if (!n->fullScreen)
        {
            const int w = std::max(1, static_cast<int>(info.clientRect.right - info.clientRect.left));
            const int h = std::max(1, static_cast<int>(info.clientRect.bottom - info.clientRect.top));
            int cw = 0, ch = 0;
            SDL_GetWindowSize(n->window, &cw, &ch);
            if (cw != w || ch != h)
                SDL_SetWindowSize(n->window, w, h);
        }
        if (info.visible != n->shown)
        {
            n->shown = info.visible;
            info.visible ? SDL_ShowWindow(n->window) : SDL_HideWindow(n->window);
        }
        if (info.minimized != n->minimized)
        {
            n->minimized = info.minimized;
            info.minimized ? SDL_MinimizeWindow(n->window) : SDL_RestoreWindow(n->window);
        }
    }

    void WindowDestroyed(HWND window) override
    {
        if (auto child = m_Children.find(window); child != m_Children.end())
        {
            if (child->second.texture)
                SDL_DestroyTexture(child->second.texture);
            m_Children.erase(child);
            return;
        }
        // The textures of its children belong to its renderer.
        for (auto& [handle, c] : m_Children)
            if (c.topLevel == window && c.texture)
            {
                SDL_DestroyTexture(c.texture);
                c.texture = nullptr;
                c.presented = false;
            }
        auto it = m_Windows.find(window);
        if (it == m_Windows.end())
            return;
        CNative& n = it->second;
        if (n.texture)
            SDL_DestroyTexture(n.texture);
        if (n.renderer)
            SDL_DestroyRenderer(n.renderer);
        m_ById.erase(SDL_GetWindowID(n.window));
        SDL_DestroyWindow(n.window);
        m_Windows.erase(it);
    }

    void SetCursorVisible(bool visible) override
    {
        if (m_Video)
            SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }

    void PumpEvents() override
    {
        if (!m_Video)
            return;
        SDL_PumpEvents();
        SDL_Event events[32];
        for (;;)
        {
            // Only the window and application events: keyboard and mouse
            // events are the input stand-in's.
            const int count = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_QUIT, SDL_SYSWMEVENT);
            if (count <= 0)
                break;
            for (int i = 0; i < count; ++i)
                Translate(events[i]);
        }
        // The rest has no reader in the queue: the input devices had the
        // keyboard, text, mouse and wheel events from their watch as each
        // was queued (host/DirectInput.sdl.cpp). Left there they would fill
        // SDL's queue within minutes of mouse motion, and a full queue
        // refuses the window events and the quit request.
        SDL_FlushEvents(SDL_SYSWMEVENT + 1, SDL_LASTEVENT);
    }

    HRESULT EnterFullScreen(HWND window, u32 width, u32 height, u32) override
    {
        CNative* n = Find(window);
        if (!n)
            return S_OK;
        if (!n->fullScreen)
            SDL_GetWindowPosition(n->window, &n->windowedX, &n->windowedY);
        n->fullScreen = true;
        // The window is first made to cover its screen itself: the
        // full-screen request below is the window manager's to grant, and
        // without one (a bare X server) it changes nothing, while SDL takes
        // the window for the screen's size and would present a screen-sized
        // picture into a window still of its windowed size, showing only its
        // top-left part.
        SDL_Rect screen{};
        const int index = SDL_GetWindowDisplayIndex(n->window);
        if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &screen) == 0 && screen.w > 0 && screen.h > 0)
        {
            SDL_SetWindowBordered(n->window, SDL_FALSE);
            SDL_SetWindowPosition(n->window, screen.x, screen.y);
            SDL_SetWindowSize(n->window, screen.w, screen.h);
        }
        if (SDL_SetWindowFullscreen(n->window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        {
            Trace("SDL_SetWindowFullscreen");
            SDL_SetWindowSize(n->window, static_cast<int>(width), static_cast<int>(height));
        }
        return S_OK;
    }

    void LeaveFullScreen(HWND window) override
    {
        CNative* n = Find(window);
        if (!n || !n->fullScreen)
            return;
        n->fullScreen = false;
        SDL_SetWindowFullscreen(n->window, 0);
        // Its size follows from the window's record (WindowChanged).
        SDL_SetWindowPosition(n->window, n->windowedX, n->windowedY);
    }

    void Present(HWND window, const CHostFrame& frame) override
    {
        if (auto child = m_Children.find(window); child != m_Children.end())
        {
            CChild& c = child->second;
            CNative* top = Find(c.topLevel);
            if (!top || !Renderer(*top) ||
                !Upload(*top, frame, c.texture, c.textureWidth, c.textureHeight, c.textureFormat))
                return;
            c.presented = true;
            if (!top->texture)
            {
                // Nothing of the parent yet: the children are placed in its
                // client area as it stands.
                int w = 0, h = 0;
                SDL_GetWindowSize(top->window, &w, &h);
                SDL_RenderSetLogicalSize(top->renderer, w, h);
            }
            Redraw(c.topLevel, *top);
            return;
        }
        CNative* n = Find(window);
        if (!n || !Renderer(*n))
            return;
        const u32 width = n->textureWidth, height = n->textureHeight;
        if (!Upload(*n, frame, n->texture, n->textureWidth, n->textureHeight, n->textureFormat))
            return;
        if (width != n->textureWidth || height != n->textureHeight)
            SDL_RenderSetLogicalSize(n->renderer, static_cast<int>(frame.width), static_cast<int>(frame.height));
        Redraw(window, *n);
    }

    bool Renderer(CNative& n)
    {
        if (n.renderer)
            return true;
        if (n.lost)
            return false;
        n.renderer = SDL_CreateRenderer(n.window, -1, 0);
        if (!n.renderer)
        {
            // An accelerated renderer makes the window again for its own
            // kind of window; one that fails leaves the window as SDL could
            // put it back. The software renderer takes the window as it is.
            Trace("SDL_CreateRenderer");
            n.renderer = SDL_CreateRenderer(n.window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!n.renderer)
        {
            Trace("SDL_CreateRenderer (software)");
            n.lost = true;
            Lost(n.handle);
            return false;
        }
        return true;
    }

    // A window that cannot be shown (SDL made no window for it, or can draw
    // into it no more): the program would go on without a picture, so the
    // window is closed as by its close button, and the program ends.
    static void Lost(HWND window)
    {
        OutputDebugStringA("SDL display: the window cannot be shown; it is closed\n");
        PostMessageA(window, WM_CLOSE, 0, 0);
    }

    // The frame into a streaming texture of its size on the window's
    // renderer (made again when the size or format changes).
    bool Upload(CNative& n, const CHostFrame& frame, SDL_Texture*& texture, u32& textureWidth, u32& textureHeight,
                Uint32& textureFormat)
    {
        if (frame.width == 0 || frame.height == 0)
            return false;
        const Uint32 source = SdlFormat(frame.format);
        if (source == SDL_PIXELFORMAT_UNKNOWN)
            return false;
        const bool widen = source == SDL_PIXELFORMAT_RGB565 || source == SDL_PIXELFORMAT_RGB555;
        const Uint32 format = widen ? static_cast<Uint32>(SDL_PIXELFORMAT_RGB888) : source;
        if (!texture || textureWidth != frame.width || textureHeight != frame.height || textureFormat != format)
        {
            if (texture)
                SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(n.renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                        static_cast<int>(frame.width), static_cast<int>(frame.height));
            if (!texture)
            {
                Trace("SDL_CreateTexture");
                textureWidth = textureHeight = 0;
                return false;
            }
            textureWidth = frame.width;
            textureHeight = frame.height;
            textureFormat = format;
        }
        if (widen)
        {
            void* pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0)
                return false;
            // Widened on upload, so that the renderer scales them without
            // converting.
            const bool green6 = source == SDL_PIXELFORMAT_RGB565;
            for (u32 y = 0; y < frame.height; ++y)
            {
                const u16* from = reinterpret_cast<const u16*>(frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch);
                u32* to = reinterpret_cast<u32*>(static_cast<u8*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
                WidenRgb16Row(from, to, frame.width, green6);
            }
            SDL_UnlockTexture(texture);
        }
        else
            SDL_UpdateTexture(texture, nullptr, frame.pixels, frame.pitch);
        return true;
    }

    // The window's last frame, then its visible children's at their places.
    void Redraw(HWND window, CNative& native)
    {
        CNative* n = &native;
        int logicalWidth = 0, logicalHeight = 0;
        SDL_RenderGetLogicalSize(n->renderer, &logicalWidth, &logicalHeight);
        // The bars beside a frame scaled with its aspect kept are black. A
        // software renderer whose output is the frame's size is wholly
        // covered by the copy: its clear, a fill of the whole output, is
        // left out (other renderers are cleared each frame, as they ask).
        int outputWidth = 0, outputHeight = 0;
        SDL_RendererInfo info{};
        const bool covered = SDL_GetRendererInfo(n->renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
                             SDL_GetRendererOutputSize(n->renderer, &outputWidth, &outputHeight) == 0 &&
                             n->texture && outputWidth == logicalWidth && outputHeight == logicalHeight &&
                             u32(outputWidth) == n->textureWidth && u32(outputHeight) == n->textureHeight;
        if (!covered)
        {
            SDL_SetRenderDrawColor(n->renderer, 0, 0, 0, 255);
            SDL_RenderClear(n->renderer);
        }
        if (n->texture)
            SDL_RenderCopy(n->renderer, n->texture, nullptr, nullptr);
        for (auto& [handle, c] : m_Children)
            if (c.topLevel == window && c.visible && c.presented && c.texture)
            {
                const SDL_Rect to{c.place.left, c.place.top, static_cast<int>(c.textureWidth),
                                  static_cast<int>(c.textureHeight)};
                SDL_RenderCopy(n->renderer, c.texture, nullptr, &to);
            }
        SDL_RenderPresent(n->renderer);
        n->presented = true;
    }

    bool ReadPresentedFrame(HWND window, std::vector<u32>& pixels, u32& width, u32& height) override
    {
        // A child's frame is read where it was drawn, at the output's scale.
        const CChild* child = nullptr;
        if (auto it = m_Children.find(window); it != m_Children.end())
        {
            child = &it->second;
            if (!child->presented)
                return false;
            window = child->topLevel;
        }
        CNative* n = Find(window);
        if (!n || !n->renderer || !n->presented)
            return false;
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(n->renderer, &w, &h) != 0 || w <= 0 || h <= 0)
            return false;
        int logicalWidth = 0, logicalHeight = 0;
        SDL_RenderGetLogicalSize(n->renderer, &logicalWidth, &logicalHeight);
        SDL_Rect all{0, 0, w, h};
        if (child && logicalWidth > 0 && logicalHeight > 0)
        {
            all = SDL_Rect{child->place.left * w / logicalWidth, child->place.top * h / logicalHeight,
                           static_cast<int>(child->textureWidth) * w / logicalWidth,
                           static_cast<int>(child->textureHeight) * h / logicalHeight};
            SDL_Rect output{0, 0, w, h};
            if (!SDL_IntersectRect(&all, &output, &all))
                return false;
        }
        pixels.assign(static_cast<std::size_t>(all.w) * static_cast<std::size_t>(all.h), 0);
        // The logical size would scale the rectangle read: read the output as
        // it is.
        SDL_RenderSetLogicalSize(n->renderer, 0, 0);
        const int result = SDL_RenderReadPixels(n->renderer, &all, SDL_PIXELFORMAT_RGB888, pixels.data(), all.w * 4);
        SDL_RenderSetLogicalSize(n->renderer, logicalWidth, logicalHeight);
        if (result != 0)
            return false;
        for (u32& p : pixels)
            p &= 0x00FFFFFFu;
        width = static_cast<u32>(all.w);
        height = static_cast<u32>(all.h);
        return true;
    }

    HRESULT CreateDevice(const CHostDevice& device, IDirectDrawSurface4* target, IDirect3DDevice3** created) override
    {
        return CreateSoftwareDevice(target, device, created);
    }

    int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) override
    {
        if (!CanShowMessageBoxes())
            return 0;
        const std::vector<CMessageBoxButton> buttons = MessageBoxButtons(type);
        const int cancel = MessageBoxCancelButton(type);
        std::vector<SDL_MessageBoxButtonData> data;
        for (std::size_t i = 0; i < buttons.size(); ++i)
        {
            Uint32 flags = 0;
            if (i == 0)
                flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (buttons[i].id == cancel)
                flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            data.push_back(SDL_MessageBoxButtonData{flags, buttons[i].id, buttons[i].label});
        }
        Uint32 icon = SDL_MESSAGEBOX_INFORMATION;
        switch (type & MB_ICONMASK)
        {
        case MB_ICONHAND:
            icon = SDL_MESSAGEBOX_ERROR;
            break;
        case MB_ICONEXCLAMATION:
            icon = SDL_MESSAGEBOX_WARNING;
            break;
        default:
            break;
        }
        // Over the owner, else over the program's window.
        CNative* over = owner ? Find(owner) : nullptr;
        if (!over && !m_Windows.empty())
            over = &m_Windows.begin()->second;
        SDL_MessageBoxData box{};
        box.flags = icon;
        box.window = over ? over->window : nullptr;
        box.title = caption ? caption : "";
        box.message = text ? text : "";
        box.numbuttons = static_cast<int>(data.size());
        box.buttons = data.data();
        int chosen = -1;
        if (SDL_ShowMessageBox(&box, &chosen) != 0)
        {
            Trace("SDL_ShowMessageBox");
            return 0;
        }
        // Closed without a button: dismissed.
        return chosen > 0 ? chosen : cancel;
    }

private:
    bool Video()
    {
        if (!m_VideoTried)
        {
            m_VideoTried = true;
            m_Video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            if (!m_Video)
                Trace("SDL_InitSubSystem");
        }
        return m_Video;
    }

    // Message boxes need a display server behind the video driver: the
    // dummy and off-screen drivers have none (and SDL would then look for
    // one of its own accord, and could block a headless run).
    bool CanShowMessageBoxes()
    {
        if (!Video())
            return false;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver)
            return false;
        const std::string name = driver;
        return name != "dummy" && name != "offscreen" && name != "evdev";
    }

    static void Trace(const char* call)
    {
        std::string text = std::string("SDL display: ") + call + " failed: " + SDL_GetError() + "\n";
        OutputDebugStringA(text.c_str());
    }

    // A child's place in its top-level ancestor's client area.
    void Place(const CHostWindowInfo& info)
    {
        CChild& c = m_Children[info.handle];
        HWND top = info.parent;
        while (HWND up = GetParent(top))
            top = up;
        c.topLevel = top;
        c.visible = info.visible;
        RECT parentClient{};
        GetClientRect(top, &parentClient);
        POINT origin{0, 0};
        ClientToScreen(top, &origin);
        c.place = RECT{info.clientRect.left - origin.x, info.clientRect.top - origin.y,
                       info.clientRect.right - origin.x, info.clientRect.bottom - origin.y};
    }

    CNative* Find(HWND window)
    {
        auto it = m_Windows.find(window);
        return it == m_Windows.end() ? nullptr : &it->second;
    }

    std::vector<CHostDisplayMode> Modes()
    {
        // The screen's own modes, and the usual ones that fit on it: a
        // full-screen display is scaled onto the screen, so any of them can
        // be shown. Each in 16 and 32 bits.
        std::vector<CHostDisplayMode> modes;
        auto add = [&](u32 w, u32 h, u32 refresh) {
            for (u32 bits : {16u, 32u})
            {
                const CHostDisplayMode m{w, h, bits, refresh};
                const bool seen = std::any_of(modes.begin(), modes.end(), [&](const CHostDisplayMode& o) {
                    return o.width == w && o.height == h && o.bitsPerPixel == bits && o.refreshRate == refresh;
                });
                if (!seen)
                    modes.push_back(m);
            }
        };
        u32 desktopW = 0, desktopH = 0, bits = 0;
        GetDesktopMode(desktopW, desktopH, bits);
        if (Video())
        {
            const int count = SDL_GetNumDisplayModes(0);
            for (int i = 0; i < count; ++i)
            {
                SDL_DisplayMode mode;
                if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
                    add(static_cast<u32>(mode.w), static_cast<u32>(mode.h), static_cast<u32>(mode.refresh_rate));
            }
        }
        for (auto [w, h] : {std::pair{640u, 480u}, std::pair{800u, 600u}, std::pair{1024u, 768u},
                            std::pair{1280u, 1024u}})
            if (w <= std::max(desktopW, 1024u) && h <= std::max(desktopH, 768u))
                add(w, h, 60);
        return modes;
    }

    void Translate(const SDL_Event& e)
    {
        if (e.type == SDL_QUIT)
        {
            for (auto& [handle, native] : m_Windows)
                PostMessageA(handle, WM_CLOSE, 0, 0);
            return;
        }
        if (e.type != SDL_WINDOWEVENT)
            return;
        auto it = m_ById.find(e.window.windowID);
        if (it == m_ById.end())
            return;
        const HWND window = it->second;
        switch (e.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Reported(window, false);
            HostSetApplicationActive(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            HostSetApplicationActive(false);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            Reported(window, true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            Reported(window, false);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Reported(window, false);
            PostMessageA(window, WM_PAINT, 0, 0);
            break;
        case SDL_WINDOWEVENT_SHOWN:
            Reported(window, false);
            break;
        case SDL_WINDOWEVENT_ENTER:
            PostMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 1);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        default:
            break;
        }
    }

    // SDL minimised or restored the window. A window shown, exposed or
    // given the focus is not minimised, whatever came before: not every
    // desktop sends the restored event (one without a window manager maps
    // the window again and says no more). The record follows, and nothing
    // is pushed back to SDL for it.
    void Reported(HWND window, bool minimized)
    {
        CNative* n = Find(window);
        if (!n || (!minimized && !IsIconic(window)))
            return;
        n->minimized = minimized;
        HostSetWindowMinimized(window, minimized);
    }

    bool m_VideoTried = false;
    bool m_Video = false;
    bool m_MachineBuilt = false;
    CHostMachine m_Machine;
    std::map<HWND, CNative> m_Windows;
    std::map<Uint32, HWND> m_ById;
    std::map<HWND, CChild> m_Children;
};
} // namespace

CHostDisplay& CreateRealHostDisplay()
{
    // Never destroyed: windows and surfaces may be released by static
    // destructors at exit.
    static CSdlDisplay* s_Display = new CSdlDisplay;
    return *s_Display;
}
