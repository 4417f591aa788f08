// The set-ups and scan loops of the 3DNow! rows, one pair per kind.
#include "raster/k63d/Frame.h"
#include "raster/k63d/Routines.h"

namespace K63D
{
namespace
{
// Each mask is a compile-time argument that serves two pairs below, once as it stands and once
// with kDepth ORed in.
constexpr u32 kLinear = kTexture;
constexpr u32 kGouraud = kTexture | kIntensity;
constexpr u32 kPersp = kTexture | kPerspective;
constexpr u32 kPerspGouraud = kTexture | kPerspective | kIntensity;
} // namespace

// The set-up reaches its scan loop through RasterState.scan, so the compiler can't check the
// pairing: give both halves the same mask.
void SetupLinearK63D() { Setup<kLinear>(); }
void ScanLinearK63D() { Scan<kLinear>(); }
void SetupGouraudK63D() { Setup<kGouraud>(); }
void ScanGouraudK63D() { Scan<kGouraud>(); }
void SetupPerspectiveK63D() { Setup<kPersp>(); }
void ScanPerspectiveK63D() { Scan<kPersp>(); }
void SetupPerspectiveGouraudK63D() { Setup<kPerspGouraud>(); }
void ScanPerspectiveGouraudK63D() { Scan<kPerspGouraud>(); }
void SetupLinearDepthK63D() { Setup<kLinear | kDepth>(); }
void ScanLinearDepthK63D() { Scan<kLinear | kDepth>(); }
void SetupGouraudDepthK63D() { Setup<kGouraud | kDepth>(); }
void ScanGouraudDepthK63D() { Scan<kGouraud | kDepth>(); }
void SetupPerspectiveDepthK63D() { Setup<kPersp | kDepth>(); }
void ScanPerspectiveDepthK63D() { Scan<kPersp | kDepth>(); }
void SetupPerspectiveGouraudDepthK63D() { Setup<kPerspGouraud | kDepth>(); }
void ScanPerspectiveGouraudDepthK63D() { Scan<kPerspGouraud | kDepth>(); }
// ShadowFlatK63D starts each line from shadowRowA, shadowRowB and shadowRowC, which this scan loop
// must keep current.
void SetupShadowK63D() { Setup<kShadow>(); }
void ScanShadowK63D() { Scan<kShadow>(); }
// The depth-only spans start from the left edge's x and q with dwdx, then step by dqdxFixed.
void SetupDepthOnlyK63D() { Setup<kDepthOnly>(); }
void ScanDepthOnlyK63D() { Scan<kDepthOnly>(); }
} // namespace K63D
