#pragma once
// table.sort (and so the 4.0 sort, which sorts through it) over the layer's
// own sort. Lua 5.1's is a quicksort run in C: with the default comparison
// it runs no hook, and a crafted order makes it quadratic (a hundred
// thousand numbers held the game for most of a minute). This one makes the
// same comparisons and moves as 5.1's while its partitions split well, so
// it gives the same results and errors ("invalid order function for
// sorting"); after too many lopsided partitions of one range it sorts that
// range as a heap, which bounds it to n log n comparisons whatever the
// order. It looks at the call budget every few thousand comparisons
// (Lua40CheckBudget).
#include <lua.hpp>

// Puts the function in the table library of L (opened by luaopen_table).
void Lua40OpenSort(lua_State* L);
