// The sound-playing fuzz targets have no sound output: the host's "real"
// sound system, which the engine's library takes when no other is installed,
// is the null one here, so that no audio device is opened. This definition
// takes the place of the host library's own (DirectSound.sdl.cpp), which is
// then not linked.
#include "host/DirectSound.null.h"

CHostSoundSystem& CreateRealHostSoundSystem()
{
    static CNullSoundSystem system;
    return system;
}
