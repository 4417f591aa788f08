#include "host/ByteOrder.h"
// The input side of the player: the source a Hnm file is read from, the ring
// of frame slots and the reader thread that fills it.
#include "files/BigFile.h"
#include "host/Paths.h"
#include "host/System.h"
#include "media/video/HnmPlayer.h"
#include "platform/Trace.h"

#include <new>

bool CHnmSource::Open(const char* path)
{
    Close();
    m_Position = 0;
    switch (kind)
    {
    case kHnmSourceFile:
    {
        if (!path)
            return false;
        m_File = HostOpenPath(path, "rb");
        if (!m_File)
            return false;
        if (std::fseek(m_File, 0, SEEK_END) != 0)
        {
            Close();
            return false;
        }
        const long size = std::ftell(m_File);
        if (size < 0 || std::fseek(m_File, 0, SEEK_SET) != 0)
        {
            Close();
            return false;
        }
        m_Size = u64(size);
        return true;
    }
    case kHnmSourceBigFile:
    {
        u32 handle = 0;
        if (!bigFile || !path || !bigFile->Open(path, &handle, kBigFileModeBinary))
            return false;
        m_Entry = handle;
        m_Size = bigFile->GetSize(handle);
        return true;
    }
    case kHnmSourceMemory:
        m_Memory = reinterpret_cast<const u8*>(path);
        m_Pointer = m_Memory;
        m_Size = m_Memory ? memoryLength : 0;
        return true;
    default:
        return false;
    }
}

bool CHnmSource::Seek(u32 offset)
{
    if (offset > m_Size)
        return false;
    switch (kind)
    {
    case kHnmSourceFile:
        if (!m_File || std::fseek(m_File, long(offset), SEEK_SET) != 0)
            return false;
        break;
    case kHnmSourceBigFile:
        if (m_Entry < 0 || !bigFile->Seek(u32(m_Entry), i32(offset), 0))
            return false;
        break;
    case kHnmSourceMemory:
        if (!m_Memory)
            return false;
        m_Pointer = m_Memory + offset;
        break;
    default:
        return false;
    }
    m_Position = offset;
    return true;
}

bool CHnmSource::Read(void* buffer, u32 n)
{
    if (n > Remaining())
        return false; // past the end: never asked of the file
    if (n == 0)
        return true;
    bool ok = false;
    switch (kind)
    {
    case kHnmSourceFile:
        ok = m_File && std::fread(buffer, n, 1, m_File) == 1;
        break;
    case kHnmSourceBigFile:
    {
        u32 got = 0;
        ok = m_Entry >= 0 && bigFile->Read(u32(m_Entry), buffer, n, &got) && got == n;
        break;
    }
    case kHnmSourceMemory:
        if (m_Memory)
        {
            std::copy(m_Pointer, m_Pointer + n, static_cast<u8*>(buffer));
            m_Pointer += n;
            ok = true;
        }
        break;
    default:
        break;
    }
    if (ok)
        m_Position += n;
    return ok;
}

void CHnmSource::Close()
{
    if (m_File)
        std::fclose(m_File);
    m_File = nullptr;
    if (m_Entry >= 0 && bigFile)
        bigFile->Close(u32(m_Entry));
    m_Entry = -1;
    m_Memory = m_Pointer = nullptr;
    m_Size = m_Position = 0;
}

u64 CHnmSource::Remaining() const
{
    return m_Position < m_Size ? m_Size - m_Position : 0;
}

i32 HnmReadFrame(CHnmSource& source, i32 frameNumber, std::unique_ptr<HnmFrameSlot>& slot, const char** fault)
{
    const char* ignored = nullptr;
    const char*& why = fault ? *fault : ignored;
    u8 word[4];
    if (!source.Read(word, 4))
    {
        why = "its length cannot be read";
        return kHnmErrRead;
    }
    const u32 length = LoadLe32(word) & kHnmFrameLengthMask;
    if (length == 0)
    {
        why = "the data ends before the last frame";
        return kHnmErrEndOfData;
    }
    if (length < 4 || length - 4 > source.Remaining())
    {
        why = length < 4 ? "its length is below 4 bytes" : "it passes the end of the file";
        return kHnmErrRead;
    }
    auto made = std::unique_ptr<HnmFrameSlot>(new (std::nothrow) HnmFrameSlot);
    if (made)
        made->data.reset(new (std::nothrow) u8[length]);
    if (!made || !made->data)
    {
        why = "its memory cannot be had";
        return kHnmErrMemory;
    }
    made->frameNumber = frameNumber;
    made->size = length - 4;
    if (!source.Read(made->data.get(), made->size))
    {
        why = "its data cannot be read";
        return kHnmErrRead;
    }
    slot = std::move(made);
    return kHnmOk;
}

bool CHnmPlayer::SetSource(i32 kind, CBigFile* bigFile, std::size_t memoryLength)
{
    if (IsPlaying() || IsOpen())
        return false;
    if (kind < kHnmSourceFile || kind > kHnmSourceMemory || (kind == kHnmSourceBigFile && !bigFile))
    {
        m_LastError = kHnmErrArgument;
        return false;
    }
    if (kind == kHnmSourceMemory && memoryLength == 0)
    {
        // No read may pass the length: a source without one would read
        // nothing, and every Open would fail on its header.
        DebugTrace("Erreur( CHnmPlayer \\ SetSource ) : a memory source needs the file's length (%d)\n",
                   kHnmErrArgument);
        m_LastError = kHnmErrArgument;
        return false;
    }
    m_Source.kind = kind;
    m_Source.bigFile = kind == kHnmSourceBigFile ? bigFile : nullptr;
    m_Source.memoryLength = memoryLength;
    return true;
}

DWORD CHnmPlayer::ReaderThread(void* parameter)
{
    auto* player = static_cast<CHnmPlayer*>(parameter);
    SetEvent(player->m_Run);
    i32 result = kHnmOk;
    while (player->m_FrameCount > player->m_CurrentFrame.load() && result == kHnmOk)
    {
        // A close may begin before this thread has set "hRun": it ends the
        // reading as a reset "hRun" does.
        if (!player->Running() || player->Closing())
            break;
        if (player->m_FrameCount > player->m_ReadPosition.load())
        {
            WaitForSingleObject(player->m_FreeSlots, INFINITE);
            result = player->ReadFrame();
            Sleep(0);
        }
        else
        {
            Sleep(1);
        }
    }
    if (result != kHnmOk)
    {
        player->m_ReaderResult = result;
        player->m_LastError = result;
    }
    // With sound the sound is the clock to the end: the last frame's buffer
    // is still to be heard when its picture is decoded, and the step after
    // it ends the playback. Without sound (or on a failure) it ends here.
    if (player->Running() && (result != kHnmOk || !player->m_HasSound.load()))
    {
        ResetEvent(player->m_Run);
        player->SignalFrame();
    }
    return DWORD(result);
}

i32 CHnmPlayer::ReadFrame()
{
    const i32 position = m_ReadPosition.load();
    if (!Running() || HasFrame(position))
        return kHnmOk;
    i32 entry = -1;
    for (i32 i = 0; i < m_RingSize && entry < 0; ++i)
        if (!m_Ring[i].load(std::memory_order_acquire))
            entry = i;
    if (entry < 0)
        return kHnmOk;
    std::unique_ptr<HnmFrameSlot> slot;
    const char* fault = "";
    const i32 result = HnmReadFrame(m_Source, position, slot, &fault);
    if (result != kHnmOk)
    {
        DebugTrace("Erreur( CHnmPlayer \\ ReadFrame ) : %s : frame %d : %s (%d)\n", m_Path.c_str(), position,
                   fault, result);
        return result;
    }
    HnmFrameSlot* published = slot.release();
    m_RingFrames[entry].store(position);
    m_Ring[entry].store(published, std::memory_order_release);
    published->busy.store(0, std::memory_order_release);
    ++m_FramesRead;
    i32 next = position + 1;
    if (m_Loop.load() != 0 && next >= m_FrameCount)
    {
        next = 0;
        if (!m_Source.Seek(kHnmHeaderSize))
        {
            DebugTrace(
                "Erreur( CHnmPlayer \\ ReadFrame ) : %s : the first frame cannot be found again (%d)\n",
                m_Path.c_str(), kHnmErrRead);
            m_ReadPosition = next;
            return kHnmErrRead;
        }
    }
    m_ReadPosition = next;
    return kHnmOk;
}

// An entry whose number is published but whose slot is not stored yet holds
// nothing so far.
HnmFrameSlot* CHnmPlayer::FindFrame(i32 frame) const
{
    for (i32 i = 0; i < m_RingSize; ++i)
        if (m_RingFrames[i].load() == frame)
            if (HnmFrameSlot* slot = m_Ring[i].load(std::memory_order_acquire))
                return slot;
    return nullptr;
}

// From any thread: the published numbers only, never a slot.
bool CHnmPlayer::HasFrame(i32 frame) const
{
    for (i32 i = 0; i < m_RingSize; ++i)
        if (m_RingFrames[i].load() == frame)
            return true;
    return false;
}

// The removal is published before the slot goes: the number first, so that
// HasFrame stops finding it, then the entry; the slot is freed last.
bool CHnmPlayer::RemoveFrame(i32 frame)
{
    for (i32 i = 0; i < m_RingSize; ++i)
    {
        if (m_RingFrames[i].load() != frame)
            continue;
        HnmFrameSlot* slot = m_Ring[i].load(std::memory_order_acquire);
        if (!slot)
            continue;
        m_RingFrames[i].store(-1);
        m_Ring[i].store(nullptr, std::memory_order_release);
        delete slot;
        return true;
    }
    return false;
}

i32 CHnmPlayer::FramesBuffered() const
{
    const i32 read = m_ReadPosition.load();
    const i32 current = m_CurrentFrame.load();
    return read - current >= 0 ? read - current : m_FrameCount - current + read;
}
