/*
 * Turns 32-bit pictures into MPEG-4 chunks through one xvidcore encoder handle. Create sets up the
 * handle and the output buffer, Encode reuses both for each picture, and Destroy gives the handle
 * back; without a handle Encode returns false.
 */
#include "media/video/HnmXvidEncoder.h"

#include <xvid.h>

#include <algorithm>
#include <cmath>

CHnmXvidEncoder::~CHnmXvidEncoder()
{
    Destroy();
}

bool CHnmXvidEncoder::Create(int width, int height, double fps, int quantiser)
{
    // A second Create starts afresh: the old handle goes first, so even a refused size leaves no
    // encoder behind.
    Destroy();
    if (width < 16 || height < 16 || width > 4096 || height > 4096 || width % 2 || height % 2 || !(fps > 0))
        return false;
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    xvid_enc_create_t create{};
    create.version = XVID_VERSION;
    create.width = width;
    create.height = height;
    create.max_bframes = 0;
    // The frame rate as fincr / fbase seconds a picture, in thousandths.
    create.fincr = 1000;
    // 25 fps gives 1000 / 25000, or 0.04 s a picture; 29.97 rounds to 29970.
    create.fbase = int(std::lround(fps * 1000.0));
    create.max_key_interval = 250;
    for (int i = 0; i < 3; ++i)
        create.min_quant[i] = create.max_quant[i] = 0;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0 || !create.handle)
        return false;
    m_Handle = create.handle;
    m_Width = width;
    m_Height = height;
    m_Quantiser = std::clamp(quantiser, 1, 31);
    // Room for the raw picture plus 4096 bytes: 16 x 16 gives 5120. Encode passes this size as the
    // limit.
    m_Buffer.resize(std::size_t(width) * height * 4 + 4096);
    return true;
}

bool CHnmXvidEncoder::Encode(const u8* pixels, bool key, std::vector<u8>& out)
{
    out.clear();
    if (!m_Handle || !pixels)
        return false;
    xvid_enc_frame_t frame{};
    frame.version = XVID_VERSION;
    frame.vop_flags = XVID_VOP_HALFPEL;
    frame.motion = XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16;
    frame.input.csp = XVID_CSP_BGRA;
    frame.input.plane[0] = const_cast<u8*>(pixels);
    frame.input.stride[0] = m_Width * 4;
    frame.type = key ? XVID_TYPE_IVOP : XVID_TYPE_AUTO;
    frame.quant = m_Quantiser;
    frame.bitstream = m_Buffer.data();
    frame.length = int(m_Buffer.size());
    const int bytes = xvid_encore(m_Handle, XVID_ENC_ENCODE, &frame, nullptr);
    if (bytes <= 0)
        return false;
    out.assign(m_Buffer.begin(), m_Buffer.begin() + bytes);
    return true;
}

void CHnmXvidEncoder::Destroy()
{
    if (m_Handle)
        xvid_encore(m_Handle, XVID_ENC_DESTROY, nullptr, nullptr);
    // Nulling the handle makes a repeated Destroy harmless, as when the destructor follows an
    // explicit call.
    m_Handle = nullptr;
}
