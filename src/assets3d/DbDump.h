#pragma once
// The scene text dump: a summary of a scene for people, in this layout
// (each line ends with a line feed and a flush; SEP is a line feed, 80
// hyphens and a line feed):
//
//   SEP "Environnement :" LF LF
//   ".db version : " version LF LF
//   key " : " value LF                        per environment entry
//   SEP "Materials :" LF LF                   when there are materials:
//   key " : " texture " " words transparency LF
//       words: "tile " "clamp " "mirror " "opacity " "additive "
//       "substractive " "mipmap ", for the flag bits set, in this order
//   SEP "Meshes :" LF LF                      when there are meshes:
//   key " : " V " vertices, " F " faces" LF, then LF and the signed totals
//   SEP "Hierarchy :" LF LF                   when there are nodes:
//   "  " per depth, key " : " mesh [" (s) "] " : " fourth name " " LF
//       each node followed by its children (the nodes whose parent name
//       is its name field), siblings in key order
//   SEP "Animations :" LF LF                  when there are animations:
//   key " : " frames " frames, " R " r, " P " p, " S " s, " M " m" LF
//       R, P, S from the TCB tracks when any of them holds keys, else from
//       the plain tracks
//   SEP "Cameras :" LF LF, key LF             when there are cameras
//   SEP "Lights :" LF LF                      when there are lights:
//   key " - a : " r g b a " - d : " r g b a " - s : 64" LF
//
// Numbers go through the stream's own insertion operators: its formatting
// flags are used as they stand and left unchanged.
#include "assets3d/DbScene.h"

#include <cstddef>
#include <ostream>
#include <string>

std::ostream& operator<<(std::ostream& out, const CDbScene& scene);

// The most hierarchy lines one dump prints, as many as the scene set-up
// makes instances; past them one line says the hierarchy was cut.
constexpr std::size_t kMaxDumpedNodes = 65536;
// The most entries one dump looks at, printed or left out: a hostile file
// of many same-named entries below same-named parents would otherwise make
// each printed entry look at every one of them again. A forest looks at
// each entry once, so it never meets this bound before kMaxDumpedNodes.
constexpr std::size_t kMaxDumpedVisits = 16 * kMaxDumpedNodes;
// The most bytes the hierarchy's lines take: a deep chain indents each line
// two spaces a level, and long names repeat on every path through them.
constexpr std::size_t kMaxDumpedBytes = std::size_t(64) << 20;

// One line per Hierarchy entry whose parent name is `parentName`, each
// followed by its own subtree one level deeper. An entry whose name field is
// the name of one of the entries printed above it is left out, so a loop of
// parent names prints each entry once on a path; a forest prints whole.
// At most kMaxDumpedNodes lines, then "(the hierarchy is cut here: more
// than 65536 lines)"; or, once kMaxDumpedVisits entries have been looked at,
// "(the hierarchy is cut here: more than 1048576 entries looked at)"; or,
// before a line that would take them past kMaxDumpedBytes, "(the hierarchy
// is cut here: more than 67108864 bytes)".
// Written line by line as the walk goes.
void DumpDbHierarchy(std::ostream& out, const CDbScene& scene, const std::string& parentName, i32 depth);
