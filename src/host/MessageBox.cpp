#include "host/MessageBox.h"

#include "host/System.h"

#include <atomic>
#include <string>

namespace
{
class CRealMessageBox final : public CHostMessageBox
{
public:
    int Show(HWND, const char* text, const char* caption, UINT type) override
    {
        std::string line = "[";
        line += caption ? caption : "";
        line += "] ";
        line += text ? text : "";
        line += "\n";
        OutputDebugStringA(line.c_str());
        // Without a person to answer, the box is taken as accepted.
        return (type & 0x0Fu) == MB_YESNO ? IDYES : IDOK;
    }
};

CRealMessageBox s_Real;
std::atomic<CHostMessageBox*> s_Current{nullptr};
} // namespace

CHostMessageBox* SetHostMessageBox(CHostMessageBox* box)
{
    CHostMessageBox* previous = s_Current.exchange(box);
    return previous ? previous : &s_Real;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    CHostMessageBox* box = s_Current.load();
    return (box ? box : &s_Real)->Show(owner, text, caption, type);
}
