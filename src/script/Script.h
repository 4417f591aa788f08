#pragma once
// One loaded script of the script manager. Only what the engine core needs
// to hold and delete scripts is declared here; loading, running and the
// notifications belong to the scripting library.

class CScript
{
public:
    virtual ~CScript() = default;
};
