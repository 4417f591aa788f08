#pragma once
// Keeps the version warnings of damaged inputs off the fuzzer's output.
#include "host/MessageBox.h"

class CSilentMessageBox : public CHostMessageBox
{
public:
    int Show(HWND, const char*, const char*, UINT) override { return IDOK; }
};

inline void InstallSilentMessageBox()
{
    static CSilentMessageBox s_Box;
    SetHostMessageBox(&s_Box);
}
