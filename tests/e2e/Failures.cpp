#include "e2e/Failures.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace e2e
{
namespace
{
// What the sample game causes on purpose: it has none of the menus' four
// logo videos (vid\*.zvf), whose starts are traced and skipped (the menus go
// on without them). Its own videos (vid\*.hnm) play: a failure to open
// one is unexpected, its "Erreur lecture video VID\... .HNM" not listed.
const char* const kOnPurpose[] = {
    "Erreur( CVideoItem \\ Open ) : Erreur lecture video VID\\VEXON.ZVF impossible !",
    "Erreur( CVideoItem \\ Open ) : Erreur lecture video VID\\PELAN.ZVF impossible !",
    "Erreur( CVideoItem \\ Open ) : Erreur lecture video VID\\TALVOR.ZVF impossible !",
    "Erreur( CVideoItem \\ Open ) : Erreur lecture video VID\\VUM.ZVF impossible !",
    "Erreur( CCore \\ PlayVideo ) : Erreur creation objet video",
};
} // namespace

std::vector<std::string> FailureLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("Erreur") != std::string::npos)
            lines.push_back(line);
    return lines;
}

std::vector<std::string> UnexpectedFailures(const std::string& log, const std::vector<std::string>& expected)
{
    std::vector<std::string> unexpected;
    for (const std::string& line : FailureLines(log))
    {
        bool known = false;
        for (const char* text : kOnPurpose)
            known = known || line.find(text) != std::string::npos;
        for (const std::string& text : expected)
            known = known || line.find(text) != std::string::npos;
        if (!known)
            unexpected.push_back(line);
    }
    return unexpected;
}

std::string Lines(const std::vector<std::string>& lines, std::size_t count)
{
    // Each text once, in the order of its first line, with its count.
    std::vector<std::pair<std::string, std::size_t>> distinct;
    for (const std::string& line : lines)
    {
        auto it = std::find_if(distinct.begin(), distinct.end(), [&](const auto& d) { return d.first == line; });
        if (it == distinct.end())
            distinct.emplace_back(line, 1);
        else
            ++it->second;
    }
    std::string out;
    for (std::size_t i = 0; i < distinct.size() && i < count; ++i)
        out += "  " + distinct[i].first + (distinct[i].second > 1 ? " (x" + std::to_string(distinct[i].second) + ")" : "") +
               "\n";
    if (distinct.size() > count)
        out += "  ... " + std::to_string(distinct.size() - count) + " more\n";
    return out;
}
} // namespace e2e
