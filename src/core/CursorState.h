#pragma once
// The cursor's visibility flags, a member of the engine core.
#include "host/Types.h"

class CCursorState
{
public:
    virtual ~CCursorState() = default;

    void SetVisible(bool visible)
    {
        m_Visible = visible ? 1 : 0;
        m_Changed = 1;
    }
    void SetHidden(bool hidden) { m_Hidden = hidden ? 1 : 0; }
    void ClearChanged() { m_Changed = 0; }

    u8 m_Changed = 0;
    u8 m_Visible = 1;
    u8 m_Hidden = 0;
};
