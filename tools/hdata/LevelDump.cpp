#include "hdata/LevelDump.h"

#include "core/Core.h"
#include "core/Item.h"
#include "core/Level.h"
#include "core/LevelFile.h"
#include "core/Scene.h"
#include "hdata/LevelSource.h"
#include "host/Paths.h"
#include "platform/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>
#include <vector>

namespace
{
// The kinds the scenes hold; a kind that no loader knows yet is read as the
// raw bytes of its record.
const char* const kSceneKinds[] = {"CFixedViewItem", "CWarpItem", "CSpwItem", "CZoneItem", "CViewItem"};

u32 s_PendingLength = 0;

bool LoadRawRecord(u32 handle, void** record)
{
    auto* bytes = new std::vector<u8>(s_PendingLength);
    *record = bytes;
    CFileManager& files = CCore::GetInstance()->m_FileManager;
    return bytes->empty() || files.Read(handle, bytes->data(), static_cast<u32>(bytes->size())) ==
                                 static_cast<u32>(bytes->size());
}
void FreeRawRecord(void* record, CScene*)
{
    delete static_cast<std::vector<u8>*>(record);
}

std::string Hex(const std::vector<u8>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (u8 b : bytes)
    {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

JsonValue AmbianceJson(const CAmbianceList& list)
{
    JsonValue sounds = JsonValue::Array();
    for (const auto& [key, s] : list.m_Sounds)
    {
        JsonValue sound = JsonValue::Object();
        // As the file spells it (the engine plays it by its lower-case
        // name): built again, the dump gives the same bytes.
        sound.Add("name", JsonValue::String(s.read))
            .Add("volume", JsonValue::Integer(s.volume))
            .Add("panning", JsonValue::Integer(s.panning))
            .Add("pitch", JsonValue::Integer(s.pitch))
            .Add("probability", JsonValue::Integer(s.probability))
            .Add("delay", JsonValue::Integer(s.delay));
        sounds.items.push_back(std::move(sound));
    }
    return sounds;
}

// Collects the level in file order as the readers report it. The trace goes
// to a file of the dump's own; the observer notes where it ended when each
// piece read whole, so that a failure is told by the first line after that
// point: the innermost reader's.
class DumpObserver : public CLevelReadObserver
{
public:
    explicit DumpObserver(std::string tracePath) : m_TracePath(std::move(tracePath)) {}
    void Checkpoint()
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(m_TracePath, ec);
        m_TraceMark = ec ? 0 : static_cast<std::size_t>(size);
    }
    // The first trace line after the last checkpoint; empty when none.
    std::string FirstTraceLine() const
    {
        std::ifstream in(m_TracePath, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (m_TraceMark >= text.size())
            return std::string();
        std::string line = text.substr(m_TraceMark, text.find('\n', m_TraceMark) - m_TraceMark);
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

    bool LoadScripts() override { return false; }
    void OnItemHeader(const CItemEntry& entry) override { s_PendingLength = entry.recordLength; }
    void OnItem(const CItemEntry& entry, bool read) override
    {
        JsonValue item = JsonValue::Object();
        item.Add("kind", JsonValue::String(entry.kind)).Add("name", JsonValue::String(entry.name));
        const ItemLoader* loader = CItem::FindLoader(entry.kind.c_str());
        if (!read && !loader)
            item.Add("skipped", JsonValue::Bool(true));
        else
        {
            item.Add("recordLength", JsonValue::Integer(entry.recordLength));
            if (loader && loader->Describer && entry.record)
            {
                for (auto& [name, json] : loader->Describer(entry.record))
                {
                    JsonValue field;
                    std::string error;
                    if (ParseJson(json, field, error))
                        item.Add(name, std::move(field));
                }
            }
            else if (loader && loader->Loader == &LoadRawRecord && entry.record)
                item.Add("record",
                         JsonValue::String(Hex(*static_cast<const std::vector<u8>*>(entry.record))));
        }
        m_Items.push_back(std::move(item));
        Checkpoint();
    }
    void OnScene(const CScene& scene) override
    {
        JsonValue s = JsonValue::Object();
        s.Add("name", JsonValue::String(scene.GetName()))
            .Add("type", JsonValue::Integer(scene.m_Type))
            .Add("script", JsonValue::String(scene.m_ScriptFile))
            .Add("volume", JsonValue::Float(scene.m_Volume));
        if (scene.m_Type != kSceneNoAmbiance)
            s.Add("ambiance", AmbianceJson(scene.m_Ambiance));
        JsonValue items = JsonValue::Array();
        items.items = std::move(m_Items);
        m_Items.clear();
        s.Add("items", std::move(items));
        m_Scenes.push_back(std::move(s));
        Checkpoint();
    }
    void OnDecor(const CDecor& decor) override
    {
        JsonValue d = JsonValue::Object();
        d.Add("name", JsonValue::String(decor.GetName()))
            .Add("frames", JsonValue::String(decor.m_FramesFile))
            .Add("ambiance", AmbianceJson(decor.m_Ambiance));
        JsonValue scenes = JsonValue::Array();
        scenes.items = std::move(m_Scenes);
        m_Scenes.clear();
        d.Add("scenes", std::move(scenes));
        decors.items.push_back(std::move(d));
        Checkpoint();
    }

    JsonValue decors = JsonValue::Array();

private:
    std::string m_TracePath;
    std::size_t m_TraceMark = 0;
    std::vector<JsonValue> m_Items;
    std::vector<JsonValue> m_Scenes;
};

// A data root whose loose files are the file's folder: direct mode looks up
// names under root\CMN\CMN, which links to it. Removed with the object.
class DataRoot
{
public:
    bool Make(const std::filesystem::path& folder, std::string& error)
    {
        std::error_code ec;
        char pattern[] = "/tmp/hdata-level-XXXXXX";
        if (!::mkdtemp(pattern))
        {
            error = "cannot make a temporary folder";
            return false;
        }
        m_Root = pattern;
        std::filesystem::create_directories(m_Root / "CMN", ec);
        std::filesystem::create_directory_symlink(std::filesystem::absolute(folder, ec),
                                                  m_Root / "CMN" / "CMN", ec);
        if (ec)
        {
            error = "cannot link the folder " + folder.string();
            return false;
        }
        return true;
    }
    ~DataRoot()
    {
        std::error_code ec;
        if (!m_Root.empty())
        {
            std::filesystem::remove(m_Root / "CMN" / "CMN", ec); // the link, not the folder
            std::filesystem::remove_all(m_Root, ec);
        }
    }
    std::string Path() const { return m_Root.string() + "/"; }

private:
    std::filesystem::path m_Root;
};
} // namespace

bool DumpLevel(const std::string& path, std::ostream& out, std::string& error)
{
    const std::filesystem::path file(path);
    DataRoot data;
    if (!data.Make(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."), error))
        return false;

    CCore* core = CCore::GetInstance();
    if (!core)
    {
        error = "cannot make the engine";
        return false;
    }
    CFileManager& files = core->m_FileManager;
    files.Clear();
    files.SetRootPath(data.Path().c_str());
    const u8 devMode = core->m_DevMode;
    core->m_DevMode = 1; // the install description's reading then sets the direct mode
    files.ReadInstallDescription(nullptr);
    core->m_DevMode = devMode;
    HostClearPathCache();

    // The engine's own readers for the kinds it has them for, raw bytes for
    // the others.
    bool noneBefore = true;
    for (const char* kind : kSceneKinds)
        noneBefore = noneBefore && !CItem::FindLoader(kind);
    CCore::RegisterItemLoaders();
    for (const char* kind : kSceneKinds)
        if (!CItem::FindLoader(kind))
            CItem::AddLoader(kind, &LoadRawRecord, nullptr, &FreeRawRecord, 0);

    const std::string tracePath = data.Path() + "trace.log";
    DumpObserver observer(tracePath);
    CLevelReadObserver* previousObserver = CLevelReadObserver::Set(&observer);
    const bool logFlag = GetDebugLogFlag();
    SetDebugLogFlag(true);
    OpenDebugLog(tracePath.c_str(), true, false);
    observer.Checkpoint();

    std::string name;
    CLevel* level = nullptr;
    const std::string fileName = file.filename().string();
    const bool read = CLevel::Create(fileName.c_str(), name, level);
    // A file that does not open fails with no trace and leaves the empty
    // level with the caller; a damaged one has been deleted.
    const bool opened = read || level == nullptr;

    const std::string firstLine = observer.FirstTraceLine();
    // The trace goes back to the debugger output alone.
    OpenDebugLog(nullptr, false, true);
    SetDebugLogFlag(logFlag);
    CLevelReadObserver::Set(previousObserver);
    delete level;
    if (noneBefore)
        CItem::ClearLoaders(); // they were all this dump's own

    if (!read)
    {
        error = !opened              ? "cannot open the level"
                : !firstLine.empty() ? firstLine
                                     : "the level does not read";
        return false;
    }
    JsonValue json = JsonValue::Object();
    json.Add("name", JsonValue::String(name)).Add("decors", std::move(observer.decors));
    WriteJson(json, out);
    return true;
}
