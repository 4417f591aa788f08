#include "script/Lua40Sort.h"

#include "script/Lua40.h"

#include <bit>

namespace
{
// Comparisons between two looks at the call budget: a look costs about what
// a few comparisons do.
constexpr unsigned kBudgetLookMask = 4095;

// The table is at stack index 1, the comparison function (or nil) at 2.
class CSorter
{
public:
    explicit CSorter(lua_State* L) : m_L(L) {}

    // Sorts a[l .. u]; `lopsided` is how many partitions that leave nearly
    // the whole range on one side the range may still take.
    void Sort(int l, int u, int lopsided);

private:
    // Whether the value at stack index a sorts before the one at b (both
    // negative, as the sort keeps them near the top).
    bool Less(int a, int b)
    {
        if ((++m_Comparisons & kBudgetLookMask) == 0)
            Lua40CheckBudget(m_L);
        if (!lua_isnil(m_L, 2))
        {
            lua_pushvalue(m_L, 2);
            lua_pushvalue(m_L, a - 1); // below the function
            lua_pushvalue(m_L, b - 2); // below the function and a
            lua_call(m_L, 2, 1);
            const bool less = lua_toboolean(m_L, -1) != 0;
            lua_pop(m_L, 1);
            return less;
        }
        return lua_lessthan(m_L, a, b) != 0;
    }
    // Pops two values into a[i] (the top one) and a[j].
    void Set2(int i, int j)
    {
        lua_rawseti(m_L, 1, i);
        lua_rawseti(m_L, 1, j);
    }
    bool LessAt(int i, int j)
    {
        lua_rawgeti(m_L, 1, i);
        lua_rawgeti(m_L, 1, j);
        const bool less = Less(-2, -1);
        lua_pop(m_L, 2);
        return less;
    }
    void Swap(int i, int j)
    {
        lua_rawgeti(m_L, 1, i);
        lua_rawgeti(m_L, 1, j);
        Set2(i, j);
    }
    // The heap of a[l .. l + size - 1] (node k, from 1, at l + k - 1).
    void SiftDown(int l, int root, int size)
    {
        while (root <= size / 2)
        {
            int child = 2 * root;
            if (child < size && LessAt(l + child - 1, l + child))
                ++child;
            if (!LessAt(l + root - 1, l + child - 1))
                return;
            Swap(l + root - 1, l + child - 1);
            root = child;
        }
    }
    void HeapSort(int l, int u)
    {
        const int size = u - l + 1;
        for (int root = size / 2; root >= 1; --root)
            SiftDown(l, root, size);
        for (int last = size; last > 1; --last)
        {
            Swap(l, l + last - 1);
            SiftDown(l, 1, last - 1);
        }
    }

    lua_State* m_L;
    unsigned m_Comparisons = 0;
};

void CSorter::Sort(int l, int u, int lopsided)
{
    while (l < u)
    {
        // a[l], a[(l + u) / 2] and a[u] in order.
        lua_rawgeti(m_L, 1, l);
        lua_rawgeti(m_L, 1, u);
        if (Less(-1, -2)) // a[u] < a[l]
            Set2(l, u);
        else
            lua_pop(m_L, 2);
        if (u - l == 1)
            return;
        int i = l + (u - l) / 2;
        lua_rawgeti(m_L, 1, i);
        lua_rawgeti(m_L, 1, l);
        if (Less(-2, -1)) // a[i] < a[l]
            Set2(i, l);
        else
        {
            lua_pop(m_L, 1);
            lua_rawgeti(m_L, 1, u);
            if (Less(-1, -2)) // a[u] < a[i]
                Set2(i, u);
            else
                lua_pop(m_L, 2);
        }
        if (u - l == 2)
            return;
        // The pivot P, the median, goes to a[u - 1]; a[l] <= P <= a[u].
        lua_rawgeti(m_L, 1, i);
        lua_pushvalue(m_L, -1);
        lua_rawgeti(m_L, 1, u - 1);
        Set2(i, u - 1);
        i = l;
        int j = u - 1;
        for (;;) // a[l .. i] <= P <= a[j .. u]
        {
            while (lua_rawgeti(m_L, 1, ++i), Less(-1, -2))
            {
                if (i > u)
                    luaL_error(m_L, "invalid order function for sorting");
                lua_pop(m_L, 1);
            }
            while (lua_rawgeti(m_L, 1, --j), Less(-3, -1))
            {
                if (j < l)
                    luaL_error(m_L, "invalid order function for sorting");
                lua_pop(m_L, 1);
            }
            if (j < i)
            {
                lua_pop(m_L, 3); // the pivot, a[i], a[j]
                break;
            }
            Set2(i, j);
        }
        lua_rawgeti(m_L, 1, u - 1);
        lua_rawgeti(m_L, 1, i);
        Set2(u - 1, i); // the pivot to its place, a[i]
        // a[l .. i - 1] <= a[i] <= a[i + 1 .. u]: the smaller side is sorted
        // by a call of its own, the larger one by the loop.
        const int size = u - l + 1;
        int low = 0;
        int high = 0;
        if (i - l < u - i)
        {
            low = l;
            high = i - 1;
            l = i + 1;
        }
        else
        {
            low = i + 1;
            high = u;
            u = i - 1;
        }
        // A crafted order makes every partition take off a few values only:
        // quadratic. Past a bound of those (twice the range's bits, which a
        // fair order all but never reaches) the rest of it is sorted as a
        // heap.
        const bool spent = u - l + 1 > size - size / 8 && --lopsided < 0;
        Sort(low, high, lopsided);
        if (spent)
        {
            HeapSort(l, u);
            return;
        }
    }
}

// table.sort(t [, comp]) over t[1] .. t[#t].
int T_sort(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    const int n = static_cast<int>(lua_objlen(L, 1));
    luaL_checkstack(L, 40, "");
    if (!lua_isnoneornil(L, 2))
        luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    CSorter(L).Sort(1, n, 2 * std::bit_width(static_cast<unsigned>(n > 0 ? n : 0)));
    return 0;
}
} // namespace

void Lua40OpenSort(lua_State* L)
{
    lua_getglobal(L, LUA_TABLIBNAME);
    lua_pushcfunction(L, T_sort);
    lua_setfield(L, -2, "sort");
    lua_pop(L, 1);
}
