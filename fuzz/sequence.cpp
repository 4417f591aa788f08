// Sequence files on any bytes: played from the file manager, then stepped a
// bounded number of times on a settable clock, each step further on.
#include "SeedCheck.h"
#include "FuzzFolder.h"
#include "Silent.h"
#include "core/Sequencer.h"
#include "files/FileManager.h"
#include "host/System.null.h"
#include "platform/Input.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
class DevEngine : public CFileManagerEngine
{
public:
    bool IsDevMode() const override { return true; }
    void SetGameVersion(i32, i32, i32) override {}
};

const std::filesystem::path& Folder()
{
    static const std::filesystem::path folder = []
    {
        const std::filesystem::path& path = FuzzProcessFolder("sequence");
        std::filesystem::create_directories(path / "CMN" / "CMN");
        return path;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    static CScopedNullHost host;
    static DevEngine engine;
    static CFileManager files;
    static bool ready = [&]
    {
        InstallSilentMessageBox();
        files.SetEngine(&engine);
        files.SetRootPath(Folder().c_str());
        return files.ReadInstallDescription(nullptr);
    }();
    if (!ready)
        return 0;
    {
        std::FILE* out = std::fopen((Folder() / "CMN" / "CMN" / "f.seq").c_str(), "wb");
        if (!out)
            return 0;
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    ResetInputState();
    CursorBounds = CursorRect{0, 0, 639, 479};
    // The clock's start and step come from the first bytes, so that wraps
    // and long gaps are reached.
    u32 start = 0;
    u32 step = 16;
    if (size >= 8)
    {
        start = u32(data[0]) << 24 | u32(data[1]) << 16;
        step = 1 + (u32(data[2]) << 8 | data[3]) * 64;
    }
    host.system.milliseconds = start;
    CSequencer sequencer(&files);
    sequencer.Play("f.seq");
    if (sequencer.m_Playing)
        FuzzInputRead();
    for (int i = 0; i < 256 && sequencer.m_Playing; ++i)
    {
        host.system.milliseconds += step;
        sequencer.Update();
        if (CursorX < CursorBounds.left || CursorX > CursorBounds.right || CursorY < CursorBounds.top ||
            CursorY > CursorBounds.bottom)
            __builtin_trap();
    }
    // Echo over the same input state, briefly.
    sequencer.StartEcho(true, step, false);
    for (int i = 0; i < 16; ++i)
    {
        host.system.milliseconds += step;
        MouseDeltaX = static_cast<i32>(i) - 8;
        sequencer.Update();
    }
    sequencer.Stop();
    return 0;
}
