#pragma once
// The input of the db-import targets: the first byte picks the form (OBJ,
// glTF, GLB); an OBJ's bytes after the first zero byte are its material
// file. Written into a folder of the process's own, whose out/ folder
// receives the scene.
#include "FuzzFolder.h"
#include "host/Types.h"

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

struct CDbImportInput
{
    std::filesystem::path in;  // the scene file
    std::filesystem::path out; // out/scene.db, removed beforehand
};

inline void WriteFuzzFile(const std::filesystem::path& path, const u8* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// `size` is at least 1.
inline CDbImportInput WriteDbImportInput(const char* target, const u8* data, std::size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path folder = [target] {
        const fs::path& f = FuzzProcessFolder(target);
        fs::create_directories(f / "out");
        return f;
    }();
    static const char* const forms[] = {"scene.obj", "scene.gltf", "scene.glb"};
    CDbImportInput input{folder / forms[data[0] % 3], folder / "out" / "scene.db"};
    std::error_code ec;
    fs::remove(input.out, ec);
    const u8* body = data + 1;
    std::size_t length = size - 1;
    if (data[0] % 3 == 0)
    {
        std::size_t split = 0;
        while (split < length && body[split] != 0)
            ++split;
        WriteFuzzFile(folder / "scene.mtl", split < length ? body + split + 1 : body,
                      split < length ? length - split - 1 : 0);
        length = split;
    }
    WriteFuzzFile(input.in, body, length);
    return input;
}
