#pragma once
// The mesh of a glTF 2.0 file whose faces name vertices it does not have:
// the scene library drops such faces and says only that some were dropped,
// so the import reads the file's own indexes to name the mesh.
#include <functional>
#include <optional>
#include <string>

// Reads a file a glTF names by its URI (a buffer beside it), or nullopt.
using GltfFileReader = std::function<std::optional<std::string>(const std::string& uri)>;

// The first mesh of the glTF (a .gltf's text or a .glb's bytes) with an
// index past the positions of its primitive: the mesh's name, or "N (no
// name)" for the mesh of index N without one. Empty when none is found
// (nor can be: a file this does not follow, a buffer it cannot read).
std::string GltfMeshOfIndexOutOfRange(const std::string& file, const GltfFileReader& read);

// What makes the glTF's JSON (a .gltf's text, a .glb's JSON chunk) no JSON
// the file can be read from: "line N: CAUSE" (after "the JSON chunk: " for
// a .glb), or "" when it reads. The scene library says only that no reader
// takes such a file.
std::string GltfJsonFault(const std::string& file);
