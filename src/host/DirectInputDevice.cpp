/*
 * Holds the state of one keyboard or mouse between the code that feeds it events and the program
 * that polls it. The Feed methods collect key bytes, records, motion and buttons while the device
 * is acquired; GetDeviceState and GetDeviceData hand them out and use them up. A data format has
 * to be set before Acquire, and format, level and buffer size can change only while the device is
 * unacquired. One mutex guards the input state, and the virtual hooks run outside it so that an
 * override can call back into the device.
 */
#include "host/DirectInputDevice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// The largest event buffer a device accepts.
constexpr DWORD kMaxBufferSize = 65536;

// Pins a sum that outgrew 32 bits instead of letting it wrap: 3,000,000,000 becomes 2,147,483,647,
// so a long movement cannot flip its direction.
LONG Saturate(i64 value)
{
    return static_cast<LONG>(std::clamp<i64>(value, INT32_MIN, INT32_MAX));
}

// A program may bring its own format structure, so a match by size is enough besides the
// predefined one. Null fits neither this nor the mouse test.
bool IsKeyboardFormat(const DIDATAFORMAT* format)
{
    return format == &c_dfDIKeyboard || (format && format->dwDataSize == 256);
}

bool IsMouseFormat(const DIDATAFORMAT* format)
{
    return format == &c_dfDIMouse || (format && format->dwDataSize == sizeof(DIMOUSESTATE));
}
} // namespace

CHostInputDevice::CHostInputDevice(DWORD deviceType, u32 references)
    : m_Type(deviceType & 0xFF), m_References(references)
{
}

u32 CHostInputDevice::AddRef()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return ++m_References;
}

u32 CHostInputDevice::Release()
{
    u32 left;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // A device that started with no references answers 0 here rather than wrapping to a huge
        // count.
        if (m_References == 0)
            return 0;
        left = --m_References;
    }
    // Runs after the lock is released: the default deletes the object, and a guard still in scope
    // would then unlock a destroyed mutex.
    if (left == 0)
        OnFinalRelease();
    return left;
}

// Suits only a device made with new; one owned elsewhere has to override this.
void CHostInputDevice::OnFinalRelease()
{
    delete this;
}

HRESULT CHostInputDevice::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return DIERR_INVALIDPARAM;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IDirectInputDeviceA) && !(iid == IID_IDirectInputDevice2A))
        return DIERR_NOINTERFACE;
    AddRef();
    *object = static_cast<IDirectInputDevice2A*>(this);
    return DI_OK;
}

HRESULT CHostInputDevice::SetDataFormat(const DIDATAFORMAT* format)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Acquired)
        return DIERR_ACQUIRED;
    const bool fits = m_Type == DIDEVTYPE_KEYBOARD ? IsKeyboardFormat(format) : IsMouseFormat(format);
    if (!fits)
        return DIERR_INVALIDPARAM;
    // Only the pointer is stored, so the structure must outlive its use through GetDataFormat.
    m_Format = format;
    return DI_OK;
}

HRESULT CHostInputDevice::SetCooperativeLevel(HWND window, DWORD flags)
{
    const DWORD exclusive = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
    const DWORD ground = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
    // Exactly one flag of each pair is required. With both bits of a pair set, the masked value
    // equals neither constant and is refused just like none.
    if ((exclusive != DISCL_EXCLUSIVE && exclusive != DISCL_NONEXCLUSIVE) ||
        (ground != DISCL_FOREGROUND && ground != DISCL_BACKGROUND) ||
        (flags & ~(DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND)))
        return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Acquired)
        return DIERR_ACQUIRED;
    m_Window = window;
    m_Level = flags;
    return DI_OK;
}

HRESULT CHostInputDevice::SetProperty(DIPROPID property, const DIPROPHEADER* header)
{
    if (property != DIPROP_BUFFERSIZE)
        return DIERR_UNSUPPORTED;
    // The header must describe a DIPROPDWORD before the cast below may read dwData behind it.
    if (!header || header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
        header->dwHow != DIPH_DEVICE || header->dwObj != 0)
        return DIERR_INVALIDPARAM;
    const DWORD size = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    if (size > kMaxBufferSize)
        return DIERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Acquired)
        return DIERR_ACQUIRED;
    // The size becomes the ring's capacity; 0 turns buffering off, and GetDeviceData then answers
    // DIERR_NOTBUFFERED.
    m_Records.assign(size, DIDEVICEOBJECTDATA{});
    m_First = 0;
    m_Count = 0;
    m_Overflow = false;
    return DI_OK;
}

HRESULT CHostInputDevice::Acquire()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Format)
            return DIERR_INVALIDPARAM;
        if (m_Acquired)
            return DI_NOEFFECT;
        m_Acquired = true;
        m_Lost = false;
        ForgetInput();
    }
    // Called without the lock, because std::mutex is not recursive and an override that asks
    // IsAcquired would deadlock.
    OnAcquisitionChanged(true);
    return DI_OK;
}

HRESULT CHostInputDevice::Unacquire()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Acquired)
            return DI_NOEFFECT;
        m_Acquired = false;
        ForgetInput();
    }
    OnAcquisitionChanged(false);
    return DI_OK;
}

bool CHostInputDevice::IsAcquired() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Acquired;
}

void CHostInputDevice::ForgetInput()
{
    std::memset(m_Keys, 0, sizeof m_Keys);
    std::memset(m_KeysPressed, 0, sizeof m_KeysPressed);
    // Only the ring's indices are reset; its capacity and m_Sequence carry over to the next
    // acquisition.
    m_First = 0;
    m_Count = 0;
    m_Overflow = false;
    m_MotionX = m_MotionY = m_MotionZ = 0;
    m_Buttons = 0;
    m_ButtonsPressed = 0;
}

HRESULT CHostInputDevice::CheckReadable()
{
    // Tested first, because a loss also clears m_Acquired and would otherwise show as
    // DIERR_NOTACQUIRED.
    if (m_Lost)
    {
        m_Lost = false;
        return DIERR_INPUTLOST;
    }
    if (!m_Acquired)
        return DIERR_NOTACQUIRED;
    return DI_OK;
}

HRESULT CHostInputDevice::GetDeviceState(DWORD size, void* data)
{
    if (!data)
        return DIERR_INVALIDPARAM;
    // Has to come before the lock: an override may feed events, and the Feed methods take the same
    // lock.
    BeforeRead();
    std::lock_guard<std::mutex> lock(m_Lock);
    const HRESULT readable = CheckReadable();
    if (readable != DI_OK)
        return readable;
    if (m_Type == DIDEVTYPE_KEYBOARD)
    {
        if (size != sizeof m_Keys)
            return DIERR_INVALIDPARAM;
        u8 keys[sizeof m_Keys];
        // A key that went down and up since the last read has 0 in m_Keys and 0x80 in
        // m_KeysPressed, so it reads 0x80 now and 0 next time.
        for (std::size_t k = 0; k < sizeof m_Keys; ++k)
            keys[k] = static_cast<u8>(m_Keys[k] | m_KeysPressed[k]);
        std::memset(m_KeysPressed, 0, sizeof m_KeysPressed);
        std::memcpy(data, keys, sizeof keys);
        return DI_OK;
    }
    if (size != sizeof(DIMOUSESTATE))
        return DIERR_INVALIDPARAM;
    DIMOUSESTATE state{};
    state.lX = Saturate(m_MotionX);
    state.lY = Saturate(m_MotionY);
    state.lZ = Saturate(m_MotionZ);
    const u8 buttons = static_cast<u8>(m_Buttons | m_ButtonsPressed);
    for (u32 i = 0; i < 4; ++i)
        state.rgbButtons[i] = (buttons & (1u << i)) ? 0x80 : 0;
    m_MotionX = m_MotionY = m_MotionZ = 0;
    m_ButtonsPressed = 0;
    std::memcpy(data, &state, sizeof state);
    return DI_OK;
}

HRESULT CHostInputDevice::GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags)
{
    if (m_Type != DIDEVTYPE_KEYBOARD)
        return DIERR_UNSUPPORTED;
    if (!count || recordSize != sizeof(DIDEVICEOBJECTDATA) || (*count && !data))
        return DIERR_INVALIDPARAM;
    BeforeRead();
    std::lock_guard<std::mutex> lock(m_Lock);
    const HRESULT readable = CheckReadable();
    if (readable != DI_OK)
    {
        *count = 0;
        return readable;
    }
    if (m_Records.empty())
    {
        *count = 0;
        return DIERR_NOTBUFFERED;
    }
    // On entry *count is the room in data, on return the number of records copied. In a ring of 4
    // with m_First 3 and m_Count 2, slots 3 and 0 are copied and m_First moves on to 1.
    const std::size_t taken = std::min<std::size_t>(*count, m_Count);
    for (std::size_t i = 0; i < taken; ++i)
        data[i] = m_Records[(m_First + i) % m_Records.size()];
    *count = static_cast<DWORD>(taken);
    const HRESULT result = m_Overflow ? DI_BUFFEROVERFLOW : DI_OK;
    if (!(flags & DIGDD_PEEK))
    {
        m_First = (m_First + taken) % m_Records.size();
        m_Count -= taken;
        m_Overflow = false;
    }
    return result;
}

void CHostInputDevice::FeedKey(u32 scanCode, bool down, DWORD timeStamp)
{
    if (m_Type != DIDEVTYPE_KEYBOARD || scanCode == 0 || scanCode > 0xFF)
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Acquired)
        return;
    // The key state is updated before the ring is looked at, so a full or absent buffer costs a
    // record but not the state.
    m_Keys[scanCode] = down ? 0x80 : 0;
    if (down)
        m_KeysPressed[scanCode] = 0x80;
    if (m_Records.empty())
        return;
    if (m_Count == m_Records.size())
    {
        m_Overflow = true; // the newest events are the ones dropped
        return;
    }
    DIDEVICEOBJECTDATA& record = m_Records[(m_First + m_Count) % m_Records.size()];
    record.dwOfs = scanCode;
    record.dwData = down ? 0x80 : 0;
    record.dwTimeStamp = timeStamp;
    record.dwSequence = ++m_Sequence;
    ++m_Count;
}

void CHostInputDevice::FeedMotion(i32 dx, i32 dy, i32 dz)
{
    if (m_Type != DIDEVTYPE_MOUSE)
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Acquired)
        return;
    m_MotionX += dx;
    m_MotionY += dy;
    m_MotionZ += dz;
}

void CHostInputDevice::FeedButton(u32 index, bool down)
{
    if (m_Type != DIDEVTYPE_MOUSE || index > 3)
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Acquired)
        return;
    if (down)
    {
        m_Buttons = static_cast<u8>(m_Buttons | (1u << index));
        m_ButtonsPressed = static_cast<u8>(m_ButtonsPressed | (1u << index));
    }
    else
        m_Buttons = static_cast<u8>(m_Buttons & ~(1u << index));
}

void CHostInputDevice::LoseForeground()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Acquired || !(m_Level & DISCL_FOREGROUND))
            return;
        m_Acquired = false;
        m_Lost = true;
        ForgetInput();
    }
    OnAcquisitionChanged(false);
}
