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
//     tcb-position-key T X Y Z TENSION CONTINUITY BIAS     a TCB spline key;
//     tcb-rotation-key T X Y Z W TENSION CONTINUITY BIAS   the tangents are
//     tcb-scale-key T X Y Z TENSION CONTINUITY BIAS        computed from the keys
//                                  (an animation has spline keys or tcb keys, not both)
//   material NAME                  a material
//     texture FILE                 its texture file name (its third string)
//     string I TEXT...             its string I, 1 to 6 (string 0 is its name)
//     ambient / diffuse / emissive / specular 0xAARRGGBB   its four colours
//     power P                      its first float (the specular power)
//     transparency T               0 opaque (default 0)
//     flags WORD...                tile clamp mirror opacity additive substractive
//                                  mipmap, or numbers; ORed
//     last F                       its last float (default 1)
//   light NAME                     a light
//     second-name NAME
//     position X Y Z / rotation X Y Z W    world space
//     ambient / diffuse / third 0xAARRGGBB
//     floats F1 F2 F3 F4 F5        ranges or attenuation, angle (radians),
//                                  diffuse intensity
//     flags WORD...                ambient directional point spot constant
//                                  linear quadratic ranges, or numbers; ORed
//   base FILE.db                   before every record: the scene to add to,
//                                  named from the source's folder; a record of
//                                  a name the base holds replaces it
//
// Keys are kept in the order written; names are unique within a section.
#include "assets3d/DbScene.h"

#include <istream>
#include <string>

// Builds the scene from a source; false with a message naming the line on a
// bad source (an unknown statement, a property outside its record, a bad
// number or count of values, a repeated name).
// `folder` is where base files are found.
bool BuildDbScene(std::istream& source, CDbScene& scene, std::string& error, const std::string& folder = "");
