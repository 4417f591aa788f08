// The window records, the message queue and the default window procedure.
#include "host/Window.h"

#include "host/DebugLink.h"
#include "host/Display.h"
#include "host/Print.h"         // DEVMODEA
#include "host/System.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// This port's frame metrics, in pixels.
constexpr LONG kThickFrame = 4;
// The thin frame goes to a style with WS_BORDER or WS_DLGFRAME but no WS_THICKFRAME; Frame tests
// the thick one first.
constexpr LONG kThinFrame = 1;
// Added to the top edge alone, like kMenu.
constexpr LONG kCaption = 20;
constexpr LONG kMenu = 20;

// Makes the key under which a class is stored and found, so class names compare without regard to
// case. Null gives the empty string.
std::string Lower(const char* text)
{
    std::string s = text ? text : "";
    // tolower takes only the values of an unsigned char (or EOF), so a negative char has to be
    // converted first.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A registered class. RegisterClassA points the names inside `data` at the two strings below, so a
// record must not be copied or moved once it is filled in.
struct CClass
{
    WNDCLASSA data{};
    std::string menuName;
    std::string className;
};

// A window record. Its own address serves as the window's handle, so it is held by unique_ptr: the
// vector may grow and shift, the record stays where it is.
struct CWindow
{
    CHostWindowInfo info;
    std::string className;
    // Taken from the class at creation; SetWindowLongPtrA replaces it for this window alone.
    WNDPROC procedure = nullptr;
    std::vector<LONG_PTR> extra; // the extra bytes, in pointer-sized slots
    LONG_PTR userData = 0;       // GWLP_USERDATA
    HMENU menu = nullptr;
    // A paint is due. Next makes up a WM_PAINT from this flag; DefWindowProcA and DispatchMessageA
    // clear it.
    bool invalid = false;
};

// A posted WM_COPYDATA and its own copy of the data: header.lpData points into `bytes`, so the two
// live and die together.
struct CCopyData
{
    COPYDATASTRUCT header{};
    std::vector<u8> bytes;
};

struct CManager
{
    // By the name in lower case (see Lower).
    std::map<std::string, std::unique_ptr<CClass>> classes;
    // In creation order, which decides the foreground window, the program's window and whose paint
    // comes first.
    std::vector<std::unique_ptr<CWindow>> windows;
    std::deque<MSG> queue;
    // A flag rather than a queue entry, so that the quit message can wait until no posted message
    // matches.
    bool quitPosted = false;
    int quitCode = 0;
    bool active = false;
    HWND focus = nullptr;
    HCURSOR cursor = nullptr;
    // The cursor shows while this is 0 or more and a cursor is set.
    int cursorCount = 0;
    // While set, GetSystemMetrics answers with the size below instead of the desktop's.
    bool screenModeSet = false;
    u32 screenWidth = 0;
    u32 screenHeight = 0;
    // The window that ChangeDisplaySettingsA put in full screen, and its
    // rectangle before, given back when the desktop's mode returns.
    HWND changedWindow = nullptr;
    RECT changedWindowRect{};
    // The window list and the queue: a video's presentation thread looks
    // windows up and destroys its own beside the main thread. Held only
    // around the lists, never while a window procedure runs.
    std::recursive_mutex lock;
    // The data of posted WM_COPYDATA messages, by the address their lParam
    // carries; freed once the message has been dispatched.
    std::map<LPARAM, std::unique_ptr<CCopyData>> copyData;
};

// Never destroyed: windows may be destroyed by static destructors at exit.
CManager& Manager()
{
    static CManager* s_Manager = new CManager;
    return *s_Manager;
}

// Compares handles without ever dereferencing the one given, so the handle of a destroyed window
// simply finds nothing. The lock is released on return: the record is good only until the window
// is destroyed, so look it up again after running a window procedure that may do that.
CWindow* Find(HWND handle)
{
    if (!handle)
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(Manager().lock);
    for (auto& w : Manager().windows)
        if (w->info.handle == handle)
            return w.get();
    return nullptr;
}

CClass* FindClass(LPCSTR name)
{
    auto& classes = Manager().classes;
    auto it = classes.find(Lower(name));
    return it == classes.end() ? nullptr : it->second.get();
}

// The widths of the four borders. A style with WS_CAPTION and WS_THICKFRAME and a menu gives 4
// left, right and below, and 4 + 20 + 20 = 44 on top.
void Frame(DWORD style, BOOL menu, LONG& left, LONG& top, LONG& right, LONG& bottom)
{
    LONG frame = 0;
    if (style & WS_THICKFRAME)
        frame = kThickFrame;
    else if (style & (WS_BORDER | WS_DLGFRAME))
        frame = kThinFrame;
    left = right = bottom = frame;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be there: a border
    // alone gets no title bar.
    top = frame + (((style & WS_CAPTION) == WS_CAPTION) ? kCaption : 0) + (menu ? kMenu : 0);
}

// Derives the client rectangle, in screen coordinates like the window's. A window smaller than its
// frame gets an empty client area, never a negative one: 6 pixels wide with borders of 4, left is
// 4 and right is max(4, 2) = 4.
void UpdateClient(CWindow& w)
{
    LONG l, t, r, b;
    Frame(w.info.style, w.menu != nullptr, l, t, r, b);
    const RECT& wr = w.info.windowRect;
    w.info.clientRect = RECT{wr.left + l, wr.top + t, std::max(wr.left + l, wr.right - r),
                             std::max(wr.top + t, wr.bottom - b)};
}

// To be called after a change to a window's record that the display should follow. The client
// rectangle is brought up to date first, since the display is handed the whole record.
void Notify(CWindow& w)
{
    UpdateClient(w);
    GetHostDisplay().WindowChanged(w.info);
}

// CreateWindowExA records a parent only for a WS_CHILD window; for other styles the parent
// argument is not kept.
bool IsChild(const CWindow& w)
{
    return w.info.parent != nullptr;
}

// The windows whose parent is `parent`, in creation order.
std::vector<HWND> Children(HWND parent)
{
    CManager& m = Manager();
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    // Handles are copied out so that a caller can destroy or move windows while it walks the
    // result.
    std::vector<HWND> out;
    for (auto& w : m.windows)
        if (w->info.parent == parent)
            out.push_back(w->info.handle);
    return out;
}

// The children of a window that moved by (dx, dy) on the screen move with it.
void MoveChildren(HWND parent, LONG dx, LONG dy)
{
    if (dx == 0 && dy == 0)
        return;
    // Rectangles are kept in screen coordinates, so the same offset goes down to the grandchildren
    // too. The children get no WM_MOVE for it.
    for (HWND child : Children(parent))
        if (CWindow* c = Find(child))
        {
            RECT& r = c->info.windowRect;
            r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
            Notify(*c);
            MoveChildren(child, dx, dy);
        }
}

// Must follow every change of the cursor or its count, since the display keeps no track of either
// here.
void UpdateCursor()
{
    const CManager& m = Manager();
    GetHostDisplay().SetCursorVisible(m.cursor != nullptr && m.cursorCount >= 0);
}

// The cursor handle of this port's one cursor and icon.
char s_Arrow;
// Only the addresses of these two matter: they are distinct handles that are not null.
char s_Icon;
} // namespace

// Returns 0 for a missing name or procedure, negative extra bytes, or a name already registered in
// any case. The atom is the number of classes after the insert, so the first one gets 1; lookups
// go by name, not by atom.
ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc || windowClass->cbWndExtra < 0)
        return 0;
    auto& classes = Manager().classes;
    const std::string key = Lower(windowClass->lpszClassName);
    if (classes.count(key))
        return 0;
    auto c = std::make_unique<CClass>();
    c->data = *windowClass;
    c->className = windowClass->lpszClassName;
    c->menuName = windowClass->lpszMenuName ? windowClass->lpszMenuName : "";
    // The copied structure still points at the caller's strings; from here on it points at the
    // record's own, so the caller may free his.
    c->data.lpszClassName = c->className.c_str();
    // A null menu name stays null instead of turning into an empty string.
    c->data.lpszMenuName = windowClass->lpszMenuName ? c->menuName.c_str() : nullptr;
    classes[key] = std::move(c);
    return static_cast<ATOM>(classes.size());
}

// The name pointers in the copy lead into the class record and hold only until the class is
// unregistered.
BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* windowClass)
{
    CClass* c = FindClass(className);
    if (!c || !windowClass)
        return FALSE;
    *windowClass = c->data;
    return TRUE;
}

// Refused while a window of the class exists, since windows look their class up again by name for
// its cursor and icon.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    CManager& m = Manager();
    CClass* c = FindClass(className);
    if (!c)
        return FALSE;
    for (auto& w : m.windows)
        if (Lower(w->className.c_str()) == Lower(className))
            return FALSE;
    m.classes.erase(Lower(className));
    return TRUE;
}

// Builds the record completely, adds it to the list, tells the display, sends WM_CREATE and only
// then shows the window. Unknown classes, and children without a living parent, give null before
// anything has changed.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE, void*)
{
    CManager& m = Manager();
    CClass* c = FindClass(className);
    if (!c)
        return nullptr;
    // A child needs a parent whose client area it lives in.
    CWindow* parentWindow = (style & WS_CHILD) ? Find(parent) : nullptr;
    if ((style & WS_CHILD) && !parentWindow)
        return nullptr;
    auto w = std::make_unique<CWindow>();
    // The handle is the record's address; Find relies on nothing but its being unique.
    w->info.handle = w.get();
    w->info.title = windowName ? windowName : "";
    w->info.icon = HostGetIcon(c->data.hIcon);
    // Visibility lives in info.visible, not in the style. ShowWindow sets it at the end, and
    // GetWindowLongA puts the bit back for readers.
    w->info.style = style & ~WS_VISIBLE;
    w->info.exStyle = exStyle;
    w->className = c->className;
    w->procedure = c->data.lpfnWndProc;
    // Rounded up to whole slots: with 8-byte slots, 4 extra bytes give (4 + 7) / 8 = 1 slot, 12
    // give 2 and 0 give none.
    w->extra.assign((static_cast<std::size_t>(c->data.cbWndExtra) + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR), 0);
    w->menu = menu;
    RECT work = GetHostDisplay().GetWorkArea();
    if (parentWindow)
    {
        w->info.parent = parent;
        const RECT& pc = parentWindow->info.clientRect;
        // Only the size of the parent's client area, at 0, 0: the parent's position is added
        // further down, to default and given positions alike.
        work = RECT{0, 0, pc.right - pc.left, pc.bottom - pc.top};
    }
    // A default x sets y as well, whatever y holds; a default width does the same for the height.
    if (x == CW_USEDEFAULT)
    {
        x = work.left;
        y = work.top;
    }
    if (width == CW_USEDEFAULT)
    {
        width = work.right - work.left;
        height = work.bottom - work.top;
    }
    // From parent-relative to screen coordinates, the form in which the record keeps them.
    if (parentWindow)
    {
        x += parentWindow->info.clientRect.left;
        y += parentWindow->info.clientRect.top;
    }
    w->info.windowRect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    UpdateClient(*w);
    // Taken before the move below empties `w`; the record itself does not move.
    CWindow* created = w.get();
    {
        // Held for the insertion alone, so that WM_CREATE runs without the lock.
        std::lock_guard<std::recursive_mutex> hold(m.lock);
        m.windows.push_back(std::move(w));
    }
    // The display learns of the window before its procedure runs, since a WM_CREATE handler may
    // already move or retitle it, which ends in Notify.
    GetHostDisplay().WindowCreated(created->info);
    SendMessageA(created->info.handle, WM_CREATE, 0, 0);
    if (style & WS_VISIBLE)
        ShowWindow(created->info.handle, SW_SHOW);
    return created->info.handle;
}

// Children go first, each by this same path. WM_DESTROY is sent while the record still exists, so
// the procedure can still read its window data; the record is freed last.
BOOL DestroyWindow(HWND window)
{
    CManager& m = Manager();
    CWindow* w = Find(window);
    if (!w)
        return FALSE;
    for (HWND child : Children(window))
        DestroyWindow(child);
    SendMessageA(window, WM_DESTROY, 0, 0);
    GetHostDisplay().WindowDestroyed(window);
    // Taken only now, after the procedure has run.
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    if (m.focus == window)
        m.focus = nullptr;
    // Otherwise a return to the desktop's mode would go after a window that is gone.
    if (m.changedWindow == window)
        m.changedWindow = nullptr;
    // Messages still queued for the window would otherwise be handed out with a dead handle.
    m.queue.erase(std::remove_if(m.queue.begin(), m.queue.end(), [&](const MSG& msg) { return msg.hwnd == window; }),
                  m.queue.end());
    m.windows.erase(std::remove_if(m.windows.begin(), m.windows.end(),
                                   [&](const std::unique_ptr<CWindow>& p) { return p.get() == w; }),
                    m.windows.end());
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    return Find(window) ? TRUE : FALSE;
}

// Gives the name as it was registered, cut to fit and always terminated: a size of 4 turns
// "Button" into "But" and returns 3. The terminator is not counted.
int GetClassNameA(HWND window, LPSTR name, int size)
{
    CWindow* w = Find(window);
    if (!w || !name || size <= 0)
        return 0;
    const std::size_t n = std::min(w->className.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(name, w->className.data(), n);
    name[n] = '\0';
    return static_cast<int>(n);
}

HWND GetParent(HWND window)
{
    CWindow* w = Find(window);
    return w ? w->info.parent : nullptr;
}

// The style is put together from the stored bits and the two states kept apart from it. Other
// indexes go to the pointer-sized version, whose value is cut to 32 bits.
LONG GetWindowLongA(HWND window, int index)
{
    CWindow* w = Find(window);
    if (!w)
        return 0;
    if (index == GWL_STYLE)
        return static_cast<LONG>(w->info.style | (w->info.visible ? WS_VISIBLE : 0) |
                                 (w->info.minimized ? WS_MINIMIZE : 0));
    if (index == GWL_EXSTYLE)
        return static_cast<LONG>(w->info.exStyle);
    return static_cast<LONG>(GetWindowLongPtrA(window, index));
}

// Returns the previous value, or 0 without a window.
LONG SetWindowLongA(HWND window, int index, LONG value)
{
    CWindow* w = Find(window);
    if (!w)
        return 0;
    if (index == GWL_STYLE)
    {
        const LONG previous = GetWindowLongA(window, GWL_STYLE);
        // These two bits change only through ShowWindow, SetWindowPos and HostSetWindowMinimized.
        // The frame of a new style takes effect at the next Notify, for example from SetWindowPos.
        w->info.style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE);
        return previous;
    }
    if (index == GWL_EXSTYLE)
    {
        const LONG previous = static_cast<LONG>(w->info.exStyle);
        w->info.exStyle = static_cast<DWORD>(value);
        return previous;
    }
    return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
}

// The styles are passed to GetWindowLongA, which answers them itself, so the two functions do not
// call each other for ever.
LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    CWindow* w = Find(window);
    if (!w)
        return 0;
    if (index == GWLP_WNDPROC)
        return reinterpret_cast<LONG_PTR>(w->procedure);
    if (index == GWLP_USERDATA)
        return w->userData;
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return GetWindowLongA(window, index);
    // An index into the extra bytes must be the start of a slot inside them. With 16 extra bytes
    // and 8-byte slots, 0 and 8 are good; 4 and 16 answer 0.
    if (index < 0 || index % static_cast<int>(sizeof(LONG_PTR)) != 0 ||
        static_cast<std::size_t>(index) / sizeof(LONG_PTR) >= w->extra.size())
        return 0;
    return w->extra[static_cast<std::size_t>(index) / sizeof(LONG_PTR)];
}

// Follows the index rules of GetWindowLongPtrA and returns the previous value; a refused index
// changes nothing and returns 0.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    CWindow* w = Find(window);
    if (!w)
        return 0;
    if (index == GWLP_WNDPROC)
    {
        const LONG_PTR previous = reinterpret_cast<LONG_PTR>(w->procedure);
        // A null procedure is ignored, and the one in place stays.
        if (value)
            w->procedure = reinterpret_cast<WNDPROC>(value);
        return previous;
    }
    if (index == GWLP_USERDATA)
    {
        const LONG_PTR previous = w->userData;
        w->userData = value;
        return previous;
    }
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return SetWindowLongA(window, index, static_cast<LONG>(value));
    if (index < 0 || index % static_cast<int>(sizeof(LONG_PTR)) != 0 ||
        static_cast<std::size_t>(index) / sizeof(LONG_PTR) >= w->extra.size())
        return 0;
    LONG_PTR& slot = w->extra[static_cast<std::size_t>(index) / sizeof(LONG_PTR)];
    const LONG_PTR previous = slot;
    slot = value;
    return previous;
}

// The values belong to the class and are shared by its windows. The large and the small icon are
// one and the same here.
ULONG_PTR GetClassLongPtrA(HWND window, int index)
{
    CWindow* w = Find(window);
    CClass* c = w ? FindClass(w->className.c_str()) : nullptr;
    if (!c)
        return 0;
    switch (index)
    {
    case GCLP_HCURSOR:
        return reinterpret_cast<ULONG_PTR>(c->data.hCursor);
    case GCLP_HICON:
    case GCLP_HICONSM:
        return reinterpret_cast<ULONG_PTR>(c->data.hIcon);
    default:
        return 0;
    }
}

ULONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value)
{
    CWindow* w = Find(window);
    CClass* c = w ? FindClass(w->className.c_str()) : nullptr;
    if (!c)
        return 0;
    // Read before the switch overwrites it.
    const ULONG_PTR previous = GetClassLongPtrA(window, index);
    switch (index)
    {
    case GCLP_HCURSOR:
        c->data.hCursor = reinterpret_cast<HCURSOR>(value);
        break;
    case GCLP_HICON:
    case GCLP_HICONSM:
        c->data.hIcon = reinterpret_cast<HICON>(value);
        // The native windows of the class show the new icon.
        for (auto& other : Manager().windows)
            if (Lower(other->className.c_str()) == Lower(c->className.c_str()))
            {
                // Each window holds its own converted icon, so changing the class's handle alone
                // would not reach the display.
                other->info.icon = HostGetIcon(c->data.hIcon);
                Notify(*other);
            }
        break;
    default:
        return 0;
    }
    return previous;
}

// Moves, resizes, shows or hides, then tells the display, shifts the children and last of all
// sends WM_MOVE and WM_SIZE, each only if the position or the size really changed.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    CWindow* w = Find(window);
    if (!w)
        return FALSE;
    RECT& r = w->info.windowRect;
    // A copy, because `r` refers to the record and changes in place.
    const RECT before = r;
    // A child's position is counted from its parent's client area.
    if (CWindow* p = Find(w->info.parent))
    {
        x += p->info.clientRect.left;
        y += p->info.clientRect.top;
    }
    if ((flags & SWP_NOMOVE) == 0)
    {
        // A move alone keeps the size.
        const LONG wide = r.right - r.left, high = r.bottom - r.top;
        r = RECT{x, y, x + wide, y + high};
    }
    if ((flags & SWP_NOSIZE) == 0)
    {
        // Measured from the left and top just set, so the move has to come first.
        r.right = r.left + std::max(0, width);
        r.bottom = r.top + std::max(0, height);
    }
    if ((flags & SWP_NOZORDER) == 0)
    {
        // Of the z-order only the topmost bit is kept; any other insertAfter changes nothing.
        if (insertAfter == HWND_TOPMOST)
            w->info.exStyle |= WS_EX_TOPMOST;
        else if (insertAfter == HWND_NOTOPMOST)
            w->info.exStyle &= ~WS_EX_TOPMOST;
    }
    if (flags & SWP_SHOWWINDOW)
        w->info.visible = true;
    if (flags & SWP_HIDEWINDOW)
        w->info.visible = false;
    Notify(*w);
    // After Notify, so the parent's new client area is in place before the children follow.
    MoveChildren(window, r.left - before.left, r.top - before.top);
    // The client area's screen position, top in the high word and left in the low one. The mask
    // keeps a negative left out of the high word: left -4 and top 24 give 0x0018FFFC.
    if (before.left != r.left || before.top != r.top)
        SendMessageA(window, WM_MOVE, 0,
                     static_cast<LPARAM>((static_cast<u32>(w->info.clientRect.top) << 16) |
                                         (static_cast<u32>(w->info.clientRect.left) & 0xFFFF)));
    if (before.right - before.left != r.right - r.left || before.bottom - before.top != r.bottom - r.top)
    {
        // The client size goes out in the same packing: 640 by 480 gives 0x01E00280.
        const u32 cw = static_cast<u32>(w->info.clientRect.right - w->info.clientRect.left);
        const u32 ch = static_cast<u32>(w->info.clientRect.bottom - w->info.clientRect.top);
        w->invalid = true;
        SendMessageA(window, WM_SIZE, SIZE_RESTORED, static_cast<LPARAM>((ch << 16) | (cw & 0xFFFF)));
    }
    return TRUE;
}

// The reverse of UpdateClient, from a client rectangle to the window around it. With WS_CAPTION,
// no thick frame and no menu, 0, 0, 640, 480 becomes -1, -21, 641, 481.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD)
{
    if (!rect)
        return FALSE;
    LONG l, t, r, b;
    Frame(style, menu, l, t, r, b);
    rect->left -= l;
    rect->top -= t;
    rect->right += r;
    rect->bottom += b;
    return TRUE;
}

// The size of the mode the program asked for, if it set one, otherwise the desktop's; any other
// index gives 0.
int GetSystemMetrics(int index)
{
    const CManager& m = Manager();
    u32 width = 0, height = 0, bits = 0;
    if (m.screenModeSet)
    {
        width = m.screenWidth;
        height = m.screenHeight;
    }
    else
        GetHostDisplay().GetDesktopMode(width, height, bits);
    switch (index)
    {
    case SM_CXSCREEN:
        return static_cast<int>(width);
    case SM_CYSCREEN:
        return static_cast<int>(height);
    default:
        return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT, void* value, UINT)
{
    if (action != SPI_GETWORKAREA || !value)
        return FALSE;
    *static_cast<RECT*>(value) = GetHostDisplay().GetWorkArea();
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    CWindow* w = Find(window);
    if (!w || !rect)
        return FALSE;
    *rect = w->info.windowRect;
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    CWindow* w = Find(window);
    if (!w || !rect)
        return FALSE;
    // The record holds screen coordinates; callers get the size with its origin at 0, 0.
    const RECT& c = w->info.clientRect;
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point)
{
    CWindow* w = Find(window);
    if (!w || !point)
        return FALSE;
    point->x += w->info.clientRect.left;
    point->y += w->info.clientRect.top;
    return TRUE;
}

HMENU GetMenu(HWND window)
{
    CWindow* w = Find(window);
    return w ? w->menu : nullptr;
}

// Null takes the focus away. A null result means either that nothing had the focus or that the
// window does not exist; no focus message is sent.
HWND SetFocus(HWND window)
{
    CManager& m = Manager();
    const HWND previous = m.focus;
    if (window && !Find(window))
        return nullptr;
    m.focus = window;
    return previous;
}

HWND GetFocus()
{
    return Manager().focus;
}

// Returns whether the window was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND window, int command)
{
    CWindow* w = Find(window);
    if (!w)
        return FALSE;
    const BOOL wasVisible = w->info.visible ? TRUE : FALSE;
    switch (command)
    {
    case SW_HIDE:
        w->info.visible = false;
        Notify(*w);
        return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        w->info.visible = true;
        // Does the notifying and sends WM_SIZE itself, hence no Notify here.
        HostSetWindowMinimized(window, true);
        return wasVisible;
    default:
        break;
    }
    w->info.visible = true;
    w->invalid = true;
    // Either branch tells the display once: restoring goes through Notify on its own.
    if (w->info.minimized)
        HostSetWindowMinimized(window, false);
    else
        Notify(*w);
    // The first window shown makes the program the active application, as
    // the desktop does for a program it starts.
    if (!Manager().active)
        HostSetApplicationActive(true);
    return wasVisible;
}

// Sends the paint at once, past the queue, and only if one is due. The flag is cleared when the
// procedure passes WM_PAINT on to DefWindowProcA.
BOOL UpdateWindow(HWND window)
{
    CWindow* w = Find(window);
    if (!w)
        return FALSE;
    if (w->invalid && w->info.visible)
        SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL IsIconic(HWND window)
{
    CWindow* w = Find(window);
    return (w && w->info.minimized) ? TRUE : FALSE;
}

// `w` is null for a window that no longer exists, so the cases that use it check first.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWindow* w = Find(window);
    switch (message)
    {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT:
        if (w)
            w->invalid = false;
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased; nothing is drawn here.
        return 1;
    case WM_SETCURSOR:
        if (w)
        {
            // Falls back to the class's cursor; a procedure that wants another one must handle
            // WM_SETCURSOR itself.
            CClass* c = FindClass(w->className.c_str());
            SetCursor(c ? c->data.hCursor : nullptr);
        }
        return 1;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a system command for itself, so they are masked off
        // before comparing.
        switch (wParam & 0xFFF0)
        {
        case SC_CLOSE:
            // By way of the procedure, which can then refuse or handle the close, rather than
            // destroying the window directly.
            SendMessageA(window, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            HostSetWindowMinimized(window, true);
            break;
        case SC_RESTORE:
            HostSetWindowMinimized(window, false);
            break;
        default:
            break;
        }
        return 0;
    case WM_GETMINMAXINFO:
        if (lParam)
        {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            const RECT work = GetHostDisplay().GetWorkArea();
            // The default limits: as large as the work area, and no smallest size.
            info->ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
            info->ptMaxTrackSize = info->ptMaxSize;
            info->ptMinTrackSize = POINT{0, 0};
        }
        return 0;
    default:
        return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

// Calls the procedure directly on the caller's thread. Find has already released the lock, so the
// procedure may create, destroy or message windows.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWindow* w = Find(window);
    if (!w || !w->procedure)
        return 0;
    return w->procedure(window, message, wParam, lParam);
}

// A null window is allowed: the message is queued and can be fetched without a window filter, but
// DispatchMessageA hands it to nobody.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !Find(window))
        return FALSE;
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = timeGetTime();
    std::lock_guard<std::recursive_mutex> hold(Manager().lock);
    Manager().queue.push_back(msg);
    return TRUE;
}

// Copies the data, so the caller's buffer may go as soon as this returns. The copy lives until
// DispatchMessageA has delivered the message or HostResetWindows clears it.
BOOL HostPostCopyData(HWND window, WPARAM wParam, u32 code, const void* data, u32 size)
{
    auto block = std::make_unique<CCopyData>();
    if (size > 0 && data)
        block->bytes.assign(static_cast<const u8*>(data), static_cast<const u8*>(data) + size);
    block->header.dwData = code;
    // The size actually copied: 0 when `data` is null, whatever `size` says.
    block->header.cbData = static_cast<DWORD>(block->bytes.size());
    block->header.lpData = block->bytes.empty() ? nullptr : block->bytes.data();
    // Stays valid when `block` is moved into the map below, since only the pointer to the record
    // moves.
    const LPARAM lParam = reinterpret_cast<LPARAM>(&block->header);
    if (!PostMessageA(window, WM_COPYDATA, wParam, lParam))
        return FALSE;
    Manager().copyData[lParam] = std::move(block);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    CManager& m = Manager();
    m.quitPosted = true;
    m.quitCode = exitCode;
}

namespace
{
// A null window lets every message through, and 0 to 0 means any message; otherwise both ends of
// the range count.
bool Matches(const MSG& msg, HWND window, UINT first, UINT last)
{
    if (window && msg.hwnd != window)
        return false;
    if (first == 0 && last == 0)
        return true;
    return msg.message >= first && msg.message <= last;
}

// The next message, in Windows' order: posted messages, then the quit
// message, then the paint of a window that needs it.
bool Next(MSG* out, HWND window, UINT first, UINT last, bool remove)
{
    CManager& m = Manager();
    // Before the queue is read, so that whatever these two post can be returned by this same call,
    // and before the lock is taken.
    GetHostDisplay().PumpEvents();
    GetHostDebugLink().Pump();
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    for (auto it = m.queue.begin(); it != m.queue.end(); ++it)
        if (Matches(*it, window, first, last))
        {
            if (out)
                *out = *it;
            // Only after the copy above: erasing makes `it` invalid.
            if (remove)
                m.queue.erase(it);
            return true;
        }
    // Belongs to no window, so the window filter is left out; the message range still applies.
    if (m.quitPosted && Matches(MSG{nullptr, WM_QUIT, 0, 0, 0, {}}, nullptr, first, last))
    {
        if (out)
        {
            *out = MSG{};
            out->message = WM_QUIT;
            out->wParam = static_cast<WPARAM>(m.quitCode);
        }
        if (remove)
            m.quitPosted = false;
        return true;
    }
    // Paints are made up here, not queued, so any number of changes before the next look lead to
    // one WM_PAINT. Hidden and minimized windows keep theirs until they show again.
    for (auto& w : m.windows)
        if (w->invalid && w->info.visible && !w->info.minimized &&
            Matches(MSG{w->info.handle, WM_PAINT, 0, 0, 0, {}}, window, first, last))
        {
            if (out)
            {
                *out = MSG{};
                out->hwnd = w->info.handle;
                out->message = WM_PAINT;
            }
            // A paint stays due until the window procedure validates it.
            return true;
        }
    return false;
}
} // namespace

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove)
{
    return Next(message, window, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// Does not wait: with nothing to fetch it returns -1 at once and leaves `message` unwritten.
// WM_QUIT gives 0, everything else 1.
BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last)
{
    MSG msg{};
    if (!Next(&msg, window, first, last, true))
        return -1;
    if (message)
        *message = msg;
    return msg.message == WM_QUIT ? FALSE : TRUE;
}

// No character messages are made from keys here.
BOOL TranslateMessage(const MSG* message)
{
    return message ? TRUE : FALSE;
}

// Delivers to the window's procedure and then clears up after it. The window is looked up again
// after a paint because the procedure may have destroyed it.
LRESULT DispatchMessageA(const MSG* message)
{
    if (!message || !message->hwnd)
        return 0;
    CWindow* w = Find(message->hwnd);
    if (!w)
        return 0;
    const LRESULT result = SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
    // Frees the copy made by HostPostCopyData, so a procedure that needs the data later must copy
    // it while it handles the message.
    if (message->message == WM_COPYDATA)
        Manager().copyData.erase(message->lParam);
    // Windows validates a window whose procedure leaves its paint pending.
    if (message->message == WM_PAINT && (w = Find(message->hwnd)) != nullptr)
        w->invalid = false;
    return result;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    CManager& m = Manager();
    const HCURSOR previous = m.cursor;
    m.cursor = cursor;
    UpdateCursor();
    return previous;
}

// Calls add up: after two hides the count is -2, and it takes two shows to bring it back to 0,
// where the cursor is visible again.
int ShowCursor(BOOL show)
{
    CManager& m = Manager();
    m.cursorCount += show ? 1 : -1;
    UpdateCursor();
    return m.cursorCount;
}

HICON HostProgramIcon(); // Icon.cpp

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    // The name is a resource number carried in a pointer, so it is compared as a pointer and not
    // read as text.
    if (instance && name == MAKEINTRESOURCEA(kProgramIconId))
        return HostProgramIcon();
    return &s_Icon;
}

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    CWindow* w = Find(window);
    if (!w)
        return FALSE;
    w->info.title = text ? text : "";
    Notify(*w);
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR)
{
    return &s_Arrow;
}

// Tells the top-level windows when the state really changes; a repeated call sends nothing.
void HostSetApplicationActive(bool active)
{
    CManager& m = Manager();
    if (m.active == active)
        return;
    // Set before the messages go out, so a procedure that asks sees the new state and a nested
    // call with the same value ends at once.
    m.active = active;
    // Collected first, since the procedures may create or destroy windows; SendMessageA passes
    // over a handle that has gone by then.
    std::vector<HWND> windows;
    for (auto& w : m.windows)
        if (!IsChild(*w))
            windows.push_back(w->info.handle);
    for (HWND window : windows)
    {
        SendMessageA(window, WM_ACTIVATEAPP, active ? 1 : 0, 0);
        SendMessageA(window, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
    }
}

// Null while the program is inactive, otherwise the oldest visible top-level window, since no
// z-order is kept.
HWND GetForegroundWindow()
{
    const CManager& m = Manager();
    if (!m.active)
        return nullptr;
    for (const auto& w : m.windows)
        if (w->info.visible && !IsChild(*w))
            return w->info.handle;
    return nullptr;
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info)
{
    if (!monitor || !info || info->cbSize < sizeof(MONITORINFO))
        return FALSE;
    // A monitor handle here is the number the display gave the driver, not an address.
    const auto number = reinterpret_cast<std::uintptr_t>(monitor);
    for (const CHostDriver& d : GetHostDisplay().GetMachine().drivers)
        if (d.monitor == number)
        {
            info->rcMonitor = d.monitorRect;
            // The work area is the whole monitor; no taskbar is taken off.
            info->rcWork = d.monitorRect;
            info->dwFlags = (d.monitorRect.left == 0 && d.monitorRect.top == 0) ? MONITORINFOF_PRIMARY : 0;
            return TRUE;
        }
    return FALSE;
}

bool HostIsApplicationActive()
{
    return Manager().active;
}

// The window's rectangle stays as it is; only the state changes, with a WM_SIZE of 0 by 0 when
// minimized and of the client size when restored.
void HostSetWindowMinimized(HWND window, bool minimized)
{
    CWindow* w = Find(window);
    if (!w || w->info.minimized == minimized)
        return;
    // Set before the messages, so that a procedure asking for the same state again returns at the
    // check above.
    w->info.minimized = minimized;
    if (!minimized)
        w->invalid = true;
    Notify(*w);
    const u32 cw = static_cast<u32>(w->info.clientRect.right - w->info.clientRect.left);
    const u32 ch = static_cast<u32>(w->info.clientRect.bottom - w->info.clientRect.top);
    SendMessageA(window, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
                 minimized ? 0 : static_cast<LPARAM>((ch << 16) | (cw & 0xFFFF)));
}

bool HostIsCursorVisible()
{
    const CManager& m = Manager();
    return m.cursor != nullptr && m.cursorCount >= 0;
}

void HostSetScreenMode(HWND window, u32 width, u32 height)
{
    CManager& m = Manager();
    // The mode is recorded before the window is resized, so a WM_SIZE handler that asks
    // GetSystemMetrics gets the new size. Without a window only the metrics change.
    m.screenModeSet = true;
    m.screenWidth = width;
    m.screenHeight = height;
    if (Find(window))
        SetWindowPos(window, nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

void HostRestoreScreenMode()
{
    // The old width and height stay behind, unread while the flag is off.
    Manager().screenModeSet = false;
}

// Back to the state before the first window, for a fresh start in the same process. The lock can
// be held throughout because no window procedure runs.
void HostResetWindows()
{
    CManager& m = Manager();
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    while (!m.windows.empty())
    {
        const HWND window = m.windows.back()->info.handle;
        // Destroyed without a message: the procedures may belong to objects
        // that no longer exist.
        GetHostDisplay().WindowDestroyed(window);
        m.windows.pop_back();
    }
    m.classes.clear();
    m.queue.clear();
    // After the queue, whose WM_COPYDATA messages carry the addresses of these records.
    m.copyData.clear();
    m.quitPosted = false;
    m.quitCode = 0;
    m.active = false;
    m.focus = nullptr;
    m.cursor = nullptr;
    m.cursorCount = 0;
    m.screenModeSet = false;
    m.changedWindow = nullptr;
}

namespace
{
// The program's window: the first top-level window shown, else the first
// top-level one.
HWND ProgramWindow()
{
    CManager& m = Manager();
    std::lock_guard<std::recursive_mutex> hold(m.lock);
    // Kept as the fallback while the search goes on for a visible one.
    HWND first = nullptr;
    for (const auto& w : m.windows)
        if (!IsChild(*w))
        {
            if (w->info.visible)
                return w->info.handle;
            if (!first)
                first = w->info.handle;
        }
    return first;
}

// The desktop's mode again: the window leaves full screen and gets its
// rectangle back.
void GiveBackDesktop()
{
    CManager& m = Manager();
    const HWND window = m.changedWindow;
    // Both values are copied before anything below can run a window procedure.
    const RECT r = m.changedWindowRect;
    m.changedWindow = nullptr;
    // Before the window is resized, so its WM_SIZE handler already reads the desktop's metrics.
    HostRestoreScreenMode();
    if (window && Find(window))
    {
        GetHostDisplay().LeaveFullScreen(window);
        SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
} // namespace

// The real display never changes the machine's mode: the program's window
// covers the screen at the desktop's own mode and its frames are scaled onto
// it (host/Display.sdl.cpp), so neither an exit nor a crash can leave the
// desktop changed. The screen metrics follow the mode asked for.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags)
{
    // Both fields must be marked as given. A null mode, or one with only a width or only a height,
    // counts as a request for the desktop's mode.
    const bool sized = mode && (mode->dmFields & (DM_PELSWIDTH | DM_PELSHEIGHT)) == (DM_PELSWIDTH | DM_PELSHEIGHT);
    const u64 width = sized ? mode->dmPelsWidth : 0, height = sized ? mode->dmPelsHeight : 0;
    // Recorded, and refusable, on a display that records calls.
    if (GetHostDisplay().RecordsCalls())
        if (auto r = GetHostDisplay().OnCall(CHostCall{"user32", "ChangeDisplaySettingsA", {width, height, flags}, {}}))
            return static_cast<LONG>(*r);
    // Only a plain change is supported; tests and other variants asked for by flags are refused.
    if (flags != 0)
        return DISP_CHANGE_BADFLAGS;
    u32 desktopWidth = 0, desktopHeight = 0, desktopBits = 0;
    GetHostDisplay().GetDesktopMode(desktopWidth, desktopHeight, desktopBits);
    CManager& m = Manager();
    // Asking for the desktop's own size is a return to it, not a mode of its own; without a mode
    // set there is nothing to give back.
    if (!sized || (width == desktopWidth && height == desktopHeight))
    {
        if (m.screenModeSet)
            GiveBackDesktop();
        return DISP_CHANGE_SUCCESSFUL;
    }
    const auto& modes = GetHostDisplay().GetMachine().modes;
    // Checked before any state changes, so a refused mode leaves window and metrics as they were.
    if (!std::any_of(modes.begin(), modes.end(),
                     [&](const CHostDisplayMode& d) { return d.width == width && d.height == height; }))
        return DISP_CHANGE_BADMODE;
    // A second change keeps to the window already in full screen, even if another has become the
    // first visible one.
    HWND window = m.changedWindow ? m.changedWindow : ProgramWindow();
    if (window && FAILED(GetHostDisplay().EnterFullScreen(window, static_cast<u32>(width),
                                                          static_cast<u32>(height), desktopBits)))
        return DISP_CHANGE_FAILED;
    // Saved once, at the first change and before HostSetScreenMode resizes the window. Going from
    // the desktop to 640 by 480 and then to 800 by 600 still gives back the rectangle from before
    // the first.
    if (window && !m.changedWindow)
    {
        m.changedWindow = window;
        m.changedWindowRect = Find(window)->info.windowRect;
    }
    HostSetScreenMode(window, static_cast<u32>(width), static_cast<u32>(height));
    return DISP_CHANGE_SUCCESSFUL;
}
