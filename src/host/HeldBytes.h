#pragma once
// The bytes of pixels and samples that the stand-ins and the engine's
// picture blocks hold now, process-wide: a surface's memory, a sound
// buffer's samples, a sprite file's block. Each holder adds its bytes when it
// makes them and takes them off when it frees them, so that reading the
// count costs nothing (the engine reads it before and after a creation to
// learn what that creation kept, without asking the C library's allocator,
// whose own statistics walk its free blocks under its locks).
#include <atomic>
#include <cstddef>

inline std::atomic<std::size_t> g_HostHeldBytes{0};

inline std::size_t HostHeldBytes()
{
    return g_HostHeldBytes.load(std::memory_order_relaxed);
}
inline void HostHoldBytes(std::size_t bytes)
{
    g_HostHeldBytes.fetch_add(bytes, std::memory_order_relaxed);
}
inline void HostFreeBytes(std::size_t bytes)
{
    g_HostHeldBytes.fetch_sub(bytes, std::memory_order_relaxed);
}

// What the count grew by since the meter was made: what one creation kept.
// Never below 0 (another thread may free meanwhile: a sound buffer the audio
// thread lets go), so that it undercounts rather than wraps.
class CHostHeldBytesMeter
{
public:
    CHostHeldBytesMeter() : m_Before(HostHeldBytes()) {}
    std::size_t Grown() const
    {
        const std::size_t now = HostHeldBytes();
        return now > m_Before ? now - m_Before : 0;
    }

private:
    std::size_t m_Before;
};
