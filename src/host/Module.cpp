/*
 * Answers library loading, export look-up, system folder and version queries from values in memory
 * instead of the machine. LoadLibraryA turns a name into the address of its table entry, and
 * GetProcAddress finds the entry by that address and searches its exports. Library and export
 * names are upper-cased on the way in, so letter case does not matter. A thread cannot take the
 * table's lock twice, so code that holds it must not call a function that takes it.
 */
#include "host/Module.h"

#include "host/DirectDraw.h"
#include "host/DirectInput.h"
#include "host/System.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace
{
std::string Upper(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Hidden names are kept apart from the exports, so showing one again needs no new registration.
struct CModule
{
    std::map<std::string, FARPROC> exports;
    std::set<std::string> hidden;
    bool moduleHidden = false;
};

struct CModuleTable
{
    std::mutex lock;
    // Entries are not erased and a map does not move them, so addresses given out as handles stay
    // valid while more are added.
    std::map<std::string, CModule> modules;
};

template <typename Function> FARPROC Export(Function* function)
{
    return reinterpret_cast<FARPROC>(function);
}

// The libraries of this port's stand-ins.
CModuleTable* MakeTable()
{
    auto* table = new CModuleTable;
    auto& ddraw = table->modules["DDRAW.DLL"].exports;
    ddraw["DIRECTDRAWCREATE"] = Export(&DirectDrawCreate);
    ddraw["DIRECTDRAWCREATEEX"] = Export(&DirectDrawCreateEx);
    ddraw["DIRECTDRAWENUMERATEA"] = Export(&DirectDrawEnumerateA);
    ddraw["DIRECTDRAWENUMERATEEXA"] = Export(&DirectDrawEnumerateExA);
    table->modules["DINPUT.DLL"].exports["DIRECTINPUTCREATEA"] = Export(&DirectInputCreateA);
    return table;
}

// Never destroyed, so that registrations and look-ups work at any time of
// the process, static initialisation and destruction included.
CModuleTable& Table()
{
    static CModuleTable* s_Table = MakeTable();
    return *s_Table;
}

// A loaded library's handle: the address of its table entry.
HMODULE HandleOf(CModule& module)
{
    return &module;
}

// Empty means no system folder: GetSystemDirectoryA returns 0 and loads by path are refused.
std::string s_SystemDirectory = "C:\\WINDOWS\\SYSTEM";
OSVERSIONINFOA s_Version{};
bool s_VersionSet = false;
} // namespace

void RegisterHostModuleExport(const char* module, const char* name, FARPROC function)
{
    CModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.modules[Upper(module)].exports[Upper(name)] = function;
}

HMODULE LoadLibraryA(const char* name)
{
    std::string key = Upper(name);
    if (const std::size_t slash = key.find_last_of("\\/"); slash != std::string::npos)
    {
        // Must come before the lock below, as this check takes the same lock.
        if (!HostCanReadLibraryFile(name))
            return nullptr;
        key.erase(0, slash + 1);
    }
    CModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.modules.find(key);
    if (it == t.modules.end() || it->second.moduleHidden)
        return nullptr;
    return HandleOf(it->second);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size)
{
    if (s_SystemDirectory.empty())
        return 0;
    if (buffer && size)
    {
        // Cut to fit, yet the full length is returned: the default folder has 17 characters, so a
        // size of 10 receives 9 and a null, and the result is 17.
        const std::size_t n = std::min<std::size_t>(s_SystemDirectory.size(), size - 1);
        std::memcpy(buffer, s_SystemDirectory.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<UINT>(s_SystemDirectory.size());
}

void SetHostSystemDirectory(const char* folder)
{
    s_SystemDirectory = folder ? folder : "C:\\WINDOWS\\SYSTEM";
}

bool HostCanReadLibraryFile(const char* path)
{
    const std::string full = Upper(path);
    const std::size_t slash = full.find_last_of("\\/");
    if (slash == std::string::npos || s_SystemDirectory.empty())
        return false;
    std::string folder = Upper(s_SystemDirectory.c_str());
    // The folder cut from the path has no separator at its end, so the one compared with it must
    // not have one either.
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    if (full.substr(0, slash) != folder)
        return false;
    CModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.modules.find(full.substr(slash + 1));
    return it != t.modules.end() && !it->second.moduleHidden;
}

// Loads are not counted and entries stay, so a handle still works after this.
BOOL FreeLibrary(HMODULE module)
{
    return module ? TRUE : FALSE;
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (!module || !name)
        return nullptr;
    CModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    const std::string key = Upper(name);
    auto find = [&](CModule& m) -> FARPROC {
        if (m.moduleHidden || m.hidden.count(key))
            return nullptr;
        auto e = m.exports.find(key);
        return e == m.exports.end() ? nullptr : e->second;
    };
    // The program's own handle searches the libraries in name order and takes the first visible
    // export. GetModuleHandleA is called with the lock held, so it must not take that lock.
    if (module == GetModuleHandleA(nullptr))
    {
        for (auto& [moduleName, m] : t.modules)
            if (FARPROC f = find(m))
                return f;
        return nullptr;
    }
    for (auto& [moduleName, m] : t.modules)
        if (HandleOf(m) == module)
            return find(m);
    return nullptr;
}

void SetHostModuleHidden(const char* module, bool hidden)
{
    CModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // A new name gets an entry here, so hiding may come before registration. It also affects
    // handles already given out, since GetProcAddress tests the flag.
    t.modules[Upper(module)].moduleHidden = hidden;
}

void SetHostExportHidden(const char* module, const char* name, bool hidden)
{
    CModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    CModule& m = t.modules[Upper(module)];
    if (hidden)
        m.hidden.insert(Upper(name));
    else
        m.hidden.erase(Upper(name));
}

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    if (!info)
        return FALSE;
    OSVERSIONINFOA v = s_Version;
    if (!s_VersionSet)
    {
        v = OSVERSIONINFOA{};
        v.dwPlatformId = VER_PLATFORM_WIN32_NT;
        v.dwMajorVersion = 5;
        v.dwMinorVersion = 1;
        v.dwBuildNumber = 2600;
    }
    // SetHostVersion with platform 0 makes the query fail.
    if (v.dwPlatformId == 0)
        return FALSE;
    // The size field is the caller's and has to survive the copy.
    const DWORD size = info->dwOSVersionInfoSize;
    *info = v;
    info->dwOSVersionInfoSize = size;
    return TRUE;
}

void SetHostVersion(DWORD platform, DWORD major, DWORD minor)
{
    s_Version = OSVERSIONINFOA{};
    s_Version.dwPlatformId = platform;
    s_Version.dwMajorVersion = major;
    s_Version.dwMinorVersion = minor;
    s_VersionSet = true;
}

void ResetHostVersion()
{
    s_VersionSet = false;
}
