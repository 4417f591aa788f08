/*
 * Turns a scene file into runtime data: shared textures, materials and meshes go into the owner's
 * maps, while instances, cameras and lights belong to the scene. LoadScene reads and checks the
 * whole file first, then builds in dependency order, because materials look up textures, render
 * meshes look up materials and instances look up meshes, each keeping a raw pointer to what it
 * found. RegisterLights lends the scene's lights to a render context by address, and the
 * destructor takes them back. The Find methods search the drawing instances by name.
 */
#include "render3d/3DScene.h"

#include "assets3d/CollisionTree.h"
#include "assets3d/DbScene.h"
#include "core/Core.h"
#include "graphics/Matrix.h"
#include "host/FloatConvert.h"
#include "platform/Trace.h"
#include "render3d/3DRenderer.h"
#include "render3d/Texture.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_map>
#include <unordered_set>

namespace
{
// The default camera's field of view: 76 degrees.
constexpr float kDefaultFieldOfView = 3.14159265358979f * 0.42222222f;
constexpr float kDefaultNearPlane = 5.0f;
constexpr float kDefaultFarPlane = 50000.0f;

// Clears bits 28 to 30 of a material record's flags.
constexpr u32 kMaterialFlagMask = 0x8fffffff;

// Drops the pointers that fall in the half-open range from first to last, judged by address
// without reading the lights. The remaining lights keep their order.
void ErasePointers(std::vector<C3DLight*>& list, const C3DLight* first, const C3DLight* last)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](C3DLight* p) { return p >= first && p < last; }),
               list.end());
}
} // namespace

void FillMaterial(const CDbMaterial& record, CMaterial& material, std::map<std::string, CNamedSurface>& textures)
{
    material.name = record.Name();
    // Record colours 0 to 3 are the material's third, first, fourth and second.
    material.colours[2] = ColorARGBToC3DColor(record.colours[0].value);
    material.colours[0] = ColorARGBToC3DColor(record.colours[1].value);
    material.colours[3] = ColorARGBToC3DColor(record.colours[2].value);
    material.colours[1] = ColorARGBToC3DColor(record.colours[3].value);
    const float opacity = 1.0f - record.transparency;
    // Replaces the alpha that the colour conversion just stored, so it has to follow the
    // assignment of colours[0].
    material.colours[0].a = opacity;
    // Example: transparency 0.25 gives opacity 0.75, and 0.75 × 127.5 = 95.625 is cut to level 95.
    // Full opacity gives 127.5, cut to 127.
    material.alphaLevel = u32(TruncateToInt32(double(opacity * 127.5f)));
    material.floats[0] = record.firstFloat;
    material.floats[1] = record.lastFloat;
    material.flags = record.flags & kMaterialFlagMask;
    // The material borrows the record's address, so the texture entry must exist before this runs
    // and must stay in the map as long as the material is used.
    const auto texture = textures.find(record.TextureName());
    material.texture = texture != textures.end() ? &texture->second : nullptr;
}

void BuildRenderMesh(const CDbMesh& source, C3DRenderMesh& target, std::map<std::string, CMaterial>& materials,
                     u32 mode)
{
    BuildCollisionMesh(&source, &target, mode);
    for (const std::string& name : source.materialNames)
    {
        const auto material = materials.find(name);
        // A name without a material still takes a slot, as null; leaving it out would shift the
        // later slots away from the order of the source's names.
        target.materialSlots.push_back(material != materials.end() ? &material->second : nullptr);
    }
}

C3DScene::C3DScene(const char* sceneFileName, C3DRenderer* owner_)
    : owner(owner_), fileName(sceneFileName ? sceneFileName : "")
{
}

// Contexts may still hold addresses of elements of the lights vector, so these are withdrawn
// before the vector is destroyed.
C3DScene::~C3DScene() { UnregisterLights(); }

void C3DScene::UnregisterLights()
{
    if (!owner || lights.empty())
        return;
    // The lights sit side by side in one vector, so its address range is enough to tell this
    // scene's lights from those of others.
    const C3DLight* first = lights.data();
    const C3DLight* last = first + lights.size();
    // Both contexts are cleaned because RegisterLights picks one by the display setting of that
    // moment, which may have changed since, leaving lights in either or both.
    ErasePointers(owner->hwContext.lights, first, last);
    ErasePointers(owner->swContext.lights, first, last);
}

bool C3DScene::LoadScene()
{
    CFileManager& files = CCore::GetInstance()->m_FileManager;
    std::istream* stream = files.OpenStream(fileName.c_str(), std::ios_base::in | std::ios_base::binary);
    if (!stream)
        return false;

    // The parsed file is local to this call.
    CDbScene scene;
    try
    {
        scene.Read(*stream);
    }
    catch (const std::exception& e)
    {
        DebugTrace("Erreur( C3DScene \\ LoadScene ) : %s : %s !", fileName.c_str(), e.what());
        files.CloseStream(stream);
        return false;
    }

    // A mesh the builder cannot work on fails the whole file, before any
    // map is touched.
    for (const auto& [key, mesh] : scene.meshes)
        if (const char* fault = CheckDbMesh(mesh))
        {
            DebugTrace("Erreur( C3DScene \\ LoadScene ) : %s : maillage %s incoherent (%s) !", fileName.c_str(),
                       key.c_str(), fault);
            files.CloseStream(stream);
            return false;
        }

    // Textures: one record per distinct texture file name, loaded once.
    for (const auto& [key, material] : scene.materials)
    {
        const std::string& texture = material.TextureName();
        if (texture.empty())
            continue;
        // The map is the renderer's, so a texture that an earlier scene loaded is reused as well,
        // not just one repeated within this file.
        const auto [entry, created] = owner->textures.try_emplace(texture);
        if (created)
        {
            // RestoreDeviceObjects reloads the texture from this name after a display change.
            entry->second.m_Name = texture;
            LoadTexture(texture, entry->second.m_Surface.m_Surface);
        }
    }
    // Materials, by each record's own name; the first of a name wins.
    for (const auto& [key, record] : scene.materials)
    {
        // The rule holds across scenes too: if a loaded scene already brought a material of this
        // name, this file's colours and flags for it are ignored.
        const auto [entry, created] = owner->materials.try_emplace(record.Name());
        if (created)
            FillMaterial(record, entry->second, owner->textures);
    }
    // Render meshes, likewise by the record's own name.
    for (const auto& [key, mesh] : scene.meshes)
    {
        const auto [entry, created] = owner->meshes.try_emplace(mesh.name);
        if (created)
            BuildRenderMesh(mesh, entry->second, owner->materials, kMeshBuildDrawing);
    }
    BuildCollisionMeshes(scene, owner->collisionMeshes);

    // The same hierarchy is walked twice against different mesh maps. Creation does not depend on
    // whether a mesh is found, so from empty lists both end up with the same nodes in the same
    // order.
    BuildInstances(scene, owner->meshes, drawInstances);
    BuildInstances(scene, owner->collisionMeshes, collisionInstances);

    files.CloseStream(stream);

    BuildCameras(scene);
    BuildLights(scene);
    return true;
}

void C3DScene::BuildCollisionMeshes(const CDbScene& scene, std::map<std::string, C3DCollisionMesh>& collisionMeshes)
{
    for (const auto& [key, mesh] : scene.meshes)
    {
        // A mesh already held is skipped along with its tree, so scenes sharing a mesh name build
        // that tree once.
        const auto [entry, created] = collisionMeshes.try_emplace(mesh.name);
        if (!created)
            continue;
        DebugTrace("Building collision mesh: %s", mesh.name.c_str());
        BuildCollisionMesh(&mesh, &entry->second, kMeshBuildCollision | kMeshBuildDrawing);
        BuildCollisionTree(&mesh, &entry->second.tree, 1);
    }
}

// The hierarchy walk: top-level records (empty parent name) in key order,
// each followed depth first by its children in key order. A child goes
// under the first instance of its parent's name. Records whose parent is
// never visited are never created. Three guards keep hostile files finite:
// an empty-named record has no children (every top-level record would be its
// child), a record already on the current parent chain is not added below
// itself, and the list stops at kMaxInstances.
template <class Map>
void C3DScene::BuildInstances(const CDbScene& scene, Map& meshes, C3DInstanceList& list)
{
    // Children of each parent name, in key order.
    std::unordered_map<std::string, std::vector<const CDbNode*>> children;
    // Groups the nodes by parent in one pass, so the walk below need not search the whole
    // hierarchy for each node's children. The pointers lead into the parsed scene, which must
    // outlive the walk.
    for (const auto& [key, node] : scene.hierarchy)
        children[node.parentName].push_back(&node);
    const auto tops = children.find(std::string());
    if (tops == children.end())
        return;
    // Gives childrenOf something to return by reference for a node without children.
    static const std::vector<const CDbNode*> kNone;

    std::unordered_map<std::string, C3DFrame*> firstByName;
    bool cut = false;
    // Adds one instance for a node, or returns false at the limit; both callers then leave the
    // function, keeping the instances made so far.
    auto create = [&](const CDbNode& node) {
        if (list.instances.size() >= kMaxInstances)
        {
            if (!cut)
                DebugTrace("Erreur( C3DScene \\ LoadScene ) : %s : plus de %zu instances, hierarchie coupee !",
                           fileName.c_str(), kMaxInstances);
            cut = true;
            return false;
        }
        C3DFrame* parent = &list.root;
        // The parent is looked up by name, not by position in the walk. With two top nodes named A
        // and one child B of A, B is created twice, once per A, and both copies hang under the
        // first A's frame.
        if (!node.parentName.empty())
            if (const auto p = firstByName.find(node.parentName); p != firstByName.end())
                parent = p->second;
        // The rotation goes through a matrix and back.
        const C3DMatrix matrix(&node.rotation);
        const CQuaternion rotation(matrix);
        // The instances live in a std::list, so later additions do not move them and the frame
        // addresses kept in firstByName and used as parents stay valid.
        C3DMeshInstance& instance = list.instances.emplace_back(parent, &node.position, &rotation, &node.scale);
        instance.name = node.name;
        instance.flags = node.flags;
        const auto mesh = meshes.find(node.meshName);
        // An unknown mesh name leaves a null mesh, but the instance is still made so that its
        // children have a frame to hang from.
        instance.mesh = mesh != meshes.end() ? &mesh->second : nullptr;
        firstByName.try_emplace(node.name, &instance.frame);
        return true;
    };
    auto childrenOf = [&](const CDbNode& node) -> const std::vector<const CDbNode*>& {
        if (node.name.empty())
            return kNone;
        const auto c = children.find(node.name);
        return c != children.end() ? c->second : kNone;
    };

    // One step of the walk: a node, its children and the index of the next child to visit. Keeping
    // these in a vector instead of recursing means a deep hierarchy does not use up the call
    // stack.
    struct CLevel
    {
        const CDbNode* node;
        const std::vector<const CDbNode*>* children;
        std::size_t next;
    };
    std::vector<CLevel> chain;
    std::unordered_set<const CDbNode*> onChain;
    for (const CDbNode* top : tops->second)
    {
        if (!create(*top))
            return;
        chain.push_back({top, &childrenOf(*top), 0});
        onChain.insert(top);
        while (!chain.empty())
        {
            // This reference ends with the next push or pop on the chain, so its node is read
            // before the pop and its index advanced before the push.
            CLevel& level = chain.back();
            if (level.next == level.children->size())
            {
                // Leaving the chain makes the node available again, so it can be created once more
                // under another branch; only repetition below itself is blocked.
                onChain.erase(level.node);
                chain.pop_back();
                continue;
            }
            const CDbNode* child = (*level.children)[level.next++];
            // Example: top node A has child B, and B has a child also named A. That second A lists
            // B again, but B is still on the chain, so the walk stops at three instances.
            if (onChain.count(child))
                continue;
            if (!create(*child))
                return;
            chain.push_back({child, &childrenOf(*child), 0});
            onChain.insert(child);
        }
    }
}

void C3DScene::BuildCameras(const CDbScene& scene)
{
    const CCore* core = CCore::GetInstance();
    const int width = core->m_ScreenWidth;
    const int height = core->m_ScreenHeight;
    C3DCamera local;
    local.name = "Default";
    // At 640 by 480 the centre is 320, 240 and the clip rectangle below runs from 0, 0 to 639,
    // 479.
    const float centre[2] = {float(width) * 0.5f, float(height) * 0.5f};
    local.SetProjectionCenter(centre);
    const CRect clip(0, 0, width - 1, height - 1);
    local.SetClipRect(&clip);
    local.SetFieldOfView(kDefaultFieldOfView, width, height, width, height);
    local.SetNearPlane(kDefaultNearPlane);
    local.SetFarPlane(kDefaultFarPlane);

    cameras.reserve(scene.cameras.size() + 1);
    // The default camera takes index 0 and the file's cameras follow it, so the list is never
    // empty, even for a file without cameras.
    cameras.push_back(local);
    for (const auto& [key, record] : scene.cameras)
    {
        // The records are applied to the same local object, so whatever SetFromRecord leaves alone
        // carries over from the camera before, and at first from the default.
        C3DCamera::SetFromRecord(&record, &local);
        cameras.push_back(local);
    }
    // The scene starts on a copy of the default camera, not on one from the file.
    camera = cameras.empty() ? local : cameras[0];
}

void C3DScene::BuildLights(const CDbScene& scene)
{
    C3DLight local;
    local.type = kLightKindOmni;
    local.colour0 = C3DColor(100.0f, 100.0f, 100.0f, 255.0f).Scale(kByteToUnit);
    local.colour1 = C3DColor(1.0f, 1.0f, 1.0f, 1.0f);
    local.colour2 = ColorARGBToC3DColor(0x00ffffff);
    local.range0 = 1.0f;
    local.range1 = 0.0f;
    local.range2 = 0.000001f;
    local.angle = 1.0f;
    // Kept in step with angle: the cosine of 1 radian, about 0.54.
    local.cosAngle = std::cos(1.0f);
    local.factor = 4.0f;
    local.name = "Omni";

    lights.reserve(scene.lights.size());
    for (const auto& [key, record] : scene.lights)
    {
        // As with the cameras, one local object is reused from record to record. Unlike them, the
        // default itself is not stored, so a file without lights gives an empty list.
        C3DLight::Set(&record, &local);
        lights.push_back(local);
    }
}

// Lends the lights to the current path's context by address, so the lights vector must not grow or
// be replaced while they are registered. Repeated calls add nothing twice, and lights dropped by
// ClearLights can be registered again.
void C3DScene::RegisterLights()
{
    C3DRenderContext& context = C3DRenderer::UseHardware() ? owner->hwContext : owner->swContext;
    for (C3DLight& light : lights)
        if (std::find(context.lights.begin(), context.lights.end(), &light) == context.lights.end())
            context.AddLight(&light);
}

namespace
{
// Returns the first match in creation order, which is the depth-first order of the hierarchy. The
// mesh test is part of the match, so when a node with a mesh and one without share a name,
// withMesh decides which is found.
C3DMeshInstance* FindInstance(std::list<C3DMeshInstance>& instances, const char* name, bool withMesh)
{
    const std::string wanted = name ? name : "";
    for (C3DMeshInstance& instance : instances)
        if (instance.name == wanted && (instance.mesh != nullptr) == withMesh)
            return &instance;
    return nullptr;
}
} // namespace

C3DMeshInstance* C3DScene::FindMeshInstance(const char* name) { return FindInstance(drawInstances.instances, name, true); }

// Also finds nodes that did name a mesh when that name was not in the mesh map at load time, since
// they too hold a null mesh.
C3DMeshInstance* C3DScene::FindEmptyInstance(const char* name)
{
    return FindInstance(drawInstances.instances, name, false);
}
