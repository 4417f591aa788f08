#pragma once
// The look-ups of the item script functions: an item of the asked class or
// null, so that no function works on an item of another kind.
#include "core/Core.h"
#include "core/Item.h"

namespace ScriptItems
{
// The run-time item of that name (case ignored) when it is a T.
template <typename T = CItem> T* RunTime(const char* name)
{
    CCore* core = CCore::PeekInstance();
    return core ? dynamic_cast<T*>(core->FindItemPtr(name)) : nullptr;
}

// The run-time item, else the current scene's item of that name, when it is a T.
template <typename T = CItem> T* Anywhere(const char* name)
{
    CCore* core = CCore::PeekInstance();
    return core ? dynamic_cast<T*>(core->GetItemPtr(name)) : nullptr;
}
} // namespace ScriptItems
