/*
 * Stores each rectangle in its own heap entry and keeps the pointers in an array that grows by
 * doubling. Add appends, and the getters copy an entry out by index. The list owns the entries and
 * the array.
 */
#include "platform/RectList.h"

#include <algorithm>

CRectList::~CRectList()
{
    Clear();
    delete[] m_Begin;
}

bool CRectList::Add(i32 x, i32 y, i32 width, i32 height, u32 value)
{
    if (m_End == m_Capacity)
    {
        // Grows by the larger of the current size and 1: 1, 2, 4, 8, ...
        const std::size_t size = static_cast<std::size_t>(m_End - m_Begin);
        const std::size_t capacity = size + std::max<std::size_t>(size, 1);
        Entry** storage = new Entry*[capacity];
        // Only pointers move, so existing entries keep their addresses when the array grows.
        std::copy(m_Begin, m_End, storage);
        delete[] m_Begin;
        m_Begin = storage;
        m_End = storage + size;
        m_Capacity = storage + capacity;
    }
    Entry* entry = new Entry;
    // Wrapping arithmetic: a corner beyond the i32 range must not be undefined.
    entry->rect = {x, y, static_cast<i32>(static_cast<u32>(x) + static_cast<u32>(width)),
                   static_cast<i32>(static_cast<u32>(y) + static_cast<u32>(height))};
    entry->value = value;
    *m_End++ = entry;
    return true;
}

const CRectList::Entry* CRectList::At(u32 index) const
{
    if (!m_Begin || index >= GetCount())
        return nullptr;
    return m_Begin[index];
}

// Returns false for an index past the end or a null target, and then leaves the target untouched.
bool CRectList::GetRect(u32 index, RECT* rect) const
{
    const Entry* entry = At(index);
    if (!entry || !rect)
        return false;
    *rect = entry->rect;
    return true;
}

bool CRectList::GetValue(u32 index, u32* value) const
{
    const Entry* entry = At(index);
    if (!entry || !value)
        return false;
    *value = entry->value;
    return true;
}

void CRectList::Clear()
{
    for (Entry** it = m_Begin; it != m_End; ++it)
        delete *it;
    // Keeps the capacity for refilling; on a list never filled both pointers are null and nothing
    // happens.
    m_End = m_Begin;
}
