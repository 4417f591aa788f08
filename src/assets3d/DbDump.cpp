#include "assets3d/DbDump.h"

#include <algorithm>
#include <vector>

namespace
{
void EndLine(std::ostream& out) { out << '\n' << std::flush; }

void Separator(std::ostream& out, const char* heading)
{
    out << '\n' << std::string(80, '-') << '\n' << heading << "\n\n";
}

void Colour(std::ostream& out, CColor c)
{
    const u32 v = c.value;
    out << ((v >> 16) & 255u) << ' ' << ((v >> 8) & 255u) << ' ' << (v & 255u) << ' ' << (v >> 24);
}

struct CMaterialWord
{
    u32 bit;
    const char* word;
};

constexpr CMaterialWord kMaterialWords[] = {
    {kDbMaterialTile, "tile "},         {kDbMaterialClamp, "clamp "},
    {kDbMaterialMirror, "mirror "},     {kDbMaterialOpacity, "opacity "},
    {kDbMaterialAdditive, "additive "}, {kDbMaterialSubstractive, "substractive "},
    {kDbMaterialMipmap, "mipmap "},
};

// `path` holds the entries being printed above this level.
void DumpLevel(std::ostream& out, const CDbScene& scene, const std::string& parentName, i32 depth,
               std::vector<const CDbNode*>& path)
{
    for (const auto& [key, node] : scene.hierarchy)
    {
        if (node.parentName != parentName)
            continue;
        if (std::find(path.begin(), path.end(), &node) != path.end())
            continue;
        for (i32 i = 0; i < depth; ++i)
            out << "  ";
        out << key << " : " << node.meshName;
        if (node.flags & 1)
            out << " (s) ";
        out << " : " << node.fourthName << ' ';
        EndLine(out);
        path.push_back(&node);
        DumpLevel(out, scene, node.name, depth + 1, path);
        path.pop_back();
    }
}
} // namespace

void DumpDbHierarchy(std::ostream& out, const CDbScene& scene, const std::string& parentName, i32 depth)
{
    std::vector<const CDbNode*> path;
    DumpLevel(out, scene, parentName, depth, path);
}

std::ostream& operator<<(std::ostream& out, const CDbScene& scene)
{
    Separator(out, "Environnement :");
    out << ".db version : " << scene.version;
    EndLine(out);
    EndLine(out);
    for (const auto& [key, value] : scene.environnement)
    {
        out << key << " : " << value;
        EndLine(out);
    }

    if (!scene.materials.empty())
    {
        Separator(out, "Materials :");
        for (const auto& [key, material] : scene.materials)
        {
            out << key << " : " << material.TextureName() << ' ';
            for (const CMaterialWord& w : kMaterialWords)
                if (material.flags & w.bit)
                    out << w.word;
            out << material.transparency;
            EndLine(out);
        }
    }

    if (!scene.meshes.empty())
    {
        Separator(out, "Meshes :");
        u32 vertices = 0; // summed in 32 bits and printed signed
        u32 faces = 0;
        for (const auto& [key, mesh] : scene.meshes)
        {
            out << key << " : " << mesh.vertexCount << " vertices, " << mesh.faceCount << " faces";
            EndLine(out);
            vertices += mesh.vertexCount;
            faces += mesh.faceCount;
        }
        EndLine(out);
        out << i32(vertices) << " vertices, " << i32(faces) << " faces";
        EndLine(out);
    }

    if (!scene.hierarchy.empty())
    {
        Separator(out, "Hierarchy :");
        DumpDbHierarchy(out, scene, std::string(), 0);
    }

    if (!scene.animations.empty())
    {
        Separator(out, "Animations :");
        for (const auto& [key, a] : scene.animations)
        {
            const bool tcb = !a.tcbRotations.empty() || !a.tcbScales.empty() || !a.tcbPositions.empty();
            const u32 r = u32(tcb ? a.tcbRotations.size() : a.rotations.size());
            const u32 p = u32(tcb ? a.tcbPositions.size() : a.positions.size());
            const u32 s = u32(tcb ? a.tcbScales.size() : a.scales.size());
            out << key << " : " << a.frameCount << " frames, " << r << " r, " << p << " p, " << s << " s, "
                << u32(a.morphs.size()) << " m";
            EndLine(out);
        }
    }

    if (!scene.cameras.empty())
    {
        Separator(out, "Cameras :");
        for (const auto& [key, camera] : scene.cameras)
        {
            out << key;
            EndLine(out);
        }
    }

    if (!scene.lights.empty())
    {
        Separator(out, "Lights :");
        for (const auto& [key, light] : scene.lights)
        {
            out << key << " - a : ";
            Colour(out, light.ambient);
            out << " - d : ";
            Colour(out, light.diffuse);
            out << " - s : " << 64;
            EndLine(out);
        }
    }
    return out;
}
