/*
 * Runs the two commands of the script tool. Check compiles files in a bare Lua state and calls
 * none of them, while Run builds a core over a game folder and drives its script manager. Both
 * report through the streams given to RunHscript, which are held in two file-wide pointers so that
 * the Lua output hook and the host's trace can reach them. Run also replaces the process-wide
 * host, hook and core, and puts them back or clears them before it returns.
 */
#include "hscript/Hscript.h"

#include "core/Core.h"
#include "host/Mbcs.h"
#include "host/Paths.h"
#include "host/System.null.h"
#include "platform/Trace.h"
#include "script/Lua40.h"
#include "script/ScriptManager.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
// Both are set only while RunHscript is running, and null at other times, so their users test them
// first.
std::ostream* s_Out = nullptr;
std::ostream* s_Err = nullptr;

// The null host, but the engine's trace goes to the error stream.
class CToolHost : public CNullHostSystem
{
public:
    void OutputDebugString(const char* text) override
    {
        // Flushed at once, so the trace written so far is out even if a script stops the program.
        if (s_Err && text)
            *s_Err << text << std::flush;
    }
};

// Installed as the Lua output hook by Run; the size is passed on, so the text may hold null bytes.
void Write(const char* text, size_t size)
{
    if (s_Out)
        s_Out->write(text, static_cast<std::streamsize>(size));
}

int Usage(std::ostream& err)
{
    err << "usage: hscript check FILE...\n"
           "       hscript run ROOT SCRIPT\n"
           "ROOT is a game folder, read as the engine reads it: its config.ini chooses the\n"
           "language (LOC) and data set (dataset), and INS\\Install.ins, found in the file\n"
           "manager's language and data-set folders as the game finds it, names its\n"
           "archives. A folder without an install description is read as loose files.\n"
           "SCRIPT is a name inside it (Scp\\Room.scp); its Initialize() is run. Scp\\Global.scp\n"
           "is not run first, as the game runs it: a script that calls its functions runs\n"
           "from one that loads it first (dofile(\"CMN/CMN/Scp/Global.scp\") in loose files).\n";
    return 2;
}

// Lua shortens a long chunk name in its messages: the file is put back
// whole in front of ":LINE: message".
std::string WithFileName(const char* file, const std::string& message)
{
    // Looks for the first colon followed by digits and then ": ". For file C:\game\Room.scp and
    // message "...Room.scp:12: oops" the result is "C:\game\Room.scp:12: oops"; a drive letter's
    // colon is passed over, as no digit follows it.
    for (size_t i = message.find(':'); i != std::string::npos; i = message.find(':', i + 1))
    {
        size_t j = i + 1;
        while (j < message.size() && std::isdigit(static_cast<unsigned char>(message[j])))
            ++j;
        if (j > i + 1 && message.compare(j, 2, ": ") == 0)
            return std::string(file) + message.substr(i);
    }
    // Without a line number in it, the message is kept whole after the file's name.
    return std::string(file) + ": " + message;
}

// One Lua state serves all the files, and a file that fails does not stop the ones after it; a
// single failure makes the status 1.
int Check(int argc, char** argv, std::ostream& err)
{
    if (argc < 3)
        return Usage(err);
    int status = 0;
    lua_State* L = luaL_newstate();
    for (int i = 2; i < argc; ++i)
    {
        std::string bytes;
        if (!Lua40ReadHostFile(argv[i], bytes))
        {
            err << argv[i] << ": cannot be read\n";
            status = 1;
            continue;
        }
        // The leading "@" tells Lua that the chunk's name is a file name, so messages quote the
        // name and not the source text.
        const std::string chunk = std::string("@") + argv[i];
        if (Lua40Load(L, bytes.data(), bytes.size(), chunk.c_str()) != 0)
        {
            const char* message = lua_tostring(L, -1);
            err << WithFileName(argv[i], message ? message : "") << "\n";
            status = 1;
        }
        // Drops the compiled chunk or the error message, so the next file starts with an empty
        // stack.
        lua_settop(L, 0);
    }
    lua_close(L);
    return status;
}

// Answers the file manager's request for a disc with false, without a prompt.
bool NoDisc(u8, void*)
{
    return false;
}

// The early returns come before anything global is changed; past them there is a single way out,
// which undoes the setup.
int Run(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    if (argc != 4)
        return Usage(err);
    const std::filesystem::path root = argv[2];
    if (!std::filesystem::is_directory(root))
    {
        err << argv[2] << ": not a folder\n";
        return 1;
    }
    CToolHost host;
    CHostSystem* previous = SetHostSystem(&host);
    // Only the folder part matters here: it makes ROOT the executable's place, where config.ini is
    // looked for.
    host.modulePath = (std::filesystem::absolute(root) / "hscript").string();
    SetDebugLogFlag(true);
    OpenDebugLog(nullptr, false, true);
    Lua40SetOutputHook(Write);

    int status = 1;
    {
        // Any core left from before is dropped, so that the settings below go to a new one, made
        // while the tool's host is in place.
        CCore::SetInstance(nullptr);
        CCore* core = CCore::GetInstance();
        CFileManager& files = core->m_FileManager;
        files.SetRootPath((std::filesystem::absolute(root).string() + "/").c_str());
        files.SetAskDiscCallback(NoDisc, nullptr);
        // A game folder is read as the engine reads it: its config.ini (beside
        // the executable's place, ROOT) chooses the language and the data set,
        // and the install description, in whichever of the candidate folders
        // holds it, names the archives. A folder without one is loose files.
        std::string setting;
        // An unknown language name leaves the code page and the language index as they were.
        if (core->GetOption("LOC", setting))
            if (const CCoreLanguage* language = CCore::FindLanguage(setting.c_str()))
            {
                _setmbcp(static_cast<int>(language->codePage));
                files.SetLanguageIndex(language->index);
            }
        if (core->GetOption("dataset", setting))
            files.SetQualityIndex(CCore::QualityIndexOf(setting.c_str()));
        files.SetDataPath("datas");
        // The loose-file fallback is taken only when the read fails and no install file has been
        // counted either.
        if (!files.ReadInstallDescription("INS\\Install.ins") && files.GetInstallFileCount() == 0)
        {
            // The mode is raised for this one call and then put back, so the script runs under the
            // core's own setting.
            const u8 devMode = core->m_DevMode;
            core->m_DevMode = 1; // every name a loose file
            files.ReadInstallDescription(nullptr);
            core->m_DevMode = devMode;
        }
        CScriptManager& manager = core->m_ScriptManager;
        if (!manager.Create(nullptr))
            err << "hscript: the script state cannot be opened\n";
        else
        {
            const i32 handle = static_cast<i32>(CScriptManager::NewScriptHandle());
            if (!manager.CreateScript(nullptr, handle, argv[3]))
            {
                // The reason, as a new author needs it: a name the game
                // folder does not hold, or a script that Lua refuses (its
                // FILE:LINE: message is in the trace above).
                u32 file = 0;
                // Opening the same name again tells the two causes apart: if it opens, the file
                // was there and Lua refused it.
                const bool found = files.Open(&file, argv[3], "rb");
                if (found)
                    files.Close(file);
                err << argv[3] << ": the script does not load: "
                    << (found ? "Lua refuses it (see its error above)"
                              : "no such file in the game folder (the install description's files, or loose files "
                                "under CMN\\CMN\\ when there is none)")
                    << "\n";
            }
            else if (!manager.InitializeScript(handle))
                err << argv[3] << ": Initialize failed\n";
            else
                status = 0;
        }
        // The core goes while the host, the hook and the trace are still in place, as its teardown
        // may use them; they are undone after it.
        out.flush();
        CCore::SetInstance(nullptr);
    }
    Lua40SetOutputHook(nullptr);
    SetDebugLogFlag(false);
    SetHostSystem(previous);
    return status;
}
} // namespace

// The status is 2 for a wrong command line, otherwise that of the command. The stream pointers are
// cleared before returning, as the streams belong to the caller.
int RunHscript(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    s_Out = &out;
    s_Err = &err;
    int status = 2;
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "check")
        status = Check(argc, argv, err);
    else if (command == "run")
        status = Run(argc, argv, out, err);
    else
        status = Usage(err);
    s_Out = nullptr;
    s_Err = nullptr;
    return status;
}
