#pragma once
// The message box: the engine's one modal pop-up, a sprite background with a
// text and up to three sprite buttons, centred on the screen. It is a set of
// static operations over process-wide state: building a new box destroys the
// previous one. The interface that shows it puts its widget in its Root,
// makes it modal and routes its widget events here (CInterface).
//
// The configuration (background sprite, four button slots of text id and
// sprite file, colours) is set by the game at start-up and kept between
// boxes; the core's message-box requests may replace the background sprite.
// Main thread only.
#include "host/Types.h"

#include <cstdint>
#include <string>

class CButtonItem;
class CTxtItem;
class CWidget;
class CWidgetContainer;

// Called when a button of the box is released: (box id, button 1 to 3,
// context).
using MsgBoxCallback = void (*)(i32 boxId, i32 button, std::uintptr_t context);

// One button slot of the configuration: a text-table id (-1 none) and the
// button's sprite file.
struct MsgBoxButtonSlot
{
    i32 textId = -1;
    std::string sprite;
};

class CMsgBox
{
public:
    // Stores the request; with a configuration of 0 to 3 builds the box with
    // the text of that text-table id, anything else builds nothing. The two
    // floats are not used.
    static void ShowMessageHBox(i32 boxId, i32 config, i32 textId, float, float, MsgBoxCallback callback,
                                std::uintptr_t context, i32 scriptHandle);
    // The same with the text itself; configuration 0 has no button.
    static void ShowMessageTBox(i32 boxId, i32 config, const char* text, float, float, MsgBoxCallback callback,
                                std::uintptr_t context, i32 scriptHandle);
    // Builds the box: the text, the background sprite file and up to three
    // buttons (text id -1: no button). Nothing without the engine.
    static void Init(const char* text, const char* background, i32 id1, const char* sprite1, i32 id2,
                     const char* sprite2, i32 id3, const char* sprite3);
    // A release (code 4) of a widget carrying button 1, 2 or 3 calls the
    // callback; anything else is ignored.
    static void OnWidgetEvent(CWidget* widget, i32 code, i32 param);
    // Deletes the box widget with everything in it.
    static void Destroy();
    // The box widget's own operations, when a box exists.
    static void Update(u32 timeMs);
    static void Draw();
    static void PreRefresh();
    static void Refresh();

    // The box widget, null when no box is built.
    static CWidgetContainer* GetWidget() { return s_Box; }
    // Slot 1 to 4 of the configuration; nothing for another number.
    static void SetButtonSlot(i32 slot, i32 textId, const char* sprite);

    inline static std::string s_BackgroundSprite;
    inline static MsgBoxButtonSlot s_Slots[4];
    inline static u32 s_TextColor = 0;
    inline static u32 s_ButtonColors[3] = {};

    inline static CWidgetContainer* s_Box = nullptr; // owned
    inline static i32 s_BoxId = -1;
    inline static MsgBoxCallback s_Callback = nullptr;
    inline static std::uintptr_t s_Context = 0;
    // Given to the buttons; 0 stands for the current interface's script.
    inline static i32 s_ScriptHandle = -1;
    inline static CButtonItem* s_Buttons[3] = {};
    inline static CTxtItem* s_Labels[3] = {};

private:
    static void Store(i32 boxId, MsgBoxCallback callback, std::uintptr_t context, i32 scriptHandle);
    // The slots of buttons 1 to 3 for a configuration; false outside 0 to 3.
    static bool Buttons(i32 config, bool textForm, const MsgBoxButtonSlot* out[3]);
    static void Build(const char* text, i32 config, bool textForm);
};
