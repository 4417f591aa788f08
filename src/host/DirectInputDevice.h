#pragma once
// The behaviour that both DirectInput implementations share: one keyboard or
// mouse device with its data format, cooperative level, event buffer,
// acquisition and loss. An implementation feeds it the events it receives
// (SDL's, or a test's) and may add to the calls.
//
// The state reads (GetDeviceState) never lose a short press: a key or button
// pressed since the last state read reads as down in that read even when it
// was released before it, and its release shows in the next read. A tap on
// a touchpad, or a click shorter than a frame, thus gives one press and one
// release to a reader that polls once a frame. The keyboard's buffered
// records are not touched by this.
//
// A device sees events only while acquired, as on the platform. Losing it
// (the program leaving the foreground under DISCL_FOREGROUND) unacquires
// it, forgets what was down and what was buffered, and makes the next read
// answer DIERR_INPUTLOST once; later reads answer DIERR_NOTACQUIRED until
// the device is acquired again.
#include "host/DirectInput.h"

#include <mutex>
#include <vector>

class CHostInputDevice : public IDirectInputDevice2A
{
public:
    // `deviceType` is DIDEVTYPE_KEYBOARD or DIDEVTYPE_MOUSE (the low byte
    // is what counts); a device made for its creator starts with one
    // reference, one owned elsewhere may start with none.
    explicit CHostInputDevice(DWORD deviceType, u32 references = 1);

    u32 AddRef() override;
    u32 Release() override;
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT GetDeviceState(DWORD size, void* data) override;
    // The keyboard's buffered key records. The mouse is read as immediate
    // state only: DIERR_UNSUPPORTED.
    HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) override;

    // Events, ignored while the device is not acquired or is of the other
    // kind. Thread-safe.
    void FeedKey(u32 scanCode, bool down, DWORD timeStamp);
    void FeedMotion(i32 dx, i32 dy, i32 dz);
    void FeedButton(u32 index, bool down); // 0 left, 1 right, 2 middle, 3 fourth
    // The program left the foreground: foreground devices are lost.
    void LoseForeground();

    DWORD GetDeviceType() const { return m_Type; }
    bool IsAcquired() const;
    const DIDATAFORMAT* GetDataFormat() const { return m_Format; }
    HWND GetCooperativeWindow() const { return m_Window; }
    DWORD GetCooperativeLevel() const { return m_Level; }
    DWORD GetBufferSize() const { return static_cast<DWORD>(m_Records.size()); }
    u32 GetReferenceCount() const { return m_References; }

protected:
    ~CHostInputDevice() override = default;
    // The reference count reached 0; the default deletes the device.
    virtual void OnFinalRelease();
    // Acquisition changed (the SDL mouse captures the pointer when exclusive).
    virtual void OnAcquisitionChanged(bool) {}
    // Runs before every read, without the lock (SDL takes its pending events).
    virtual void BeforeRead() {}

private:
    HRESULT CheckReadable(); // under the lock
    void ForgetInput();      // under the lock

    mutable std::mutex m_Lock;
    const DWORD m_Type;
    u32 m_References;
    const DIDATAFORMAT* m_Format = nullptr;
    HWND m_Window = nullptr;
    DWORD m_Level = 0;
    bool m_Acquired = false;
    bool m_Lost = false;

    // Keyboard: the key bytes, the keys pressed since the last state read,
    // and a ring of records.
    u8 m_Keys[256] = {};
    u8 m_KeysPressed[256] = {};
    std::vector<DIDEVICEOBJECTDATA> m_Records; // capacity = DIPROP_BUFFERSIZE
    std::size_t m_First = 0;
    std::size_t m_Count = 0;
    bool m_Overflow = false;
    DWORD m_Sequence = 0;

    // Mouse: the motion since the last read, the buttons down and the
    // buttons pressed since the last read.
    i64 m_MotionX = 0, m_MotionY = 0, m_MotionZ = 0; // wide: no overflow between reads
    u8 m_Buttons = 0;
    u8 m_ButtonsPressed = 0;
};
