#pragma once
// The path of a folder of the running test's own in TMPDIR:
// "<prefix>-<pid>-<test's name>". A parameterised test's name holds a '/'
// ("Case/2"), made '_' here: as a subfolder, removing the test's folder at
// its end would leave its parent behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

inline std::filesystem::path TestFolder(const std::string& prefix)
{
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const auto folder = [&](pid_t pid)
    { return std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(pid) + "-" + name); };
    // The child of a death test in the "threadsafe" style runs the test
    // again from its start, in a process of its own, and ends in it without
    // its TearDown: its folder is inside its parent's, which the parent's
    // TearDown removes.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty())
        return folder(getppid()) / ("child-" + std::to_string(getpid()));
    return folder(getpid());
}
