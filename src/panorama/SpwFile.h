#pragma once
// The loaded file of one sprite world: the block the sprite library filled
// with the file, the name it was loaded from and its sprite count. Every
// sprite world owns one; drawing it onto the panorama is the sprite
// world's.
#include "host/Types.h"

#include <memory>

class CSpwFile
{
public:
    static constexpr u32 kNameSize = 260; // at most 259 characters

    CSpwFile() = default;
    virtual ~CSpwFile() { Release(); }

    CSpwFile(const CSpwFile&) = delete;
    CSpwFile& operator=(const CSpwFile&) = delete;

    // Frees the block; empty name, no sprites.
    virtual void Release();

    // Loads a sprite world through the file manager and the sprite library;
    // on a Direct3D display its palettes are readied for textures. A null
    // name fails and changes nothing; a name that does not fit the name
    // buffer, a file that does not open or is empty, or the library's
    // refusal fails and leaves the holder empty.
    bool Load(const char* fileName);

    u32 GetSpriteCount() const { return m_SpriteCount; }
    const u8* GetData() const { return m_Data.get(); }
    const char* GetFileName() const { return m_FileName; }

protected:
    // Shared read-only with the other worlds of the same file
    // (ShareSpriteBlock); never changed after its load.
    std::shared_ptr<u8[]> m_Data;
    char m_FileName[kNameSize] = {};
    u32 m_SpriteCount = 0;
};
