#pragma once
// The scene's per-frame protocol for the items that take the cursor, as the
// zone and sprite tests run it, and the log their Lua scene scripts keep.
#include "core/Core.h"
#include "core/Item.h"
#include "platform/Input.h"
#include "script/Lua40.h"

#include <initializer_list>
#include <string>
#include <vector>

// One frame over the items in update order: the cursor at (x, y), the left
// button down or up, the selected name emptied, each item updated at `time`
// moved on by `step`, the hovered name taking the selected one, the button's
// state becoming the previous one. The queued action notifications come
// back as "item:action:value2" and are dropped.
inline std::vector<std::string> SceneFrame(CCore& core, std::initializer_list<CItem*> items, i32 x, i32 y,
                                           bool down, u32& time, u32 step)
{
    CursorX = x;
    CursorY = y;
    core.m_MouseButtons[0] = down ? 1 : 0;
    core.m_SelectedZoneName.clear();
    for (CItem* item : items)
        item->Update(time += step);
    core.m_HoveredZoneName = core.m_SelectedZoneName;
    core.m_CursorSetThisFrame = 0;
    core.m_MouseButtons[3] = down ? 1 : 0;
    std::vector<std::string> out;
    for (const ActionNotifyRecord& r : core.m_ScriptManager.m_ActionQueue)
        out.push_back(r.itemName + ":" + r.actionName + ":" + std::to_string(r.value2));
    core.m_ScriptManager.m_ActionQueue.clear();
    return out;
}

// The scene script's global "calls", then emptied.
inline std::string TakeCalls(CCore& core)
{
    lua_State* L = core.m_ScriptManager.m_LuaState;
    lua_getglobal(L, "calls");
    std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setglobal(L, "calls");
    return out;
}
