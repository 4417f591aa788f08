// The .db scene reader on any bytes: a file loads whole or fails with the
// scene empty, and what it loads writes back in the newest form, reads again
// and writes the same bytes a second time.
#include "assets3d/DbFile.h"
#include "platform/Exception.h"

#include <sstream>
#include <string>

namespace
{
std::size_t Entries(const CDbScene& s)
{
    return s.environnement.size() + s.meshes.size() + s.hierarchy.size() + s.materials.size() +
           s.animations.size() + s.cameras.size() + s.lights.size();
}

std::string Written(const CDbScene& scene)
{
    std::ostringstream out(std::ios::binary);
    if (!scene.Write(out))
        __builtin_trap();
    return out.str();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, std::size_t size)
{
    CDbScene scene;
    try
    {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
        scene.Read(in);
    }
    catch (const Halcyte::CException&)
    {
        if (Entries(scene) != 0)
            __builtin_trap(); // a failed load keeps nothing
        return 0;
    }
    const std::string first = Written(scene);
    CDbScene again;
    std::istringstream in(first, std::ios::binary);
    again.Read(in); // throws (and fails the run) when the writer wrote what the reader refuses
    if (again.version != 11 || Entries(again) != Entries(scene) || Written(again) != first)
        __builtin_trap();
    return 0;
}
