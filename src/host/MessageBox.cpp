/*
 * Sends MessageBoxA to the installed message box, or to the real one while none is installed. The
 * real one asks the current display first and otherwise logs the text and answers with the style's
 * cancelling button.
 */
#include "host/MessageBox.h"

#include "host/Display.h"
#include "host/System.h"

#include <atomic>
#include <string>

namespace
{
class CRealMessageBox final : public CHostMessageBox
{
public:
    int Show(HWND owner, const char* text, const char* caption, UINT type) override
    {
        const int answer = GetHostDisplay().ShowMessageBox(owner, text, caption, type);
        // The button ids start at 1, so zero or less means that the display got no answer.
        if (answer > 0)
            return answer;
        std::string line = "[";
        line += caption ? caption : "";
        line += "] ";
        line += text ? text : "";
        line += "\n";
        OutputDebugStringA(line.c_str());
        // Nobody can answer: the box is dismissed.
        return MessageBoxCancelButton(type);
    }
};

CRealMessageBox s_Real;
std::atomic<CHostMessageBox*> s_Current{nullptr};
} // namespace

std::vector<CMessageBoxButton> MessageBoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
        return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    default:
        return {{IDOK, "OK"}};
    }
}

int MessageBoxCancelButton(UINT type)
{
    // Relies on the cancelling button standing last in each list: MB_YESNO gives IDNO. Reordering
    // a list changes this answer.
    return MessageBoxButtons(type).back().id;
}

CHostMessageBox* SetHostMessageBox(CHostMessageBox* box)
{
    CHostMessageBox* previous = s_Current.exchange(box);
    // Never null, so the result can be handed back later to restore the earlier box.
    return previous ? previous : &s_Real;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    CHostMessageBox* box = s_Current.load();
    return (box ? box : &s_Real)->Show(owner, text, caption, type);
}
