#pragma once
// The engine's exception family. Only the application object catches these
// by type; they carry a message (and, for DirectX failures, the result code).
#include "host/Win32Types.h"

#include <stdexcept>

namespace Halcyte
{
class CException : public std::runtime_error
{
public:
    explicit CException(const char* message) : std::runtime_error(message ? message : "") {}
};

class CDirectXException : public CException
{
public:
    CDirectXException(const char* message, HRESULT result) : CException(message), m_Result(result) {}
    HRESULT GetResult() const { return m_Result; }

private:
    HRESULT m_Result;
};

class CDirectDrawException : public CDirectXException
{
public:
    CDirectDrawException(const char* message, HRESULT result) : CDirectXException(message, result) {}
};

class CDirectInputException : public CDirectXException
{
public:
    CDirectInputException(const char* message, HRESULT result) : CDirectXException(message, result) {}
};

// The video player's failures; neither adds a field.
class CMovieException : public CException
{
public:
    explicit CMovieException(const char* message) : CException(message) {}
};

class CHnmMovieException : public CMovieException
{
public:
    explicit CHnmMovieException(const char* message) : CMovieException(message) {}
};
} // namespace Halcyte
