#pragma once
// What the engine keeps on the scripts' behalf (the lines a script adds to a
// list box, the items and sounds it creates, a save hook's pending records)
// counts against the script state's memory cap beside the state's own heap:
// a script could otherwise make the engine hold gigabytes with a heap of a
// few megabytes (one 10 MB text added as 300 lines). Each holder keeps its
// bytes in a charge, given back when the holder goes; the script functions
// take the charge before they keep anything (Lua40Charge, script/Lua40.h)
// and refuse past the cap as the state refuses an allocation. A text the
// engine keeps is held as a CScriptText, which takes its own charge while a
// script function runs: the holder has nothing to remember.
//
// Header-only, so that the holders of any engine library can keep one.
// Main thread only.
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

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
    // A move hands the bytes over with what they were charged for.
    CScriptMemoryCharge(CScriptMemoryCharge&& other) noexcept : m_Bytes(other.m_Bytes) { other.m_Bytes = 0; }
    CScriptMemoryCharge& operator=(CScriptMemoryCharge&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            m_Bytes = other.m_Bytes;
            other.m_Bytes = 0;
        }
        return *this;
    }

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

// The decider of the script call under way: set by the bindings while the
// engine side of a script function runs (ScriptCallScope), null otherwise.
// What the engine keeps then, it keeps on that script's behalf.
inline ScriptChargeDecider g_ScriptCallCharger = nullptr;

class CScriptCallScope
{
public:
    explicit CScriptCallScope(ScriptChargeDecider decider) : m_Previous(g_ScriptCallCharger)
    {
        g_ScriptCallCharger = decider;
    }
    ~CScriptCallScope() { g_ScriptCallCharger = m_Previous; }
    CScriptCallScope(const CScriptCallScope&) = delete;
    CScriptCallScope& operator=(const CScriptCallScope&) = delete;

private:
    ScriptChargeDecider m_Previous;
};

// A text the engine keeps, charged to the scripts when a script function
// makes it: every holder of a text that a script can hand over (a name, a
// file name, a page's scripts) keeps it in this form, so that no holder has
// to remember the charge. Made or given a new value while a script call is
// under way, it takes its bytes (the text, its place in the holder) from the
// cap; past the cap it holds an empty text, is not Kept(), and the call then
// fails with Lua's memory error. Made outside a script call (the engine's
// own data) it is charged nothing, and a copy of a charged text made there
// is charged as its source was (never refused: the scripts' next allocation
// is). The charge goes back with the text.
class CScriptText
{
public:
    // What a kept text costs beside its characters: the string, and a
    // container's node or slot around it.
    static constexpr std::size_t kPlaceBytes = 64;

    CScriptText() = default;
    CScriptText(const char* text) { Assign(text ? std::string_view(text) : std::string_view()); }
    CScriptText(std::string_view text) { Assign(text); }
    CScriptText(const std::string& text) { Assign(text); }
    CScriptText(const CScriptText& other) { Copy(other); }
    CScriptText(CScriptText&& other) noexcept
        : m_Text(std::move(other.m_Text)), m_Charge(std::move(other.m_Charge)), m_Kept(other.m_Kept)
    {
        other.m_Text.clear();
    }
    CScriptText& operator=(const CScriptText& other)
    {
        if (this != &other)
            Copy(other);
        return *this;
    }
    CScriptText& operator=(CScriptText&& other) noexcept
    {
        if (this != &other)
        {
            m_Charge.Release();
            m_Text = std::move(other.m_Text);
            other.m_Text.clear();
            m_Charge = std::move(other.m_Charge);
            m_Kept = other.m_Kept;
        }
        return *this;
    }
    CScriptText& operator=(const char* text)
    {
        Assign(text ? std::string_view(text) : std::string_view());
        return *this;
    }
    CScriptText& operator=(std::string_view text)
    {
        Assign(text);
        return *this;
    }
    CScriptText& operator=(const std::string& text)
    {
        Assign(text);
        return *this;
    }

    const std::string& str() const { return m_Text; }
    operator const std::string&() const { return m_Text; }
    operator std::string_view() const { return m_Text; }
    const char* c_str() const { return m_Text.c_str(); }
    std::size_t size() const { return m_Text.size(); }
    bool empty() const { return m_Text.empty(); }
    void clear()
    {
        std::string().swap(m_Text);
        m_Charge.Release();
        m_Kept = true;
    }
    // False when the cap refused the last value (the text is empty).
    bool Kept() const { return m_Kept; }
    std::size_t ChargedBytes() const { return m_Charge.Bytes(); }

    // Against any text (another CScriptText too, as its view); ordered as
    // the texts are, so that a transparent container finds a kept name by
    // the text it is asked for.
    friend bool operator==(const CScriptText& a, std::string_view b) { return a.m_Text == b; }
    friend bool operator==(const CScriptText& a, const char* b) { return b && a.m_Text == b; }
    friend auto operator<=>(const CScriptText& a, std::string_view b) { return std::string_view(a.m_Text) <=> b; }

private:
    void Assign(std::string_view text)
    {
        m_Charge.Release();
        m_Kept = true;
        const ScriptChargeDecider decider = g_ScriptCallCharger;
        if (decider && !decider(m_Charge, Cost(text.size())))
        {
            std::string().swap(m_Text);
            m_Kept = false;
            return;
        }
        m_Text.assign(text.data(), text.size());
    }
    void Copy(const CScriptText& other)
    {
        if (g_ScriptCallCharger || other.m_Charge.Bytes() == 0)
        {
            Assign(other.m_Text);
            return;
        }
        m_Charge.Release();
        m_Text = other.m_Text;
        m_Kept = true;
        m_Charge.Take(Cost(m_Text.size()));
    }
    static std::size_t Cost(std::size_t length) { return length + 1 + kPlaceBytes; }

    std::string m_Text;
    CScriptMemoryCharge m_Charge;
    bool m_Kept = true;
};
