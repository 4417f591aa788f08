#pragma once
// The few Win32 names the engine is written against. Only what the engine uses.
#include "host/Types.h"

using DWORD = u32;
using UINT = u32;
using BOOL = i32;
using LONG = i32;
using BYTE = u8;
using WORD = u16;
using HRESULT = i32;
using LPSTR = char*;
using LPCSTR = const char*;
using HANDLE = void*;
using HINSTANCE = void*;
using HMODULE = void*;
using HWND = void*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr DWORD MAX_PATH = 260;
constexpr int SW_SHOWNORMAL = 1;

union LARGE_INTEGER {
    struct
    {
        DWORD LowPart;
        LONG HighPart;
    } u;
    i64 QuadPart;
};

// Win32 rectangle: right and bottom exclusive.
struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
