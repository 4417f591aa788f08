#pragma once
// Ogg Vorbis files through libvorbisenc: the one encoder of the tree, for
// hsound encode-ogg, the sample game's music and the sound readers' tests.
#include "host/Types.h"

#include <functional>
#include <string>

// The sample of `channel` at `frame`, from -1 to 1.
using OggSampleSource = std::function<float(u32 frame, int channel)>;

// `frames` frames of `channels` channels at `rate` Hz, coded at the VBR
// `quality` (-0.1 to 1), as the bytes of an Ogg Vorbis file; empty when the
// encoder refuses the format.
std::string EncodeOggVorbis(u32 frames, u32 rate, int channels, float quality, const OggSampleSource& sample);
