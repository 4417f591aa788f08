#pragma once
// The encyclopedia tests' fixture: the scripting fixture (null host, loose
// files, captured trace) with the core's text table loaded from texts given
// by id, and a database filled by hand.
#include "TextTableBytes.h"
#include "script/ScriptTestUtil.h"
#include "ui/DataBase.h"

#include <map>
#include <string>
#include <vector>

class EncyclopediaTest : public ScriptTest
{
protected:
    // Loads a text table holding exactly these texts.
    void SetTexts(const std::map<u32, std::string>& texts)
    {
        std::map<u32, TextTableEntry> entries;
        for (const auto& [id, text] : texts)
            entries[id].text = text;
        const std::vector<u8> out = TextTableBytes(entries);
        ASSERT_TRUE(core->m_TextTable.LoadFromMemory(out.data(), out.size(), "t.str"));
    }

    static CDataBaseCard Card(u32 chapter, u32 sub, u32 title, u32 text = 0, const char* picture = "",
                              u32 legend = 0, u32 copyright = 0)
    {
        CDataBaseCard card;
        card.m_ChapterHandle = chapter;
        card.m_SubChapterHandle = sub;
        card.m_TitleId = title;
        card.m_TextId = text;
        card.m_PictureFile = picture;
        card.m_LegendId = legend;
        card.m_CopyrightId = copyright;
        return card;
    }

    CDataBase& db() { return core->m_DataBase; }
};
