#pragma once

// The local connection area of a player: the block found by its key in the process's registry
// of shared blocks (get by key, attach, detach, status, remove, as System V shared memory does)
// and a named semaphore around it, taken once per thread with nesting counted. Blocks are
// shared by every player of the process; they do not cross process boundaries.

#include "net/connections/local/LocalConnectionArea.h"

#include <cstdint>
#include <string>

namespace netconn {

// The process's registry of shared blocks.
namespace sharedblocks {
// The id of the block registered under the key (its size is not compared), or of a new zeroed one.
int get(uint32_t key, size_t size);
// The block's memory with its attach count raised; null for an unknown id.
uint8_t* attach(int id);
// Lowers the attach count of the block at that address; -1 when none is there.
int detach(const uint8_t* memory);
// The attach count, -1 for an unknown id.
int attachedCount(int id);
// Removes the block from the registry and frees it; -1 for an unknown id.
int remove(int id);
} // namespace sharedblocks

enum class LocalAreaKind { Global = 0, PerUser = 1 };

class SharedMemoryTransport final : public LocalConnectionArea {
public:
    static constexpr uint32_t kGlobalKey = 0x53414E44;
    static constexpr const char* kGlobalSemaphoreName = "PellistrumSemaphoreDig";
    // A semaphore held longer than this by somebody else counts as a failed wait: a process that
    // died holding the named semaphore must not stop every later player at its lock.
    static constexpr int kLockWaitMilliseconds = 2000;
    // Both kinds create their semaphore readable and writable by its owner only.
    static constexpr unsigned kSemaphoreMode = 0600;

    explicit SharedMemoryTransport(LocalAreaKind kind);
    // An area of another key and semaphore name (tests keep theirs apart from the players').
    SharedMemoryTransport(LocalAreaKind kind, uint32_t key, std::string semaphoreName);
    ~SharedMemoryTransport() override;
    SharedMemoryTransport(const SharedMemoryTransport&) = delete;
    SharedMemoryTransport& operator=(const SharedMemoryTransport&) = delete;

    int lock() override;
    int unlock() override;
    uint32_t lockTime() const override { return m_lockTime; }

    // The per-user key of a user id: never 0, the same on every run.
    static uint32_t perUserKey(uint32_t uid);
    int blockId() const { return m_blockId; }
    // The calling thread's nesting depth for the kind.
    static int nestingDepth(LocalAreaKind kind);

private:
    void open(uint32_t key);
    bool waitSemaphore();

    LocalAreaKind m_kind;
    std::string m_semaphoreName;
    void* m_semaphore { nullptr };
    int m_blockId { 0 };
    uint32_t m_lockTime { 0 };
};

} // namespace netconn
