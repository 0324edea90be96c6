// The compiled methods of the player library's workers and message channels: Worker,
// WorkerDomain, WorkerState, MessageChannel and MessageChannelState, over the core's
// WorkerWorld (player/workers).
//
// Script errors unwind without running destructors: no object with one lives on these frames
// where a throw can happen.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/core/PlayerTelemetry.h"
#include "player/library/LibrarySupport.h"
#include "player/workers/PlayerWorkers.h"
#include "vm/core/String.h"
#include "vm/library/Concurrent/IsolateBinding.h"
#include "vm/library/Concurrent/TransferRecords.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"

namespace pondrak::playerlib {

using player::ChannelEnd;
using player::ChannelState;
using player::PlayerClass;
using player::SharedChannel;
using player::WorkerWorld;

namespace {

WorkerWorld& workerWorldOf(MethodEnv* env)
{
    return playerCore(env)->workers();
}

// Only the player makes Worker, WorkerDomain and MessageChannel objects.
void refuseWorkerConstruction(MethodEnv* env, const char* className)
{
    // Runs first in the three constructors below, so a refused object throws before any dispatcher
    // state is set up. The world has to report isConstructing() while it builds one of its own
    // objects, or that construction would be refused too.
    if (!workerWorldOf(env).isConstructing())
        env->toplevel()->throwArgumentError(kNotInstantiableError, className);
}

bool isType(String* type, const char* name)
{
    // A null type matches no name, so the listener methods can pass on what script gave them.
    return type && type->equalsLatin1(name);
}

// A channel that stopped being open throws, unless this worker is ending (its player
// terminates) and the failure is only a side effect of that.
void closedCheck(MethodEnv* env)
{
    // May return: in a background worker whose player is terminating, the caller goes on with the
    // channel as it is. Code after a call must therefore cope with a channel that is not open. The
    // primordial worker gets the IOError even while it terminates.
    WorkerWorld& world = workerWorldOf(env);
    if (!world.ownIsolate()->isPrimordial() && playerCore(env)->corePlayer().isTerminating())
        return;
    env->toplevel()->throwIOError(kChannelClosedError);
}

// The result is never null, because the throw does not return. Unlike closedCheck(), this makes no
// exception for a worker that is ending. The messageAvailable, close and state methods call
// channelEndOf() themselves and accept a missing end without an error.
ChannelEnd* endOf(ScriptObject* channel, MethodEnv* env)
{
    ChannelEnd* end = workerWorldOf(env).channelEndOf(channel);
    if (!end)
        env->toplevel()->throwIOError(kChannelClosedError);
    return end;
}

} // namespace

// --- glimt.system.WorkerState, MessageChannelState

// --- glimt.system.Worker

Atom glimt_system_Worker_iinit(ScriptObject* receiver, MethodEnv* env)
{
    refuseWorkerConstruction(env, "Worker");
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

ScriptObject* glimt_system_Worker_static_get_current(ClassClosure*, MethodEnv* env)
{
    WorkerWorld& world = workerWorldOf(env);
    return world.workerObject(env->toplevel(), world.ownIsolate());
}

bool glimt_system_Worker_get_isPrimordial(ScriptObject* receiver, MethodEnv* env)
{
    Isolate* isolate = workerWorldOf(env).isolateOf(receiver);
    return isolate && isolate->isPrimordial();
}

// The state text: ended isolates read "terminated", starting ones "new", finishing ones
// "running"; a Worker without an isolate "aborted".
String* glimt_system_Worker_get_state(ScriptObject* receiver, MethodEnv* env)
{
    WorkerWorld& world = workerWorldOf(env);
    Isolate* isolate = world.isolateOf(receiver);
    const char* text = "aborted";
    if (isolate) {
        IsolateState state = world.aggregate()->queryIsolateState(isolate);
        switch (state) {
        case IsolateState::Failed:
        case IsolateState::Aborted:
        case IsolateState::Exception:
            text = "terminated";
            break;
        case IsolateState::CanStart:
        case IsolateState::Starting:
            text = "new";
            break;
        case IsolateState::Finishing:
            text = "running";
            break;
        // The remaining states, New among them, go by their own name from isolateStateName().
        default:
            text = isolateStateName(state);
            break;
        }
    }
    return env->toplevel()->core()->internConstantStringLatin1(text);
}

Atom glimt_system_Worker_start(ScriptObject* receiver, MethodEnv* env)
{
    WorkerWorld& world = workerWorldOf(env);
    Isolate* isolate = world.isolateOf(receiver);
    if (!isolate)
        return undefinedAtom;
    Toplevel* toplevel = env->toplevel();
    // Only New passes, so a second start() throws even when the first run has ended. The checks
    // have a fixed order, and the first to fail picks the error: already started, then not the
    // parent, then failed.
    if (world.aggregate()->queryIsolateState(isolate) != IsolateState::New)
        toplevel->throwIllegalOperationError(kWorkerAlreadyStartedError);
    // The isolate running this code must be the parent. Another worker that holds a reference to
    // the same Worker is turned away here.
    if (world.ownIsolate()->id() != isolate->parentId())
        toplevel->throwIllegalOperationError(kWorkerStartByParentOnlyError);
    if (isolate->hasFailed())
        toplevel->throwIllegalOperationError(kWorkerFailedStartError);
    if (!world.startWorker(receiver, isolate))
        toplevel->throwNotImplementedError("Worker.start: running a background worker's movie");
    return undefinedAtom;
}

bool glimt_system_Worker_terminate(ScriptObject* receiver, MethodEnv* env)
{
    WorkerWorld& world = workerWorldOf(env);
    Isolate* isolate = world.isolateOf(receiver);
    if (!isolate)
        return false;
    // The primordial worker cannot be ended this way, whichever worker asks. For the others the
    // result is what requestWorkerExit() reports, and false when there is no isolate to end.
    if (isolate->isPrimordial())
        env->toplevel()->throwIllegalOperationError(kWorkerTerminateBackgroundOnlyError);
    return requestWorkerExit(env->toplevel(), isolate->id());
}

ScriptObject* glimt_system_Worker_createMessageChannel(ScriptObject* receiver, ScriptObject* target, MethodEnv* env)
{
    // The error calls the argument "receiver". In this function that is target, while the C++
    // parameter named receiver is the sending Worker.
    if (!target)
        env->toplevel()->throwNullArgumentError("receiver");
    WorkerWorld& world = workerWorldOf(env);
    Isolate* sender = world.isolateOf(receiver);
    Isolate* destination = world.isolateOf(target);
    // A Worker without an isolate is passed on as id 0 and not refused here, so newChannelObject()
    // has to cope with 0 on either side.
    return world.newChannelObject(env->toplevel(), sender ? sender->id() : 0, destination ? destination->id() : 0);
}

Atom glimt_system_Worker_setSharedProperty(ScriptObject* receiver, String* key, Atom value, MethodEnv* env)
{
    WorkerWorld& world = workerWorldOf(env);
    Isolate* isolate = world.isolateOf(receiver);
    if (!isolate)
        return undefinedAtom;
    // A transfer record is stored, not the Atom itself, since other isolates can read the property
    // too.
    world.setSharedReference(isolate, key, world.makeRecord(env->toplevel(), value));
    return undefinedAtom;
}

Atom glimt_system_Worker_getSharedProperty(ScriptObject* receiver, String* key, MethodEnv* env)
{
    Isolate* isolate = workerWorldOf(env).isolateOf(receiver);
    return isolate ? getSharedProperty(env->toplevel(), isolate, key) : undefinedAtom;
}

// A "workerState" listener asks the worker's isolate for its state changes.
Atom glimt_system_Worker_addEventListener(ScriptObject* receiver, String* type, FunctionObject* listener,
    bool useCapture, int32_t priority, bool useWeakReference, MethodEnv* env)
{
    // The dispatcher comes first: if it throws, the world is not told to listen on behalf of a
    // listener that was never added.
    glimt_events_EventDispatcher_addEventListener(receiver, type, listener, useCapture, priority, useWeakReference, env);
    if (isType(type, "workerState"))
        workerWorldOf(env).listenForWorkerState(receiver, true);
    return undefinedAtom;
}

Atom glimt_system_Worker_removeEventListener(
    ScriptObject* receiver, String* type, FunctionObject* listener, bool useCapture, MethodEnv* env)
{
    glimt_events_EventDispatcher_removeEventListener(receiver, type, listener, useCapture, env);
    if (isType(type, "workerState"))
        workerWorldOf(env).listenForWorkerState(receiver, false);
    return undefinedAtom;
}

// --- glimt.system.WorkerDomain

Atom glimt_system_WorkerDomain_iinit(ScriptObject*, MethodEnv* env)
{
    refuseWorkerConstruction(env, "WorkerDomain");
    return undefinedAtom;
}

ScriptObject* glimt_system_WorkerDomain_static_get_current(ClassClosure*, MethodEnv* env)
{
    return workerWorldOf(env).domainObject();
}

// A new worker in state "new", child of this worker; its movie's bytes are copied when it
// starts.
ScriptObject* glimt_system_WorkerDomain_createWorker(ScriptObject*, Atom movieAtom, bool, MethodEnv* env)
{
    // Two different errors follow: an atom that yields no object counts as a missing argument,
    // while an object that is no ByteArray is an invalid parameter.
    ScriptObject* bytes = api::display::objectOfAtom(movieAtom);
    if (!bytes)
        env->toplevel()->throwNullArgumentError("movie");
    auto* movie = dynamic_cast<ByteArrayObject*>(bytes);
    if (!movie)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    return workerWorldOf(env).newWorkerObject(env->toplevel(), movie);
}

ObjectVectorObject* glimt_system_WorkerDomain_listWorkers(ScriptObject*, MethodEnv* env)
{
    auto* vectors = static_cast<VectorClass*>(builtinClassOf(env, BuiltinClassId::Vector));
    ClassClosure* workerVector = vectors->typedClass(playerCore(env)->playerClass(PlayerClass::Worker));
    // By the calling convention argv[0] is the receiver and the count leaves it out, so a call
    // with 0 arguments still needs an array of one. The list starts empty and listWorkers() fills
    // it.
    Atom argv[1] = { workerVector->toAtom() };
    auto* list = static_cast<ObjectVectorObject*>(api::display::objectOfAtom(workerVector->construct(0, argv)));
    workerWorldOf(env).listWorkers(env->toplevel(), list);
    return list;
}

// --- glimt.system.MessageChannel

Atom glimt_system_MessageChannel_iinit(ScriptObject* receiver, MethodEnv* env)
{
    refuseWorkerConstruction(env, "MessageChannel");
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

// Worker and MessageChannel values cross as references, also inside other values; every
// other value as a copy.
Atom glimt_system_MessageChannel_send(ScriptObject* receiver, Atom value, int32_t queueLimit, MethodEnv* env)
{
    ChannelEnd* end = endOf(receiver, env);
    if (!end->canSend())
        env->toplevel()->throwArgumentError(kChannelNotSenderError);
    SharedChannel* channel = end->channel();
    // In a worker that is ending closedCheck() can return. The send is then still tried, and its
    // outcome is handled below like any other.
    if (channel->state() != ChannelState::Open)
        closedCheck(env);
    WorkerWorld& world = workerWorldOf(env);
    TransferRecord* message = world.makeRecord(env->toplevel(), value);
    // makeRecord() can give null. A record for undefined takes its place, so that send() always
    // has a message to queue.
    if (!message)
        message = new player::UndefinedTransferRecord;
    SharedChannel::SendOutcome outcome;
    {
        // Timed for the profiler, waits for room in the queue included; closed before any
        // error is thrown.
        player::TelemetrySpan span(playerCore(env)->playerTelemetry(), ".player.message.send");
        outcome = channel->send(message, queueLimit, world.ownIsolate());
    }
    // This function owns the record until send() takes it. NotSent leaves it here to be deleted;
    // after any other outcome it belongs to the channel side and must not be touched.
    if (outcome == SharedChannel::SendOutcome::NotSent)
        delete message;
    // The state is read again because the channel may have closed while send() waited. A message
    // that was not delivered on a channel still open returns without an error, and so does one
    // delivered just before the channel closed.
    if (outcome != SharedChannel::SendOutcome::Delivered && channel->state() != ChannelState::Open)
        closedCheck(env);
    return undefinedAtom;
}

bool glimt_system_MessageChannel_get_messageAvailable(ScriptObject* receiver, MethodEnv* env)
{
    ChannelEnd* end = workerWorldOf(env).channelEndOf(receiver);
    return end && end->channel()->messageAvailable();
}

Atom glimt_system_MessageChannel_receive(ScriptObject* receiver, bool block, MethodEnv* env)
{
    ChannelEnd* end = endOf(receiver, env);
    if (!end->canReceive())
        env->toplevel()->throwArgumentError(kChannelNotReceiverError);
    SharedChannel* channel = end->channel();
    // Only Closed is refused here, whereas send() asks for Open, so a channel that is neither can
    // still be emptied of its messages.
    if (channel->state() == ChannelState::Closed)
        closedCheck(env);
    Atom value = workerWorldOf(env).receive(env->toplevel(), channel, block);
    // For a blocking call, undefined on a channel that is now Closed is taken as a wait ended by
    // the close. Without block, undefined is an ordinary answer and is returned as it is.
    if (block && value == undefinedAtom && channel->state() == ChannelState::Closed)
        closedCheck(env);
    return value;
}

Atom glimt_system_MessageChannel_close(ScriptObject* receiver, MethodEnv* env)
{
    if (ChannelEnd* end = workerWorldOf(env).channelEndOf(receiver))
        end->channel()->close();
    return undefinedAtom;
}

String* glimt_system_MessageChannel_get_state(ScriptObject* receiver, MethodEnv* env)
{
    ChannelEnd* end = workerWorldOf(env).channelEndOf(receiver);
    // A missing end reads as closed, in line with endOf(), which throws the closed channel error
    // for it.
    ChannelState state = end ? end->channel()->state() : ChannelState::Closed;
    return env->toplevel()->core()->internConstantStringLatin1(player::channelStateName(state));
}

// Message listeners added late get one "channelMessage" for each message that arrived
// while nobody listened.
Atom glimt_system_MessageChannel_addEventListener(ScriptObject* receiver, String* type, FunctionObject* listener,
    bool useCapture, int32_t priority, bool useWeakReference, MethodEnv* env)
{
    glimt_events_EventDispatcher_addEventListener(receiver, type, listener, useCapture, priority, useWeakReference, env);
    ChannelEnd* end = workerWorldOf(env).channelEndOf(receiver);
    if (!end)
        return undefinedAtom;
    // The flags are set after the dispatcher has the listener, so the events sent below can
    // already reach it.
    if (isType(type, "channelState"))
        end->hasStateListener = true;
    else if (isType(type, "channelMessage"))
        end->hasMessageListener = true;
    // The test is on the flag and not on the type just added, so adding a listener of another type
    // also delivers what is pending once a message listener exists.
    if (end->hasMessageListener.load()) {
        String* message = env->toplevel()->core()->internConstantStringLatin1("channelMessage");
        while (end->pendingMessages > 0) {
            // Counted down before the dispatch, because a handler that adds another listener
            // enters this loop again and must find only the rest. With 3 pending, the outer and
            // inner loops together send 3 events.
            --end->pendingMessages;
            eventsOf(env).dispatchSimpleEvent(receiver, message, false, false);
        }
    }
    return undefinedAtom;
}

Atom glimt_system_MessageChannel_removeEventListener(
    ScriptObject* receiver, String* type, FunctionObject* listener, bool useCapture, MethodEnv* env)
{
    glimt_events_EventDispatcher_removeEventListener(receiver, type, listener, useCapture, env);
    if (ChannelEnd* end = workerWorldOf(env).channelEndOf(receiver)) {
        if (isType(type, "channelState"))
            end->hasStateListener = false;
        else if (isType(type, "channelMessage"))
            end->hasMessageListener = false;
    }
    return undefinedAtom;
}

} // namespace pondrak::playerlib

namespace player {

// The worker classes, after the error classes in the block.
void makeWorkerClasses(pondrak::playerlib::ClassMaker& maker)
{
    using namespace pondrak::playerlib;
    PlayerAvmCore* core = maker.core();
    // made() looks up a class that exists already, while make() creates one, so the dispatcher has
    // to be in place before this function runs. Worker and MessageChannel extend it; the other
    // three extend Object.
    pondrak::ClassClosure* object = pondrak::builtinClassOf(maker.env(), pondrak::BuiltinClassId::Object);
    // The dispatcher class of the toplevel whose classes are being made.
    pondrak::ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    maker.make(classIndex_glimt_system_WorkerState, object);
    maker.make(classIndex_glimt_system_MessageChannelState, object);
    // The core keeps this class because listWorkers() asks for PlayerClass::Worker to build its
    // typed Vector.
    core->setPlayerClass(PlayerClass::Worker, maker.make(classIndex_glimt_system_Worker, dispatcher));
    maker.make(classIndex_glimt_system_WorkerDomain, object);
    core->setPlayerClass(PlayerClass::MessageChannel, maker.make(classIndex_glimt_system_MessageChannel, dispatcher));
    core->setPlayerClass(PlayerClass::WorkerDomain, maker.made(classIndex_glimt_system_WorkerDomain));
}

} // namespace player
