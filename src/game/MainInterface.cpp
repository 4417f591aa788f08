#include "game/MainInterface.h"

#include "core/Core.h"
#include "graphics/Rect.h"

void CMainInterface::InitCameraProjection(int width, int height)
{
    m_ProjectionWidth = width;
    m_ProjectionHeight = height;
    CCore* core = CCore::PeekInstance();
    if (!core)
        return;
    const float centre[2] = {static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f};
    core->m_ScreenCamera.SetProjectionCenter(centre);
    const CRect clip(0, 0, width - 1, height - 1);
    core->m_ScreenCamera.SetClipRect(&clip);
    core->m_ScreenCamera.SetFieldOfView(3.14159265f * 0.4222222f, width, height, width, height);
}
