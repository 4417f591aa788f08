// What the load-time rewrite holds at its peak, against what a load is
// charged for it (Lua40RewriteBound): texts whose functions each take many
// upvalue names, the rewrite's dearest input, and the dearest texts without
// any (open blocks and functions, loops over tables, long strings). Its own
// program, for it counts every block of the C++ heap through a replacement
// of the global operator new.
#include "script/Lua40.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>

// GCC sees the replacement's free of what its operator new took from malloc
// as a mismatch once it inlines them together.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace
{
std::size_t s_Held = 0;
std::size_t s_Peak = 0;
} // namespace

// Each block counted by what the C library gave for it.
void* operator new(std::size_t bytes)
{
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block)
        throw std::bad_alloc();
    s_Held += malloc_usable_size(block);
    if (s_Held > s_Peak)
        s_Peak = s_Held;
    return block;
}

void operator delete(void* block) noexcept
{
    if (!block)
        return;
    s_Held -= malloc_usable_size(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}

namespace
{
struct RewriteCase
{
    const char* name;
    const char* head;  // once, at the start
    const char* unit;  // repeated until the text is long enough
    const char* tail;  // once, at the end
};

class RewritePeak : public ::testing::TestWithParam<RewriteCase>
{
};

TEST_P(RewritePeak, StaysWithinWhatALoadIsCharged)
{
    const RewriteCase& c = GetParam();
    // The peak moves with where the rewrite's tables grow: a few lengths.
    for (const std::size_t length : {std::size_t{3} << 20, std::size_t{4} << 20, std::size_t{5000000}})
    {
        std::string text = c.head;
        while (text.size() < length)
            text += c.unit;
        text += c.tail;
        const std::size_t before = s_Held;
        s_Peak = s_Held;
        const std::string out = Lua40Rewrite(text.data(), text.size());
        const std::size_t peak = s_Peak - before;
        EXPECT_FALSE(out.empty());
        EXPECT_LE(peak, Lua40RewriteBound(text.data(), text.size()))
            << peak / text.size() << " bytes a byte of a text of " << text.size() << " bytes at the peak";
    }
}

#define LETTERS_20 "%a%b%c%d%e%f%g%h%i%j%k%l%m%n%o%p%q%r%s%t"
#define LETTERS_53 LETTERS_20 "%u%v%w%x%y%z%A%B%C%D%E%F%G%H%I%J%K%L%M%N%O%P%Q%R%S%T%U%V%W%X%Y%Z%_"
INSTANTIATE_TEST_SUITE_P(
    Texts, RewritePeak,
    ::testing::Values(RewriteCase{"FunctionsInATable", "x = {", "function()" LETTERS_53 "end,", "}"},
                      RewriteCase{"FunctionsAsArguments", "f(", "function()" LETTERS_20 "end,", "1)"},
                      RewriteCase{"FunctionStatements", "", "function f() " LETTERS_53 " end\n", ""},
                      RewriteCase{"NestedFunctions", "", "x = function() %y ", ""},
                      RewriteCase{"OneUpvalueEach", "x = {", "function() %a end, ", "}"},
                      RewriteCase{"PercentsInStrings", "x = {", "'%d%s%%', ", "}"},
                      RewriteCase{"OpenBlocks", "", "do ", ""},
                      RewriteCase{"OpenFunctions", "", "function f() ", ""},
                      RewriteCase{"OpenMethods", "", "function a.b:c() ", ""},
                      RewriteCase{"OpenAnonymousFunctions", "", "x = function() ", ""},
                      RewriteCase{"OpenTableLoops", "", "for k, v in t do ", ""},
                      RewriteCase{"ShortTableLoops", "", "for k in t do end ", ""},
                      RewriteCase{"NestedLongStrings", "x = {", "[[a[[b]]]], ", "}"},
                      RewriteCase{"OneLongString", "x = [[", "a]=]b]==]", "]]"},
                      RewriteCase{"OpenRepeats", "", "repeat ", ""},
                      RewriteCase{"OpenTables", "x = ", "{", ""},
                      RewriteCase{"OpenParentheses", "x = ", "(", ""},
                      RewriteCase{"OpenCalls", "x = ", "f(", ""},
                      RewriteCase{"DataTables", "x = {", "{1, 'two', 3.5, k = \"v\"}, ", "}"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef LETTERS_53
#undef LETTERS_20
} // namespace
