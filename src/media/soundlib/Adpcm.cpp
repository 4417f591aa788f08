/*
 * Converts between 16-bit PCM and the 4-bit APC format. Encoding runs from Adpcm_EncodeInit, which
 * writes the header and seeds each channel's predictor, to Adpcm_EncodeStream, and Adpcm_Encode
 * chains the two; decoding builds a state from the header and then turns nibbles back into
 * samples, whole or in blocks. Both directions rebuild samples with the same Dequantize and step
 * tables, so the encoder tracks exactly what a decoder will produce. A process-wide flag set by
 * Adpcm_Init gates the other public functions.
 */
#include "media/soundlib/Adpcm.h"

#include "host/ByteOrder.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
// Nothing here clears it again: a later Adpcm_Init with a wrong version returns an error but
// leaves the library usable.
std::atomic<bool> s_Initialised{false};

// Indexed 0 to 88. Files store only codes, not steps, so changing an entry changes how existing
// files sound.
constexpr i32 kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Picked by the code's low three bits, its magnitude: 0 to 3 shrink the step by one index, 4 to 7
// enlarge it by 2 to 8, so the step follows quiet and loud passages.
constexpr i32 kIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
// The next code toward smaller values, and toward larger ones: where a code
// would carry the predictor out of 16 bits, the encoder steps it back.
constexpr u8 kTowardSmaller[16] = {9, 0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 15};
// From 15 the walk goes down to 9, crosses to 0 and climbs to 7, where it stays; 8 goes straight
// to 1.
constexpr u8 kTowardLarger[16] = {1, 2, 3, 4, 5, 6, 7, 7, 1, 0, 9, 10, 11, 12, 13, 14};

// Indexed by the kAdpcm codes, so the order must follow the enum, 0 to 16.
const char* const kTexts[17] = {
    "The request completed successfully.",
    "Wrong Adpcm library version.",
    "You must call Adpcm_Init() first.",
    "PcmSize parameter must be even (Pcm samples are 16 bits).",
    "PcmSize parameter must not be 0.",
    "PcmSize parameter must not be NULL.",
    "PcmBuf parameter must not be NULL.",
    "Frequency parameter must not be NULL.",
    "AdpcmSize parameter must not be 0.",
    "AdpcmSize parameter must not be NULL.",
    "AdpcmBuf parameter must not be NULL.",
    "fStereo parameter must not be NULL.",
    "StreamDatas parameter must not be NULL.",
    "File is not a valid APC file.",
    "Invalid APC file version.",
    "Unknown ErrorCode parameter",
    "szOutStr parameter must not be NULL.",
};

// Adds step/8, plus step, step/2 and step/4 for bits 2, 1 and 0; bit 3 is the sign. With step 16,
// code 5 gives 2 + 16 + 4 = 22 and code 13 gives -22. The step/8 term puts the result near the
// middle of the range that the code covers.
i32 Dequantize(i32 step, u32 code)
{
    i32 diff = step >> 3;
    if (code & 4)
        diff += step;
    if (code & 2)
        diff += step >> 1;
    if (code & 1)
        diff += step >> 2;
    return (code & 8) ? -diff : diff;
}

// One decoded sample. The predictor is added without clamping, in unsigned
// arithmetic (the low 16 bits are the sample), as the encoder keeps it in
// range.
i16 DecodeSample(u32 code, i32& predictor, i32& index, i32& step)
{
    predictor = static_cast<i32>(static_cast<u32>(predictor) + static_cast<u32>(Dequantize(step, code)));
    index += kIndexAdjust[code & 7];
    // Keeps the kSteps lookup in range. The new step serves the next sample; this one used the old
    // step.
    if (index < 0)
        index = 0;
    if (index > 88)
        index = 88;
    step = kSteps[index];
    return static_cast<i16>(static_cast<u16>(static_cast<u32>(predictor)));
}

// The inverse of Dequantize, by successive subtraction: with step 16, d = 20 takes bit 2 and
// leaves 4, fails 4 >= 8, then takes bit 0, giving code 5, which decodes to 22.
u8 AdpcmQuantize(i32 d, i32 step)
{
    u8 code = 0;
    if (d < 0)
    {
        code = 8;
        d = -d;
    }
    if (d >= step)
    {
        code |= 4;
        d -= step;
    }
    if (d >= step >> 1)
    {
        code |= 2;
        d -= step >> 1;
    }
    if (d >= step >> 2)
        code |= 1;
    return code;
}

// Codes one sample, then moves predictor, index and step just as DecodeSample will. The next
// difference is thus taken from the decoded value, not the true one, and rounding errors do not
// build up.
u8 EncodeSample(i32 x, i32& predictor, i32& index, i32& step, i32& difference)
{
    i32 d = x - predictor;
    if (d > 32767)
        d = 32767;
    if (d < -32768)
        d = -32768;
    difference = d;
    u8 code = AdpcmQuantize(d, step);
    i32 next = predictor + Dequantize(step, code);
    // The decoder does not clamp, so no code may leave 16 bits. With predictor 32750, step 16 and
    // x 32767, code 4 would reach 32768; code 3 gives 32750 + 14 = 32764.
    while (next >= 32768)
    {
        code = kTowardSmaller[code];
        next = predictor + Dequantize(step, code);
    }
    while (next < -32768)
    {
        code = kTowardLarger[code];
        next = predictor + Dequantize(step, code);
    }
    predictor = next;
    index += kIndexAdjust[code & 7];
    if (index < 0)
        index = 0;
    if (index > 88)
        index = 88;
    step = kSteps[index];
    return code;
}

// A negative predictor is stored as its 32-bit two's complement pattern, which StateOf casts back
// to signed.
void WriteHeader(u8* out, u32 frames, u32 rate, i32 left, i32 right, bool stereo)
{
    std::memcpy(out, "VELK_APC", 8);
    std::memcpy(out + 8, "1.20", 4);
    StoreLe32(out + 12, frames);
    StoreLe32(out + 16, rate);
    StoreLe32(out + 20, static_cast<u32>(left));
    StoreLe32(out + 24, static_cast<u32>(right));
    StoreLe32(out + 28, stereo ? 1 : 0);
}

// The decoder's state at the start of a file's data.
ApcStreamState StateOf(const u8* header, bool stereo)
{
    ApcStreamState s{};
    s.stereo = stereo ? 1 : 0;
    s.data = header + kApcHeaderSize;
    s.samplesPerSecond = LoadLe32(header + 16);
    s.frames = s.framesLeft = LoadLe32(header + 12);
    s.leftPredictor = static_cast<i32>(LoadLe32(header + 20));
    s.rightPredictor = static_cast<i32>(LoadLe32(header + 24));
    s.leftStep = s.rightStep = kSteps[0];
    return s;
}

int CheckHeader(const u8* header)
{
    if (std::memcmp(header, "VELK_APC", 8) != 0)
        return kAdpcmNotApc;
    if (std::memcmp(header + 8, "1.20", 4) != 0)
        return kAdpcmBadVersion;
    return kAdpcmOk;
}

// Codes `frames` frames into the state's output.
void EncodeFrames(ApcEncodeState& s, const i16* pcm, u32 frames)
{
    for (u32 f = 0; f < frames; ++f)
    {
        if (s.stereo)
        {
            s.leftCode = EncodeSample(pcm[2 * f], s.leftPredictor, s.leftIndex, s.leftStep, s.leftDifference);
            s.rightCode = EncodeSample(pcm[2 * f + 1], s.rightPredictor, s.rightIndex, s.rightStep, s.rightDifference);
            *s.out++ = static_cast<u8>((s.leftCode << 4) | s.rightCode);
            continue;
        }
        s.leftCode = EncodeSample(pcm[f], s.leftPredictor, s.leftIndex, s.leftStep, s.leftDifference);
        // Phase 1 means a high nibble waits in pending, phase 0 that the byte is complete. Three
        // mono codes A, B, C give the bytes AB and C0.
        s.phase ^= 1;
        if (s.phase)
            s.pending = static_cast<u8>(s.leftCode << 4);
        else
            *s.out++ = static_cast<u8>(s.pending | s.leftCode);
    }
    s.framesLeft -= frames;
    if (!s.stereo && s.phase)
    {
        // The last high nibble goes out with a zero low nibble.
        *s.out++ = s.pending;
        s.phase = 0;
        s.pending = 0;
    }
}
} // namespace

int Adpcm_Init(u32 version)
{
    if (version != kAdpcmVersion)
        return kAdpcmWrongVersion;
    s_Initialised = true;
    return kAdpcmOk;
}

// A 4-bit code per 16-bit sample makes a quarter of the input; 33 is the header plus one byte for
// an odd last nibble. Six mono bytes are 3 samples in 2 code bytes: 6 / 4 + 33 = 34.
int Adpcm_GetEncodedSize(u32 pcmBytes, u32* adpcmBytes, bool stereo)
{
    if (!s_Initialised)
        return kAdpcmNotInitialised;
    if (pcmBytes == 0)
        return kAdpcmPcmSizeZero;
    if (stereo && pcmBytes % 4 != 0)
        return kAdpcmPcmSizeOdd;
    if (!adpcmBytes)
        return kAdpcmAdpcmSizeNull;
    *adpcmBytes = pcmBytes / 4 + 33;
    return kAdpcmOk;
}

int Adpcm_EncodeInit(ApcEncodeState* state, const i16* pcm, u32 pcmBytes, u8* adpcm, u32 samplesPerSecond,
                     bool stereo)
{
    if (!s_Initialised)
        return kAdpcmNotInitialised;
    if (!state)
        return kAdpcmStreamNull;
    if (!pcm)
        return kAdpcmPcmBufNull;
    if (pcmBytes == 0)
        return kAdpcmPcmSizeZero;
    if (!adpcm)
        return kAdpcmAdpcmBufNull;
    if (stereo && pcmBytes % 4 != 0)
        return kAdpcmPcmSizeOdd;
    const u32 frames = pcmBytes / (stereo ? 4 : 2);
    ApcEncodeState s{};
    s.stereo = stereo ? 1 : 0;
    s.out = adpcm + kApcHeaderSize;
    s.samplesPerSecond = samplesPerSecond;
    s.framesLeft = frames;
    // The first sample of each channel is the initial predictor, so the
    // first code of each channel codes a difference of 0.
    s.leftPredictor = frames ? pcm[0] : 0;
    s.rightPredictor = stereo && frames ? pcm[1] : 0;
    s.leftStep = s.rightStep = kSteps[0];
    WriteHeader(adpcm, frames, samplesPerSecond, s.leftPredictor, s.rightPredictor, stereo);
    *state = s;
    return kAdpcmOk;
}

int Adpcm_EncodeStream(ApcEncodeState* state, const i16* pcm)
{
    if (!s_Initialised)
        return kAdpcmNotInitialised;
    if (!state)
        return kAdpcmStreamNull;
    if (!pcm)
        return kAdpcmPcmBufNull;
    if (state->framesLeft == 0)
        return kAdpcmOk; // nothing left to code: nothing written
    EncodeFrames(*state, pcm, state->framesLeft);
    return kAdpcmOk;
}

int Adpcm_Encode(const i16* pcm, u32 pcmBytes, u8* adpcm, u32 adpcmBytes, u32 samplesPerSecond, bool stereo)
{
    if (!s_Initialised)
        return kAdpcmNotInitialised;
    if (!pcm)
        return kAdpcmPcmBufNull;
    if (pcmBytes == 0)
        return kAdpcmPcmSizeZero;
    if (!adpcm)
        return kAdpcmAdpcmBufNull;
    // The size must equal Adpcm_GetEncodedSize's answer exactly; a larger buffer is refused too.
    if (adpcmBytes == 0 || adpcmBytes != pcmBytes / 4 + 33)
        return kAdpcmAdpcmSizeZero;
    if (stereo && pcmBytes % 4 != 0)
        return kAdpcmPcmSizeOdd;
    ApcEncodeState state;
    // Its result can be ignored: the checks above cover each of its failure cases.
    Adpcm_EncodeInit(&state, pcm, pcmBytes, adpcm, samplesPerSecond, stereo);
    return Adpcm_EncodeStream(&state, pcm);
}

// Outputs are written only once the header has passed. The byte count is frames times 2 or 4, so
// 1000 stereo frames report 4000.
int Adpcm_GetInfo(const u8* header, u32* pcmBytes, u32* samplesPerSecond, u32* stereo)
{
    if (!s_Initialised)
        return kAdpcmNotInitialised;
    if (!header)
        return kAdpcmAdpcmBufNull;
    if (!pcmBytes)
        return kAdpcmPcmSizeNull;
    if (!samplesPerSecond)
        return kAdpcmFrequencyNull;
    if (!stereo)
        return kAdpcmStereoNull;
    if (const int check = CheckHeader(header); check != kAdpcmOk)
        return check;
    *stereo = LoadLe32(header + 28) & 1;
    *samplesPerSecond = LoadLe32(header + 16);
    *pcmBytes = LoadLe32(header + 12) * (*stereo ? 4 : 2);
    return kAdpcmOk;
}

// The state points into the caller's memory just past the header, so that memory must stay until
// the last block is decoded.
int Adpcm_DecodeInit(const u8* header, ApcStreamState* state)
{
    if (!s_Initialised)
        return kAdpcmNotInitialised;
    if (!header)
        return kAdpcmAdpcmBufNull;
    if (!state)
        return kAdpcmStreamNull;
    if (const int check = CheckHeader(header); check != kAdpcmOk)
        return check;
    *state = StateOf(header, (LoadLe32(header + 28) & 1) != 0);
    return kAdpcmOk;
}

namespace
{
// Phase and pending persist in the state, so a mono block may end in mid-byte: after 3 frames the
// next call starts with the low nibble. A stereo frame flips phase twice and so starts on a fresh
// byte.
void DecodeFrames(ApcStreamState& s, i16* out, u32 frames)
{
    for (u32 f = 0; f < frames; ++f)
    {
        s.phase ^= 1;
        u32 code;
        if (s.phase)
        {
            s.pending = *s.data++;
            code = s.pending >> 4;
        }
        else
            code = s.pending & 0xF;
        if (!s.stereo)
        {
            *out++ = DecodeSample(code, s.leftPredictor, s.leftIndex, s.leftStep);
            continue;
        }
        *out++ = DecodeSample(code, s.leftPredictor, s.leftIndex, s.leftStep);
        s.phase ^= 1;
        const u32 right = s.phase ? ((s.pending = *s.data++) >> 4) : (s.pending & 0xFu);
        *out++ = DecodeSample(right, s.rightPredictor, s.rightIndex, s.rightStep);
    }
}
} // namespace

int Adpcm_DecodeBlock(i16** out, ApcStreamState* state, u32 wanted, u32* missing)
{
    if (!s_Initialised)
        return kAdpcmNotInitialised;
    if (!out || !*out)
        return kAdpcmPcmSizeZero;
    if (!state)
        return kAdpcmAdpcmBufNull;
    // With 100 frames left and 256 wanted, n is 100 and missing becomes 156.
    const u32 n = wanted < state->framesLeft ? wanted : state->framesLeft;
    if (missing)
        *missing = wanted - n;
    if (n == 0)
        return kAdpcmOk; // nothing to do: nothing written
    DecodeFrames(*state, *out, n);
    state->framesLeft -= n;
    *out += static_cast<std::size_t>(n) * (state->stereo ? 2 : 1);
    return kAdpcmOk;
}

// Needs room for frames times channels samples at pcm, as the count comes straight from the
// header.
int Adpcm_Decode(const u8* file, i16* pcm)
{
    if (!s_Initialised)
        return kAdpcmNotInitialised;
    if (!file)
        return kAdpcmPcmSizeZero;
    if (!pcm)
        return kAdpcmAdpcmBufNull;
    // Here any nonzero flags word means stereo.
    ApcStreamState s = StateOf(file, LoadLe32(file + 28) != 0);
    DecodeFrames(s, pcm, s.frames);
    return kAdpcmOk;
}

int Adpcm_GetErrorText(int code, char* out)
{
    if (!s_Initialised)
        return kAdpcmNotInitialised;
    if (code < 0 || code > 16)
        return kAdpcmUnknownCode;
    if (!out)
        return kAdpcmOutStrNull;
    std::snprintf(out, 257, "Adpcm Error : %s", kTexts[code]);
    return kAdpcmOk;
}
