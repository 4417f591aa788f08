// The sprite library of this port. It keeps the layout and the callbacks it
// is given and reads files only through them.
#include "host/SpriteLib.h"

#include <cstring>

namespace
{
CHostSpriteLibrary* s_Current = nullptr;

constexpr u32 kHeadSize = 8;
constexpr char kWorldMagic[4] = {'H', 'S', 'P', 'W'};
constexpr char kSpriteMagic[4] = {'H', 'S', 'P', 'R'};

// Status codes.
constexpr i32 kNotReady = 1; // no layout or no file callbacks
constexpr i32 kBadArgs = 2;  // a null or unknown argument
constexpr i32 kOpenFailed = 3;
constexpr i32 kBadFile = 4; // too short or not a file of the library

u32 HeadCount(const void* block)
{
    const u8* b = static_cast<const u8*>(block);
    return u32(b[4]) | u32(b[5]) << 8 | u32(b[6]) << 16 | u32(b[7]) << 24;
}

bool HasMagic(const void* block)
{
    return std::memcmp(block, kWorldMagic, 4) == 0 || std::memcmp(block, kSpriteMagic, 4) == 0;
}

class CPortSpriteLibrary final : public CHostSpriteLibrary
{
public:
    i32 Init(i32 version, const u8* layout, i32 reserved) override
    {
        (void)reserved;
        if (version != kSpriteLibVersion || !layout || layout[0] > 2)
            return kBadArgs;
        std::memcpy(m_Layout, layout, kSpriteLibInitSize);
        m_Initialised = true;
        return 0;
    }

    i32 FileFonction(SprOpenFunction open, SprReadFunction read, SprCloseFunction close,
                     void* context) override
    {
        if (!open || !read || !close)
            return kBadArgs;
        m_Open = open;
        m_Read = read;
        m_Close = close;
        m_Context = context;
        return 0;
    }

    void Release() override
    {
        m_Initialised = false;
        m_Open = nullptr;
        m_Read = nullptr;
        m_Close = nullptr;
        m_Context = nullptr;
    }

    i32 SpwLoad(const char* name, void* block) override
    {
        if (!m_Initialised || !m_Open)
            return kNotReady;
        if (!name || !block)
            return kBadArgs;
        const u32 handle = m_Open(name, m_Context);
        if (handle == 0)
            return kOpenFailed;
        const u32 size = m_Read(handle, block, 0, m_Context);
        m_Close(handle, m_Context);
        if (size < kHeadSize || std::memcmp(block, kWorldMagic, 4) != 0)
            return kBadFile;
        return 0;
    }

    i32 GetNb(const void* block) override
    {
        if (!block || !HasMagic(block))
            return 0;
        const u32 count = HeadCount(block);
        return count > 0x7FFFFFFF ? 0 : static_cast<i32>(count);
    }

    // The port's frames are stored in direct colour, without a palette:
    // they are ready for any texture depth as they are.
    i32 TexturePal16(void* block) override { return block && HasMagic(block) ? 0 : kBadArgs; }
    i32 TexturePal32(void* block) override { return block && HasMagic(block) ? 0 : kBadArgs; }

    // The port keeps no decoded frames between draws.
    void SpwFlushComp() override {}

private:
    bool m_Initialised = false;
    u8 m_Layout[kSpriteLibInitSize] = {};
    SprOpenFunction m_Open = nullptr;
    SprReadFunction m_Read = nullptr;
    SprCloseFunction m_Close = nullptr;
    void* m_Context = nullptr;
};

CHostSpriteLibrary& PortLibrary()
{
    static CPortSpriteLibrary library;
    return library;
}
} // namespace

CHostSpriteLibrary& GetHostSpriteLibrary()
{
    return s_Current ? *s_Current : PortLibrary();
}

CHostSpriteLibrary* SetHostSpriteLibrary(CHostSpriteLibrary* library)
{
    CHostSpriteLibrary* previous = &GetHostSpriteLibrary();
    s_Current = library;
    return previous;
}

i32 Spr_Init(i32 version, const u8* layout, i32 reserved)
{
    return GetHostSpriteLibrary().Init(version, layout, reserved);
}

i32 Spr_FileFonction(SprOpenFunction open, SprReadFunction read, SprCloseFunction close, void* context)
{
    return GetHostSpriteLibrary().FileFonction(open, read, close, context);
}

void Spr_Release()
{
    GetHostSpriteLibrary().Release();
}

i32 Spw_Load(const char* name, void* block)
{
    return GetHostSpriteLibrary().SpwLoad(name, block);
}

i32 Spr_GetNb(const void* block)
{
    return GetHostSpriteLibrary().GetNb(block);
}

i32 Spr_TexturePal16(void* block)
{
    return GetHostSpriteLibrary().TexturePal16(block);
}

i32 Spr_TexturePal32(void* block)
{
    return GetHostSpriteLibrary().TexturePal32(block);
}

void Spw_FlushComp()
{
    GetHostSpriteLibrary().SpwFlushComp();
}
