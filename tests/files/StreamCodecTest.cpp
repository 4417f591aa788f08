/*
 * Exercises the stream codec in both directions, with in-memory callbacks standing where a file
 * would be. Compressed bytes reach a decoding codec through Source and leave an encoding one
 * through Sink, while Reader and CompressStreaming wrap the call order: Init, SetCallbacks, Start,
 * the reads or writes, then Finish when writing. The decoder is first checked on hand-built token
 * streams, then encoder and decoder are checked against each other in round trips, and the encoder
 * alone against an independent walk of its bits. Seeking, fill sizes and error codes have tests of
 * their own.
 */
#include "files/StreamCodec.h"

#include "files/CodecStreamWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
// A compressed stream in memory behind the codec's callbacks, recording the
// sizes the codec asks for.
struct Source
{
    std::vector<u8> data;
    u32 at = 0;
    // The count of each request in call order, failed ones included, so a test can compare the
    // codec's whole buffering behaviour.
    std::vector<u32> fills;
    int rewinds = 0;
    std::vector<u8> buffer;
    bool fail = false;

    // Hands out the next `count` bytes. A request past the end of `data` is padded with zeros
    // instead of failing, and `at` still moves by the full count. The returned pointer lasts only
    // until the next Fill, which reuses the buffer.
    static u8* Fill(u32 count, void* user)
    {
        auto* s = static_cast<Source*>(user);
        s->fills.push_back(count);
        if (s->fail)
            return nullptr;
        s->buffer.assign(count, 0);
        for (u32 i = 0; i < count && s->at + i < s->data.size(); ++i)
            s->buffer[i] = s->data[s->at + i];
        s->at += count;
        return s->buffer.data();
    }
    static void Rewind(u32 offset, void* user)
    {
        auto* s = static_cast<Source*>(user);
        s->at = offset;
        ++s->rewinds;
    }
};

// A sink for compressed output.
struct Sink
{
    std::vector<u8> out;
    std::size_t at = 0;
    u8 buffer[64];

    // Takes the `count` bytes the codec has put in `buffer` and returns that same buffer to be
    // filled again. With a count of 0 it only hands the buffer over. The output grows but does not
    // shrink, so after a rewind to 0 a 4-byte write replaces the size word and leaves the payload
    // behind it in place.
    static u8* Fill(u32 count, void* user)
    {
        auto* s = static_cast<Sink*>(user);
        if (s->at + count > s->out.size())
            s->out.resize(s->at + count);
        if (count)
            std::memcpy(s->out.data() + s->at, s->buffer, count);
        s->at += count;
        return s->buffer;
    }
    static void Rewind(u32 offset, void* user) { static_cast<Sink*>(user)->at = offset; }
};

// A decoding codec started on a stream held in memory. The callbacks are given the address of the
// `source` member, so a Reader has to stay where it was constructed.
class Reader
{
public:
    explicit Reader(std::vector<u8> stream, u32 bufferSize = 16384)
    {
        source.data = std::move(stream);
        EXPECT_EQ(codec.Init(CStreamCodec::kVersion), 0);
        EXPECT_EQ(codec.SetCallbacks(&Source::Fill, &Source::Rewind, bufferSize, &source), 0);
        // What Start returns when reading: the decoded length, positive even for a stored stream,
        // whose size word is negative.
        length = codec.Start(1);
    }
    // Reads `count` bytes; `missing` receives what the codec reports.
    std::string Read(i32 count, i32* missing = nullptr)
    {
        std::string out(static_cast<std::size_t>(count), '\0');
        // The codec returns how many of the requested bytes it could not deliver, or a negative
        // error code. Asking for 10 where 3 remain gives 7, and the string is cut to 10 - 7 = 3.
        i32 r = codec.Read(out.data(), count);
        if (missing)
            *missing = r;
        // An error yields the same empty string as the end of the stream; only `missing` tells the
        // two apart.
        if (r < 0)
            return {};
        out.resize(static_cast<std::size_t>(count - r));
        return out;
    }
    // Reads until a piece comes back short. A content that is an exact multiple of `chunk` costs
    // one more, empty read: 5000 bytes in pieces of 1000 take six. `chunk` must be above 0, or no
    // piece would ever count as short.
    std::string ReadAll(i32 chunk)
    {
        std::string all;
        for (;;)
        {
            std::string part = Read(chunk);
            all += part;
            if (static_cast<i32>(part.size()) < chunk)
                return all;
        }
    }
    Source source;
    CStreamCodec codec;
    i32 length = 0;
};

// Gives `size` bytes that depend on the arguments alone, as the sequence of std::mt19937 is fixed
// by the standard. Text is built from eight words and so repeats a lot; otherwise the bytes are
// random and offer few matches.
std::string Pattern(std::size_t size, unsigned seed, bool text)
{
    std::mt19937 rng(seed);
    std::string out;
    static const char* words[] = {"the ", "panorama ", "scene ", "zone ", "sprite ", "decor ", "level ", "\r\n"};
    while (out.size() < size)
    {
        if (text)
            out += words[rng() % 8];
        else
            out += static_cast<char>(rng() & 0xFF);
    }
    // The last word may overshoot the size, so it is cut here.
    out.resize(size);
    return out;
}

// Compresses `content` in writes of `chunk` bytes, which must not be 0, and returns the whole
// stream. An empty content makes no write at all, only Start and Finish.
std::vector<u8> CompressStreaming(const std::string& content, std::size_t chunk)
{
    Sink sink;
    CStreamCodec codec;
    EXPECT_EQ(codec.Init(CStreamCodec::kVersion), 0);
    EXPECT_EQ(codec.SetCallbacks(&Sink::Fill, &Sink::Rewind, sizeof sink.buffer, &sink), 0);
    EXPECT_EQ(codec.Start(0), 0);
    i32 count = 0;
    for (std::size_t i = 0; i < content.size(); i += chunk)
    {
        std::size_t n = std::min(chunk, content.size() - i);
        count = codec.Write(content.data() + i, static_cast<i32>(n));
        EXPECT_GE(count, 0);
    }
    i32 finished = codec.Finish();
    EXPECT_GE(finished, 0);
    // The first write alone settles the form of the stream: fewer than 17 bytes make it stored.
    // Finish then returns the content size without the size word, whereas for a coded stream it
    // returns the size of the whole stream.
    const bool stored = std::min(chunk, content.size()) < 17;
    const std::size_t expected = stored ? content.size() : sink.out.size();
    EXPECT_EQ(static_cast<std::size_t>(finished), expected);
    return sink.out;
}

// Reads the first four bytes as a little-endian signed number, starting from the highest byte. The
// sign carries the form: 8C FF FF FF is -116, a stored stream of 116 bytes. The stream must hold
// at least 4 bytes.
i32 SizeWord(const std::vector<u8>& stream)
{
    u32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | stream[static_cast<std::size_t>(i)];
    return static_cast<i32>(v);
}
} // namespace

// ------------------------------------------------------- hand-built streams

TEST(StreamCodec, LiteralsDecodeToTheirBytes)
{
    Reader r(CCodecStreamWriter().Literals("abc").End().Stream(3));
    EXPECT_EQ(r.length, 3);
    EXPECT_EQ(r.ReadAll(100), "abc");
}

// The second copied byte comes from position 2, which the first copied byte has only just filled,
// so a decoder that fetched the whole source range before writing would fail here.
TEST(StreamCodec, AMatchReadsTheBytesItHasJustWritten)
{
    // One literal at window position 1, then a copy of 2 bytes from 1.
    Reader r(CCodecStreamWriter().Literal('x').Match(1, 0).End().Stream(3));
    EXPECT_EQ(r.ReadAll(100), "xxx");
}

// The first read ends two bytes into the 17-byte match, so 15 are owed to later calls: the second
// read takes 4 of them and ReadAll the last 11, in pieces of 3, 3, 3 and 2.
TEST(StreamCodec, AMatchSplitAcrossTwoReadsContinues)
{
    // "abc", then 17 bytes from position 1: abcabcabcabcabcab.
    Reader r(CCodecStreamWriter().Literals("abc").Match(1, 15).End().Stream(20));
    EXPECT_EQ(r.Read(5), "abcab");
    EXPECT_EQ(r.codec.Tell(), 5);
    EXPECT_EQ(r.Read(4), "cabc");
    EXPECT_EQ(r.ReadAll(3), "abcabcabcab");
}

// A literal takes 9 bits and a match 15, so 9 * 9 + 15 = 96 bits leave no room in the third word,
// and the end token opens a fourth: 16 payload bytes after the size word.
TEST(StreamCodec, TheEndTokenInAFreshWord)
{
    // Nine literals and one match fill three words exactly.
    CCodecStreamWriter w;
    w.Literals("abcdefghi").Match(2, 1);
    ASSERT_EQ(w.BitCount(), 96u);
    w.End();
    std::vector<u8> stream = w.Stream(12);
    ASSERT_EQ(stream.size(), 4u + 16u);
    Reader r(stream);
    EXPECT_EQ(r.ReadAll(64), "abcdefghibcd");
    // Nothing past the end token is read as data, even with more words.
    stream.resize(stream.size() + 8, 0xFF);
    Reader more(stream);
    EXPECT_EQ(more.ReadAll(64), "abcdefghibcd");
}

TEST(StreamCodec, TheEndTokenMayRunIntoTheNextWord)
{
    CCodecStreamWriter w;
    w.Literals("abc"); // 27 bits: the end token's 11 bits cross the word
    w.End();
    Reader r(w.Stream(3));
    EXPECT_EQ(r.ReadAll(8), "abc");
}

TEST(StreamCodec, AStoredStreamIsDeliveredFromItsFourthByte)
{
    Reader r(CCodecStreamWriter::Stored("stored bytes"));
    EXPECT_EQ(r.length, 12);
    EXPECT_EQ(r.codec.GetMode(), CStreamCodec::kModeReadStored);
    EXPECT_EQ(r.Read(3), "sto");
    EXPECT_EQ(r.ReadAll(5), "red bytes");
}

// Read reports the 7 bytes that are missing, while DecompressBuffer reports the 3 it delivered;
// callers must not mix up the two conventions.
TEST(StreamCodec, AStreamThatEndsEarlyDeliversWhatItHolds)
{
    // The size word promises 10 bytes; the tokens give 3.
    Reader r(CCodecStreamWriter().Literals("abc").End().Stream(10));
    i32 missing = 0;
    EXPECT_EQ(r.Read(10, &missing), "abc");
    EXPECT_EQ(missing, 7);
    EXPECT_EQ(r.codec.Tell(), 3);
    std::vector<u8> stream = CCodecStreamWriter().Literals("abc").End().Stream(10);
    std::vector<u8> out(10);
    EXPECT_EQ(DecompressBuffer(stream.data(), static_cast<u32>(stream.size()), out.data(), 10), 3);
}

// The length of 4 cuts the output inside the match, after the three literals and one copied byte.
// The stored stream gets a byte too many, which must not be delivered either.
TEST(StreamCodec, NoMoreThanTheLengthIsDelivered)
{
    // Tokens for 20 bytes behind a size word of 4.
    Reader r(CCodecStreamWriter().Literals("abc").Match(1, 15).End().Stream(4));
    EXPECT_EQ(r.ReadAll(50), "abca");
    Reader stored(CCodecStreamWriter::Stored("abcdef"));
    // Start has already run in the constructor, but Fill looks at `data` on each call, so a byte
    // appended now can still be handed to the codec.
    stored.source.data.push_back('!');
    EXPECT_EQ(stored.ReadAll(50), "abcdef");
}

// A fill asks for the bytes still wanted, rounded down to a multiple of 4, plus 4, and at most the
// buffer size. For the last read that is 96 + 4 = 100, capped to 64; the 32 bytes then still
// wanted make 32 + 4 = 36.
TEST(StreamCodec, FillsFollowTheWantedCount)
{
    Reader r(CCodecStreamWriter::Stored(std::string(200, 'q')), 64);
    ASSERT_EQ(r.source.fills, std::vector<u32>{8}); // the size word and 4 bytes
    r.Read(10);                                      // 6 more wanted: rounded down to 4, plus 4
    // The extra parentheses keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(r.source.fills, (std::vector<u32>{8, 8}));
    r.Read(30); // 2 left, 28 more wanted
    EXPECT_EQ(r.source.fills.back(), 32u);
    r.Read(100); // 4 left, 96 wanted: the buffer size, then 32 wanted
    EXPECT_EQ(r.source.fills, (std::vector<u32>{8, 8, 32, 64, 36}));
}

// ------------------------------------------------------------ round trips

struct RoundTrip
{
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::size_t size;
    bool text;
};

class StreamCodecRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

// Compresses one content in a single call and again in pieces, then decodes it in a single call
// and again in pieces; each route must agree with the others.
TEST_P(StreamCodecRoundTrip, StreamsAndOneShotsAgree)
{
    const RoundTrip& c = GetParam();
    const std::string content = Pattern(c.size, static_cast<unsigned>(c.size), c.text);
    std::vector<u8> oneShot;
    i32 size = CompressBuffer(content.data(), static_cast<u32>(content.size()), oneShot);
    ASSERT_EQ(static_cast<std::size_t>(size), oneShot.size());
    const i32 length = static_cast<i32>(content.size());
    EXPECT_EQ(SizeWord(oneShot), content.size() < 17 ? -length : length);
    EXPECT_EQ(GetStreamSize(oneShot.data(), static_cast<u32>(oneShot.size())), content.size());
    // Only text has to shrink. A literal costs 9 bits for 8, so random bytes with hardly any
    // matches come out larger than they went in.
    if (c.text && c.size > 1000)
    {
        EXPECT_LT(oneShot.size(), content.size() / 2);
    }

    // Written in pieces, the same stream; a first piece of fewer than 17
    // bytes makes a stored stream instead.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{17}, std::size_t{4096}})
    {
        std::vector<u8> streamed = CompressStreaming(content, chunk);
        // Pieces of 1 and 7 bytes make a stored stream out of a longer content, so only the larger
        // pieces can match the single call. Contents below 17 bytes are stored on either route and
        // match for each piece size.
        if (chunk >= 17 || content.size() < 17)
        {
            EXPECT_EQ(streamed, oneShot) << "chunk " << chunk;
        }
        else
        {
            EXPECT_EQ(SizeWord(streamed), -static_cast<i32>(content.size()));
            EXPECT_EQ(std::string(streamed.begin() + 4, streamed.end()), content);
        }
    }

    std::string decoded(content.size(), '\0');
    EXPECT_EQ(DecompressBuffer(oneShot.data(), static_cast<u32>(oneShot.size()), decoded.data(),
                               static_cast<u32>(decoded.size())),
              static_cast<i32>(content.size()));
    EXPECT_EQ(decoded, content);
    for (i32 chunk : {1, 13, 4096})
    {
        // A buffer of 17 bytes is the smallest SetCallbacks accepts, so the decoder has to refill
        // often, in the middle of tokens and matches.
        Reader r(oneShot, 17);
        EXPECT_EQ(r.length, static_cast<i32>(content.size()));
        EXPECT_EQ(r.ReadAll(chunk), content) << "chunk " << chunk;
    }
}

// Sixteen and seventeen lie on either side of the limit for stored streams, and 1025 bytes are
// just enough to go beyond the 1024-byte window.
INSTANTIATE_TEST_SUITE_P(Sizes, StreamCodecRoundTrip,
                         ::testing::Values(RoundTrip{"Empty", 0, false}, RoundTrip{"Sixteen", 16, true},
                                           RoundTrip{"Seventeen", 17, true}, RoundTrip{"K1025", 1025, true},
                                           RoundTrip{"K1025Random", 1025, false},
                                           RoundTrip{"K100000", 100000, true},
                                           RoundTrip{"K100000Random", 100000, false},
                                           RoundTrip{"LongRuns", 5000, false}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

TEST(StreamCodec, RunsOfOneByteRoundTrip)
{
    const std::string content = std::string(3000, 'z') + std::string(2000, '\0') + "tail";
    std::vector<u8> stream;
    CompressBuffer(content.data(), static_cast<u32>(content.size()), stream);
    // The longest match gives 17 bytes for 15 bits. The two runs need about 295 such matches, some
    // 553 bytes, so the limit of 600 holds only if the encoder uses matches of full length that
    // overlap their own output.
    EXPECT_LT(stream.size(), 600u);
    std::string decoded(content.size(), '\0');
    EXPECT_EQ(DecompressBuffer(stream.data(), static_cast<u32>(stream.size()), decoded.data(),
                               static_cast<u32>(decoded.size())),
              static_cast<i32>(content.size()));
    EXPECT_EQ(decoded, content);
}

// ------------------------------------------------------------------ seeking

TEST(StreamCodec, SeekGoesForwardByDecodingAndBackByStartingOver)
{
    const std::string content = Pattern(5000, 3, true);
    std::vector<u8> stream;
    CompressBuffer(content.data(), static_cast<u32>(content.size()), stream);
    Reader r(stream, 256);
    EXPECT_EQ(r.ReadAll(1000), content);
    EXPECT_EQ(r.codec.Seek(0, 0), 0);
    // Going back has to restart the stream through the rewind callback, once for the whole seek.
    EXPECT_EQ(r.source.rewinds, 1);
    EXPECT_EQ(r.ReadAll(333), content);

    // Origin 0 counts from the start, 1 from the current position and 2 backwards from the end, so
    // an offset of 5 with origin 2 lands on 4995. Seek returns the new position.
    EXPECT_EQ(r.codec.Seek(0, 2), 5000);
    EXPECT_EQ(r.Read(10), "");
    EXPECT_EQ(r.codec.Seek(5, 2), 4995);
    EXPECT_EQ(r.Read(10), content.substr(4995));
    EXPECT_EQ(r.codec.Seek(1000, 0), 1000);
    EXPECT_EQ(r.codec.Seek(250, 1), 1250);
    EXPECT_EQ(r.Read(20), content.substr(1250, 20));
    // The read of 20 bytes left the position at 1270, so -270 leads to 1000.
    EXPECT_EQ(r.codec.Seek(-270, 1), 1000);
    EXPECT_EQ(r.Read(20), content.substr(1000, 20));
    // Targets outside the content are clamped, here to 0 and on the next line to the length.
    EXPECT_EQ(r.codec.Seek(-50000, 1), 0);
    EXPECT_EQ(r.codec.Seek(99999, 0), 5000);
    EXPECT_EQ(r.codec.Seek(7, 9), 5000); // another origin: unchanged
    EXPECT_EQ(r.codec.Tell(), 5000);
    EXPECT_EQ(r.codec.Finish(), 0);
    EXPECT_EQ(r.codec.Tell(), CStreamCodec::kErrorNotStarted);
}

TEST(StreamCodec, SeekInAStoredStream)
{
    Reader r(CCodecStreamWriter::Stored("0123456789"), 17);
    EXPECT_EQ(r.codec.Seek(4, 0), 4);
    EXPECT_EQ(r.Read(2), "45");
    EXPECT_EQ(r.codec.Seek(3, 2), 7);
    EXPECT_EQ(r.Read(9), "789");
    EXPECT_EQ(r.codec.Seek(1, 0), 1);
    EXPECT_EQ(r.Read(3), "123");
}

// ------------------------------------------------------------------- errors

TEST(StreamCodec, ErrorCodes)
{
    CStreamCodec codec;
    EXPECT_EQ(codec.Init(9999), CStreamCodec::kErrorVersion);
    ASSERT_EQ(codec.Init(CStreamCodec::kVersion), 0);
    char b[4];
    EXPECT_EQ(codec.Read(b, 4), CStreamCodec::kErrorNotStarted);
    EXPECT_EQ(codec.Write(b, 4), CStreamCodec::kErrorNotStarted);
    EXPECT_EQ(codec.Tell(), CStreamCodec::kErrorNotStarted);
    // No callbacks are set yet, which Start reports before anything is read.
    EXPECT_EQ(codec.Start(1), CStreamCodec::kErrorCallback);
    Source source;
    EXPECT_EQ(codec.SetCallbacks(&Source::Fill, &Source::Rewind, 16, &source), CStreamCodec::kErrorBufferSize);
    source.fail = true;
    ASSERT_EQ(codec.SetCallbacks(&Source::Fill, &Source::Rewind, 17, &source), 0);
    EXPECT_EQ(codec.Start(1), CStreamCodec::kErrorFill);
    EXPECT_EQ(codec.Start(0), CStreamCodec::kErrorFill);
    EXPECT_EQ(codec.Start(5), 0); // another direction does nothing
    EXPECT_FALSE(codec.IsStarted());

    source.fail = false;
    source.data = CCodecStreamWriter().Literals(std::string(30, 'a')).End().Stream(30);
    EXPECT_EQ(codec.Start(1), 30);
    // A second Start on a running codec is refused with this same code, and the stream already
    // started stays usable.
    EXPECT_EQ(codec.Start(1), CStreamCodec::kErrorNotStarted);
    EXPECT_EQ(codec.Write(b, 4), CStreamCodec::kErrorNotWriting);
    source.fail = true; // the next read needs input
    // Four literals need 36 bits, so one 32-bit payload word cannot serve this read.
    EXPECT_EQ(codec.Read(b, 4), CStreamCodec::kErrorFill);
    // Finish succeeds even after a failed read and leaves the codec free to be started again, here
    // for writing.
    EXPECT_EQ(codec.Finish(), 0);

    Sink sink;
    // A null rewind callback is accepted at this point; it only matters once the codec has to go
    // back.
    ASSERT_EQ(codec.SetCallbacks(&Sink::Fill, nullptr, sizeof sink.buffer, &sink), 0);
    EXPECT_EQ(codec.Start(0), 0);
    EXPECT_EQ(codec.Read(b, 4), CStreamCodec::kErrorNotReading);
    EXPECT_EQ(codec.Seek(0, 0), CStreamCodec::kErrorNotReading);
    // Write's result counts the 4 bytes of the size word along with the 3 of content.
    EXPECT_EQ(codec.Write("abc", 3), 4 + 3);
    EXPECT_EQ(codec.Finish(), CStreamCodec::kErrorCallback); // no rewind: no size word

    Reader noRewind(CCodecStreamWriter::Stored("abcdef"));
    // The callbacks are replaced while the stream is open. Reading forward goes on, but the seek
    // back to 0 has no rewind to call.
    noRewind.codec.SetCallbacks(&Source::Fill, nullptr, 17, &noRewind.source);
    EXPECT_EQ(noRewind.Read(4), "abcd");
    EXPECT_EQ(noRewind.codec.Seek(0, 0), CStreamCodec::kErrorCallback);
    codec.Release();
}

TEST(StreamCodec, FewerThanSeventeenBytesInTheFirstWriteGiveAStoredStream)
{
    Sink sink;
    CStreamCodec codec;
    ASSERT_EQ(codec.Init(CStreamCodec::kVersion), 0);
    ASSERT_EQ(codec.SetCallbacks(&Sink::Fill, &Sink::Rewind, sizeof sink.buffer, &sink), 0);
    ASSERT_EQ(codec.Start(0), 0);
    codec.Write("0123456789abcdef", 16);
    // The first write of 16 bytes has already made the stream stored, so these 100 bytes are
    // stored as well, however well they would compress. Finish counts 16 + 100, and the size word
    // adds 4 to the output.
    codec.Write(std::string(100, 'x').data(), 100);
    EXPECT_EQ(codec.GetMode(), CStreamCodec::kModeWriteStored);
    EXPECT_EQ(codec.Finish(), 116);
    ASSERT_EQ(sink.out.size(), 120u);
    EXPECT_EQ(SizeWord(sink.out), -116);
    EXPECT_EQ(std::string(sink.out.begin() + 4, sink.out.begin() + 20), "0123456789abcdef");
}

// ------------------------------------------------- the encoder's own streams

namespace
{
// Walks a coded stream token by token as the format describes it, with a
// window that knows which positions were written, so that what the library's
// decoder would forgive (a copy from a position never written, which it
// reads as zero) is caught. Fills `decoded`, and gives the number of bits
// before the end token and the number of words of the payload.
::testing::AssertionResult WalkCodedStream(const std::vector<u8>& stream, std::string& decoded,
                                           std::size_t& bitsBeforeEnd, std::size_t& words)
{
    // The shortest coded stream is the size word and one payload word.
    if (stream.size() < 8 || stream.size() % 4 != 0)
        return ::testing::AssertionFailure() << "a coded stream is whole words: " << stream.size() << " bytes";
    words = (stream.size() - 4) / 4;
    const std::size_t total = words * 32;
    std::size_t at = 0;
    // Takes `count` bits, highest first, into `value`, and gives false once the payload runs out.
    // Words are little-endian but read from bit 31 down, so the first bit of the payload is the
    // top bit of its fourth byte.
    auto take = [&](u32 count, u32& value) {
        value = 0;
        for (u32 i = 0; i < count; ++i, ++at)
        {
            if (at >= total)
                return false;
            const std::size_t word = 4 + (at / 32) * 4;
            const u32 w = static_cast<u32>(stream[word]) | static_cast<u32>(stream[word + 1]) << 8 |
                          static_cast<u32>(stream[word + 2]) << 16 | static_cast<u32>(stream[word + 3]) << 24;
            value = (value << 1) | ((w >> (31 - at % 32)) & 1u);
        }
        return true;
    };
    u8 window[1024] = {};
    bool written[1024] = {};
    // Writing starts at position 1, as a match position of 0 marks the end. The 1024th byte does
    // land on position 0, and a match that starts at 1023 may run across it, but none can start
    // there.
    u32 w = 1;
    decoded.clear();
    auto put = [&](u8 byte) {
        decoded += static_cast<char>(byte);
        window[w] = byte;
        written[w] = true;
        w = (w + 1) % 1024;
    };
    for (;;)
    {
        // Kept so that an end token's own 11 bits stay out of `bitsBeforeEnd`.
        const std::size_t start = at;
        u32 flag = 0, value = 0;
        if (!take(1, flag))
            return ::testing::AssertionFailure() << "no end token";
        if (flag)
        {
            if (!take(8, value))
                return ::testing::AssertionFailure() << "a literal cut by the end of the stream";
            put(static_cast<u8>(value));
            continue;
        }
        if (!take(10, value))
            return ::testing::AssertionFailure() << "no end token";
        if (value == 0)
        {
            bitsBeforeEnd = start;
            break;
        }
        u32 n = 0;
        if (!take(4, n))
            return ::testing::AssertionFailure() << "a match cut by the end of the stream";
        // A match copies n + 2 bytes, from 2 to 17. The check and the write are done byte by byte
        // because a match may read what it has itself just written.
        for (u32 i = 0; i < n + 2; ++i)
        {
            const u32 p = (value + i) % 1024;
            if (!written[p])
                return ::testing::AssertionFailure() << "a match at bit " << start << " copies position " << p
                                                     << ", which was never written";
            put(window[p]);
        }
    }
    // Tests the bits left in the last word and in an extra word, if there is one. The index turns
    // the bit order back into bytes: bit 0 of a word is the top bit of byte 3, and bit 11 is bit 4
    // of byte 2.
    for (; at < total; ++at)
        if ((stream[4 + (at / 32) * 4 + (3 - (at % 32) / 8)] >> (7 - at % 8)) & 1u)
            return ::testing::AssertionFailure() << "bit " << at << " after the end token is set";
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(StreamCodec, TheEncoderWritesOnlyWhatTheFormatAllows)
{
    std::vector<std::string> contents;
    for (std::size_t size : {17u, 18u, 33u, 100u, 1023u, 1024u, 1025u, 1041u, 3000u, 20000u})
    {
        // Zeros are the telling case: an encoder that matched against a window it had only cleared
        // would produce a stream that decodes correctly, yet copies positions never written.
        contents.push_back(std::string(size, '\0'));
        contents.push_back(Pattern(size, static_cast<unsigned>(size), true));
        contents.push_back(Pattern(size, static_cast<unsigned>(size) + 1, false));
        std::string few = Pattern(size, static_cast<unsigned>(size) + 2, false);
        // Reduces the bytes to 'a', 'b' and zero, which gives many short matches and again mixes
        // real zeros with the window's initial ones.
        for (char& c : few)
            c = "ab\0"[static_cast<u8>(c) % 3];
        contents.push_back(few);
    }
    // Random bytes of every length up to 300: the end token lands at every
    // place of a word.
    for (std::size_t size = 17; size <= 300; ++size)
        contents.push_back(Pattern(size, static_cast<unsigned>(size) * 7, false));
    std::set<std::size_t> frees;
    for (const std::string& content : contents)
    {
        std::vector<u8> stream;
        ASSERT_GT(CompressBuffer(content.data(), static_cast<u32>(content.size()), stream), 0);
        ASSERT_EQ(SizeWord(stream), static_cast<i32>(content.size()));
        std::string decoded;
        std::size_t bits = 0, words = 0;
        ASSERT_TRUE(WalkCodedStream(stream, decoded, bits, words)) << content.size() << " bytes";
        EXPECT_EQ(decoded, content);
        // The end token fills the last word with zeros, and one more zero word
        // follows when fewer than 12 bits were free there.
        const std::size_t used = (bits + 31) / 32;
        // For 96 bits, used is 3 and free 0, so 4 words are expected; for 27 bits, used is 1 and
        // free 5, so 2. With 11 bits free the end token just fits, yet a zero word still follows;
        // with 12 free none does.
        const std::size_t free = used * 32 - bits;
        EXPECT_EQ(words, used + (free < 12 ? 1 : 0)) << content.size() << " bytes, " << bits << " bits";
        frees.insert(free);
    }
    // The cases on either side of the rule were met.
    EXPECT_TRUE(frees.count(0) && frees.count(11) && frees.count(12));
}
