#pragma once
// The message pump and the input state it keeps.
//
// DXDispatch, the tick of the window's scheduler event, runs once per
// scheduler step before the engine's frame. While the display window is
// active and not being opened it drains the keyboard's buffer (KeyState,
// LastKey, the key listeners) and reads the mouse (deltas, cursor, wheel,
// buttons); then, always, it dispatches the waiting window messages, and
// WM_QUIT ends the program through QuitApplication.
//
// The state is process-wide and belongs to the main thread. Listeners are
// invoked with a null argument and read the state instead; the holders are
// read again for every event, so a listener may replace the listeners.
#include "host/Types.h"
#include "platform/Handler.h"

class CSchedulerEvent;

using CInputListener = CHandler<void*>;
using CInputFunctionHandler = CFunctionHandler<void*>;
using CInputListenerHolder = CHandlerHolder<void*>;

// The cursor's bounds, edges inclusive as the engine's rectangles have them.
struct CursorRect
{
    i32 left = 0;
    i32 top = 0;
    i32 right = 0;
    i32 bottom = 0;
};

// By native key code (a scan code once the keyboard is open): 1 while down.
// A key pressed since the last read is down through that read and until the
// next, even when released again before it (ReadKeyboard).
extern u8 KeyState[256];
// The native code of the last keyboard event read.
extern u32 LastKey;
extern CInputListenerHolder KeyDownListener;
extern CInputListenerHolder KeyUpListener;

// The motion of the last poll, in mouse units; the wheel in its units
// (120 a notch), WheelPosition their sum since the start.
extern i32 MouseDeltaX;
extern i32 MouseDeltaY;
extern i32 WheelDelta;
extern i32 WheelPosition;
// Factors applied to the motion before it moves the cursor.
extern float MouseSpeedX;
extern float MouseSpeedY;
// The cursor stays inside; the display window sets the screen.
extern CursorRect CursorBounds;
// The cursor in screen pixels; other code may write it (centring, scripts).
extern i32 CursorX;
extern i32 CursorY;
// Bit i set while button i is down (0 left, 1 right, 2 middle, 3 fourth).
extern u32 MouseButtons;
extern u32 PreviousMouseButtons;
// The bit of the button whose state changed last.
extern u32 LastMouseButton;
extern CInputListenerHolder MouseMoveListener;
extern CInputListenerHolder MouseButtonDownListener;
extern CInputListenerHolder MouseButtonUpListener;

// How many times one poll reads a device that answers DIERR_INPUTLOST or
// DIERR_NOTACQUIRED, acquiring it again between reads. When it still
// answers so, the poll goes without that device: no key event, no motion
// (the deltas read 0), buttons and cursor as they were; the next step tries
// again. One trace line tells of it until a read succeeds.
constexpr int kMaxDeviceReads = 4;

// The tick function; the event is not used. It and DispatchMessages are
// built with the display classes (platform/MessagePump.cpp), since it asks
// the display window whether input may be read.
void DXDispatch(CSchedulerEvent* event);

// Its steps. A device that was never opened is not read. A failed read
// raises Halcyte::CDirectInputException ("DXDispatch, keyboard handling",
// "DXDispatch, mouse handling"). DispatchMessages takes every waiting
// message and dispatches it; WM_QUIT ends the program through
// QuitApplication (0), and what waits behind it is not dispatched.
void ReadKeyboard();
void ReadMouse();
void DispatchMessages();

// Puts every value of the state back to its start and drops the listeners:
// for tests.
void ResetInputState();
