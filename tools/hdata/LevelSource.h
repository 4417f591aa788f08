#pragma once
// The JSON form of a level file, shared by `hdata level-build` (which reads
// it) and `hdata level-dump` (which writes it, from what the engine read):
//
//   {"name": LEVEL, "decors": [DECOR...]}
//   DECOR: {"name", "frames" (base name of the decor's .db file),
//           "ambiance": [SOUND...], "scenes": [SCENE...]}
//   SCENE: {"name", "type" (0 panorama, 1 no ambiance, 2 camera; the
//           engine draws a scene of type 0, whose first item is its
//           panorama, or of type 2, a fixed view's scene or one seen through
//           the decor's camera, and none of type 1; level-build refuses
//           any other type),
//           "script" (file, "" for none), "volume",
//           "ambiance": [SOUND...] (absent for type 1), "items": [ITEM...]}
//   SOUND: {"name", "volume", "panning", "pitch", "probability" (percent),
//           "delay" (seconds)}
//   ITEM:  {"kind" (the class name the loaders know, such as "CZoneItem"),
//           "name", "recordLength", then the record: "record" as hex digits,
//           or its fields by name once the kind's loader can describe them;
//           an item of a kind no loader knows is dumped as
//           {"kind", "name", "skipped": true}}
//   Fields by name, as level-dump shows them; level-build takes them when no
//   "record" is given:
//     "CWarpItem": "itemName" (the name the item takes), "panorama" (its
//         panorama file);
//     "CFixedViewItem": "itemName", "picture" (its picture file), "kept";
//     "CViewItem": "itemName", "rotation" [X, Y, Z, W], "position" [X, Y, Z],
//         "fieldOfView";
//     "CZoneItem": "itemName", "quad" (four corners [X, Y, Z] in the view's
//         space), "decor", "scene", "view" (where a click leads: a decor
//         of this level and one of its scenes, spelt exactly as the engine
//         compares them; both empty for a zone that only notifies the
//         scene's script; the scene "unknow" is the isolated zone's mark),
//         "travel" (0 or 1), and with travel 1 "travelVideo" and
//         "travelView";
//     "CSpwItem": "itemName", "picture" (a .spw sprite world or a .spr
//         sprite), "interactive", "behaviour", "animations" (each with
//         "name", "default", "start", "loop", "end", the frame ranges
//         "startFirst" .. "endLast", "loopCount" (-1 endless), the three
//         "notify" flags, "sounds" {"volume", "pitch", "chance",
//         "minDistance", "maxDistance", "interval", "names"} and
//         "transitions" [{"target", "probability", "interval"}]) and
//         "defaultAnimation" (one of "animations" by its exact name, or ""
//         for none until a script plays one). In a fixed view, zone quads
//         are in screen pixels (z unused).
//
// Keys are written in this order; level-build takes them in any order,
// ignores "skipped", and checks "recordLength" against the record when both
// are given. It refuses what the game would drop or ignore: a field that is
// none of the above (the travel fields of a zone without travel, named
// fields beside a "record"), a zone or a sprite before its scene's
// CWarpItem or CFixedViewItem (the game builds neither without one), a
// second item of one item name in a scene or a second view of one name
// (the game reaches one of them only), a second scene of one name in a
// decor or decor of one name in the level, a
// scene "volume" above 100, and sound volumes outside 0 to 100, panning
// outside -100 to 100 and pitch outside -5 to 5 semitones.
#include "hdata/Json.h"
#include "host/Types.h"

#include <string>
#include <vector>

// The level file of a source; false with a message naming the place.
bool BuildLevel(const JsonValue& source, std::vector<u8>& file, std::string& error);
