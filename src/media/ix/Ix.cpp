// The IX decoder: setters, quality, the process-wide decoder.
#include "media/ix/Ix.h"

CIxDecoder::CIxDecoder() = default;

bool CIxDecoder::SetOutput(int format, int width, int height)
{
    // Cleared before the checks, so a refused size also drops an earlier configuration and
    // Configured() answers false.
    m_format = -1;
    m_width = m_height = m_bpp = 0;
    if (width <= 0 || height <= 0 || width > kIxMaxSide || height > kIxMaxSide || width % 8 != 0 ||
        height % 8 != 0)
        return false;
    m_wrap.assign(std::size_t(width) + 255, 0);
    for (int c = -255; c < width; ++c)
    {
        // The remainder keeps the dividend's sign, so a negative one needs one more width: at
        // width 320, c = -255 gives -127 and then 193, while c = 319 gives 447 and then 127.
        int w = (c + 128) % width;
        if (w < 0)
            w += width;
        m_wrap[std::size_t(c + 255)] = w;
    }
    m_format = format;
    m_width = width;
    m_height = height;
    m_bpp = format == kIxFormat32 ? 4 : 2;
    return true;
}

bool CIxDecoder::SetOutput555(int width, int height) { return SetOutput(kIxFormat555, width, height); }
bool CIxDecoder::SetOutput565(int width, int height) { return SetOutput(kIxFormat565, width, height); }
bool CIxDecoder::SetOutput32(int width, int height) { return SetOutput(kIxFormat32, width, height); }

void CIxDecoder::SetQuality(int quality)
{
    int q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    // Quality 25 gives 200 percent, 50 gives 100 and 75 gives 50; at 100 the scale is 0 and the
    // lower clamp below lifts each entry to 8.
    int scale = q < 50 ? 5000 / q : 200 - 2 * q;
    for (int i = 0; i < 64; ++i)
    {
        // The source tables are in natural order; storing the result at i puts each dequantiser
        // beside the coefficient of the same zig-zag position.
        int k = kIxZigZag[std::size_t(i)];
        auto one = [&](const std::array<u16, 64>& standard) {
            int t = (int(standard[std::size_t(k)]) * scale + 50) / 100;
            t = t < 8 ? 8 : t > 255 ? 255 : t;
            return i32((t * int(kIxAan[std::size_t(k)])) >> 13);
        };
        m_qy[std::size_t(i)] = one(kIxStandardLuminance);
        m_qc[std::size_t(i)] = one(kIxStandardChrominance);
    }
}

void CIxDecoder::StartCoefficients(const u8* bytes, std::size_t size)
{
    m_coefSource = bytes;
    // A null source counts as empty, whatever size says. The bytes are kept by pointer, so they
    // must outlive the decoding.
    m_coefSize = bytes ? size : 0;
    m_coefNext = 0;
    m_nibbleBase = 0;
    m_nibblePos = m_nibbleEnd = 0;
}

std::size_t CIxDecoder::NibblesRead() const { return m_nibbleBase + std::size_t(m_nibblePos); }

CIxDecoder& IxProcessDecoder()
{
    static CIxDecoder decoder;
    return decoder;
}

bool IxSetOutput555(int width, int height) { return IxProcessDecoder().SetOutput555(width, height); }
bool IxSetOutput565(int width, int height) { return IxProcessDecoder().SetOutput565(width, height); }
bool IxSetOutput32(int width, int height) { return IxProcessDecoder().SetOutput32(width, height); }
bool IxDecodeFrame(const u8* payload, std::size_t size, const void* previous, void* output)
{
    return IxProcessDecoder().DecodeFrame(payload, size, previous, output);
}
void IxSetQuality(int quality) { IxProcessDecoder().SetQuality(quality); }
// Reads on from the nibbles last started on IxProcessDecoder(), so StartCoefficients must have
// been called on that decoder first.
bool IxDecodeIntraBlock(void* destination) { return IxProcessDecoder().DecodeIntraBlock(destination); }
