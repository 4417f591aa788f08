// The message pump: the tick of the display window's event. It lives with
// the display classes, since it asks the display window whether input may
// be read.
#include "host/Window.h"
#include "platform/Application.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Input.h"

void DispatchMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE))
    {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0)
            CApplication().QuitApplication(0);
        if (got < 0)
            break; // no message after all: nothing to dispatch
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void DXDispatch(CSchedulerEvent*)
{
    const CDirectDrawWindow* window = CDirectDrawWindow::GetInstance();
    if (window && window->IsActive() && !window->IsOpening())
    {
        ReadKeyboard();
        ReadMouse();
    }
    DispatchMessages();
}

