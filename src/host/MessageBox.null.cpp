/*
 * Records each message box and answers it from a first-in, first-out queue of buttons, with one
 * lock over both so that a test may read or add answers from another thread.
 */
#include "host/MessageBox.null.h"

int CNullMessageBox::Show(HWND, const char* text, const char* caption, UINT type)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Shown.push_back(Shown{text ? text : "", caption ? caption : "", type});
    if (m_Answers.empty())
        return IDOK;
    int answer = m_Answers.front();
    m_Answers.pop_front();
    return answer;
}

std::vector<CNullMessageBox::Shown> CNullMessageBox::Boxes() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Shown;
}

void CNullMessageBox::Answer(int button)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Answers.push_back(button);
}
