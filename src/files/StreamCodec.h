#pragma once
// The stream compression codec of big-file entries: LZSS with a 1,024-byte
// window and matches of 2 to 17 bytes, coded in 32-bit words.
//
// Stream: an i32 size word (little-endian; 0 or more: the content is coded
// and this is its length; negative: the content is stored and its length is
// the negated value), then the payload. A coded payload is a bit stream read
// word by word, each little-endian 32-bit word from its most significant bit
// down. Tokens: 1 + 8 bits, a literal byte; 0 + 10 bits p (not 0) + 4 bits n,
// copy n + 2 bytes from window position p; 0 + 10 zero bits, the end. Every
// output byte is also written at the window's write position (which starts at
// 1 and advances modulo 1,024), so a copy may read what it has just written.
//
// The codec streams: a fill callback supplies the compressed bytes in
// buffers (or, when compressing, takes them), a rewind callback repositions
// the compressed stream at its beginning plus an offset. Reading decodes any
// number of bytes per call; Seek goes forward by decoding and backward by
// starting over. A read never delivers more than the stream's length.
#include "host/Types.h"

#include <memory>
#include <vector>

// Reading: returns a buffer holding `count` further bytes of the compressed
// stream (null: no more input). Writing: first writes `count` bytes of the
// buffer it returned last, then returns the buffer to fill next (which must
// hold the buffer size given to SetCallbacks).
using StreamFillCallback = u8* (*)(u32 count, void* user);
// Repositions the compressed stream at its beginning plus `offset`.
using StreamRewindCallback = void (*)(u32 offset, void* user);

class CStreamCodec
{
public:
    static constexpr u32 kVersion = 10000;
    static constexpr u32 kWindowSize = 1024;
    static constexpr u32 kMaxMatch = 17;
    static constexpr u32 kMinBufferSize = 17;

    // Results of the operations (0 or more: success).
    static constexpr i32 kErrorVersion = -1;
    static constexpr i32 kErrorMemory = -2;
    static constexpr i32 kErrorCallback = -3;
    static constexpr i32 kErrorNotReading = -4; // reading from a codec started for writing
    static constexpr i32 kErrorNotWriting = -5; // writing to a codec started for reading
    static constexpr i32 kErrorNotStarted = -6; // not started, or started twice
    static constexpr i32 kErrorBufferSize = -7;
    static constexpr i32 kErrorFill = -8; // the fill callback returned no buffer

    enum EMode : i32
    {
        kModeCompress = 0,
        kModeDecompress = 1,
        kModeReadStored = 2,
        kModeWriteStored = 3,
    };

    CStreamCodec();
    ~CStreamCodec();
    CStreamCodec(const CStreamCodec&) = delete;
    CStreamCodec& operator=(const CStreamCodec&) = delete;

    // `version` must be kVersion; allocates the window and the encoder's tree.
    i32 Init(u32 version);
    i32 SetCallbacks(StreamFillCallback fill, StreamRewindCallback rewind, u32 bufferSize, void* user);
    // direction 1 reads (returns the decompressed length), 0 writes; any other
    // value does nothing.
    i32 Start(u32 direction);
    // Delivers up to `count` bytes; returns the bytes still missing (0 when
    // all were delivered; more at the end of the stream), or an error.
    i32 Read(void* buffer, i32 count);
    // Takes `count` bytes to compress; returns the compressed byte count so far.
    i32 Write(const void* buffer, i32 count);
    // origin 0 start, 1 current, 2 end (the offset counts back from the end);
    // returns the new position. Another origin returns the position unchanged.
    i32 Seek(i32 offset, u32 origin);
    i32 Tell() const;
    // Ends a write (returns the compressed byte count, the size word
    // included, or the content length for a stored stream) or a read
    // (returns 0). The codec may then start again.
    i32 Finish();
    void Release();

    // The decompressed length of the stream being read.
    i32 GetLength() const { return m_Length; }
    EMode GetMode() const { return m_Mode; }
    bool IsStarted() const { return m_Started != 0; }

private:
    enum class EDecode
    {
        Ready,     // the wanted bytes are decoded
        NeedInput, // the input ran out at a token boundary
        Ended,     // the end token, or the stream's length
    };

    i32 StartRead();
    i32 StartWrite();
    u32 FillCount(u32 wanted) const;
    i32 Refill(u32 wanted);
    // Delivers (or, with a null output, skips) up to `count` bytes; returns
    // the bytes still missing or an error.
    i32 Transfer(u8* out, u32 count);
    EDecode Decode(u32 wanted);
    void Compact();

    void InsertNode(u32 r);
    void DeleteNode(u32 p);
    void EmitToken();
    void ConsumeByte(u8 c);
    void ConsumeEnd();
    void PutBits(u32 value, u32 bits);
    void PutByte(u8 b);
    void PutWord(u32 word);
    i32 FinishWrite();

    // Decoder bit reader: a left-aligned accumulator of m_BitsLeft bits.
    i32 m_BitsLeft = 0;
    u64 m_Word = 0;
    u32 m_WritePos = 1;
    const u8* m_In = nullptr;
    u32 m_InLeft = 0;

    // Decoder history: the window's content, oldest byte first, followed by
    // the bytes decoded and not yet delivered. Window position p lies
    // (write position - p) mod 1,024 bytes back, 0 meaning 1,024.
    std::unique_ptr<u8[]> m_Window;
    u32 m_HistoryEnd = 0;  // index after the last decoded byte
    u32 m_HistoryRead = 0; // index of the next byte to deliver
    u32 m_Produced = 0;    // bytes decoded so far
    bool m_Ended = false;

    // Encoder: the window text (its first 16 bytes mirrored after it), the
    // binary search tree over window positions (0: none; 1,024: the root),
    // the look-ahead and the output.
    std::unique_ptr<u8[]> m_Text;
    std::unique_ptr<u32[]> m_Parent;
    std::unique_ptr<u32[]> m_Larger;  // child for keys not less
    std::unique_ptr<u32[]> m_Smaller; // child for keys less
    u32 m_LookAhead = 0;
    u32 m_MatchLength = 0;
    u32 m_MatchPos = 0;
    u32 m_ConsumeLeft = 0; // bytes of the last token not yet consumed
    u32 m_R = 0;
    u32 m_S = 0;
    u64 m_OutAcc = 0;
    u32 m_OutBits = 0;
    u8* m_Out = nullptr;
    u32 m_FillPending = 0; // bytes in the output buffer
    i32 m_Compressed = 0;
    bool m_FirstWrite = true;
    bool m_WriteFailed = false;

    EMode m_Mode = kModeCompress;
    StreamFillCallback m_Fill = nullptr;
    StreamRewindCallback m_Rewind = nullptr;
    void* m_User = nullptr;
    u8 m_Started = 0;
    i32 m_Length = 0;
    u32 m_BufferSize = 0;
    i32 m_Position = 0;
};

// The length that a stream in memory holds: the absolute value of its size
// word (0 for fewer than 4 bytes).
u32 GetStreamSize(const void* stream, u32 size);
// Decodes a stream in memory (coded or stored) into `output`, until its end
// token, its length or the output's capacity; returns the bytes written, or
// a codec error. Bytes past `size` read as zeros.
i32 DecompressBuffer(const void* stream, u32 size, void* output, u32 capacity);
// Compresses `length` bytes into a stream in `output`; returns the stream's
// size in bytes, or a codec error. Fewer than 17 bytes give a stored stream.
i32 CompressBuffer(const void* input, u32 length, std::vector<u8>& output);
