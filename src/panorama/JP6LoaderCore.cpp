// The engine's panorama items make their loaders over the core's file
// manager. Kept apart so that the data tools, which bring their own file
// manager, do not pull the core in.
#include "core/Core.h"
#include "panorama/JP6Loader.h"

CJP6Loader::CJP6Loader() : CJP6Loader(&CCore::GetInstance()->m_FileManager) {}
