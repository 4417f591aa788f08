#pragma once
// Records the file layer's steps that decide what a power cut leaves (a
// file synced, its rename into place, its folder synced) while the object
// lives, and fails the ones that begin as the one named, as the step hook
// lets a test do. A step reads "sync file NAME", "rename NAME", "sync
// folder NAME", "lock wait NAME" or "make NAME" (the last component of its
// path); a temporary's name (one that begins with '~') is shown as "~".
#include "host/FileSystem.h"

#include <filesystem>
#include <string>
#include <vector>

class CFileSteps
{
public:
    explicit CFileSteps(std::string fail = {})
    {
        s_Steps.clear();
        s_Fail = std::move(fail);
        HostSetFileStepHook(&Record);
    }
    ~CFileSteps() { HostSetFileStepHook(nullptr); }
    CFileSteps(const CFileSteps&) = delete;
    CFileSteps& operator=(const CFileSteps&) = delete;

    // The steps seen, without the temporaries' random names.
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> steps;
        for (std::string step : s_Steps)
        {
            const std::size_t tilde = step.find(" ~");
            if (tilde != std::string::npos)
                step = step.substr(0, tilde + 2);
            steps.push_back(step);
        }
        return steps;
    }
    // The steps of one kind ("sync file", "rename"...), names as they are.
    std::vector<std::string> Named(const std::string& kind) const
    {
        std::vector<std::string> names;
        for (const std::string& step : s_Steps)
            if (step.rfind(kind + " ", 0) == 0)
                names.push_back(step.substr(kind.size() + 1));
        return names;
    }
    void Clear(std::string fail = {})
    {
        s_Steps.clear();
        s_Fail = std::move(fail);
    }

private:
    static bool Record(EHostFileStep step, const char* path)
    {
        static const char* const kNames[] = {"sync file", "rename", "sync folder", "lock wait", "make"};
        const std::string line = std::string(kNames[static_cast<int>(step)]) + " " +
                                 std::filesystem::path(path).filename().string();
        s_Steps.push_back(line);
        return s_Fail.empty() || line.rfind(s_Fail, 0) != 0;
    }
    static inline std::vector<std::string> s_Steps;
    static inline std::string s_Fail;
};
