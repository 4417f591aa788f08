// The .db scene reader on any bytes: a file loads whole or fails with the
// scene empty, and what it loads writes back in the newest form, reads again
// and writes the same bytes a second time. What loads is then dumped as text,
// given a collision tree per mesh (its invariants checked), built as a
// runtime mesh (collision, render data and marks), bound to two frames and
// its marks moved, upgraded, built again from the stored split, and written
// and read back once more.
#include "SeedCheck.h"
#include "assets3d/3DMesh.h"
#include "assets3d/CollisionTree.h"
#include "assets3d/DbDump.h"
#include "assets3d/DbFile.h"
#include "assets3d/DbUpgrade.h"
#include "graphics/Frame.h"
#include "platform/Exception.h"

#include <sstream>
#include <string>
#include <vector>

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

// Every face in exactly one leaf; both children or none.
void CheckTree(const CCollisionTreeNode* node, std::vector<u8>& seen)
{
    if (const auto* leaf = dynamic_cast<const CCollisionTreeLeaf*>(node))
    {
        if (node->second)
            __builtin_trap();
        for (u16 f : leaf->indices)
            if (f >= seen.size() || seen[f]++)
                __builtin_trap();
        return;
    }
    if (!node->first || !node->second)
        __builtin_trap();
    CheckTree(node->first, seen);
    CheckTree(node->second, seen);
}

// Builds the mesh with every array; when the builder takes it, binds it to a
// turned, scaled frame and its child (named after the mesh's first frame
// name and "autre") and moves its marks; the regrouped layout must cover
// every vertex and keep every corner inside the vertices.
void BuildBindAndMove(const CDbMesh& source)
{
    C3DMesh mesh;
    BuildCollisionMesh(&source, &mesh, kMeshBuildCollision | kMeshBuildDrawing | kMeshBuildVertexMarks);
    if (mesh.positions.empty())
        return; // refused: a default record
    if (mesh.positions.size() != std::size_t(mesh.vertexCount) + 1 || mesh.indices.back() != kMeshIndexSentinel)
        __builtin_trap();
    const C3DVector at(1.0f, -2.0f, 3.0f);
    const CQuaternion turn(0.0f, 0.6f, 0.0f, 0.8f);
    const float scale = 2.0f;
    C3DFrame first(nullptr, &at, &turn, &scale);
    C3DFrame second(&first, &at, &turn, &scale);
    const std::string firstName = mesh.frameNames.empty() ? std::string() : mesh.frameNames.front();
    const C3DNamedFrame list[] = {{&first, firstName}, {&second, "autre"}};
    const bool binds =
        !mesh.frameNames.empty() && !mesh.vertexFrames.empty() && mesh.vertexFrames.size() >= mesh.vertexCount;
    BindMeshToFrames(&mesh, GetRootFrame(), list);
    if (binds)
    {
        u32 bound = 0;
        for (u16 n : mesh.runLengths)
            bound += n;
        if (bound != mesh.vertexCount || mesh.positions.size() != mesh.vertexCount || !mesh.frameNames.empty())
            __builtin_trap();
        for (std::size_t v = 1; v < mesh.vertexCount; ++v)
            if (mesh.vertexFrames[v] < mesh.vertexFrames[v - 1])
                __builtin_trap();
    }
    for (std::size_t c = 0; c < mesh.cornerCount; ++c)
        if (mesh.indices[c] >= mesh.vertexCount)
            __builtin_trap();
    MoveMarkedVerticesToParent(&mesh, &second);
    MoveMarkedVerticesToParent(&mesh, &second);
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
    FuzzInputRead();
    const std::string first = Written(scene);
    CDbScene again;
    std::istringstream in(first, std::ios::binary);
    again.Read(in); // throws (and fails the run) when the writer wrote what the reader refuses
    if (again.version != 11 || Entries(again) != Entries(scene) || Written(again) != first)
        __builtin_trap();

    std::ostringstream dump;
    dump << scene;
    for (const auto& [name, mesh] : scene.meshes)
    {
        CCollisionTreeNode* root = nullptr;
        BuildCollisionTree(&mesh, &root, 1 + u32(mesh.faceCount % 3));
        if (root)
        {
            std::vector<u8> seen(mesh.faceCount, 0);
            CheckTree(root, seen);
            for (u8 s : seen)
                if (s != 1)
                    __builtin_trap();
        }
        delete root;
        BuildBindAndMove(mesh);
    }
    scene.Upgrade(size % 2 ? kDbUpgradePlainKeys : 0);
    if (scene.version != 11)
        __builtin_trap();
    for (const auto& [name, mesh] : scene.meshes)
        BuildBindAndMove(mesh);
    CDbScene upgraded;
    std::istringstream back(Written(scene), std::ios::binary);
    upgraded.Read(back);
    if (Entries(upgraded) != Entries(scene))
        __builtin_trap();
    return 0;
}
