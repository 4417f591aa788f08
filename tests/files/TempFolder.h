/*
 * Names a directory under the system's temporary path from the process id and the running test,
 * clears out leftovers there, and hands tests paths inside it.
 */
#pragma once
// A temporary folder per test, removed at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class CTempFolder
{
public:
    CTempFolder()
    {
        // Null outside a running test, so build the object in a test body or fixture, not as a
        // global.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterised test names contain slashes, which would nest folders and leave the outer
        // one behind.
        for (char& c : name)
            if (c == '/')
                c = '_';
        path = std::filesystem::temp_directory_path() /
               ("halcyte-files-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~CTempFolder() { std::filesystem::remove_all(path); }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    std::filesystem::path Write(const std::filesystem::path& relative, const std::string& content) const
    {
        std::filesystem::path full = path / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }
    std::string operator/(const std::string& relative) const { return (path / relative).string(); }

    std::filesystem::path path;
};
