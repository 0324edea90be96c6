#include "vm/core/ThreadStack.h"

#include <algorithm>
#include <pthread.h>

namespace pondrak {

namespace {

// Below this a stack holds too little script work to be worth a limit.
constexpr size_t kSmallestCheckedStack = size_t(256) << 10;

} // namespace

uintptr_t threadStackFloor(size_t reserve)
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* low = nullptr;
    size_t size = 0;
    int result = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    if (result != 0 || size < kSmallestCheckedStack)
        return 0;
    return reinterpret_cast<uintptr_t>(low) + std::min(reserve, size / 4);
}

} // namespace pondrak
