#include "core/Scene.h"

#include "panorama/SpwItem.h"

CItem* CScene::FindItemPtr(const char* name) const
{
    const std::string wanted = name ? name : "";
    for (CSpwItem* item : m_SpriteWorlds)
        if (item && item->GetName() == wanted)
            return item;
    if (m_ViewItem && m_ViewItem->GetName() == wanted)
        return m_ViewItem;
    for (CItem* item : m_OtherItems)
        if (item && item->GetName() == wanted)
            return item;
    return nullptr;
}
