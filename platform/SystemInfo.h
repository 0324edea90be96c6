#pragma once

#include <cstddef>
#include <cstdint>

// Figures about the machine and the process, and the stack and random-byte
// services of the system library.

namespace platform {

// Processors online; 0 when the system cannot tell.
uint32_t processorCount();

// CPU time used by the process (user and system), in microseconds; false on failure.
bool processCpuMicroseconds(uint64_t& microseconds);

// Resident and virtual size of the process in bytes (the task's basic figures); false on failure.
struct TaskMemory {
    uint64_t residentBytes;
    uint64_t virtualBytes;
};
bool taskMemory(TaskMemory&);

// The highest address of the calling thread's stack.
void* currentThreadStackBase();

// Fills the buffer from the kernel's random source; false when fewer bytes came.
bool randomBytes(void* buffer, size_t length);

// The process id.
int processId();

} // namespace platform
