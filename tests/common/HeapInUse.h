#pragma once
// The bytes the program's allocations hold now: what it asked of the
// allocator and has not given back. Under the sanitizers their own count;
// the process's resident size is no measure there, as their allocator keeps
// freed blocks resident for a while (its quarantine) and their shadow memory
// grows with every page touched.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' runtimes give it (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

inline std::size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
