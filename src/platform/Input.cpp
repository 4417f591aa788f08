#include "platform/Input.h"

#include "platform/DirectInput.h"
#include "platform/DirectXErrors.h"
#include "platform/Trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

u8 KeyState[256] = {};
u32 LastKey = 0;
CInputListenerHolder KeyDownListener;
CInputListenerHolder KeyUpListener;

i32 MouseDeltaX = 0;
i32 MouseDeltaY = 0;
i32 WheelDelta = 0;
i32 WheelPosition = 0;
float MouseSpeedX = 1.0f;
float MouseSpeedY = 1.0f;
CursorRect CursorBounds;
i32 CursorX = 0;
i32 CursorY = 0;
u32 MouseButtons = 0;
u32 PreviousMouseButtons = 0;
u32 LastMouseButton = 0;
CInputListenerHolder MouseMoveListener;
CInputListenerHolder MouseButtonDownListener;
CInputListenerHolder MouseButtonUpListener;

namespace
{
// The keys as the keyboard's records last left them; KeyState shows a
// release only at the end of the read that brought it (ReadKeyboard).
u8 s_KeyDown[256] = {};
// The keys pressed and let go within the last read: down after it, they go
// up at the end of this one unless pressed again.
u8 s_ReleaseDue[256] = {};

// Whether the trace already tells that a device could not be read.
bool s_KeyboardUnreadable = false;
bool s_MouseUnreadable = false;

bool IsLost(HRESULT result)
{
    return result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED;
}

// Reads through `read` until the device answers something else than lost or
// not acquired, acquiring it between reads, at most kMaxDeviceReads times.
// False when it stayed unreadable; the answer is in `result`.
template <typename Read> bool ReadAcquired(IDirectInputDevice2A* device, Read read, HRESULT& result)
{
    for (int attempt = 1;; ++attempt)
    {
        result = read();
        if (!IsLost(result))
            return true;
        if (attempt == kMaxDeviceReads)
            return false;
        device->Acquire();
    }
}

void TellUnreadable(bool& told, const char* context, HRESULT result)
{
    if (told)
        return;
    told = true;
    DebugTrace("%s : device not acquired (0x%08X), input skipped\n", context, static_cast<u32>(result));
}

// The product in floating point, truncated toward zero. A product beyond
// the 32-bit range saturates (the processor's conversion would give
// 0x80000000 and throw a large motion to the left edge); a speed that is
// not a number moves nothing.
i64 ScaledMotion(float speed, LONG motion)
{
    const float product = speed * static_cast<float>(motion);
    if (std::isnan(product))
        return 0;
    if (product >= 2147483648.0f)
        return INT32_MAX;
    if (product <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<i64>(static_cast<i32>(product));
}

i32 MoveInside(i32 position, i64 step, i32 low, i32 high)
{
    // In 64 bits, so that no motion overflows; the result lies between
    // the two edges and fits.
    const i64 moved = static_cast<i64>(position) + step;
    if (moved < low)
        return low;
    if (moved > high)
        return high;
    return static_cast<i32>(moved);
}
} // namespace

void ReadKeyboard()
{
    IDirectInputDevice2A* device = Keyboard.GetInterface();
    if (!device)
        return;
    DIDEVICEOBJECTDATA records[kKeyboardBufferSize];
    DWORD count = 0;
    HRESULT result = DI_OK;
    const bool readable = ReadAcquired(
        device,
        [&] {
            count = kKeyboardBufferSize;
            return device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0);
        },
        result);
    if (!readable)
    {
        TellUnreadable(s_KeyboardUnreadable, "DXDispatch, keyboard handling", result);
        return;
    }
    if (result < 0)
        ReportDirectInputError("DXDispatch, keyboard handling", result);
    s_KeyboardUnreadable = false;
    count = std::min<DWORD>(count, kKeyboardBufferSize);
    // The state that a read gives is the state after the read before, with
    // what was pressed since: a key pressed in this read reads as down
    // through it and after it, even when its release came in it too, and
    // goes up at the end of the next read; a release shows at the end of the
    // read that brought it. So a tap shorter than a frame is seen by the code
    // that tests KeyState once a frame (the video skip, the developer keys),
    // and a combination tapped together holds in the listeners even when its
    // keys are let go in the order they were pressed (Alt before F4, as a
    // desktop's shortcut sender does). Alt let go in a read before F4's
    // release still reads as up then.
    bool seen[256] = {};
    bool pressedNow[256] = {};
    for (DWORD i = 0; i < count; ++i)
    {
        const DIDEVICEOBJECTDATA& record = records[i];
        const u32 key = record.dwOfs & 0xFF;
        seen[key] = true;
        s_KeyDown[key] = record.dwData != 0 ? 1 : 0;
        if (s_KeyDown[key])
        {
            KeyState[key] = 1;
            pressedNow[key] = true;
        }
        LastKey = key;
        if (record.dwData & 0x80)
            KeyDownListener.Invoke(nullptr);
        else
            KeyUpListener.Invoke(nullptr);
    }
    // Only the keys this read or the one before touched: a sequence being
    // played writes KeyState too (core/Sequencer.cpp).
    for (u32 key = 0; key < 256; ++key)
        if (seen[key])
        {
            KeyState[key] = (s_KeyDown[key] || pressedNow[key]) ? 1 : 0;
            s_ReleaseDue[key] = (pressedNow[key] && !s_KeyDown[key]) ? 1 : 0;
        }
        else if (s_ReleaseDue[key])
        {
            s_ReleaseDue[key] = 0;
            KeyState[key] = 0;
        }
}

void ReadMouse()
{
    IDirectInputDevice2A* device = Mouse.GetInterface();
    if (!device)
        return;
    DIMOUSESTATE state{};
    HRESULT result = DI_OK;
    const bool readable =
        ReadAcquired(device, [&] { return device->GetDeviceState(sizeof state, &state); }, result);
    if (!readable)
    {
        TellUnreadable(s_MouseUnreadable, "DXDispatch, mouse handling", result);
        MouseDeltaX = MouseDeltaY = WheelDelta = 0;
        return;
    }
    if (result < 0)
        ReportDirectInputError("DXDispatch, mouse handling", result);
    s_MouseUnreadable = false;

    MouseDeltaX = state.lX;
    MouseDeltaY = state.lY;
    WheelDelta = state.lZ;
    if (state.lX != 0 || state.lY != 0 || state.lZ != 0)
        MouseMoveListener.Invoke(nullptr);

    CursorX = MoveInside(CursorX, ScaledMotion(MouseSpeedX, state.lX), CursorBounds.left, CursorBounds.right);
    CursorY = MoveInside(CursorY, ScaledMotion(MouseSpeedY, state.lY), CursorBounds.top, CursorBounds.bottom);

    // The sum wraps around rather than overflowing.
    WheelPosition = static_cast<i32>(static_cast<u32>(WheelPosition) + static_cast<u32>(state.lZ));

    u32 buttons = 0;
    for (u32 i = 0; i < 4; ++i)
        if (state.rgbButtons[i] & 0x80)
            buttons |= 1u << i;
    MouseButtons = buttons;

    for (u32 i = 0; i < 4; ++i)
    {
        const u32 bit = 1u << i;
        const bool now = (MouseButtons & bit) != 0;
        const bool before = (PreviousMouseButtons & bit) != 0;
        if (now && !before)
        {
            LastMouseButton = bit;
            MouseButtonDownListener.Invoke(nullptr);
        }
        if (before && !now)
        {
            LastMouseButton = bit;
            MouseButtonUpListener.Invoke(nullptr);
        }
    }
    PreviousMouseButtons = MouseButtons;
}

void ResetInputState()
{
    std::memset(KeyState, 0, sizeof KeyState);
    std::memset(s_KeyDown, 0, sizeof s_KeyDown);
    std::memset(s_ReleaseDue, 0, sizeof s_ReleaseDue);
    LastKey = 0;
    KeyDownListener = static_cast<const CInputListener*>(nullptr);
    KeyUpListener = static_cast<const CInputListener*>(nullptr);
    MouseDeltaX = MouseDeltaY = WheelDelta = WheelPosition = 0;
    MouseSpeedX = MouseSpeedY = 1.0f;
    CursorBounds = CursorRect{};
    CursorX = CursorY = 0;
    MouseButtons = PreviousMouseButtons = LastMouseButton = 0;
    MouseMoveListener = static_cast<const CInputListener*>(nullptr);
    MouseButtonDownListener = static_cast<const CInputListener*>(nullptr);
    MouseButtonUpListener = static_cast<const CInputListener*>(nullptr);
    s_KeyboardUnreadable = s_MouseUnreadable = false;
}
