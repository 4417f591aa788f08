#pragma once
// hdata db-import IN OUT.db: a 3D scene of another tool (Wavefront OBJ with
// its MTL, glTF 2.0 (and 1.0) as .gltf or .glb, told by the name's
// extension in any case; another file is refused with one line, and the
// scene library's readers of other formats are not used) as a .db scene,
// through the engine's writer, then upgraded to the newest form.
//
// What comes over:
// - Space: the engine's is y-down with +z into the view; positions, normals
//   and directions (x, y, z) become (x, -y, -z), a half turn about x, so the
//   faces keep their winding. Texture v is measured from the picture's top
//   row (v' = 1 - v).
// - Nodes: one Hierarchy entry per node of the scene (the root included),
//   keyed by the node's name made unique, with its local position, rotation
//   and uniform scale; its meshes (all of them, one .db mesh per node) under
//   the same key, faces triangulated and grouped by material, corner
//   normals (smooth ones made when the file has none), the first colour set
//   and up to three texture-coordinate sets per corner, an axis-aligned box.
//   A node's meshes beyond one .db mesh's limits (65535 vertices, 21845
//   faces, 255 materials) are stored in pieces within them instead: whole
//   materials in order while they fit together, a material too large for
//   one piece cut into runs of faces in their order, each piece holding only
//   the vertices its faces use. Piece N (from 1) is a child node KEY.partN
//   (made unique) of the node, at its place (no turn, scale 1), holding the
//   mesh of the same key; the node itself then holds no mesh.
// - Materials: keyed by their names in safe characters (letters, digits,
//   '_', '-', '.'); the diffuse picture (PNG or JPEG, a file below IN's
//   folder or embedded) written as KEY.tga beside OUT, at its own size
//   (KEY_N.tga, N from 2, when another picture has that name in another
//   case: the engine finds pictures in any case); colours ambient, diffuse,
//   emissive, specular; the specular power; transparency 1 - opacity; the
//   wrap mode as tile, clamp or mirror; mipmap with a picture; opacity for
//   alpha masks.
// - Cameras: world position and rotation (+z the view), field of view twice
//   the scene library's half angle, near and far planes.
// - Lights: directional 0x2, point 0x8, spot 0x10 (fourth float the outer
//   cone angle as the library gives it), ambient 0x1; +z (the file's -z)
//   along the light; attenuation constant, linear, quadratic in the first
//   three floats with flags 0x600; a colour brighter than 1 is scaled down
//   and its scale kept in the fifth float (1 otherwise).
// What does not, one line on the error stream each, the import going on
// (a picture that does not decode whole, a CMYK JPEG among them, and an OBJ
// material file that is not there leave their materials without texture):
// animations, skins, morphs, points, lines, area lights, non-uniform scale
// (the mean is kept), textures that are not PNG or JPEG or whose names are
// absolute or climb out with "..".
//
// Those lines come once the import has succeeded. Refused, with one line,
// result 1 and nothing written: a file the scene library cannot read or
// dies reading (an OBJ vertex line of a count of numbers it misreads is
// named by its line), faces whose vertex indexes are out of range (the
// library would drop them), a hierarchy of more than kMaxImportDepth levels
// (the root is level 1), and a value that is not a finite number (NaN or
// infinite) in a position, normal, texture coordinate, placement (as
// decomposed and written), specular power or opacity that would be written.
//
// The scene library reads only files below IN's folder, in a child process
// (its crash on a damaged file is that process's death, reported as a
// failed import) whose memory is capped at 4 GiB of address space (a
// hostile file then fails), on a thread whose stack holds the library's
// recursion over what the import takes; under a memory limit too low for
// that stack a smaller one is taken, with the hierarchy's cap lowered to
// match, and a note says both. The child writes the scene and its pictures
// into a private folder beside OUT; they are moved into place once it has
// succeeded. OUT naming a folder is refused before anything is written. A
// SIGTERM or SIGINT meanwhile ends the child, removes the folder and then
// takes its course; SIGCHLD has its default action while the child runs.
#include <ostream>
#include <string>

struct aiScene;

constexpr unsigned kMaxImportDepth = 4096;

int ImportDbScene(const std::string& inPath, const std::string& outPath, std::ostream& err);

// The conversion alone, in this process, of a scene the library has read
// from inPath with the import's post-processing steps (DbImportReadSteps):
// everything ImportDbScene does after the library's read, the refusals
// included, writing OUT and its pictures directly. For the fuzz target
// that feeds the conversion.
int ConvertDbScene(const aiScene* scene, const std::string& inPath, const std::string& outPath, std::ostream& err);
unsigned DbImportReadSteps();
