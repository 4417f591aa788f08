#pragma once
// Tiny Ogg Vorbis files made with libvorbisenc, for the readers' tests.
#include "hsound/OggEncoder.h"

#include <cmath>
#include <string>

inline std::string EncodeOgg(u32 frames, u32 rate, int channels)
{
    return EncodeOggVorbis(frames, rate, channels, 0.1f, [](u32 frame, int c) {
        return 0.5f * std::sin(static_cast<float>(frame) * (0.05f + 0.02f * static_cast<float>(c)));
    });
}
