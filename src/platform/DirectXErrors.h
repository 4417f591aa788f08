#pragma once
// The names of DirectDraw, Direct3D and DirectInput results, and the two
// reporters through which every failed DirectX call of the platform layer
// leaves: they name the result and raise the engine's exception.
#include "host/Win32Types.h"
#include "platform/Exception.h"

#include <cstddef>

struct DirectXErrorName
{
    HRESULT result;
    const char* name;
};

// The tables in their fixed order: 190 DirectDraw and Direct3D rows, 29
// DirectInput rows. Some values appear under several names.
extern const DirectXErrorName DirectDrawErrorTable[];
extern const std::size_t DirectDrawErrorCount;
extern const DirectXErrorName DirectInputErrorTable[];
extern const std::size_t DirectInputErrorCount;

// The last row of a table with that value, or null: the name the reporters
// use.
const char* FindDirectDrawErrorName(HRESULT result);
const char* FindDirectInputErrorName(HRESULT result);

// Raise Halcyte::CDirectDrawException and Halcyte::CDirectInputException
// with "Direct Draw (<name>) : <context>\n" and "Direct Input (<name>) :
// <context>\n" and the result. A result in no table gives an empty message.
// Each formats into a buffer of 1,024 characters of its own.
[[noreturn]] void ReportDirectDrawError(const char* context, HRESULT result);
[[noreturn]] void ReportDirectInputError(const char* context, HRESULT result);
