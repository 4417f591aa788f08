// Oriented-box fitting on any points: up to 64 of them, three raw floats
// each (so NaN, infinities, huge and coincident values), through the
// triangulation, the covariance and the eigenvectors. Two fittings of the
// same points must agree bit for bit.
#include "SeedCheck.h"
#include "graphics/BoxFitting.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kPointBytes = 3 * sizeof(float);
    const size_t count = std::min<size_t>(size / kPointBytes, 64);
    std::vector<C3DVector> points(count);
    for (size_t i = 0; i < count; ++i)
    {
        float xyz[3];
        std::memcpy(xyz, data + i * kPointBytes, kPointBytes);
        points[i] = C3DVector(xyz[0], xyz[1], xyz[2]);
    }
    const COrientedBox a = ComputeOrientedBox(points);
    const COrientedBox b = ComputeOrientedBox(points);
    if (std::memcmp(&a, &b, sizeof a) != 0)
        std::abort();
    if (count >= 4)
        FuzzInputRead(); // points enough for a solid
    return 0;
}
