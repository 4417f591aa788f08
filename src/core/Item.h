#pragma once
// The base class of everything that a scene or an interface shows and
// hit-tests, the kind names, and the loader registry through which the items
// of a level file are read.
//
// Geometry is in screen pixels; the bounding rectangle always follows x, y,
// width and height (left = x, right = x + width, top = y, bottom = y +
// height), edges included in hit tests. Main thread only.
#include "host/Types.h"
#include "script/ScriptMemory.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CImage;
class CItem;
class CScene;

// Item kinds, 0 to 20; a kind filter of kItemKindAll matches every kind.
enum : i32
{
    kItemButton = 0,
    kItemButton2 = 1,
    kItemFlare = 2,
    kItemJpeg = 3,
    kItemKeyboardReceiver = 4,
    kItemLinkText = 5,
    kItemListBox = 6,
    kItemSave = 7,
    kItemScroll = 8,
    kItemSlider = 9,
    kItemSprite = 10,
    kItemSpw = 11,
    kItemText = 12,
    kItemTga = 13,
    kItemVerticalSlider = 14,
    kItemVideo = 15,
    kItemView = 16,
    kItemWarp = 17,
    kItemZone = 18,
    kItemFixedView = 19,
    kItem3D = 20,
    kItemKindAll = 21,
};

// The display name of a kind; "Unknown kind" for any other number.
const char* GetItemKindName(int kind);

// One kind of the loader registry. The Loader allocates the kind's record,
// stores it through its second argument and fills it from the open file; the
// Creater builds the item from the record (null on failure); the Destroyer
// frees the record.
using ItemLoaderFunction = bool (*)(u32 fileHandle, void** record);
using ItemCreaterFunction = CItem* (*)(void* record, CScene* scene);
using ItemDestroyerFunction = void (*)(void* record, CScene* scene);

// The fields of a kind's record by name, each value a JSON text, for the
// level tools' dumps.
using ItemDescriberFunction = std::vector<std::pair<std::string, std::string>> (*)(const void* record);

struct ItemLoader
{
    ItemLoaderFunction Loader = nullptr;
    ItemCreaterFunction Creater = nullptr;
    ItemDestroyerFunction Destroyer = nullptr;
    u32 recordSize = 0;                        // kept, never read back
    ItemDescriberFunction Describer = nullptr; // none: the tools show the record's bytes
};

// One item of a scene between reading and building.
struct CItemEntry
{
    std::string name;
    ItemCreaterFunction creater = nullptr;
    void* record = nullptr;
    u32 recordLength = 0; // bytes of the kind's record in the file
    std::string kind;
    CItem* item = nullptr;
};

class CItem
{
public:
    // Records the new item in the resource-state registry.
    explicit CItem(i32 kind);
    // Runs the base Destroy and takes the item out of the resource-state
    // registry.
    virtual ~CItem();

    CItem(const CItem&) = delete;
    CItem& operator=(const CItem&) = delete;

    // Stores the name (null keeps the old one), position and size, sets the
    // rectangle and targets the display's back surface. True.
    virtual bool CreateBase(const char* name, float x, float y, float width, float height);
    // Resets the update times and the geometry to 0; name and rectangle stay.
    virtual void Destroy();
    virtual void OnPaint() {}
    // elapsed = timeMs - lastUpdate (unsigned), 0 on the first call.
    virtual void Update(u32 timeMs);
    virtual bool HitTest(float x, float y);
    virtual void PrePaint() {}
    virtual void SetPosition(float x, float y);
    virtual void SetSize(float width, float height);
    virtual float GetPosX() { return m_X; }
    virtual float GetPosY() { return m_Y; }
    virtual float GetWidth() { return m_Width; }
    virtual float GetHeight() { return m_Height; }
    virtual float GetMaxWidth() { return GetWidth(); }
    virtual float GetMaxHeight() { return GetHeight(); }
    virtual void PreRefresh() {}
    virtual void Refresh() {}
    virtual void SetVisible(bool visible) { m_Visible = visible ? 1 : 0; }
    virtual void SetEnable(bool enable) { m_Enabled = enable ? 1 : 0; }

    void SetScript(i32 handle) { m_Script = handle; }
    i32 GetScript() const { return m_Script; }
    void SetNotify(bool on, std::uintptr_t owner)
    {
        m_Notify = on ? 1 : 0;
        m_Owner = owner;
    }
    // With the notify flag set, queues (script, name, action, a, b) with the
    // core's script manager; the script sees it at the next flush.
    void NotifyScript(const char* action, std::intptr_t a, i32 b);

    const std::string& GetName() const { return m_Name; }
    i32 GetKind() const { return m_Kind; }

    // The loader registry: one process-wide map from the exact kind name.
    // False, with a trace, when the kind is registered already (the first
    // registration stays).
    static bool AddLoader(const char* kind, ItemLoaderFunction loader, ItemCreaterFunction creater,
                          ItemDestroyerFunction destroyer, u32 recordSize);
    // Reads one item header (name, kind name, record length) and the kind's
    // record through the core's file manager. An unknown kind skips its
    // record, so that the next call reads the next header.
    static bool Create(u32 fileHandle, CItemEntry* entry);
    // Gives a record back to its kind's Destroyer.
    static void Destroyer(const char* kind, void* record, CScene* scene);
    static const ItemLoader* FindLoader(const char* kind);
    // Gives a registered kind its describer; false for an unknown kind.
    static bool SetDescriber(const char* kind, ItemDescriberFunction describer);
    // Empties the registry. For tests: the program fills it once and keeps it.
    static void ClearLoaders();

    // Called with every item being deleted, before it goes (the interfaces
    // drop it from the lists that name it); null: nothing is called.
    inline static void (*s_DeleteHook)(CItem* item) = nullptr;

    CImage* m_Target = nullptr;
    u32 m_LastUpdate = 0xFFFFFFFFu; // never updated
    u32 m_Elapsed = 0;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    float m_X = 0.0f;
    float m_Y = 0.0f;
    std::string m_Name;
    float m_Left = 0.0f;
    float m_Right = 0.0f;
    float m_Top = 0.0f;
    float m_Bottom = 0.0f;
    u8 m_Visible = 1;
    u8 m_Enabled = 1;
    u8 m_Notify = 0;
    i32 m_Script = -1;
    std::uintptr_t m_Owner = 0;
    i32 m_Reserved[3] = {-1, -1, -1};
    i32 m_Kind;
    // What the item kept when a script created it (its pictures, its
    // file's data), counted against the scripts' memory cap while it lives.
    CScriptMemoryCharge m_ScriptCharge;

private:
    void UpdateRect();
};
