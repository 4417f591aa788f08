#pragma once
// The in-game interface: the permanent interface that the engine keeps
// beside the screens' interfaces. Declared here with what the game's start
// calls of it (its reference size, the camera projection); its widgets, the
// inventory bar, the dialogue areas and its commands belong to the in-game
// interface and are not built yet: it shows nothing.
#include "game/GameModule.h"

class CMainInterface : public CModuleInterface
{
public:
    // The reference size the interface is designed for (1024 by 768).
    CMainInterface(int width, int height) : CModuleInterface(width, height) {}

    // Stores the screen size and points the engine's main camera at it:
    // projection centre (width / 2, height / 2), clip rectangle (0, 0) to
    // (width - 1, height - 1), field of view 0.4222222 pi (76 degrees) with
    // the viewport width, height, width, height.
    void InitCameraProjection(int width, int height);

    int m_ProjectionWidth = 0;
    int m_ProjectionHeight = 0;
};
