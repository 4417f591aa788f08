/*
 * Reads a level file into a tree of decors and scenes and runs the part of it that is current.
 * CLevel owns its decors and CDecor its scenes, each in a map by name with an iterator and a flag
 * for the current one; calls on the level pass down to the current decor and from there to the
 * current scene. A decor has a sound manager only between Activate and UnActivate, shared with the
 * core and the current interface. Deleting a level takes down everything below it.
 */
#include "core/Level.h"

#include "assets3d/DbScene.h"
#include "core/Core.h"
#include "core/LevelFile.h"
#include "core/Scene.h"
#include "core/SceneLoader.h"
#include "media/SoundManagerEx.h"
#include "platform/Clock.h"
#include "platform/Trace.h"
#include "render3d/3DRenderer.h"
#include "script/api/ScriptFunction.h"
#include "ui/Interface.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <new>

namespace
{
// A decor record holds at least its name length, scene count, ambiance count
// and frames-file length.
constexpr u32 kSmallestDecor = 16;
// A scene record: type, name and script lengths, volume, item count.
constexpr u32 kSmallestScene = 20;

// The default maker. ReleaseSoundManager frees the result with delete, so a replacement maker must
// also return an object made with new.
CSoundManagerEx* MakePlainSoundManager()
{
    return new CSoundManagerEx();
}
CDecor::SoundManagerMaker s_SoundManagerMaker = &MakePlainSoundManager;

// Folds A to Z only and ignores the locale; bytes above 127 pass unchanged.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

// Orders names without regard to ASCII case, so WARP010 and warp010 count as the same key. When
// one name is the start of the other, the shorter comes first. Comparing as unsigned char puts
// bytes above 127 after the ASCII ones, whatever the sign of char.
bool CFrameNameLess::operator()(const std::string& a, const std::string& b) const
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
        const unsigned char y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// Reads the number after an exact, case-sensitive Warp_ prefix, with optional blanks and a sign.
// Text after the digits is ignored: "Warp_012" gives 12 and "Warp_ -7b" gives -7. On false, number
// is left untouched.
bool ParseWarpNumber(const std::string& name, int& number)
{
    static const char kPrefix[] = "Warp_";
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0)
        return false;
    std::size_t i = sizeof kPrefix - 1;
    while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i])))
        ++i;
    bool negative = false;
    // The index steps past either sign, but only a minus sets the flag.
    if (i < name.size() && (name[i] == '+' || name[i] == '-'))
        negative = name[i++] == '-';
    if (i >= name.size() || !std::isdigit(static_cast<unsigned char>(name[i])))
        return false;
    long long value = 0;
    for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
    {
        value = value * 10 + (name[i] - '0');
        // Checked after each digit, so a long run of digits stops here before the 64-bit value can
        // overflow. 2147483648 itself passes, because with a minus sign it is the smallest int.
        if (value > 2147483648LL)
            return false;
    }
    value = negative ? -value : value;
    // Refuses 2147483648 without a minus sign, the one value that the loop lets through and an int
    // cannot hold.
    if (value > 2147483647LL)
        return false;
    number = static_cast<int>(value);
    return true;
}

// ---------------------------------------------------------------- CLevel

CLevel::~CLevel()
{
    Destroy();
}

bool CLevel::Create(const char* fileName, std::string& nameOut, CLevel*& levelOut)
{
    levelOut = new (std::nothrow) CLevel();
    CCore* core = CCore::GetInstance();
    if (!levelOut || !core)
        return false;
    CFileManager& files = core->m_FileManager;
    u32 handle = 0;
    if (!files.Open(&handle, fileName, "rb"))
        return false;

    const char* context = "Erreur( CLevel \\ Create )";
    bool ok = LevelFile::ReadString(files, handle, nameOut, context);
    if (ok)
    {
        // The names are set before the decors are read, because each CDecor::Create is handed this
        // level.
        levelOut->SetNames(nameOut.c_str(), fileName);
        u32 count = 0;
        ok = LevelFile::ReadCount(files, handle, count, kSmallestDecor, context);
        for (u32 i = 0; ok && i < count; ++i)
        {
            std::string decorName;
            CDecor* decor = nullptr;
            // A failed read can still hand back a half-built decor that no map holds, so it is
            // deleted here; deleting null does nothing.
            if (!CDecor::Create(handle, decorName, decor, levelOut))
            {
                delete decor;
                ok = false;
            }
            else if (!levelOut->AddDecor(decorName.c_str(), decor))
            {
                DebugTrace("%s : Erreur decor %s existant !", context, decorName.c_str());
                delete decor;
                ok = false;
            }
        }
    }
    // Failures after the opening only clear ok, so that this one Close is reached on each path.
    files.Close(handle);
    if (!ok)
    {
        // Nothing of a damaged level is used: its scenes and their scripts
        // go with it.
        delete levelOut;
        levelOut = nullptr;
    }
    return ok;
}

void CLevel::SetNames(const char* name, const char* fileName)
{
    m_Name = name ? name : "";
    m_FileName = fileName ? fileName : "";
}

// The level owns the decor only when this returns true. On a duplicate name the first decor stays
// and the caller still has to delete its own.
bool CLevel::AddDecor(const char* name, CDecor* decor)
{
    return m_Decors.emplace(name ? name : "", decor).second;
}

bool CLevel::SetCurDecor(const char* name)
{
    auto it = m_Decors.find(name ? name : "");
    if (it == m_Decors.end())
    {
        // Said here, or a scene change to a misspelt decor reads as its
        // scene missing from the decor the player is in.
        DebugTrace("Erreur( CLevel \\ SetCurDecor ) : Erreur decor %s inexistant !", name ? name : "");
        return false;
    }
    // Choosing the decor that is already current does nothing, so its sound manager, ambiance and
    // scene carry on without a restart.
    if (m_HasCurDecor && m_CurDecor == it)
        return true;
    // The old decor is shut down while it is still the current one, and its sound manager is gone
    // before the new decor makes its own.
    if (CDecor* old = GetCurDecorPtr())
        old->UnActivate();
    // Moved before Activate, so code reached from there already finds the new decor as current.
    m_CurDecor = it;
    m_HasCurDecor = 1;
    if (it->second)
        it->second->Activate();
    return true;
}

bool CLevel::UnActiveCurDecor()
{
    if (CDecor* decor = GetCurDecorPtr())
        decor->UnActivate();
    m_CurDecor = m_Decors.end();
    m_HasCurDecor = 0;
    return true;
}

// Each deleted decor shuts itself down in its destructor. clear invalidates the iterator, hence
// the reset after it. A second call finds an empty map, so the destructor may follow an explicit
// Destroy.
void CLevel::Destroy()
{
    for (auto& [name, decor] : m_Decors)
        delete decor;
    m_Decors.clear();
    m_CurDecor = m_Decors.end();
    m_HasCurDecor = 0;
}

bool CLevel::SetCurScene(const char* scene)
{
    CDecor* decor = GetCurDecorPtr();
    return decor ? decor->SetCurScene(scene) : false;
}

bool CLevel::View(const char* view, bool smooth)
{
    CDecor* decor = GetCurDecorPtr();
    return decor ? decor->View(view, smooth) : false;
}

void CLevel::SetCurCamera(const CQuaternion* rotation, const C3DVector* position, float fieldOfView)
{
    if (CDecor* decor = GetCurDecorPtr())
        decor->SetCurCamera(rotation, position, fieldOfView);
}

bool CLevel::ActiveCurScene()
{
    CDecor* decor = GetCurDecorPtr();
    return decor ? decor->ActiveCurScene() : false;
}

bool CLevel::UnActiveCurScene()
{
    CDecor* decor = GetCurDecorPtr();
    return decor ? decor->UnActiveCurScene() : false;
}

void CLevel::SaveWarpState()
{
    // The decor only serves as a condition: without a current one, nothing is saved.
    if (GetCurDecorPtr())
        CScriptFunction::SaveWarpState();
}

CDecor* CLevel::GetCurDecorPtr() const
{
    return m_HasCurDecor && m_CurDecor != m_Decors.end() ? m_CurDecor->second : nullptr;
}

CScene* CLevel::GetCurScenePtr() const
{
    CDecor* decor = GetCurDecorPtr();
    return decor ? decor->GetCurScenePtr() : nullptr;
}

// The text belongs to the decor and lasts no longer than it does; null when there is no current
// decor.
const char* CLevel::GetCurDecorName() const
{
    CDecor* decor = GetCurDecorPtr();
    return decor ? decor->GetName().c_str() : nullptr;
}

const char* CLevel::GetCurSceneName() const
{
    CDecor* decor = GetCurDecorPtr();
    // Looks at the decor's iterator directly instead of calling GetCurScenePtr, so asking for the
    // name without a scene writes no trace and leaves m_NoSceneTold alone.
    if (!decor || !decor->m_HasCurScene || decor->m_CurScene == decor->m_Scenes.end() ||
        !decor->m_CurScene->second)
        return nullptr;
    return decor->m_CurScene->second->GetName().c_str();
}

// ---------------------------------------------------------------- CDecor

CDecor::~CDecor()
{
    Destroy();
}

// Affects only managers made by later Activate calls. Null brings back the default maker, and the
// returned old maker lets a caller restore it afterwards.
CDecor::SoundManagerMaker CDecor::SetSoundManagerMaker(SoundManagerMaker maker)
{
    SoundManagerMaker old = s_SoundManagerMaker;
    s_SoundManagerMaker = maker ? maker : &MakePlainSoundManager;
    return old;
}

// Reads in file order: name, scene count, scenes, ambiance, frames file name. On false, decorOut
// may point to a decor that holds the scenes read so far, and the caller must delete it.
bool CDecor::Create(u32 fileHandle, std::string& nameOut, CDecor*& decorOut, CLevel* level)
{
    decorOut = new (std::nothrow) CDecor();
    if (!decorOut)
    {
        DebugTrace("Erreur( CDecor \\ Create ) : Erreur allocation objet decor impossible !");
        return false;
    }
    CCore* core = CCore::GetInstance();
    if (!core)
        return false;
    CFileManager& files = core->m_FileManager;
    const char* context = "Erreur( CDecor \\ Create )";
    if (!LevelFile::ReadString(files, fileHandle, nameOut, context))
        return false;
    // Done before the scenes are read, since the scene loader receives this decor and can then
    // find its level and name.
    decorOut->Init(level, nameOut.c_str());

    u32 count = 0;
    if (!LevelFile::ReadCount(files, fileHandle, count, kSmallestScene, context))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        std::string sceneName;
        CScene* scene = nullptr;
        if (!CSceneLoader::Create(fileHandle, sceneName, scene, decorOut))
        {
            DebugTrace("Erreur( CDecor \\ Create ) : Erreur lecture scene !");
            delete scene;
            return false;
        }
        if (!decorOut->AddScene(sceneName.c_str(), scene))
        {
            DebugTrace("Erreur( CDecor \\ Create ) : Erreur ajout scene -> decor !");
            // The refused scene is not in the map, so Destroy would not reach it.
            delete scene;
            return false;
        }
    }
    if (!decorOut->m_Ambiance.Read(fileHandle))
        return false;
    if (!LevelFile::ReadString(files, fileHandle, decorOut->m_FramesFile, context))
        return false;
    // Gives no result: a decor whose frames cannot be loaded still counts as read.
    decorOut->LoadFrames();
    if (CLevelReadObserver* observer = CLevelReadObserver::Get())
        observer->OnDecor(*decorOut);
    return true;
}

void CDecor::Init(CLevel* level, const char* name)
{
    m_Level = level;
    m_Name = name ? name : "";
}

// On true the decor owns the scene and Destroy deletes it; on false it stays with the caller.
bool CDecor::AddScene(const char* name, CScene* scene)
{
    const char* key = name ? name : "";
    if (!m_Scenes.emplace(key, scene).second)
    {
        DebugTrace("Erreur( CDecor \\ AddScene ) : Erreur scene %s existant !", key);
        return false;
    }
    return true;
}

// An unknown name leaves the current scene running. Naming the scene that is already current
// deactivates and activates it again, unlike CLevel::SetCurDecor, which returns early in that
// case.
bool CDecor::SetCurScene(const char* name)
{
    const char* key = name ? name : "";
    auto it = m_Scenes.find(key);
    if (it == m_Scenes.end())
    {
        DebugTrace("Erreur( CDecor \\ SetCurScene ) : Erreur scene %s inexistant !", key);
        return false;
    }
    if (m_HasCurScene && m_CurScene != m_Scenes.end() && m_CurScene->second)
        m_CurScene->second->Deactivate();
    m_CurScene = it;
    m_HasCurScene = 1;
    // With a scene chosen, the missing-scene messages may be traced once more.
    m_NoSceneTold = 0;
    if (it->second)
        it->second->Activate();
    return true;
}

void CDecor::Activate()
{
    // Frees a manager left from an earlier Activate, which would otherwise leak and stay
    // registered.
    ReleaseSoundManager();
    m_SoundManager = s_SoundManagerMaker();
    if (!m_SoundManager)
    {
        DebugTrace("Erreur( CDecor \\ Activate ) : Erreur allocation gestinaire de son !");
        return;
    }
    CCore* core = CCore::GetInstance();
    if (core)
    {
        core->RegisterSoundManager(m_SoundManager);
        // The interface gets the address of the member, not the manager itself;
        // ReleaseSoundManager passes the same address to detach it.
        if (core->m_CurrentInterface)
            core->m_CurrentInterface->AttachDecor(&m_SoundManager);
    }
    m_AmbianceStarted = 0;
    m_NoSceneTold = 0;
}

// Stops the scene, then the ambiance, then the loaded sounds, and releases the manager last
// because the steps before it still use it. The current scene stays chosen, but a later Activate
// does not start it again.
void CDecor::UnActivate()
{
    if (m_HasCurScene && m_CurScene != m_Scenes.end() && m_CurScene->second)
        m_CurScene->second->Deactivate();
    if (m_AmbianceStarted)
    {
        m_Ambiance.Stop(m_SoundManager);
        m_AmbianceStarted = 0;
    }
    if (m_SoundManager)
        for (const auto& [name, value] : m_LoadedSounds)
            m_SoundManager->DestroySound(name.c_str());
    ReleaseSoundManager();
}

// Undoes Activate in reverse: detach from the interface, unregister from the core, and only then
// delete, so both are told while the manager still exists. Without a manager it does nothing, so
// repeated calls do no harm.
void CDecor::ReleaseSoundManager()
{
    if (!m_SoundManager)
        return;
    CCore* core = CCore::GetInstance();
    if (core)
    {
        if (core->m_CurrentInterface)
            core->m_CurrentInterface->DetachDecor(&m_SoundManager);
        core->UnRegisterSoundManager(m_SoundManager);
    }
    delete m_SoundManager;
    m_SoundManager = nullptr;
}

void CDecor::Update(u32 timeMs)
{
    if (!m_HasCurScene || m_CurScene == m_Scenes.end() || !m_CurScene->second)
    {
        // A change to a missing scene leaves the decor so for as long as the
        // game runs: once is enough (the trace's own repeat rule folds only
        // a run of one line, and GetCurScenePtr's line comes between).
        if (!(m_NoSceneTold & kToldUpdate))
            DebugTrace("Erreur( CDecor \\ Update ) : Erreur iterateur de scene invalide !");
        // Each message has its own bit, so tracing this one does not silence the one in
        // GetCurScenePtr.
        m_NoSceneTold |= kToldUpdate;
        return;
    }
    // An inactive scene is not updated, but the decor's sounds still are.
    if (m_CurScene->second->m_Active)
        m_CurScene->second->Update(timeMs);
    UpdateSounds();
}

void CDecor::UpdateSounds()
{
    UpdateSoundsNow(m_SoundManager, m_Ambiance);
}

CScene* CDecor::GetCurScenePtr() const
{
    if (!m_HasCurScene || m_CurScene == m_Scenes.end())
    {
        if (!(m_NoSceneTold & kToldCurScene))
            DebugTrace("Erreur( CDecor \\ GetCurScenePtr ) : Erreur iterateur de scene invalide !");
        m_NoSceneTold |= kToldCurScene;
        return nullptr;
    }
    // Can still be null, without a trace, when the map holds a null scene under that name.
    return m_CurScene->second;
}

bool CDecor::View(const char* view, bool smooth)
{
    if (!m_HasCurScene || m_CurScene == m_Scenes.end() || !m_CurScene->second)
        return false;
    return m_CurScene->second->View(view, smooth);
}

void CDecor::SetCurCamera(const CQuaternion* rotation, const C3DVector* position, float fieldOfView)
{
    ForCurScene("SetCurCamera", [&](CScene& scene) { scene.SetCurCamera(rotation, position, fieldOfView); });
}

bool CDecor::ActiveCurScene()
{
    return ForCurScene("ActiveCurScene", [](CScene& scene) { scene.Activate(); });
}

bool CDecor::UnActiveCurScene()
{
    return ForCurScene("UnActiveCurScene", [](CScene& scene) { scene.Deactivate(); });
}

// Shared guard of the three calls above. The result says that a scene was there and the operation
// ran, not how it turned out.
bool CDecor::ForCurScene(const char* operation, const std::function<void(CScene&)>& run)
{
    if (!m_HasCurScene || m_CurScene == m_Scenes.end() || !m_CurScene->second)
    {
        DebugTrace("Erreur( CDecor \\ %s ) : Erreur iterateur de scene invalide !", operation);
        return false;
    }
    run(*m_CurScene->second);
    return true;
}

void CDecor::GetView(CQuaternion* rotation, C3DVector* position, float* fieldOfView)
{
    // Without a current scene the outputs keep what the caller put in them.
    if (m_HasCurScene && m_CurScene != m_Scenes.end() && m_CurScene->second)
        m_CurScene->second->GetView(rotation, position, fieldOfView);
}

// Returns a copy with a flag, which tells a missing frame from a stored one that equals the
// default.
std::pair<bool, C3DFrame> CDecor::GetFrame(const std::string& name) const
{
    auto it = m_Frames.find(name);
    if (it == m_Frames.end())
        return {false, C3DFrame()};
    return {true, it->second};
}

// Compares names exactly and returns the first match. The pointer leads to the decor's own camera,
// so changes made through it last.
C3DCamera* CDecor::FindCamera(const std::string& name)
{
    for (C3DCamera& camera : m_Cameras)
        if (camera.name == name)
            return &camera;
    return nullptr;
}

// The scene comes from the core while the frame is looked up in this decor. A missing scene, a
// name without a warp number or an unknown frame gives the default frame.
C3DFrame CDecor::GetWarpFrame() const
{
    CCore* core = CCore::GetInstance();
    CScene* scene = core ? core->GetCurScenePtr() : nullptr;
    int number = 0;
    if (!scene || !ParseWarpNumber(scene->GetName(), number))
        return C3DFrame();
    char frameName[32];
    // Three digits is a minimum width: Warp_7 looks up warp007 and Warp_1234 looks up warp1234.
    // The longest result, warp-2147483648, has 15 characters and fits the buffer.
    std::snprintf(frameName, sizeof frameName, "warp%03d", number);
    auto [found, frame] = GetFrame(frameName);
    if (!found)
        return C3DFrame();
    return frame;
}

void CDecor::LoadFrames()
{
    m_Frames.clear();
    CCore* core = CCore::GetInstance();
    CDbScene db;
    bool loaded = false;
    try
    {
        C3DRenderer reader;
        // Without a renderer in the core, the local one does the reading, so frames can also be
        // loaded then.
        C3DRenderer& renderer = core && core->m_Renderer ? *core->m_Renderer : reader;
        // Without a core, loaded stays false and the function returns below, which is why core can
        // be used unchecked after that.
        loaded = core && renderer.LoadDbFile(m_FramesFile, &db);
    }
    catch (const std::exception& error)
    {
        // A file the reader rejects is a failed load like a missing one: the
        // decor stays usable without its frames.
        DebugTrace("Erreur( CDecor \\ LoadFrames ) : %s", error.what());
        loaded = false;
    }
    if (!loaded)
    {
        // The frames file named as the level gives it, after the message.
        DebugTrace("Erreur( CDecor \\ LoadFrames ) : probleme de chargement de db ! (%s)", m_FramesFile.c_str());
        return;
    }
    for (const auto& [key, node] : db.hierarchy)
    {
        // Each frame is built on the root frame, not on that of a parent node.
        C3DFrame frame(GetRootFrame(), &node.position, &node.rotation, &node.scale);
        // Filed under the node's name rather than the hierarchy key; when two nodes share a name,
        // the later one wins.
        m_Frames.insert_or_assign(node.name, frame);
    }
    const float w = core->m_ScreenWidth;
    const float h = core->m_ScreenHeight;
    for (const auto& [key, record] : db.cameras)
    {
        C3DCamera camera;
        const float center[2] = {w * 0.5f, h * 0.5f};
        camera.SetProjectionCenter(center);
        // The right and bottom edges are the last pixels inside: a 640 by 480 screen gives 0, 0,
        // 639, 479, with the center at 320, 240.
        const CRect clip(0, 0, static_cast<i32>(w) - 1, static_cast<i32>(h) - 1);
        camera.SetClipRect(&clip);
        // The angle is 76 degrees in radians, about 1.326.
        camera.SetFieldOfView(3.14159265f * 0.42222222f, core->m_ScreenWidth, core->m_ScreenHeight,
                              core->m_ScreenWidth, core->m_ScreenHeight);
        // Comes after the defaults above, so what the record sets replaces them. The two planes
        // follow it and hold for each camera, whatever the record sets.
        C3DCamera::SetFromRecord(&record, &camera);
        camera.SetNearPlane(50.0f);
        camera.SetFarPlane(50000.0f);
        m_Cameras.push_back(camera);
    }
}

void CDecor::Destroy()
{
    // Must come before the scenes are deleted, because it deactivates the current one through
    // m_CurScene.
    UnActivate();
    for (auto& [name, scene] : m_Scenes)
        delete scene;
    m_Scenes.clear();
    m_CurScene = m_Scenes.end();
    m_HasCurScene = 0;
}
