#pragma once
// The APC sound codec: 16-bit PCM, mono or stereo, coded as IMA ADPCM at four
// bits per sample behind a 32-byte header. Plain functions returning one of
// the codes below (0 on success); all but Adpcm_Init answer
// kAdpcmNotInitialised until Adpcm_Init(kAdpcmVersion) has run.
//
// File (little-endian):
//   0  8  "VELK_APC"        8  4  "1.20" (no terminator)
//  12  4  frames (samples per channel)
//  16  4  samples per second
//  20  4  initial predictor, left or only channel (the first sample)
//  24  4  initial predictor, right channel (0 for mono)
//  28  4  flags: bit 0 stereo
//  32     one 4-bit code per sample, the first of each byte in the high
//         nibble; a stereo byte holds one frame (left high, right low); a mono
//         file with an odd number of frames ends with a zero low nibble.
#include "host/Types.h"

constexpr u32 kAdpcmVersion = 182;
constexpr u32 kApcHeaderSize = 32;

enum : int
{
    kAdpcmOk = 0,
    kAdpcmWrongVersion = 1,
    kAdpcmNotInitialised = 2,
    kAdpcmPcmSizeOdd = 3,
    kAdpcmPcmSizeZero = 4,
    kAdpcmPcmSizeNull = 5,
    kAdpcmPcmBufNull = 6,
    kAdpcmFrequencyNull = 7,
    kAdpcmAdpcmSizeZero = 8,
    kAdpcmAdpcmSizeNull = 9,
    kAdpcmAdpcmBufNull = 10,
    kAdpcmStereoNull = 11,
    kAdpcmStreamNull = 12,
    kAdpcmNotApc = 13,
    kAdpcmBadVersion = 14,
    kAdpcmUnknownCode = 15,
    kAdpcmOutStrNull = 16,
};

// The decoder's state between blocks.
struct ApcStreamState
{
    u32 stereo;
    const u8* data; // the next ADPCM byte
    u32 phase;
    u32 samplesPerSecond;
    u32 frames;
    u32 framesLeft;
    i32 leftPredictor, rightPredictor;
    i32 leftIndex, rightIndex;
    i32 leftStep, rightStep;
    u8 pending; // the byte whose low nibble comes next
};

// The encoder's state between Adpcm_EncodeInit and Adpcm_EncodeStream.
struct ApcEncodeState
{
    u32 stereo;
    u8* out; // the next output byte
    u32 phase;
    u32 samplesPerSecond;
    u32 framesLeft;
    i32 leftDifference, rightDifference;
    i32 leftPredictor, rightPredictor;
    i32 leftIndex, rightIndex;
    i32 leftStep, rightStep;
    u8 leftCode, rightCode, pending;
};

int Adpcm_Init(u32 version);
// The bytes to reserve for a whole file of `pcmBytes` of samples.
int Adpcm_GetEncodedSize(u32 pcmBytes, u32* adpcmBytes, bool stereo);
int Adpcm_Encode(const i16* pcm, u32 pcmBytes, u8* adpcm, u32 adpcmBytes, u32 samplesPerSecond, bool stereo);
int Adpcm_EncodeInit(ApcEncodeState* state, const i16* pcm, u32 pcmBytes, u8* adpcm, u32 samplesPerSecond,
                     bool stereo);
// Codes every frame left from `pcm` (which must hold them all).
int Adpcm_EncodeStream(ApcEncodeState* state, const i16* pcm);
int Adpcm_GetInfo(const u8* header, u32* pcmBytes, u32* samplesPerSecond, u32* stereo);
int Adpcm_DecodeInit(const u8* header, ApcStreamState* state);
// Decodes up to `wanted` frames at *out and moves *out past them; `missing`
// (when given) receives the frames asked for beyond the end.
int Adpcm_DecodeBlock(i16** out, ApcStreamState* state, u32 wanted, u32* missing);
// Decodes a whole file in memory without checking its magic or version; the
// caller has checked that the file holds the data its header announces.
int Adpcm_Decode(const u8* file, i16* pcm);
// "Adpcm Error : " and the code's text, into a buffer of at least 257 bytes.
int Adpcm_GetErrorText(int code, char* out);
