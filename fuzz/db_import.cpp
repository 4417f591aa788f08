// hdata db-import on any bytes as an OBJ (with a material file beside it), a
// glTF or a GLB scene: the import succeeds or fails with one line and
// nothing written; what it writes reads back as a whole .db scene.
#include "assets3d/DbFile.h"
#include "hdata/DbImport.h"
#include "platform/Exception.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
fs::path Folder()
{
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("fuzz-db-import-" + std::to_string(::getpid()));
        fs::create_directories(f / "out");
        return f;
    }();
    return folder;
}

void Write(const fs::path& path, const u8* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}
} // namespace

// assimp 5.2's glTF reader keeps a data URI's decoded buffer past the
// importer's life (36 bytes for the seed): its own leak, not the tool's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the form; an OBJ's bytes after the first zero
    // byte are its material file.
    static const char* const forms[] = {"scene.obj", "scene.gltf", "scene.glb"};
    const fs::path folder = Folder();
    const fs::path in = folder / forms[data[0] % 3];
    const fs::path out = folder / "out" / "scene.db";
    std::error_code ec;
    fs::remove(out, ec);
    const u8* body = data + 1;
    std::size_t length = size - 1;
    if (data[0] % 3 == 0)
    {
        std::size_t split = 0;
        while (split < length && body[split] != 0)
            ++split;
        Write(folder / "scene.mtl", split < length ? body + split + 1 : body, split < length ? length - split - 1 : 0);
        length = split;
    }
    Write(in, body, length);

    std::ostringstream err;
    const int result = ImportDbScene(in.string(), out.string(), err);
    if (result != 0)
    {
        if (fs::exists(out))
            __builtin_trap(); // a failed import writes nothing
        return 0;
    }
    std::ifstream back(out, std::ios::binary);
    CDbScene scene;
    scene.Read(back); // throws (and fails the run) when the import wrote what the reader refuses
    return 0;
}
