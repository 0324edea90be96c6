#pragma once

// The VM platform layer: the only way the VM and its collector reach the
// operating system. Each function is a thin use of one system service.

#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <time.h>

using vmpi_thread_t = pthread_t;
using vmpi_thread_attr_t = pthread_attr_t;
using vmpi_mutex_t = pthread_mutex_t;
using vmpi_condvar_t = pthread_cond_t;
using uintptr_t = ::uintptr_t;
using vmpi_thread_start_t = void* (*)(void*);

// Time.
double vmpiGetDate();
uint64_t vmpiGetTime();
// The date arithmetic of both: milliseconds, the fraction of a millisecond dropped.
double vmpiDateFromClock(int64_t seconds, int64_t microseconds);
uint64_t vmpiTimeFromClock(int64_t seconds, int64_t microseconds);
double vmpiGetLocalTimeOffset();
// The offset at a given moment (whole seconds since 1970), for tests and callers
// that hold their own clock reading.
double vmpiLocalTimeOffsetAt(time_t now);
double vmpiGetDaylightSavingsOffset(double milliseconds);
uint64_t vmpiTicks();
uint64_t vmpiTicksPerSecond();
uint64_t vmpiSpinWaitTicks(uint64_t ticks);
void vmpiRandomDelaySplit(uint64_t delayMicroseconds, uint64_t* first, uint64_t* second);
// The same split at a given tick rate.
void vmpiRandomDelaySplitAt(uint64_t delayMicroseconds, uint64_t ticksPerSecond, uint64_t* first, uint64_t* second);
size_t vmpiPageSize();

// Memory, environment and output.
void* vmpiAlloc(size_t size);
void vmpiFree(void* pointer);
// Grows or shrinks a block from vmpiAlloc, moving it only when it cannot stay; null (the block kept)
// when no memory is left.
void* vmpiRealloc(void* pointer, size_t size);
const char* vmpiGetEnv(const char* name);
void vmpiLog(const char* text);
// Diagnostics go to the hook when one is installed, else to standard output.
using VMPILogHook = void (*)(const char* text);
void vmpiSetLogHook(VMPILogHook hook);
bool vmpiGetRandomSeedBytes(void* buffer, size_t length);
// Reads the seed bytes from the named device or file.
bool vmpiReadSeedBytesFrom(const char* path, void* buffer, size_t length);

// Virtual memory, in whole pages. A null address for a reservation places it
// anywhere, trying `hint` first; a non-null address must be honoured exactly.
void* vmpiReserveMemory(void* address, size_t length, void* hint = nullptr);
bool vmpiCommitMemory(void* address, size_t length);
bool vmpiDecommitMemory(void* address, size_t length);
bool vmpiReleaseMemory(void* address, size_t length);
size_t vmpiPrivateResidentPages();

// Threads and synchronisation; each returns true on success unless stated.
bool vmpiThreadCreate(
    vmpi_thread_t* thread, vmpi_thread_attr_t* attributes, vmpi_thread_start_t function, void* argument);
bool vmpiThreadDetach(vmpi_thread_t thread);
bool vmpiThreadJoin(vmpi_thread_t thread);
bool vmpiThreadAttrInit(vmpi_thread_attr_t* attributes);
bool vmpiThreadAttrDestroy(vmpi_thread_attr_t* attributes);
bool vmpiThreadAttrSetStackSize(vmpi_thread_attr_t* attributes, size_t bytes);
bool vmpiTlsCreate(uintptr_t* key);
void vmpiTlsDelete(uintptr_t key);
void* vmpiTlsGetValue(uintptr_t key);
bool vmpiTlsSetValue(uintptr_t key, void* value);
bool vmpiMutexInit(vmpi_mutex_t* mutex);
bool vmpiMutexDestroy(vmpi_mutex_t* mutex);
bool vmpiMutexLock(vmpi_mutex_t* mutex);
bool vmpiMutexUnlock(vmpi_mutex_t* mutex);
bool vmpiCondInit(vmpi_condvar_t* condition);
bool vmpiCondDestroy(vmpi_condvar_t* condition);
int vmpiCondWait(vmpi_condvar_t* condition, vmpi_mutex_t* mutex);
// True when the wait timed out.
bool vmpiCondTimedWait(vmpi_condvar_t* condition, vmpi_mutex_t* mutex, int32_t milliseconds);
// The relative wait a timed wait of so many milliseconds asks for.
timespec vmpiRelativeWaitTime(int32_t milliseconds);
bool vmpiCondSignal(vmpi_condvar_t* condition);
bool vmpiCondBroadcast(vmpi_condvar_t* condition);

// The object an interval timer calls on its own thread; it must be thread-safe.
class VMPIIntervalTimerCallback {
public:
    virtual void timerFired() = 0;

protected:
    ~VMPIIntervalTimerCallback() = default;
};
struct VMPIIntervalTimer;
// The interval must stay below one second.
VMPIIntervalTimer* vmpiIntervalTimerCreate(uint32_t microseconds, VMPIIntervalTimerCallback* callback);
void vmpiIntervalTimerDestroy(VMPIIntervalTimer* timer);

// Stack and registers.
void* vmpiStackTop();
using VMPIRegistersSavedFunction = void (*)(void* stackPointer, void* argument);
void vmpiCallWithRegistersSaved(VMPIRegistersSavedFunction function, void* argument);
