#pragma once
// A sprite library for tests: records each call by name with its layout,
// answers the set-up calls with settable statuses and otherwise forwards to
// the port's library (which it was installed over), so loads still read
// through the callbacks.
#include "host/SpriteLib.h"

#include <string>
#include <vector>

class CNullSpriteLibrary : public CHostSpriteLibrary
{
public:
    explicit CNullSpriteLibrary(CHostSpriteLibrary* inner) : m_Inner(inner) {}

    i32 Init(i32 version, const u8* layout, i32 reserved) override
    {
        calls.push_back("Spr_Init");
        initVersion = version;
        initReserved = reserved;
        lastLayout.assign(layout, layout + kSpriteLibInitSize);
        const i32 inner = m_Inner->Init(version, layout, reserved);
        return initResult >= 0 ? initResult : inner;
    }
    i32 FileFonction(SprOpenFunction open, SprReadFunction read, SprCloseFunction close,
                     void* context) override
    {
        calls.push_back("Spr_FileFonction");
        fileContext = context;
        const i32 inner = m_Inner->FileFonction(open, read, close, context);
        return fileResult >= 0 ? fileResult : inner;
    }
    void Release() override
    {
        calls.push_back("Spr_Release");
        m_Inner->Release();
    }
    i32 SpwLoad(const char* name, void* block) override
    {
        calls.push_back("Spw_Load");
        return m_Inner->SpwLoad(name, block);
    }
    i32 GetNb(const void* block) override
    {
        calls.push_back("Spr_GetNb");
        return m_Inner->GetNb(block);
    }
    i32 TexturePal16(void* block) override
    {
        calls.push_back("Spr_TexturePal16");
        return m_Inner->TexturePal16(block);
    }
    i32 TexturePal32(void* block) override
    {
        calls.push_back("Spr_TexturePal32");
        return m_Inner->TexturePal32(block);
    }
    void SpwFlushComp() override
    {
        calls.push_back("Spw_FlushComp");
        m_Inner->SpwFlushComp();
    }

    std::vector<std::string> calls;
    std::vector<u8> lastLayout;
    i32 initVersion = 0;
    i32 initReserved = -1;
    void* fileContext = nullptr;
    // -1: the port's answer; any other value is answered instead.
    i32 initResult = -1;
    i32 fileResult = -1;

private:
    CHostSpriteLibrary* m_Inner;
};

// Installs a recording library over the current one for the scope.
class CScopedNullSpriteLibrary
{
public:
    CScopedNullSpriteLibrary() : library(&GetHostSpriteLibrary()), m_Previous(SetHostSpriteLibrary(&library))
    {
    }
    ~CScopedNullSpriteLibrary()
    {
        library.Release();
        SetHostSpriteLibrary(m_Previous);
    }
    CScopedNullSpriteLibrary(const CScopedNullSpriteLibrary&) = delete;
    CScopedNullSpriteLibrary& operator=(const CScopedNullSpriteLibrary&) = delete;
    CNullSpriteLibrary library;

private:
    CHostSpriteLibrary* m_Previous;
};
