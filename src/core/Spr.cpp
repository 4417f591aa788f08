/*
 * Connects the sprite library to the engine and manages the memory blocks sprites are kept in.
 * Initialisation describes the texture format to the library and hands it file callbacks, through
 * which its reads go to the core's file manager, for loose files and archive entries alike. Blocks
 * with equal content under one name are shared by reference count, and a holder that needs its own
 * bytes takes a copy first.
 */
#include "core/Spr.h"

#include "core/Core.h"
#include "core/Level.h"
#include "files/BigFile.h"
#include "host/HeldBytes.h"
#include "platform/Trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace
{
u8 s_Initialized = 0;

// Finds the lowest set bit and the length of the run from there; loss is what the channel lacks to
// 8 bits. 0xF800 gives shift 11 and, with 5 bits, loss 3; an empty mask gives shift 0 and loss 8.
// The test against 32 keeps the shift in range for a mask reaching the top bit.
void MaskLayout(u32 mask, u8& shift, u8& loss)
{
    u32 s = 0;
    u32 bits = 0;
    if (mask)
    {
        while (!(mask & (1u << s)))
            ++s;
        while (s + bits < 32 && (mask & (1u << (s + bits))))
            ++bits;
    }
    shift = static_cast<u8>(s);
    loss = static_cast<u8>(8 - static_cast<i32>(bits));
}
} // namespace

SpriteLibInit MakeSpriteLibInit(const CPixelFormat& format)
{
    SpriteLibInit record;
    u8 greenShift = 0;
    u8 greenLoss = 0;
    MaskLayout(format.greenMask, greenShift, greenLoss);
    // Below 32 bits the green width decides: mask 0x07E0 has 6 bits, so loss 2 and value 0; 0x03E0
    // has 5 bits, so loss 3 and value 1.
    record.bytes[0] = format.bitsPerPixel == 32 ? 2 : (greenLoss == 2 ? 0 : 1);
    MaskLayout(format.redMask, record.bytes[1], record.bytes[2]);
    record.bytes[3] = greenShift;
    record.bytes[4] = greenLoss;
    MaskLayout(format.blueMask, record.bytes[5], record.bytes[6]);
    return record;
}

// The core must exist. Failures are only traced and the flag is set regardless, so the library
// calls run once until ReleaseSprLib clears it.
void InitializeSprLib()
{
    if (s_Initialized)
        return;
    CCore* core = CCore::GetInstance();
    const SpriteLibInit record = MakeSpriteLibInit(core->m_TextureFormat);
    if (Spr_Init(kSpriteLibVersion, record.bytes, 0) != 0)
        DebugTrace("Erreur( InitializeSprLib ) : Erreur initialisation lib de sprite( les Dlls doivent être "
                   "à coté de "
                   "l'EXE !");
    // The file manager passed here comes back as the callbacks' context, so it has to outlive the
    // library's use of it.
    if (Spr_FileFonction(&CSpr::OpenSpriteCB, &CSpr::ReadSpriteCB, &CSpr::CloseSpriteCB,
                         &core->m_FileManager) != 0)
        DebugTrace("Erreur( InitializeSprLib ) : Erreur initialisation callback fichier !");
    s_Initialized = 1;
}

void ReleaseSprLib()
{
    if (!s_Initialized)
        return;
    Spr_Release();
    s_Initialized = 0;
}

bool IsSprLibInitialized()
{
    return s_Initialized != 0;
}

bool GetOpenFileLength(CFileManager& files, u32 handle, u32& length, u32& position)
{
    length = 0;
    position = 0xFFFFFFFFu;
    FileRecord* record = files.GetFileRecord(handle);
    if (!record)
        return false;
    if (record->file)
    {
        // The length is found by seeking to the end; the old offset is then restored, so a read in
        // progress continues where it was.
        const long here = std::ftell(record->file);
        if (here < 0 || std::fseek(record->file, 0, SEEK_END) != 0)
            return false;
        const long end = std::ftell(record->file);
        std::fseek(record->file, here, SEEK_SET);
        if (end < here)
            return false;
        length = static_cast<u32>(end);
        position = static_cast<u32>(here);
        return true;
    }
    if (!record->archive)
        return false;
    length = record->archive->GetSize(static_cast<u32>(record->entry));
    position = record->archive->Tell(static_cast<u32>(record->entry));
    return true;
}

u32 GetSpriteFileSize(const char* name)
{
    CFileManager& files = CCore::GetInstance()->m_FileManager;
    u32 handle = 0;
    if (!files.Open(&handle, name, "rb"))
        return 0;
    u32 length = 0;
    u32 position = 0;
    const bool known = GetOpenFileLength(files, handle, length, position);
    files.Close(handle);
    // An empty file and one that cannot be opened or measured both give 0.
    return known ? length : 0;
}

namespace
{
// The weak pointer lets a block die with its last user; the list itself keeps no sprite memory
// alive.
struct SharedBlock
{
    u32 length;
    std::weak_ptr<u8[]> block;
};
// A multimap, because one name can stand for several blocks that differ in length or content.
std::multimap<std::string, SharedBlock>& SharedBlocks()
{
    static std::multimap<std::string, SharedBlock> blocks;
    return blocks;
}
} // namespace

// Returns the block already held when the bytes match, and the caller's duplicate is then let go;
// otherwise the new block is filed. Dead entries are removed only when their own name is looked
// up.
std::shared_ptr<u8[]> ShareSpriteBlock(const char* name, std::shared_ptr<u8[]> block, u32 length)
{
    if (!name || !block)
        return block;
    auto& blocks = SharedBlocks();
    const auto [first, last] = blocks.equal_range(name);
    for (auto it = first; it != last;)
    {
        std::shared_ptr<u8[]> held = it->second.block.lock();
        if (!held)
        {
            it = blocks.erase(it);
            continue;
        }
        // Length is compared first, so memcmp stays inside both blocks. Comparing the current
        // bytes also means a block changed since it was filed simply fails to match.
        if (it->second.length == length && std::memcmp(held.get(), block.get(), length) == 0)
            return held;
        ++it;
    }
    blocks.emplace(name, SharedBlock{length, block});
    return block;
}

std::shared_ptr<u8[]> MakeSpriteBlock(u32 length)
{
    // The block starts zeroed. Its deleter carries the length, so the count given back equals the
    // one held below.
    std::shared_ptr<u8[]> block(new u8[length](),
                                [length](u8* bytes)
                                {
                                    HostFreeBytes(length);
                                    delete[] bytes;
                                });
    HostHoldBytes(length);
    return block;
}

void OwnSpriteBlock(std::shared_ptr<u8[]>& block, u32 length)
{
    // A sole owner keeps its block; the weak entry in the shared list does not count as a use.
    if (!block || block.use_count() < 2)
        return;
    auto own = MakeSpriteBlock(length);
    std::memcpy(own.get(), block.get(), length);
    block = std::move(own);
}

// Without a hardware display the block stays as it is. The 32-bit test must agree with the one in
// MakeSpriteLibInit, as both describe the same texture format.
void PrepareSpriteTextures(void* block)
{
    const CCore* core = CCore::GetInstance();
    if (!core->m_HardwareDisplay)
        return;
    if (core->m_TextureFormat.bitsPerPixel == 32)
        Spr_TexturePal32(block);
    else
        Spr_TexturePal16(block);
}

u32 CSpr::OpenSpriteCB(const char* name, void* context)
{
    auto* files = static_cast<CFileManager*>(context);
    u32 handle = 0;
    if (!files || !files->Open(&handle, name, "rb"))
    {
        DebugTrace("Erreur( CSpr \\ OpenSpriteCB ) : Ouverture fichier impossible !");
        return 0;
    }
    return handle;
}

u32 CSpr::ReadSpriteCB(u32 handle, void* buffer, u32 size, void* context)
{
    auto* files = static_cast<CFileManager*>(context);
    if (!files)
        return 0;
    if (size == 0)
    {
        // The rest of the file. An unknown handle has length 0 and position
        // -1, which asks for one byte that the loop below never reads.
        u32 length = 0;
        u32 position = 0;
        GetOpenFileLength(*files, handle, length, position);
        // At position 200 of a 1000-byte file this asks for 800 bytes.
        size = length - position;
    }
    u8* out = static_cast<u8*>(buffer);
    u32 total = 0;
    while (size != 0)
    {
        // Reading in chunks lets the sounds be updated during a long load.
        if (CDecor* decor = CCore::GetInstance()->GetCurDecorPtr())
            decor->UpdateSounds();
        const u32 chunk = std::min(size, kSpriteReadChunk);
        // Looked up again for each chunk, so no record pointer is held across the sound update.
        FileRecord* record = files->GetFileRecord(handle);
        if (!out || !record)
            break;
        u32 got = 0;
        if (record->file)
            got = static_cast<u32>(std::fread(out, 1, chunk, record->file));
        else if (record->archive && !record->archive->Read(static_cast<u32>(record->entry), out, chunk, &got))
            got = 0;
        if (got == 0)
            break;
        // A short read is the end of the file: only what came counts.
        total += got;
        if (got < chunk)
            break;
        size -= chunk;
        out += chunk;
    }
    return total;
}

void CSpr::CloseSpriteCB(u32 handle, void* context)
{
    if (auto* files = static_cast<CFileManager*>(context))
        files->Close(handle);
}
