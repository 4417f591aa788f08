#pragma once
// The keyboard layout for tests: the United States layout with keys a test
// may replace (an accented letter, say), and a keyboard state that the test
// sets by hand.
#include "host/Keyboard.h"

#include <map>

class CNullHostKeyboard : public CHostKeyboard
{
public:
    CNullHostKeyboard();

    BYTE state[256];
    bool stateAvailable = true;
    std::map<u32, HostKey> keys; // by scan code; others are the United States ones

    // Sets or clears bit 0x80 of a key; Shift, Control and Alt given by side
    // also set their sideless key, as the platform does.
    void SetKeyDown(BYTE virtualKey, bool down);

    HostKey GetKey(u32 scanCode) override;
    bool GetKeyboardState(BYTE* out) override;
};

// Installs a null layout for the lifetime of the scope.
class CScopedNullKeyboard
{
public:
    CScopedNullKeyboard() : m_Previous(SetHostKeyboard(&keyboard)) {}
    ~CScopedNullKeyboard() { SetHostKeyboard(m_Previous); }
    CScopedNullKeyboard(const CScopedNullKeyboard&) = delete;
    CScopedNullKeyboard& operator=(const CScopedNullKeyboard&) = delete;
    CNullHostKeyboard keyboard;

private:
    CHostKeyboard* m_Previous;
};
