// The ten Pentium II set-ups and their row walkers: the MMX attribute sets
// with the Pentium II side decisions, the depth-only set-up of both
// depth-only rows and the shadow set-up.
#include "raster/ClassFrame.h"
#include "raster/ClassRoutines.h"

using namespace ClassFrame;

namespace
{
// Both base masks already carry kPentiumII, so the rows built from them add just their own
// attributes.
constexpr u32 kLinear = kTexture | kPentiumII;
constexpr u32 kFastPerspective = kTexture | kPerspective | kPentiumII;
} // namespace

// Every set-up is paired with the walker under it, and the two take the same mask. A flag added to
// one has to be added to the other, or the walker would be instantiated for a different attribute
// set than the one prepared.
void SetupLinearII() { Setup<kLinear>(); }
void RowWalkerLinearII() { Walk<kLinear>(); }
void SetupFastPerspectiveII() { Setup<kFastPerspective>(); }
void RowWalkerFastPerspectiveII() { Walk<kFastPerspective>(); }
void SetupLinearGouraudmonoII() { Setup<kLinear | kIntensity>(); }
void RowWalkerLinearGouraudmonoII() { Walk<kLinear | kIntensity>(); }
void SetupFastPerspectiveGouraudmonoII() { Setup<kFastPerspective | kIntensity>(); }
void RowWalkerFastPerspectiveGouraudmonoII() { Walk<kFastPerspective | kIntensity>(); }
// kDepth is combined with the texture masks here, giving each of the four texture rows above a
// depth counterpart.
void SetupZi32LinearII() { Setup<kDepth | kLinear>(); }
void RowWalkerZi32LinearII() { Walk<kDepth | kLinear>(); }
void SetupZi32FastPerspectiveII() { Setup<kDepth | kFastPerspective>(); }
void RowWalkerZi32FastPerspectiveII() { Walk<kDepth | kFastPerspective>(); }
void SetupZi32LinearGouraudmonoII() { Setup<kDepth | kLinear | kIntensity>(); }
void RowWalkerZi32LinearGouraudmonoII() { Walk<kDepth | kLinear | kIntensity>(); }
void SetupZi32FastPerspectiveGouraudmonoII() { Setup<kDepth | kFastPerspective | kIntensity>(); }
void RowWalkerZi32FastPerspectiveGouraudmonoII() { Walk<kDepth | kFastPerspective | kIntensity>(); }
// The depth-only and shadow rows start from neither base mask, so they name kPentiumII themselves.
void SetupZi32bII() { Setup<kDepthOnly | kPentiumII>(); }
void RowWalkerZi32bII() { Walk<kDepthOnly | kPentiumII>(); }
void SetupShadowFlatII() { Setup<kShadow | kPentiumII>(); }
void RowWalkerShadowFlatII() { Walk<kShadow | kPentiumII>(); }
