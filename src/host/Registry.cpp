/*
 * Keeps the whole registry in one in-memory map from full upper-case key paths to their string
 * values, guarded by a single mutex. An open handle carries only a path: the value calls go
 * through WithValues, which takes the lock and looks that path up afresh. RegOpenKeyExA and
 * RegCreateKeyA allocate a handle for each success, and the caller gives it back through
 * RegCloseKey.
 */
#include "host/Registry.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

struct CHostKey
{
    std::string path; // upper case, root first
};

namespace
{
// Its name must be given in upper case, since PathOf puts it in front of subkeys as it stands.
struct CHostRoot : CHostKey
{
    explicit CHostRoot(const char* name) { path = name; }
};
CHostRoot s_LocalMachine("HKLM");
CHostRoot s_CurrentUser("HKCU");

// Changes ASCII letters only, whatever the locale; other bytes must match exactly.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

struct CStore
{
    std::mutex lock;
    // key path -> (value name in upper case -> value)
    std::map<std::string, std::map<std::string, std::string>> keys;

    void Reset()
    {
        keys.clear();
        keys[Upper("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts")];
        keys[Upper("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Fonts")];
    }
    CStore() { Reset(); }
};

// Built on the first call, which C++ makes safe between threads.
CStore& Store()
{
    static CStore store;
    return store;
}

// Runs `f` on the values of an open key, under the store's lock.
template <class F> LSTATUS WithValues(HKEY key, F f)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    CStore& store = Store();
    // Held while `f` runs, so `f` must not call another registry function: the mutex is not
    // recursive.
    std::lock_guard<std::mutex> guard(store.lock);
    auto found = store.keys.find(key->path);
    // The path is missing when HostResetRegistry dropped the key after it was opened.
    return found == store.keys.end() ? ERROR_INVALID_HANDLE : f(found->second);
}

bool IsRoot(HKEY key)
{
    return key == &s_LocalMachine || key == &s_CurrentUser;
}

// `root` may be any open key and must not be null. From HKLM, "Software\Fonts\" gives
// "HKLM\SOFTWARE\FONTS".
std::string PathOf(HKEY root, const char* subKey)
{
    std::string path = root->path;
    if (subKey && *subKey)
        path += "\\" + Upper(subKey);
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}
} // namespace

HKEY const HKEY_LOCAL_MACHINE = &s_LocalMachine;
HKEY const HKEY_CURRENT_USER = &s_CurrentUser;

LSTATUS RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD, REGSAM, HKEY* result)
{
    if (!root || !result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    CStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    const std::string path = PathOf(root, subKey);
    if (!store.keys.count(path))
        return ERROR_FILE_NOT_FOUND;
    *result = new CHostKey{path};
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyA(HKEY root, LPCSTR subKey, HKEY* result)
{
    if (!root || !result)
        return ERROR_INVALID_PARAMETER;
    CStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    const std::string path = PathOf(root, subKey);
    // For "HKLM\A\B" this enters "HKLM", then "HKLM\A"; the full path follows below. Indexing
    // leaves the values of existing keys untouched.
    for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
        store.keys[path.substr(0, at)];
    store.keys[path];
    *result = new CHostKey{path};
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    // The roots are static objects and must not be deleted; closing one does nothing.
    if (!IsRoot(key))
        delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (type != REG_SZ || (!data && size))
        return ERROR_INVALID_PARAMETER;
    return WithValues(key,
                      [&](std::map<std::string, std::string>& values)
                      {
                          const char* text = reinterpret_cast<const char*>(data);
                          std::size_t length = 0;
                          // Stops at `size` when the data has no terminator: "ab" with size 2 and
                          // "ab\0c" with size 4 both give length 2.
                          while (length < size && text[length])
                              ++length;
                          // A null name stands for the empty name, the same entry as "".
                          values[Upper(name ? name : "")] = std::string(text ? text : "", length);
                          return ERROR_SUCCESS;
                      });
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    return WithValues(key,
                      [&](std::map<std::string, std::string>& values)
                      {
                          auto value = values.find(Upper(name ? name : ""));
                          if (value == values.end())
                              return ERROR_FILE_NOT_FOUND;
                          if (type)
                              *type = REG_SZ;
                          // Counts the terminator: "Arial" needs 6 bytes.
                          const DWORD needed = static_cast<DWORD>(value->second.size() + 1);
                          // With neither buffer nor size, the call only tells whether the value
                          // exists, and its type.
                          if (!size)
                              return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
                          // Nothing is copied in part. A null `data` skips this and gets the
                          // needed size with success.
                          if (data && *size < needed)
                          {
                              *size = needed;
                              return ERROR_MORE_DATA;
                          }
                          if (data)
                              std::memcpy(data, value->second.c_str(), needed);
                          *size = needed;
                          return ERROR_SUCCESS;
                      });
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR name)
{
    return WithValues(key,
                      [&](std::map<std::string, std::string>& values) {
                          return values.erase(Upper(name ? name : "")) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
                      });
}

// Handles opened earlier stay allocated and must still be closed.
void HostResetRegistry()
{
    CStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    store.Reset();
}
