/*
 * Runs a caller's body inside a heap entry frame, so that an out-of-memory abort returns to the
 * bracket as a result. The body arrives as a function pointer and an untyped pointer to the
 * callable. The full and destruction brackets pack these into an Entry and share runInsideFrame,
 * which sets up the collector, call-stack guard and player scope. The reduced bracket has no
 * player and adds only stack protection.
 */
#include "host_ios/runtime/PlayerEntryBracket.h"

#include "gc/EnterFrame.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/MemProtectScope.h"
#include "player/core/CorePlayer.h"
#include "vm/core/AvmCore.h"

#include <csetjmp>
#include <cstdint>
#include <optional>

namespace runtime {
namespace detail {

namespace {

enum class Protection { StackFromHere, None };

// Lives on the bracket function's stack for the length of the call, which is how the arguments
// pass through a single void pointer.
struct Entry {
    player::CorePlayer* player;
    BodyCall call;
    void* body;
    Protection protection;
};

// The player's script core, when it has one (the core is the player's script hooks).
pondrak::AvmCore* scriptCoreOf(player::CorePlayer* player)
{
    return player ? dynamic_cast<pondrak::AvmCore*>(player->scriptCore()) : nullptr;
}

// The scopes inside the entry frame, in a frame of their own below the setjmp: an abort jumps
// over them, and the two that hold something (the collector and the call stack) are undone by
// the heap's abort unwinding, as they registered for it.
[[gnu::noinline]] void runInsideFrame(Entry& entry)
{
    // Its address marks where stack protection starts, so it has to be a local of this frame.
    char stackTop = 0;
    std::optional<grumel::MemProtectScope> protection;
    if (entry.protection == Protection::StackFromHere)
        protection.emplace(reinterpret_cast<uintptr_t>(&stackTop));
    grumel::GC* collector = entry.player ? entry.player->gc() : nullptr;
    grumel::GCEnterScope collectorScope(collector, grumel::GCEnterScope::Wait);
    grumel::EnterFrame* frame = grumel::EnterFrame::current();
    // Remembered for nesting: with collector A outside and B inside, the frame goes from A to B
    // and back to A.
    grumel::GC* outerCollector = frame ? frame->currentGC() : nullptr;
    if (frame && collector)
        frame->setCurrentGC(collector);
    {
        // This inner block closes the player scope and then the call-stack guard while the
        // player's collector is still current.
        std::optional<pondrak::CallStackAbortGuard> callStack;
        if (pondrak::AvmCore* core = scriptCoreOf(entry.player))
            callStack.emplace(core);
        PlayerScope playerScope(entry.player);
        entry.call(entry.body);
    }
    if (frame)
        frame->setCurrentGC(outerCollector);
}

void runEntry(void* data)
{
    runInsideFrame(*static_cast<Entry*>(data));
}

} // namespace

BracketResult enterFullBracket(player::CorePlayer* player, BodyCall call, void* body)
{
    // Tested before the heap is entered. The caller must not use the player after Destroyed, and
    // the body has not run.
    if (player && player->shouldDestroy()) {
        player->destroySafely();
        return BracketResult::Destroyed;
    }
    Entry entry { player, call, body, Protection::StackFromHere };
    switch (grumel::callInEnterFrame(runEntry, &entry)) {
    case grumel::EntryResult::Completed:
        return BracketResult::Completed;
    case grumel::EntryResult::Aborted:
        return BracketResult::Aborted;
    case grumel::EntryResult::Refused:
        break;
    }
    return BracketResult::Refused;
}

BracketResult enterReducedBracket(BodyCall call, void* body)
{
    struct Reduced {
        BodyCall call;
        void* body;
    } reduced { call, body };
    grumel::EntryResult result = grumel::callInEnterFrame(
        [](void* data) {
            auto* inner = static_cast<Reduced*>(data);
            char stackTop = 0;
            grumel::MemProtectScope protection(reinterpret_cast<uintptr_t>(&stackTop));
            inner->call(inner->body);
        },
        &reduced);
    if (result == grumel::EntryResult::Completed)
        return BracketResult::Completed;
    return result == grumel::EntryResult::Aborted ? BracketResult::Aborted : BracketResult::Refused;
}

BracketResult enterDestructionBracket(player::CorePlayer* player, BodyCall call, void* body)
{
    Entry entry { player, call, body, Protection::None };
    grumel::SpinLock& enterLock = grumel::GCHeap::enterLock();
    // The lock covers only the construction of the frame; it is released before the body, which
    // may open brackets of its own.
    enterLock.lock();
    grumel::EnterFrame frame;
    enterLock.unlock();
    // Zero on the direct call, nonzero when an abort jumps back. It must stay in this function,
    // whose stack frame has to be live at the jump. The entry is filled in before it and not
    // changed afterwards, so its values hold on both paths.
    if (setjmp(frame.jumpBuffer()) != 0)
        return BracketResult::Aborted;
    runInsideFrame(entry);
    return BracketResult::Completed;
}

} // namespace detail
} // namespace runtime
