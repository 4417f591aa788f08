#pragma once
// One request of the core's queue: a type 0 to 8 and its text arguments, in
// the order given. Requests are copied by value into the queue and run at
// the start of the next frame. The texts a script asked with are its own
// (CScriptText) until the request has run.
#include "host/Types.h"
#include "script/ScriptMemory.h"

#include <initializer_list>
#include <string>
#include <vector>

enum : i32
{
    kCommandOpenModule = 0,
    kCommandCloseModule = 1,
    kCommandStartVideo = 2,
    kCommandCloseVideo = 3,
    kCommandLoadLevel = 4,
    kCommandSetCurLevel = 5,
    kCommandDestroyLevel = 6,
    kCommandDestroyAllLevels = 7,
    kCommandRecreateDisplay = 8,
};

class CEngineCommand
{
public:
    // A null text is taken as the empty text.
    CEngineCommand(i32 type, std::initializer_list<const char*> arguments = {}) : m_Type(type)
    {
        for (const char* text : arguments)
            m_Arguments.emplace_back(text ? text : "");
    }
    virtual ~CEngineCommand() = default;
    CEngineCommand(const CEngineCommand&) = default;
    CEngineCommand& operator=(const CEngineCommand&) = default;

    // The arguments as plain texts.
    std::vector<std::string> Arguments() const { return {m_Arguments.begin(), m_Arguments.end()}; }

    i32 m_Type;
    std::vector<CScriptText> m_Arguments;
};
