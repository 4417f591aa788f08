// The conversion of hdata db-import (ConvertDbScene) in this process, on the
// scenes the scene library reads from any bytes as an OBJ (with its material
// file), a glTF or a GLB scene. The library reads in a child process, as the
// tool's import does (its crash loses only the input), and hands the scene
// back in its own binary form (assbin), which this process reads back and
// converts: a fault of the conversion is this process's, and its coverage
// guides the fuzzer. A converted scene reads back as a whole .db scene.
#include "SeedCheck.h"
#include "DbImportFuzz.h"
#include "assets3d/DbFile.h"
#include "hdata/DbImport.h"
#include "platform/Exception.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <sstream>
#include <string>

namespace
{
// The scene as the library reads it for the import, in assbin bytes; empty
// when the library refuses the input or dies reading it.
std::string ReadInChild(const std::filesystem::path& in)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(pipe[0]);
        for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
            std::signal(signal, SIG_DFL);
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(in.string(), DbImportReadSteps());
        if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode)
            ::_exit(1);
        Assimp::Exporter exporter;
        const aiExportDataBlob* blob = exporter.ExportToBlob(scene, "assbin");
        const char* bytes = blob ? static_cast<const char*>(blob->data) : nullptr;
        std::size_t left = blob ? blob->size : 0;
        while (left)
        {
            const ssize_t n = ::write(pipe[1], bytes, left);
            if (n <= 0)
                ::_exit(1);
            bytes += n;
            left -= std::size_t(n);
        }
        ::_exit(blob ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        bytes.append(buffer, std::size_t(n));
    ::close(pipe[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return bytes;
}
} // namespace

// assimp 5.2's readers keep some buffers past the importer's life (a glTF
// data URI's): the library's own leaks, not the conversion's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const CDbImportInput input = WriteDbImportInput("db-convert", data, size);
    const std::string bytes = ReadInChild(input.in);
    if (bytes.empty())
        return 0;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "assbin");
    if (!scene || !scene->mRootNode)
        __builtin_trap(); // the library's own form of a scene it read must read back
    std::ostringstream err;
    if (ConvertDbScene(scene, input.in.string(), input.out.string(), err) != 0)
    {
        const std::string message = err.str();
        if (std::filesystem::exists(input.out) || message.find('\n') + 1 != message.size())
            __builtin_trap(); // a refused scene is written nowhere and says one line
        return 0;
    }
    std::ifstream back(input.out, std::ios::binary);
    CDbScene converted;
    converted.Read(back); // throws (and fails the run) when the conversion wrote what the reader refuses
    FuzzInputRead();
    return 0;
}
