#pragma once
// Items read from a level file of the test's bytes through the loader
// registry, their records given back to the destroyers afterwards.
#include "RecordBytes.h"
#include "WarpItemFixture.h"

#include "core/Item.h"

#include <deque>

class RecordTest : public WarpTest
{
protected:
    void SetUp() override
    {
        WarpTest::SetUp();
        CItem::ClearLoaders();
        CCore::RegisterItemLoaders();
    }
    void TearDown() override
    {
        for (CItemEntry& entry : entries)
            if (entry.record)
                CItem::Destroyer(entry.kind.c_str(), entry.record, nullptr);
        if (handle)
            core->m_FileManager.Close(handle);
        CItem::ClearLoaders();
        WarpTest::TearDown();
    }
    void Open(const Bytes& content)
    {
        Put("level.bin", std::vector<u8>(content.data.begin(), content.data.end()));
        ASSERT_TRUE(core->m_FileManager.Open(&handle, "level.bin", "rb"));
    }
    // One item through the registry, its record kept for the destroyers.
    bool Read()
    {
        entries.emplace_back();
        return CItem::Create(handle, &entries.back());
    }
    template <class T> const T& Record(size_t i) { return *static_cast<const T*>(entries[i].record); }

    u32 handle = 0;
    std::deque<CItemEntry> entries;
};
