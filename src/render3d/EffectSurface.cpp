#include "render3d/EffectSurface.h"

bool CEffectSurface::Create(u32 value)
{
    Release();
    m_Value = value;
    m_Created = 1;
    return true;
}

void CEffectSurface::Release()
{
    m_Created = 0;
}

void CEffectSurface::Draw()
{
    if (!m_Created)
        return;
    // The overlay's display objects come with the 3D decor layer's surfaces;
    // until then the frame is left as it is.
}
