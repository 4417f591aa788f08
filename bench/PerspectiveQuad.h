#pragma once
// The perspective quad that the software 3D paths are measured with, and the
// peer that draws it: Mesa's llvmpipe through OSMesa, where it is installed
// (HALCYTE_BENCH_OSMESA). A 1024 x 768 frame; the quad covers it in
// perspective, the far edge at a third of the near edge's rhw, a 256 x 256
// texture repeated four times each way.
#include "host/Types.h"

#include <benchmark/benchmark.h>

#ifdef HALCYTE_BENCH_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace BenchQuad
{
constexpr u32 kWidth = 1024, kHeight = 768;

// The quad's texel (x, y) as 0xAARRGGBB.
inline u32 QuadTexel(u32 x, u32 y)
{
    return 0xFF000000u | (x << 16) | (y << 8) | ((x ^ y) & 0xFF);
}

// A quad in perspective over the whole frame: the far edge at a third of the
// near edge's rhw, the texture repeated four times each way.
struct CQuadVertex
{
    float x, y, z, rhw, u, v;
};
constexpr CQuadVertex kQuad[6] = {{0, 0, 0.9f, 1.0f / 3.0f, 0, 0},     {kWidth, 0, 0.9f, 1.0f / 3.0f, 4, 0},
                                  {0, kHeight, 0.1f, 1.0f, 0, 4},      {kWidth, 0, 0.9f, 1.0f / 3.0f, 4, 0},
                                  {kWidth, kHeight, 0.1f, 1.0f, 4, 4}, {0, kHeight, 0.1f, 1.0f, 0, 4}};

#ifdef HALCYTE_BENCH_OSMESA
// The peer: Mesa's llvmpipe through OSMesa draws the same quad into a BGRA
// frame with a 16-bit depth buffer (less-or-equal test and depth write, the
// far plane cleared once), the same texture repeated and modulated by
// white, perspective-correct; glFinish ends each frame. llvmpipe takes its
// threads from LP_NUM_THREADS when the process makes its first context (0:
// it draws on the calling thread), so the one-thread figures come from a run
// with LP_NUM_THREADS=0; the label says which.
//
// memcpySeconds: one memcpy of the frame, for the x_memcpy counter. Returns
// the seconds per frame of the timed loop (0 when no context was made), for
// callers that set llvmpipe's figure beside their own.
// Binds the quad's texture on the current context, stored as
// `internalFormat`, repeated, modulating, filtered by `filter` both ways, and
// sets the depth state the peers share (less-or-equal, written, no culling,
// the frame's viewport, clearing to the far plane). Returns its name.
inline GLuint BindLlvmpipeTexture(GLint internalFormat, GLint filter)
{
    std::vector<u32> texels(256 * 256);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x)
            texels[y * 256 + x] = QuadTexel(x, y);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, 256, 256, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, kWidth, kHeight);
    glClearDepth(1.0);
    return texture;
}

inline double LlvmpipeQuad(benchmark::State& state, bool bilinear, double memcpySeconds)
{
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 16, 0, 0, nullptr);
    std::vector<u8> frame(static_cast<std::size_t>(kWidth) * kHeight * 4);
    if (!context || !OSMesaMakeCurrent(context, frame.data(), GL_UNSIGNED_BYTE, kWidth, kHeight))
    {
        if (context)
            OSMesaDestroyContext(context);
        state.SkipWithError("OSMesa makes no context");
        return 0.0;
    }
    const GLuint texture = BindLlvmpipeTexture(GL_RGBA8, bilinear ? GL_LINEAR : GL_NEAREST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    // The device's vertices in clip coordinates: pixels to -1 .. 1 (y down),
    // depth 0 .. 1 to -1 .. 1, w = 1 / rhw.
    auto draw = []
    {
        glBegin(GL_TRIANGLES);
        for (const CQuadVertex& q : kQuad)
        {
            const float w = 1.0f / q.rhw;
            glTexCoord2f(q.u, q.v);
            glVertex4f((2.0f * q.x / kWidth - 1.0f) * w, (1.0f - 2.0f * q.y / kHeight) * w,
                       (2.0f * q.z - 1.0f) * w, w);
        }
        glEnd();
        glFinish();
    };
    draw(); // the shaders are compiled at the first draw
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        draw();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["x_memcpy"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * memcpySeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const char* threads = std::getenv("LP_NUM_THREADS");
    const GLubyte* renderer = glGetString(GL_RENDERER);
    state.SetLabel(std::string(renderer ? reinterpret_cast<const char*>(renderer) : "?") +
                   ", LP_NUM_THREADS=" + (threads ? threads : "(all cores)"));
    glDeleteTextures(1, &texture);
    OSMesaDestroyContext(context);
    return state.iterations() ? elapsed.count() / double(state.iterations()) : 0.0;
}
#endif
} // namespace BenchQuad
