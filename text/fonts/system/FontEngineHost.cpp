/*
 * Makes and destroys the single engine host and arbitrates which thread may use the engines. The
 * host is published through an atomic pointer, with a mutex around its creation and removal. A
 * separate claim, taken through FontEngineUseGuard, covers use of the engines, and both release
 * and purge take it. Fallback lookups come back from the layout side through a static owner that
 * points at the current host's font manager.
 */
#include "text/fonts/system/FontEngineHost.h"

#include "text/fonts/engine/FontSource.h"
#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/layout/FallbackFontTable.h"
#include "text/fonts/system/FontManager.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace fontengine {

namespace {

std::mutex s_hostLock;
std::atomic<FontEngineHost*> s_host { nullptr };

// The engine claim: who holds the engines, and the condition waiting claims sleep on.
struct EngineClaimState {
    // Guards inUse and holder, which change together.
    std::mutex lock;
    std::condition_variable released;
    bool inUse { false };
    std::thread::id holder;
};

EngineClaimState s_claim;

EngineClaimState& claimState()
{
    return s_claim;
}

// The layout engine names fallback fonts by name record; the font manager opens them.
struct HostFallbackOwner : FallbackFontOwner {
    FontManager* manager { nullptr };
};

// The reference is the address of a name record that registerFallbackFonts stored in the table.
// With no manager or no reference the result is null and status is left untouched.
SfntFont* resolveFallbackFont(FallbackFontOwner* self, EngineStatus* status, void* reference, const void*)
{
    FontManager* manager = static_cast<HostFallbackOwner*>(self)->manager;
    if (!manager || !reference)
        return nullptr;
    return manager->findFont(status, *static_cast<const FontNameRecord*>(reference));
}

HostFallbackOwner s_fallbackOwner;

// The host goes with the process, before the statics above: fontconfig's memory is only
// reachable through its own encoded pointers, so a host left alive reads as a leak.
struct ReleaseAtExit {
    // This object has to stay below the mutexes: statics of one file are destroyed in reverse
    // order, and release still locks both.
    ~ReleaseAtExit() { FontEngineHost::release(); }
} s_releaseAtExit;

} // namespace

FontEngineHost::FontEngineHost()
    : m_allocator(plainEngineAllocator())
{
    m_service = fontconfigFontServiceCreate();
    m_manager = FontManager::create(m_allocator, &m_constructionStatus, m_service);
    // The static owner is connected before the table receives its address. If the manager could
    // not be made, the resolver sees null and finds no font.
    s_fallbackOwner.resolve = resolveFallbackFont;
    s_fallbackOwner.manager = m_manager;
    m_fallbackTable = FallbackFontTable::create(m_allocator, &m_constructionStatus, &s_fallbackOwner);
    registerFallbackFonts(m_fallbackTable, &m_constructionStatus);
}

FontEngineHost::~FontEngineHost()
{
    // Fonts close before the sources they read from.
    if (m_manager)
        m_manager->destroy();
    FallbackFontTable::destroy(m_fallbackTable, nullptr);
    sfntClose(m_notdefFont);
    if (m_notdefSource)
        m_notdefSource->destroy();
    if (m_service)
        fontconfigFontServiceDestroy(m_service);
    s_fallbackOwner.manager = nullptr;
}

FontEngineHost& FontEngineHost::instance()
{
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the finished host. The second load can be relaxed because the mutex already orders it.
    if (FontEngineHost* host = s_host.load(std::memory_order_acquire))
        return *host;
    std::lock_guard<std::mutex> guard(s_hostLock);
    FontEngineHost* host = s_host.load(std::memory_order_relaxed);
    if (!host) {
        host = new FontEngineHost();
        s_host.store(host, std::memory_order_release);
    }
    return *host;
}

FontEngineHost* FontEngineHost::existing()
{
    return s_host.load(std::memory_order_acquire);
}

void FontEngineHost::release()
{
    // No user may be inside the engines while their objects go away.
    FontEngineUseGuard claim;
    // The claim comes before this lock, as in purgeCachesIfIdle. In the opposite order, each of
    // the two functions could hold what the other waits for.
    std::lock_guard<std::mutex> guard(s_hostLock);
    delete s_host.exchange(nullptr, std::memory_order_acq_rel);
}

bool FontEngineHost::purgeCachesIfIdle()
{
    FontEngineUseGuard claim(EngineClaim::TryOnly);
    if (!claim.entered())
        return false;
    std::lock_guard<std::mutex> guard(s_hostLock);
    FontEngineHost* host = s_host.load(std::memory_order_relaxed);
    if (host && host->m_manager)
        host->m_manager->purgeFonts();
    return true;
}

int32_t FontEngineHost::scriptErrorFor(EngineStatus status)
{
    // Only the low byte decides success: 0x3C00 gives 0 although higher bits are set.
    if ((status & 0xFF) == 0)
        return 0;
    return errorKind(status) == ErrorOutOfMemory ? 1000 : 2161;
}

SfntFont* FontEngineHost::notdefFont(EngineStatus* status)
{
    if (m_notdefFont)
        return m_notdefFont;
    // A fresh status keeps an error the caller already had from affecting the open. If only the
    // open fails, the source is kept and the next call retries just the open.
    EngineStatus local = 0;
    if (!m_notdefSource)
        m_notdefSource = builtinNotdefSourceCreate(m_allocator, &local);
    if (m_notdefSource)
        m_notdefFont = sfntOpen(m_allocator, &local, m_notdefSource, 0);
    setFirstError(status, local);
    return m_notdefFont;
}

FontEngineUseGuard::FontEngineUseGuard(EngineClaim claim)
{
    EngineClaimState& state = claimState();
    std::unique_lock<std::mutex> lock(state.lock);
    std::thread::id self = std::this_thread::get_id();
    if (state.inUse && claim == EngineClaim::TryOnly)
        return;
    if (state.inUse && state.holder == self) {
        // m_acquired stays false, so the nested guard's destructor leaves the claim to the outer
        // guard.
        m_entered = true;
        return;
    }
    // The predicate is tested again after each wake-up, since a condition variable may wake
    // spuriously or another thread may have claimed first.
    state.released.wait(lock, [&] { return !state.inUse; });
    state.inUse = true;
    state.holder = self;
    m_entered = true;
    m_acquired = true;
}

FontEngineUseGuard::~FontEngineUseGuard()
{
    if (!m_acquired)
        return;
    EngineClaimState& state = claimState();
    {
        std::lock_guard<std::mutex> lock(state.lock);
        state.inUse = false;
        // A default id matches no running thread.
        state.holder = std::thread::id();
    }
    // One wake-up is enough, because only one waiter can take the claim.
    state.released.notify_one();
}

} // namespace fontengine
