#pragma once
// The DirectDraw drivers of the machine, the DirectDraw object of the chosen
// one and its display modes. No instance: the state is process-wide.
#include "platform/DirectX.h"

// The DirectDraw object of the current driver; null before the first
// CDirectDraw::Driver and after CDirectDraw::Release.
extern IDirectDraw4* DirectDrawObject;

class CDirectDraw
{
public:
    using Iterator = std::list<DirectDrawDriverInfo>::iterator;

    // The first driver of DriverList; the first call lists the drivers (each
    // one that DirectDraw can create, with its capabilities).
    static Iterator DriverBegin();
    static Iterator DriverEnd();
    // Makes the driver current: shuts DirectX down (the display's surfaces
    // included), creates the driver's DirectDraw object, lists its display
    // modes (one record per mode and refresh rate) and brings up Direct3D.
    // A failure to create the object raises Halcyte::CDirectDrawException
    // with "CDirectDraw::Driver".
    static void Driver(const DirectDrawDriverInfo& driver);
    static const DirectDrawDriverInfo* GetCurrentDriver();
    // Releases the DirectDraw object (the current driver stays).
    static void Release();
    // Forgets the driver list and the current driver, so that the next
    // DriverBegin lists the drivers again: for tests.
    static void ResetDrivers();
};
