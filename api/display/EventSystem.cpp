/*
 * Runs the event flow behind script objects: it stores listeners, builds events, walks them
 * through capture, target and bubble phases, and drives the timers and the frame-script queue that
 * feed it. A dispatch resolves its effective target, pins the chain from that target to its root,
 * checks that somebody on it listens, and then hands each stop to callListeners, which asks the
 * host to run the functions. Event types are interned before they are compared, because the
 * listener lists match them by pointer. Objects held across script calls are counted or pinned,
 * since a listener may remove listeners, stop timers or start a collection. The table of bound
 * classes serves all of this: private fields are found through it by name, and instance tests use
 * the first toplevel that was bound.
 */
#include "api/display/EventSystem.h"

#include "api/display/DisplayNodes.h"
#include "api/display/EventHost.h"
#include "gc/GC.h"
#include "gc/GCObject.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/Function/FunctionObject.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace api::display {

using pondrak::Atom;
using pondrak::ScriptObject;
using pondrak::String;

namespace {


// Names a private variable by the class that declares it, so that slotOf can look up its slot in
// that class's instance traits.
struct FieldName {
    ApiClass owner;
    const char* name;
};

// The declared names of the private fields, in Field order.
constexpr FieldName kFieldNames[] = {
    { ApiClass::Event, "_type" },
    { ApiClass::Event, "_bubbles" },
    { ApiClass::Event, "_cancelable" },
    { ApiClass::Event, "_target" },
    { ApiClass::Event, "_currentTarget" },
    { ApiClass::Event, "_eventPhase" },
    { ApiClass::Event, "_flags" },
    { ApiClass::EventDispatcher, "_dispatchTarget" },
    { ApiClass::TextEvent, "text" },
    { ApiClass::ErrorEvent, "_errorID" },
    { ApiClass::UncaughtErrorEvent, "error" },
    { ApiClass::DisplayObject, "_parent" },
    { ApiClass::DisplayObject, "_name" },
    { ApiClass::DisplayObject, "_x" },
    { ApiClass::DisplayObject, "_y" },
    { ApiClass::DisplayObject, "_scaleX" },
    { ApiClass::DisplayObject, "_scaleY" },
    { ApiClass::DisplayObject, "_rotation" },
    { ApiClass::DisplayObject, "_alpha" },
    { ApiClass::DisplayObject, "_visible" },
    { ApiClass::DisplayObjectContainer, "_children" },
    { ApiClass::MovieClip, "_frameScripts" },
    { ApiClass::MovieClip, "_currentFrame" },
    { ApiClass::MovieClip, "_totalFrames" },
    { ApiClass::MovieClip, "_playing" },
    { ApiClass::MovieClip, "_pendingFrame" },
    { ApiClass::MovieClip, "_pendingPlay" },
    { ApiClass::MovieClip, "_inFrameScript" },
    { ApiClass::Stage, "_color" },
    { ApiClass::Stage, "_quality" },
    { ApiClass::Stage, "_flags" },
    { ApiClass::Stage, "_stageFocusRect" },
    { ApiClass::Stage, "_stageWidth" },
    { ApiClass::Stage, "_stageHeight" },
    { ApiClass::Timer, "_delay" },
    { ApiClass::Timer, "_repeatCount" },
    { ApiClass::Timer, "_currentCount" },
    { ApiClass::DisplayObject, "_mask" },
    { ApiClass::DisplayObject, "_scrollRect" },
    { ApiClass::Transform, "_displayObject" },
    { ApiClass::Bitmap, "_bitmapData" },
    { ApiClass::PerspectiveProjection, "_fieldOfView" },
    { ApiClass::PerspectiveProjection, "_centerX" },
    { ApiClass::PerspectiveProjection, "_centerY" },
    { ApiClass::DisplayObject, "_metaData" },
    { ApiClass::MovieClip, "_scriptFrame" },
    { ApiClass::SimpleButton, "_upState" },
    { ApiClass::SimpleButton, "_overState" },
    { ApiClass::SimpleButton, "_downState" },
    { ApiClass::SimpleButton, "_hitTestState" },
    { ApiClass::SimpleButton, "_enabled" },
    { ApiClass::SimpleButton, "_useHandCursor" },
    { ApiClass::SimpleButton, "_trackAsMenu" },
    { ApiClass::FrameLabel, "_name" },
    { ApiClass::FrameLabel, "_frame" },
    { ApiClass::Scene, "_name" },
    { ApiClass::Scene, "_labels" },
    { ApiClass::Scene, "_numFrames" },
    { ApiClass::FrameLabel, "_clip" },
    { ApiClass::FrameLabel, "_offset" },
};
// Ties the table's length to the enum. It cannot see the order: a row put in the wrong place would
// still compile and make slotOf resolve another field's slot.
static_assert(std::size(kFieldNames) == size_t(Field::Count));

// Indexes into a dispatcher's two listener sides. Listeners of the target phase live on the bubble
// side too, so the capture side serves useCapture registrations alone.
constexpr int kCaptureSide = 0;
constexpr int kBubbleSide = 1;

// Accepts null, which lets callers pass an entry's function without asking whether the entry holds
// a weak reference instead.
void countReference(const void* object)
{
    if (object)
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(object));
}

// The counterpart of countReference, with the same tolerance of null. Each count taken for a
// listener, type, dispatcher, timer, clip or class is given back through here.
void dropReference(const void* object)
{
    if (object)
        grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(object));
}

// Null for a null argument and for a function that is no method closure. The cast is unchecked, so
// what is passed must be a function object.
pondrak::MethodClosure* methodClosureOf(ScriptObject* function)
{
    return function ? static_cast<pondrak::FunctionObject*>(function)->asMethodClosure() : nullptr;
}

} // namespace

// Yields null for numbers, strings, null and undefined, so callers test one pointer instead of the
// atom's kind. The null test matters because a null atom can carry the object tag.
ScriptObject* objectOfAtom(Atom atom)
{
    if (pondrak::atomKind(atom) != pondrak::kObjectType || pondrak::isNullOrUndefined(atom))
        return nullptr;
    return static_cast<ScriptObject*>(pondrak::atomPointer(atom));
}

// Walks from the innermost frame outwards and takes the first one that has a method environment;
// frames without one are passed over. Null when no such frame is running.
pondrak::Toplevel* toplevelOfRunningCode(const pondrak::AvmCore* core)
{
    for (pondrak::MethodFrame* frame = core ? core->currentMethodFrame() : nullptr; frame; frame = frame->next) {
        if (pondrak::MethodEnv* env = frame->env())
            return env->toplevel();
    }
    return nullptr;
}

EventSystem::EventSystem(grumel::GC* gc, pondrak::AvmCore* core, EventHost& host)
    : grumel::GCRoot(gc, Extent::ExactTracer)
    , m_core(core)
    , m_host(host)
    , m_displayNodes(std::make_unique<DisplayNodes>(gc))
{
    // -1 marks a field whose slot is not resolved yet; slotOf fills the entries in as they are
    // asked for.
    std::fill(std::begin(m_slots), std::end(m_slots), -1);
}

EventSystem::~EventSystem()
{
    // Listeners, timers and queued clips go first through clear, which leaves the class tables
    // alone; their counts are given back in the loop that follows.
    clear();
    for (std::unique_ptr<ClassTable>& table : m_classTables) {
        for (pondrak::ClassClosure*& cls : table->classes) {
            dropReference(cls);
            cls = nullptr;
        }
    }
}

// A linear search by identity. A null toplevel is a valid key here, since bindClass files a null
// class under it.
EventSystem::ClassTable* EventSystem::classTableOf(const pondrak::Toplevel* toplevel) const
{
    for (const std::unique_ptr<ClassTable>& table : m_classTables) {
        if (table->toplevel == toplevel)
            return table.get();
    }
    return nullptr;
}

// The first call decides which table is the front one, and that table is the fallback of apiClass
// and the base of isInstanceOf and slotOf. The classes of the main toplevel therefore have to be
// bound before those of others.
void EventSystem::bindClass(ApiClass id, pondrak::ClassClosure* cls)
{
    const pondrak::Toplevel* toplevel = cls ? cls->toplevel() : nullptr;
    ClassTable* table = classTableOf(toplevel);
    if (!table) {
        m_classTables.push_back(std::make_unique<ClassTable>());
        table = m_classTables.back().get();
        table->toplevel = toplevel;
    }
    // The new class is counted before the old one is dropped: binding the same class again would
    // otherwise pass through a count without this reference.
    countReference(cls);
    dropReference(table->classes[uint32_t(id)]);
    table->classes[uint32_t(id)] = cls;
}

// Looks in the toplevel's own table first. A null toplevel, an unknown one, or one that has not
// bound this class falls back to the first table, and the result is null when that has no such
// class either.
pondrak::ClassClosure* EventSystem::apiClass(ApiClass id, const pondrak::Toplevel* toplevel) const
{
    if (ClassTable* table = toplevel ? classTableOf(toplevel) : nullptr) {
        if (pondrak::ClassClosure* cls = table->classes[uint32_t(id)])
            return cls;
    }
    return m_classTables.empty() ? nullptr : m_classTables.front()->classes[uint32_t(id)];
}

// Compares with the class of the first table, whichever toplevel the object came from. False for a
// null object and while the class is unbound.
bool EventSystem::isInstanceOf(ScriptObject* object, ApiClass id) const
{
    pondrak::ClassClosure* cls = apiClass(id, nullptr);
    return object && cls && object->traits()->isSubtypeOf(cls->instanceTraits());
}

// --- Fields

int32_t EventSystem::slotOf(Field field)
{
    // Held by reference, so that the assignment further down fills the cache. One slot number
    // serves all instances, as subclasses keep the slots they inherit.
    int32_t& slot = m_slots[uint32_t(field)];
    if (slot >= 0)
        return slot;
    const FieldName& name = kFieldNames[uint32_t(field)];
    pondrak::ClassClosure* owner = apiClass(name.owner, nullptr);
    // The cache stays at -1 here, so a lookup made before the owner class is bound is tried again
    // on the next call.
    if (!owner)
        return -1;
    // The fields are private, so the name is looked for in any namespace. A binding that is not a
    // plain variable leaves the slot unresolved.
    pondrak::Binding binding = owner->instanceTraits()->findAnyNamespace(name.name);
    if (binding.kind() == pondrak::BindingKind::Var)
        slot = int32_t(binding.index());
    return slot;
}

// Undefined stands for a field that could not be resolved. The object must be a non-null instance
// of the field's owner, because the slot number is used on it without a check.
Atom EventSystem::field(ScriptObject* object, Field field)
{
    int32_t slot = slotOf(field);
    return slot < 0 ? pondrak::undefinedAtom : object->getSlotAtom(uint32_t(slot));
}

// The value is coerced to the slot's declared type. A write to an unresolved field is dropped
// silently, matching the undefined that field gives for it.
void EventSystem::setField(ScriptObject* object, Field field, Atom value)
{
    int32_t slot = slotOf(field);
    if (slot >= 0)
        object->coerceAndSetSlotAtom(uint32_t(slot), value);
}

ScriptObject* EventSystem::objectField(ScriptObject* object, Field field)
{
    return objectOfAtom(this->field(object, field));
}

// --- Events

void EventSystem::initEvent(ScriptObject* event, String* type, bool bubbles, bool cancelable)
{
    // The type is stored interned, which lets dispatchThroughChain pass it straight to the pointer
    // comparison in findList.
    setField(event, Field::EventType, m_core->internString(type)->toAtom());
    setField(event, Field::EventBubbles, bubbles ? pondrak::trueAtom : pondrak::falseAtom);
    setField(event, Field::EventCancelable, cancelable ? pondrak::trueAtom : pondrak::falseAtom);
    // Compiled constructors run no field initialisers: the starting phase is set here.
    setField(event, Field::EventPhase, pondrak::AvmCore::uintToAtom(uint32_t(EventPhase::AtTarget)));
}

// Null when the type was never set, for instance on an event whose constructor did not reach
// initEvent; dispatchEvent treats such an event as one without listeners.
String* EventSystem::eventType(ScriptObject* event)
{
    Atom type = field(event, Field::EventType);
    if (pondrak::atomKind(type) != pondrak::kStringType || pondrak::isNullOrUndefined(type))
        return nullptr;
    return static_cast<String*>(pondrak::atomPointer(type));
}

bool EventSystem::eventBubbles(ScriptObject* event)
{
    return field(event, Field::EventBubbles) == pondrak::trueAtom;
}

bool EventSystem::eventCancelable(ScriptObject* event)
{
    return field(event, Field::EventCancelable) == pondrak::trueAtom;
}

// An unset or non-integer field reads as no flags. Listeners change these bits while they run, so
// the dispatch code reads them anew after each call.
uint32_t EventSystem::eventFlags(ScriptObject* event)
{
    Atom flags = field(event, Field::EventFlags);
    return pondrak::atomKind(flags) == pondrak::kIntptrType ? uint32_t(pondrak::atomGetIntptr(flags)) : 0;
}

void EventSystem::setEventFlags(ScriptObject* event, uint32_t flags)
{
    setField(event, Field::EventFlags, pondrak::AvmCore::uintToAtom(flags));
}

// Finds the toplevel an object belongs to by its prototype chain: the last object on it is
// compared with the Object prototype of each toplevel that has a class table. Null when none
// matches, as for an object whose chain ends elsewhere.
const pondrak::Toplevel* EventSystem::toplevelOfObject(ScriptObject* object) const
{
    ScriptObject* root = object;
    // Stops with root at the last non-null delegate, or at the object itself when it has none.
    for (ScriptObject* next = object; next; next = next->getDelegate())
        root = next;
    if (!root)
        return nullptr;
    for (const std::unique_ptr<ClassTable>& table : m_classTables) {
        auto* toplevel = const_cast<pondrak::Toplevel*>(table->toplevel);
        pondrak::ClassClosure* objectClass = toplevel ? toplevel->objectClass() : nullptr;
        if (objectClass && objectClass->prototypePtr() == root)
            return toplevel;
    }
    return nullptr;
}

// Chooses the toplevel in order of preference: the receiver's, then that of the running code, then
// the first table through apiClass. Events thus get a class from the world of the code that will
// receive them.
pondrak::ClassClosure* EventSystem::apiClassFor(ApiClass id, ScriptObject* receiver) const
{
    const pondrak::Toplevel* toplevel = receiver ? toplevelOfObject(receiver) : nullptr;
    return apiClass(id, toplevel ? toplevel : toplevelOfRunningCode(m_core));
}

ScriptObject* EventSystem::newEvent(
    String* type, bool bubbles, bool cancelable, ApiClass cls, const Atom* arguments, uint32_t argumentCount)
{
    // Without a receiver the class comes from the toplevel of the running code.
    return newEventFor(nullptr, type, bubbles, cancelable, cls, arguments, argumentCount);
}

ScriptObject* EventSystem::newEventFor(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    ApiClass cls, const Atom* arguments, uint32_t argumentCount)
{
    // The constructor arguments sit on this frame: collector memory the stack scan sees.
    constexpr uint32_t kMaxArguments = 16;
    // Slot 0 is the receiver's place, left null for construct to deal with; the three common event
    // arguments follow it, and the extra ones start at index 4.
    Atom argv[4 + kMaxArguments] = { pondrak::nullObjectAtom, type->toAtom(),
        bubbles ? pondrak::trueAtom : pondrak::falseAtom, cancelable ? pondrak::trueAtom : pondrak::falseAtom };
    // Keeps the copy within the array on this frame; arguments past the sixteenth are not passed
    // on.
    argumentCount = std::min(argumentCount, kMaxArguments);
    for (uint32_t i = 0; i < argumentCount; ++i)
        argv[4 + i] = arguments[i];
    // The count leaves the receiver slot out: two extra arguments fill argv[0] to argv[5] and are
    // passed as 5.
    return objectOfAtom(apiClassFor(cls, receiver)->construct(int32_t(3 + argumentCount), argv));
}

// --- Listener tables

ScriptObject* EventSystem::liveFunction(const ListenerEntry& entry) const
{
    // A weak reference yields null once its referent was collected, which is how callers tell a
    // dead entry from a live one.
    if (entry.weak)
        return static_cast<ScriptObject*>(entry.weak->get());
    // A weakly added method closure is stored as a copy that the entry itself keeps alive, so the
    // function pointer alone proves nothing: the closure is dead once it is no longer valid.
    if (pondrak::MethodClosure* closure = methodClosureOf(entry.function); closure && !closure->isValid())
        return nullptr;
    return entry.function;
}

// Whether the entry stands for the function, however it was added: a weak entry by its
// referent, method closures by their method and receiver, others by identity.
bool EventSystem::matches(const ListenerEntry& entry, ScriptObject* function)
{
    // An entry whose referent is gone holds null here and so matches no real function.
    if (entry.weak)
        return entry.weak->get() == function;
    // Taking the same method from the same object may give distinct closure objects, so two
    // closures are compared by content. A closure and a plain function fall through to identity
    // and differ.
    pondrak::MethodClosure* stored = methodClosureOf(entry.function);
    pondrak::MethodClosure* given = methodClosureOf(function);
    if (stored && given)
        return pondrak::MethodClosure::equals(stored, given);
    return entry.function == function;
}

// The pointer refers into m_tables and dies when the dispatcher's last listener goes or clear
// runs. Code that calls listeners has to look it up again afterwards.
EventSystem::ListenerTables* EventSystem::tablesOf(ScriptObject* dispatcher)
{
    auto found = m_tables.find(dispatcher);
    return found == m_tables.end() ? nullptr : &found->second;
}

void EventSystem::purgeDeadEntries(ListenerList& list)
{
    // Entries die through collections, so a list already swept at the current count has nothing
    // new to drop and the scan is skipped. That keeps repeated dispatches between two collections
    // cheap.
    uint32_t generation = m_host.collectionCount();
    if (list.purgeGeneration == generation)
        return;
    list.purgeGeneration = generation;
    // The count is given back inside the predicate, before remove_if overwrites the entry; after
    // the call the removed elements no longer hold their old values.
    auto dead = std::remove_if(list.entries.begin(), list.entries.end(), [&](const ListenerEntry& entry) {
        if (liveFunction(entry))
            return false;
        releaseEntry(entry);
        return true;
    });
    list.entries.erase(dead, list.entries.end());
}

// Finds the list for one side, priority and type, sweeping dead entries from it on the way. With
// create it makes what is missing and never returns null. The type must be interned, and the
// returned pointer holds only until lists or buckets are added or removed.
EventSystem::ListenerList* EventSystem::findList(
    ListenerTables& tables, bool capture, int32_t priority, String* type, bool create)
{
    std::vector<PriorityBucket>& side = tables.sides[capture ? kCaptureSide : kBubbleSide];
    auto bucket = std::find_if(
        side.begin(), side.end(), [&](const PriorityBucket& each) { return each.priority >= priority; });
    // Buckets are sorted by ascending priority, so the first one not below the wanted priority is
    // either the match or the place to insert. With buckets 0 and 10 and a priority of 5, the
    // search stops at 10 and the new bucket goes in front of it.
    if (bucket == side.end() || bucket->priority != priority) {
        if (!create)
            return nullptr;
        bucket = side.insert(bucket, PriorityBucket { priority, {} });
    }
    for (ListenerList& list : bucket->lists) {
        if (list.type == type) {
            purgeDeadEntries(list);
            return &list;
        }
    }
    if (!create)
        return nullptr;
    // The list owns a count on its type, given back when the dispatcher's tables are dropped or
    // cleared. The sequence number records when the list was made, and broadcast orders its
    // receivers by it.
    countReference(type);
    bucket->lists.push_back(ListenerList { type, {}, m_host.collectionCount(), m_nextSequence++ });
    return &bucket->lists.back();
}

// A plain weak entry has a null function and nothing to give back; its weak reference is kept
// alive by tracing instead of counting.
void EventSystem::releaseEntry(const ListenerEntry& entry)
{
    dropReference(entry.function);
}

// Registers the listener unless it already stands on that side for the type. Dead entries met in
// the search match nothing, so they do not block a new registration.
void EventSystem::addListener(ScriptObject* dispatcher, String* type, ScriptObject* listener, bool useCapture,
    int32_t priority, bool useWeakReference)
{
    type = m_core->internString(type);
    auto [at, made] = m_tables.try_emplace(dispatcher);
    // The dispatcher is counted once for its whole table, however many listeners it gets;
    // dropTablesIfEmpty gives that one count back.
    if (made)
        countReference(dispatcher);
    ListenerTables& tables = at->second;
    // The same listener on the same side at any priority: the first registration stands.
    for (PriorityBucket& bucket : tables.sides[useCapture ? kCaptureSide : kBubbleSide]) {
        for (ListenerList& list : bucket.lists) {
            if (list.type != type)
                continue;
            for (const ListenerEntry& entry : list.entries) {
                if (matches(entry, listener))
                    return;
            }
        }
    }
    // An entry takes one of three forms: a strong function, a weak copy of a method closure, or a
    // weak reference to any other function. Just one of its two pointers is set.
    ListenerEntry entry;
    if (!useWeakReference) {
        entry.function = listener;
    } else if (pondrak::MethodClosure* closure = methodClosureOf(listener)) {
        // A weak reference to the closure object would end with that object, which can be a
        // short-lived one. The copy is held by the entry and becomes invalid when its receiver
        // goes.
        entry.function = closure->weakCopy();
    } else {
        entry.weak = gc()->getWeakRef(listener);
    }
    countReference(entry.function);
    // The entry is appended, so listeners of equal priority run in the order they were added.
    findList(tables, useCapture, priority, type, true)->entries.push_back(entry);
    m_host.listenerAdded(dispatcher, type);
}

// Searches all priorities of the chosen side, as the caller gives none. One removal is enough,
// because addListener keeps a listener from standing twice on a side for a type.
void EventSystem::removeListener(ScriptObject* dispatcher, String* type, ScriptObject* listener, bool useCapture)
{
    ListenerTables* tables = tablesOf(dispatcher);
    if (!tables)
        return;
    type = m_core->internString(type);
    for (PriorityBucket& bucket : tables->sides[useCapture ? kCaptureSide : kBubbleSide]) {
        for (ListenerList& list : bucket.lists) {
            if (list.type != type)
                continue;
            auto found = std::find_if(list.entries.begin(), list.entries.end(),
                [&](const ListenerEntry& entry) { return matches(entry, listener); });
            if (found == list.entries.end())
                continue;
            releaseEntry(*found);
            list.entries.erase(found);
            // This may erase the tables that the loops are walking, so nothing may touch the
            // bucket or the list afterwards; the function returns without going on.
            dropTablesIfEmpty(dispatcher);
            m_host.listenerRemoved(dispatcher, type);
            return;
        }
    }
}

// Removes the listeners the predicate accepts, on both sides and for any type and priority. The
// predicate runs while the lists are being compacted, so it must not add or remove listeners. The
// host gets no listenerRemoved calls from here.
void EventSystem::removeListenersIf(ScriptObject* dispatcher, const std::function<bool(ScriptObject*)>& matching)
{
    ListenerTables* tables = tablesOf(dispatcher);
    if (!tables)
        return;
    for (std::vector<PriorityBucket>& side : tables->sides) {
        for (PriorityBucket& bucket : side) {
            for (ListenerList& list : bucket.lists) {
                auto gone = std::remove_if(list.entries.begin(), list.entries.end(), [&](const ListenerEntry& entry) {
                    // Entries whose function is gone are left for purgeDeadEntries, so the
                    // predicate is never given null.
                    ScriptObject* function = liveFunction(entry);
                    if (!function || !matching(function))
                        return false;
                    releaseEntry(entry);
                    return true;
                });
                list.entries.erase(gone, list.entries.end());
            }
        }
    }
    // Done after the loops, since the erase would take away the vectors they iterate.
    dropTablesIfEmpty(dispatcher);
}

// A dispatcher whose last listener went gives its tables up, and with them the count that
// kept it alive.
void EventSystem::dropTablesIfEmpty(ScriptObject* dispatcher)
{
    auto found = m_tables.find(dispatcher);
    if (found == m_tables.end())
        return;
    // One entry anywhere keeps the whole table, empty lists and buckets included. An entry that
    // died but has not been purged still counts as one.
    for (const std::vector<PriorityBucket>& side : found->second.sides) {
        for (const PriorityBucket& bucket : side) {
            for (const ListenerList& list : bucket.lists) {
                if (!list.entries.empty())
                    return;
            }
        }
    }
    for (const std::vector<PriorityBucket>& side : found->second.sides) {
        for (const PriorityBucket& bucket : side) {
            for (const ListenerList& list : bucket.lists)
                dropReference(list.type);
        }
    }
    // The key is a plain pointer, so it leaves the map before the count that kept its object alive
    // is given up.
    m_tables.erase(found);
    dropReference(dispatcher);
}

// A forwarding dispatcher also listens for what it passes on.
bool EventSystem::hasListener(ScriptObject* dispatcher, String* type)
{
    // The dispatcher's own tables are asked first; the forwarder is consulted only when they have
    // nothing, and only for instances of its class.
    if (hasOwnListener(dispatcher, type))
        return true;
    return m_forwarder && isInstanceOf(dispatcher, m_forwarderClass)
        && m_forwarder->forwardsType(*this, dispatcher, m_core->internString(type));
}

bool EventSystem::hasOwnListener(ScriptObject* dispatcher, String* type)
{
    ListenerTables* tables = tablesOf(dispatcher);
    if (!tables)
        return false;
    type = m_core->internString(type);
    for (std::vector<PriorityBucket>& side : tables->sides) {
        for (PriorityBucket& bucket : side) {
            for (ListenerList& list : bucket.lists) {
                if (list.type != type)
                    continue;
                // Without the sweep, a list holding nothing but collected weak listeners would
                // report a listener, and an event would be built for nobody.
                purgeDeadEntries(list);
                if (!list.entries.empty())
                    return true;
            }
        }
    }
    return false;
}

// Sums the stored entries without purging, so weak listeners that have died since the last sweep
// are included.
size_t EventSystem::entryCount() const
{
    size_t count = 0;
    for (const auto& [dispatcher, tables] : m_tables) {
        for (const std::vector<PriorityBucket>& side : tables.sides) {
            for (const PriorityBucket& bucket : side) {
                for (const ListenerList& list : bucket.lists)
                    count += list.entries.size();
            }
        }
    }
    return count;
}

// A clip stands in the queue at most once, at the place of its first request, and is counted while
// it waits.
void EventSystem::queueFrameScript(ScriptObject* clip)
{
    if (std::find(m_frameScriptQueue.begin(), m_frameScriptQueue.end(), clip) != m_frameScriptQueue.end())
        return;
    countReference(clip);
    m_frameScriptQueue.push_back(clip);
}

// Hands the queue over in its order and leaves it empty, so clips queued while the caller works
// through the result wait for the next take. The caller owns the pins and has to unpin them.
EventSystem::PinnedObjects EventSystem::takeQueuedFrameScripts()
{
    PinnedObjects taken = pin(m_frameScriptQueue.size());
    for (ScriptObject* clip : m_frameScriptQueue) {
        // Pinned first, then released: the clip never goes without a count in between.
        pinAppend(taken, clip);
        dropReference(clip);
    }
    m_frameScriptQueue.clear();
    return taken;
}

// Starting a running timer changes nothing, its due time included. The first expiry is one delay
// from now, without the minimum interval that runDueTimers applies later.
void EventSystem::startTimer(ScriptObject* timer, double now)
{
    if (isTimerRunning(timer))
        return;
    countReference(timer);
    double delay = m_core->atomToNumber(field(timer, Field::TimerDelay));
    // The current pass number keeps a timer started by a listener out of that same pass. One
    // started during pass 7 carries 7 and becomes eligible in pass 8.
    m_timers.push_back({ timer, now + delay, m_timerPass });
}

// Gives up the running timer's count, so a caller that still needs the object has to hold it
// otherwise, as runDueTimers does. The timer's current count is left as it is.
void EventSystem::stopTimer(ScriptObject* timer)
{
    auto found = std::find_if(
        m_timers.begin(), m_timers.end(), [&](const RunningTimer& running) { return running.timer == timer; });
    if (found == m_timers.end())
        return;
    m_timers.erase(found);
    dropReference(timer);
}

bool EventSystem::isTimerRunning(ScriptObject* timer) const
{
    return std::any_of(
        m_timers.begin(), m_timers.end(), [&](const RunningTimer& running) { return running.timer == timer; });
}

namespace {

// The catch-up of a repeating schedule: a due time more than two intervals away from now moves
// to now plus its phase within the interval, so a stalled clock gives no burst of expiries.
double realignDue(double due, double now, double interval)
{
    // Up to two intervals behind, the due time is kept and the missed expiries are made up one by
    // one. With an interval of 20 and now at 135, a due time of 120 stays and fires again in this
    // pass.
    if (due + 2 * interval >= now)
        return due;
    // Here due lies before now, and fmod keeps that negative sign, hence the correction below. For
    // due 130, now 1000 and interval 50 the remainder is -20, which becomes 30, and the result
    // 1030 still lies on the old grid of 130 plus multiples of 50.
    double remainder = std::fmod(due - now, interval);
    if (remainder < 0)
        remainder += interval;
    return now + remainder;
}

} // namespace

// Fires due timers one at a time in order of their due times, searching afresh each round because
// listeners may change m_timers. The loop ends because each round moves a due time forward by at
// least one interval.
void EventSystem::runDueTimers(double now, double minimumInterval)
{
    if (!m_host.canDispatchEvents())
        return;
    uint64_t pass = ++m_timerPass;
    for (;;) {
        // The earliest due timer; a listener may have started, stopped or restarted any.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            // The strict comparison lets the timer started first win a tie. Timers that carry this
            // pass number are skipped, so a listener that stops and restarts its timer cannot keep
            // the loop going.
            if (it->startPass < pass && it->due <= now && (next == m_timers.end() || it->due < next->due))
                next = it;
        }
        if (next == m_timers.end())
            return;
        // Copied out because the iterator is not to be used once listeners have run.
        ScriptObject* timer = next->timer;
        // The delay is read at each expiry, so a changed delay takes effect from the next
        // interval. A delay of 5 with a minimum of 16 gives 16; the floor of 1 keeps the interval
        // positive when both are 0.
        double interval = std::max({ m_core->atomToNumber(field(timer, Field::TimerDelay)), minimumInterval, 1.0 });
        // Rescheduled from the old due time and not from now, so small delays of the clock do not
        // add up. It happens before the dispatch, while the iterator still points at the timer.
        next->due = realignDue(next->due + interval, now, interval);
        int32_t count = m_core->atomToInt32(field(timer, Field::TimerCurrentCount)) + 1;
        // Stored before the dispatch, so a listener already reads the number of the expiry it is
        // called for.
        setField(timer, Field::TimerCurrentCount, pondrak::AvmCore::intToAtom(count));
        int32_t repeat = m_core->atomToInt32(field(timer, Field::TimerRepeatCount));
        // The timer stays alive through its listeners even when one of them stops it.
        PinnedObjects held = pin(1);
        pinAppend(held, timer);
        EventTelemetrySpan span(m_host, ".player.timer");
        dispatchSimpleEvent(timer, m_core->internConstantStringLatin1("timer"), false, false, ApiClass::TimerEvent);
        // A repeat count of 0 runs until somebody stops the timer; with 3, the expiry that brings
        // the count to 3 ends it. The running test leaves timerComplete out when a listener
        // stopped the timer itself.
        if (repeat > 0 && count >= repeat && isTimerRunning(timer)) {
            // Stopped before timerComplete goes out, so a listener of that event can start the
            // timer again; startTimer would ignore a timer still in the list.
            stopTimer(timer);
            dispatchSimpleEvent(
                timer, m_core->internConstantStringLatin1("timerComplete"), false, false, ApiClass::TimerEvent);
        }
        unpin(held);
    }
}

// Gives back each count the timers, queue and tables hold and empties them; the bound classes
// stay. A listener pass under way notices that its dispatcher's tables are gone and ends.
void EventSystem::clear()
{
    for (const RunningTimer& running : m_timers)
        dropReference(running.timer);
    m_timers.clear();
    for (ScriptObject* clip : m_frameScriptQueue)
        dropReference(clip);
    m_frameScriptQueue.clear();
    for (auto& [dispatcher, tables] : m_tables) {
        for (std::vector<PriorityBucket>& side : tables.sides) {
            for (PriorityBucket& bucket : side) {
                for (ListenerList& list : bucket.lists) {
                    for (const ListenerEntry& entry : list.entries)
                        releaseEntry(entry);
                    dropReference(list.type);
                }
            }
        }
        dropReference(dispatcher);
    }
    m_tables.clear();
}

// Reports to the collector what this object holds in ordinary vectors and maps, which it would not
// find by itself. A new member that keeps collector objects in such a container has to be added
// here.
bool EventSystem::gcTrace(grumel::GC* gc, size_t)
{
    for (const std::unique_ptr<ClassTable>& table : m_classTables) {
        for (pondrak::ClassClosure* cls : table->classes) {
            if (cls)
                gc->markPointer(cls);
        }
    }
    for (ScriptObject* clip : m_frameScriptQueue)
        gc->markPointer(clip);
    m_displayNodes->traceWeakReferences([gc](grumel::GCWeakRef* weak) { gc->markPointer(weak); });
    for (const RunningTimer& running : m_timers)
        gc->markPointer(running.timer);
    for (const auto& [dispatcher, tables] : m_tables) {
        gc->markPointer(dispatcher);
        for (const std::vector<PriorityBucket>& side : tables.sides) {
            for (const PriorityBucket& bucket : side) {
                for (const ListenerList& list : bucket.lists) {
                    gc->markPointer(list.type);
                    for (const ListenerEntry& entry : list.entries) {
                        if (entry.function)
                            gc->markPointer(entry.function);
                        // This marks the weak reference object, not the function it refers to, so
                        // the listener itself can still be collected.
                        if (entry.weak)
                            gc->markPointer(entry.weak);
                    }
                }
            }
        }
    }
    return false;
}

// --- The event flow

ScriptObject* EventSystem::effectiveTarget(ScriptObject* dispatcher)
{
    // A dispatcher created on behalf of another object names that object in its field, and events
    // then show it as their target. Without one the dispatcher is its own target.
    ScriptObject* target = objectField(dispatcher, Field::DispatcherTarget);
    return target ? target : dispatcher;
}

ScriptObject* EventSystem::parentOf(ScriptObject* object)
{
    // The class test comes first because the parent slot exists in display objects alone; reading
    // it from another object would hit a foreign slot. Null ends the walks in buildChain.
    return isInstanceOf(object, ApiClass::DisplayObject) ? objectField(object, Field::DisplayParent) : nullptr;
}

EventSystem::PinnedObjects EventSystem::pin(size_t capacity)
{
    PinnedObjects pinned;
    // The array is collector memory marked as holding pointers and zeroed, so a partly filled one
    // can be scanned. At least one element is allocated, which makes a capacity of 0 valid.
    pinned.objects = static_cast<ScriptObject**>(gc()->alloc(
        std::max<size_t>(capacity, 1) * sizeof(ScriptObject*), grumel::AllocZeroed | grumel::AllocPointers));
    return pinned;
}

// The capacity given to pin must cover all appends; the index is not tested here.
void EventSystem::pinAppend(PinnedObjects& pinned, ScriptObject* object)
{
    countReference(object);
    pinned.objects[pinned.count++] = object;
}

void EventSystem::unpin(PinnedObjects& pinned)
{
    for (uint32_t i = 0; i < pinned.count; ++i)
        dropReference(pinned.objects[i]);
    // Resetting the count makes a second unpin harmless. The array itself is left to the
    // collector.
    pinned.count = 0;
}

// The target, then each ancestor up to the root of its tree. A target that is no display
// object has the dispatcher alone, whose listeners it runs.
EventSystem::PinnedObjects EventSystem::buildChain(ScriptObject* dispatcher, ScriptObject* target)
{
    // The dispatcher and the target may differ here: the chain carries the object whose tables are
    // read, and dispatchThroughChain sets the target on the event separately.
    if (!isInstanceOf(target, ApiClass::DisplayObject)) {
        PinnedObjects alone = pin(1);
        pinAppend(alone, dispatcher);
        return alone;
    }
    // The ancestors are walked twice, first to size the array and then to fill it. No script runs
    // in between, so both walks see the same parents.
    size_t length = 1;
    for (ScriptObject* node = parentOf(target); node; node = parentOf(node))
        ++length;
    PinnedObjects chain = pin(length);
    for (ScriptObject* node = target; node; node = parentOf(node))
        pinAppend(chain, node);
    return chain;
}

// Asks about both sides of each object, so a capture listener on the target counts as well, even
// where the flow would not call it.
bool EventSystem::hasListenerOnChain(String* type, const PinnedObjects& chain)
{
    for (uint32_t i = 0; i < chain.count; ++i) {
        if (hasListener(chain.objects[i], type))
            return true;
    }
    return false;
}

// Looks along the same chain a dispatch would use, so a listener on an ancestor counts, whether or
// not the event would bubble.
bool EventSystem::willTrigger(ScriptObject* dispatcher, String* type)
{
    PinnedObjects chain = buildChain(dispatcher, effectiveTarget(dispatcher));
    bool found = hasListenerOnChain(m_core->internString(type), chain);
    unpin(chain);
    return found;
}

// Runs one side of one object's listeners for the event. It does not return a verdict: the caller
// reads the event's flags to learn whether the flow was stopped. The type must be interned.
void EventSystem::callListeners(ScriptObject* dispatcher, ScriptObject* event, String* type, bool capture)
{
    // Buckets from the highest priority down, each found afresh: listeners may add buckets
    // or drop the tables while they run.
    int64_t below = std::numeric_limits<int64_t>::max();
    // The profiler times the listeners' calls, from the first list found with listeners.
    std::optional<EventTelemetrySpan> span;
    for (;;) {
        ListenerTables* tables = tablesOf(dispatcher);
        if (!tables)
            return;
        std::vector<PriorityBucket>& side = tables->sides[capture ? kCaptureSide : kBubbleSide];
        // The side is sorted upwards and read backwards, so with priorities -5, 0 and 10 the
        // rounds take 10, 0 and -5. The bound is wider than a priority, so a bucket at the largest
        // 32-bit priority is found in the first round too.
        auto bucket = std::find_if(side.rbegin(), side.rend(), [&](const PriorityBucket& each) {
            return int64_t(each.priority) < below;
        });
        if (bucket == side.rend())
            return;
        // Lowered before the list is looked at: the continue below would otherwise find the same
        // bucket for ever.
        below = bucket->priority;
        ListenerList* list = findList(*tables, capture, bucket->priority, type, false);
        if (!list || list->entries.empty())
            continue;
        if (!span)
            span.emplace(m_host, ".as.event", type);
        // The pass calls the listeners of this moment: one added now waits for the next
        // dispatch, one removed now is still called.
        PinnedObjects pass = pin(list->entries.size());
        for (const ListenerEntry& entry : list->entries) {
            // The sweep in findList is skipped when the list was already swept at this collection
            // count, so each entry is tested once more.
            if (ScriptObject* function = liveFunction(entry))
                pinAppend(pass, function);
        }
        for (uint32_t i = 0; i < pass.count; ++i) {
            // A weakly added method closure is pinned for the pass, its receiver is not: a
            // collection run by an earlier listener may have taken the receiver, and the
            // closure then has nothing to be called on.
            if (pondrak::MethodClosure* closure = methodClosureOf(pass.objects[i]); closure && !closure->isValid())
                continue;
            m_host.callListener(pass.objects[i], event, dispatcher);
            // Besides an immediate stop, the loss of the dispatcher's tables ends the pass: when
            // the last listener was removed, those still pinned are not called.
            if ((eventFlags(event) & StopImmediatePropagation) || !tablesOf(dispatcher))
                break;
        }
        unpin(pass);
        // A plain stopPropagation is not tested here: the remaining listeners on this object still
        // run, and the walk ends one level up, in dispatchThroughChain.
        if ((eventFlags(event) & StopImmediatePropagation))
            return;
    }
}

// Moves the event along a pinned chain: index 0 is the target, the last index the root. Because
// the chain was fixed beforehand, listeners that reparent objects do not change the route.
void EventSystem::dispatchThroughChain(ScriptObject* event, ScriptObject* target, const PinnedObjects& chain)
{
    String* type = eventType(event);
    setField(event, Field::EventTarget, target->toAtom());
    auto phase = [&](EventPhase value) { setField(event, Field::EventPhase, pondrak::AvmCore::uintToAtom(uint32_t(value))); };
    // Handles one stop and tells whether the flow goes on. Both stop flags end it here, after the
    // object's own listeners have run.
    auto visit = [&](ScriptObject* current, bool capture) {
        setField(event, Field::EventCurrentTarget, current->toAtom());
        callListeners(current, event, type, capture);
        bool going = (eventFlags(event) & (StopPropagation | StopImmediatePropagation)) == 0;
        // Forwarding belongs to the target and bubble phases, and a stopped event is not passed
        // on. The flags are read again because the receivers of the forwarded event can stop it as
        // well.
        if (going && !capture && m_forwarder && isInstanceOf(current, m_forwarderClass)) {
            m_forwarder->forwardEvent(*this, current, event, type);
            going = (eventFlags(event) & (StopPropagation | StopImmediatePropagation)) == 0;
        }
        return going;
    };
    // The capture loop starts at count - 1, which would wrap to a huge unsigned number for an
    // empty chain.
    if (chain.count == 0)
        return;
    // Outside the display list there is one stop and no capture or bubble phase. The current
    // target is set to the target, while the listeners come from the dispatcher, which may be
    // another object.
    if (!isInstanceOf(target, ApiClass::DisplayObject)) {
        phase(EventPhase::AtTarget);
        setField(event, Field::EventCurrentTarget, target->toAtom());
        callListeners(chain.objects[0], event, type, false);
        return;
    }
    phase(EventPhase::Capturing);
    bool going = true;
    // A stage that is itself the target has no ancestor to capture, so its own capture listeners
    // are called. For other targets the loop below stops at index 1 and leaves theirs out.
    if (chain.count == 1 && isInstanceOf(target, ApiClass::Stage))
        going = visit(target, true);
    // From the root down to the target's parent: in a chain of child, panel and stage, index 2 is
    // visited before index 1.
    for (uint32_t i = chain.count - 1; going && i >= 1; --i)
        going = visit(chain.objects[i], true);
    if (going) {
        phase(EventPhase::AtTarget);
        going = visit(target, false);
    }
    if (going && eventBubbles(event)) {
        phase(EventPhase::Bubbling);
        // The same ancestors in the opposite order, from the parent up to the root, now with their
        // bubble-side listeners.
        for (uint32_t i = 1; going && i < chain.count; ++i)
            going = visit(chain.objects[i], false);
    }
}

// Delivers to a single dispatcher with the target and phase the caller chooses, for flows that are
// not walked here. Capture listeners are not called. True means the caller may go on to its next
// stop, also when nothing could be delivered.
bool EventSystem::deliverTo(ScriptObject* dispatcher, ScriptObject* event, ScriptObject* target, EventPhase phase)
{
    String* type = eventType(event);
    if (!dispatcher || !type || !m_host.canDispatchEvents())
        return true;
    setField(event, Field::EventTarget, target->toAtom());
    setField(event, Field::EventPhase, pondrak::AvmCore::uintToAtom(uint32_t(phase)));
    setField(event, Field::EventCurrentTarget, dispatcher->toAtom());
    callListeners(dispatcher, event, m_core->internString(type), false);
    return (eventFlags(event) & (StopPropagation | StopImmediatePropagation)) == 0;
}

// The path for events that script made. The result is false only when a listener prevented the
// default; an event nobody heard gives true.
bool EventSystem::dispatchEvent(ScriptObject* dispatcher, ScriptObject* event)
{
    if (!m_host.canDispatchEvents())
        return true;
    String* type = eventType(event);
    if (!type) {
        reportUnhandled(event);
        return true;
    }
    type = m_core->internString(type);
    ScriptObject* target = effectiveTarget(dispatcher);
    // The nesting limit is checked before anything is pinned: the error leaves from here.
    auto [depth, made] = m_depths.try_emplace(target, 0u, false);
    // The entry holds the number of dispatches running on this target and whether the error was
    // thrown already. With a limit of 2, the third nested dispatch throws, and further ones return
    // quietly until a level finishes, so one overflow does not produce a flood of errors.
    if (depth->second.first >= m_host.dispatchRecursionLimit()) {
        if (depth->second.second)
            return true;
        // Recorded first, because throwError does not return.
        depth->second.second = true;
        m_host.throwError(player::kDispatchRecursionOverflowError);
    }
    PinnedObjects chain = buildChain(dispatcher, target);
    if (!hasListenerOnChain(type, chain)) {
        unpin(chain);
        // Removes the entry that try_emplace may just have made, so the map keeps no pointer to an
        // idle object. An entry with dispatches running belongs to an outer call and stays.
        if (depth->second.first == 0 && !depth->second.second)
            m_depths.erase(target);
        reportUnhandled(event);
        return true;
    }
    // Counted only once a listener is known, so the early return above has no count to take back.
    ++m_depths[target].first;
    dispatchThroughChain(event, target, chain);
    unpin(chain);
    // Looked up again by key, since dispatches made by the listeners add and remove entries of
    // this map.
    auto& state = m_depths[target];
    // The outermost dispatch removes the entry. An inner one clears the error mark, which lets a
    // later overflow at the same depth be reported again.
    if (--state.first == 0)
        m_depths.erase(target);
    else
        state.second = false;
    return !(eventFlags(event) & DefaultPrevented);
}

// For the player's own events: the event object is built only when somebody on the chain listens,
// which spares an allocation in the common case. The result is true when the default was
// prevented, the reverse of dispatchEvent. These dispatches are not counted towards the nesting
// limit.
bool EventSystem::dispatchSimpleEvent(
    ScriptObject* dispatcher, String* type, bool bubbles, bool cancelable, ApiClass eventClass)
{
    if (!m_host.canDispatchEvents())
        return false;
    ScriptObject* target = effectiveTarget(dispatcher);
    type = m_core->internString(type);
    PinnedObjects chain = buildChain(dispatcher, target);
    if (!hasListenerOnChain(type, chain)) {
        unpin(chain);
        return false;
    }
    // Built for the target, so it gets the event class of the target's toplevel.
    ScriptObject* event = newEventFor(target, type, bubbles, cancelable, eventClass);
    dispatchThroughChain(event, target, chain);
    unpin(chain);
    return eventFlags(event) & DefaultPrevented;
}

// Sends to the object before its descendants, depth first, with a separate event for each. The
// recursion goes as deep as the tree does.
void EventSystem::dispatchSimpleEventToSubtree(ScriptObject* object, String* type)
{
    dispatchSimpleEvent(object, type, false, false);
    if (!isInstanceOf(object, ApiClass::DisplayObjectContainer))
        return;
    auto* children = static_cast<pondrak::ArrayObject*>(objectField(object, Field::ContainerChildren));
    if (!children)
        return;
    // The children of this moment: listeners may rearrange them.
    PinnedObjects taken = pin(children->get_length());
    // The length is read again in each round, but no script runs during the copy, so the array
    // allocated above is large enough.
    for (uint32_t i = 0; i < children->get_length(); ++i) {
        if (ScriptObject* child = objectOfAtom(children->getUintProperty(i)))
            pinAppend(taken, child);
    }
    // A child that an earlier listener took out of the container still gets its event, being
    // pinned.
    for (uint32_t i = 0; i < taken.count; ++i)
        dispatchSimpleEventToSubtree(taken.objects[i], type);
    unpin(taken);
}

// Sends an event to all dispatchers with a bubble-side listener of the type, with no capture or
// bubbling. The accepts test runs just before each delivery, so it sees what earlier receivers
// have changed.
void EventSystem::broadcast(String* type, ApiClass eventClass, const Atom* arguments, uint32_t argumentCount,
    const std::function<bool(ScriptObject*)>& accepts)
{
    if (!m_host.canDispatchEvents() || !apiClass(eventClass, nullptr))
        return;
    type = m_core->internString(type);
    std::vector<std::pair<uint64_t, ScriptObject*>> receivers;
    for (auto& [dispatcher, tables] : m_tables) {
        uint64_t first = 0;
        for (PriorityBucket& bucket : tables.sides[kBubbleSide]) {
            for (ListenerList& list : bucket.lists) {
                // Keeps the smallest sequence among the dispatcher's lists, with 0 standing for
                // none found yet. Lists numbered 7 and 3 under two priorities give 3.
                if (list.type == type && !list.entries.empty() && (!first || list.sequence < first))
                    first = list.sequence;
            }
        }
        if (first)
            receivers.emplace_back(first, dispatcher);
    }
    if (receivers.empty())
        return;
    // Sorting by sequence makes the order that of the first registrations instead of the map's own
    // order.
    std::sort(receivers.begin(), receivers.end());
    PinnedObjects taken = pin(receivers.size());
    for (const auto& [sequence, dispatcher] : receivers)
        pinAppend(taken, dispatcher);
    // The raw pointers are let go here; from now on the pinned copy is used, which stays valid
    // when listeners drop tables.
    receivers = {};
    for (uint32_t i = 0; i < taken.count; ++i) {
        if (accepts && !accepts(taken.objects[i]))
            continue;
        // Each receiver gets its own event, so a stop or a prevented default in one does not reach
        // the next.
        ScriptObject* event = newEventFor(taken.objects[i], type, false, false, eventClass, arguments, argumentCount);
        setField(event, Field::EventTarget, effectiveTarget(taken.objects[i])->toAtom());
        setField(event, Field::EventCurrentTarget, taken.objects[i]->toAtom());
        callListeners(taken.objects[i], event, type, false);
    }
    unpin(taken);
}

// An error event that nobody listened for is traced: the unhandled-event message, " text="
// and the event's text.
void EventSystem::reportUnhandled(ScriptObject* event)
{
    // Other events that found no listener are dropped without a trace, and so are error events
    // whose text is not a string.
    if (!isInstanceOf(event, ApiClass::ErrorEvent))
        return;
    Atom text = field(event, Field::TextEventText);
    if (pondrak::atomKind(text) != pondrak::kStringType || pondrak::isNullOrUndefined(text))
        return;
    String* type = eventType(event);
    String* line = m_host.errorMessage(player::kUnhandledEventError, type ? type : m_core->internConstantStringLatin1("null"));
    line = m_core->concatStrings(line, m_core->internConstantStringLatin1(" text="));
    line = m_core->concatStrings(line, static_cast<String*>(pondrak::atomPointer(text)));
    // The line is complete before the offer, which may run script that alters the event. A
    // listener that prevents the default suppresses the trace.
    if (m_host.offerUnhandledErrorEvent(event))
        m_host.traceLine(line);
}

} // namespace api::display
