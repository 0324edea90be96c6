/*
 * Gathers figures about the process and machine from sysconf, getrusage, /proc and the pthread
 * library, and fills buffers with random bytes. The functions share no state and can be called in
 * any order. Those that can fail say so through their return value, and the bool ones that fill a
 * figure leave it untouched then.
 */
#include "platform/SystemInfo.h"

#include <cerrno>
#include <cstdio>
#include <pthread.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

uint32_t processorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

bool processCpuMicroseconds(uint64_t& microseconds)
{
    rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return false;
    // User and system time are summed: 1.25 s and 0.5 s give 1750000.
    microseconds = static_cast<uint64_t>(usage.ru_utime.tv_sec) * 1000000u + usage.ru_utime.tv_usec
        + static_cast<uint64_t>(usage.ru_stime.tv_sec) * 1000000u + usage.ru_stime.tv_usec;
    return true;
}

bool taskMemory(TaskMemory& memory)
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return false;
    unsigned long size = 0;
    unsigned long resident = 0;
    int fields = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    if (fields != 2)
        return false;
    // statm counts in pages, total size first and resident second: 500 resident pages of 4096
    // bytes make 2048000 bytes.
    uint64_t pageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    memory = { resident * pageSize, size * pageSize };
    return true;
}

void* currentThreadStackBase()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return nullptr;
    void* lowest = nullptr;
    size_t size = 0;
    int result = pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    if (result != 0)
        return nullptr;
    // getstack reports the lowest address, so adding the size gives the end just past the stack,
    // where a downward-growing stack begins.
    return static_cast<char*>(lowest) + size;
}

bool randomBytes(void* buffer, size_t length)
{
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        ssize_t got = getrandom(out + done, length - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

int processId()
{
    return static_cast<int>(getpid());
}

} // namespace platform
