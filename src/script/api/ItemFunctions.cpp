// The items that scripts create at run time (each goes to the core's
// run-time items, found there by name from then on), their destruction, and
// the two functions that put an item on a menu page or give a page's JPEG
// item another picture.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "core/Item.h"
#include "host/HeldBytes.h"
#include "platform/Trace.h"
#include "script/Lua40.h"
#include "ui/ButtonItem.h"
#include "ui/Interface.h"
#include "ui/JpegItem.h"
#include "ui/LinkTextItem.h"
#include "ui/LstBoxItem.h"
#include "ui/Menu.h"
#include "ui/MenuFunctions.h"
#include "ui/Page.h"
#include "ui/SaveItem.h"
#include "ui/SprItem.h"
#include "ui/TgaItem.h"
#include "ui/TxtItem.h"
#include "ui/VerticalSliderItem.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

namespace
{
// What a creation keeps: the pixels it made (the surfaces and sprite blocks
// counted in HostHeldBytes; a sprite block shared with an item made before
// is the first one's), the item itself and the texts it copies. Read from
// counters, so that it costs nothing however many blocks the process's
// allocator holds.
class CCreationMeter
{
public:
    size_t Kept(size_t own) const { return m_Held.Grown() + own; }

private:
    CHostHeldBytesMeter m_Held;
};

// The bytes of texts that an item keeps a copy of, each `copies` times.
size_t TextBytes(std::initializer_list<const char*> texts, size_t copies = 1)
{
    size_t bytes = 0;
    for (const char* text : texts)
        bytes += (text ? std::strlen(text) + 1 : 0) * copies;
    return bytes;
}

// Charges what the creation kept (`own`: the item and its texts) to the
// item; false when the scripts' memory cap refuses it (the caller then
// discards the item).
bool Charge(CItem* item, const CCreationMeter& meter, size_t own)
{
    return Lua40Charge(CScriptFunction::GetState(), item->m_ScriptCharge, meter.Kept(own));
}

// The pixels a picture item is about to decode for a script, weighed
// against what the scripts' memory cap has left before they are made.
bool ChargePixels(CScriptMemoryCharge& charge, size_t bytes)
{
    return Lua40Charge(CScriptFunction::GetState(), charge, bytes);
}

// Keeps a created item in the core, or discards it: the script gets the item
// or nil, and a failed item leaves nothing behind. What it kept counts
// against the scripts' memory cap: past it the item is discarded too, and
// the call fails as at the cap.
template <typename T>
CItem* Keep(std::unique_ptr<T> item, bool created, const CCreationMeter& meter, size_t texts)
{
    CCore* core = CCore::PeekInstance();
    if (!created || !core || !Charge(item.get(), meter, sizeof(T) + texts) || !core->AddItem(item.get()))
        return nullptr;
    return item.release();
}

// The alignment keywords of a text item, compared exactly; -1 for any other.
int HorizontalAlignment(const char* keyword)
{
    static const char* const kWords[] = {"HA_LEFT", "HA_RIGHT", "HA_CENTER", "HA_JUSTIFY", "HA_DEFAULT"};
    for (int i = 0; i < 5; ++i)
        if (keyword && std::strcmp(keyword, kWords[i]) == 0)
            return i;
    return -1;
}

int VerticalAlignment(const char* keyword)
{
    struct Word
    {
        const char* word;
        int value;
    };
    // "VA_DEFAULT" is the top, as "VA_TOP".
    static const Word kWords[] = {
        {"VA_DEFAULT", 0}, {"VA_TOP", 0}, {"VA_BOTTOM", 1}, {"VA_CENTER", 2}, {"VA_JUSTIFY", 3}};
    for (const Word& w : kWords)
        if (keyword && std::strcmp(keyword, w.word) == 0)
            return w.value;
    return -1;
}

// The positions and sizes a script gives a new item, in fractions of the
// screen, must be numbers within kCoordinateLimit screens of its corner, so
// that their pixels, and the sums of them that the layout makes, stay well
// within int; anything else (an infinity, nan, 2^31) is refused with a trace.
constexpr float kCoordinateLimit = 64.0f;
bool InScreenRange(const char* function, std::initializer_list<float> values)
{
    for (const float v : values)
        if (!(v >= -kCoordinateLimit && v <= kCoordinateLimit))
        {
            DebugTrace("Erreur ( CScriptFunction \\ %s ) : position ou taille hors de l'écran (%g) !", function,
                       static_cast<double>(v));
            return false;
        }
    return true;
}

const char* TableText(int id)
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_TextTable.GetText(static_cast<u32>(id)) : "";
}
} // namespace

CItem* CScriptFunction::CreateTextItem(const char* name, int text, int font, float x, float y, float w, float h,
                                       int red, int green, int blue, const char* horizontal, const char* vertical)
{
    const int across = HorizontalAlignment(horizontal);
    const int down = VerticalAlignment(vertical);
    if (across < 0 || down < 0 || !InScreenRange("CreateTextItem", {x, y, w, h}))
        return nullptr;
    const u32 colour = PackColour(red, green, blue);
    const CCreationMeter meter;
    auto item = std::make_unique<CTxtItem>();
    const char* shown = text == -1 ? " " : TableText(text);
    const bool created = item->Create(name, shown, static_cast<u32>(font), &colour, x, y, across, down, w, h);
    return Keep(std::move(item), created, meter, TextBytes({name, shown}));
}

CItem* CScriptFunction::CreateButtonItem(const char* name, const char* spriteFile, int text, int font, float gap,
                                         float x, float y, float textOffset, int refWidth, int refHeight)
{
    if (!InScreenRange("CreateButtonItem", {gap, x, y, textOffset}))
        return nullptr;
    const CCreationMeter meter;
    auto item = std::make_unique<CButtonItem>();
    // Layout 3: the label right of the picture, at x + its width + gap.
    const char* label = text == -1 ? nullptr : TableText(text);
    const bool created = item->Create(name, spriteFile, label, static_cast<u32>(font), gap, x, y, refWidth,
                                      refHeight, textOffset, 3);
    return Keep(std::move(item), created, meter, TextBytes({name, spriteFile, label}));
}

CItem* CScriptFunction::CreateLstBoxItem(const char* name, const char* spriteFile, int font, float x, float y,
                                         float w, float h)
{
    if (!InScreenRange("CreateLstBoxItem", {x, y, w, h}))
        return nullptr;
    const CCreationMeter meter;
    CLstBoxItem* box = CLstBoxItem::CreateForScript(name, spriteFile, static_cast<u8>(font), x, y, w, h);
    if (box && !Charge(box, meter, sizeof(CLstBoxItem) + TextBytes({name, spriteFile})))
    {
        if (CCore* core = CCore::PeekInstance())
            core->DestroyItem(box);
        return nullptr;
    }
    return box;
}

CItem* CScriptFunction::CreateLinkTextItem(const char* name, const char* text, int font, float x, float y, float w,
                                           float h)
{
    if (!InScreenRange("CreateLinkTextItem", {x, y, w, h}))
        return nullptr;
    const CCreationMeter meter;
    auto item = std::make_unique<CLinkTextItem>();
    const bool created = item->Create(name, text, static_cast<u32>(font), x, y, w, h);
    // The text is kept as given, as shown and in the item that draws it.
    return Keep(std::move(item), created, meter, TextBytes({name}) + TextBytes({text}, 3));
}

CItem* CScriptFunction::CreateJpegItem(const char* name, const char* file, float x, float y, float w, float h)
{
    CCore* core = CCore::PeekInstance();
    if (!core || !InScreenRange("CreateJpegItem", {x, y, w, h}))
        return nullptr;
    const CCreationMeter meter;
    auto item = std::make_unique<CJpegItem>();
    item->m_PixelCharger = ChargePixels;
    // Either size 0 asks for the picture's own size.
    const bool created = w == 0.0f || h == 0.0f ? item->Create(name, file, &core->m_Window, x, y)
                                                : item->Create(name, file, &core->m_Window, x, y, w, h);
    item->m_PixelCharger = nullptr; // a display re-creation decodes what it had
    return Keep(std::move(item), created, meter, TextBytes({name, file}));
}

CItem* CScriptFunction::CreateTgaItem(const char* name, const char* file, float x, float y, int red, int green,
                                      int blue)
{
    CCore* core = CCore::PeekInstance();
    if (!core || !InScreenRange("CreateTgaItem", {x, y}))
        return nullptr;
    const u32 colour = PackColour(red, green, blue);
    const CCreationMeter meter;
    auto item = std::make_unique<CTgaItem>();
    item->m_PixelCharger = ChargePixels;
    const bool created = item->Create(name, file, core->m_WindowHandle, x, y, &colour);
    item->m_PixelCharger = nullptr; // a display re-creation decodes what it had
    return Keep(std::move(item), created, meter, TextBytes({name, file}));
}

CItem* CScriptFunction::CreateSprItem(const char* name, const char* spriteFile, int rate, float x, float y,
                                      int flag)
{
    CCore* core = CCore::PeekInstance();
    if (!core || !InScreenRange("CreateSprItem", {x, y}))
        return nullptr;
    if (CItem* existing = core->FindItemPtr(name))
        return existing;
    // Sprites measure themselves against the size the current interface is
    // designed for (1024 by 768 for the in-game interface), not the screen.
    i32 refWidth = 640;
    i32 refHeight = 480;
    if (const CInterface* ui = core->m_CurrentInterface)
    {
        refWidth = ui->m_InterfaceWidth;
        refHeight = ui->m_InterfaceHeight;
    }
    const CCreationMeter meter;
    auto item = std::make_unique<CSprItem>();
    const bool created = item->Create(name, spriteFile, rate, x, y, refWidth, refHeight, flag != 0 ? 1 : 0, 0);
    return Keep(std::move(item), created, meter, TextBytes({name, spriteFile}));
}

CItem* CScriptFunction::CreateVerticalSliderItem(const char* name, const char* spriteFile, float x, float y,
                                                 float w, float h)
{
    if (!InScreenRange("CreateVerticalSliderItem", {x, y, w, h}))
        return nullptr;
    const CCreationMeter meter;
    auto item = std::make_unique<CVerticalSliderItem>();
    const bool created = item->Create(name, spriteFile, x, y, w, h);
    return Keep(std::move(item), created, meter, TextBytes({name, spriteFile}));
}

CItem* CScriptFunction::CreateSaveItem(const char* name, float x, float y)
{
    if (!InScreenRange("CreateSaveItem", {x, y}))
        return nullptr;
    const CCreationMeter meter;
    auto item = std::make_unique<CSaveItem>();
    const bool created = item->Create(name, x, y);
    return Keep(std::move(item), created, meter, TextBytes({name}));
}

int CScriptFunction::AddItemMenu(CMenu* menu, const char* page, const char* item)
{
    CCore* core = CCore::PeekInstance();
    // A page would take a missing item as a null entry: refused here.
    if (!menu || !core || !core->FindItemPtr(item))
        return -1;
    return CMenuFunctions::AddItemMenu(menu->GetId(), page, item);
}

int CScriptFunction::DestroyItem(CItem* item)
{
    CCore* core = CCore::PeekInstance();
    return item && core && core->DestroyItem(item) ? 0 : -1;
}

int CScriptFunction::DestroyItemByName(const char* name)
{
    CCore* core = CCore::PeekInstance();
    return core && core->DestroyItemByName(name) ? 0 : -1;
}

int CScriptFunction::ChangeImageItem(const char* menuName, const char* page, const char* item, const char* file,
                                     int small)
{
    CCore* core = CCore::PeekInstance();
    auto* menu = core ? dynamic_cast<CMenu*>(core->m_MenuScreen) : nullptr;
    if (!menu || !menuName || menu->GetName() != menuName)
        return -1;
    CPage* target = menu->FindPagePtr(page);
    // Only a JPEG item is made again as one.
    auto* picture = target ? dynamic_cast<CJpegItem*>(target->FindItemPtr(item)) : nullptr;
    if (!picture)
        return -1;
    const std::string kept = picture->GetName();
    const float x = picture->GetPosX();
    const float y = picture->GetPosY();
    const float w = picture->GetWidth();
    const float h = picture->GetHeight();
    picture->Destroy();
    std::string name = file ? file : "";
    if (small == 1) // Room.jpg becomes Room_S.jpg
        name = name.substr(0, name.size() < 4 ? 0 : name.size() - 4) + "_S.jpg";
    // A picture a script made is charged its new pixels in place of its old
    // ones; past the cap it is left without a picture and the call fails as
    // at the cap.
    const bool charged = picture->m_ScriptCharge.Bytes() > 0;
    const CCreationMeter meter;
    picture->m_PixelCharger = ChargePixels;
    const bool created = picture->Create(kept.c_str(), name.c_str(), &core->m_Window, x, y, w, h);
    picture->m_PixelCharger = nullptr;
    if (!created)
        return -1;
    if (charged)
    {
        picture->m_ScriptCharge.Release();
        if (!Charge(picture, meter, sizeof(CJpegItem) + TextBytes({kept.c_str(), name.c_str()})))
        {
            picture->Destroy();
            return -1;
        }
    }
    return 0;
}
