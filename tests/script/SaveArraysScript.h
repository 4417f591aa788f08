#pragma once
// A savearrays-style pair of Lua 4.0 functions, as a game writes them: a
// table is "t", its pair count, then each key and value; numbers and texts
// are their records. Shared by the tests and the fuzz target.
inline constexpr const char* kSaveArraysScript = R"(
function SaveValue(f, v)
  if type(v) == "table" then
    WriteTableHeader(f)
    local n = 0
    for k, x in v do n = n + 1 end
    WriteNumber(f, n)
    for k, x in v do SaveValue(f, k) SaveValue(f, x) end
  elseif type(v) == "number" then WriteNumber(f, v)
  else WriteString(f, v) end
end
function SaveGlobalArray(f, name) WriteString(f, name) SaveValue(f, getglobal(name)) end
function LoadValue(f)
  local t = ReadType(f)
  if t == "n" then return ReadNumber(f)
  elseif t == "s" then return ReadString(f)
  elseif t == "t" then
    local r = {}
    local n = LoadValue(f)
    local i = 1
    while i <= n do local k = LoadValue(f) r[k] = LoadValue(f) i = i + 1 end
    return r
  end
end
function LoadGlobalArray(f) ReadType(f) local name = ReadString(f) setglobal(name, LoadValue(f)) end
)";
