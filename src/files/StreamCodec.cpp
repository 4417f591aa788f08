/*
 * Packs and unpacks LZSS streams piece by piece through a fill and a rewind callback. Reading
 * parses the size word, then Transfer alternates between delivering decoded history, calling
 * Decode for more and calling Refill when the input runs dry. Writing slides a look-ahead over a
 * circular text, keeps a search tree of earlier positions, and sends tokens through a bit
 * accumulator into the callback's buffer; finishing drains the look-ahead and goes back to fill in
 * the size word. The functions at the end run the same codec over memory, with callbacks of their
 * own.
 */
#include "files/StreamCodec.h"

#include "host/ByteOrder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace
{
// A power of two, so that & (N - 1) wraps window positions.
constexpr u32 N = CStreamCodec::kWindowSize;
constexpr u32 F = CStreamCodec::kMaxMatch;
// The root's index lies one past the last window position, which is why the tree arrays have N + 1
// entries.
constexpr u32 kRoot = N;
// Decoded bytes kept beyond the window before they are delivered, and the
// slack that lets a match copy 16 bytes at once past the end.
constexpr u32 kHistoryWork = 32768;
// A copy writes up to 17 bytes whatever its length, so the last one may run past the bytes asked
// for.
constexpr u32 kHistorySlack = 64;
constexpr u32 kHistorySize = N + kHistoryWork + kHistorySlack;

// Whether the next token can be decoded from the `bits` bits held.
inline bool TokenFits(u64 word, i32 bits)
{
    // 15 bits hold the longest token, a copy; a literal needs 9 and the end token 11. The bits
    // below those held are zero, so the held count has to be checked along with the pattern.
    if (bits >= 15)
        return true;
    if (bits >= 9 && (word >> 63) != 0)
        return true;
    return bits >= 11 && (word >> 53) == 0; // the end token
}
} // namespace

CStreamCodec::CStreamCodec() = default;
CStreamCodec::~CStreamCodec() = default;

i32 CStreamCodec::Init(u32 version)
{
    if (version != kVersion)
        return kErrorVersion;
    m_Window.reset(new (std::nothrow) u8[kHistorySize]);
    // The F - 1 extra bytes mirror the start of the text, so a 17-byte comparison from position
    // 1,023 needs no wrapping.
    m_Text.reset(new (std::nothrow) u8[N + F - 1]);
    m_Parent.reset(new (std::nothrow) u32[N + 1]);
    m_Larger.reset(new (std::nothrow) u32[N + 1]);
    m_Smaller.reset(new (std::nothrow) u32[N + 1]);
    if (!m_Window || !m_Text || !m_Parent || !m_Larger || !m_Smaller)
    {
        // Any of the five may have failed; releasing the others leaves m_Window null, which Start
        // refuses.
        Release();
        return kErrorMemory;
    }
    std::memset(m_Window.get(), 0, kHistorySize);
    m_Started = 0;
    return 0;
}

void CStreamCodec::Release()
{
    m_Window.reset();
    m_Text.reset();
    m_Parent.reset();
    m_Larger.reset();
    m_Smaller.reset();
    m_Started = 0;
}

i32 CStreamCodec::SetCallbacks(StreamFillCallback fill, StreamRewindCallback rewind, u32 bufferSize, void* user)
{
    if (bufferSize < kMinBufferSize)
        return kErrorBufferSize;
    m_Fill = fill;
    m_Rewind = rewind;
    m_BufferSize = bufferSize;
    m_User = user;
    return 0;
}

i32 CStreamCodec::Start(u32 direction)
{
    if (m_Started)
        return kErrorNotStarted;
    if (!m_Fill)
        return kErrorCallback;
    if (!m_Window)
        return kErrorMemory;
    if (direction == 1)
        return StartRead();
    if (direction == 0)
        return StartWrite();
    return 0;
}

// ------------------------------------------------------------------ reading

i32 CStreamCodec::StartRead()
{
    // Eight bytes cover the size word and the first payload word: the latter primes the bit reader
    // of a coded stream, or is the first 4 content bytes of a stored one.
    const u8* head = m_Fill(8, m_User);
    if (!head)
        return kErrorFill;
    const i32 sizeWord = static_cast<i32>(LoadLe32(head));
    m_Position = 0;
    m_Produced = 0;
    m_Ended = false;
    // The first N bytes of the history stand for the window before any output, so a copy from
    // 1,024 bytes back stays inside the buffer even for the first token.
    m_HistoryEnd = m_HistoryRead = N;
    if (sizeWord >= 0)
    {
        m_Mode = kModeDecompress;
        m_Length = sizeWord;
        // The next bit to read is bit 63; each later word is placed right below the bits still
        // held.
        m_Word = static_cast<u64>(LoadLe32(head + 4)) << 32;
        m_BitsLeft = 32;
        m_WritePos = 1;
        m_In = nullptr;
        m_InLeft = 0;
        // The window's first content is never referred to by a sound stream;
        // zeros keep a damaged one deterministic.
        std::memset(m_Window.get(), 0, N);
    }
    else
    {
        m_Mode = kModeReadStored;
        // INT_MIN has no positive counterpart in an i32, so its length is capped at INT_MAX.
        m_Length = sizeWord == INT_MIN ? INT_MAX : -sizeWord;
        // Points into the callback's buffer, so it holds only until the next fill.
        m_In = head + 4;
        m_InLeft = 4;
    }
    m_Started = 1;
    return m_Length;
}

u32 CStreamCodec::FillCount(u32 wanted) const
{
    // Requests are whole words because Decode loads 4 bytes at a time, and Refill would drop a
    // remainder of 1 to 3 bytes. A wanted count of 5 asks for 8, and 3 asks for 4. The count is in
    // decoded bytes, so it is an estimate; a short guess just leads to another refill.
    const u32 whole = m_BufferSize & ~3u;
    if (wanted >= m_BufferSize)
        return whole;
    return std::min((wanted & ~3u) + 4, whole);
}

i32 CStreamCodec::Refill(u32 wanted)
{
    const u32 count = FillCount(wanted);
    const u8* buffer = m_Fill(count, m_User);
    if (!buffer)
        return kErrorFill;
    // Replaces the old input instead of adding to it, so callers come here once the previous
    // buffer is used up.
    m_In = buffer;
    m_InLeft = count;
    return 0;
}

void CStreamCodec::Compact()
{
    // The number of bytes dropped from the front: the last 1,024 decoded bytes must stay for
    // copies, and so must anything not yet delivered. With both indexes at 30,000, 28,976 bytes go
    // and both become 1,024.
    const u32 keep = std::min(m_HistoryRead, m_HistoryEnd - N);
    if (keep == 0)
        return;
    std::memmove(m_Window.get(), m_Window.get() + keep, m_HistoryEnd - keep);
    m_HistoryEnd -= keep;
    m_HistoryRead -= keep;
}

CStreamCodec::EDecode CStreamCodec::Decode(u32 wanted)
{
    if (m_Ended)
        return EDecode::Ended;
    const u32 left = static_cast<u32>(m_Length) - m_Produced;
    if (left == 0)
    {
        m_Ended = true;
        return EDecode::Ended;
    }
    // Transfer calls this once all decoded bytes are delivered, so after Compact just the window
    // remains and up to 32,768 new bytes fit behind it.
    wanted = std::min({wanted, left, kHistoryWork});
    if (m_HistoryEnd + wanted + F + kHistorySlack > kHistorySize)
        Compact();

    u8* const h = m_Window.get();
    u32 end = m_HistoryEnd;
    const u32 start = end;
    const u32 stop = end + wanted;
    // The reader's state is held in locals during the loop; every way out of the loop must pass
    // the store-back below it, or the next call would resume at the wrong bit.
    u64 word = m_Word;
    i32 bits = m_BitsLeft;
    const u8* in = m_In;
    u32 inLeft = m_InLeft;
    u32 w = m_WritePos;
    EDecode result = EDecode::Ready;

    while (end < stop)
    {
        if (bits <= 32 && inLeft >= 4)
        {
            // bits is 0 to 32 here, so the shift stays within the word and the new bits land
            // directly after the old ones.
            word |= static_cast<u64>(LoadLe32(in)) << (32 - bits);
            in += 4;
            inLeft -= 4;
            bits += 32;
        }
        else if (bits < 15 && !TokenFits(word, bits))
        {
            // No part of the token has been taken yet, so decoding can resume here after a refill.
            result = EDecode::NeedInput;
            break;
        }
        // The sign bit is the token's flag bit: set means a literal.
        if (static_cast<i64>(word) < 0)
        {
            // The shift leaves nine bits and the cast drops the flag: 1 0100 0001 is 0x141 and
            // yields 0x41.
            h[end++] = static_cast<u8>(word >> 55);
            word <<= 9;
            bits -= 9;
            w = (w + 1) & (N - 1);
            continue;
        }
        const u32 p = static_cast<u32>(word >> 53) & (N - 1);
        if (p == 0)
        {
            word <<= 11;
            bits -= 11;
            m_Ended = true;
            result = EDecode::Ended;
            break;
        }
        // The 4-bit field 0 to 15 gives lengths 2 to 17.
        const u32 length = (static_cast<u32>(word >> 49) & 0xF) + 2;
        word <<= 15;
        bits -= 15;
        // Turns a window position into a distance back: w = 5 and p = 1 give 4, and w = 1 and p =
        // 1,000 give 25 across the wrap. Equal positions mean a full window back, not 0.
        u32 distance = (w - p) & (N - 1);
        if (distance == 0)
            distance = N;
        const u8* src = h + end - distance;
        u8* dst = h + end;
        if (distance >= 16)
        {
            // Source and target do not overlap for 16 bytes. The 17th byte must be copied
            // afterwards: at distance 16 it is the first byte just written. Bytes beyond length
            // are surplus that the next token overwrites.
            std::memcpy(dst, src, 16);
            dst[16] = src[16];
        }
        else
        {
            // Ranges overlap here, so the order matters: at distance 1 the loop repeats the last
            // byte length times.
            for (u32 i = 0; i < length; ++i)
                dst[i] = src[i];
        }
        end += length;
        w = (w + length) & (N - 1);
    }

    m_Word = word;
    m_BitsLeft = bits;
    m_In = in;
    m_InLeft = inLeft;
    m_WritePos = w;
    m_Produced += end - start;
    // With a length of 100 and 95 bytes produced, a 17-byte copy gives 112; the end then moves
    // back by 12.
    if (m_Produced >= static_cast<u32>(m_Length))
    {
        // A match may run past the length: those bytes are not content.
        end -= m_Produced - static_cast<u32>(m_Length);
        m_Produced = static_cast<u32>(m_Length);
        m_Ended = true;
        if (end > start)
            result = EDecode::Ready;
    }
    m_HistoryEnd = end;
    // New bytes are reported before the end; m_Ended makes the next call answer Ended.
    if (result == EDecode::Ended && end > start)
        result = EDecode::Ready;
    return result;
}

i32 CStreamCodec::Transfer(u8* out, u32 count)
{
    u32 missing = count;
    if (m_Mode == kModeReadStored)
    {
        while (missing > 0)
        {
            // Stored content is limited by its length alone, since the bytes have no end token.
            const u32 left = static_cast<u32>(m_Length - m_Position);
            if (left == 0)
                break;
            if (m_InLeft == 0)
            {
                if (i32 r = Refill(missing); r < 0)
                    return r;
            }
            const u32 take = std::min({missing, m_InLeft, left});
            if (out)
            {
                std::memcpy(out, m_In, take);
                out += take;
            }
            m_In += take;
            m_InLeft -= take;
            m_Position += static_cast<i32>(take);
            missing -= take;
        }
        return static_cast<i32>(missing);
    }

    while (missing > 0)
    {
        // Decoded bytes are handed out before more are decoded, which lets Decode rely on an empty
        // backlog.
        const u32 ready = m_HistoryEnd - m_HistoryRead;
        if (ready > 0)
        {
            const u32 take = std::min(ready, missing);
            if (out)
            {
                std::memcpy(out, m_Window.get() + m_HistoryRead, take);
                out += take;
            }
            m_HistoryRead += take;
            m_Position += static_cast<i32>(take);
            missing -= take;
            continue;
        }
        const EDecode state = Decode(missing);
        // The stream ended short of the request; missing tells the caller by how much.
        if (state == EDecode::Ended && m_HistoryEnd == m_HistoryRead)
            break;
        // If some bytes were decoded before the input ran out, the next pass delivers them first,
        // and the refill may turn out not to be needed.
        if (state == EDecode::NeedInput && m_HistoryEnd == m_HistoryRead)
        {
            if (i32 r = Refill(missing); r < 0)
                return r;
        }
    }
    return static_cast<i32>(missing);
}

i32 CStreamCodec::Read(void* buffer, i32 count)
{
    if (!m_Started)
        return kErrorNotStarted;
    if (m_Mode == kModeCompress || m_Mode == kModeWriteStored)
        return kErrorNotReading;
    if (count <= 0)
        return 0;
    return Transfer(static_cast<u8*>(buffer), static_cast<u32>(count));
}

i32 CStreamCodec::Seek(i32 offset, u32 origin)
{
    if (!m_Started)
        return kErrorNotStarted;
    if (m_Mode == kModeCompress || m_Mode == kModeWriteStored)
        return kErrorNotReading;
    // 64 bits, so that adding the offset cannot overflow before the clamp.
    i64 target;
    switch (origin)
    {
    case 0:
        target = offset;
        break;
    case 1:
        target = static_cast<i64>(m_Position) + offset;
        break;
    case 2:
        // With a length of 100, an offset of 10 gives position 90.
        target = static_cast<i64>(m_Length) - offset;
        break;
    default:
        return m_Position;
    }
    target = std::clamp<i64>(target, 0, m_Length);
    if (target < m_Position)
    {
        // The decoder cannot step back, so it returns to the stream's start and decodes up to the
        // target: going from 5,000 to 4,000 decodes 4,000 bytes again.
        if (!m_Rewind)
            return kErrorCallback;
        m_Rewind(0, m_User);
        // If the restart fails, the codec stays stopped instead of continuing with half-reset
        // state.
        m_Started = 0;
        if (i32 r = StartRead(); r < 0)
            return r;
        // The size word has been read anew, so the target is held to the length it gives this
        // time.
        target = std::min<i64>(target, m_Length);
    }
    if (target > m_Position)
    {
        if (i32 r = Transfer(nullptr, static_cast<u32>(target - m_Position)); r < 0)
            return r;
    }
    return m_Position;
}

i32 CStreamCodec::Tell() const
{
    if (!m_Started)
        return kErrorNotStarted;
    return m_Position;
}

i32 CStreamCodec::Finish()
{
    if (!m_Started)
        return kErrorNotStarted;
    if (m_Mode == kModeCompress || m_Mode == kModeWriteStored)
        return FinishWrite();
    m_Started = 0;
    return 0;
}

// ------------------------------------------------------------------ writing

i32 CStreamCodec::StartWrite()
{
    // A count of 0 writes nothing and just obtains the first buffer.
    u8* buffer = m_Fill(0, m_User);
    if (!buffer)
        return kErrorFill;
    m_Out = buffer;
    m_FillPending = 0;
    m_Compressed = 0;
    m_Position = 0;
    m_Length = 0;
    m_OutAcc = 0;
    m_OutBits = 0;
    m_FirstWrite = true;
    m_WriteFailed = false;
    m_Mode = kModeCompress;
    m_LookAhead = 0;
    m_ConsumeLeft = 0;
    m_MatchLength = 0;
    m_MatchPos = 0;
    std::memset(m_Text.get(), 0, N + F - 1);
    // A parent of 0 marks a position as not in the tree, so entries from an earlier stream must be
    // cleared.
    std::memset(m_Parent.get(), 0, sizeof(u32) * (N + 1));
    std::memset(m_Larger.get(), 0, sizeof(u32) * (N + 1));
    std::memset(m_Smaller.get(), 0, sizeof(u32) * (N + 1));
    m_Started = 1;
    // The size word's place; it is written last, once the length is known.
    for (int i = 0; i < 4; ++i)
        PutByte(0);
    return m_WriteFailed ? kErrorFill : 0;
}

void CStreamCodec::PutByte(u8 b)
{
    // After a failed fill m_Out is null; this check keeps later bytes from being written through
    // it.
    if (m_WriteFailed)
        return;
    m_Out[m_FillPending++] = b;
    ++m_Compressed;
    // The buffer is handed over as soon as it is full, so there is room for one more byte at the
    // start of each call.
    if (m_FillPending == m_BufferSize)
    {
        m_Out = m_Fill(m_BufferSize, m_User);
        m_FillPending = 0;
        if (!m_Out)
            m_WriteFailed = true;
    }
}

void CStreamCodec::PutWord(u32 word)
{
    PutByte(static_cast<u8>(word));
    PutByte(static_cast<u8>(word >> 8));
    PutByte(static_cast<u8>(word >> 16));
    PutByte(static_cast<u8>(word >> 24));
}

void CStreamCodec::PutBits(u32 value, u32 bits)
{
    // value must fit in bits. Fewer than 32 bits are pending between calls, so even a 15-bit token
    // fits the accumulator: 27 pending plus 9 makes 36, of which the oldest 32 go out and 4 stay.
    m_OutAcc = (m_OutAcc << bits) | value;
    m_OutBits += bits;
    if (m_OutBits >= 32)
    {
        m_OutBits -= 32;
        PutWord(static_cast<u32>(m_OutAcc >> m_OutBits));
        m_OutAcc &= (u64{1} << m_OutBits) - 1;
    }
}

// Okumura's binary-tree match search over the window, with one root and
// position 0 kept out of the tree (0 is the end token's position). r == 0
// only searches.
void CStreamCodec::InsertNode(u32 r)
{
    const u8* key = m_Text.get() + r;
    const u8* text = m_Text.get();
    // Position 0 cannot be named in a copy token, but the text starting there still needs a match
    // of its own.
    const bool insert = r != 0;
    u32 p = kRoot;
    // The search leaves the root on its larger side, so the whole tree hangs there.
    int cmp = 1;
    m_MatchLength = 0;
    if (insert)
        m_Larger[r] = m_Smaller[r] = 0;
    for (;;)
    {
        if (cmp >= 0)
        {
            if (m_Larger[p] != 0)
                p = m_Larger[p];
            else
            {
                if (insert)
                {
                    m_Larger[p] = r;
                    m_Parent[r] = p;
                }
                return;
            }
        }
        else
        {
            if (m_Smaller[p] != 0)
                p = m_Smaller[p];
            else
            {
                if (insert)
                {
                    m_Smaller[p] = r;
                    m_Parent[r] = p;
                }
                return;
            }
        }
        u32 i = 0;
        for (; i < F; ++i)
        {
            // The last difference also picks the child to follow in the next round, which keeps
            // the tree ordered by unsigned byte values.
            cmp = static_cast<int>(key[i]) - static_cast<int>(text[p + i]);
            if (cmp != 0)
                break;
        }
        // On a tie the node further down replaces the earlier find; a match of 17 cannot be
        // bettered and ends the search.
        if (i >= m_MatchLength)
        {
            m_MatchPos = p;
            m_MatchLength = i;
            if (i >= F)
                break;
        }
    }
    if (!insert)
        return;
    // A full match: r takes p's place in the tree.
    m_Parent[r] = m_Parent[p];
    m_Smaller[r] = m_Smaller[p];
    m_Larger[r] = m_Larger[p];
    m_Parent[m_Smaller[p]] = r;
    m_Parent[m_Larger[p]] = r;
    if (m_Larger[m_Parent[p]] == p)
        m_Larger[m_Parent[p]] = r;
    else
        m_Smaller[m_Parent[p]] = r;
    // Marks p as removed, so that DeleteNode does nothing when the window reaches it.
    m_Parent[p] = 0;
}

void CStreamCodec::DeleteNode(u32 p)
{
    if (p == 0 || m_Parent[p] == 0)
        return;
    u32 q;
    // With one child or none, that child or 0 takes p's place.
    if (m_Larger[p] == 0)
        q = m_Smaller[p];
    else if (m_Smaller[p] == 0)
        q = m_Larger[p];
    else
    {
        // With two children, the largest node of the smaller subtree takes over, since it sorts
        // directly between the two. It has no larger child, so its smaller child can fill the gap
        // it leaves.
        q = m_Smaller[p];
        if (m_Larger[q] != 0)
        {
            do
                q = m_Larger[q];
            while (m_Larger[q] != 0);
            m_Larger[m_Parent[q]] = m_Smaller[q];
            m_Parent[m_Smaller[q]] = m_Parent[q];
            m_Smaller[q] = m_Smaller[p];
            m_Parent[m_Smaller[p]] = q;
        }
        m_Larger[q] = m_Larger[p];
        m_Parent[m_Larger[p]] = q;
    }
    m_Parent[q] = m_Parent[p];
    if (m_Larger[m_Parent[p]] == p)
        m_Larger[m_Parent[p]] = q;
    else
        m_Smaller[m_Parent[p]] = q;
    m_Parent[p] = 0;
}

void CStreamCodec::EmitToken()
{
    // Near the end of the input a match can run into old text beyond the look-ahead; those bytes
    // must not be coded.
    u32 length = std::min(m_MatchLength, m_LookAhead);
    if (length < 2)
    {
        // One matching byte is cheaper as a 9-bit literal than as a 15-bit copy.
        PutBits(0x100u | m_Text[m_R], 9);
        length = 1;
    }
    else
        PutBits((m_MatchPos << 4) | (length - 2), 15);
    m_ConsumeLeft = length;
}

void CStreamCodec::ConsumeByte(u8 c)
{
    // m_S is the oldest position and its text is about to change. It must leave the tree before
    // InsertNode compares again, or the tree's order would no longer match the text. m_S stays 17
    // ahead of m_R, so matches reach back 1,007 bytes at most.
    DeleteNode(m_S);
    m_Text[m_S] = c;
    // Positions 0 to 15 are repeated from 1,024 on, for comparisons that run past the end.
    if (m_S < F - 1)
        m_Text[m_S + N] = c;
    m_S = (m_S + 1) & (N - 1);
    m_R = (m_R + 1) & (N - 1);
    // Done for the bytes inside a match too, so that later matches can begin at them; EmitToken
    // uses the result once the current token is consumed.
    InsertNode(m_R);
}

void CStreamCodec::ConsumeEnd()
{
    // Slides the window like ConsumeByte but brings in no new byte, so the look-ahead shrinks by
    // one.
    DeleteNode(m_S);
    m_S = (m_S + 1) & (N - 1);
    m_R = (m_R + 1) & (N - 1);
    if (--m_LookAhead)
        InsertNode(m_R);
}

i32 CStreamCodec::Write(const void* buffer, i32 count)
{
    if (!m_Started)
        return kErrorNotStarted;
    if (m_Mode == kModeDecompress || m_Mode == kModeReadStored)
        return kErrorNotWriting;
    if (m_WriteFailed)
        return kErrorFill;
    if (count <= 0 || !buffer)
        return m_Compressed;
    // Compared this way round because the sum itself could overflow.
    if (m_Position > INT_MAX - count)
        return kErrorMemory; // lengths are i32
    const u8* in = static_cast<const u8*>(buffer);
    u32 n = static_cast<u32>(count);
    m_Position += count;

    if (m_FirstWrite)
    {
        m_FirstWrite = false;
        // The first call decides for the whole stream: 10 bytes followed by 5,000 are all stored,
        // because the look-ahead cannot be filled at once.
        if (n < F)
            m_Mode = kModeWriteStored;
        else
        {
            for (u32 i = 0; i < F; ++i)
            {
                const u32 pos = 1 + i;
                m_Text[pos] = in[i];
                if (pos < F - 1)
                    m_Text[pos + N] = in[i];
            }
            m_LookAhead = F;
            // The text starts at position 1, the same place as the decoder's write position;
            // otherwise copy positions would not agree.
            m_R = 1;
            m_S = 1 + F;
            InsertNode(m_R);
            in += F;
            n -= F;
        }
    }

    if (m_Mode == kModeWriteStored)
    {
        for (u32 i = 0; i < n && !m_WriteFailed; ++i)
            PutByte(in[i]);
    }
    else
    {
        for (u32 i = 0; i < n && !m_WriteFailed; ++i)
        {
            // A token is coded only when another byte arrives, so the look-ahead still holds its
            // full 17 bytes during Write. What remains is left to FinishWrite.
            if (m_ConsumeLeft == 0)
                EmitToken();
            ConsumeByte(in[i]);
            --m_ConsumeLeft;
        }
    }
    return m_WriteFailed ? kErrorFill : m_Compressed;
}

i32 CStreamCodec::FinishWrite()
{
    // Cleared first, so that the codec can be started again even when finishing fails.
    m_Started = 0;
    if (m_FirstWrite)
        m_Mode = kModeWriteStored; // nothing was written: an empty stored stream
    // An empty stream gets a size word of 0, which the reader takes as coded content of length 0
    // and ends at once.
    i32 sizeWord;
    if (m_Mode == kModeCompress)
    {
        // Codes the bytes still in the look-ahead, each step removing one.
        while (m_LookAhead > 0 && !m_WriteFailed)
        {
            if (m_ConsumeLeft == 0)
                EmitToken();
            ConsumeEnd();
            --m_ConsumeLeft;
        }
        // The end token: zeros to the end of the last word, and one more zero
        // word when fewer than 12 bits were free there.
        if (m_OutBits == 0)
            PutWord(0);
        else
        {
            // With 20 bits pending, the 12 free ones hold the 11-bit end token; with 22 pending,
            // 10 are too few and a zero word follows.
            const u32 free = 32 - m_OutBits;
            PutWord(static_cast<u32>(m_OutAcc << free));
            m_OutAcc = 0;
            m_OutBits = 0;
            if (free < 12)
                PutWord(0);
        }
        sizeWord = m_Position;
    }
    else
        sizeWord = -m_Position;
    if (m_WriteFailed)
        return kErrorFill;

    // Writes the partly filled buffer and gets one back to hold the size word.
    u8* buffer = m_Fill(m_FillPending, m_User);
    m_FillPending = 0;
    if (!buffer)
        return kErrorFill;
    if (!m_Rewind)
        return kErrorCallback;
    // The word goes into the buffer first; after the rewind, the next fill writes it over the four
    // zero bytes put down by StartWrite.
    StoreLe32(buffer, static_cast<u32>(sizeWord));
    m_Rewind(0, m_User);
    if (!m_Fill(4, m_User))
        return kErrorFill;
    return m_Mode == kModeCompress ? m_Compressed : m_Position;
}

// ------------------------------------------------------------------ one-shot

namespace
{
// A read position over memory the caller keeps alive; at may lie beyond size.
struct MemorySource
{
    const u8* data;
    u32 size;
    u32 at;
    std::vector<u8> scratch;
};

u8* MemoryFill(u32 count, void* user)
{
    auto* source = static_cast<MemorySource*>(user);
    const u32 left = source->at < source->size ? source->size - source->at : 0;
    const u8* from = source->data + std::min(source->at, source->size);
    // Sticks at the maximum instead of wrapping, which would start delivering the data from its
    // beginning again.
    source->at = source->at + count < source->at ? UINT32_MAX : source->at + count;
    // Enough data left: the decoder reads the caller's memory directly, without a copy.
    if (left >= count)
        return const_cast<u8*>(from);
    // Past the end: what remains, then zeros (which read as the end token).
    source->scratch.assign(count, 0);
    if (left)
        std::memcpy(source->scratch.data(), from, left);
    return source->scratch.data();
}

void MemoryRewind(u32 offset, void* user)
{
    static_cast<MemorySource*>(user)->at = offset;
}

// Collects the encoder's buffers in a vector that belongs to the caller.
struct MemorySink
{
    std::vector<u8>* out;
    std::size_t at;
    u8 buffer[4096];
};

u8* SinkFill(u32 count, void* user)
{
    auto* sink = static_cast<MemorySink*>(user);
    // Grows the vector only past its end, so rewriting the size word at offset 0 leaves the length
    // as it is.
    if (sink->at + count > sink->out->size())
        sink->out->resize(sink->at + count);
    if (count)
        std::memcpy(sink->out->data() + sink->at, sink->buffer, count);
    sink->at += count;
    return sink->buffer;
}

void SinkRewind(u32 offset, void* user)
{
    static_cast<MemorySink*>(user)->at = offset;
}
} // namespace

u32 GetStreamSize(const void* stream, u32 size)
{
    if (!stream || size < 4)
        return 0;
    const i32 word = static_cast<i32>(LoadLe32(static_cast<const u8*>(stream)));
    // Unsigned negation is defined for the lowest i32 too, and gives 2,147,483,648.
    return word < 0 ? 0u - static_cast<u32>(word) : static_cast<u32>(word);
}

i32 DecompressBuffer(const void* stream, u32 size, void* output, u32 capacity)
{
    if (!stream || (!output && capacity))
        return CStreamCodec::kErrorCallback;
    CStreamCodec codec;
    if (i32 r = codec.Init(CStreamCodec::kVersion); r < 0)
        return r;
    MemorySource source{static_cast<const u8*>(stream), size, 0, {}};
    codec.SetCallbacks(MemoryFill, MemoryRewind, 16384, &source);
    i32 length = codec.Start(1);
    if (length < 0)
        return length;
    // A length of 100 with a capacity of 40 decodes 40 bytes and leaves the rest.
    const u32 wanted = std::min(static_cast<u32>(length), capacity);
    i32 missing = codec.Read(output, static_cast<i32>(std::min<u32>(wanted, INT_MAX)));
    if (missing < 0)
        return missing;
    codec.Finish();
    // Fewer bytes than wanted come back when the end token arrives before the stated length.
    return static_cast<i32>(wanted) - missing;
}

i32 CompressBuffer(const void* input, u32 length, std::vector<u8>& output)
{
    if ((!input && length) || length > static_cast<u32>(INT_MAX))
        return CStreamCodec::kErrorCallback;
    output.clear();
    CStreamCodec codec;
    if (i32 r = codec.Init(CStreamCodec::kVersion); r < 0)
        return r;
    auto sink = std::make_unique<MemorySink>();
    sink->out = &output;
    sink->at = 0;
    // The size given must match the sink's buffer, because the encoder fills it completely before
    // handing it over.
    codec.SetCallbacks(SinkFill, SinkRewind, sizeof sink->buffer, sink.get());
    if (i32 r = codec.Start(0); r < 0)
        return r;
    if (length)
    {
        // All input goes in with one call, so the choice between stored and coded depends on the
        // total length.
        if (i32 r = codec.Write(input, static_cast<i32>(length)); r < 0)
            return r;
    }
    if (i32 r = codec.Finish(); r < 0)
        return r;
    // The vector's size includes the size word, which the result of Finish leaves out for a stored
    // stream.
    return static_cast<i32>(output.size());
}
