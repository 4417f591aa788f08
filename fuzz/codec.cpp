// The stream codec on any bytes: as a stream to decode (one shot, and in
// pieces with seeks, which must agree), and as content to compress (which
// must decode to itself).
#include "SeedCheck.h"
#include "files/StreamCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr u32 kMaxOutput = 1u << 16;

struct Source
{
    const u8* data;
    u32 size;
    u32 at;
    std::vector<u8> scratch;
    static u8* Fill(u32 count, void* user)
    {
        auto* s = static_cast<Source*>(user);
        s->scratch.assign(count, 0);
        if (s->at < s->size)
            std::memcpy(s->scratch.data(), s->data + s->at, std::min(count, s->size - s->at));
        s->at += count;
        return s->scratch.data();
    }
    static void Rewind(u32 offset, void* user) { static_cast<Source*>(user)->at = offset; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    const u32 n = static_cast<u32>(size);

    // Decoding, one shot.
    const u32 fullLength = GetStreamSize(data, n);
    const u32 cap = std::min(fullLength, kMaxOutput);
    std::vector<u8> whole(cap);
    const i32 decoded = DecompressBuffer(data, n, whole.data(), cap);
    if (decoded < 0 || static_cast<u32>(decoded) > cap)
        __builtin_trap();
    if (decoded > 0 && u32(decoded) == cap)
        FuzzInputRead(); // a stream decoded whole
    // A stream that ended before the capacity ends there in pieces too.
    const bool endedEarly = static_cast<u32>(decoded) < cap;

    // Decoding in pieces, with seeks back, from the same stream.
    if (n >= 1)
    {
        Source source{data, n, 0, {}};
        CStreamCodec codec;
        codec.Init(CStreamCodec::kVersion);
        codec.SetCallbacks(&Source::Fill, &Source::Rewind, 17 + data[0] * 64u, &source);
        if (codec.Start(1) >= 0)
        {
            std::vector<u8> piece(5000);
            u32 pos = 0;
            for (u32 step = 0; step < 40 && pos < static_cast<u32>(decoded); ++step)
            {
                const u32 want = 1 + (n > step + 1 ? data[step + 1] : step) * 13u % 4999u;
                const i32 missing = codec.Read(piece.data(), static_cast<i32>(want));
                if (missing < 0)
                    __builtin_trap(); // memory input never fails
                const u32 got = want - static_cast<u32>(missing);
                if (endedEarly && pos + got > static_cast<u32>(decoded))
                    __builtin_trap();
                const u32 compare = std::min(got, static_cast<u32>(decoded) - pos);
                if (std::memcmp(piece.data(), whole.data() + pos, compare) != 0)
                    __builtin_trap();
                pos += got;
                if (codec.Tell() != static_cast<i32>(pos))
                    __builtin_trap();
                if (got == 0)
                    break;
                if (step % 7 == 6 && pos > 10)
                {
                    const i32 back = codec.Seek(static_cast<i32>(pos / 3), 0);
                    if (back != static_cast<i32>(pos / 3) || codec.Tell() != back)
                        __builtin_trap();
                    pos = static_cast<u32>(back);
                }
            }
            codec.Finish();
        }
    }

    // Compressing: the stream decodes to the input.
    std::vector<u8> stream;
    if (CompressBuffer(data, n, stream) < 0)
        __builtin_trap();
    if (GetStreamSize(stream.data(), static_cast<u32>(stream.size())) != n)
        __builtin_trap();
    std::vector<u8> back(n);
    if (DecompressBuffer(stream.data(), static_cast<u32>(stream.size()), back.data(), n) != static_cast<i32>(n) ||
        (n && std::memcmp(back.data(), data, n) != 0))
        __builtin_trap();
    return 0;
}
