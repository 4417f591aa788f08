/*
 * Holds the common state of on-screen items and reads item records from an open level file. Kinds
 * first register their functions by name in a process-wide map. Create then reads a header, looks
 * the kind up and lets its loader read the record, bounded by the length in the header. The entry
 * leaves with its creater and record, so that the item can be built later and the record given
 * back through Destroyer. An item is in the resource registry from its construction to its
 * deletion.
 */
#include "core/Item.h"

#include "core/Core.h"
#include "core/LevelFile.h"
#include "core/ResourceRegistry.h"
#include "files/FileManager.h"
#include "platform/DirectDrawSurface.h"
#include "platform/DirectDrawWindow.h"
#include "platform/Trace.h"

#include <cstdio>
#include <map>

namespace
{
// Built on first use and never destroyed: kinds register during start-up
// and the registry lives until the process ends.
std::map<std::string, ItemLoader>& Loaders()
{
    static auto* loaders = new std::map<std::string, ItemLoader>();
    return *loaders;
}

// Indexed by the kItem numbers of the header, so the order must follow that enum: 0 is Button, 20
// is 3D.
const char* const kKindNames[] = {
    "Button",    "Button2",  "Flare", "JPEG",   "Keyboard Receiver",
    "Link Text", "List Box", "Save",  "Scroll", "Slider",
    "Sprite",    "Spw",      "Text",  "TGA",    "Vertical Slider",
    "Video",     "View",     "Warp",  "Zone",   "FixedView",
    "3D",
};
} // namespace

const char* GetItemKindName(int kind)
{
    // The bound is the table's own length, 21, so kItemKindAll (21) gets the fallback text just as
    // negative numbers do.
    if (kind < 0 || kind >= static_cast<int>(sizeof kKindNames / sizeof kKindNames[0]))
        return "Unknown kind";
    return kKindNames[kind];
}

CItem::CItem(i32 kind) : m_Kind(kind)
{
    CResourceRegistry::Register(this);
}

CItem::~CItem()
{
    // The derived part of the item is already destroyed here, so the hook can rely only on the
    // base members and the address. It runs before Destroy, which zeroes the geometry.
    if (s_DeleteHook)
        s_DeleteHook(this);
    CItem::Destroy();
    CResourceRegistry::Unregister(this);
}

void CItem::UpdateRect()
{
    m_Left = m_X;
    m_Right = m_X + m_Width;
    m_Top = m_Y;
    m_Bottom = m_Y + m_Height;
}

bool CItem::CreateBase(const char* name, float x, float y, float width, float height)
{
    if (name)
        m_Name = name;
    m_X = x;
    m_Y = y;
    m_Width = width;
    m_Height = height;
    UpdateRect();
    m_Target = &BackSurface;
    return true;
}

void CItem::Destroy()
{
    // The all-ones value marks the item as never updated, so the first Update after a reset
    // reports 0 elapsed.
    m_LastUpdate = 0xFFFFFFFFu;
    m_Elapsed = 0;
    m_Width = 0.0f;
    m_Height = 0.0f;
    m_X = 0.0f;
    m_Y = 0.0f;
}

void CItem::Update(u32 timeMs)
{
    // Unsigned subtraction survives the wrap of the millisecond counter: from 0xFFFFFFF0 to 0x10
    // gives 32.
    m_Elapsed = m_LastUpdate == 0xFFFFFFFFu ? 0 : timeMs - m_LastUpdate;
    m_LastUpdate = timeMs;
}

bool CItem::HitTest(float x, float y)
{
    // Tests the stored rectangle, which Destroy leaves as it was, not x, y and size.
    return m_Visible && m_Enabled && m_Left <= x && x <= m_Right && m_Top <= y && y <= m_Bottom;
}

void CItem::SetPosition(float x, float y)
{
    m_X = x;
    m_Y = y;
    UpdateRect();
}

void CItem::SetSize(float width, float height)
{
    m_Width = width;
    m_Height = height;
    UpdateRect();
}

void CItem::NotifyScript(const char* action, std::intptr_t a, i32 b)
{
    if (!m_Notify)
        return;
    CCore* core = CCore::GetInstance();
    if (!core)
        return;
    core->m_ScriptManager.PostActionNotify(m_Script, m_Name.c_str(), action ? action : "", a, b);
}

bool CItem::AddLoader(const char* kind, ItemLoaderFunction loader, ItemCreaterFunction creater,
                      ItemDestroyerFunction destroyer, u32 recordSize)
{
    const std::string name = kind ? kind : "";
    // emplace leaves an existing entry alone, so a second registration of a kind changes none of
    // its functions.
    auto [it, inserted] = Loaders().emplace(name, ItemLoader{loader, creater, destroyer, recordSize});
    if (!inserted)
    {
        DebugTrace("Erreur( CItem \\ AddLoader ) : Erreur loader item %s existant !", name.c_str());
        return false;
    }
    return true;
}

const ItemLoader* CItem::FindLoader(const char* kind)
{
    auto it = Loaders().find(kind ? kind : "");
    // The pointer leads into the map's own node: later registrations do not move it, but
    // ClearLoaders leaves it dangling.
    return it == Loaders().end() ? nullptr : &it->second;
}

bool CItem::SetDescriber(const char* kind, ItemDescriberFunction describer)
{
    auto it = Loaders().find(kind ? kind : "");
    if (it == Loaders().end())
        return false;
    it->second.Describer = describer;
    return true;
}

void CItem::ClearLoaders()
{
    Loaders().clear();
}

bool CItem::Create(u32 fileHandle, CItemEntry* entry)
{
    if (Loaders().empty())
    {
        DebugTrace("Erreur( CItem \\ Create ) : Aucun loader de disponible !");
        return false;
    }
    CCore* core = CCore::GetInstance();
    if (!entry || !core)
        return false;
    CFileManager& files = core->m_FileManager;
    const char* context = "Erreur( CItem \\ Create )";
    if (!LevelFile::ReadString(files, fileHandle, entry->name, context) ||
        !LevelFile::ReadString(files, fileHandle, entry->kind, context))
        return false;
    u64 remaining = 0;
    // remaining is measured just after the length field, at the record's first byte. The steps
    // below work out from it how much was read.
    if (!LevelFile::ReadU32(files, fileHandle, entry->recordLength) ||
        !LevelFile::RemainingBytes(files, fileHandle, remaining) || remaining < entry->recordLength)
    {
        DebugTrace("Erreur( CItem \\ Create ) : Longueur d'enregistrement invalide (%s) !",
                   entry->kind.c_str());
        return false;
    }
    // Told before the kind is looked up, so the observer also sees the headers of unknown kinds.
    if (CLevelReadObserver* observer = CLevelReadObserver::Get())
        observer->OnItemHeader(*entry);
    const ItemLoader* loader = FindLoader(entry->kind.c_str());
    if (!loader)
    {
        DebugTrace("Erreur( CItem \\ Create ) : Erreur loader item %s introuvable !", entry->kind.c_str());
        LevelFile::SkipBytes(files, fileHandle, entry->recordLength);
        return false;
    }
    entry->creater = loader->Creater;
    if (!loader->Loader)
    {
        DebugTrace("Erreur( CItem \\ Create ) : Erreur pointeur loader item %s invalide !",
                   entry->kind.c_str());
        LevelFile::SkipBytes(files, fileHandle, entry->recordLength);
        return false;
    }
    // A record is read within its own length: a loader that reads past it
    // fails, one that leaves bytes over has them stepped over, so that the
    // next header is read where it starts.
    bool read = false;
    {
        // The inner block ends the window before the bytes left are measured again, so both
        // measures are taken outside it.
        const LevelFile::RecordWindow window(files, fileHandle, entry->recordLength);
        read = loader->Loader(fileHandle, &entry->record);
    }
    if (!read)
    {
        // A refused record still ends where its header says, when the
        // loader stopped inside it: the next header can be read.
        u64 at = 0;
        if (LevelFile::RemainingBytes(files, fileHandle, at) && at <= remaining && remaining - at <= entry->recordLength)
        {
            // With 100 bytes left at the start, a record of 40 and 85 left now, 15 were read and
            // 25 are skipped.
            const u64 rest = entry->recordLength - (remaining - at);
            if (rest != 0)
                LevelFile::SkipBytes(files, fileHandle, static_cast<u32>(rest));
        }
        return false;
    }
    u64 after = 0;
    // More bytes left than at the start means the position moved back before the record. Testing
    // that first keeps the unsigned subtraction from wrapping.
    if (!LevelFile::RemainingBytes(files, fileHandle, after) || after > remaining ||
        remaining - after > entry->recordLength)
    {
        DebugTrace("Erreur( CItem \\ Create ) : Enregistrement %s lu au-delà de sa longueur !", entry->kind.c_str());
        return false;
    }
    // With 100 bytes left at the start, a record of 40 and 70 left now, 30 were read and 10 are
    // stepped over.
    const u64 left = entry->recordLength - (remaining - after);
    return left == 0 || LevelFile::SkipBytes(files, fileHandle, static_cast<u32>(left));
}

void CItem::Destroyer(const char* kind, void* record, CScene* scene)
{
    const char* name = kind ? kind : "";
    const ItemLoader* loader = FindLoader(name);
    if (!loader)
    {
        DebugTrace("Erreur( CItem \\ Destroyer ) : Erreur loader item %s introuvable !", name);
        return;
    }
    if (!loader->Destroyer)
    {
        DebugTrace("Erreur( CItem \\ Destroyer ) : Erreur pointeur destroyer item %s invalide !", name);
        return;
    }
    loader->Destroyer(record, scene);
}
