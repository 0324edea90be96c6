/*
 * Supplies the block and the lock behind a local connection area: a mutex-guarded registry hands
 * out memory by key, and a named semaphore admits one thread at a time to its contents. open waits
 * for the semaphore, attaches the block and publishes it with setBlock once acceptBlock agrees;
 * otherwise the area has no block and lock returns 0. Afterwards the semaphore is touched only at
 * the outermost lock and unlock, counted per thread and kind. An area that detaches and finds the
 * count at 0 removes the block.
 */
#include "net/connections/local/SharedMemoryTransport.h"

#include "platform/PlatformTime.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore.h>
#include <unistd.h>

namespace netconn {

namespace {

struct RegisteredBlock {
    int id { 0 };
    uint32_t key { 0 };
    std::unique_ptr<uint8_t[]> memory;
    size_t size { 0 };
    int attachedCount { 0 };
};

// The registry is reached from the construction and destruction of areas, which any player's
// thread may run.
struct BlockRegistry {
    std::mutex mutex;
    std::map<uint32_t, RegisteredBlock*> byKey;
    // This map owns the blocks; the other two hold plain pointers, so remove erases those entries
    // first.
    std::map<int, std::unique_ptr<RegisteredBlock>> byId;
    std::map<const uint8_t*, RegisteredBlock*> byAddress;
    // Ids start at 1, which leaves 0 in m_blockId to mean no block.
    int nextId { 1 };
};

BlockRegistry& blockRegistry()
{
    // Never deleted, so areas destroyed during process exit can still reach it.
    static BlockRegistry* registry = new BlockRegistry;
    return *registry;
}

RegisteredBlock* registeredBlock(BlockRegistry& registry, int id)
{
    auto found = registry.byId.find(id);
    return found == registry.byId.end() ? nullptr : found->second.get();
}

// The nesting depth of the calling thread, one count per area kind, shared by every area of the
// kind in the process.
thread_local int t_lockDepth[2] = { 0, 0 };

} // namespace

namespace sharedblocks {

int get(uint32_t key, size_t size)
{
    BlockRegistry& registry = blockRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.byKey.find(key);
    if (found != registry.byKey.end())
        return found->second->id;
    auto block = std::make_unique<RegisteredBlock>();
    block->id = registry.nextId++;
    block->key = key;
    // make_unique zeroes the array. The attach count stays 0 until attach, which is how open
    // recognises a fresh block.
    block->memory = std::make_unique<uint8_t[]>(size);
    block->size = size;
    RegisteredBlock* raw = block.get();
    registry.byKey[key] = raw;
    registry.byAddress[raw->memory.get()] = raw;
    registry.byId[raw->id] = std::move(block);
    return raw->id;
}

uint8_t* attach(int id)
{
    BlockRegistry& registry = blockRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    RegisteredBlock* block = registeredBlock(registry, id);
    if (!block)
        return nullptr;
    ++block->attachedCount;
    return block->memory.get();
}

int detach(const uint8_t* memory)
{
    BlockRegistry& registry = blockRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.byAddress.find(memory);
    if (found == registry.byAddress.end())
        return -1;
    --found->second->attachedCount;
    return 0;
}

int attachedCount(int id)
{
    BlockRegistry& registry = blockRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    RegisteredBlock* block = registeredBlock(registry, id);
    return block ? block->attachedCount : -1;
}

// Frees the memory whatever its attach count, so callers look for a count of 0 first; pointers
// from attach dangle afterwards.
int remove(int id)
{
    BlockRegistry& registry = blockRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    RegisteredBlock* block = registeredBlock(registry, id);
    if (!block)
        return -1;
    registry.byKey.erase(block->key);
    registry.byAddress.erase(block->memory.get());
    registry.byId.erase(id);
    return 0;
}

} // namespace sharedblocks

// Unsigned arithmetic wraps modulo 2^32 at each step; user id 0 gives 0xB713B713.
uint32_t SharedMemoryTransport::perUserKey(uint32_t uid)
{
    uint32_t h = ~(uid * 32767u);
    h ^= h >> 10;
    h *= 9u;
    h ^= h >> 6;
    h *= 16389u;
    h ^= h >> 16;
    return h ? h : 1;
}

SharedMemoryTransport::SharedMemoryTransport(LocalAreaKind kind)
    : m_kind(kind)
{
    uint32_t key = kGlobalKey;
    if (kind == LocalAreaKind::PerUser) {
        key = perUserKey(static_cast<uint32_t>(getuid()));
        m_semaphoreName = std::to_string(key);
    } else {
        m_semaphoreName = kGlobalSemaphoreName;
    }
    open(key);
}

SharedMemoryTransport::SharedMemoryTransport(LocalAreaKind kind, uint32_t key, std::string semaphoreName)
    : m_kind(kind)
    , m_semaphoreName(std::move(semaphoreName))
{
    open(key);
}

void SharedMemoryTransport::open(uint32_t key)
{
    // Resets the calling thread's depth, so an area must not be built while that thread holds a
    // lock of the same kind.
    t_lockDepth[static_cast<int>(m_kind)] = 0;
    // The block lives in this process's memory, so only this user's processes can ever meet
    // in it; the named semaphore is the one thing other users could reach. Anybody else able to
    // post it would let two threads into the block at once, and anybody able to take it would
    // stall every lock, so it is the owner's alone whatever the kind.
    std::string path = "/" + m_semaphoreName;
    // The initial count of 1 applies only when the semaphore is created; an existing one keeps its
    // present count and mode.
    sem_t* semaphore = sem_open(path.c_str(), O_CREAT, kSemaphoreMode, 1);
    if (semaphore == SEM_FAILED)
        return;
    m_semaphore = semaphore;
    if (waitSemaphore()) {
        m_blockId = sharedblocks::get(key, kBlockSize);
        // Read before attach raises the count. The semaphore is held through acceptBlock, so two
        // areas sharing it cannot both take the block for fresh.
        bool fresh = sharedblocks::attachedCount(m_blockId) == 0;
        uint8_t* memory = sharedblocks::attach(m_blockId);
        if (acceptBlock(memory, fresh))
            setBlock(memory);
        else if (memory)
            sharedblocks::detach(memory);
        sem_post(semaphore);
    }
    if (hasBlock())
        return;
    // After a failed wait m_blockId is still 0; a refused block is removed unless another area is
    // attached to it.
    if (m_blockId && sharedblocks::attachedCount(m_blockId) == 0)
        sharedblocks::remove(m_blockId);
    m_blockId = 0;
    sem_close(semaphore);
    m_semaphore = nullptr;
}

SharedMemoryTransport::~SharedMemoryTransport()
{
    if (!hasBlock())
        return;
    sharedblocks::detach(block());
    setBlock(nullptr);
    if (sharedblocks::attachedCount(m_blockId) == 0)
        sharedblocks::remove(m_blockId);
    m_blockId = 0;
    sem_close(static_cast<sem_t*>(m_semaphore));
    m_semaphore = nullptr;
}

bool SharedMemoryTransport::waitSemaphore()
{
    timespec deadline {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += kLockWaitMilliseconds / 1000;
    deadline.tv_nsec += (kLockWaitMilliseconds % 1000) * 1000000L;
    // sem_timedwait needs tv_nsec below one billion. A wait of 2500 ms begun 0.7 s into a second
    // would give 1.2 billion, carried as one more second and 0.2 billion.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    auto* semaphore = static_cast<sem_t*>(m_semaphore);
    for (;;) {
        if (sem_timedwait(semaphore, &deadline) == 0)
            return true;
        // A signal only interrupts the wait; retrying against the same absolute deadline does not
        // lengthen it.
        if (errno != EINTR)
            return false;
    }
}

int SharedMemoryTransport::lock()
{
    if (!hasBlock() || !m_blockId)
        return 0;
    int& depth = t_lockDepth[static_cast<int>(m_kind)];
    // Waiting on a semaphore this thread already holds would run into the time-out, so nested
    // takes only count and m_lockTime keeps the outermost tick.
    if (depth >= 1)
        return ++depth;
    if (!m_semaphore || !waitSemaphore()) {
        depth = 0;
        return 0;
    }
    m_lockTime = platform::getTickCount();
    depth = 1;
    return 1;
}

// Must pair with a lock that returned 1 or more: at depth 1 or below it posts the semaphore, and a
// surplus post would admit two threads at once.
int SharedMemoryTransport::unlock()
{
    if (!m_blockId)
        return 0;
    int& depth = t_lockDepth[static_cast<int>(m_kind)];
    if (depth >= 2)
        return --depth;
    if (m_semaphore)
        sem_post(static_cast<sem_t*>(m_semaphore));
    depth = 0;
    return 0;
}

int SharedMemoryTransport::nestingDepth(LocalAreaKind kind) { return t_lockDepth[static_cast<int>(kind)]; }

} // namespace netconn
