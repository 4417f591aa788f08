#pragma once
// A scene of a decor, as far as the engine core finds items in it: the built
// sprite worlds, the view item and the other items. Reading, building,
// activation, updating and drawing come with the scene work; the variants
// supply the scriptable object's operations.
#include "core/ScriptObject.h"

#include <map>
#include <string>
#include <vector>

class CDecor;
class CItem;
class CSpwItem;

class CScene : public CScriptObject
{
public:
    // The first sprite world of that name, else the view item when it has
    // the name, else the first other item of that name; views are not
    // found. Names compare exactly.
    CItem* FindItemPtr(const char* name) const;

    std::vector<CSpwItem*> m_SpriteWorlds; // not owned
    std::vector<CItem*> m_OtherItems;      // not owned
    std::map<std::string, CItem*> m_Views; // not owned
    u32 m_Type = 0;
    CDecor* m_Decor = nullptr;
    CItem* m_ViewItem = nullptr; // not owned
    u8 m_Active = 0;
};
