#include "host/SoftwareDevice.h"

#include "host/Direct3DDevice.h"
#include "host/SoftwareSpans.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <immintrin.h>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
using namespace SoftwareSpans;

constexpr double kMaxCoordinate = 1.0e6; // pixels; farther vertices are pulled in
bool g_FastSpans = true;

struct CVertex
{
    double x, y, z, rhw;
    double colour[4];   // r, g, b, a in 0..255
    double specular[3]; // r, g, b
    double tex[8][2];
};

// The decoded colours of every value of a 16-bit format, made once per format
// and kept for the process (a few formats occur).
const u32* DecodeTable16(const CPixelCodec& codec)
{
    static std::mutex lock;
    static std::map<std::tuple<u32, u32, u32, u32>, std::vector<u32>> tables;
    const std::lock_guard<std::mutex> guard(lock);
    std::vector<u32>& table = tables[{codec.r.mask, codec.g.mask, codec.b.mask, codec.a.mask}];
    if (table.empty())
    {
        table.resize(65536);
        for (u32 v = 0; v < 65536; ++v)
        {
            const CColour c = codec.Unpack(v);
            table[v] = static_cast<u32>(c.a) << 24 | static_cast<u32>(c.r) << 16 | static_cast<u32>(c.g) << 8 |
                       static_cast<u32>(c.b);
        }
    }
    return table.data();
}

class CSoftwareDevice final : public CDirect3DDeviceBase
{
public:
    using CDirect3DDeviceBase::CDirect3DDeviceBase;

protected:
    void Draw(const u8* vertices, DWORD count, const CVertexLayout& layout) override;
    void Fill(CMemorySurface& surface, const RECT& area, u32 value) override;

private:
    bool Setup(const CState& s, const CVertex* v[3], CSetup& t) const;

    // A draw's vertices and triangles, kept from draw to draw so that a
    // large draw neither allocates nor clears them anew.
    std::vector<CVertex> m_Vertices;
    std::vector<CSetup> m_Triangles;
    // A triangle's first and last rows; the first past the last where it is
    // not drawn (culled, empty).
    struct CRows
    {
        i64 top, bottom;
    };
    std::vector<CRows> m_Rows;
    // What the triangles of a chunk of the set-up reach: their rows, the sum
    // of their boxes' pixels and their count, drawn ones only.
    struct CChunkSum
    {
        i64 top, bottom, area;
        u32 drawn;
    };
    std::vector<CChunkSum> m_Sums;
    std::vector<std::vector<u32>> m_Bands; // the triangles of each band of rows, in the call's order
    std::vector<i64> m_BandTops;
};

CColour FromD3DColor(DWORD c)
{
    return CColour{static_cast<i32>((c >> 16) & 0xFF), static_cast<i32>((c >> 8) & 0xFF), static_cast<i32>(c & 0xFF),
                   static_cast<i32>(c >> 24)};
}

CColour Argument(DWORD arg, const CColour& diffuse, const CColour& current, const CColour& texture,
                 const CColour& factor, const CColour& specular)
{
    CColour c;
    switch (arg & D3DTA_SELECTMASK)
    {
    case D3DTA_DIFFUSE:
        c = diffuse;
        break;
    case D3DTA_CURRENT:
        c = current;
        break;
    case D3DTA_TEXTURE:
        c = texture;
        break;
    case D3DTA_TFACTOR:
        c = factor;
        break;
    case D3DTA_SPECULAR:
        c = specular;
        break;
    default:
        c = current;
        break;
    }
    if (arg & D3DTA_COMPLEMENT)
        c = CColour{255 - c.r, 255 - c.g, 255 - c.b, 255 - c.a};
    if (arg & D3DTA_ALPHAREPLICATE)
        c = CColour{c.a, c.a, c.a, c.a};
    return c;
}

void GenericRow(const CState& s, const CSetup& t, i64 py, i64 lo, i64 hi, i64 e[3], double at[kSlots])
{
    const CPixelCodec& out = *s.targetCodec;
    const CColour white{255, 255, 255, 255};
    const i64* step = t.step;
    const u32* active = t.active;
    const u32 activeCount = t.activeCount;
    const double* ddx = t.ddx;
    const bool flatDiffuse = t.flatDiffuse, flatSpecularColour = t.flatSpecularColour;
    const CColour fixedDiffuse = t.fixedDiffuse, fixedSpecular = t.fixedSpecular;
    u8* row = s.target + static_cast<std::ptrdiff_t>(py) * s.targetPitch;
    u8* depthRow = s.depth ? s.depth + static_cast<std::ptrdiff_t>(py) * s.depthPitch : nullptr;
    // Each attribute at the k-th pixel of the span is start + ddx * k, one
    // product and one sum, so that spans of several pixels at once compute
    // every pixel's value as this one does.
    double start[kSlots];
    std::copy(at, at + kSlots, start);
    for (i64 px = lo; px <= hi; ++px, e[0] += step[0], e[1] += step[1], e[2] += step[2])
    {
        const double k = static_cast<double>(px - lo);
        for (u32 i = 0; i < activeCount; ++i)
            at[active[i]] = start[active[i]] + ddx[active[i]] * k;
        if ((e[0] | e[1] | e[2]) < 0)
            continue;

        u8* depthPixel = nullptr;
        u32 depthValue = 0;
        if (s.zTest)
        {
            depthPixel = depthRow + static_cast<std::ptrdiff_t>(px) * s.depthCodec->bytes;
            const double z = std::clamp(at[kZ], 0.0, 1.0);
            depthValue = static_cast<u32>(z * s.depthTop + 0.5);
            const u32 stored = (s.depthCodec->Read(depthPixel) & s.depthMask) >> s.depthShift;
            if (!Compare(s.zFunc, depthValue, stored))
                continue;
        }

        const CColour diffuse = flatDiffuse ? fixedDiffuse
                                            : CColour{RoundChannel(at[kR]), RoundChannel(at[kG]),
                                                      RoundChannel(at[kB]), RoundChannel(at[kA])};
        const CColour specular =
            flatSpecularColour ? fixedSpecular
                               : CColour{RoundChannel(at[kSR]), RoundChannel(at[kSG]), RoundChannel(at[kSB]), 255};
        const double q = at[kQ];
        const double invQ = q != 0.0 ? 1.0 / q : 0.0;
        CColour current = diffuse;
        for (u32 stage = 0; stage < s.stages; ++stage)
        {
            const CColour texel =
                s.hasTexture[stage]
                    ? s.texture[stage].Sample(at[kU0 + 2 * stage] * invQ, at[kV0 + 2 * stage] * invQ, t.linear[stage])
                    : white;
            const CColour a1 = Argument(s.colourArg1[stage], diffuse, current, texel, s.factor, specular);
            const CColour a2 = Argument(s.colourArg2[stage], diffuse, current, texel, s.factor, specular);
            CColour next;
            next.r = Operate(s.colourOp[stage], a1.r, a2.r, current.r);
            next.g = Operate(s.colourOp[stage], a1.g, a2.g, current.g);
            next.b = Operate(s.colourOp[stage], a1.b, a2.b, current.b);
            const CColour b1 = Argument(s.alphaArg1[stage], diffuse, current, texel, s.factor, specular);
            const CColour b2 = Argument(s.alphaArg2[stage], diffuse, current, texel, s.factor, specular);
            next.a = Operate(s.alphaOp[stage], b1.a, b2.a, current.a);
            current = next;
        }
        if (s.specular)
        {
            current.r = std::min(255, current.r + specular.r);
            current.g = std::min(255, current.g + specular.g);
            current.b = std::min(255, current.b + specular.b);
        }
        if (s.alphaTest && !Compare(s.alphaFunc, static_cast<u32>(current.a), s.alphaRef))
            continue;

        u8* pixel = row + static_cast<std::ptrdiff_t>(px) * out.bytes;
        if (s.blend)
        {
            const CColour dest = out.Unpack(out.Read(pixel));
            auto mix = [&](i32 src, i32 dst) {
                const i32 f = BlendFactor(s.srcBlend, src, current.a);
                const i32 g = BlendFactor(s.destBlend, src, current.a);
                return std::min(255, (src * f + dst * g + 127) / 255);
            };
            current = CColour{mix(current.r, dest.r), mix(current.g, dest.g), mix(current.b, dest.b),
                              mix(current.a, dest.a)};
        }
        out.Write(pixel, out.Pack(current));
        if (s.zWrite)
        {
            const u32 stored = s.depthCodec->Read(depthPixel);
            s.depthCodec->Write(depthPixel, (stored & ~s.depthMask) | ((depthValue << s.depthShift) & s.depthMask));
        }
    }
}

void GenericSpan(const CState& s, const CSetup& t, i64 fromY, i64 toY)
{
    CRowWalker row(t);
    for (i64 py = fromY; py <= toY; ++py)
        if (row.Row(py))
            GenericRow(s, t, py, row.lo, row.hi, row.e, row.at);
}

bool g_WideSpans = true;

template <u32 TB, u32 XB, bool Linear, u32 Depth, u32 Lanes> CSpan PickWide(const CState& s, bool pass)
{
    if (pass)
    {
        const u32 shade = (s.alphaTest ? kShadeAlphaTest : 0u) | (s.blend ? kShadeBlend : 0u);
        switch (shade)
        {
        case 0:
            return &WideSpan<TB, XB, Linear, Depth, true, 0, Lanes>;
        case kShadeAlphaTest:
            return &WideSpan<TB, XB, Linear, Depth, true, kShadeAlphaTest, Lanes>;
        case kShadeBlend:
            return &WideSpan<TB, XB, Linear, Depth, true, kShadeBlend, Lanes>;
        default:
            return &WideSpan<TB, XB, Linear, Depth, true, kShadeAlphaTest | kShadeBlend, Lanes>;
        }
    }
    return &WideSpan<TB, XB, Linear, Depth, false, 0, Lanes>;
}

template <u32 TB, u32 XB, bool Linear, u32 Lanes> CSpan PickDepth(const CState& s, bool pass)
{
    if (!s.zTest)
        return PickWide<TB, XB, Linear, kNoDepth, Lanes>(s, pass);
    if (s.zFunc == D3DCMP_LESSEQUAL && s.depthCodec->bytes == 2 && s.depthMask == 0xFFFF && s.depthShift == 0)
        return PickWide<TB, XB, Linear, kDepth16LessEqual, Lanes>(s, pass);
    return PickWide<TB, XB, Linear, kDepthAny, Lanes>(s, pass);
}

// The texture's texels can be loaded at 32-bit offsets made in the lanes.
bool AddressedInLanes(const CTextureView& t)
{
    return t.width >= 1 && t.height >= 1 && t.pitch > 0 &&
           static_cast<i64>(t.pitch) * t.height + static_cast<i64>(t.width) * 4 < (i64(1) << 31);
}

template <u32 TB, u32 XB, bool Linear> CSpan PickSpan(const CState& s, bool pass)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (!g_WideSpans || !avx2)
        return &FastSpan<TB, XB, Linear>;
    if constexpr (XB == 0)
        return PickDepth<TB, XB, Linear, kWrapMasks>(s, pass);
    else
    {
        // 32-bit texels wrapping at powers of two on both axes go through
        // the masks; every other texture is addressed in the lanes.
        const CFastTexture texture(s.texture[0]);
        if constexpr (XB == 4)
            if (texture.maskU >= 0 && texture.maskV >= 0)
                return PickDepth<TB, XB, Linear, kWrapMasks>(s, pass);
        const CTextureView& view = s.texture[0];
        if (!AddressedInLanes(view))
            return &FastSpan<TB, XB, Linear>;
        if (CWideAxis::Masked(view.addressU, view.width) && CWideAxis::Masked(view.addressV, view.height))
            return PickDepth<TB, XB, Linear, kLanesMasked>(s, pass);
        return PickDepth<TB, XB, Linear, kLanesDivided>(s, pass);
    }
}

template <u32 TB, u32 XB> CSpan PickFilter(const CState& s, bool linear, bool pass)
{
    return linear ? PickSpan<TB, XB, true>(s, pass) : PickSpan<TB, XB, false>(s, pass);
}

// A 16-bit target whose channels have at most 8 bits: the four-pixel spans
// encode the texels as the target's words in their lanes.
bool Encodes16(const CPixelCodec& codec)
{
    return codec.bytes == 2 && codec.r.width <= 8 && codec.g.width <= 8 && codec.b.width <= 8 && codec.a.width <= 8;
}

CSpan PickFastSpan(const CState& s, bool bilinear)
{
    // Only SELECTARG1 and the two modulations read the texel (the stage's
    // first argument); a stage that selects the diffuse colour draws as
    // without a texture, whatever texture is bound.
    auto readsTexel = [](DWORD op) {
        return op == D3DTOP_SELECTARG1 || op == D3DTOP_MODULATE || op == D3DTOP_MODULATE2X;
    };
    const bool textured =
        s.stages && s.hasTexture[0] && (readsTexel(s.colourOp[0]) || readsTexel(s.alphaOp[0]));
    const u32 xb = textured ? s.texture[0].codec.bytes : 0;
    const bool linear = textured && bilinear;
    // Unblended, or blended as the lanes blend (see kBlendSourceAlpha).
    const bool blendPasses = !s.blend || LaneBlend(s.srcBlend, s.destBlend) != kBlendNone;
    // The stage and what follows it computed in the lanes: the texel as it
    // stands, or modulated by (or selected beside) the diffuse colour.
    const bool pass = blendPasses;
    if (s.targetCodec->bytes == 2)
    {
        const bool pass16 = pass && Encodes16(*s.targetCodec);
        return xb == 0   ? PickSpan<2, 0, false>(s, pass16)
               : xb == 2 ? PickFilter<2, 2>(s, linear, pass16)
                         : PickFilter<2, 4>(s, linear, pass16);
    }
    return xb == 0   ? PickSpan<4, 0, false>(s, pass)
           : xb == 2 ? PickFilter<4, 2>(s, linear, pass)
                     : PickFilter<4, 4>(s, linear, pass);
}

std::atomic<u32> g_BandThreadsStarted{0};

// Rows of large triangles are shared out in bands to threads, one a core
// (SoftwareDeviceBandThreadLimit), that stay for the process. Bands are
// disjoint and every row is drawn as the single-threaded loop draws it, so
// the pixels do not depend on the split.
//
// A frame hands the pool a run for each large draw (its set-up, then its
// bands), with the engine's own work for the next mesh between them, a few
// hundred microseconds at most. A thread that finished a run therefore
// watches for the next one for a while before it sleeps: woken from sleep
// for every run, the threads cost the drawing thread a system call that
// wakes each of them, and the run waits until the system has them back on a
// core, often longer than the bands take.
class CBandPool
{
public:
    static CBandPool& Instance()
    {
        static CBandPool pool;
        return pool;
    }
    u32 Workers() const { return static_cast<u32>(m_Threads.size()); }

    // Runs job(0 .. count - 1), the calling thread taking part; returns when
    // every band is done. Runs of two drawing threads take turns. Bands are
    // taken from one atomic word without the lock; the lock is held only to
    // wake the threads that sleep and to wait for the job's end.
    void Run(u32 count, const std::function<void(u32)>& job)
    {
        const std::lock_guard<std::mutex> turn(m_Turn);
        const u64 generation = m_Generation + 1;
        m_Generation = generation;
        CPosted& posted = m_Posted[generation & 1];
        posted.job.store(&job, std::memory_order_release);
        posted.count.store(count, std::memory_order_release);
        m_Done.store(0, std::memory_order_relaxed);
        // Sequentially consistent with the sleepers' count: either a thread
        // about to sleep sees this generation, or this sees it sleeping.
        m_Work.store(u64(static_cast<u32>(generation)) << 32, std::memory_order_seq_cst);
        if (m_Sleepers.load(std::memory_order_seq_cst) != 0)
        {
            const std::lock_guard<std::mutex> guard(m_Lock);
            m_Wake.notify_all();
        }
        Drain(static_cast<u32>(generation), count, job);
        // The bands still drawn are the last ones the workers took, a few
        // microseconds each: waited for awake, giving the processor up now
        // and then to a worker that the system holds back. Sleeping here
        // would cost a wake-up on a busy machine, often longer than the wait.
        WatchAwake([&] { return m_Done.load(std::memory_order_acquire) == count; }, 256,
                   std::chrono::milliseconds(2));
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Finished.wait(lock, [&] { return m_Done.load(std::memory_order_acquire) == count; });
    }

private:
    // A run's job as the threads read it, two slots by the generation's
    // parity: a thread that comes late may read the slot while a later run
    // writes it, and then finds the generation changed before it takes a
    // band (Drain), so it never calls the job it read.
    struct CPosted
    {
        std::atomic<const std::function<void(u32)>*> job{nullptr};
        std::atomic<u32> count{0};
    };

    CBandPool()
    {
        const u32 workers = SoftwareDeviceBandThreadLimit() - 1;
        for (u32 i = 0; i < workers; ++i)
            m_Threads.emplace_back([this] { Work(); });
        g_BandThreadsStarted = workers;
    }
    ~CBandPool()
    {
        {
            const std::lock_guard<std::mutex> guard(m_Lock);
            m_Stop.store(true, std::memory_order_seq_cst);
        }
        m_Wake.notify_all();
        for (std::thread& t : m_Threads)
            t.join();
    }
    static u32 GenerationOf(u64 work) { return static_cast<u32>(work >> 32); }
    // Draws bands of the job of this generation until none is left. The
    // generation in the word's upper half (its low 32 bits) keeps a thread
    // that comes late from taking a band of a later job.
    void Drain(u32 generation, u32 count, const std::function<void(u32)>& job)
    {
        u64 work = m_Work.load(std::memory_order_acquire);
        for (;;)
        {
            if (GenerationOf(work) != generation || static_cast<u32>(work) >= count)
                return;
            if (!m_Work.compare_exchange_weak(work, work + 1, std::memory_order_acq_rel))
                continue;
            job(static_cast<u32>(work));
            if (m_Done.fetch_add(1, std::memory_order_acq_rel) + 1 == count)
            {
                const std::lock_guard<std::mutex> guard(m_Lock);
                m_Finished.notify_all();
            }
            work = m_Work.load(std::memory_order_acquire);
        }
    }
    // True once ready() holds, false when `limit` has passed first: looking
    // awake, with a pause between the first `pauses` looks and the
    // processor given up at each of the later ones (a busy machine's other
    // threads lose little to it).
    template <typename Ready> static bool WatchAwake(const Ready& ready, u32 pauses, std::chrono::microseconds limit)
    {
        const auto start = std::chrono::steady_clock::now();
        for (u32 look = 0; !ready(); ++look)
        {
            if (look < pauses)
            {
                _mm_pause();
                continue;
            }
            std::this_thread::yield();
            if (std::chrono::steady_clock::now() - start > limit)
                return false;
        }
        return true;
    }
    // How long a thread that finished a run watches for the next before it
    // sleeps: longer than the engine's work between two draws of a frame.
    static constexpr std::chrono::microseconds kWatch{1000};
    // Waits for a run of a generation other than `seen` (or the pool's
    // end), watched awake for kWatch, then asleep. Returns the word with the
    // new generation.
    u64 Next(u32 seen)
    {
        u64 work = 0;
        if (WatchAwake(
                [&] {
                    work = m_Work.load(std::memory_order_acquire);
                    return GenerationOf(work) != seen || m_Stop.load(std::memory_order_relaxed);
                },
                64, kWatch))
            return work;
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Sleepers.fetch_add(1, std::memory_order_seq_cst);
        m_Wake.wait(lock, [&] {
            work = m_Work.load(std::memory_order_seq_cst);
            return GenerationOf(work) != seen || m_Stop.load(std::memory_order_seq_cst);
        });
        m_Sleepers.fetch_sub(1, std::memory_order_relaxed);
        return work;
    }
    void Work()
    {
        u32 seen = 0;
        for (;;)
        {
            const u64 work = Next(seen);
            if (m_Stop.load(std::memory_order_acquire))
                return;
            seen = GenerationOf(work);
            const CPosted& posted = m_Posted[seen & 1];
            const std::function<void(u32)>* job = posted.job.load(std::memory_order_acquire);
            const u32 count = posted.count.load(std::memory_order_acquire);
            Drain(seen, count, *job);
        }
    }

    std::mutex m_Turn; // held by the thread whose run it is
    std::mutex m_Lock;
    std::condition_variable m_Wake, m_Finished;
    std::vector<std::thread> m_Threads;
    CPosted m_Posted[2];
    u64 m_Generation = 0; // under m_Turn
    std::atomic<u64> m_Work{0}; // generation << 32 | next band
    std::atomic<u32> m_Done{0};
    std::atomic<u32> m_Sleepers{0};
    std::atomic<bool> m_Stop{false};
};

// Draws of fewer pixels (by their triangles' boxes) stay on the calling thread.
constexpr i64 kBandedArea = 32768;
// Bands of a few rows, many more than threads: a thread that the system
// holds back leaves little work behind it.
constexpr i64 kBandRows = 8;
// A draw's bands a thread at the least, rows allowing (bands of one row at
// the thinnest): a draw of few rows, such as a floor's far end seen across
// the screen, is shared by every thread rather than by a few of them.
constexpr i64 kBandsAThread = 4;
bool g_BandThreads = true;

// The pool when draws share work out over threads, else null. Its threads
// start on the first call: a process whose draws all stay small starts none.
CBandPool* SharedBandPool()
{
    if (!g_BandThreads)
        return nullptr;
    CBandPool& pool = CBandPool::Instance();
    return pool.Workers() ? &pool : nullptr;
}

// A large clear shared out in bands of rows over the threads: at memory
// speed a frame's clear still takes a share of the frame that one thread
// alone would make the draws wait for.
void CSoftwareDevice::Fill(CMemorySurface& surface, const RECT& area, u32 value)
{
    const i64 rows = area.bottom - area.top, columns = area.right - area.left;
    CBandPool* const pool =
        rows >= 2 * kBandRows && columns > 0 && rows * columns >= 8 * kBandedArea ? SharedBandPool() : nullptr;
    if (!pool)
        return HostFillSurface(surface, area, value);
    const u32 bands = static_cast<u32>(std::min<i64>(rows / kBandRows, 4 * (pool->Workers() + 1)));
    pool->Run(bands, [&](u32 band) {
        RECT part = area;
        part.top = static_cast<LONG>(area.top + rows * band / bands);
        part.bottom = static_cast<LONG>(area.top + rows * (band + 1) / bands);
        HostFillSurface(surface, part, value);
    });
}

// Triangles set up per chunk of a draw shared out over the threads.
constexpr u32 kSetupChunk = 64;

// One vertex of the call as the interpolator takes it.
void ReadVertex(const u8* p, const CVertexLayout& layout, CVertex& v)
{
    float f[4];
    std::memcpy(f, p, sizeof f);
    v.x = std::clamp(static_cast<double>(f[0]), -kMaxCoordinate, kMaxCoordinate);
    v.y = std::clamp(static_cast<double>(f[1]), -kMaxCoordinate, kMaxCoordinate);
    v.z = f[2];
    v.rhw = f[3];
    DWORD diffuse = 0xFFFFFFFFu, specular = 0;
    if (layout.diffuse >= 0)
        std::memcpy(&diffuse, p + layout.diffuse, 4);
    if (layout.specular >= 0)
        std::memcpy(&specular, p + layout.specular, 4);
    const CColour c = FromD3DColor(diffuse), sp = FromD3DColor(specular);
    v.colour[0] = c.r;
    v.colour[1] = c.g;
    v.colour[2] = c.b;
    v.colour[3] = c.a;
    v.specular[0] = sp.r;
    v.specular[1] = sp.g;
    v.specular[2] = sp.b;
    for (u32 set = 0; set < layout.texSets; ++set)
    {
        float uv[2];
        std::memcpy(uv, p + layout.texCoords + set * 8, sizeof uv);
        v.tex[set][0] = uv[0];
        v.tex[set][1] = uv[1];
    }
}

void CSoftwareDevice::Draw(const u8* vertices, DWORD count, const CVertexLayout& layout)
{
    CMemorySurface& target = Target();
    const CPixelCodec targetCodec(target.Format());
    if (targetCodec.bytes == 0)
        return;
    CState s;
    s.target = target.Pixels();
    s.targetPitch = target.Pitch();
    s.targetCodec = &targetCodec;
    s.area = DrawArea();
    if (s.area.left >= s.area.right || s.area.top >= s.area.bottom)
        return;

    CMemorySurface* depth = DepthBuffer();
    DDPIXELFORMAT depthFormat{};
    if (depth)
        depthFormat = depth->Format();
    const CPixelCodec depthCodec(depthFormat);
    if (depth && RenderState(D3DRENDERSTATE_ZENABLE) != D3DZB_FALSE && depthCodec.bytes &&
        depth->Width() >= target.Width() && depth->Height() >= target.Height())
    {
        s.depth = depth->Pixels();
        s.depthPitch = depth->Pitch();
        s.depthCodec = &depthCodec;
        CChannel z;
        z.Set(depthFormat.dwZBitMask);
        s.depthMask = z.mask;
        s.depthShift = z.shift;
        s.depthTop = static_cast<double>(z.mask >> z.shift);
        s.zTest = z.mask != 0;
        s.zWrite = s.zTest && RenderState(D3DRENDERSTATE_ZWRITEENABLE) != FALSE;
        s.zFunc = RenderState(D3DRENDERSTATE_ZFUNC);
    }
    s.perspective = RenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE) != FALSE;
    s.flat = RenderState(D3DRENDERSTATE_SHADEMODE) == D3DSHADE_FLAT;
    s.specular = RenderState(D3DRENDERSTATE_SPECULARENABLE) != FALSE && layout.specular >= 0;
    s.alphaTest = RenderState(D3DRENDERSTATE_ALPHATESTENABLE) != FALSE;
    s.alphaFunc = RenderState(D3DRENDERSTATE_ALPHAFUNC);
    s.alphaRef = RenderState(D3DRENDERSTATE_ALPHAREF) & 0xFF;
    s.blend = RenderState(D3DRENDERSTATE_ALPHABLENDENABLE) != FALSE;
    s.srcBlend = RenderState(D3DRENDERSTATE_SRCBLEND);
    s.destBlend = RenderState(D3DRENDERSTATE_DESTBLEND);
    if (s.srcBlend == D3DBLEND_BOTHSRCALPHA)
    {
        s.srcBlend = D3DBLEND_SRCALPHA;
        s.destBlend = D3DBLEND_INVSRCALPHA;
    }
    s.factor = FromD3DColor(RenderState(D3DRENDERSTATE_TEXTUREFACTOR));

    for (u32 stage = 0; stage < kStages; ++stage)
    {
        if (StageState(stage, D3DTSS_COLOROP) == D3DTOP_DISABLE)
            break;
        s.stages = stage + 1;
        s.colourOp[stage] = StageState(stage, D3DTSS_COLOROP);
        s.colourArg1[stage] = StageState(stage, D3DTSS_COLORARG1);
        s.colourArg2[stage] = StageState(stage, D3DTSS_COLORARG2);
        s.alphaOp[stage] = StageState(stage, D3DTSS_ALPHAOP);
        s.alphaArg1[stage] = StageState(stage, D3DTSS_ALPHAARG1);
        s.alphaArg2[stage] = StageState(stage, D3DTSS_ALPHAARG2);
        s.texSet[stage] = std::min<u32>(StageState(stage, D3DTSS_TEXCOORDINDEX) & 0xFFFF, 7);
        CMemorySurface* t = Texture(stage);
        if (t && !t->IsSurfaceLost() && !HostIsCompressed(t->Format()) && t->BitsPerPixel() >= 8 &&
            s.texSet[stage] < layout.texSets)
        {
            CTextureView& view = s.texture[stage];
            view.pixels = t->Pixels();
            view.pitch = t->Pitch();
            view.width = static_cast<i32>(t->Width());
            view.height = static_cast<i32>(t->Height());
            view.codec = CPixelCodec(t->Format());
            view.addressU = StageState(stage, D3DTSS_ADDRESSU);
            view.addressV = StageState(stage, D3DTSS_ADDRESSV);
            s.hasTexture[stage] = true;
        }
    }

    s.fast = g_FastSpans && (targetCodec.bytes == 2 || targetCodec.argb32) && !s.specular && s.stages <= 1 &&
             (!s.depth || depthCodec.bytes == 2 || depthCodec.bytes == 4);
    if (s.fast && s.stages == 1)
    {
        // In stage 0 the current colour is the diffuse one.
        auto diffuse = [](DWORD arg) { return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT; };
        s.fast = s.colourArg1[0] == D3DTA_TEXTURE && diffuse(s.colourArg2[0]) && s.alphaArg1[0] == D3DTA_TEXTURE &&
                 diffuse(s.alphaArg2[0]);
        const CTextureView& view = s.texture[0];
        if (s.hasTexture[0])
            s.fast = s.fast && (view.codec.bytes == 2 || view.codec.argb32);
    }
    if (s.fast && targetCodec.bytes == 2)
        s.targetTable = DecodeTable16(targetCodec);
    if (s.fast && s.hasTexture[0] && s.texture[0].codec.bytes == 2)
        s.texture[0].table = DecodeTable16(s.texture[0].codec);

    if (s.fast)
    {
        s.fastSpan[0] = PickFastSpan(s, false);
        s.fastSpan[1] = PickFastSpan(s, true);
    }

    // Each triangle's vertices are read and it is set up on its own, so
    // that large draws share both out over the threads, in chunks.
    const u32 triangleCount = count / 3;
    if (triangleCount == 0)
        return;
    // Kept at the largest draw's size: a draw larger than the one before
    // would otherwise clear the slots between the two sizes anew.
    auto atLeast = [](auto& slots, std::size_t size) {
        if (slots.size() < size)
            slots.resize(size);
    };
    atLeast(m_Vertices, static_cast<std::size_t>(triangleCount) * 3);
    atLeast(m_Triangles, triangleCount);
    atLeast(m_Rows, triangleCount);
    // Each chunk also sums up its triangles' rows and boxes, so that the
    // drawing thread reads neither the set-ups nor every triangle's rows
    // again before the bands.
    auto setUp = [&](u32 from, u32 to, CChunkSum& sum) {
        for (u32 i = 3 * from; i < 3 * to; ++i)
            ReadVertex(vertices + static_cast<std::size_t>(i) * layout.stride, layout, m_Vertices[i]);
        sum = CChunkSum{s.area.bottom, s.area.top - 1, 0, 0};
        for (u32 i = from; i < to; ++i)
        {
            const CVertex* tri[3] = {&m_Vertices[3 * i], &m_Vertices[3 * i + 1], &m_Vertices[3 * i + 2]};
            const CSetup& t = m_Triangles[i];
            if (!Setup(s, tri, m_Triangles[i]))
            {
                m_Rows[i] = CRows{1, 0};
                continue;
            }
            m_Rows[i] = CRows{t.minY, t.maxY};
            sum.top = std::min(sum.top, t.minY);
            sum.bottom = std::max(sum.bottom, t.maxY);
            sum.area += (t.maxY - t.minY + 1) * (t.maxX - t.minX + 1);
            ++sum.drawn;
        }
    };
    u32 chunks = 1;
    if (CBandPool* const pool = triangleCount >= 2 * kSetupChunk ? SharedBandPool() : nullptr)
    {
        chunks = std::min((triangleCount + kSetupChunk - 1) / kSetupChunk, 4 * (pool->Workers() + 1));
        atLeast(m_Sums, chunks);
        pool->Run(chunks, [&](u32 chunk) {
            setUp(static_cast<u32>(u64(triangleCount) * chunk / chunks),
                  static_cast<u32>(u64(triangleCount) * (chunk + 1) / chunks), m_Sums[chunk]);
        });
    }
    else
    {
        atLeast(m_Sums, 1);
        setUp(0, triangleCount, m_Sums[0]);
    }

    i64 top = s.area.bottom, bottom = s.area.top - 1, area = 0;
    u32 drawn = 0;
    for (u32 chunk = 0; chunk < chunks; ++chunk)
    {
        const CChunkSum& sum = m_Sums[chunk];
        top = std::min(top, sum.top);
        bottom = std::max(bottom, sum.bottom);
        area += sum.area;
        drawn += sum.drawn;
    }
    if (drawn == 0)
        return;

    // Rows are shared out in bands, each band drawing its rows of every
    // triangle in the order of the call: every pixel sees the triangles in
    // that order, as without bands.
    const i64 rows = bottom - top + 1;
    CBandPool* const pool = area >= kBandedArea && rows >= 2 * kBandRows ? SharedBandPool() : nullptr;
    if (!pool)
    {
        for (u32 i = 0; i < triangleCount; ++i)
            if (m_Rows[i].top <= m_Rows[i].bottom)
            {
                const CSetup& t = m_Triangles[i];
                t.span(s, t, t.minY, t.maxY);
            }
        return;
    }
    const i64 threads = pool->Workers() + 1;
    const u32 bands =
        static_cast<u32>(std::min(std::max(rows / kBandRows, std::min(rows, kBandsAThread * threads)), 16 * threads));
    // Band b holds the rows from m_BandTops[b] to m_BandTops[b + 1] - 1; each
    // band lists the triangles that reach its rows, in the call's order.
    m_BandTops.resize(bands + 1);
    for (u32 b = 0; b <= bands; ++b)
        m_BandTops[b] = top + rows * b / bands;
    if (m_Bands.size() < bands)
        m_Bands.resize(bands);
    for (u32 b = 0; b < bands; ++b)
        m_Bands[b].clear();
    for (u32 i = 0; i < triangleCount; ++i)
    {
        const CRows rows = m_Rows[i];
        if (rows.top > rows.bottom)
            continue;
        // The last band that begins at or above the triangle's top row.
        u32 b = static_cast<u32>(std::upper_bound(m_BandTops.begin(), m_BandTops.begin() + bands, rows.top) -
                                 m_BandTops.begin()) -
                1;
        for (; b < bands && m_BandTops[b] <= rows.bottom; ++b)
            m_Bands[b].push_back(i);
    }
    pool->Run(bands, [&](u32 band) {
        const i64 from = m_BandTops[band], to = m_BandTops[band + 1] - 1;
        for (const u32 i : m_Bands[band])
        {
            const CSetup& t = m_Triangles[i];
            t.span(s, t, std::max(from, t.minY), std::min(to, t.maxY));
        }
    });
}

// Inside a triangle q and the texel coordinates u / q, v / q are weighted
// means of the vertices' (rounding aside): vertices with finite depths,
// positive rhw within a factor 10^6 of each other and coordinates within
// 2^28 texels keep every pixel's values far from NaN, 0 and FloorToInt's
// limits of +-2^30.
bool WideSafe(const CState& s, const CVertex* const v[3])
{
    double qMin = 1.0, qMax = 1.0;
    for (u32 i = 0; i < 3; ++i)
    {
        if (!std::isfinite(v[i]->z))
            return false;
        if (s.perspective)
        {
            if (!std::isfinite(v[i]->rhw) || !(v[i]->rhw > 0.0))
                return false;
            qMin = i ? std::min(qMin, v[i]->rhw) : v[i]->rhw;
            qMax = i ? std::max(qMax, v[i]->rhw) : v[i]->rhw;
        }
    }
    if (qMax > 1.0e6 * qMin)
        return false;
    if (s.stages && s.hasTexture[0])
    {
        const CTextureView& view = s.texture[0];
        constexpr double kLimit = 268435456.0; // 2^28
        for (u32 i = 0; i < 3; ++i)
        {
            const double* uv = v[i]->tex[s.texSet[0]];
            if (!(std::abs(uv[0]) * view.width <= kLimit) || !(std::abs(uv[1]) * view.height <= kLimit))
                return false;
        }
    }
    return true;
}

bool CSoftwareDevice::Setup(const CState& s, const CVertex* v[3], CSetup& t) const
{
    // t is a slot kept from an earlier draw: what is not set below is reset.
    std::fill(std::begin(t.linear), std::end(t.linear), false);
    for (u32 i = 0; i < 3; ++i)
        if (!(v[i]->x == v[i]->x) || !(v[i]->y == v[i]->y))
            return false;
    // Positions in sixteenths of a pixel, so that the coverage test is exact.
    i64 X[3], Y[3];
    for (u32 i = 0; i < 3; ++i)
    {
        X[i] = static_cast<i64>(std::llround(v[i]->x * kSubpixels));
        Y[i] = static_cast<i64>(std::llround(v[i]->y * kSubpixels));
    }
    i64 area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0)
        return false;
    // y grows downwards: a positive area is a clockwise triangle on screen.
    const DWORD cull = RenderState(D3DRENDERSTATE_CULLMODE);
    if ((cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0))
        return false;
    const CVertex* first = v[0];
    if (area < 0)
    {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }

    // Bounding box in whole pixels, cut to the drawing area.
    auto floorDiv = [](i64 a) { return a >= 0 ? a / kSubpixels : -((-a + kSubpixels - 1) / kSubpixels); };
    const i64 minX = std::max<i64>(s.area.left, floorDiv(std::min({X[0], X[1], X[2]})));
    const i64 maxX = std::min<i64>(s.area.right - 1, floorDiv(std::max({X[0], X[1], X[2]})) + 1);
    const i64 minY = std::max<i64>(s.area.top, floorDiv(std::min({Y[0], Y[1], Y[2]})));
    const i64 maxY = std::min<i64>(s.area.bottom - 1, floorDiv(std::max({Y[0], Y[1], Y[2]})) + 1);
    if (minX > maxX || minY > maxY)
        return false;

    // Edge k runs from vertex k to vertex k+1; a pixel on it belongs to the
    // triangle when it is a top edge (flat, going right) or a left edge
    // (going up).
    i64 A[3], B[3], C[3], bias[3];
    for (u32 k = 0; k < 3; ++k)
    {
        const u32 n = (k + 1) % 3;
        A[k] = -(Y[n] - Y[k]);
        B[k] = X[n] - X[k];
        C[k] = -(A[k] * X[k] + B[k] * Y[k]);
        const bool top = Y[n] == Y[k] && X[n] > X[k];
        const bool left = Y[n] < Y[k];
        bias[k] = (top || left) ? 0 : -1;
    }

    // Attribute planes: value = base + dx * (x - x0) + dy * (y - y0).
    const double x0 = static_cast<double>(X[0]) / kSubpixels, y0 = static_cast<double>(Y[0]) / kSubpixels;
    const double x1 = static_cast<double>(X[1]) / kSubpixels - x0, y1 = static_cast<double>(Y[1]) / kSubpixels - y0;
    const double x2 = static_cast<double>(X[2]) / kSubpixels - x0, y2 = static_cast<double>(Y[2]) / kSubpixels - y0;
    const double det = x1 * y2 - x2 * y1;
    double base[kSlots], ddx[kSlots], ddy[kSlots];
    auto plane = [&](u32 slot, double a0, double a1, double a2) {
        base[slot] = a0;
        ddx[slot] = ((a1 - a0) * y2 - (a2 - a0) * y1) / det;
        ddy[slot] = ((a2 - a0) * x1 - (a1 - a0) * x2) / det;
    };
    plane(kZ, v[0]->z, v[1]->z, v[2]->z);
    const bool perspective = s.perspective;
    const double q0 = perspective ? v[0]->rhw : 1.0, q1 = perspective ? v[1]->rhw : 1.0,
                 q2 = perspective ? v[2]->rhw : 1.0;
    plane(kQ, q0, q1, q2);
    for (u32 c = 0; c < 4; ++c)
        plane(kR + c, v[0]->colour[c], v[1]->colour[c], v[2]->colour[c]);
    for (u32 c = 0; c < 3; ++c)
        plane(kSR + c, v[0]->specular[c], v[1]->specular[c], v[2]->specular[c]);
    for (u32 stage = 0; stage < s.stages; ++stage)
    {
        if (!s.hasTexture[stage])
            continue;
        const u32 set = s.texSet[stage];
        plane(kU0 + 2 * stage, v[0]->tex[set][0] * q0, v[1]->tex[set][0] * q1, v[2]->tex[set][0] * q2);
        plane(kV0 + 2 * stage, v[0]->tex[set][1] * q0, v[1]->tex[set][1] * q1, v[2]->tex[set][1] * q2);
        // Minification when the triangle covers more texels than pixels.
        const CTextureView& view = s.texture[stage];
        const double du1 = (v[1]->tex[set][0] - v[0]->tex[set][0]) * view.width,
                     dv1 = (v[1]->tex[set][1] - v[0]->tex[set][1]) * view.height;
        const double du2 = (v[2]->tex[set][0] - v[0]->tex[set][0]) * view.width,
                     dv2 = (v[2]->tex[set][1] - v[0]->tex[set][1]) * view.height;
        const bool minify = std::abs(du1 * dv2 - du2 * dv1) > std::abs(det);
        t.linear[stage] = minify ? StageState(stage, D3DTSS_MINFILTER) == D3DTFN_LINEAR
                                 : StageState(stage, D3DTSS_MAGFILTER) == D3DTFG_LINEAR;
    }
    const CColour flatColour{RoundChannel(first->colour[0]), RoundChannel(first->colour[1]),
                             RoundChannel(first->colour[2]), RoundChannel(first->colour[3])};
    const CColour flatSpecular{RoundChannel(first->specular[0]), RoundChannel(first->specular[1]),
                               RoundChannel(first->specular[2]), 255};
    // Colours equal at the three vertices need no interpolation.
    auto constant = [&](u32 from, u32 to) {
        for (u32 slot = from; slot < to; ++slot)
            if (ddx[slot] != 0.0 || ddy[slot] != 0.0)
                return false;
        return true;
    };
    const bool flatDiffuse = s.flat || constant(kR, kA + 1);
    const bool flatSpecularColour = s.flat || constant(kSR, kSB + 1);
    const CColour fixedDiffuse = s.flat ? flatColour
                                        : CColour{RoundChannel(base[kR]), RoundChannel(base[kG]),
                                                  RoundChannel(base[kB]), RoundChannel(base[kA])};
    const CColour fixedSpecular =
        s.flat ? flatSpecular : CColour{RoundChannel(base[kSR]), RoundChannel(base[kSG]), RoundChannel(base[kSB]), 255};

    // The attributes this draw reads, stepped from pixel to pixel.
    u32 active[kSlots];
    u32 activeCount = 0;
    auto use = [&](u32 slot) { active[activeCount++] = slot; };
    if (s.zTest)
        use(kZ);
    use(kQ);
    if (!flatDiffuse)
        for (u32 slot = kR; slot <= kA; ++slot)
            use(slot);
    if (!flatSpecularColour)
        for (u32 slot = kSR; slot <= kSB; ++slot)
            use(slot);
    for (u32 stage = 0; stage < s.stages; ++stage)
        if (s.hasTexture[stage])
        {
            use(kU0 + 2 * stage);
            use(kV0 + 2 * stage);
        }

    t.minX = minX;
    t.maxX = maxX;
    t.minY = minY;
    t.maxY = maxY;
    for (u32 k = 0; k < 3; ++k)
    {
        t.A[k] = A[k];
        t.B[k] = B[k];
        t.C[k] = C[k];
        t.bias[k] = bias[k];
        t.step[k] = A[k] * kSubpixels;
    }
    t.x0 = x0;
    t.y0 = y0;
    std::copy(base, base + kSlots, t.base);
    std::copy(ddx, ddx + kSlots, t.ddx);
    std::copy(ddy, ddy + kSlots, t.ddy);
    std::copy(active, active + activeCount, t.active);
    t.activeCount = activeCount;
    t.flatDiffuse = flatDiffuse;
    t.flatSpecularColour = flatSpecularColour;
    t.fixedDiffuse = fixedDiffuse;
    t.fixedSpecular = fixedSpecular;

    t.wideSafe = WideSafe(s, v);
    t.span = s.fast ? s.fastSpan[t.linear[0] ? 1 : 0] : &GenericSpan;
    return true;
}
} // namespace

void SetSoftwareDeviceFastSpans(bool on) { g_FastSpans = on; }
void SetSoftwareDeviceThreads(bool on) { g_BandThreads = on; }

unsigned SoftwareDeviceBandThreads() { return g_BandThreadsStarted.load(); }

unsigned SoftwareDeviceBandThreadLimit()
{
    // One thread a core, the caller's among them, up to 16: a frame's large
    // draws keep every core of the machine busy, as a driver's would.
    return std::min(std::max(1u, std::thread::hardware_concurrency()), 16u);
}
void SetSoftwareDeviceWideSpans(bool on)
{
    g_WideSpans = on;
}

HRESULT CreateSoftwareDevice(IDirectDrawSurface4* target, const CHostDevice& device, IDirect3DDevice3** created)
{
    if (!created)
        return DDERR_INVALIDPARAMS;
    *created = nullptr;
    if (!target)
        return DDERR_INVALIDPARAMS;
    *created = new (std::nothrow) CSoftwareDevice(*CMemorySurface::FromInterface(target), device);
    return *created ? 0 : DDERR_OUTOFMEMORY;
}
