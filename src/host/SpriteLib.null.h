#pragma once
// A sprite library for tests: records every call with its arguments and
// answers from what the test set. A call the test set no answer for goes to
// the inner library when there is one (so loads can still read through the
// callbacks and draw for real), otherwise it answers 0, a zero extent or a
// zero box and draws nothing.
#include "host/SpriteLib.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CNullSpriteLibrary : public CHostSpriteLibrary
{
public:
    struct Call
    {
        std::string name; // the call's name: "Spr_Init", "Spr_Getz", "Spr_GetzMem", "Spw_Aff", ...
        const void* block = nullptr;
        std::string file;  // the loads' name
        u32 blockSize = 0; // the loads' block size
        bool hasTarget = false;
        SprTarget target = {}; // a copy of the target, when the call took one
        i32 x = 0;             // the position, or the texel offset of Spw_AffTexture
        i32 y = 0;
        i32 frame = 0;
        i32 face = 0;
        i32 level = 0; // Spr_AffTrs
        SprPoint point = {};
    };

    explicit CNullSpriteLibrary(CHostSpriteLibrary* inner = nullptr) : m_Inner(inner) {}

    i32 Init(i32 version, const u8* layout, i32 reserved) override;
    i32 FileFonction(SprOpenFunction open, SprReadFunction read, SprCloseFunction close,
                     void* context) override;
    void Release() override;
    i32 SprLoad(const char* name, void* block, u32 blockSize) override;
    i32 SpwLoad(const char* name, void* block, u32 blockSize) override;
    i32 GetNb(const void* block) override;
    i32 TexturePal16(void* block) override;
    i32 TexturePal32(void* block) override;
    i32 Gett(const void* block, i32 frame, SprExtent* size) override;
    i32 Modoff(void* block, i32 dx, i32 dy, i32 frame) override;
    i32 SprGetz(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, SprBox* box) override;
    i32 SprGetzMem(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, SprBox* box) override;
    i32 SprAff(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame) override;
    i32 SprAffTrs(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame, i32 level) override;
    i32 SprAffTexture(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame) override;
    i32 SprCollision(const void* block, const SprPoint* point, i32 x, i32 y, i32 frame) override;
    i32 SpwGetz(const void* world, const SprTarget* target, i32 frame, i32 face, SprBox* box) override;
    i32 SpwGetzMem(const void* world, const SprTarget* target, i32 frame, i32 face, SprBox* box) override;
    i32 SpwAff(const void* world, const SprTarget* target, i32 frame, i32 face) override;
    i32 SpwAffTexture(const void* world, const SprTarget* target, i32 dx, i32 dy, i32 frame, i32 face) override;
    i32 SpwCollision(const void* world, const SprPoint* point, i32 frame, i32 face) override;
    void SpwFlushComp() override;

    // The calls' names in order.
    std::vector<std::string> Names() const;
    // How many calls of that name were made.
    size_t Count(const std::string& name) const;

    std::vector<Call> calls;
    std::vector<u8> lastLayout; // the 8 bytes of the last Spr_Init
    i32 initVersion = 0;
    i32 initReserved = -1;
    void* fileContext = nullptr;

    // Answers; unset ones go to the inner library (or give the defaults).
    std::optional<i32> initResult;
    std::optional<i32> fileResult;
    std::optional<i32> loadResult; // Spr_Load and Spw_Load, which then leave the block as it is
    std::optional<i32> frameCount; // Spr_GetNb
    std::optional<i32> paletteResult;
    std::optional<SprExtent> frameSize; // Spr_Gett, any frame
    // Spr_Getz and Spw_Getz (both entries): the box for the call as recorded.
    std::function<SprBox(const Call&)> box;
    std::optional<i32> collision; // Spr_Collision and Spw_Collision
    std::optional<i32> drawResult; // the Aff calls, which then draw nothing

private:
    Call& Record(const char* name, const void* block);
    Call& RecordTarget(const char* name, const void* block, const SprTarget* target);
    i32 Box(const Call& call, SprBox* out);

    CHostSpriteLibrary* m_Inner;
};

// Installs a recording library for the scope; with `forward`, calls without
// a set answer reach the library that was current, otherwise they get the
// defaults.
class CScopedNullSpriteLibrary
{
public:
    explicit CScopedNullSpriteLibrary(bool forward = true)
        : library(forward ? &GetHostSpriteLibrary() : nullptr), m_Previous(SetHostSpriteLibrary(&library))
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
