/*
 * Loads a sprite world's file into a block shared with other loads of the same file, dropping the
 * old block first.
 */
#include "panorama/SpwFile.h"

#include "core/Spr.h"
#include "host/SpriteLib.h"

#include <cstring>

void CSpwFile::Release()
{
    m_Data.reset();
    m_FileName[0] = '\0';
    m_SpriteCount = 0;
}

bool CSpwFile::Load(const char* fileName)
{
    if (!fileName)
        return false;
    Release();
    if (std::strlen(fileName) >= kNameSize)
        return false;
    const u32 length = GetSpriteFileSize(fileName);
    if (length == 0)
        return false;
    m_Data = MakeSpriteBlock(length);
    std::memcpy(m_FileName, fileName, std::strlen(fileName) + 1);
    if (Spw_Load(m_FileName, m_Data.get(), length) != 0)
    {
        Release();
        return false;
    }
    // The palettes are readied while the block is still this object's own; once ShareSpriteBlock
    // has it, it must stay unchanged.
    PrepareSpriteTextures(m_Data.get());
    m_Data = ShareSpriteBlock(m_FileName, std::move(m_Data), length);
    const i32 count = Spr_GetNb(m_Data.get());
    m_SpriteCount = count > 0 ? static_cast<u32>(count) : 0;
    return true;
}
