/*
 * Creates and ends players. createCTPlayer starts the globals if they own a heap that does not
 * exist yet, then has callInEnterFrame run create over a Creation record. The record carries the
 * inputs in and brings back the player, along with flags telling how far create got. Any result
 * but Completed yields null, after a reference still held on the globals is given back.
 */
#include "player/core/CreatePlayer.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerLifeEventListener.h"

#include <memory>

namespace player {

grumel::CollectorSettings collectorSettingsFor(const Configuration& config)
{
    grumel::GCInitialSettings initial;
    initial.lowerLimit = config.collectionThreshold;
    initial.referenceCounting = config.deferredReferenceCounting;
    initial.incremental = config.incrementalCollection;
    return grumel::collectorSettingsFrom(initial);
}

namespace {

std::shared_ptr<PlayerEventListener> makeLifeEventListener()
{
    return std::make_shared<PlayerLifeEventListener>();
}

struct Creation {
    CTGlobals* globals;
    grumel::GC* gc;
    CorePlayer* parent;
    PlayerPlatform* platform;
    CorePlayer* player;
    bool ownsCollector;
    bool acquired;
};

void create(void* data)
{
    auto* creation = static_cast<Creation*>(data);
    char stackTop = 0;
    grumel::MemProtectScope protection(reinterpret_cast<uintptr_t>(&stackTop));
    CTGlobals& globals = *creation->globals;
    // The globals' first acquisition makes the process's life-event listener.
    CTGlobals::setLifeEventListenerFactory(&makeLifeEventListener);
    globals.acquire();
    // Set right after the acquisition and cleared right after the release, so the flag tells
    // createCTPlayer whether an abort in between left a reference to return.
    creation->acquired = true;
    // A collector passed in keeps ownsCollector false; one made here becomes the player's own.
    if (!creation->gc) {
        creation->gc = new grumel::GC(grumel::GCHeap::instance(), collectorSettingsFor(globals.configuration()));
        creation->ownsCollector = true;
    }
    globals.setOutOfMemory(false);
    {
        grumel::GCEnterScope scope(creation->gc);
        creation->player = new CorePlayer(globals, creation->gc, creation->parent, *creation->platform);
        creation->player->setOwnsCollector(creation->ownsCollector);
    }
    // The player holds a reference of its own from its constructor on.
    globals.release();
    creation->acquired = false;
}

} // namespace

CorePlayer* createCTPlayer(CTGlobals& globals, grumel::GC* gc, CorePlayer* parent, PlayerPlatform& platform)
{
    // Both branches unlock before going on: the lock covers only the look at the heap's instance
    // and is not held during startup or the entry.
    grumel::SpinLock& enterLock = grumel::GCHeap::enterLock();
    enterLock.lock();
    if (!grumel::GCHeap::instance() && globals.ownsHeap()) {
        enterLock.unlock();
        globals.startup();
    } else {
        enterLock.unlock();
    }
    // Kept in this frame, outside the entry, so that its flags can still be read when create was
    // cut short.
    Creation creation { &globals, gc, parent, &platform, nullptr, false, false };
    grumel::EntryResult result = grumel::callInEnterFrame(create, &creation);
    if (result == grumel::EntryResult::Completed)
        return creation.player;
    // An abort during creation leaves the globals' count as it was.
    if (creation.acquired)
        globals.release();
    return nullptr;
}

void destroyCTPlayer(CorePlayer* player)
{
    if (player)
        player->destroySafely();
}

} // namespace player
