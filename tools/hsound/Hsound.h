#pragma once
// hsound's commands. Each returns 0 on success, or 1 with one line naming
// the fault in `error` (no output file is left then).
#include "host/Types.h"

#include <string>
#include <vector>

// A WAV, APC or Ogg Vorbis file (told apart by its signature) decoded by the
// engine's own readers, written as a 16-bit PCM WAV at the source's rate and
// channel count (8-bit input is widened).
int HsoundDecode(const std::string& in, const std::string& out, std::string& error);
// A 16-bit PCM WAV coded as an APC file.
int HsoundEncodeApc(const std::string& in, const std::string& out, std::string& error);
// A 16-bit PCM WAV coded as an Ogg Vorbis file (VBR quality 0.4).
int HsoundEncodeOgg(const std::string& in, const std::string& out, std::string& error);

// For other tools: a WAV file's sound through the engine's WAV reader, as
// 16-bit samples (8-bit input widened), interleaved by channel. False with
// one line naming the fault.
bool HsoundReadWav(const std::string& in, u32& rate, u32& channels, std::vector<i16>& samples, std::string& error);
// 16-bit samples, interleaved, written as a PCM WAV file (through a temporary
// file, renamed).
bool HsoundWriteWav(const std::string& out, u32 rate, u32 channels, const std::vector<i16>& samples,
                    std::string& error);
