#pragma once
// Message boxes. The engine shows a few (library version warnings, the
// insert-disc prompt without a window); none of them may block a headless
// run. The current implementation answers: the real one writes the caption
// and the text to the debugger output and answers IDOK (IDCANCEL is never
// chosen for the user); tests install a CNullMessageBox
// (host/MessageBox.null.h) that records each box and gives scripted answers.
#include "host/Win32Types.h"

constexpr UINT MB_OK = 0x00000000u;
constexpr UINT MB_OKCANCEL = 0x00000001u;
constexpr UINT MB_YESNO = 0x00000004u;
constexpr UINT MB_ICONHAND = 0x00000010u;
constexpr UINT MB_ICONQUESTION = 0x00000020u;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030u;
constexpr UINT MB_ICONASTERISK = 0x00000040u;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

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
