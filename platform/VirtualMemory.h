#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Page-granular virtual memory: reservations without access, commits of fresh
// zero pages, decommits that give pages back while keeping the address range,
// and the process's memory regions. Every mapping is anonymous and private and
// carries the runtime's memory tag where the kernel can name mappings.

namespace platform {

enum class VirtualMemoryOperation { Reserve, Commit, Decommit, Release };

// A test hook: when set and it answers true, the operation fails without
// touching the system.
using VirtualMemoryFaultHook = bool (*)(VirtualMemoryOperation, void* address, size_t length);
void setVirtualMemoryFaultHook(VirtualMemoryFaultHook);

size_t systemPageSize();

// Reserves inaccessible address space. With `exact` the reservation must start
// at `address` (anything placed elsewhere is given back and null returned);
// otherwise `address` is only a hint and any placement is accepted.
void* reserveAddressSpace(void* address, size_t length, bool exact);
// Maps fresh readable and writable zero pages exactly at the address, replacing
// what was there, and has the system supply them at once.
bool commitPages(void* address, size_t length);
// Gives the pages back to the system and leaves the range reserved without
// access and out of child processes.
bool decommitPages(void* address, size_t length);
bool releaseAddressSpace(void* address, size_t length);

struct MemoryRegion {
    uintptr_t start;
    uintptr_t end;
    bool readable;
    bool writable;
    bool executable;
    bool privateMapping;
};

// The regions of the process's address space, in address order.
std::vector<MemoryRegion> listMemoryRegions();

// Pages of the process that are resident and not shared with another process.
size_t privateResidentPages();

// The major number of the running kernel's release, read once.
int kernelMajorVersion();

} // namespace platform
