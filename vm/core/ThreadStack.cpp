#include "vm/core/ThreadStack.h"

#include <algorithm>
#include <pthread.h>

namespace pondrak {

namespace {

// Below this a stack holds too little script work to be worth a limit.
constexpr size_t kSmallestCheckedStack = size_t(256) << 10;

} // namespace

bool threadStackBounds(uintptr_t& low, size_t& size)
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return false;
    void* start = nullptr;
    int result = pthread_attr_getstack(&attributes, &start, &size);
    pthread_attr_destroy(&attributes);
    low = reinterpret_cast<uintptr_t>(start);
    return result == 0;
}

uintptr_t threadStackFloor(size_t reserve)
{
    uintptr_t low = 0;
    size_t size = 0;
    if (!threadStackBounds(low, size) || size < kSmallestCheckedStack)
        return 0;
    return low + std::min(reserve, size / 4);
}

} // namespace pondrak
