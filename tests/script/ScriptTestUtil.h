#pragma once
// The fixture of the scripting tests: the core tests' fixture (null host,
// fresh folder, captured trace) with a plain core whose file manager reads
// loose files from that folder (direct mode), and helpers that write
// scripts and run Lua text in the manager's state.
#include "core/CoreTestUtil.h"
#include "script/Lua40.h"
#include "script/ScriptManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <string>
#include <unistd.h>

class ScriptTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        core = CCore::GetInstance();
        core->m_FileManager.SetRootPath(Folder().c_str());
        // Direct mode: every name is a loose file under the root.
        core->m_DevMode = 1;
        core->m_FileManager.ReadInstallDescription(nullptr);
        core->m_DevMode = 0;
        manager = &core->m_ScriptManager;
    }

    void Write(const std::string& relative, const std::string& content)
    {
        std::filesystem::path full = root / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        HostClearPathCache();
    }
    // A loose game file where the file manager finds it.
    void WriteScript(const std::string& relative, const std::string& content)
    {
        Write("CMN/CMN/" + relative, content);
    }
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(root / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Opens the state with no start script.
    void Open() { ASSERT_TRUE(manager->Create(nullptr)); }
    // Runs Lua 4.0 text; true when it ran without error.
    bool Run(const std::string& text) { return lua_dostring(manager->m_LuaState, text.c_str()) == 0; }
    // The global as Lua 4.0 writes it: a text as it is, a number with 16
    // digits, "nil", "true" or "false", the type name for anything else. (The script
    // API's tostring takes numbers only.)
    std::string Global(const char* name)
    {
        lua_State* L = manager->m_LuaState;
        lua_getglobal(L, name);
        std::string out;
        if (lua_isnil(L, -1))
            out = "nil";
        else if (lua_type(L, -1) == LUA_TNUMBER)
        {
            char text[64];
            std::snprintf(text, sizeof text, "%.16g", lua_tonumber(L, -1));
            out = text;
        }
        else if (lua_type(L, -1) == LUA_TSTRING)
            out = lua_tostring(L, -1);
        else if (lua_type(L, -1) == LUA_TBOOLEAN)
            out = lua_toboolean(L, -1) ? "true" : "false";
        else
            out = lua_typename(L, lua_type(L, -1));
        lua_pop(L, 1);
        return out;
    }
    // Loads a script under a fresh handle (not initialised); -1 on failure.
    i32 Load(const char* path)
    {
        const i32 handle = static_cast<i32>(CScriptManager::NewScriptHandle());
        return manager->CreateScript(nullptr, handle, path) ? handle : -1;
    }

    CCore* core = nullptr;
    CScriptManager* manager = nullptr;
};
