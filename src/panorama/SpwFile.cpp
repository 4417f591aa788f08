#include "panorama/SpwFile.h"

#include "core/Core.h"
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
    CCore* core = CCore::GetInstance();
    CFileManager& files = core->m_FileManager;
    u32 handle = 0;
    if (!files.Open(&handle, fileName, "rb"))
        return false;
    u32 length = 0;
    u32 position = 0;
    const bool known = GetOpenFileLength(files, handle, length, position);
    files.Close(handle);
    if (!known || length == 0)
        return false;
    m_Data = std::make_unique<u8[]>(length);
    std::memcpy(m_FileName, fileName, std::strlen(fileName) + 1);
    if (Spw_Load(m_FileName, m_Data.get(), length) != 0)
    {
        Release();
        return false;
    }
    if (core->m_HardwareDisplay)
    {
        if (core->m_TextureFormat.bitsPerPixel == 32)
            Spr_TexturePal32(m_Data.get());
        else
            Spr_TexturePal16(m_Data.get());
    }
    const i32 count = Spr_GetNb(m_Data.get());
    m_SpriteCount = count > 0 ? static_cast<u32>(count) : 0;
    return true;
}
