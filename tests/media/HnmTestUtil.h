#pragma once
// What the player's tests share: a null system whose sleeps are real (the
// player's threads sleep beside the test's) and whose captured trace is
// locked, and a wait on the player's state, never on the clock.
#include "host/System.null.h"
#include "media/ix/IxEncoder.h"
#include "media/video/HnmFile.h"

#include <xvid.h>
#include "platform/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CThreadedNullSystem : public CNullHostSystem
{
public:
    // When set (before the threads it watches start, cleared after they
    // end), runs on the sleeping thread before it sleeps: a test notes that a
    // thread polls, or holds it there.
    std::function<void()> onSleep;
    void Sleep(DWORD ms) override
    {
        if (onSleep)
            onSleep();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void OutputDebugString(const char* text) override
    {
        std::lock_guard guard(lock);
        trace += text;
    }
    std::string Trace()
    {
        std::lock_guard guard(lock);
        return trace;
    }
    int Lines()
    {
        const std::string t = Trace();
        return int(std::count(t.begin(), t.end(), '\n'));
    }
    std::mutex lock;
    std::string trace;
};

// Runs `step` (when given) and checks `done` until it holds; false after a
// bound no healthy run comes near.
inline bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step = {})
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        if (step)
            step();
        else
            std::this_thread::yield();
    }
    return true;
}

// A state that one thread sets once and others wait for (with the bound
// WaitUntil has: false when it never came).
class CLatch
{
public:
    void Set()
    {
        std::lock_guard guard(m_Lock);
        m_Set = true;
        m_Changed.notify_all();
    }
    bool IsSet()
    {
        std::lock_guard guard(m_Lock);
        return m_Set;
    }
    bool Wait()
    {
        std::unique_lock guard(m_Lock);
        return m_Changed.wait_for(guard, std::chrono::seconds(20), [this] { return m_Set; });
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Set = false;
};

// A test whose player threads trace into `system`, the trace on for the
// test's life. A fixture destroys its player before this TearDown.
class HnmTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = SetHostSystem(&system);
        SetDebugLogFlag(true);
        OpenDebugLog(nullptr, false, true);
        system.trace.clear();
    }
    void TearDown() override
    {
        SetDebugLogFlag(false);
        SetHostSystem(previous);
    }

    CThreadedNullSystem system;
    CHostSystem* previous = nullptr;
};

// A file of one frame whose header claims `width` x `height` and whose one
// chunk, tagged `tag`, holds `bytes` zeros.
inline std::vector<u8> OneChunkFile(u16 width, u16 height, const char* tag, std::size_t bytes)
{
    CHnmWriter writer;
    writer.header.width = width;
    writer.header.height = height;
    const std::vector<u8> data(bytes, 0);
    writer.AddChunk(tag, 0, data.data(), data.size());
    writer.EndFrame();
    return writer.Bytes();
}

// The payload of a key IX picture of `width` x `height` (multiples of 8),
// pixel (x, y) of colour `seed` moved by its place.
inline std::vector<u8> KeyIxPayload(int width, int height, u32 seed = 0x204060)
{
    std::vector<u32> pixels(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[std::size_t(y) * width + x] = seed + u32(x) * 0x080000u + u32(y) * 0x000810u;
    CIxEncoder encoder;
    std::vector<u8> payload;
    if (encoder.SetSize(width, height))
        encoder.EncodeFrame(pixels.data(), nullptr, 90, true, payload);
    return payload;
}

// xvidcore's own decoding of one chunk into 32-bit pixels (bytes blue,
// green, red, fourth).
inline std::vector<u8> XvidReference(const std::vector<u8>& chunk, int width, int height)
{
    std::vector<u8> out(std::size_t(width) * height * 4);
    xvid_dec_create_t create{};
    create.version = XVID_VERSION;
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) < 0)
        return {};
    const u8* at = chunk.data();
    int left = int(chunk.size());
    while (left > 0)
    {
        xvid_dec_frame_t frame{};
        frame.version = XVID_VERSION;
        frame.bitstream = const_cast<u8*>(at);
        frame.length = left;
        frame.output.csp = XVID_CSP_BGRA;
        frame.output.plane[0] = out.data();
        frame.output.stride[0] = width * 4;
        const int used = xvid_decore(create.handle, XVID_DEC_DECODE, &frame, nullptr);
        if (used <= 0)
            break;
        at += used;
        left -= used;
    }
    xvid_decore(create.handle, XVID_DEC_DESTROY, nullptr, nullptr);
    return out;
}
