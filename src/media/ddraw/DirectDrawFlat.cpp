/*
 * Creates and destroys the manager for callers of the flat interface and holds the functions whose
 * bodies are not inline in the header. Control starts at DDM_Create, passes through one-line
 * forwards to the manager's members, and ends at DDM_Delete. No state is kept here, and a change
 * to these bodies reaches callers by relinking, without recompiling them.
 */
#include "media/ddraw/DirectDrawFlat.h"

#include <new>

DirectDrawManager* DDM_Create()
{
    // Running out of memory gives null instead of std::bad_alloc. Test the result before passing
    // it on, since the forwards dereference it.
    return new (std::nothrow) DirectDrawManager;
}

void DDM_Delete(DirectDrawManager* manager)
{
    delete manager; // the destructor closes an open manager
}

const char* DDM_GetVersionText(DirectDrawManager* manager)
{
    return manager->GetVersionText();
}

const u32* DDM_GetVersionNumbers(DirectDrawManager* manager)
{
    return manager->GetVersionNumbers();
}

IDirectDraw4* DDM_GetDirectDraw(DirectDrawManager* manager)
{
    return manager->GetDirectDraw();
}

HWND DDM_GetWindow(DirectDrawManager* manager)
{
    return manager->GetWindow();
}

void DDM_SetSubclassWindow(DirectDrawManager* manager, u32 on)
{
    manager->SetSubclassWindow(on);
}

u32 DDM_GetWaitVerticalBlank(DirectDrawManager* manager)
{
    return manager->GetWaitVerticalBlank();
}

void DDM_SetWaitVerticalBlank(DirectDrawManager* manager, u32 on)
{
    manager->SetWaitVerticalBlank(on);
}

u32 DDM_IsExclusive(DirectDrawManager* manager)
{
    return manager->IsExclusive();
}

u32 DDM_IsForcedModeChange(DirectDrawManager* manager)
{
    return manager->IsForcedModeChange();
}

IDirectDrawSurface4* DDM_GetBackSurface(DirectDrawManager* manager)
{
    return manager->GetBackSurface();
}

IDirectDrawSurface4* DDM_GetPrimarySurface(DirectDrawManager* manager)
{
    return manager->GetPrimarySurface();
}

u32 DDM_ClearSurfaceRecord(DirectDrawManager* manager, CDDSURFACE* record)
{
    return manager->ClearSurfaceRecord(record);
}

IDirectDrawSurface4* DDM_GetRecordSurface(DirectDrawManager*, CDDSURFACE* record)
{
    // The null test must come first, because the second half reads record->size. The manager is
    // unnamed and unused, so its value has no effect here.
    return record && record->size == kDDSurfaceRecordTag ? record->surface : nullptr;
}

u32 DDM_IsApplicationActive(DirectDrawManager* manager)
{
    return manager->IsApplicationActive();
}

u32 DDM_IsOpen(DirectDrawManager* manager)
{
    return manager->IsOpen();
}

i32 DDM_GetCurrentDevice(DirectDrawManager* manager)
{
    return manager->GetCurrentDevice();
}
