/*
 * Writes a readable listing of a scene to a stream. The stream operator prints the sections in a
 * fixed order and leaves out empty ones, apart from the environment section, which is always
 * headed. The node tree is handed to DumpDbHierarchy, which indexes nodes by parent name and walks
 * them with its own stack. Because links are names, they can form loops or repeat whole branches,
 * so the walk skips names already among the ancestors and stops at limits on visits, lines and
 * bytes.
 */
#include "assets3d/DbDump.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace
{
void EndLine(std::ostream& out) { out << '\n' << std::flush; }

void Separator(std::ostream& out, const char* heading)
{
    out << '\n' << std::string(80, '-') << '\n' << heading << "\n\n";
}

// Prints red, green, blue and then alpha, though alpha is the top byte of the value: 0x80FF4000
// gives 255 64 0 128.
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

// Table order is print order. Each word ends in a space, so the words and the transparency after
// them need no separators.
constexpr CMaterialWord kMaterialWords[] = {
    {kDbMaterialTile, "tile "},         {kDbMaterialClamp, "clamp "},
    {kDbMaterialMirror, "mirror "},     {kDbMaterialOpacity, "opacity "},
    {kDbMaterialAdditive, "additive "}, {kDbMaterialSubstractive, "substractive "},
    {kDbMaterialMipmap, "mipmap "},
};

// The bytes NodeLine writes.
std::size_t NodeLineBytes(const std::string& key, const CDbNode& node, i32 depth)
{
    // Must follow NodeLine piece by piece, or the byte limit drifts. Depth 2, key "arm", mesh name
    // "m1", bit 1 set and an empty fourthName give 4 + 3 + 3 + 2 + 5 + 3 + 0 + 2 = 22, the last 2
    // being the space and the newline. A negative depth counts as no indent, as in the loop there.
    return 2 * std::size_t(std::max(depth, 0)) + key.size() + 3 + node.meshName.size() + (node.flags & 1 ? 5 : 0) +
           3 + node.fourthName.size() + 2;
}

void NodeLine(std::ostream& out, const std::string& key, const CDbNode& node, i32 depth)
{
    for (i32 i = 0; i < depth; ++i)
        out << "  ";
    out << key << " : " << node.meshName;
    if (node.flags & 1)
        out << " (s) ";
    out << " : " << node.fourthName << ' ';
    EndLine(out);
}
} // namespace

void DumpDbHierarchy(std::ostream& out, const CDbScene& scene, const std::string& parentName, i32 depth)
{
    // Children of each parent name, in key order.
    struct CChild
    {
        const std::string* key;
        const CDbNode* node;
    };
    // Built once, so finding a node's children needs no scan of the whole scene. Keys and pointers
    // refer into the scene, which must not change during the walk.
    std::map<std::string_view, std::vector<CChild>> children;
    for (const auto& [key, node] : scene.hierarchy)
        children[node.parentName].push_back({&key, &node});
    const auto childrenOf = [&](const std::string& name) -> const std::vector<CChild>* {
        const auto found = children.find(name);
        return found == children.end() ? nullptr : &found->second;
    };

    // Depth first without recursion: one level per printed ancestor, each
    // with the next of its children to look at. `names` are the ancestors'
    // name fields.
    struct CLevel
    {
        const std::vector<CChild>* children;
        std::size_t next;
    };
    std::vector<CLevel> levels;
    std::set<std::string_view> names;
    std::size_t lines = 0, visits = 0, bytes = 0;
    if (const std::vector<CChild>* tops = childrenOf(parentName))
        levels.push_back({tops, 0});
    while (!levels.empty())
    {
        CLevel& level = levels.back();
        if (level.next == level.children->size())
        {
            levels.pop_back();
            // The level now on top opened the finished one through the child just before its next
            // index, so that child stops being an ancestor. When the first level ends there is no
            // such child.
            if (!levels.empty())
                names.erase(levels.back().children->at(levels.back().next - 1).node->name);
            continue;
        }
        // Copied out of the level, since the push at the end of the loop may move the stack and
        // leave the reference dangling.
        const CChild child = (*level.children)[level.next++];
        if (visits == kMaxDumpedVisits)
        {
            out << "(the hierarchy is cut here: more than " << kMaxDumpedVisits << " entries looked at)";
            EndLine(out);
            return;
        }
        // Skipped entries count as well, so a walk that meets mostly repeated names is bounded
        // too.
        ++visits;
        // A node named like one of its ancestors is dropped with all below it, which breaks loops.
        // The same name on separate branches is still printed on each.
        if (names.count(child.node->name))
            continue;
        if (lines == kMaxDumpedNodes)
        {
            out << "(the hierarchy is cut here: more than " << kMaxDumpedNodes << " lines)";
            EndLine(out);
            return;
        }
        // The first level holds one entry on the stack, so its nodes print at the given depth
        // itself.
        const i32 lineDepth = depth + i32(levels.size()) - 1;
        const std::size_t lineBytes = NodeLineBytes(*child.key, *child.node, lineDepth);
        // The bytes so far never exceed the limit, so the subtraction cannot wrap, while a sum
        // with a huge line could. The line is measured before it is written, so none is cut in the
        // middle.
        if (lineBytes > kMaxDumpedBytes - bytes)
        {
            out << "(the hierarchy is cut here: more than " << kMaxDumpedBytes << " bytes)";
            EndLine(out);
            return;
        }
        ++lines;
        bytes += lineBytes;
        NodeLine(out, *child.key, *child.node, lineDepth);
        if (const std::vector<CChild>* below = childrenOf(child.node->name))
        {
            // Entered only together with a new level, which keeps one name per level above the
            // first and matches the erase when that level ends.
            names.insert(child.node->name);
            levels.push_back({below, 0});
        }
    }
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
        // Starts at nodes with an empty parent name; a node whose chain of parents does not lead
        // there is not listed.
        DumpDbHierarchy(out, scene, std::string(), 0);
    }

    if (!scene.animations.empty())
    {
        Separator(out, "Animations :");
        for (const auto& [key, a] : scene.animations)
        {
            // One filled tcb array switches all three counts: 5 tcb rotations beside 12 plain
            // positions and no tcb positions print as 5 r and 0 p.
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
