#pragma once
// A growable list of screen rectangles, each tagged with a 32-bit value. The
// text library fills one while it lays a text out; the font manager reads it
// back to draw and hit-test the text.
#include "host/Win32Types.h"

class CRectList
{
public:
    CRectList() = default;
    ~CRectList();
    CRectList(const CRectList&) = delete;
    CRectList& operator=(const CRectList&) = delete;

    // Appends (x, y, x + width, y + height) with its value; returns true.
    bool Add(i32 x, i32 y, i32 width, i32 height, u32 value);
    bool GetRect(u32 index, RECT* rect) const;
    bool GetValue(u32 index, u32* value) const;
    u32 GetCount() const { return static_cast<u32>(m_End - m_Begin); }
    u32 GetCapacity() const { return static_cast<u32>(m_Capacity - m_Begin); }
    // Deletes every entry; the storage stays.
    void Clear();

private:
    struct Entry
    {
        RECT rect{};
        u32 value = 0;
    };
    const Entry* At(u32 index) const;

    Entry** m_Begin = nullptr;
    Entry** m_End = nullptr;
    Entry** m_Capacity = nullptr;
};
