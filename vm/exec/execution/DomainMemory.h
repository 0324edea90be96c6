#pragma once

// The window of directly addressed memory of a domain environment: what the interpreter's
// memory instructions (li8 ... sf64) and casi32 read and write. By default it is a private
// 1,024-byte block; a byte array of at least 1,024 bytes can be installed instead and keeps the
// window up to date as its storage moves. The start and size have a protected copy, combined
// with process cookies; a reader that finds them disagreeing stops the process.

#include "vm/threads/SharedByteBuffer.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class DomainEnv;
class MethodEnv;
class Toplevel;

// What is installed as domain memory: told when an environment stops using it.
class DomainMemoryProvider {
public:
    // Registers the memory as a user and calls setGlobalMemory at once; false refuses.
    virtual bool addDomainMemoryUser(class DomainMemory* memory) = 0;
    virtual void removeDomainMemoryUser(class DomainMemory* memory) = 0;

protected:
    ~DomainMemoryProvider() = default;
};

class DomainMemory : public StorageObserver {
public:
    static constexpr uint32_t kMinimumSize = 1024;
    static constexpr uint32_t kSizeLimit = 0x7FFFFFFF;

    // The environment whose toplevel's core hears each new window's size (none: nobody).
    explicit DomainMemory(const DomainEnv* owner = nullptr);
    ~DomainMemory();
    DomainMemory(const DomainMemory&) = delete;
    DomainMemory& operator=(const DomainMemory&) = delete;

    // The window, checked against its protected copy.
    uint8_t* base() const;
    uint32_t size() const;
    // Whether an access of count bytes at address lies inside the window.
    bool contains(uint32_t address, uint32_t count) const
    {
        uint32_t window = size();
        return window >= count && address <= window - count;
    }

    // A provider (a byte array) or null for the own block; false when the provider refuses.
    bool install(DomainMemoryProvider* provider);
    DomainMemoryProvider* installed() const { return m_provider; }
    // The provider's storage moved or changed length; below 1,024 bytes the own block returns.
    void setGlobalMemory(uint8_t* start, uint32_t size);
    void storageChanged(uint8_t* storage, uint32_t length) override { setGlobalMemory(storage, length); }

private:
    struct Guard {
        uintptr_t ownBlock;
        uintptr_t start;
        uint32_t size;
        uintptr_t startXorSize;
    };
    const Guard* guard() const;
    [[noreturn]] static void corrupted();

    const DomainEnv* m_owner;
    uint8_t* m_ownBlock;
    uint8_t* m_start;
    uint32_t m_size;
    uintptr_t m_guardWord;
    DomainMemoryProvider* m_provider { nullptr };
};

// The first script method up the core's frames: the code that called the running native; null
// when no script code runs.
MethodEnv* callersMethodEnv(AvmCore* core);
// That method's domain memory, or null.
DomainMemory* callersDomainMemory(AvmCore* core);
// RangeError 1506 from a memory access outside the window.
[[noreturn]] void throwMemoryRangeError(Toplevel* toplevel);

} // namespace pondrak
