// The saved script arrays: the six functions through which the scripts'
// SaveGlobalArray and LoadGlobalArray write and read their tables.
#include "script/Lua40.h"
#include "script/api/ScriptFunction.h"

#include "core/SaveFile.h"

#include <tolua++.h>

#include <cstring>
#include <string>

namespace
{
std::FILE* s_File = nullptr;
bool s_Saving = false;
std::string s_Pending;
// The pending records count against the scripts' memory cap until they are
// written or dropped: a hook writing one long text again and again would
// otherwise hold (and write) gigabytes.
CScriptMemoryCharge s_PendingCharge;

// Room for `bytes` more pending bytes; false (nothing to append, the call
// then fails as at the cap) past the cap.
bool ChargePending(size_t bytes)
{
    return Lua40Charge(CScriptFunction::GetState(), s_PendingCharge, bytes);
}

constexpr u32 kStringLimit = 4095;
char s_TypeBuffer[2];
char s_StringBuffer[kStringLimit + 1];

bool IsCurrent(void* file, bool saving)
{
    return file && file == s_File && s_Saving == saving;
}

void AppendU32(std::string& out, u32 v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool ReadU32(std::FILE* file, u32& v)
{
    unsigned char b[4];
    if (std::fread(b, 1, 4, file) != 4)
        return false;
    v = static_cast<u32>(b[0]) | static_cast<u32>(b[1]) << 8 | static_cast<u32>(b[2]) << 16 |
        static_cast<u32>(b[3]) << 24;
    return true;
}

// The bytes between the read position and the end of the file (from the
// size the load's read scope took once).
long Remaining(std::FILE* file)
{
    const long left = SaveBytesLeft(file);
    return left > 0 ? left : 0;
}

int Refused(lua_State* L, const char* function)
{
    return luaL_error(
        L, "error in function '%s'.\n     argument #1 is not the file of the running save hook.", function);
}
} // namespace

void CSavedArrayStream::Begin(std::FILE* file, bool saving)
{
    s_File = file;
    s_Saving = saving;
    s_Pending.clear();
    s_PendingCharge.Release();
}

bool CSavedArrayStream::End(bool success)
{
    bool written = true;
    if (s_Saving && success && !s_Pending.empty())
        written = std::fwrite(s_Pending.data(), 1, s_Pending.size(), s_File) == s_Pending.size();
    s_File = nullptr;
    s_Saving = false;
    s_Pending.clear();
    s_Pending.shrink_to_fit();
    s_PendingCharge.Release();
    return written;
}

std::FILE* CSavedArrayStream::Current()
{
    return s_File;
}

bool CSavedArrayStream::Saving()
{
    return s_Saving;
}

std::string& CSavedArrayStream::Pending()
{
    return s_Pending;
}

const char* CScriptFunction::ReadType(void* file)
{
    if (!IsCurrent(file, false))
        return nullptr;
    const int c = std::fgetc(s_File);
    if (c == EOF)
        return nullptr;
    s_TypeBuffer[0] = static_cast<char>(c);
    s_TypeBuffer[1] = '\0';
    return s_TypeBuffer;
}

bool CScriptFunction::ReadNumber(void* file, float* out)
{
    u32 bits = 0;
    if (!IsCurrent(file, false) || !ReadU32(s_File, bits))
        return false;
    std::memcpy(out, &bits, sizeof bits);
    return true;
}

const char* CScriptFunction::ReadString(void* file)
{
    u32 length = 0;
    if (!IsCurrent(file, false) || !ReadU32(s_File, length))
        return nullptr;
    if (static_cast<unsigned long>(length) > static_cast<unsigned long>(Remaining(s_File)))
    {
        // A damaged record: nothing is read or allocated, and the readers
        // that follow find the end of the file.
        std::fseek(s_File, 0, SEEK_END);
        return nullptr;
    }
    const u32 kept = length < kStringLimit ? length : kStringLimit;
    if (std::fread(s_StringBuffer, 1, kept, s_File) != kept)
        return nullptr;
    s_StringBuffer[kept] = '\0';
    // The rest of a longer text is passed over, so that reading goes on
    // with the next record.
    if (length > kept)
        std::fseek(s_File, static_cast<long>(length - kept), SEEK_CUR);
    return s_StringBuffer;
}

bool CScriptFunction::WriteNumber(void* file, float value)
{
    if (!IsCurrent(file, true) || !ChargePending(5))
        return false;
    u32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    s_Pending += 'n';
    AppendU32(s_Pending, bits);
    return true;
}

bool CScriptFunction::WriteString(void* file, const char* text)
{
    if (!IsCurrent(file, true))
        return false;
    const size_t length = text ? std::strlen(text) : 0;
    if (!ChargePending(5 + length))
        return false;
    s_Pending += 's';
    AppendU32(s_Pending, static_cast<u32>(length));
    s_Pending.append(text ? text : "", length);
    return true;
}

bool CScriptFunction::WriteTableHeader(void* file)
{
    if (!IsCurrent(file, true) || !ChargePending(1))
        return false;
    s_Pending += 't';
    return true;
}

// ---------------------------------------------------------------- bindings

namespace
{
enum class ESecond
{
    None,
    Number,
    String,
};

// The arguments of one array function: the file, the second argument when
// there is one, nothing more (else tolua's error with the function's text);
// and the file must be the running hook's (else an error too).
void* CheckFile(lua_State* L, const char* function, ESecond second, bool saving)
{
    tolua_Error err;
    const int extra = second == ESecond::None ? 2 : 3;
    const bool secondOk =
        second == ESecond::None ||
        (second == ESecond::Number ? tolua_isnumber(L, 2, 0, &err) : tolua_isstring(L, 2, 0, &err));
    if (!tolua_isuserdata(L, 1, 0, &err) || !secondOk || !tolua_isnoobj(L, extra, &err))
    {
        const std::string text = std::string("#ferror in function '") + function + "'.";
        tolua_error(L, text.c_str(), &err);
    }
    void* file = tolua_touserdata(L, 1, nullptr);
    if (!IsCurrent(file, saving))
        Refused(L, function);
    return file;
}

// One write: a refusal noted before it is not its own; a write the memory
// cap refused (nothing appended) fails the hook's call as an allocation past
// the cap fails it.
template <class F> int Write(lua_State* L, F&& write)
{
    Lua40TakeRefusal();
    Lua40Guard(L,
               [&]
               {
                   write();
                   return 0;
               });
    if (Lua40TakeRefusal())
        Lua40RaiseMemoryError(L);
    return 0;
}

int PushText(lua_State* L, const char* text)
{
    if (text)
        tolua_pushstring(L, text);
    else
        lua_pushnil(L);
    return 1;
}
} // namespace

int tolua_ReadType(lua_State* L)
{
    void* file = CheckFile(L, "ReadType", ESecond::None, false);
    return Lua40Guard(L, [&] { return PushText(L, CScriptFunction::ReadType(file)); });
}

int tolua_ReadNumber(lua_State* L)
{
    void* file = CheckFile(L, "ReadNumber", ESecond::None, false);
    return Lua40Guard(L,
                      [&]
                      {
                          float value = 0.0f;
                          if (CScriptFunction::ReadNumber(file, &value))
                              tolua_pushnumber(L, value);
                          else
                              lua_pushnil(L);
                          return 1;
                      });
}

int tolua_ReadString(lua_State* L)
{
    void* file = CheckFile(L, "ReadString", ESecond::None, false);
    return Lua40Guard(L, [&] { return PushText(L, CScriptFunction::ReadString(file)); });
}

int tolua_WriteNumber(lua_State* L)
{
    void* file = CheckFile(L, "WriteNumber", ESecond::Number, true);
    const float value = static_cast<float>(tolua_tonumber(L, 2, 0));
    return Write(L, [&] { CScriptFunction::WriteNumber(file, value); });
}

int tolua_WriteString(lua_State* L)
{
    void* file = CheckFile(L, "WriteString", ESecond::String, true);
    const char* text = tolua_tostring(L, 2, "");
    return Write(L, [&] { CScriptFunction::WriteString(file, text); });
}

int tolua_WriteTableHeader(lua_State* L)
{
    void* file = CheckFile(L, "WriteTableHeader", ESecond::None, true);
    return Write(L, [&] { CScriptFunction::WriteTableHeader(file); });
}
