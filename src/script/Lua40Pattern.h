#pragma once
// The pattern functions of the string library (find, match, gmatch, gfind,
// gsub, and so the 4.0 names strfind and gsub) over the layer's own matcher.
// Lua 5.1's matcher runs no hook, so a pattern that backtracks through a long
// text would run past the call budget for minutes; this one follows the same
// pattern rules with the same results and errors, and looks at the budget
// every few thousand steps (Lua40CheckBudget), failing the call with the
// budget's usual error when it is spent.
#include <lua.hpp>

// Puts the functions in the string table of L (opened by luaopen_string).
void Lua40OpenPatternFunctions(lua_State* L);

// The largest text a state may build (its memory cap), and Lua's memory error
// for a text of `bytes` bytes made by `function`, placed at the script's line:
// what strrep and gsub refuse before building.
double Lua40TextLimit(lua_State* L);
int Lua40TextTooLong(lua_State* L, const char* function, double bytes);
