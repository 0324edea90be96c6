#pragma once

// Script workers in the player: the player's kind of isolate, and each script core's view of
// the workers (its own isolate, the native halves of its Worker and MessageChannel objects,
// and the notices other threads post to it).
//
// A core's Worker and MessageChannel objects are plain script objects of the player library;
// their native halves (a counted reference to an isolate or a channel, and the channel
// listener) live in the core's WorkerWorld, keyed by the object and dropped once the
// collector has taken the object: a channel object that goes closes its end.

#include "foundation/net/NetworkASync.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/security/SecurityContext.h"
#include "player/workers/SharedChannel.h"
#include "vm/core/Atom.h"
#include "vm/library/Concurrent/TransferRecords.h"
#include "vm/threads/Isolate.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace grumel {
class GCWeakRef;
}
namespace debugger {
class PlayerDebuggerAgent;
}
namespace pondrak {
class ByteArrayObject;
class IsolateCoreBinding;
class String;
class ScriptObject;
class Toplevel;
}

namespace player {

class CorePlayer;
class PlayerAvmCore;
class SandboxPermissionChecker;
enum class PlayerClass : uint32_t;
class WorkerWorld;

// Undefined, sent as a message.
class UndefinedTransferRecord final : public pondrak::ScriptTransferRecord {
public:
    pondrak::Atom materialize(pondrak::Toplevel*) override { return pondrak::undefinedAtom; }
};

// A worker isolate of the player. Its message target is an asynchronous operation of the
// player that runs its scripts; notices for the worker are posted there.
class PlayerIsolate : public pondrak::Isolate {
public:
    PlayerIsolate(int32_t id, int32_t parentId, pondrak::Aggregate* aggregate);

    int64_t messageTargetId() const { return m_messageTargetId.load(); }
    void setMessageTargetId(int64_t id) { m_messageTargetId = id; }
    foundation::ASyncManager* asyncManager() const { return m_asyncManager.load(); }
    void setAsyncManager(foundation::ASyncManager* manager) { m_asyncManager = manager; }

    // Workers listening for this worker's state: the listener's message target.
    void addStateListener(int64_t targetId);
    void removeStateListener(int64_t targetId);

    // What a background worker takes from the worker that made it: the main player (its
    // globals and the parent of the worker's player), the programs compiled into the player
    // that its movie may name, and where its trace lines go (the main worker's target).
    struct Origin {
        CorePlayer* mainPlayer { nullptr };
        std::vector<std::pair<std::string, std::pair<const uint8_t*, size_t>>> compiledBlocks;
        int64_t traceTargetId { -1 };
        bool debugger { false };
        // The process's debugger agent when the creating player takes part in a debugging
        // session: the worker's player joins it.
        std::shared_ptr<debugger::PlayerDebuggerAgent> debuggerAgent;
        // The worker's movie runs under the main movie's URL, in its creator's sandbox.
        std::string movieURL;
        SandboxType sandboxType { SandboxType::Application };
        // The host's sandbox checker of the creating core: the worker's core asks it too.
        SandboxPermissionChecker* sandboxChecker { nullptr };
    };
    void setOrigin(Origin origin) { m_origin = std::move(origin); }
    int64_t traceTargetId() const { return m_origin.traceTargetId; }
    // The highest sandbox the worker's movie may run in; its creator's sandbox is lowered to it.
    void setSandboxLimit(SandboxType limit) { m_sandboxLimit = limit; }

    // Ends the worker's message loop.
    void stop() override;

    // Posts a notice to the message target with that id; dropped when the target is gone.
    static void postTo(foundation::ASyncManager* manager, int64_t targetId, foundation::NetworkASyncMessageImpl* notice);

protected:
    ~PlayerIsolate() override;
    // Running, terminated and exception reach the listening workers as "workerState".
    void stateChanged(pondrak::IsolateState state) override;
    // On the worker's thread: its player, its script core and its movie, then the message
    // loop until the worker is stopped or terminated.
    void runWorker() override;

private:
    class Loop;
    Origin m_origin;
    SandboxType m_sandboxLimit { SandboxType::Application };
    std::mutex m_loopLock;
    Loop* m_loop { nullptr };
    bool m_stopRequested { false };

    std::atomic<int64_t> m_messageTargetId { -1 };
    std::atomic<foundation::ASyncManager*> m_asyncManager { nullptr };
    std::recursive_mutex m_listenerLock;
    std::map<int64_t, int32_t> m_stateListeners;
};

// The aggregate of one main player's workers; its isolates are PlayerIsolates.
class PlayerAggregate : public pondrak::Aggregate {
protected:
    pondrak::Isolate* createIsolate(int32_t id, int32_t parentId) override;
};

// The native half of a MessageChannel object: its roles and listener flags. Told of the
// channel's changes on other threads, it posts notices to its worker's message target.
class ChannelEnd final : public ChannelListener {
public:
    ChannelEnd(pondrak::FixedHeapRef<SharedChannel> channel, foundation::ASyncManager* manager, int64_t targetId,
        bool canSend, bool canReceive);
    ~ChannelEnd();

    SharedChannel* channel() const { return m_channel.get(); }
    bool canSend() const { return m_canSend; }
    bool canReceive() const { return m_canReceive; }

    void channelStateChanged(ChannelState state) override;
    void channelMessageArrived() override;

    std::atomic<bool> hasStateListener { false };
    std::atomic<bool> hasMessageListener { false };
    int32_t pendingMessages { 0 };
    ChannelState reportedState { ChannelState::Open };

private:
    pondrak::FixedHeapRef<SharedChannel> m_channel;
    foundation::ASyncManager* m_manager;
    int64_t m_targetId;
    bool m_canSend;
    bool m_canReceive;
};

// One script core's workers: created on first use of the worker classes.
class WorkerWorld final : public grumel::GCRoot {
public:
    // For a core without a worker isolate: the primordial isolate of a new aggregate; for the
    // core of a background worker: its isolate.
    explicit WorkerWorld(PlayerAvmCore& core, PlayerIsolate* workerIsolate = nullptr);
    ~WorkerWorld() override;
    WorkerWorld(const WorkerWorld&) = delete;
    WorkerWorld& operator=(const WorkerWorld&) = delete;

    PlayerAvmCore& core() const { return m_core; }
    // The isolate this core runs: the primordial one of a new aggregate for a main player.
    PlayerIsolate* ownIsolate() const { return m_isolate.get(); }
    pondrak::Aggregate* aggregate() const { return m_aggregate.get(); }
    int64_t messageTargetId() const;

    // The one Worker object of the isolate in the toplevel, made when there is none.
    pondrak::ScriptObject* workerObject(pondrak::Toplevel* toplevel, pondrak::Isolate* isolate);
    // The isolate behind a Worker object; null for other objects.
    pondrak::Isolate* isolateOf(pondrak::ScriptObject* worker) const;
    // The one MessageChannel object of the channel in the toplevel, made and bound (its roles
    // from this core's isolate) when there is none.
    pondrak::ScriptObject* channelObject(pondrak::Toplevel* toplevel, SharedChannel* channel);
    // The native half of a MessageChannel object; null for other objects.
    ChannelEnd* channelEndOf(pondrak::ScriptObject* channel) const;

    // The record a value crosses to another worker in: Worker and MessageChannel objects as
    // references to their isolate or channel; null for any other value.
    pondrak::TransferRecord* referenceRecord(pondrak::Atom value) const;
    // The record of any value sent or stored for another worker: a Worker or MessageChannel as
    // a reference, also where it sits inside another object (which is copied around it); every
    // other value as the transfer records make it (null for undefined). Raises what copying
    // the value raises.
    pondrak::TransferRecord* makeRecord(pondrak::Toplevel* toplevel, pondrak::Atom value) const;
    // Stores a record as a shared property of the isolate (null removes the property).
    void setSharedReference(pondrak::Isolate* isolate, pondrak::String* key, pondrak::TransferRecord* record);

    // A new channel between the two isolates (0 for an end without one) and its object here.
    pondrak::ScriptObject* newChannelObject(pondrak::Toplevel* toplevel, int32_t senderId, int32_t receiverId);
    // A new worker, child of this core's isolate, in state "new"; it keeps the movie's byte
    // array until it starts.
    pondrak::ScriptObject* newWorkerObject(pondrak::Toplevel* toplevel, pondrak::ByteArrayObject* movie);
    // Starts a new worker's thread with a copy of its movie's bytes as they are now; false while
    // background workers cannot run their movies.
    bool startWorker(pondrak::ScriptObject* worker, pondrak::Isolate* isolate);
    // The Worker objects of every running isolate, appended to the vector.
    void listWorkers(pondrak::Toplevel* toplevel, pondrak::ScriptObject* vector);
    // WorkerDomain.current.
    pondrak::ScriptObject* domainObject();
    // A Worker object's listeners for "workerState" came or went.
    void listenForWorkerState(pondrak::ScriptObject* worker, bool listening);
    // An error no script caught: a background worker ends in state "exception".
    void uncaughtError(const std::string& text);

    // Takes a message (see SharedChannel::receive) and makes it a value of this core; undefined
    // for none. An error while the value is made is raised once the message is freed.
    pondrak::Atom receive(pondrak::Toplevel* toplevel, SharedChannel* channel, bool block);

    // Whether natives may construct the library's Worker and MessageChannel objects now.
    bool isConstructing() const { return m_constructing; }

    // Delivered on the player's thread.
    void deliverChannelNotice(SharedChannel* channel, bool message);
    void deliverWorkerState(pondrak::Isolate* isolate, pondrak::IsolateState state);

    bool gcTrace(grumel::GC* gc, size_t cursor) override;

    // The world whose message target the operation is (notices are posted only there).
    static WorkerWorld& ofTarget(foundation::NetworkASync& target);

private:
    class MessageTarget;
    struct Native {
        Native() = default;
        Native(const Native&) = delete;
        Native& operator=(const Native&) = delete;
        ~Native();
        void releaseMovie();

        grumel::GCWeakRef* weak { nullptr };
        pondrak::FixedHeapRef<pondrak::Isolate> isolate;
        std::unique_ptr<ChannelEnd> end;
        // A new worker's movie until it starts: counted, and traced by the world.
        pondrak::ByteArrayObject* movie { nullptr };
    };
    pondrak::ScriptObject* construct(PlayerClass id);
    Native& bind(pondrak::ScriptObject* object);
    void sweep();

    PlayerAvmCore& m_core;
    // Kept until every worker has ended.
    pondrak::FixedHeapRef<pondrak::Aggregate> m_aggregate;
    pondrak::FixedHeapRef<PlayerIsolate> m_isolate;
    std::unique_ptr<pondrak::IsolateCoreBinding> m_binding;
    MessageTarget* m_target { nullptr };
    int64_t m_targetId { -1 };
    std::unordered_map<pondrak::ScriptObject*, Native> m_natives;
    size_t m_sweepAt { 64 };
    // Counted: the trace keeps it marked, the count keeps it out of the zero-count reap.
    grumel::GCMember<pondrak::ScriptObject> m_domain;
    bool m_ownsAggregate { true };
    // References held while a new channel or worker gets its object (a script error there
    // unwinds past the frame that made them).
    std::vector<pondrak::FixedHeapRef<SharedChannel>> m_newChannels;
    std::vector<pondrak::FixedHeapRef<pondrak::Isolate>> m_newIsolates;
    bool m_constructing { false };
};

} // namespace player
