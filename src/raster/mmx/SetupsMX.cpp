// The nine MMX set-ups and their row walkers, one instance of the class
// frame per interpolated attribute set.
#include "raster/ClassFrame.h"
#include "raster/ClassRoutines.h"

using namespace ClassFrame;

namespace
{
// Gives each attribute set a pair of functions, one set-up and one row walker, both made from the
// same mask so that the two agree on what is interpolated. A linear row has no bit of its own: it
// is kTexture without kPerspective. Depth and intensity are joined to either mask with the |
// operator.
constexpr u32 kLinear = kTexture;
constexpr u32 kFastPerspective = kTexture | kPerspective;
} // namespace

void SetupLinearMX() { Setup<kLinear>(); }
void RowWalkerLinearMX() { Walk<kLinear>(); }
void SetupFastPerspectiveMX() { Setup<kFastPerspective>(); }
void RowWalkerFastPerspectiveMX() { Walk<kFastPerspective>(); }
void SetupLinearGouraudmonoMX() { Setup<kLinear | kIntensity>(); }
void RowWalkerLinearGouraudmonoMX() { Walk<kLinear | kIntensity>(); }
void SetupFastPerspectiveGouraudmonoMX() { Setup<kFastPerspective | kIntensity>(); }
void RowWalkerFastPerspectiveGouraudmonoMX() { Walk<kFastPerspective | kIntensity>(); }
void SetupZi32LinearMX() { Setup<kDepth | kLinear>(); }
void RowWalkerZi32LinearMX() { Walk<kDepth | kLinear>(); }
void SetupZi32FastPerspectiveMX() { Setup<kDepth | kFastPerspective>(); }
void RowWalkerZi32FastPerspectiveMX() { Walk<kDepth | kFastPerspective>(); }
void SetupZi32LinearGouraudmonoMX() { Setup<kDepth | kLinear | kIntensity>(); }
void RowWalkerZi32LinearGouraudmonoMX() { Walk<kDepth | kLinear | kIntensity>(); }
void SetupZi32FastPerspectiveGouraudmonoMX() { Setup<kDepth | kFastPerspective | kIntensity>(); }
void RowWalkerZi32FastPerspectiveGouraudmonoMX() { Walk<kDepth | kFastPerspective | kIntensity>(); }
// This pair passes kDepthOnly by itself; the texture, perspective and intensity constants are not
// joined to it here.
void SetupZi32b15MX() { Setup<kDepthOnly>(); }
void RowWalkerZi32b15MX() { Walk<kDepthOnly>(); }
