#pragma once
// The keyboard receiver item (kind 4): an item that can hold the keyboard
// focus and, while it holds it, takes the key codes the input layer reports.
//
// Every receiver shares one CKeyboardInput: a queue of up to 256 key codes
// with an automatic repeat of the held key. It is created with the first
// receiver and released with the last; while it lives, the input layer's
// key-down and key-up listeners are its own, and clones of the listeners it
// replaced wait to be put back.
//
// Key codes: 1 to 15 for the control keys (backspace 1, erase 2, enter 3,
// home 4, end 5, numpad enter 6, left 7, right 8, up 9, down 10, insert 11,
// page up 12, page down 13, tab 14, escape 15); every other key gives its
// printable character (32 to 255), and a key without one gives nothing.
//
// Exactly one receiver holds the focus: the one created last, or the one
// last given it. Only the focused receiver's update takes codes. Everything
// runs on the main thread: the message pump calls the listeners and the
// items take the codes in the same frame.
#include "core/Item.h"
#include "platform/Input.h"

class CKeyboardInput
{
public:
    static constexpr u32 kQueueSize = 256;
    static constexpr u32 kRepeatDelayMs = 200;

    CKeyboardInput() = default;
    // Frees the saved listeners.
    ~CKeyboardInput();
    CKeyboardInput(const CKeyboardInput&) = delete;
    CKeyboardInput& operator=(const CKeyboardInput&) = delete;

    // 0 is ignored. A full queue that has not been read drops the code; one
    // that has moves its unread codes to the front first. The code becomes
    // the one that repeats, from now.
    void Push(u32 code);
    // The next code, 0 when none; an emptied queue starts again at 0.
    u32 Pop();
    void Clear() { m_WriteIndex = m_ReadIndex = 0; }
    // While a key is held, its code again each time more than 200 ms have
    // gathered since its press or its last repeat (on the engine clock).
    void Repeat(u32 timeMs);
    // The held key's release ends its repeat.
    void OnKeyReleased(u32 key);

    u8 m_Enabled = 1;
    u32 m_WriteIndex = 0;
    u32 m_ReadIndex = 0;
    u32 m_RepeatCode = 0;
    u32 m_RepeatKey = 0; // engine key number of the held key
    u32 m_RepeatTimer = 0;
    u32 m_Queue[kQueueSize] = {};
    // Clones of the input layer's listeners from before (null stays null).
    CInputListener* m_SavedKeyDown = nullptr; // owned
    CInputListener* m_SavedKeyUp = nullptr;   // owned

    // The clock of Repeat: set at its first call, shared by the process.
    static u32 LastRepeatTime;
    static bool RepeatClockStarted;
};

// The code of an engine key number and its printable character (0 for
// none): the control keys' own codes, else the character.
u32 KeyboardCode(u32 key, u8 character);

// The input layer's listeners while the keyboard input lives.
void OnKeyboardKeyPressed(void* unused);
void OnKeyboardKeyReleased(void* unused);

class CKeyboardReceiverItem : public CItem
{
public:
    CKeyboardReceiverItem();
    ~CKeyboardReceiverItem() override;

    // The base's; then this item takes the focus and counts as a receiver
    // (the first creates the keyboard input).
    bool CreateBase(const char* name, float x, float y, float width, float height) override;
    // The base's; the focus and the count given up once; the last receiver
    // releases the keyboard input.
    void Destroy() override;
    // When enabled: the base's and, when focused, ProcessKeys.
    void Update(u32 timeMs) override;

    virtual bool IsFocused() { return m_Focus != 0; }
    // On makes this item the focused receiver (the previous one loses its
    // flag); either way this item's flag becomes `on`.
    virtual void SetFocus(bool on);
    // The repeat only; the codes stay queued for a derived class.
    virtual void ProcessKeys(u32 timeMs);

    // The shared object, created (with the listeners swapped) when absent.
    static CKeyboardInput* GetKeyboardInput();
    // Puts the saved listeners back and frees the object, if it exists.
    static void ReleaseKeyboardInput();
    // The shared object when it exists; null otherwise.
    static CKeyboardInput* FindKeyboardInput() { return s_Input; }
    static CKeyboardReceiverItem* GetFocused() { return s_Focused; }
    static i32 GetReceiverCount() { return s_Count; }

    u8 m_Focus = 0;

protected:
    // For the derived kinds (the list box).
    explicit CKeyboardReceiverItem(i32 kind);

private:
    u8 m_Counted = 0;

    inline static CKeyboardReceiverItem* s_Focused = nullptr;
    inline static i32 s_Count = 0;
    inline static CKeyboardInput* s_Input = nullptr;
};
