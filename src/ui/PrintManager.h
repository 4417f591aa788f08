#pragma once
// The print manager of the encyclopedia. Declared here with what the engine
// core calls of it; opening the printer and printing belong to the interface
// toolkit. A manager that never opened a printer has nothing to close.
#include "host/Types.h"

class CPrintManager
{
public:
    virtual ~CPrintManager() { Destroy(); }

    // Closes the printer and its device context; always true.
    bool Destroy()
    {
        m_Printer = nullptr;
        m_DeviceContext = nullptr;
        return true;
    }

    void* m_Printer = nullptr;
    void* m_DeviceContext = nullptr;
    i32 m_Quality = -3; // medium
    u8 m_Landscape = 0;
    u8 m_Monochrome = 0;
};
