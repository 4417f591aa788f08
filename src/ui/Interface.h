#pragma once
// The base class of every screen interface and of the in-game interface.
// Declared here with what the engine core calls and reads of it; widgets,
// mouse events, hints, the inventory and the message box belong to the
// interface toolkit.
#include "core/ScriptObject.h"

class CInterface : public CScriptObject
{
public:
    // The size the interface is designed for.
    CInterface(int width, int height) : m_InterfaceWidth(width), m_InterfaceHeight(height) {}

    // The core's end-of-frame notice: true after a complete frame, false
    // after one that a stage stopped. Nothing in the base.
    virtual void OnFrameEnd(bool complete) { (void)complete; }
    // Whether the widget being dragged, if any, follows the mouse; the core
    // passes the cursor's visibility when it shows or hides the cursor and
    // when it makes the interface current.
    virtual void SetDraggedFollowMouse(bool follow) = 0;

    u8 m_MessageBoxOpen = 0;
    u8 m_Subtitles = 1;
    int m_InterfaceWidth;
    int m_InterfaceHeight;
};
