#pragma once
// Message boxes. The engine shows a few (library version warnings, the
// insert-disc prompt without a window). The real one is shown by the current
// display (SDL's message box, over the program's window when there is one)
// with the buttons and icon of its style; where no display can show it
// (SDL's dummy driver, no display server) its caption and text go to the
// debugger output and it answers its cancelling button (Cancel or No; OK
// when OK is the only button) at once, so that a headless run never blocks.
// Tests install a CNullMessageBox (host/MessageBox.null.h) that records each
// box and gives scripted answers.
#include "host/Win32Types.h"

#include <vector>

constexpr UINT MB_OK = 0x00000000u;
constexpr UINT MB_OKCANCEL = 0x00000001u;
constexpr UINT MB_YESNO = 0x00000004u;
constexpr UINT MB_RETRYCANCEL = 0x00000005u;
constexpr UINT MB_TYPEMASK = 0x0000000Fu;
constexpr UINT MB_ICONHAND = 0x00000010u;
constexpr UINT MB_ICONQUESTION = 0x00000020u;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030u;
constexpr UINT MB_ICONASTERISK = 0x00000040u;
constexpr UINT MB_ICONMASK = 0x000000F0u;
constexpr UINT MB_SETFOREGROUND = 0x00010000u;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct CMessageBoxButton
{
    int id;
    const char* label;
};

// The buttons of a style, left to right: OK; OK, Cancel; Yes, No; Retry,
// Cancel. Any other style shows OK alone.
std::vector<CMessageBoxButton> MessageBoxButtons(UINT type);
// The button that a box of that style answers when it is dismissed.
int MessageBoxCancelButton(UINT type);

class CHostMessageBox
{
public:
    virtual ~CHostMessageBox() = default;
    // Shows the box and returns the button chosen (IDOK, IDCANCEL, ...).
    virtual int Show(HWND owner, const char* text, const char* caption, UINT type) = 0;
};

// Installs `box` (null restores the real one); returns the previous one.
CHostMessageBox* SetHostMessageBox(CHostMessageBox* box);

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
