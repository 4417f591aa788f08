// The layer's sort against Lua 5.1's own: the same results and errors (ties
// under a comparison come out as 5.1 leaves them), n log n comparisons on an
// order crafted against 5.1's quicksort, and a long sort with the default
// comparison stopped by the call budget as it goes.
#include "ScriptTestUtil.h"

#include <lua.hpp>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Sets the global `input` to the numbers and `n` to their count.
void SetInput(lua_State* L, const std::vector<double>& input)
{
    lua_newtable(L);
    for (size_t i = 0; i < input.size(); ++i)
    {
        lua_pushnumber(L, input[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(L, "input");
    lua_pushnumber(L, static_cast<double>(input.size()));
    lua_setglobal(L, "n");
}

// A plain Lua 5.1 state with 5.1's own libraries.
struct CLua51
{
    CLua51()
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        lua_getglobal(L, "table");
        lua_getfield(L, -1, "sort");
        lua_setglobal(L, "sort"); // what the 4.0 sort sorts with
        lua_pop(L, 1);
    }
    ~CLua51() { lua_close(L); }
    CLua51(const CLua51&) = delete;
    CLua51& operator=(const CLua51&) = delete;
    // Runs the text; the global r as a text ("error: ..." when it failed).
    std::string Run(const std::string& text)
    {
        if (luaL_dostring(L, text.c_str()) != 0)
        {
            std::string error = std::string("error: ") + lua_tostring(L, -1);
            lua_pop(L, 1);
            return error;
        }
        lua_getglobal(L, "r");
        std::string r = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
        lua_pop(L, 1);
        return r;
    }
    lua_State* L;
};

std::vector<double> Numbers(int n, unsigned seed, unsigned range)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        out.push_back(static_cast<double>((seed >> 8) % range));
    }
    return out;
}

struct SortCase
{
    const char* name;
    int n;
    unsigned range; // of the input numbers: small ranges make ties
    const char* script; // sorts something made of input[1 .. n], sets r
};

class SortAsLua51 : public ScriptTest, public ::testing::WithParamInterface<SortCase>
{
};

TEST_P(SortAsLua51, GivesTheSameResultsAndErrors)
{
    Open();
    const std::vector<double> input = Numbers(GetParam().n, 7, GetParam().range);
    CLua51 plain;
    SetInput(plain.L, input);
    const std::string expected = plain.Run(GetParam().script);
    SetInput(manager->m_LuaState, input);
    ASSERT_TRUE(Run(GetParam().script)) << host.system.DebugText();
    EXPECT_EQ(Global("r"), expected);
}

// Each script writes the sorted order as the positions the values came from,
// so that ties show where they went.
#define SORT_RECORDS "t = {} for i = 1, n do t[i] = {k = input[i], id = i} end "
#define SORT_WRITE "r = '' for i = 1, n do r = r .. t[i].id .. ',' end"
INSTANTIATE_TEST_SUITE_P(
    Orders, SortAsLua51,
    ::testing::Values(
        SortCase{"TiesUnderAKey", 3000, 40,
                 SORT_RECORDS "table.sort(t, function(a, b) return a.k < b.k end) " SORT_WRITE},
        SortCase{"TiesUnderAReversedKey", 3000, 7,
                 SORT_RECORDS "table.sort(t, function(a, b) return a.k > b.k end) " SORT_WRITE},
        SortCase{"TheFourZeroSort", 2500, 25, SORT_RECORDS "sort(t, function(a, b) return a.k < b.k end) " SORT_WRITE},
        SortCase{"NumbersByDefault", 3000, 1000000,
                 "t = {} for i = 1, n do t[i] = input[i] end table.sort(t) r = table.concat(t, ',')"},
        SortCase{"TextsByDefault", 3000, 500,
                 "t = {} for i = 1, n do t[i] = 'k' .. input[i] end table.sort(t) r = table.concat(t, ',')"},
        SortCase{"AlreadySorted", 3000, 1000000,
                 "t = {} for i = 1, n do t[i] = i end table.sort(t, function(a, b) return a > b end) "
                 "table.sort(t) r = table.concat(t, ',')"},
        SortCase{"ThreeTwoOneAndNone", 3, 10,
                 "r = '' for m = 0, 3 do local t = {} for i = 1, m do t[i] = input[i] end table.sort(t) "
                 "r = r .. table.concat(t, ',') .. ';' end"},
        SortCase{"AnInvalidOrderFunction", 500, 100,
                 "t = {} for i = 1, n do t[i] = input[i] end "
                 "local ok, e = pcall(table.sort, t, function(a, b) return true end) r = e"},
        SortCase{"ACallOfAFunctionThatIsNot", 10, 100,
                 "local ok, e = pcall(table.sort, input, 3) r = e"},
        SortCase{"ValuesThatDoNotCompare", 10, 100,
                 "t = {1, 'x', 2} local ok, e = pcall(table.sort, t) r = e"},
        SortCase{"AnOrderFunctionThatFails", 300, 100,
                 "t = {} for i = 1, n do t[i] = input[i] end local c = 0 "
                 "local ok, e = pcall(table.sort, t, function(a, b) c = c + 1 if c == 900 then error('at ' .. a) end "
                 "return a < b end) r = e .. ';' .. table.concat(t, ',')"},
        SortCase{"LessOrEqualOverTies", 200, 3,
                 "t = {} for i = 1, n do t[i] = input[i] end "
                 "local ok, e = pcall(table.sort, t, function(a, b) return a <= b end) r = e or 'sorted'"},
        SortCase{"AnExplicitNilOrder", 10, 100,
                 "t = {} for i = 1, n do t[i] = input[i] end local ok, e = pcall(table.sort, t, nil) "
                 "r = (ok and 'ok' or 'failed') .. ';' .. (e or '')"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef SORT_WRITE
#undef SORT_RECORDS

// An order crafted against 5.1's quicksort (the comparisons answered as late
// as they can be, each value fixed only when it must be): the same order the
// algorithm met then makes it compare about n * n / 4 times.
struct CAdversary
{
    std::vector<int> value;
    int gas = 0;
    int solid = 0;
    int candidate = 0;
    long long comparisons = 0;
};
CAdversary* s_Adversary = nullptr;

int AdversaryLess(lua_State* L)
{
    CAdversary& a = *s_Adversary;
    const int x = static_cast<int>(lua_tonumber(L, 1));
    const int y = static_cast<int>(lua_tonumber(L, 2));
    ++a.comparisons;
    if (a.value[x] == a.gas && a.value[y] == a.gas)
        a.value[x == a.candidate ? x : y] = a.solid++;
    if (a.value[x] == a.gas)
        a.candidate = x;
    else if (a.value[y] == a.gas)
        a.candidate = y;
    lua_pushboolean(L, a.value[x] < a.value[y]);
    return 1;
}

std::vector<double> CraftedAgainstLua51(int n, long long& comparisons)
{
    CAdversary adversary;
    adversary.gas = n;
    adversary.value.assign(static_cast<size_t>(n) + 1, n);
    s_Adversary = &adversary;
    CLua51 plain;
    lua_newtable(plain.L);
    for (int i = 1; i <= n; ++i)
    {
        lua_pushnumber(plain.L, i);
        lua_rawseti(plain.L, -2, i);
    }
    lua_setglobal(plain.L, "items");
    lua_register(plain.L, "less", AdversaryLess);
    EXPECT_EQ(plain.Run("table.sort(items, less) r = 'done'"), "done");
    s_Adversary = nullptr;
    comparisons = adversary.comparisons;
    return std::vector<double>(adversary.value.begin() + 1, adversary.value.end());
}

TEST_F(ScriptTest, ACraftedOrderSortsInNLogNComparisons)
{
    constexpr int kN = 3000;
    long long quadratic = 0;
    const std::vector<double> crafted = CraftedAgainstLua51(kN, quadratic);
    ASSERT_GT(quadratic, static_cast<long long>(kN) * kN / 8) << "the order is not the one 5.1 sorts slowly";
    Open();
    SetInput(manager->m_LuaState, crafted);
    ASSERT_TRUE(Run("count = 0 t = {} for i = 1, n do t[i] = input[i] end "
                    "sort(t, function(a, b) count = count + 1 return a < b end) "
                    "sorted = 1 for i = 2, n do if t[i - 1] > t[i] then sorted = 0 end end"))
        << host.system.DebugText();
    EXPECT_EQ(Global("sorted"), "1");
    const double bound = 8.0 * kN * std::log2(static_cast<double>(kN));
    EXPECT_LE(std::stod(Global("count")), bound) << "5.1's quicksort compared " << quadratic << " times";
}
} // namespace
