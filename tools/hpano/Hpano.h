#pragma once
// The hpano commands, callable in-process:
//   hpano pack OUT.jp6 FACE0.jpg FACE1.jpg FACE2.jpg FACE3.jpg FACE4.jpg FACE5.jpg
//       a version 0x20001 panorama of six JPEG faces, given in cube-face
//       order (0 the plane z = +10, 1 z = -10, 2 y = -10, 3 y = +10,
//       4 x = -10, 5 x = +10), all square and of one size; written through
//       the engine's panorama writer to a temporary file renamed into place.
//   hpano unpack IN.jp6 OUTDIR
//       each face decoded by the engine's loader into OUTDIR/face0.ppm ...
//       face5.ppm, the k-th face read being cube face k.
//   hpano info IN.jp6
//       the version, the face size, and per cube face its file position,
//       offset, size and flags.
//   hpano render IN.jp6 OUT.png --size WxH --yaw DEG --pitch DEG --fov DEG [--renderer NAME]
//       one frame through the software path's warp renderers (HpanoRender.h).
// Returns the exit code: 0 done, 1 failed (one line says why), 2 bad usage.
#include <ostream>

int RunHpano(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
