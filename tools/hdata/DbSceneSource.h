#pragma once
// The text source of a .db scene for `hdata db-build`: decor frames, cameras
// and animation tracks, one statement a line; '#' starts a comment, blank
// lines are skipped, words are separated by spaces or tabs. A record
// statement starts a record, the indented property lines after it fill it:
//
//   environnement KEY VALUE...     a free name/value pair of the scene
//   frame NAME                     a Hierarchy node (a decor frame)
//     position X Y Z               local position (default 0 0 0)
//     rotation X Y Z W             local rotation quaternion (default 0 0 0 1)
//     scale S                      uniform scale (default 1)
//     parent NAME                  parent node (default none)
//     mesh NAME                    mesh drawn at the node (default none)
//   camera NAME                    a camera
//     position X Y Z / rotation X Y Z W    world space
//     fov RADIANS                  full horizontal angle (default 1)
//     near N / far N               planes (default 1 and 32000)
//   animation NAME                 an animation
//     frames N                     length in frames
//     target NAME                  the node it moves
//     position-key T X Y Z         linear position key at frame T
//     rotation-key T X Y Z W       linear rotation key
//     scale-key T X Y Z            linear scale key
//     spline-position-key T X Y Z IX IY IZ OX OY OZ       with its tangents
//     spline-rotation-key T X Y Z W IX IY IZ IW OX OY OZ OW  with its controls
//     event T TEXT...              a timed text
//
// Keys are kept in the order written; names are unique within a section.
#include "assets3d/DbScene.h"

#include <istream>
#include <string>

// Builds the scene from a source; false with a message naming the line on a
// bad source (an unknown statement, a property outside its record, a bad
// number or count of values, a repeated name).
bool BuildDbScene(std::istream& source, CDbScene& scene, std::string& error);
