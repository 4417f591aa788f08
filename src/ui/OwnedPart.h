#pragma once
// The parts a widget item owns (sprites, scroll bars): destroyed, deleted and
// forgotten in one step, so that a second Destroy finds nothing to free.
#include <utility>

template <typename T> void DestroyOwnedPart(T*& part)
{
    if (T* p = std::exchange(part, nullptr))
    {
        p->Destroy();
        delete p;
    }
}
