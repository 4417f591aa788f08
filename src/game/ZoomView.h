#pragma once
// The zoom view: a scriptable object for a full-screen close-up. It shows one
// JPEG picture over a black screen, hangs a container "MainWidget" into the
// current interface's Root for its own widgets, and receives that
// interface's end-of-sound notifications while it lives. Destroy leaves the
// interface as Create found it: its sound manager's notify script, Root's
// item, and no "MainWidget".
//
// The class is abstract: Refresh and Rebuild belong to the close-up that
// derives from it; the sprite-animation operations answer false or 0.
// Main thread only.
#include "game/GameModule.h"

#include <vector>

class CInterface;
class CItem;
class CJpegItem;
class CWidget;
class CWidgetContainer;

class CZoomView : public CPlainScriptObject<CScriptObject>
{
public:
    CZoomView() = default;
    // Destroy, once.
    ~CZoomView() override;

    // The base (false when it fails), then "MainWidget"; with a current
    // interface, this object's script becomes its sound manager's notify
    // script (the old one kept) and "MainWidget" goes into its Root.
    bool Create(const char* name, const char* scriptFile, float volume) override;
    // The script uninitialised; the current interface gets its notify script
    // back and loses "MainWidget", which is deleted; Root gets its item back
    // and the background goes; the mouse centred; the close-up's second
    // script and the base's go.
    void Destroy() override;
    // The current decor's and scene's sounds; with a current interface, the
    // items listed for it have their notification switched on again (value
    // 0) and the widgets listed are enabled again, and both lists empty.
    void Update(u32 timeMs) override;
    // Opaque black over the whole back image, then the background.
    void Draw() override;
    // The close-up gives these their bodies.
    void Refresh() override = 0;
    void Rebuild() override = 0;

    // Replaces the background by the run-time item "FondZoom" of that JPEG
    // file; the first call remembers Root's item, which Destroy gives back.
    // The picture's result (an unreadable file still makes the item, which
    // shows nothing).
    bool SetBackground(const char* file);
    // The close-up's second script, made once from the file; when it loads,
    // the current interface's script handle is remembered. False when it
    // does not load (the handle stays -1, so that a later call tries again).
    bool CreateZoomScript(const char* file);

    CItem* m_pRootItem = nullptr;          // Root's item before the background
    CJpegItem* m_pBackground = nullptr;    // a run-time item of the core
    i32 m_nInterfaceScript = -1;           // the interface's script at CreateZoomScript
    i32 m_nOldNotifyScript = -1;           // the notify script Create found
    i32 m_nZoomScript = -1;                // the second script, -1 until made
    CWidgetContainer* m_pMainWidget = nullptr; // owned
    // Left for the next update: items whose notification comes back on, and
    // widgets that are enabled again.
    std::vector<CItem*> m_NotifyItems;
    std::vector<CWidget*> m_EnableWidgets;

private:
    static CInterface* CurrentInterface();
    // Root's item goes back to what SetBackground found, when it took it.
    void GiveRootItemBack(CInterface* ui);

    bool m_Created = false;       // between Create and Destroy
    bool m_NotifyTaken = false;   // Create replaced a notify script
    bool m_RootItemKept = false;  // m_pRootItem is Root's item as found
};
