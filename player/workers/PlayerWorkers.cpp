/*
 * Connects the Worker and MessageChannel objects of one script core to the isolates and channels
 * that threads share. A WorkerWorld maps each such object to what it stands for, and makes one
 * object per isolate when a reference arrives. Values leave through makeRecord, as references or
 * as serialized bytes with references beside them, and receive rebuilds them in the receiving
 * core. Changes can happen on another thread, so they are posted as notices to the id of the
 * world's message target, and become script events only when that player delivers them. The world
 * must close its channel ends before its target goes.
 */
#include "player/workers/PlayerWorkers.h"

#include "api/display/EventSystem.h"
#include "gc/GC.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerDebuggerSession.h"
#include "player/core/PlayerTelemetry.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/StackString.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/Concurrent/ConcurrentNatives.h"
#include "vm/library/Concurrent/IsolateBinding.h"
#include "vm/library/Concurrent/TransferRecords.h"
#include "vm/library/Serialization/Amf3Reader.h"
#include "vm/library/Serialization/Amf3Writer.h"
#include "vm/library/Serialization/ObjectSerializer.h"
#include "vm/library/Serialization/WorkerValues.h"

#include <utility>

namespace player {

using pondrak::Atom;
using pondrak::FixedHeapRef;
using pondrak::Isolate;
using pondrak::IsolateState;
using pondrak::ScriptObject;
using pondrak::Toplevel;

namespace {

// A notice for a worker, delivered on its player's thread by the world that made the target.
class WorkerNotice : public ASyncMessage {
public:
    enum class Kind { ChannelMessage, ChannelState, WorkerState };

    // The caller fills in just what the kind speaks of: a channel for the two channel kinds, an
    // isolate and its state for WorkerState. The rest is null or None.
    WorkerNotice(Kind kind, SharedChannel* channel, Isolate* isolate, IsolateState state)
        : m_kind(kind)
        , m_channel(channel)
        , m_isolate(isolate)
        , m_state(state)
    {
    }

    void deliver(foundation::NetworkASync& operation) override;

private:
    Kind m_kind;
    // Keeps the channel alive while the notice waits in the queue, even if the end that posted it
    // is gone by then.
    FixedHeapRef<SharedChannel> m_channel;
    // The isolate itself: an ended one is no longer found by its id.
    FixedHeapRef<Isolate> m_isolate;
    IsolateState m_state;
};

// A Worker or MessageChannel value on its way: a reference to the isolate or channel, made
// into the receiving core's one object for it.
class WorkerReferenceRecord final : public pondrak::ScriptTransferRecord {
public:
    explicit WorkerReferenceRecord(Isolate* isolate) : m_isolate(isolate) { }
    Atom materialize(Toplevel* toplevel) override;

private:
    FixedHeapRef<Isolate> m_isolate;
};

// Carries the channel itself, not a copy. The receiving world compares the channel's ids with its
// own isolate to decide what its end may do.
class ChannelReferenceRecord final : public pondrak::ScriptTransferRecord {
public:
    explicit ChannelReferenceRecord(SharedChannel* channel) : m_channel(channel) { }
    Atom materialize(Toplevel* toplevel) override;

private:
    FixedHeapRef<SharedChannel> m_channel;
};

// The byte that stands for a Worker or MessageChannel inside a copied value, followed by its
// index among the record's references. The object markers stop below it.
constexpr uint8_t kSharedReferenceMarker = 0x7E;

// A copied value whose Worker and MessageChannel objects cross as references: each is written
// as the marker and the index of its reference record.
class ReferencingRecord final : public pondrak::ScriptTransferRecord {
public:
    Atom materialize(Toplevel* toplevel) override;

    std::vector<uint8_t> bytes;
    // Owned here and addressed by position, so the order must not change once bytes holds an
    // index.
    std::vector<std::unique_ptr<pondrak::TransferRecord>> references;
};

// Claims the values that the world knows as workers or channels, at whatever depth the writer
// offers them. For others it answers false, and the writer encodes them in its usual way.
class ReferenceWriter final : public pondrak::serialization::SerializationHooks {
public:
    ReferenceWriter(const WorkerWorld& world, ReferencingRecord& record)
        : m_world(world)
        , m_record(record)
    {
    }
    bool writeAtom(pondrak::serialization::Amf3Writer& writer, Atom value) override
    {
        pondrak::TransferRecord* reference = m_world.referenceRecord(value);
        if (!reference)
            return false;
        // The record takes ownership before anything is written, so an error raised by the writer
        // cannot lose the reference: makeRecord deletes the record and the references go with it.
        m_record.references.emplace_back(reference);
        writer.writeValue<uint8_t>(kSharedReferenceMarker);
        // The index is that of the entry just added. A third reference is written as 0x7E followed
        // by 2. A worker that occurs twice gets two entries, which materialize to the same object.
        writer.writeU29(uint32_t(m_record.references.size() - 1));
        return true;
    }

private:
    const WorkerWorld& m_world;
    ReferencingRecord& m_record;
};

class ReferenceReader final : public pondrak::serialization::SerializationHooks {
public:
    explicit ReferenceReader(ReferencingRecord& record)
        : m_record(record)
    {
    }
    bool readAtom(pondrak::serialization::Amf3Reader& reader, uint8_t marker, Atom& value) override
    {
        if (marker != kSharedReferenceMarker)
            return false;
        uint32_t index = reader.readU29();
        // The index comes from the byte stream, so it is checked before it reaches the vector. The
        // error leaves this method, and the lookup below is not reached.
        if (index >= m_record.references.size())
            reader.toplevel()->throwRangeError(pondrak::kIndexOutOfBoundsError);
        value = pondrak::materializeTransferRecord(reader.toplevel(), m_record.references[index].get());
        return true;
    }

private:
    ReferencingRecord& m_record;
};

Atom ReferencingRecord::materialize(Toplevel* toplevel)
{
    // The hooks live on the stack for this one read and point back to this record, which therefore
    // has to stay alive until readObject returns. The 3 must match the one writeReferencing
    // passes.
    ReferenceReader hooks(*this);
    pondrak::serialization::MemoryInput input(bytes.data(), bytes.size());
    return pondrak::serialization::readObject(toplevel, 3, input, &hooks);
}

// Writes the value into the record; raises in the toplevel what the writer raises (the caller
// deletes the record first).
[[gnu::noinline]] void writeReferencing(
    const WorkerWorld& world, Toplevel* toplevel, Atom value, ReferencingRecord* record)
{
    // An error raised while writing jumps from here to the setjmp in makeRecord. Staying out of
    // line keeps these locals out of the frame that calls setjmp.
    ReferenceWriter hooks(world, *record);
    pondrak::serialization::VectorOutput output(record->bytes);
    pondrak::serialization::writeObject(toplevel, 3, output, value, &hooks);
}

// The cast relies on every toplevel that gets here belonging to a PlayerAvmCore.
WorkerWorld& worldOf(Toplevel* toplevel)
{
    return static_cast<PlayerAvmCore*>(toplevel->core())->workers();
}

Atom WorkerReferenceRecord::materialize(Toplevel* toplevel)
{
    // The toplevel is the receiver's, so the object is looked up or made in the receiving world
    // and not in the one that sent the record.
    return worldOf(toplevel).workerObject(toplevel, m_isolate.get())->toAtom();
}

Atom ChannelReferenceRecord::materialize(Toplevel* toplevel)
{
    return worldOf(toplevel).channelObject(toplevel, m_channel.get())->toAtom();
}

} // namespace

// --- PlayerIsolate

PlayerIsolate::PlayerIsolate(int32_t id, int32_t parentId, pondrak::Aggregate* aggregate)
    : Isolate(id, parentId, aggregate)
{
}

PlayerIsolate::~PlayerIsolate() = default;

void PlayerIsolate::addStateListener(int64_t targetId)
{
    std::lock_guard<std::recursive_mutex> guard(m_listenerLock);
    // Counted per target, because one world may listen more than once. After two additions a
    // single removal leaves the count at 1 and notices still go out.
    ++m_stateListeners[targetId];
}

void PlayerIsolate::removeStateListener(int64_t targetId)
{
    std::lock_guard<std::recursive_mutex> guard(m_listenerLock);
    auto found = m_stateListeners.find(targetId);
    if (found != m_stateListeners.end() && --found->second <= 0)
        m_stateListeners.erase(found);
}

void PlayerIsolate::stateChanged(IsolateState state)
{
    // Only these three states are reported to listeners; others, such as Starting, pass silently.
    if (state != IsolateState::Running && state != IsolateState::Terminated && state != IsolateState::Exception)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_listenerLock);
    // A target gets one notice per change, whatever its count. The lock keeps the map steady,
    // since other worlds add and remove themselves from their own threads.
    for (const auto& [targetId, count] : m_stateListeners)
        postTo(asyncManager(), targetId, new WorkerNotice(WorkerNotice::Kind::WorkerState, nullptr, this, state));
}

void PlayerIsolate::postTo(foundation::ASyncManager* manager, int64_t targetId, foundation::NetworkASyncMessageImpl* notice)
{
    // Finding the target and linking the notice happen under the registry's lock: the
    // target's player may be shutting down on its own thread meanwhile.
    if (!manager || targetId < 0) {
        // This function takes over the notice, so callers pass a fresh one and forget it. With
        // nowhere to post it, it has to be freed here.
        delete notice;
        return;
    }
    manager->postToLiveOperation(targetId, notice);
}

// The isolates of this aggregate are made here, which is what the casts from Isolate to
// PlayerIsolate in WorkerWorld rest on.
pondrak::Isolate* PlayerAggregate::createIsolate(int32_t id, int32_t parentId)
{
    return new PlayerIsolate(id, parentId, this);
}

// --- ChannelEnd

ChannelEnd::ChannelEnd(FixedHeapRef<SharedChannel> channel, foundation::ASyncManager* manager, int64_t targetId,
    bool canSend, bool canReceive)
    : m_channel(std::move(channel))
    , m_manager(manager)
    , m_targetId(targetId)
    , m_canSend(canSend)
    , m_canReceive(canReceive)
{
    // Starting from the present state means that only later changes raise an event.
    reportedState = m_channel->state();
    if (m_canSend || m_canReceive) {
        // Messages queued before this end existed brought it no notice, so they are counted here.
        pendingMessages = m_channel->queueLength();
        // The channel keeps this object's bare address. The end must therefore not move, and the
        // destructor has to take it off the list again.
        m_channel->addListener(this);
    }
}

// The object that held this end is gone: its end of the channel closes.
ChannelEnd::~ChannelEnd()
{
    // Leaves the listener list before closing, so that the state change caused by close is not
    // reported to an object that is being destroyed.
    if (m_canSend || m_canReceive)
        m_channel->removeListener(this);
    m_channel->close();
}

void ChannelEnd::channelStateChanged(ChannelState)
{
    // The flag is atomic because the channel may report from another thread. The new state is not
    // sent along: deliverChannelNotice reads the current one.
    if (hasStateListener.load())
        PlayerIsolate::postTo(m_manager, m_targetId,
            new WorkerNotice(WorkerNotice::Kind::ChannelState, m_channel.get(), nullptr, IsolateState::None));
}

void ChannelEnd::channelMessageArrived()
{
    // Posted without asking for a listener, since the receiving side also counts messages that
    // nobody listens for yet.
    PlayerIsolate::postTo(m_manager, m_targetId,
        new WorkerNotice(WorkerNotice::Kind::ChannelMessage, m_channel.get(), nullptr, IsolateState::None));
}

// --- WorkerWorld

// The world's message target: an asynchronous operation of the core's player, owned by the
// process registry of operations once made (it deletes the operation some time after it is
// cancelled). Only notices for workers are posted to it.
class WorkerWorld::MessageTarget final : public foundation::NetworkASync {
public:
    MessageTarget(WorkerWorld& world, CorePlayer& player)
        : foundation::NetworkASync(player.asyncHandle())
        , world(world)
    {
    }
    // The player cancels its operations when it shuts down, the world when it goes: either
    // way the two part here.
    void onCancel() override { world.m_target = nullptr; }
    WorkerWorld& world;
};

WorkerWorld& WorkerWorld::ofTarget(foundation::NetworkASync& target)
{
    return static_cast<MessageTarget&>(target).world;
}

namespace {

void WorkerNotice::deliver(foundation::NetworkASync& operation)
{
    // Must come first: once the target is cancelled its world may be destroyed, and the reference
    // that ofTarget returns would dangle.
    if (operation.isCancelled())
        return;
    WorkerWorld& world = WorkerWorld::ofTarget(operation);
    if (m_kind == Kind::WorkerState)
        world.deliverWorkerState(m_isolate.get(), m_state);
    else
        world.deliverChannelNotice(m_channel.get(), m_kind == Kind::ChannelMessage);
}

} // namespace

WorkerWorld::WorkerWorld(PlayerAvmCore& core, PlayerIsolate* workerIsolate)
    : grumel::GCRoot(core.gc(), Extent::ExactTracer)
    , m_core(core)
{
    // A worker's core joins the aggregate and isolate its creator made. The main core makes both,
    // with no parent isolate, and m_ownsAggregate later tells the destructor which of the two it
    // is.
    if (workerIsolate) {
        m_aggregate = workerIsolate->aggregate();
        m_isolate = workerIsolate;
        m_ownsAggregate = false;
    } else {
        m_aggregate = new PlayerAggregate;
        FixedHeapRef<Isolate> isolate = m_aggregate->newIsolate(nullptr);
        m_isolate = static_cast<PlayerIsolate*>(isolate.get());
        // Without a manager postTo drops every notice. A worker's isolate gets its manager in
        // newWorkerObject, so just the main one is set here.
        m_isolate->setAsyncManager(core.corePlayer().globals().asyncManager());
    }
    m_target = new MessageTarget(*this, core.corePlayer());
    // Kept apart from m_target, which turns null as soon as the target is cancelled, while the id
    // is still needed to take listeners off.
    m_targetId = m_target->id();
    m_isolate->setMessageTargetId(m_targetId);
    m_binding = std::make_unique<pondrak::IsolateCoreBinding>(m_isolate.get(), &core);
    if (m_ownsAggregate)
        m_aggregate->setIsolateState(m_isolate.get(), IsolateState::Starting);
    m_binding->toplevelReady();
}

WorkerWorld::~WorkerWorld()
{
    // The channel ends close before the target goes: notices for this core stop.
    m_natives.clear();
    m_domain = nullptr;
    m_binding.reset();
    // Only the main worker ends the others, and waits for them.
    if (m_ownsAggregate) {
        // The request comes before the wait, or the wait could last as long as the workers choose
        // to run.
        m_aggregate->requestAbort();
        m_aggregate->waitForIsolates();
    }
    // Null when the player has already cancelled its operations. Otherwise cancel runs onCancel,
    // which clears the pointer, and the registry deletes the target later.
    if (m_target)
        m_target->cancel();
}

int64_t WorkerWorld::messageTargetId() const
{
    return m_targetId;
}

WorkerWorld::Native::~Native()
{
    releaseMovie();
}

void WorkerWorld::Native::releaseMovie()
{
    // The pointer is cleared before the count is given back, so a second call, such as the
    // destructor's after startWorker, does nothing.
    if (movie)
        grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(std::exchange(movie, nullptr)));
}

ScriptObject* WorkerWorld::construct(PlayerClass id)
{
    pondrak::ClassClosure* cls = m_core.playerClass(id);
    m_constructing = true;
    // The arguments area starts with the receiver's place.
    Atom argv[1] = { cls->toAtom() };
    // The count is 0 because the receiver in argv[0] is not an argument.
    Atom made = cls->construct(0, argv);
    m_constructing = false;
    return api::display::objectOfAtom(made);
}

WorkerWorld::Native& WorkerWorld::bind(ScriptObject* object)
{
    // The limit doubles with the survivors so that sweeping stays rare: 10 left set it to 64, 100
    // left set it to 200. The sweep runs before the new entry exists, because it reads the weak
    // reference of every entry and a new one has none yet.
    if (m_natives.size() >= m_sweepAt) {
        sweep();
        m_sweepAt = std::max<size_t>(64, m_natives.size() * 2);
    }
    Native& native = m_natives[object];
    native.weak = grumel::collectorOf(object)->getWeakRef(object);
    return native;
}

// Natives of collected objects go: a channel end closes its end of the channel.
void WorkerWorld::sweep()
{
    for (auto entry = m_natives.begin(); entry != m_natives.end();) {
        // The map does not keep its objects alive. Once an object is collected its weak reference
        // no longer answers the key, which is used here only as an address and never followed.
        if (entry->second.weak->get() != entry->first)
            entry = m_natives.erase(entry);
        else
            ++entry;
    }
}

ScriptObject* WorkerWorld::workerObject(Toplevel* toplevel, Isolate* isolate)
{
    // Looking first gives an isolate a single Worker object per core, so scripts can compare
    // workers by identity.
    if (ScriptObject* known = toplevel->findSharedObject(isolate))
        return known;
    ScriptObject* worker = construct(PlayerClass::Worker);
    bind(worker).isolate = isolate;
    toplevel->findOrRegisterSharedObject(isolate, worker);
    return worker;
}

Isolate* WorkerWorld::isolateOf(ScriptObject* worker) const
{
    auto found = m_natives.find(worker);
    return found == m_natives.end() ? nullptr : found->second.isolate.get();
}

ScriptObject* WorkerWorld::channelObject(Toplevel* toplevel, SharedChannel* channel)
{
    if (ScriptObject* known = toplevel->findSharedObject(channel))
        return known;
    ScriptObject* object = construct(PlayerClass::MessageChannel);
    int32_t own = m_isolate->id();
    // For a channel from isolate 1 to isolate 2, the object in core 1 can only send and the one in
    // core 2 only receive. If both ids are this isolate's, it can do both.
    bool canSend = channel->senderId() == own;
    bool canReceive = channel->receiverId() == own;
    bind(object).end = std::make_unique<ChannelEnd>(FixedHeapRef<SharedChannel>(channel), m_isolate->asyncManager(),
        messageTargetId(), canSend, canReceive);
    // An object in a core at neither end is not registered, so a later call for the same channel
    // makes another one.
    if (canSend || canReceive)
        toplevel->findOrRegisterSharedObject(channel, object);
    return object;
}

ChannelEnd* WorkerWorld::channelEndOf(ScriptObject* channel) const
{
    auto found = m_natives.find(channel);
    return found == m_natives.end() ? nullptr : found->second.end.get();
}

// Answers a new record that the caller owns, or null for a value that is no known worker or
// channel and must cross in another way.
pondrak::TransferRecord* WorkerWorld::referenceRecord(Atom value) const
{
    ScriptObject* object = api::display::objectOfAtom(value);
    if (!object)
        return nullptr;
    auto found = m_natives.find(object);
    if (found == m_natives.end())
        return nullptr;
    if (found->second.isolate.get())
        return new WorkerReferenceRecord(found->second.isolate.get());
    if (found->second.end)
        return new ChannelReferenceRecord(found->second.end->channel());
    return nullptr;
}

pondrak::TransferRecord* WorkerWorld::makeRecord(Toplevel* toplevel, Atom value) const
{
    // Tried first, so that a worker or channel passed on its own crosses as a bare reference
    // without serialization.
    if (pondrak::TransferRecord* reference = referenceRecord(value))
        return reference;
    ScriptObject* object = api::display::objectOfAtom(value);
    // Byte arrays, mutexes and conditions cross as what they share; values that are no
    // objects have records of their own.
    if (!object || dynamic_cast<pondrak::ByteArrayObject*>(object) || dynamic_cast<pondrak::MutexObject*>(object)
        || dynamic_cast<pondrak::ConditionObject*>(object))
        return pondrak::makeTransferRecord(toplevel, value);
    // A plain pointer set before setjmp and not changed after it, so it still holds its value when
    // an error jumps back. The jump runs no destructors, which is why it is deleted by hand below.
    auto* record = new ReferencingRecord;
    pondrak::AvmCore* core = toplevel->core();
    pondrak::Exception* failed = nullptr;
    pondrak::ExceptionFrame frame;
    frame.beginTry(core, pondrak::ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        writeReferencing(*this, toplevel, value, record);
        frame.endTry();
    } else {
        frame.beginCatch();
        failed = core->pendingException();
    }
    if (failed) {
        delete record;
        // Raised again only after the record is freed, because this call does not return.
        core->throwException(failed);
    }
    return record;
}

void WorkerWorld::deliverChannelNotice(SharedChannel* channel, bool message)
{
    CorePlayer& player = m_core.corePlayer();
    if (player.isTerminating())
        return;
    // The object may have been collected since the notice was posted. Then nobody is left to tell,
    // and the notice is dropped.
    ScriptObject* object = m_core.toplevel()->findSharedObject(channel);
    ChannelEnd* end = object ? channelEndOf(object) : nullptr;
    if (!end)
        return;
    api::display::EventSystem& events = m_core.events();
    if (message) {
        // Without a listener messages are only counted. Two such messages add 2 to the count; the
        // next one that finds a listener resets it to 0 and raises a single event.
        if (end->hasMessageListener.load()) {
            end->pendingMessages = 0;
            events.dispatchSimpleEvent(object, m_core.internConstantStringLatin1("channelMessage"), false, false);
        } else {
            ++end->pendingMessages;
        }
        return;
    }
    ChannelState state = channel->state();
    // If the state changes twice before the first notice arrives, that notice reports the latest
    // state and the second finds nothing new, so scripts see one event.
    if (state != end->reportedState) {
        end->reportedState = state;
        events.dispatchSimpleEvent(object, m_core.internConstantStringLatin1("channelState"), false, false);
    }
}

void WorkerWorld::deliverWorkerState(Isolate* isolate, IsolateState)
{
    if (m_core.corePlayer().isTerminating())
        return;
    ScriptObject* worker = m_core.toplevel()->findSharedObject(isolate);
    if (worker)
        m_core.events().dispatchSimpleEvent(worker, m_core.internConstantStringLatin1("workerState"), false, false);
}

void WorkerWorld::setSharedReference(Isolate* isolate, pondrak::String* key, pondrak::TransferRecord* record)
{
    pondrak::StackUTF8String utf8(key);
    // The length is passed explicitly, so a key with a zero character inside it is not cut short.
    isolate->setSharedProperty(std::string(utf8.c_str(), size_t(utf8.length())), record);
}

ScriptObject* WorkerWorld::newChannelObject(Toplevel* toplevel, int32_t senderId, int32_t receiverId)
{
    SharedChannel* channel = nullptr;
    {
        FixedHeapRef<SharedChannel> made = SharedChannel::create(senderId, receiverId);
        channel = made.get();
        // Making the object can raise and jump over this frame, and a local reference would then
        // never be released. The member list holds the channel instead; after such an error the
        // entry stays until the next successful call clears it.
        m_newChannels.push_back(std::move(made));
    }
    ScriptObject* object = channelObject(toplevel, channel);
    m_newChannels.clear();
    return object;
}

ScriptObject* WorkerWorld::newWorkerObject(Toplevel* toplevel, pondrak::ByteArrayObject* movie)
{
    Isolate* isolate = nullptr;
    {
        // Held through m_newIsolates for the same reason as a new channel in newChannelObject. The
        // inner block ends before the error below is raised, so no local reference is alive at
        // that point.
        FixedHeapRef<Isolate> made = m_aggregate->newIsolate(m_isolate.get());
        isolate = made.get();
        if (isolate) {
            // The new isolate posts its state changes through its creator's manager, the one under
            // which the listening worlds have their targets.
            static_cast<PlayerIsolate*>(isolate)->setAsyncManager(m_isolate->asyncManager());
            m_newIsolates.push_back(std::move(made));
        }
    }
    if (!isolate)
        toplevel->throwIllegalOperationError(pondrak::kWorkerFailedStartError);
    ScriptObject* worker = workerObject(toplevel, isolate);
    m_newIsolates.clear();
    // The bytes are read when the worker starts: a script may still write the movie meanwhile.
    // The entry is bind's, so that it has the weak reference sweep reads.
    auto found = m_natives.find(worker);
    Native& native = found != m_natives.end() ? found->second : bind(worker);
    native.releaseMovie();
    // The entry stores a bare pointer, so this count keeps the byte array from being collected
    // until startWorker or the entry's destructor gives it back.
    grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(movie));
    native.movie = movie;
    return worker;
}

bool WorkerWorld::startWorker(ScriptObject* worker, Isolate* isolate)
{
    auto found = m_natives.find(worker);
    if (found != m_natives.end() && found->second.movie) {
        pondrak::ByteArrayObject* movie = found->second.movie;
        // Hands over the bytes as they are at this moment and then lets the array go. A second
        // start finds no movie and leaves the code as it was.
        isolate->setCode(movie->store().data(), movie->store().length());
        found->second.releaseMovie();
    }
    // Everything the worker inherits is gathered on the creator's thread and set before the new
    // thread is spawned, since the worker runs concurrently from then on.
    PlayerIsolate::Origin origin;
    origin.mainPlayer = m_core.corePlayer().mainPlayer();
    origin.compiledBlocks = m_core.compiledBlocks();
    // The main world names its own target; a worker passes on the one it was given. A worker
    // started by another worker thus traces to the main world too.
    origin.traceTargetId = m_isolate->isPrimordial() ? m_targetId : m_isolate->traceTargetId();
    origin.debugger = m_core.debuggerSupport();
    if (PlayerDebuggerSession* session = m_core.corePlayer().debuggerSession())
        origin.debuggerAgent = session->agent();
    origin.sandboxChecker = m_core.sandboxPermissionChecker();
    const std::vector<movie::ScriptThread*>& roots = m_core.corePlayer().timelines();
    if (!roots.empty() && roots.front()->movie())
        origin.movieURL = roots.front()->movie()->requestUrl();
    if (SecurityContext* creator = m_core.callerSecurityContext()) {
        origin.sandboxType = creator->sandboxType();
        // A worker never runs in a higher sandbox than the code that made it.
        static_cast<PlayerIsolate*>(isolate)->setSandboxLimit(creator->sandboxType());
    }
    static_cast<PlayerIsolate*>(isolate)->setOrigin(std::move(origin));
    return m_aggregate->spawnIsolateThread(isolate);
}

void WorkerWorld::uncaughtError(const std::string& text)
{
    // Errors of the main isolate do not change its state; this path is for workers.
    if (m_isolate->isPrimordial())
        return;
    // The text is stored before the state changes, so whoever learns of the Exception state finds
    // it in place.
    m_isolate->setUncaughtError(text);
    m_aggregate->setIsolateState(m_isolate.get(), IsolateState::Exception);
}

void WorkerWorld::listWorkers(Toplevel* toplevel, ScriptObject* vector)
{
    std::vector<FixedHeapRef<Isolate>> running;
    // The walk only collects references, and the objects are made afterwards, because making one
    // can run script code or raise in the middle of the walk. The references keep isolates alive
    // that end in between.
    m_aggregate->forEachRunningIsolate([&](Isolate* isolate) { running.emplace_back(isolate); });
    uint32_t index = 0;
    for (const FixedHeapRef<Isolate>& isolate : running)
        vector->setUintProperty(index++, workerObject(toplevel, isolate.get())->toAtom());
}

ScriptObject* WorkerWorld::domainObject()
{
    // Made on first use, then kept for the life of the world: gcTrace marks it, so the collector
    // does not take it.
    if (!m_domain)
        m_domain = construct(PlayerClass::WorkerDomain);
    return m_domain;
}

void WorkerWorld::listenForWorkerState(ScriptObject* worker, bool listening)
{
    auto* isolate = static_cast<PlayerIsolate*>(isolateOf(worker));
    if (!isolate)
        return;
    // deliverWorkerState finds the object through its isolate, so without this entry the events of
    // a listened-to worker would have no target.
    m_core.toplevel()->findOrRegisterSharedObject(isolate, worker);
    if (listening)
        isolate->addStateListener(messageTargetId());
    else
        isolate->removeStateListener(messageTargetId());
}

Atom WorkerWorld::receive(Toplevel* toplevel, SharedChannel* channel, bool block)
{
    pondrak::TransferRecord* message;
    {
        // Timed for the profiler, a blocking wait included; closed before the value is made,
        // which may throw.
        TelemetrySpan span(m_core.playerTelemetry(), ".player.message.receive");
        message = channel->receive(block, m_isolate.get());
    }
    // No message was taken from the channel; scripts see undefined.
    if (!message)
        return pondrak::undefinedAtom;
    pondrak::AvmCore* core = toplevel->core();
    Atom value = pondrak::undefinedAtom;
    pondrak::Exception* failed = nullptr;
    pondrak::ExceptionFrame frame;
    frame.beginTry(core, pondrak::ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        value = pondrak::materializeTransferRecord(toplevel, message);
        frame.endTry();
    } else {
        frame.beginCatch();
        failed = core->pendingException();
    }
    // The message belongs to this method once received, so it is freed whether or not the value
    // could be made, and before the error is raised again.
    delete message;
    if (failed)
        core->throwException(failed);
    return value;
}

bool WorkerWorld::gcTrace(grumel::GC* gc, size_t)
{
    if (m_domain)
        gc->markPointer(m_domain);
    for (const auto& [object, native] : m_natives) {
        // Marks the weak reference but not the object, so that sweep can still ask about an object
        // that the map itself does not hold.
        gc->markPointer(native.weak);
        if (native.movie)
            gc->markPointer(native.movie);
    }
    return false;
}

} // namespace player
