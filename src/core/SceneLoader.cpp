/*
 * Builds a scene from its record in an open level file, strictly front to back: the type picks the
 * class, the header strings and volume go to the scene's Create, then items are added one by one
 * and the ambiance list comes last. The file position is the state all steps share, so the order
 * of reads is the record's layout. An optional observer can hold back script loading and is told
 * of the items and the finished scene.
 */
#include "core/SceneLoader.h"

#include "core/Core.h"
#include "core/Item.h"
#include "core/Level.h"
#include "core/LevelFile.h"
#include "core/Scene.h"
#include "platform/Trace.h"

#include <memory>
#include <new>

namespace
{
// Name length, kind length and record length.
constexpr u32 kSmallestItem = 12;
constexpr const char* kContext = "Erreur( CScene \\ Create )";
} // namespace

bool CSceneLoader::Create(u32 fileHandle, std::string& nameOut, CScene*& sceneOut, CDecor* decor)
{
    CCore* core = CCore::GetInstance();
    if (!core)
        return false;
    CFileManager& files = core->m_FileManager;
    u32 type = 0;
    if (!LevelFile::ReadU32(files, fileHandle, type))
    {
        DebugTrace("Erreur( CScene \\ Create ):Erreur type de scene !");
        return false;
    }
    if (type == kSceneCamera)
        sceneOut = new (std::nothrow) CCameraScene();
    else
        sceneOut = new (std::nothrow) CWarpScene();
    if (!sceneOut)
        return false;
    sceneOut->m_Type = type;

    std::string script;
    if (!LevelFile::ReadString(files, fileHandle, nameOut, kContext) ||
        !LevelFile::ReadString(files, fileHandle, script, kContext))
        return false;
    float volume = 0.0f;
    if (!LevelFile::ReadF32(files, fileHandle, volume))
    {
        DebugTrace("Erreur( CScene \\ Create ):Erreur lecture volume d'ambiance !");
        return false;
    }
    // A NaN counts as no volume either.
    if (!(volume >= 0.0f))
        volume = 0.0f;
    CLevelReadObserver* observer = CLevelReadObserver::Get();
    const bool loadScript = !observer || observer->LoadScripts();
    // With script loading held back, the scene is created with an empty script name; the name read
    // is stored afterwards, which loads nothing.
    if (!sceneOut->Create(decor, nameOut.c_str(), loadScript ? script.c_str() : "", volume))
    {
        DebugTrace("Erreur( CScene \\ Create ):Erreur création scéne !");
        return false;
    }
    if (!loadScript)
        sceneOut->m_ScriptFile = script;

    u32 count = 0;
    if (!LevelFile::ReadCount(files, fileHandle, count, kSmallestItem, kContext))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        if (decor)
            decor->UpdateSounds();
        // The pointer owns the entry until the scene has accepted it, so an early return or a
        // skipped item frees it.
        std::unique_ptr<CItemEntry> entry(new (std::nothrow) CItemEntry());
        if (!entry)
        {
            DebugTrace("Erreur( CScene \\ Create ):Erreur allocation structre ITEM !");
            return false;
        }
        // Taken before the item is read, to measure how far a refused item moved the position. If
        // it stays 0, the check below cannot pass, as a whole item takes at least 12 bytes.
        const u64 before = [&]
        {
            u64 remaining = 0;
            LevelFile::RemainingBytes(files, fileHandle, remaining);
            return remaining;
        }();
        if (!CItem::Create(fileHandle, entry.get()))
        {
            DebugTrace("Erreur( CSceneLoader \\ Create ):Erreur lecture item !");
            // A record its Loader refused still gives its record back.
            if (entry->record)
                CItem::Destroyer(entry->kind.c_str(), entry->record, sceneOut);
            // Cleared so that neither the observer nor the entry's end meets a record already
            // given back.
            entry->record = nullptr;
            // The next item can be read only when this one's header and
            // record were stepped over whole; otherwise the file is damaged.
            u64 after = 0;
            // The 12 is the three u32 lengths. With a 5-byte name, a 3-byte kind and a 40-byte
            // record, the position must have moved 60 bytes.
            const u64 whole = u64(entry->recordLength) + 12 + entry->name.size() + entry->kind.size();
            if (!LevelFile::RemainingBytes(files, fileHandle, after) || before < after ||
                before - after != whole)
                return false;
            if (observer)
                observer->OnItem(*entry, false);
            continue;
        }
        if (observer)
            observer->OnItem(*entry, true);
        if (!sceneOut->AddItem(entry.get()))
        {
            DebugTrace("Erreur( CScene \\ Create ):Erreur ajout item -> scene !");
            return false;
        }
        // Released only after AddItem succeeded; from here the scene owns the entry.
        entry.release();
    }
    if (type != kSceneNoAmbiance && !sceneOut->m_Ambiance.Read(fileHandle))
        return false;
    if (observer)
        observer->OnScene(*sceneOut);
    return true;
}
