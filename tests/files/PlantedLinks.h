#pragma once
// What another user of a shared folder can plant beside a tool's output
// before the tool runs: links at the names a temporary file beside OUT
// would have if it were foreseeable (OUT.part, OUT.tmp) and at OUT itself,
// each leading to a file of the victim's own. A tool that writes through
// none of them leaves the victim's file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class CPlantedLinks
{
public:
    static constexpr const char* kVictimText = "the victim's own file";

    // The links beside `out`, leading to `victim` (written here); with
    // `atOut`, OUT itself is such a link too.
    CPlantedLinks(const std::filesystem::path& out, const std::filesystem::path& victim, bool atOut = true)
        : m_Out(out), m_Victim(victim)
    {
        std::ofstream(victim, std::ios::binary) << kVictimText;
        for (const char* suffix : {".part", ".tmp"})
            Plant(out.string() + suffix);
        if (atOut)
            Plant(out);
    }

    // The victim as it was and OUT a regular file of its own (not a link).
    void ExpectUntouched() const
    {
        std::ifstream in(m_Victim, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), kVictimText)
            << "written through a link beside " << m_Out.string();
        EXPECT_FALSE(std::filesystem::is_symlink(m_Out)) << m_Out.string();
        EXPECT_TRUE(std::filesystem::is_regular_file(m_Out)) << m_Out.string();
    }

private:
    void Plant(const std::filesystem::path& at)
    {
        std::error_code ignored;
        std::filesystem::remove(at, ignored);
        std::filesystem::create_symlink(m_Victim, at);
    }

    std::filesystem::path m_Out;
    std::filesystem::path m_Victim;
};
