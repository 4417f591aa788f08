// The printing functions: the encyclopedia screens create the core's print
// manager when printing begins, choose grey tones and a quality, print a
// card, a chapter, the whole database or the screen, and destroy it again.
// Without a print manager every function but the first two answers -1.
#include "script/api/ScriptFunction.h"

#include "core/Core.h"
#include "script/Lua40.h"
#include "ui/DataBase.h"
#include "ui/PrintManager.h"

#include <string>

namespace
{
// The printer's print-quality values, from high to lowest.
constexpr i32 kQualityHigh = -4;
constexpr i32 kQualityLowest = -1;

CPrintManager* Printer()
{
    CCore* core = CCore::PeekInstance();
    return core ? core->m_PrintManager : nullptr;
}

i32 Result(bool done)
{
    return done ? 0 : -1;
}

// A job of many cards runs in one call: it ends between two of them once
// the call's budget is spent (the call then fails with the budget's error).
bool BudgetSpent()
{
    return Lua40BudgetSpent(CScriptFunction::GetState());
}

// Runs a job of many cards with the budget asked between them.
template <class F> i32 CardsJob(CPrintManager* printer, F job)
{
    printer->m_Interrupted = BudgetSpent;
    const bool done = job();
    printer->m_Interrupted = nullptr;
    return Result(done);
}
} // namespace

i32 CScriptFunction::CreatePrintManager()
{
    CCore* core = CCore::PeekInstance();
    return core ? Result(core->BuildPrintManager()) : -1;
}

i32 CScriptFunction::DestroyPrintManager()
{
    if (CCore* core = CCore::PeekInstance())
        core->DestroyPrintManager();
    return 0;
}

i32 CScriptFunction::PrintCard(i32 card, i32 layout)
{
    CPrintManager* printer = Printer();
    if (!printer)
        return -1;
    CCore* core = CCore::PeekInstance();
    const CDataBaseCard* record = core->m_DataBase.GetCardByHandle(static_cast<u32>(card));
    if (!record)
        return -1;
    const char* chapter = core->m_DataBase.GetChapterName(record->m_ChapterHandle);
    const char* subChapter = core->m_DataBase.GetSubChapterName(record->m_ChapterHandle, record->m_SubChapterHandle);
    const CTextTable& texts = core->m_TextTable;
    const char* title = texts.GetText(record->m_TitleId);
    const char* text = texts.GetText(record->m_TextId);
    const char* legend = texts.GetText(record->m_LegendId);
    const char* copyright = texts.GetText(record->m_CopyrightId);
    // A copy: printing reads files and may run code that changes the database.
    const std::string picture = record->m_PictureFile;
    bool printed = false;
    if (layout == 0)
        printed = printer->PrintCard(chapter, subChapter, title, text, nullptr, nullptr, nullptr);
    else if (layout == 1)
        printed = printer->PrintCard(nullptr, nullptr, nullptr, nullptr, legend, copyright, picture.c_str());
    else
        printed = printer->PrintCard(chapter, subChapter, title, text, legend, copyright, picture.c_str());
    return Result(printed);
}

i32 CScriptFunction::PrintChapter(i32 chapter, i32 flag)
{
    CPrintManager* printer = Printer();
    return printer ? CardsJob(printer, [&] { return printer->PrintChapter(static_cast<u32>(chapter), flag != 0); })
                   : -1;
}

i32 CScriptFunction::PrintDatabase(i32 flag)
{
    CPrintManager* printer = Printer();
    return printer ? CardsJob(printer, [&] { return printer->PrintDatabase(flag != 0); }) : -1;
}

i32 CScriptFunction::PrintScreenshot()
{
    CPrintManager* printer = Printer();
    return printer ? Result(printer->PrintScreenshot()) : -1;
}

i32 CScriptFunction::SetGreyscale(i32 flag)
{
    CPrintManager* printer = Printer();
    if (!printer)
        return -1;
    printer->m_Monochrome = flag != 0 ? 1 : 0;
    return 0;
}

i32 CScriptFunction::GetGreyscale()
{
    CPrintManager* printer = Printer();
    return printer ? (printer->m_Monochrome != 0 ? 1 : 0) : -1;
}

// Script 0, 1 and 2 are high, medium and low; any other is the lowest.
i32 CScriptFunction::SetQuality(i32 quality)
{
    CPrintManager* printer = Printer();
    if (!printer)
        return -1;
    printer->m_Quality = quality >= 0 && quality <= 2 ? kQualityHigh + quality : kQualityLowest;
    return 0;
}

// The stored value read back as 0 to 3; a value outside the four reads 0.
i32 CScriptFunction::GetQuality()
{
    CPrintManager* printer = Printer();
    if (!printer)
        return -1;
    const i32 stored = printer->m_Quality;
    return stored >= kQualityHigh && stored <= kQualityLowest ? stored - kQualityHigh : 0;
}
