/*
 * Records sprite library calls in order and answers them from preset values, an inner library or
 * plain defaults. A method first appends an entry to calls and fills in its arguments, so the
 * entry exists whatever answer follows. For loads, queries and draws a preset value wins and the
 * inner library is not asked; without a preset the call goes to m_Inner, and with neither the
 * answer is success, zero or a zero box. Init and FileFonction differ: they reach m_Inner even
 * when a preset replaces its status. Presets are shared by related calls, so one setting can
 * affect both sprites and worlds.
 */
#include "host/SpriteLib.null.h"

#include <algorithm>

// Appends an entry and returns a reference into calls, so that the caller can add its arguments.
// Finish with that reference before another call is recorded, since growing the list may move its
// entries.
CNullSpriteLibrary::Call& CNullSpriteLibrary::Record(const char* name, const void* block)
{
    Call& call = calls.emplace_back();
    call.name = name;
    call.block = block;
    return call;
}

CNullSpriteLibrary::Call& CNullSpriteLibrary::RecordTarget(const char* name, const void* block,
                                                           const SprTarget* target)
{
    Call& call = Record(name, block);
    if (target)
    {
        // The target is copied, so the entry stays readable after the caller's struct is gone; the
        // pixels it points to are not copied. The flag tells a null target from one whose fields
        // are all zero.
        call.hasTarget = true;
        call.target = *target;
    }
    return call;
}

std::vector<std::string> CNullSpriteLibrary::Names() const
{
    std::vector<std::string> names;
    names.reserve(calls.size());
    for (const Call& call : calls)
        names.push_back(call.name);
    return names;
}

// Compares whole names, spelled as the free functions are: "Spr_Aff" does not count "Spr_AffTrs"
// entries.
size_t CNullSpriteLibrary::Count(const std::string& name) const
{
    return static_cast<size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const Call& call) { return call.name == name; }));
}

i32 CNullSpriteLibrary::Init(i32 version, const u8* layout, i32 reserved)
{
    Record("Spr_Init", nullptr);
    initVersion = version;
    initReserved = reserved;
    // A non-null layout must have kSpriteLibInitSize readable bytes. A null one empties
    // lastLayout, so no bytes from an earlier Init remain.
    if (layout)
        lastLayout.assign(layout, layout + kSpriteLibInitSize);
    else
        lastLayout.clear();
    // The inner library is set up even when initResult is present, so later forwarded calls can
    // still work. With initResult at kSprNotReady and an inner answer of kSprOk, the caller gets 1
    // although the inner library was initialised.
    const i32 inner = m_Inner ? m_Inner->Init(version, layout, reserved) : kSprOk;
    return initResult.value_or(inner);
}

i32 CNullSpriteLibrary::FileFonction(SprOpenFunction open, SprReadFunction read, SprCloseFunction close,
                                     void* context)
{
    Record("Spr_FileFonction", nullptr);
    fileContext = context;
    const i32 inner = m_Inner ? m_Inner->FileFonction(open, read, close, context) : kSprOk;
    return fileResult.value_or(inner);
}

void CNullSpriteLibrary::Release()
{
    Record("Spr_Release", nullptr);
    if (m_Inner)
        m_Inner->Release();
}

i32 CNullSpriteLibrary::SprLoad(const char* name, void* block, u32 blockSize)
{
    Call& call = Record("Spr_Load", block);
    // A std::string cannot be built from a null pointer, so a null name is recorded as "", the
    // same as an empty one. The inner library still receives the original pointer.
    call.file = name ? name : "";
    call.blockSize = blockSize;
    // A preset status skips the load altogether: even a preset kSprOk leaves the block's bytes
    // untouched.
    if (loadResult || !m_Inner)
        return loadResult.value_or(kSprOk);
    return m_Inner->SprLoad(name, block, blockSize);
}

i32 CNullSpriteLibrary::SpwLoad(const char* name, void* block, u32 blockSize)
{
    Call& call = Record("Spw_Load", block);
    call.file = name ? name : "";
    call.blockSize = blockSize;
    if (loadResult || !m_Inner)
        return loadResult.value_or(kSprOk);
    return m_Inner->SpwLoad(name, block, blockSize);
}

i32 CNullSpriteLibrary::GetNb(const void* block)
{
    Record("Spr_GetNb", block);
    // Tests whether a preset is present, not its value: a frameCount holding 0 answers 0 without
    // asking the inner library.
    if (frameCount || !m_Inner)
        return frameCount.value_or(0);
    return m_Inner->GetNb(block);
}

i32 CNullSpriteLibrary::TexturePal16(void* block)
{
    Record("Spr_TexturePal16", block);
    // paletteResult serves both depths, and when it is set the block is not readied by the inner
    // library.
    if (paletteResult || !m_Inner)
        return paletteResult.value_or(kSprOk);
    return m_Inner->TexturePal16(block);
}

i32 CNullSpriteLibrary::TexturePal32(void* block)
{
    Record("Spr_TexturePal32", block);
    if (paletteResult || !m_Inner)
        return paletteResult.value_or(kSprOk);
    return m_Inner->TexturePal32(block);
}

i32 CNullSpriteLibrary::Gett(const void* block, i32 frame, SprExtent* size)
{
    Record("Spr_Gett", block).frame = frame;
    // A preset size is given for any block and frame, without checking either; only a null size
    // pointer is refused.
    if (frameSize || !m_Inner)
    {
        if (size)
            *size = frameSize.value_or(SprExtent{0, 0});
        return size ? kSprOk : kSprBadArgument;
    }
    return m_Inner->Gett(block, frame, size);
}

// Has no preset: the status comes from the inner library, or is success without one. The offsets
// are stored in the entry's x and y.
i32 CNullSpriteLibrary::Modoff(void* block, i32 dx, i32 dy, i32 frame)
{
    Call& call = Record("Spr_Modoff", block);
    call.x = dx;
    call.y = dy;
    call.frame = frame;
    return m_Inner ? m_Inner->Modoff(block, dx, dy, frame) : kSprOk;
}

// Answers the four box queries from the box callback, or with a zero box when none is set. The
// callback sees the recorded entry, so callers must fill in its fields first; it can tell the
// queries apart by name, frame or face.
i32 CNullSpriteLibrary::Box(const Call& call, SprBox* out)
{
    if (!out)
        return kSprBadArgument;
    *out = box ? box(call) : SprBox{0, 0, 0, 0};
    return kSprOk;
}

i32 CNullSpriteLibrary::SprGetz(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame,
                                SprBox* out)
{
    Call& call = RecordTarget("Spr_Getz", block, target);
    call.x = x;
    call.y = y;
    call.frame = frame;
    if (box || !m_Inner)
        return Box(call, out);
    return m_Inner->SprGetz(block, target, x, y, frame, out);
}

i32 CNullSpriteLibrary::SprGetzMem(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame,
                                   SprBox* out)
{
    Call& call = RecordTarget("Spr_GetzMem", block, target);
    call.x = x;
    call.y = y;
    call.frame = frame;
    if (box || !m_Inner)
        return Box(call, out);
    return m_Inner->SprGetzMem(block, target, x, y, frame, out);
}

i32 CNullSpriteLibrary::SprAff(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame)
{
    Call& call = RecordTarget("Spr_Aff", block, target);
    call.x = x;
    call.y = y;
    call.frame = frame;
    // drawResult is shared by the memory and texture draws of sprites and worlds. When it is set,
    // no pixels are written, even if it holds kSprOk.
    if (drawResult || !m_Inner)
        return drawResult.value_or(kSprOk);
    return m_Inner->SprAff(block, target, x, y, frame);
}

i32 CNullSpriteLibrary::SprAffTrs(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame,
                                  i32 level)
{
    Call& call = RecordTarget("Spr_AffTrs", block, target);
    call.x = x;
    call.y = y;
    call.frame = frame;
    call.level = level;
    if (drawResult || !m_Inner)
        return drawResult.value_or(kSprOk);
    return m_Inner->SprAffTrs(block, target, x, y, frame, level);
}

i32 CNullSpriteLibrary::SprAffTexture(const void* block, const SprTarget* target, i32 x, i32 y, i32 frame)
{
    Call& call = RecordTarget("Spr_AffTexture", block, target);
    call.x = x;
    call.y = y;
    call.frame = frame;
    if (drawResult || !m_Inner)
        return drawResult.value_or(kSprOk);
    return m_Inner->SprAffTexture(block, target, x, y, frame);
}

i32 CNullSpriteLibrary::SprCollision(const void* block, const SprPoint* point, i32 x, i32 y, i32 frame)
{
    Call& call = Record("Spr_Collision", block);
    // A null point leaves the entry's point as it was created, with no flag to show it, unlike a
    // null target.
    if (point)
        call.point = *point;
    call.x = x;
    call.y = y;
    call.frame = frame;
    if (collision || !m_Inner)
        return collision.value_or(0);
    return m_Inner->SprCollision(block, point, x, y, frame);
}

i32 CNullSpriteLibrary::SpwGetz(const void* world, const SprTarget* target, i32 frame, i32 face, SprBox* out)
{
    Call& call = RecordTarget("Spw_Getz", world, target);
    call.frame = frame;
    call.face = face;
    // The same box callback answers for worlds; x and y are not set in these entries, while face
    // is.
    if (box || !m_Inner)
        return Box(call, out);
    return m_Inner->SpwGetz(world, target, frame, face, out);
}

i32 CNullSpriteLibrary::SpwGetzMem(const void* world, const SprTarget* target, i32 frame, i32 face,
                                   SprBox* out)
{
    Call& call = RecordTarget("Spw_GetzMem", world, target);
    call.frame = frame;
    call.face = face;
    if (box || !m_Inner)
        return Box(call, out);
    return m_Inner->SpwGetzMem(world, target, frame, face, out);
}

i32 CNullSpriteLibrary::SpwAff(const void* world, const SprTarget* target, i32 frame, i32 face)
{
    Call& call = RecordTarget("Spw_Aff", world, target);
    call.frame = frame;
    call.face = face;
    if (drawResult || !m_Inner)
        return drawResult.value_or(kSprOk);
    return m_Inner->SpwAff(world, target, frame, face);
}

i32 CNullSpriteLibrary::SpwAffTexture(const void* world, const SprTarget* target, i32 dx, i32 dy, i32 frame,
                                      i32 face)
{
    Call& call = RecordTarget("Spw_AffTexture", world, target);
    // Here x and y hold the destination texel, whereas in a Spr_AffTexture entry they hold the
    // sprite's position.
    call.x = dx;
    call.y = dy;
    call.frame = frame;
    call.face = face;
    if (drawResult || !m_Inner)
        return drawResult.value_or(kSprOk);
    return m_Inner->SpwAffTexture(world, target, dx, dy, frame, face);
}

i32 CNullSpriteLibrary::SpwCollision(const void* world, const SprPoint* point, i32 frame, i32 face)
{
    Call& call = Record("Spw_Collision", world);
    if (point)
        call.point = *point;
    call.frame = frame;
    call.face = face;
    // The preset is shared with SprCollision and returned unchanged, so a face of -1 also gets it.
    if (collision || !m_Inner)
        return collision.value_or(0);
    return m_Inner->SpwCollision(world, point, frame, face);
}

void CNullSpriteLibrary::SpwFlushComp()
{
    Record("Spw_FlushComp", nullptr);
    if (m_Inner)
        m_Inner->SpwFlushComp();
}
