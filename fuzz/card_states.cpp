// The encyclopedia's card-state block of a save file on arbitrary bytes:
// read from the file as the save loader hands it over, into a database of
// five cards. A block that loads is applied whole, one that fails changes no
// card, and the states always write back as a block that loads again.
#include "SeedCheck.h"
#include "ui/DataBase.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
std::vector<u8> States(const CDataBase& db)
{
    std::vector<u8> out;
    for (const auto& [handle, card] : db.GetCards())
        out.push_back(card.m_Enabled);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataBase db;
    db.AddChapter(1, 0);
    db.AddSubChapter(1, 2, 0);
    for (u32 handle : {1u, 3u, 5u, 8u, 300u})
    {
        CDataBaseCard card;
        card.m_ChapterHandle = 1;
        card.m_SubChapterHandle = 2;
        card.m_Enabled = handle == 5 ? 1 : 0;
        db.AddCard(handle, &card);
    }
    std::FILE* in = std::tmpfile();
    if (!in)
        return 0;
    if (size)
        std::fwrite(data, 1, size, in);
    std::rewind(in);
    const std::vector<u8> before = States(db);
    const bool loaded = db.LoadCardStates(in);
    if (loaded)
        FuzzInputRead();
    std::fclose(in);
    if (!loaded && States(db) != before)
        std::abort(); // a failed block must change nothing
    std::FILE* out = std::tmpfile();
    if (!out)
        return 0;
    if (!db.SaveCardStates(out))
        std::abort();
    std::rewind(out);
    CDataBase again = db;
    again.EnableAllCards(0);
    if (!again.LoadCardStates(out) || States(again) != States(db))
        std::abort();
    std::fclose(out);
    return 0;
}
