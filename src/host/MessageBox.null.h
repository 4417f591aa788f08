#pragma once
// The null message box for tests: records every box and answers from a
// script of buttons (IDOK once the script is used up).
#include "host/MessageBox.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class CNullMessageBox : public CHostMessageBox
{
public:
    struct Shown
    {
        std::string text;
        std::string caption;
        UINT type = 0;
    };

    int Show(HWND owner, const char* text, const char* caption, UINT type) override;

    std::vector<Shown> Boxes() const;
    void Answer(int button);

private:
    mutable std::mutex m_Lock;
    std::vector<Shown> m_Shown;
    std::deque<int> m_Answers;
};

// Installs a null message box for the lifetime of the scope.
class CScopedNullMessageBox
{
public:
    CScopedNullMessageBox() : m_Previous(SetHostMessageBox(&box)) {}
    ~CScopedNullMessageBox() { SetHostMessageBox(m_Previous); }
    CScopedNullMessageBox(const CScopedNullMessageBox&) = delete;
    CScopedNullMessageBox& operator=(const CScopedNullMessageBox&) = delete;
    CNullMessageBox box;

private:
    CHostMessageBox* m_Previous;
};
