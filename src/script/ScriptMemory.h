#pragma once
// What the engine keeps on the scripts' behalf (the lines a script adds to a
// list box, the items and sounds it creates, a save hook's pending records)
// counts against the script state's memory cap beside the state's own heap:
// a script could otherwise make the engine hold gigabytes with a heap of a
// few megabytes (one 10 MB text added as 300 lines). Each holder keeps its
// bytes in a charge, given back when the holder goes; the script functions
// take the charge before they keep anything (Lua40Charge, script/Lua40.h)
// and refuse past the cap as the state refuses an allocation.
//
// Header-only, so that the holders of any engine library can keep one.
// Main thread only.
#include <cstddef>

// Everything charged now, process-wide, in bytes.
inline std::size_t g_ScriptEngineBytes = 0;

class CScriptMemoryCharge
{
public:
    CScriptMemoryCharge() = default;
    ~CScriptMemoryCharge() { Release(); }
    // A copy of a holder keeps nothing of its source's charge.
    CScriptMemoryCharge(const CScriptMemoryCharge&) {}
    CScriptMemoryCharge& operator=(const CScriptMemoryCharge&) { return *this; }

    // Adds bytes already allowed (Lua40Charge decides).
    void Take(std::size_t bytes)
    {
        m_Bytes += bytes;
        g_ScriptEngineBytes += bytes;
    }
    // Gives back `bytes` of it (a holder that kept less than it was charged).
    void Release(std::size_t bytes)
    {
        bytes = bytes < m_Bytes ? bytes : m_Bytes;
        m_Bytes -= bytes;
        g_ScriptEngineBytes -= bytes;
    }
    // Gives everything back.
    void Release()
    {
        g_ScriptEngineBytes -= m_Bytes;
        m_Bytes = 0;
    }
    std::size_t Bytes() const { return m_Bytes; }

private:
    std::size_t m_Bytes = 0;
};

// Decides a charge that a holder outside the script functions takes later
// in its life (a stream, at each play): the script function that made the
// holder gives it one (Lua40Charge on the scripts' state). True when the
// bytes were added to the charge, false when the cap refused them.
using ScriptChargeDecider = bool (*)(CScriptMemoryCharge& charge, std::size_t bytes);
