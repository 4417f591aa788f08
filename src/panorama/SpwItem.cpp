/*
 * Reads sprite items from the level file, plays their animations and draws and hit-tests the
 * current frame. An animation runs through up to three phases, start (1), loop (2) and end (3);
 * Update turns elapsed time into calls of Step, which advances a frame, changes phase, tells the
 * script and chooses what follows. The item copies the record's animations but points at its
 * transitions and sound sets, so the record must outlive the item. m_Layer splits the drawing: 0
 * is a sprite world on the panorama, 1 a flat sprite. Hiding an item stores its animation state in
 * the decor, and showing it takes that state back.
 */
#include "panorama/SpwItem.h"

#include "assets3d/DbScene.h"
#include "core/Core.h"
#include "core/Level.h"
#include "core/LevelFile.h"
#include "core/Scene.h"
#include "graphics/Quaternion.h"
#include "host/FloatConvert.h"
#include "host/System.h"
#include "panorama/RecordText.h"
#include "panorama/SpwData.h"
#include "panorama/WarpItem.h"
#include "panorama/ZoneItem.h"
#include "platform/Input.h"
#include "platform/Trace.h"
#include "render3d/3DRenderer.h"
#include "ui/Interface.h"

#include <memory>
#include <new>
#include <strings.h>

namespace
{
// Put before the item's name in the core's hovered and selected zone names: a sprite named lamp is
// known there as SPWlamp.
constexpr const char* kSpritePrefix = "SPW";
constexpr const char* kContext = "Erreur( CSpwItem \\ Loader )";
// The record size the registry is given; kept, never read back.
constexpr u32 kSpwRecordSize = 0x58;
// The least bytes an animation entry and a transition take in the file.
constexpr u32 kSmallestAnimation = 4 + 4 + 7 * 4 + 3 + 7 * 4 + 4;
// 12 bytes: the length of an empty target name, the probability and the delay.
constexpr u32 kSmallestTransition = 4 + 4 + 4;
// All channels of the placement's tracks.
constexpr u32 kAllChannels = 31;
// The depth at which the cursor is unprojected (1/z): 10,000 units out.
constexpr float kCursorInverseDepth = 0.0001f;

// A byte of 1 is true and any other value false; on a failed read the flag keeps its value.
bool ReadFlag(CFileManager& files, u32 handle, bool& flag)
{
    u8 value = 0;
    if (!LevelFile::ReadU8(files, handle, value))
        return false;
    flag = value == 1;
    return true;
}

// The list must follow the file's order. A failure stops the reading there, with the flags before
// it already set.
bool ReadFlags(CFileManager& files, u32 handle, std::initializer_list<bool*> flags)
{
    for (bool* flag : flags)
        if (!ReadFlag(files, handle, *flag))
            return false;
    return true;
}

bool ReadU32s(CFileManager& files, u32 handle, std::initializer_list<u32*> values)
{
    for (u32* value : values)
        if (!LevelFile::ReadU32(files, handle, *value))
            return false;
    return true;
}

// p = rotate-inverse(w - frame's world position, its world rotation) / its
// world scale: a world point in the frame's space.
C3DVector IntoFrame(const C3DFrame& frame, const C3DVector& w)
{
    // The world position, rotation and scale are read straight from the frame below, so they are
    // brought up to date first.
    frame.UpdateWorldTransform();
    const C3DVector relative = w - frame.worldPosition;
    C3DVector turned;
    QuaternionInverseRotate(&turned, &frame.worldRotation, &relative);
    C3DVector out;
    ScaleByReciprocal(&out, &frame.worldScale, &turned);
    return out;
}

// A point of the frame's space in the world.
C3DVector OutOfFrame(const C3DFrame& frame, const C3DVector& p)
{
    frame.UpdateWorldTransform();
    const C3DVector scaled(p.x * frame.worldScale, p.y * frame.worldScale, p.z * frame.worldScale);
    C3DVector turned;
    QuaternionRotate(&turned, &frame.worldRotation, &scaled);
    return turned + frame.worldPosition;
}
} // namespace

// ---------------------------------------------------------------- the cube pick

void PickCubeFace(CWarpFaceCameras& set, CubePick* result, const C3DCamera& camera, const C2DPoint& point)
{
    const C3DVector screen(static_cast<float>(point.x), static_cast<float>(point.y), kCursorInverseDepth);
    C3DVector v;
    camera.Unproject(&v, &screen);
    const C3DFrame& root = *GetRootFrame();
    // The point goes from camera space to the world and then into the root frame's space, from
    // which each face takes it below.
    const C3DVector r = IntoFrame(root, OutOfFrame(camera.frame, v));

    C3DCamera& faceCamera = set.m_Camera;
    // The first face whose clip rectangle holds the projected point wins. The bounds are
    // inclusive, so a direction on an edge two faces share goes to the lower number. When no face
    // matches, the result is the screen point itself with face -1.
    for (i32 face = 0; face < 6; ++face)
    {
        // One camera serves all six faces and is turned for each in turn. The set is left at the
        // last face tried, so a caller must not count on its earlier orientation or m_Face.
        faceCamera.frame.SetRotation(GetRootFrame(), &set.m_Orientations[face]);
        set.m_Face = face;
        const C3DVector p = IntoFrame(faceCamera.frame, OutOfFrame(root, r));
        // A point behind the face camera could still project into its rectangle, so it is dropped
        // before Project.
        if (!(p.z > faceCamera.nearPlane))
            continue;
        C3DVector projected;
        faceCamera.Project(&projected, &p);
        const i32 sx = TruncateToInt32(projected.x);
        const i32 sy = TruncateToInt32(projected.y);
        const CRect& clip = faceCamera.clipRect;
        if (clip.left <= sx && sx <= clip.right && clip.top <= sy && sy <= clip.bottom)
        {
            *result = CubePick{sx, sy, face};
            return;
        }
    }
    *result = CubePick{point.x, point.y, -1};
}

// ---------------------------------------------------------------- the record

SpwRecord::~SpwRecord() = default;

bool CSpwItem::RegisterLoader()
{
    if (!CItem::AddLoader("CSpwItem", &CSpwItem::ReadItemData, &CSpwItem::Creater, &CSpwItem::Destroyer,
                          kSpwRecordSize))
        return false;
    CItem::SetDescriber("CSpwItem", &CSpwItem::Describer);
    return true;
}

namespace
{
std::string JsonBool(bool b)
{
    return b ? "true" : "false";
}

// The sound block's fields, its interval as the file has it (-1 play once,
// -2 no loop).
std::string DescribeSounds(const CSpwData& set)
{
    // Read stores both special values as interval 0, so the flags have to be looked at before
    // m_Interval.
    const i32 interval = set.m_PlayOnce ? CSpwData::kPlayOnce
                         : !set.m_Loop  ? CSpwData::kNoLoop
                                        : set.m_Interval;
    std::string names = "[";
    for (const auto& entry : set.m_Sounds)
        names += (names.size() > 1 ? ", " : "") + RecordJsonText(entry.first);
    return "{\"volume\": " + std::to_string(set.m_Volume) + ", \"pitch\": " + std::to_string(set.m_Pitch) +
           ", \"chance\": " + std::to_string(set.m_Chance) +
           ", \"minDistance\": " + RecordJsonNumber(set.m_MinDistance) +
           ", \"maxDistance\": " + RecordJsonNumber(set.m_MaxDistance) +
           ", \"interval\": " + std::to_string(interval) + ", \"names\": " + names + "]}";
}
} // namespace

std::vector<std::pair<std::string, std::string>> CSpwItem::Describer(const void* record)
{
    const auto* data = static_cast<const SpwRecord*>(record);
    std::string animations = "[";
    for (const auto& [name, a] : data->animations)
    {
        std::string transitions = "[";
        // The record keeps the transitions of all animations in one list, so each animation picks
        // out those that start from it. The probability is printed unsigned, as it was read.
        for (const SpwTransition& t : data->transitions.items)
            if (t.from == name)
                transitions += std::string(transitions.size() > 1 ? ", " : "") +
                               "{\"target\": " + RecordJsonText(t.target) +
                               ", \"probability\": " + std::to_string(static_cast<u32>(t.probability)) +
                               ", \"interval\": " + std::to_string(t.delay) + "}";
        animations +=
            std::string(animations.size() > 1 ? ", " : "") + "{\"name\": " + RecordJsonText(name) +
            ", \"default\": " + JsonBool(a.isDefault) + ", \"start\": " + JsonBool(a.hasStart) +
            ", \"loop\": " + JsonBool(a.hasLoop) + ", \"end\": " + JsonBool(a.hasEnd) +
            ", \"startFirst\": " + std::to_string(a.startFirst) +
            ", \"startLast\": " + std::to_string(a.startLast) +
            ", \"loopFirst\": " + std::to_string(a.loopFirst) +
            ", \"loopLast\": " + std::to_string(a.loopLast) +
            ", \"loopCount\": " + std::to_string(a.loopCount) +
            ", \"endFirst\": " + std::to_string(a.endFirst) + ", \"endLast\": " + std::to_string(a.endLast) +
            ", \"notifyStart\": " + JsonBool(a.notifyStart) + ", \"notifyLoop\": " + JsonBool(a.notifyLoop) +
            ", \"notifyEnd\": " + JsonBool(a.notifyEnd) +
            ", \"sounds\": " + (a.sounds ? DescribeSounds(*a.sounds) : std::string("null")) +
            ", \"transitions\": " + transitions + "]}";
    }
    animations += "]";
    return {{"itemName", RecordJsonText(data->name)},
            {"picture", RecordJsonText(data->picture)},
            {"interactive", JsonBool(data->interactive)},
            {"behaviour", std::to_string(data->behaviour)},
            {"animations", animations},
            {"defaultAnimation", RecordJsonText(data->defaultAnim)}};
}

bool CSpwItem::ReadItemData(u32 fileHandle, void** record)
{
    try
    {
        // Handed to the caller before anything is read, so a failure below leaves a partly filled
        // record in *record, which Destroyer can delete.
        auto* data = new SpwRecord();
        *record = data;
        CCore* core = CCore::GetInstance();
        if (!core)
            return false;
        CFileManager& files = core->m_FileManager;
        // The count stands in the file before the interactive flag and the behaviour, though it is
        // used after them; these reads must keep the file's order.
        u32 count = 0;
        if (!LevelFile::ReadString(files, fileHandle, data->name, kContext) ||
            !LevelFile::ReadString(files, fileHandle, data->picture, kContext) ||
            !LevelFile::ReadCount(files, fileHandle, count, kSmallestAnimation, kContext))
            return false;
        if (!ReadFlag(files, fileHandle, data->interactive) ||
            !LevelFile::ReadU32(files, fileHandle, data->behaviour))
        {
            DebugTrace("%s : Erreur lecture du sprite %s !", kContext, data->name.c_str());
            return false;
        }
        for (u32 i = 0; i < count; ++i)
        {
            SpwAnimation anim;
            u32 loopCount = 0;
            if (!LevelFile::ReadString(files, fileHandle, anim.name, kContext))
                return false;
            if (!ReadFlags(files, fileHandle,
                           {&anim.isDefault, &anim.hasStart, &anim.hasLoop, &anim.hasEnd}) ||
                !ReadU32s(files, fileHandle,
                          {&anim.startFirst, &anim.startLast, &anim.loopFirst, &anim.loopLast, &loopCount,
                           &anim.endFirst, &anim.endLast}) ||
                !ReadFlags(files, fileHandle, {&anim.notifyStart, &anim.notifyLoop, &anim.notifyEnd}))
            {
                DebugTrace("%s : Erreur lecture de l'animation %s !", kContext, anim.name.c_str());
                return false;
            }
            // The file's 0xFFFFFFFF becomes -1 here, which Step takes as a loop without end.
            anim.loopCount = static_cast<i32>(loopCount);
            // The record owns the sound set and the animation gets a plain pointer to it. The set
            // lies in its own allocation, so the pointer holds while the vector grows and when the
            // animation is copied into an item.
            data->soundSets.push_back(std::make_unique<CSpwData>());
            anim.sounds = data->soundSets.back().get();
            if (!anim.sounds->Read(fileHandle))
                return false;
            u32 transitions = 0;
            if (!LevelFile::ReadCount(files, fileHandle, transitions, kSmallestTransition, kContext))
                return false;
            for (u32 k = 0; k < transitions; ++k)
            {
                SpwTransition transition;
                u32 probability = 0;
                if (!LevelFile::ReadString(files, fileHandle, transition.target, kContext))
                    return false;
                if (!ReadU32s(files, fileHandle, {&probability, &transition.delay}))
                {
                    DebugTrace("%s : Erreur lecture de la transition %s !", kContext,
                               transition.target.c_str());
                    return false;
                }
                transition.from = anim.name;
                transition.probability = static_cast<i32>(probability);
                transition.start = -1;
                data->transitions.items.push_back(std::move(transition));
            }
            // A second animation of the same name replaces the first in the map, while the
            // transitions and the sound set read for the first stay in the record.
            const std::string name = anim.name;
            data->animations[name] = std::move(anim);
        }
        return LevelFile::ReadString(files, fileHandle, data->defaultAnim, kContext);
    }
    catch (const std::bad_alloc&)
    {
        DebugTrace("%s : Erreur allocation stucture loader  !\n", kContext);
        return false;
    }
}

void CSpwItem::Destroyer(void* record, CScene*)
{
    // The record's transitions take the paired-animation entries that point
    // into them along, before their memory goes.
    delete static_cast<SpwRecord*>(record);
}

// ---------------------------------------------------------------- creation

CSpwItem::CSpwItem() : CItem(kItemSpw)
{
    // Every sprite item takes part in the paired animations.
    m_PairedAnims = 1;
}

// Destroy goes through the sound sets, which belong to the record, so the item has to be gone
// before its record is deleted.
CSpwItem::~CSpwItem()
{
    CSpwItem::Destroy();
}

// The order matters: DecorSounds and LoadPlacement need the scene set, and LoadPlacement asks for
// the entity id of an item whose name and file LoadSprite has filled in. An early return frees the
// half-built item through the unique_ptr.
CItem* CSpwItem::Creater(void* record, CScene* scene)
{
    auto* data = static_cast<SpwRecord*>(record);
    if (!data || !scene)
        return nullptr;
    std::unique_ptr<CSpwItem> item(new (std::nothrow) CSpwItem());
    if (!item || !scene->m_ViewItem)
        return nullptr;
    item->SetWarp(scene->m_ViewItem);
    item->SetScene(scene);
    // Whole milliseconds per frame: 15 frames a second give 66. A rate of zero or less gives 0,
    // and the item then stays on its frame.
    const u32 frameTime = s_FrameRate > 0 ? 1000u / static_cast<u32>(s_FrameRate) : 0u;
    if (!item->LoadSprite(data->name.c_str(), data->picture.c_str(), frameTime))
    {
        // Said here: the scene builds its items without a word of its own,
        // and the item would simply be missing from the scene.
        DebugTrace("Erreur( CSpwItem \\ Creater ) : Fichier %s illisible (sprite %s) !", data->picture.c_str(),
                   data->name.c_str());
        return nullptr;
    }
    item->SetScript(scene->GetScriptHandle());
    // Copied, so that phase, frame and loop counter change in the item and the record stays as
    // read. The sound set pointers inside the copies still lead into the record.
    item->m_Animations = data->animations;
    item->m_Transitions = &data->transitions;
    item->m_CurrentAnim = item->FindAnimation(data->defaultAnim.c_str());
    if (item->m_CurrentAnim)
        StartAtFirstPhase(*item->m_CurrentAnim);
    item->m_Interactive = data->interactive;
    item->m_Behaviour = data->behaviour;
    CSoundManagerEx* sounds = item->DecorSounds();
    for (auto& entry : item->m_Animations)
        if (CSpwData* set = entry.second.sounds)
        {
            set->CreateSounds(sounds);
            set->InitSound3DParams();
        }
    item->LoadPlacement();
    // An item without a behaviour asks for no notifications; the others pass the scene's address
    // along as the value.
    if (item->m_Behaviour != 0)
        item->SetNotify(true, reinterpret_cast<std::uintptr_t>(scene));
    // Gives the item a position before its first Update; with no default animation, frame 0 of the
    // tracks is used.
    item->EvaluatePlacement(item->m_CurrentAnim ? item->m_CurrentAnim->frame : 0);
    return item.release();
}

// A background that is no warp is accepted without being attached. The sprite world then has no
// warp from here, and without one HitTestSprite finds nothing on layer 0. A null background fails.
bool CSpwItem::SetWarp(CItem* background)
{
    if (dynamic_cast<CWarpItem*>(background))
        return m_World.SetWarp(background);
    return background != nullptr;
}

bool CSpwItem::SetScene(CScene* scene)
{
    m_Scene = scene;
    return true;
}

bool CSpwItem::LoadSprite(const char* name, const char* picture, u32 frameTime)
{
    if (!picture || !*picture)
        return false;
    const std::string path = picture;
    // The folder is cut off before the dot is looked for, so that a dot in a folder name is not
    // taken for an extension: levels.old/lamp has none and loads as a flat sprite.
    const std::size_t cut = path.find_last_of("\\/");
    const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
    const std::size_t dot = base.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : base.substr(dot);
    m_Layer = strcasecmp(extension.c_str(), ".SPW") == 0 ? 0 : 1;
    if (m_Layer == 0 ? !m_World.Load(picture) : !m_Sprite.Load(picture))
        return false;
    m_SpriteFiles[m_Layer] = path;
    m_FrameCount = m_Layer == 0 ? m_World.GetSpriteCount() : m_Sprite.GetFrameCount();
    // -1 makes the next Update start from a whole frame time instead of taking the elapsed time
    // off.
    m_Countdown = -1;
    // A file of one frame gets a frame time of 0, which keeps Update from stepping at all.
    m_FrameTime = frameTime > 0 && m_FrameCount > 1 ? frameTime : 0;
    return CItem::CreateBase(name, m_X, m_Y, m_Width, m_Height);
}

// Starts from a neutral placement at the root, then takes the decor's frame of this entity's id
// or, without one, the keyframe tracks of the file named after that id. On false the neutral
// placement stays; Creater goes on with it.
bool CSpwItem::LoadPlacement()
{
    const CQuaternion identity;
    const C3DVector origin;
    const float one = 1.0f;
    m_Frame.SetRotation(GetRootFrame(), &identity);
    m_Frame.SetPosition(GetRootFrame(), &origin);
    m_Frame.SetScale(GetRootFrame(), &one);
    m_Tracks.Clear();

    CDecor* decor = m_Scene ? m_Scene->m_Decor : nullptr;
    if (!decor)
        return false;
    const std::string key = GetEntityId(this);
    auto [found, frame] = decor->GetFrame(key);
    if (found)
    {
        C3DVector position;
        CQuaternion rotation;
        float scale = 1.0f;
        frame.GetPosition(&position, GetRootFrame());
        frame.GetRotation(&rotation, GetRootFrame());
        frame.GetScale(&scale, GetRootFrame());
        m_Frame.SetPosition(GetRootFrame(), &position);
        m_Frame.SetRotation(GetRootFrame(), &rotation);
        m_Frame.SetScale(GetRootFrame(), &scale);
        return true;
    }
    CCore* core = CCore::GetInstance();
    C3DRenderer* renderer = core ? core->m_Renderer : nullptr;
    if (!renderer)
        return false;
    CDbScene scene;
    if (!renderer->LoadDbFile(decor->m_FramesFile + key, scene) || scene.animations.empty())
        return false;
    // Takes the first animation of the file and leaves out any others.
    CKeyframeTracks::BuildFromDb(&scene.animations.begin()->second, &m_Tracks);
    return true;
}

void CSpwItem::Destroy()
{
    CSoundManagerEx* sounds = DecorSounds();
    for (auto& entry : m_Animations)
        if (entry.second.sounds)
            entry.second.sounds->DestroySounds(sounds);
    m_World.Release();
    m_Sprite.Release();
    CItem::Destroy();
}

// Null without a scene or a decor; the sound sets' methods accept a null manager.
CSoundManagerEx* CSpwItem::DecorSounds() const
{
    return m_Scene && m_Scene->m_Decor ? m_Scene->m_Decor->m_SoundManager : nullptr;
}

// The sprite's frame number serves as the time on the placement tracks, so the item moves in step
// with its images. m_Position is what the sounds are placed at.
void CSpwItem::EvaluatePlacement(u32 frame)
{
    CKeyframeTracks::Evaluate(&m_Tracks, static_cast<float>(frame), &m_Frame, kAllChannels);
    m_Frame.GetPosition(&m_Position, GetRootFrame());
}

// The frame ranges come from the level file and are not checked against the picture when they are
// read, so a frame past the picture's last one is held back here.
bool CSpwItem::DrawableFrame() const
{
    return m_CurrentAnim && m_CurrentAnim->frame < m_FrameCount;
}

// ---------------------------------------------------------------- per frame

void CSpwItem::SpriteNotify(const char* name, bool first, bool second)
{
    // The two flags tell the script what happened: true, false for the cursor entering, true, true
    // for a click, false, false for the cursor leaving.
    if (CCore* core = CCore::GetInstance())
        core->m_ScriptManager.SpriteNotifyScript(m_Script, name, first, second);
}

void CSpwItem::AnimNotify(const SpwAnimation& anim, bool start, bool loop, bool end)
{
    // Copied: the script may change the current animation while it runs.
    const std::string animation = anim.name;
    if (CCore* core = CCore::GetInstance())
        core->m_ScriptManager.SpriteAnimNotifyScript(m_Script, m_Name.c_str(), animation.c_str(), start, loop,
                                                     end);
}

void CSpwItem::Update(u32 timeMs)
{
    if (!SpwAnimMayUpdate(this))
        return;
    // Every time handed on is the engine time corrected by the time spent
    // in this update so far (script notifications among it).
    const u32 t0 = timeGetTime();
    auto now = [&] { return timeMs + (timeGetTime() - t0); };
    CItem::Update(timeMs);
    if (m_Animations.empty())
        return;
    CCore* core = CCore::GetInstance();
    if (!core)
        return;
    const std::string own = kSpritePrefix + m_Name;
    // With the sprites switched off the mouse step below is skipped, so the script is told here
    // that the cursor has left.
    if (!s_SpritesEnabled && core->m_HoveredZoneName == own && m_Script != -1)
    {
        SpriteNotify(m_Name.c_str(), false, false);
        core->m_HoveredZoneName.clear();
    }
    if (!m_CurrentAnim || m_CurrentAnim->phase == 0 || m_AnimPaused)
        return;

    // With a frame time of 66 and 150 ms elapsed, a countdown of 66 falls to -84. The loop below
    // lifts it to -18 and then 48, which makes two steps and keeps the remainder for the next
    // update.
    m_Countdown =
        m_Countdown == -1 ? static_cast<i32>(m_FrameTime) : m_Countdown - static_cast<i32>(m_Elapsed);
    // Remembered so that, when a step leaves no animation current, the sounds of the one that ran
    // last can still be stopped. A play-once set is left to finish its sound.
    SpwAnimation* last = m_CurrentAnim;
    while (m_Countdown <= 0 && m_FrameTime > 0 && m_CurrentAnim)
    {
        m_Countdown += static_cast<i32>(m_FrameTime);
        last = m_CurrentAnim;
        Step(now());
    }
    CSoundManagerEx* sounds = DecorSounds();
    if (m_CurrentAnim)
    {
        // The position is worked out before the sounds are updated, so that they follow the frame
        // just reached.
        EvaluatePlacement(m_CurrentAnim->frame);
        if (m_CurrentAnim->sounds)
            m_CurrentAnim->sounds->Update(sounds, &m_Position, now());
    }
    else if (last->sounds && !last->sounds->m_PlayOnce)
        last->sounds->StopSounds(sounds, now());

    if (core->m_CursorState.m_Visible && s_SpritesEnabled && m_Interactive)
        UpdateMouse();
}

// Handles one item under the cursor: picks the cursor shape, claims the selection, passes on a
// click and reports the cursor entering or leaving. Update calls it after the stepping, so the hit
// test sees the frame about to be drawn.
void CSpwItem::UpdateMouse()
{
    CCore* core = CCore::GetInstance();
    const std::string own = kSpritePrefix + m_Name;
    const bool scripted = m_Script != -1;
    const bool under = HitTestSprite(CursorX, CursorY) && m_Visible && m_Enabled;
    if (!under)
    {
        // The script hears of the leaving once, since clearing the name makes this test fail on
        // the next update.
        if (core->m_HoveredZoneName == own && scripted)
        {
            SpriteNotify(m_Name.c_str(), false, false);
            core->m_HoveredZoneName.clear();
        }
        return;
    }

    const bool pressed = core->m_MouseButtons[0] != 0;
    if (!core->m_CursorSetThisFrame)
    {
        i32 cursor = -1;
        CInterface* interface = core->m_CurrentInterface;
        // While an interface item is being dragged, an item with a behaviour shows cursor 12
        // whatever its own would be, unless the core says that sprites ignore the drag.
        if (m_Behaviour != 0 && !core->m_SpritesIgnoreDrag && interface && interface->GetDraggedItem())
            cursor = 12;
        else
            switch (m_Behaviour)
            {
            case 1:
                cursor = 10;
                break;
            case 2:
                cursor = 11;
                break;
            case 4:
                cursor = 12;
                break;
            case 8:
                cursor = 13;
                break;
            case 16:
                cursor = 9;
                break;
            default:
                break;
            }
        ChooseCursor(*this, *core, cursor);
    }
    // The first item to put its name here keeps the click and the hover; those updated after it
    // stop at this point while the name stands.
    if (!core->m_SelectedZoneName.empty())
        return;
    core->m_SelectedZoneName = own;

    if (pressed && !core->m_MouseButtons[3] && m_Behaviour != 0)
    {
        if (scripted)
            SpriteNotify(m_Name.c_str(), true, true);
        // The press is used up even when no script listens, so that code looking at the button
        // later does not act on it again.
        core->m_MouseButtons[0] = 0;
    }
    // Entering is reported once; while this item's name stays the hovered one, nothing more is
    // sent.
    if (!scripted || core->m_HoveredZoneName == own)
        return;
    LeaveHovered(*core, m_Script);
    SpriteNotify(m_Name.c_str(), true, false);
}

// ---------------------------------------------------------------- animations

void CSpwItem::StartAtFirstPhase(SpwAnimation& anim)
{
    // Start comes before loop and loop before end. With none of the three the phase is 0, the
    // frame stays as it was, and Update and OnPaint pass the animation over.
    if (anim.hasStart)
    {
        anim.phase = 1;
        anim.frame = anim.startFirst;
    }
    else if (anim.hasLoop)
    {
        anim.phase = 2;
        anim.frame = anim.loopFirst;
    }
    else if (anim.hasEnd)
    {
        anim.phase = 3;
        anim.frame = anim.endFirst;
    }
    else
        anim.phase = 0;
}

// Makes the named animation current and chooses its first frame. An unknown name returns false but
// still stops the old animation's sounds and leaves nothing current, whereas an item without
// animations is not changed at all.
bool CSpwItem::PlayAnimFrom(const char* name, i32 frame, bool resetLoop)
{
    if (m_Animations.empty())
        return false;
    SpwAnimation* next = FindAnimation(name);
    // Playing the same animation again does not cut off its sounds.
    if (m_CurrentAnim && next != m_CurrentAnim && m_CurrentAnim->sounds)
        m_CurrentAnim->sounds->StopSounds(DecorSounds(), 0);
    m_CurrentAnim = next;
    m_HoldTold = false;
    if (!next)
        return false;
    SpwAnimation& a = *next;
    const u32 f = static_cast<u32>(frame);
    // A frame number counts when it lies in the first phase the animation has. With a start of 0
    // to 9 and a loop of 10 to 19, frame 5 is taken, while 12 is refused and playing begins at 0.
    if (frame >= 0 && a.hasStart && a.startFirst <= f && f <= a.startLast)
    {
        a.phase = 1;
        a.frame = f;
    }
    else if (frame >= 0 && !a.hasStart && a.hasLoop && a.loopFirst <= f && f <= a.loopLast)
    {
        a.phase = 2;
        a.frame = f;
    }
    else if (frame >= 0 && !a.hasStart && !a.hasLoop && a.hasEnd && a.endFirst <= f && f <= a.endLast)
    {
        a.phase = 3;
        a.frame = f;
    }
    else
    {
        StartAtFirstPhase(a);
        if (a.phase == 0)
            return false; // current, but it never plays
    }
    if (resetLoop)
        a.loopCounter = 0;
    EvaluatePlacement(a.frame);
    // A play-once set has used up its roll, so it needs a reset to sound again with the new start.
    if (a.sounds && a.sounds->m_PlayOnce)
        a.sounds->ResetTimer();
    return true;
}

// mode is the frame to begin at, -1 meaning the beginning of the first phase, and a flag other
// than 0 resets the loop counter.
bool CSpwItem::PlayAnim(const char* anim, i32 mode, i32 flag)
{
    if (!PlayAnimFrom(anim, mode, flag != 0))
        return false;
    m_Countdown = -1;
    // The next Step then uses itself up on clearing this mark, so the first frame is shown instead
    // of being stepped over.
    m_HoldFirstFrame = true;
    return true;
}

// The countdown runs on, so the new animation keeps the rhythm of the old one. The first frame is
// held even when the name was not found.
bool CSpwItem::PlayAnimNoTimeReset(const char* anim, i32 mode, i32 flag)
{
    const bool played = PlayAnimFrom(anim, mode, flag != 0);
    m_HoldFirstFrame = true;
    return played;
}

i32 CSpwItem::StopAnim()
{
    if (!m_CurrentAnim)
        return 0;
    SpwAnimation& a = *m_CurrentAnim;
    if (a.sounds)
        a.sounds->StopSounds(DecorSounds(), 0);
    // Each phase the animation reports on is reported as finished, whichever it was in, while it
    // is still the current one.
    if (a.notifyStart)
        AnimNotify(a, true, false, false);
    if (a.notifyLoop)
        AnimNotify(a, false, true, false);
    if (a.notifyEnd)
        AnimNotify(a, false, false, true);
    // Read before the animation is dropped, since GetCurrentAnimFrame gives -1 without one.
    const i32 frame = GetCurrentAnimFrame();
    m_CurrentAnim = nullptr;
    m_HoldFirstFrame = true;
    return frame;
}

// Stops as StopAnim does, but tells the script nothing.
void CSpwItem::ResetAnim()
{
    if (!m_CurrentAnim)
        return;
    if (m_CurrentAnim->sounds)
        m_CurrentAnim->sounds->StopSounds(DecorSounds(), 0);
    m_CurrentAnim = nullptr;
    m_HoldFirstFrame = true;
}

// The frame counted from the beginning of its phase: frame 14 in a loop starting at 10 gives 4.
// Without an animation or outside the three phases it is -1.
i32 CSpwItem::GetCurrentAnimFrame() const
{
    if (!m_CurrentAnim)
        return -1;
    const SpwAnimation& a = *m_CurrentAnim;
    switch (a.phase)
    {
    case 1:
        return static_cast<i32>(a.frame - a.startFirst);
    case 2:
        return static_cast<i32>(a.frame - a.loopFirst);
    case 3:
        return static_cast<i32>(a.frame - a.endFirst);
    default:
        return -1;
    }
}

u32 CSpwItem::GetPhaseFirstFrame(const char* anim, i32 phase) const
{
    auto found = m_Animations.find(anim ? anim : "");
    if (found == m_Animations.end())
        return 0;
    const SpwAnimation& a = found->second;
    switch (phase)
    {
    case 1:
        return a.startFirst;
    case 2:
        return a.loopFirst;
    case 3:
        return a.endFirst;
    // For a phase other than 1 to 3 this is the frame the animation stands on, not a first frame.
    default:
        return a.frame;
    }
}

i32 CSpwItem::GetAnimStartIndex(const char* anim) const
{
    auto found = m_Animations.find(anim ? anim : "");
    if (found == m_Animations.end())
        return -1;
    const SpwAnimation& a = found->second;
    const int phases = int(a.hasStart) + int(a.hasLoop) + int(a.hasEnd);
    if (phases == 0)
        return -1;
    if (phases > 1)
    {
        // The level file's flags "start", "loop" and "end" of the animation
        // are its phases: a frame is taken only in an animation of one.
        std::string set;
        for (const auto& [on, field] : {std::pair{a.hasStart, "\"start\""}, std::pair{a.hasLoop, "\"loop\""},
                                        std::pair{a.hasEnd, "\"end\""}})
            if (on)
                set += (set.empty() ? "" : " et ") + std::string(field);
        DebugTrace("Problème dans GetAnimStartIndex() anim : plusieurs sequence actives sur %s (%s à 1 dans le "
                   "niveau : une image n'est prise que dans une animation d'une seule phase)",
                   a.name.c_str(), set.c_str());
        return -1;
    }
    return static_cast<i32>(a.hasStart ? a.startFirst : a.hasLoop ? a.loopFirst : a.endFirst);
}

// Turns the animation into one of a single phase, which is the form GetAnimStartIndex accepts.
// Mode 0 leaves it without a phase and marks it as a default; the other modes do not take that
// mark away. The frame stays where it was.
bool CSpwItem::SetAnimMode(const char* anim, i32 mode)
{
    SpwAnimation* a = FindAnimation(anim);
    if (!a)
        return false;
    a->phase = mode;
    a->hasStart = a->hasLoop = a->hasEnd = false;
    switch (mode)
    {
    case 0:
        a->isDefault = true;
        break;
    case 1:
        a->hasStart = true;
        break;
    case 2:
        a->hasLoop = true;
        break;
    case 3:
        a->hasEnd = true;
        break;
    default:
        break;
    }
    return true;
}

// The frame is checked against the picture's frame count and not against the phase ranges, so the
// next Step may find it past the end of its phase.
bool CSpwItem::SetAnimFrame(const char* anim, i32 frame)
{
    SpwAnimation* a = FindAnimation(anim);
    if (!a || frame < 0 || static_cast<u32>(frame) >= m_FrameCount)
        return false;
    a->frame = static_cast<u32>(frame);
    return true;
}

SpwAnimation* CSpwItem::FirstDefault()
{
    for (auto& entry : m_Animations)
        if (entry.second.isDefault)
            return &entry.second;
    return nullptr;
}

void CSpwItem::FallBack()
{
    // A default animation that has just ended is itself started over, from its first phase and
    // with a fresh loop count.
    if (SpwAnimation* fallback = FirstDefault())
    {
        const std::string name = fallback->name;
        PlayAnim(name.c_str(), -1, 1);
    }
    else
        m_CurrentAnim = nullptr;
}

// Moves the current animation on by one frame. Inside its phase that is all; past the end it
// notifies the script, then goes to the next phase, a paired animation or the default. The script
// can swap the animation during a notification, so changed() is asked before more is done to the
// old one.
void CSpwItem::Step(u32 t)
{
    SpwAnimation* a = m_CurrentAnim;
    if (m_HoldFirstFrame)
        m_HoldFirstFrame = false;
    else
        a->frame += 1;
    // A phase also ends at the picture's last frame: a loop of 4 to 20 over a picture of 12 frames
    // turns back after frame 11.
    auto within = [&](u32 last) { return a->frame <= last && a->frame < m_FrameCount; };
    // After a notification: whether the step is over because the script
    // stopped or replaced the animation.
    auto changed = [&] { return m_CurrentAnim != a; };
    // A pending return of a paired animation, started with its loop
    // notification.
    auto returned = [&]
    {
        if (!SpwAnimStart(this, t))
            return false;
        if (m_CurrentAnim && m_CurrentAnim->notifyLoop)
            AnimNotify(*m_CurrentAnim, false, true, false);
        return true;
    };

    switch (a->phase)
    {
    case 1:
        if (within(a->startLast))
            return;
        if (a->notifyStart)
            AnimNotify(*a, true, false, false);
        if (a->notifyEnd)
            AnimNotify(*a, false, false, true);
        if (changed())
            return;
        // With a start of 0 to 3 and a loop of 4 to 9, the step that reaches frame 4 ends the
        // start phase and enters the loop on that same frame, so no image is lost or shown twice.
        if (a->hasLoop)
        {
            a->loopCounter = 0;
            a->frame = a->loopFirst;
            a->phase = 2;
            return;
        }
        if (a->hasEnd)
        {
            a->frame = a->endFirst;
            a->phase = 3;
            return;
        }
        if (returned())
            return;
        // An animation that reported to the script leaves nothing current and the choice to the
        // script; a silent one returns to the default.
        if (a->notifyStart || a->notifyEnd)
            m_CurrentAnim = nullptr;
        else
            FallBack();
        return;
    case 2:
        if (within(a->loopLast))
            return;
        // A loop without end goes round until a random transition is picked or something else
        // changes the animation.
        if (a->loopCount == -1)
        {
            if (SpwAnimPickRandom(this, t))
                return;
            // A loop of a single image, such as 5 to 5, ends on every step; without this test the
            // script would be notified at each frame time instead of once.
            const bool hold = a->loopLast <= a->loopFirst || a->loopFirst + 1 >= m_FrameCount;
            if (a->notifyLoop && !(hold && m_HoldTold))
            {
                // Set before the script runs, because a play it starts clears the mark and that
                // must not be overwritten.
                m_HoldTold = hold;
                AnimNotify(*a, false, true, false);
            }
            if (changed())
                return;
            a->frame = a->loopFirst;
            return;
        }
        // A count of 3 turns back at 1 and 2 and ends at 3, so the frames play three times. Counts
        // of 0 and 1 both play them once.
        a->loopCounter += 1;
        if (a->loopCounter < a->loopCount)
        {
            // The frame is put back before the notification, so nothing here touches the animation
            // after the script may have replaced it.
            a->frame = a->loopFirst;
            if (a->notifyLoop)
                AnimNotify(*a, false, true, false);
            return;
        }
        if (a->hasEnd)
        {
            a->frame = a->endFirst;
            a->phase = 3;
            return;
        }
        // The last pass sends no loop notice. With notifyLoop set, nothing stays current;
        // otherwise the default takes over.
        if (a->notifyLoop)
            m_CurrentAnim = nullptr;
        else
            FallBack();
        return;
    case 3:
        if (within(a->endLast))
            return;
        if (a->notifyEnd)
            AnimNotify(*a, false, false, true);
        if (changed())
            return;
        // Asked after the notification and before the default, so a waiting paired animation goes
        // ahead of the fallback.
        if (returned())
            return;
        if (a->notifyEnd)
            m_CurrentAnim = nullptr;
        else
            FallBack();
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------- the decor's store

void CSpwItem::SaveAnimState(CDecor* decor)
{
    if (!decor)
        return;
    std::string prefix, part;
    SplitSpriteFileName(this, prefix, part);
    if (m_CurrentAnim)
    {
        const SpwAnimation& a = *m_CurrentAnim;
        SpwAnimState& state = decor->m_AnimStates[prefix + part];
        state.animation = a.name;
        // The frame is stored relative to its phase, as RestoreAnimState adds the phase's first
        // frame back: frame 14 of a loop starting at 10 is kept as 4. In phase 0 the frame is kept
        // whole.
        const u32 first = a.phase >= 1 && a.phase <= 3 ? GetPhaseFirstFrame(a.name.c_str(), a.phase) : 0u;
        state.frameOffset = static_cast<i32>(a.frame - first);
        state.loopCounter = a.loopCounter;
        state.phase = a.phase;
    }
    // The visibility goes to all stored entries whose key begins with the same prefix, not just
    // this item's, and also when no animation is current.
    for (auto& [key, state] : decor->m_AnimStates)
        if (key.compare(0, prefix.size(), prefix) == 0)
            state.visible = m_Visible != 0;
}

// False means that nothing was changed: the stored entry and its animation are both found before
// the first assignment.
bool CSpwItem::RestoreAnimState(CDecor* decor)
{
    if (!decor)
        return false;
    auto found = decor->m_AnimStates.find(GetEntityId(this));
    if (found == decor->m_AnimStates.end())
        return false;
    const SpwAnimState& state = found->second;
    SpwAnimation* a = FindAnimation(state.animation.c_str());
    if (!a)
        return false;
    m_CurrentAnim = a;
    a->loopCounter = state.loopCounter;
    a->phase = state.phase;
    m_Visible = state.visible ? 1 : 0;
    const u32 first = a->phase >= 1 && a->phase <= 3 ? GetPhaseFirstFrame(a->name.c_str(), a->phase) : 0u;
    a->frame = first + static_cast<u32>(state.frameOffset);
    return true;
}

// ---------------------------------------------------------------- visibility, drawing, hit test

void CSpwItem::SetPosition(float x, float y)
{
    CItem::SetPosition(x, y);
    // The pair -1, -1 stands for no place of its own, and OnPaint then draws the sprite at 0, 0.
    m_ScreenPlaced = !(x == -1.0f && y == -1.0f);
}

void CSpwItem::SetVisible(bool visible)
{
    CDecor* decor = m_Scene ? m_Scene->m_Decor : nullptr;
    if (!visible)
    {
        // Cleared before the state is saved, so that it is stored as hidden; ResetAnim comes last
        // because it drops the animation being saved.
        m_Visible = 0;
        SaveAnimState(decor);
        ResetAnim();
    }
    else if (!RestoreAnimState(decor))
    {
        if (SpwAnimation* first = FirstDefault())
        {
            m_CurrentAnim = first;
            StartAtFirstPhase(*first);
        }
    }
    // Set again at the end, since RestoreAnimState copies the stored visibility, which is hidden
    // after an earlier hide.
    m_Visible = visible ? 1 : 0;
}

void CSpwItem::OnPaint()
{
    if (!m_Visible || !m_CurrentAnim || m_CurrentAnim->phase == 0 || !DrawableFrame())
        return;
    const i32 frame = static_cast<i32>(m_CurrentAnim->frame);
    if (m_Layer == 0)
    {
        m_World.Draw(m_Target, frame, 0);
        return;
    }
    i32 px = 0, py = 0;
    if (m_ScreenPlaced)
    {
        const CCore* core = CCore::GetInstance();
        const float width = core ? static_cast<float>(core->m_ScreenWidth) : 0.0f;
        const float height = core ? static_cast<float>(core->m_ScreenHeight) : 0.0f;
        // The position is a fraction of the screen: 0.5 on a width of 800 gives pixel 400, with
        // the rest cut off.
        px = TruncateToInt32(width * m_X);
        py = TruncateToInt32(height * m_Y);
    }
    m_Sprite.Draw(m_Target, px, py, frame, false, 0);
}

// Marks the area of the frame OnPaint will draw, under the same phase and frame tests; flat
// sprites mark nothing.
void CSpwItem::PrePaint()
{
    if (m_Layer == 0 && m_CurrentAnim && m_CurrentAnim->phase != 0 && DrawableFrame())
        m_World.MarkDirty(static_cast<i32>(m_CurrentAnim->frame));
}

// A hit needs a visible, enabled item with a drawable frame. A flat sprite is tested with the
// screen point directly; a sprite world first has the point turned into a cube face and a pixel on
// it, which needs the panorama's cameras and a warp.
bool CSpwItem::HitTestSprite(i32 x, i32 y)
{
    if (!m_Visible || !m_Enabled || m_Animations.empty() || !m_CurrentAnim || !DrawableFrame())
        return false;
    const i32 frame = static_cast<i32>(m_CurrentAnim->frame);
    if (m_Layer == 1)
        return m_Sprite.Collision(nullptr, x, y, 0, 0, frame);
    CWarpFaceCameras* cameras = CWarpItem::s_FaceCameras;
    if (!m_World.GetData() || !m_World.GetWarp() || !cameras)
        return false;
    CubePick pick{};
    PickCubeFace(*cameras, &pick, CWarpItem::s_Camera, C2DPoint(x, y));
    const SprPoint point{pick.x, pick.y};
    return Spw_Collision(m_World.GetData(), &point, frame, pick.face) != 0;
}
