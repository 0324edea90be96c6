#include "platform/VMPI.h"

#include "platform/Clock.h"
#include "platform/SystemInfo.h"
#include "platform/VirtualMemory.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

namespace {

std::atomic<VMPILogHook> s_logHook { nullptr };
uint64_t s_ticksPerSecond = 0;
size_t s_pageSize = 0;
// Not locked: concurrent callers may draw the same value, which is harmless; the
// relaxed atomic only keeps the sharing well defined.
std::atomic<uint64_t> s_delayState { 0 };

// Fixes the tick rate and the page size before any other code runs.
struct StaticInitializer {
    StaticInitializer()
    {
        vmpiTicksPerSecond();
        s_pageSize = 4096;
    }
} s_staticInitializer;

// One Park-Miller draw below `bound` without the bias of the top range.
uint64_t drawBelow(uint64_t bound)
{
    uint64_t state = s_delayState.load(std::memory_order_relaxed);
    while (state == 0)
        state = vmpiTicks() % 2147483647;
    uint64_t limit = bound * (2147483647 / bound);
    do
        state = state * 48271 % 2147483647;
    while (state >= limit);
    s_delayState.store(state, std::memory_order_relaxed);
    return state % bound;
}

} // namespace

double vmpiDateFromClock(int64_t seconds, int64_t microseconds)
{
    return static_cast<double>(vmpiTimeFromClock(seconds, microseconds));
}

uint64_t vmpiTimeFromClock(int64_t seconds, int64_t microseconds)
{
    return static_cast<uint64_t>(seconds * 1000 + microseconds / 1000);
}

double vmpiGetDate()
{
    platform::WallClock now = platform::wallClockNow();
    return vmpiDateFromClock(now.seconds, now.microseconds);
}

uint64_t vmpiGetTime()
{
    platform::WallClock now = platform::wallClockNow();
    return vmpiTimeFromClock(now.seconds, now.microseconds);
}

double vmpiLocalTimeOffsetAt(time_t now)
{
    tm local {};
    tm universal {};
    if (!localtime_r(&now, &local) || !gmtime_r(&now, &universal))
        return 0;
    // The UTC fields carry no daylight saving and are read back as local standard time,
    // so the difference is the standard offset alone.
    universal.tm_isdst = 0;
    return static_cast<double>(mktime(&local) - mktime(&universal)) * 1000.0;
}

double vmpiGetLocalTimeOffset()
{
    return vmpiLocalTimeOffsetAt(time(nullptr));
}

double vmpiGetDaylightSavingsOffset(double milliseconds)
{
    time_t seconds = static_cast<time_t>(milliseconds / 1000);
    tm local {};
    if (!localtime_r(&seconds, &local))
        return 0;
    return local.tm_isdst > 0 ? 3600000.0 : 0.0;
}

uint64_t vmpiTicks()
{
    return platform::machAbsoluteTime();
}

uint64_t vmpiTicksPerSecond()
{
    if (!s_ticksPerSecond) {
        platform::MachTimebase base = platform::machTimebaseInfo();
        s_ticksPerSecond = static_cast<uint64_t>(1e9 / (static_cast<double>(base.numer) / base.denom));
    }
    return s_ticksPerSecond;
}

uint64_t vmpiSpinWaitTicks(uint64_t ticks)
{
    uint64_t start = vmpiTicks();
    uint64_t now = start;
    while (now - start < ticks)
        now = vmpiTicks();
    return now;
}

void vmpiRandomDelaySplitAt(uint64_t delayMicroseconds, uint64_t ticksPerSecond, uint64_t* first, uint64_t* second)
{
    uint64_t ticks = delayMicroseconds * ticksPerSecond / 1000000;
    if (ticks == 0) {
        // Nothing to split; the rejection bound would be 0 and the draw would never end.
        *first = 0;
        *second = 0;
        return;
    }
    // Park-Miller draws cover [1, 2^31 - 1); a larger delay is split over that range only.
    uint64_t bound = ticks < 2147483647 ? ticks : 2147483646;
    uint64_t split = drawBelow(bound);
    *first = split;
    *second = ticks - split;
}

void vmpiRandomDelaySplit(uint64_t delayMicroseconds, uint64_t* first, uint64_t* second)
{
    vmpiRandomDelaySplitAt(delayMicroseconds, vmpiTicksPerSecond(), first, second);
}

size_t vmpiPageSize()
{
    return s_pageSize;
}

void* vmpiAlloc(size_t size)
{
    return std::malloc(size);
}

void vmpiFree(void* pointer)
{
    std::free(pointer);
}

void* vmpiRealloc(void* pointer, size_t size)
{
    return std::realloc(pointer, size);
}

const char* vmpiGetEnv(const char* name)
{
    return std::getenv(name);
}

void vmpiSetLogHook(VMPILogHook hook)
{
    s_logHook.store(hook, std::memory_order_release);
}

void vmpiLog(const char* text)
{
    if (VMPILogHook hook = s_logHook.load(std::memory_order_acquire)) {
        hook(text);
        return;
    }
    std::printf("%s", text);
}

bool vmpiReadSeedBytesFrom(const char* path, void* buffer, size_t length)
{
    FILE* device = std::fopen(path, "r");
    if (!device)
        return false;
    size_t got = std::fread(buffer, 1, length, device);
    std::fclose(device);
    return got == length;
}

bool vmpiGetRandomSeedBytes(void* buffer, size_t length)
{
    return vmpiReadSeedBytesFrom("/dev/random", buffer, length);
}

void* vmpiReserveMemory(void* address, size_t length, void* hint)
{
    if (address)
        return platform::reserveAddressSpace(address, length, true);
    return platform::reserveAddressSpace(hint, length, false);
}

bool vmpiCommitMemory(void* address, size_t length)
{
    return platform::commitPages(address, length);
}

bool vmpiDecommitMemory(void* address, size_t length)
{
    return platform::decommitPages(address, length);
}

bool vmpiReleaseMemory(void* address, size_t length)
{
    return platform::releaseAddressSpace(address, length);
}

size_t vmpiPrivateResidentPages()
{
    return platform::privateResidentPages();
}

bool vmpiThreadCreate(
    vmpi_thread_t* thread, vmpi_thread_attr_t* attributes, vmpi_thread_start_t function, void* argument)
{
    return pthread_create(thread, attributes, function, argument) == 0;
}

bool vmpiThreadDetach(vmpi_thread_t thread)
{
    return pthread_detach(thread) == 0;
}

bool vmpiThreadJoin(vmpi_thread_t thread)
{
    return pthread_join(thread, nullptr) == 0;
}

bool vmpiThreadAttrInit(vmpi_thread_attr_t* attributes)
{
    return pthread_attr_init(attributes) == 0;
}

bool vmpiThreadAttrDestroy(vmpi_thread_attr_t* attributes)
{
    return pthread_attr_destroy(attributes) == 0;
}

bool vmpiThreadAttrSetStackSize(vmpi_thread_attr_t* attributes, size_t bytes)
{
    return pthread_attr_setstacksize(attributes, bytes) == 0;
}

bool vmpiTlsCreate(uintptr_t* key)
{
    pthread_key_t created;
    if (pthread_key_create(&created, nullptr) != 0)
        return false;
    *key = static_cast<uintptr_t>(created);
    return true;
}

void vmpiTlsDelete(uintptr_t key)
{
    pthread_key_delete(static_cast<pthread_key_t>(key));
}

void* vmpiTlsGetValue(uintptr_t key)
{
    return pthread_getspecific(static_cast<pthread_key_t>(key));
}

bool vmpiTlsSetValue(uintptr_t key, void* value)
{
    return pthread_setspecific(static_cast<pthread_key_t>(key), value) == 0;
}

bool vmpiMutexInit(vmpi_mutex_t* mutex)
{
    return pthread_mutex_init(mutex, nullptr) == 0;
}

bool vmpiMutexDestroy(vmpi_mutex_t* mutex)
{
    return pthread_mutex_destroy(mutex) == 0;
}

bool vmpiMutexLock(vmpi_mutex_t* mutex)
{
    return pthread_mutex_lock(mutex) == 0;
}

bool vmpiMutexUnlock(vmpi_mutex_t* mutex)
{
    return pthread_mutex_unlock(mutex) == 0;
}

bool vmpiCondInit(vmpi_condvar_t* condition)
{
    return pthread_cond_init(condition, nullptr) == 0;
}

bool vmpiCondDestroy(vmpi_condvar_t* condition)
{
    return pthread_cond_destroy(condition) == 0;
}

int vmpiCondWait(vmpi_condvar_t* condition, vmpi_mutex_t* mutex)
{
    return pthread_cond_wait(condition, mutex);
}

timespec vmpiRelativeWaitTime(int32_t milliseconds)
{
    timespec wait {};
    wait.tv_sec = milliseconds / 1000;
    wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000;
    return wait;
}

bool vmpiCondTimedWait(vmpi_condvar_t* condition, vmpi_mutex_t* mutex, int32_t milliseconds)
{
    // A relative wait measured on the monotonic clock, so that changes of the wall clock
    // neither shorten nor stretch it.
    timespec wait = vmpiRelativeWaitTime(milliseconds);
    timespec deadline {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += wait.tv_sec;
    deadline.tv_nsec += wait.tv_nsec;
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    return pthread_cond_clockwait(condition, mutex, CLOCK_MONOTONIC, &deadline) == ETIMEDOUT;
}

bool vmpiCondSignal(vmpi_condvar_t* condition)
{
    return pthread_cond_signal(condition) == 0;
}

bool vmpiCondBroadcast(vmpi_condvar_t* condition)
{
    return pthread_cond_broadcast(condition) == 0;
}

struct VMPIIntervalTimer {
    std::atomic<uint32_t> microseconds;
    VMPIIntervalTimerCallback* callback;
    vmpi_thread_t thread;
    bool hasThread;
};

namespace {

void* runIntervalTimer(void* argument)
{
    VMPIIntervalTimer* timer = static_cast<VMPIIntervalTimer*>(argument);
    for (;;) {
        uint32_t interval = timer->microseconds.load(std::memory_order_acquire);
        if (!interval)
            break;
        // Whole seconds go to their own field: a nanosecond field of a second or more is refused.
        timespec wait { static_cast<time_t>(interval / 1000000), static_cast<long>(interval % 1000000) * 1000 };
        nanosleep(&wait, nullptr);
        if (!timer->microseconds.load(std::memory_order_acquire))
            break;
        timer->callback->timerFired();
    }
    return nullptr;
}

} // namespace

VMPIIntervalTimer* vmpiIntervalTimerCreate(uint32_t microseconds, VMPIIntervalTimerCallback* callback)
{
    void* memory = vmpiAlloc(sizeof(VMPIIntervalTimer));
    if (!memory)
        return nullptr;
    VMPIIntervalTimer* timer = new (memory) VMPIIntervalTimer;
    timer->microseconds.store(microseconds);
    timer->callback = callback;
    timer->hasThread = vmpiThreadCreate(&timer->thread, nullptr, runIntervalTimer, timer);
    return timer;
}

void vmpiIntervalTimerDestroy(VMPIIntervalTimer* timer)
{
    if (!timer)
        return;
    if (timer->hasThread) {
        timer->microseconds.store(0, std::memory_order_release);
        vmpiThreadJoin(timer->thread);
    }
    timer->~VMPIIntervalTimer();
    vmpiFree(timer);
}

void* vmpiStackTop()
{
    // A thread's stack does not move while the thread lives, and asking the system is dear:
    // for the main thread the C library reads and parses /proc/self/maps each time. Each
    // zero-count reap asks, so each thread asks the system once.
    thread_local void* const top = platform::currentThreadStackBase();
    return top;
}

namespace {

// Kept out of line so that the register buffer of the caller stays above the frame it passes.
[[gnu::noinline]] void callBelowSavedRegisters(VMPIRegistersSavedFunction function, void* argument)
{
    volatile char marker = 0;
    function(const_cast<char*>(&marker), argument);
}

} // namespace

void vmpiCallWithRegistersSaved(VMPIRegistersSavedFunction function, void* argument)
{
    jmp_buf registers;
    setjmp(registers);
    callBelowSavedRegisters(function, argument);
    // Keep the buffer alive until the call has returned.
    asm volatile("" : : "r"(&registers) : "memory");
}
