/*
 * Serves a debugger while a script is stopped: it describes frames, reads and writes members,
 * calls functions and applies operators, and turns the outcomes into member records. A stop begins
 * in suspend, which hands control to the stop handler; the handler gets the glue itself and can
 * make its requests on it until it returns. Objects written through writeValue enter the object
 * table, and requests naming an object by id are looked up there, so an id works only within the
 * stop that sent it. Member lookups by shown name share one enumeration, whose hits read turns
 * into values. Getters, bound methods, enumeration steps and calls run through the evaluator, so
 * what they throw comes back as a result instead of unwinding the stop.
 */
#include "player/script/PlayerDebuggerGlue.h"

#include "gc/GC.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/core/VTable.h"
#include "vm/exec/debugger/DebugFrameView.h"
#include "vm/exec/execution/AotConversions.h"
#include "vm/exec/interpreter/PoolNames.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace player {

using pondrak::Atom;
using pondrak::ScriptObject;

namespace {

// Copies VM text into a std::string; a null string gives the empty string.
std::string textOf(pondrak::String* text)
{
    if (!text)
        return std::string();
    pondrak::StackUTF8String copy(text);
    // Takes the length from the copy instead of stopping at a terminator, so a NUL character
    // inside the text does not cut it short.
    return std::string(copy.c_str(), size_t(copy.length()));
}

// Unpacks an atom only when it holds a real object; numbers, strings, namespaces and a null of
// object kind all give nullptr. Callers rely on this to pass any value without checking it first.
ScriptObject* objectOrNull(Atom value)
{
    return pondrak::atomKind(value) == pondrak::kObjectType && !pondrak::isNullOrUndefined(value)
        ? static_cast<ScriptObject*>(pondrak::atomPointer(value))
        : nullptr;
}

Atom truthAtom(int32_t value)
{
    return value ? pondrak::trueAtom : pondrak::falseAtom;
}

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Where a name lies among a frame's locals, then among its arguments.
struct FrameName {
    // With found false the other fields keep their defaults, so a failed lookup reads as
    // undefined. The index counts within one list only: in a frame with locals a and b and
    // argument x, looking up x gives argument true and index 0.
    bool found { false };
    bool argument { false };
    int32_t index { 0 };
    Atom value { pondrak::undefinedAtom };
};

// Goes through the locals before the arguments and returns at the first match, so a local hides an
// argument of the same name. Entries without a name cannot match.
FrameName findFrameName(const pondrak::DebugFrameView& frame, const std::string& name)
{
    std::vector<Atom> values;
    for (bool argument : { false, true }) {
        if (argument)
            frame.arguments(values);
        else
            frame.locals(values);
        for (size_t i = 0; i < values.size(); ++i) {
            std::string shown;
            bool named = argument ? frame.argumentName(int32_t(i), shown) : frame.localName(int32_t(i), shown);
            if (named && shown == name)
                return { true, argument, int32_t(i), values[i] };
        }
    }
    return {};
}

} // namespace

// --- The object table

DebuggerObjectTable::DebuggerObjectTable(grumel::GC* gc)
    : grumel::GCRoot(gc, Extent::ExactTracer)
{
}

// Gives back the counts still held, for a table destroyed before its stop was ended.
DebuggerObjectTable::~DebuggerObjectTable()
{
    clear();
}

// Takes one count per object however often it is sent, which is why duplicates are turned away
// before the increment: clear gives back exactly one count per entry. Null is ignored, so
// writeValue can pass the outcome of objectOrNull unchecked.
void DebuggerObjectTable::add(ScriptObject* object)
{
    if (!object || std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end())
        return;
    grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(object));
    m_objects.push_back(object);
}

// The pointer inside the id is compared with the entries and not followed, so an id that names
// nothing in the table gives null without its memory being touched.
ScriptObject* DebuggerObjectTable::find(Atom id) const
{
    ScriptObject* object = objectOrNull(id);
    return object && std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end() ? object : nullptr;
}

// Drops the counts of all objects, which ends the validity of their ids.
void DebuggerObjectTable::clear()
{
    // The entries move to a local list before any count drops, so the table is already empty if a
    // release leads back into it.
    std::vector<ScriptObject*> released = std::move(m_objects);
    m_objects.clear();
    for (ScriptObject* object : released)
        grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(object));
}

// Marks the whole list in one pass, so the cursor is not needed and false reports that nothing is
// left to trace.
bool DebuggerObjectTable::gcTrace(grumel::GC* gc, size_t)
{
    for (ScriptObject* object : m_objects)
        gc->markPointer(object);
    return false;
}

// --- The glue

PlayerDebuggerGlue::PlayerDebuggerGlue(PlayerAvmCore& core)
    : pondrak::ScriptDebugger(&core)
    , m_core(core)
    , m_evaluator(core)
    , m_watches(core)
    , m_objects(core.gc())
{
}

PlayerDebuggerGlue::~PlayerDebuggerGlue() = default;

// Runs one stop from start to end on the calling thread: the script stays stopped for as long as
// the handler does not return. Without a handler the stop ends at once, but the table is still
// emptied and the watches still recorded.
void PlayerDebuggerGlue::suspend()
{
    // A stop inside a stop (an evaluation reaching a breakpoint) runs on without one.
    if (!m_active || m_inStop)
        return;
    // Set before the handler runs, because an evaluation the handler asks for can reach suspend or
    // shouldStopOnException again, and both test this flag.
    m_inStop = true;
    if (m_stopHandler)
        m_stopHandler(*this);
    m_inStop = false;
    m_objects.clear();
    // Recorded after the handler is done, so that values changed during the stop count as the
    // known ones when the watches are next compared.
    m_watches.recordValues();
}

// The flag is raised only around suspend, so the handler can read it during the stop. The earlier
// value is put back instead of false: an enter reached by an evaluation inside a script-requested
// stop leaves the outer stop still marked as requested by script.
void PlayerDebuggerGlue::enter()
{
    bool outer = std::exchange(m_entered, true);
    suspend();
    m_entered = outer;
}

void PlayerDebuggerGlue::registerBytecode(pondrak::PoolObject* pool)
{
    // Must be read before the base class registers the pool, since afterwards a new file could not
    // be told from a known one. The handler hears of a file once, even if its pool is registered
    // again.
    bool known = fileOf(pool) != nullptr;
    pondrak::ScriptDebugger::registerBytecode(pool);
    pondrak::DebugAbcRecord* file = fileOf(pool);
    if (!known && file && m_fileHandler)
        m_fileHandler(*file);
}

// Without a handler, or with no debugger active, the exception takes its normal course.
bool PlayerDebuggerGlue::shouldStopOnException(pondrak::Exception* exception, bool willBeCaught)
{
    // An exception inside a stop belongs to an evaluation, which reports it itself.
    if (!m_active || m_inStop || !m_exceptionHandler)
        return false;
    return m_exceptionHandler(exception, willBeCaught);
}

DebuggerWatchList::WatchResult PlayerDebuggerGlue::setWatch(
    ScriptObject* object, const std::string& name, uint32_t kind, uint32_t id)
{
    return m_watches.setWatch(object, name, kind, id);
}

ScriptObject* PlayerDebuggerGlue::objectOf(Atom id) const
{
    return m_objects.find(id);
}

// Every object value written as a record passes here, which is what makes its id usable in later
// requests. Writing one to the record by another path would send an id that objectOf answers with
// null.
void PlayerDebuggerGlue::writeValue(
    MemberRecordWriter& writer, Atom parent, const std::string& name, Atom value, uint32_t flags)
{
    m_objects.add(objectOrNull(value));
    writer.writeMember(m_core, parent, name, value, flags);
}

// --- Frames

void PlayerDebuggerGlue::describeFrame(int32_t index, MemberRecordWriter& writer)
{
    // A negative index never reaches frameAt; it is answered like an index with no frame.
    std::unique_ptr<pondrak::DebugFrameView> frame = index >= 0 ? frameAt(index) : nullptr;
    if (!frame) {
        writer.put32(uint32_t(-1));
        writer.put32(0);
        return;
    }
    writer.put32(uint32_t(index));
    writer.put32(0);
    writeValue(writer, 0, "frame", pondrak::AvmCore::intToAtom(index), 0);
    // Starts as undefined so that a frame without a receiver, and one whose receiver is undefined,
    // both leave out the record.
    Atom receiver = pondrak::undefinedAtom;
    if (frame->thisValue(receiver) && receiver != pondrak::undefinedAtom)
        writeValue(writer, 0, "this", receiver, 0);
    std::vector<Atom> values;
    frame->locals(values);
    for (size_t i = 0; i < values.size(); ++i) {
        std::string name;
        // Unnamed locals are left out, so a record's place in the output is not the local's index.
        if (frame->localName(int32_t(i), name) && !name.empty())
            writeValue(writer, 0, name, values[i], 0);
    }
    frame->arguments(values);
    // The count covers unnamed arguments too: with three arguments of which one has no name, this
    // says 3 and two records follow.
    writeValue(writer, 0, "$arguments", pondrak::AvmCore::intToAtom(int32_t(values.size())), 0);
    for (size_t i = 0; i < values.size(); ++i) {
        std::string name;
        if (frame->argumentName(int32_t(i), name) && !name.empty())
            writeValue(writer, 0, name, values[i], 0);
    }
    // The value 0 carries no count; the record marks where the scope objects begin, which are
    // named by position as "0", "1" and so on.
    writeValue(writer, 0, "$scopechain", pondrak::AvmCore::intToAtom(0), 0);
    frame->scopeChain(values);
    for (size_t i = 0; i < values.size(); ++i)
        writeValue(writer, 0, std::to_string(i), values[i], 0);
}

bool PlayerDebuggerGlue::findInFrame(const std::string& name, DebuggerEvaluator::Result& value, uint32_t flags)
{
    std::unique_ptr<pondrak::DebugFrameView> frame = frameAt(0);
    if (!frame)
        return false;
    // Locals and arguments come straight from the frame, without an evaluation, and win over any
    // scope object's member of the same name.
    FrameName named = findFrameName(*frame, name);
    if (named.found) {
        value.value = named.value;
        return true;
    }
    // The global object comes first in the scope chain.
    std::vector<Atom> values;
    frame->scopeChain(values);
    // The first scope object that has the name ends the search. Scope values that are not objects
    // are skipped.
    for (Atom scope : values) {
        ScriptObject* object = objectOrNull(scope);
        Member member;
        if (object && findMember(object, name, member, flags)) {
            // A getter may throw here; the name still counts as found, and the thrown text travels
            // in the result.
            value = read(object, member);
            return true;
        }
    }
    return false;
}

// --- Members

void PlayerDebuggerGlue::getMember(Atom parent, const std::string& name, uint32_t flags, MemberRecordWriter& writer)
{
    DebuggerEvaluator::Result value;
    uint32_t memberFlags = 0;
    if (pondrak::atomKind(parent) == pondrak::kNamespaceType && !pondrak::isNullOrUndefined(parent)) {
        auto* ns = static_cast<pondrak::Namespace*>(pondrak::atomPointer(parent));
        // A namespace without a URI is shown as a null string.
        if (name == "uri")
            value.value = ns->uri() ? ns->uri()->toAtom() : pondrak::nullStringAtom;
        else if (name == "prefix")
            value.value = ns->prefix();
        else if (name.empty())
            value.value = parent;
    } else if (parent == 0) {
        std::unique_ptr<pondrak::DebugFrameView> frame = frameAt(0);
        if (name == "this") {
            if (frame)
                frame->thisValue(value.value);
        } else {
            findInFrame(name, value);
        }
    } else if (ScriptObject* object = objectOf(parent)) {
        Member member;
        // An empty name asks for the parent itself, which together with WithMembers lists the
        // members of an object already sent.
        if (name.empty()) {
            value.value = parent;
        } else if (flags & memberrequest::FindByEnumeration) {
            // The search passes no request flags, so OwnLevelOnly does not narrow it; that flag
            // takes effect later, when the members of the found value are written.
            if (findMember(object, name, member)) {
                value = read(object, member);
                memberFlags = member.flags;
            }
        } else {
            // The other way to look up is an ordinary public property read, as script would do it.
            // It may run a getter, hence the evaluation, and it yields no member flags, so the
            // record goes out with 0.
            value = m_evaluator.evaluate(DebuggerEvaluator::Kind::Read, [&] {
                const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
                pondrak::String* key = m_core.internStringUTF8(bytes, int32_t(name.size()));
                return m_core.toplevel()->getPublicProperty(parent, key);
            });
        }
    }
    writeResult(writer, parent, name, value, memberFlags);
    // A read that threw has no value whose members could be listed.
    if (value.threw)
        return;
    if (flags & memberrequest::WithMembers)
        writeMembers(value.value, flags, writer);
}

// A namespace gives its two parts and an object its enumerated members; any other value writes
// nothing.
void PlayerDebuggerGlue::writeMembers(Atom value, uint32_t flags, MemberRecordWriter& writer)
{
    if (pondrak::atomKind(value) == pondrak::kNamespaceType && !pondrak::isNullOrUndefined(value)) {
        auto* ns = static_cast<pondrak::Namespace*>(pondrak::atomPointer(value));
        writeValue(writer, value, "uri", ns->uri() ? ns->uri()->toAtom() : pondrak::nullStringAtom, 0);
        writeValue(writer, value, "prefix", ns->prefix(), 0);
        return;
    }
    ScriptObject* object = objectOrNull(value);
    if (!object)
        return;
    enumerate(object, flags, [&](const Member& member) {
        writeMember(writer, object, member);
        // Returning false keeps the enumeration going through to the last member.
        return false;
    });
}

void PlayerDebuggerGlue::writeMember(MemberRecordWriter& writer, ScriptObject* object, const Member& member)
{
    writeResult(writer, object->toAtom(), member.name, read(object, member), member.flags);
}

void PlayerDebuggerGlue::writeResult(MemberRecordWriter& writer, Atom parent, const std::string& name,
    const DebuggerEvaluator::Result& result, uint32_t flags)
{
    if (result.threw)
        writer.writeText(parent, name, result.thrownText, flags | memberflag::ThrownWhileReading);
    else
        writeValue(writer, parent, name, result.value, flags);
}

// Turns an enumerated member into its value. Slots and values already at hand are read directly,
// while getters and methods go through the evaluator because they can run script or throw.
DebuggerEvaluator::Result PlayerDebuggerGlue::read(ScriptObject* object, const Member& member)
{
    DebuggerEvaluator::Result result;
    switch (member.source) {
    case Member::Source::Value:
        result.value = member.value;
        break;
    case Member::Source::Slot:
        result.value = object->getSlotAtom(member.index);
        break;
    case Member::Source::Getter:
        result = m_evaluator.evaluate(DebuggerEvaluator::Kind::Read, [&] {
            pondrak::Toplevel* toplevel = m_core.toplevel();
            Atom argv[1] = { object->toAtom() };
            // The table is that of the object itself, not of the class level where the getter was
            // met, so an overriding getter is the one that runs.
            pondrak::VTable* table = toplevel->vtableOf(argv[0]);
            return toplevel->invokeMethodEnv(pondrak::methodEnvAt(toplevel, table, member.index), 0, argv);
        });
        break;
    case Member::Source::Method:
        // The method bound to the object.
        result = m_evaluator.evaluate(DebuggerEvaluator::Kind::Read, [&] {
            pondrak::Toplevel* toplevel = m_core.toplevel();
            Atom receiver = object->toAtom();
            return toplevel->getProperty(receiver, pondrak::PoolNames::of(&m_core, member.pool)->multiname(member.nameIndex),
                toplevel->vtableOf(receiver));
        });
        break;
    case Member::Source::WriteOnly:
        // An accessor with only a setter has nothing to read, so the result stays undefined.
        break;
    }
    return result;
}

// Uses the shown name, the same text the debugger received, and stops at the first match. When
// nothing matches, found is left untouched.
bool PlayerDebuggerGlue::findMember(ScriptObject* object, const std::string& name, Member& found, uint32_t flags)
{
    bool matched = false;
    enumerate(object, flags, [&](const Member& member) {
        if (member.name != name)
            return false;
        found = member;
        matched = true;
        return true;
    });
    return matched;
}

// Builds the name a member is shown under and adds its namespace's flags to those the caller has
// set. Index 0, an index outside the pool, or a name without a single namespace falls back to the
// plain local name.
std::string PlayerDebuggerGlue::memberName(
    pondrak::PoolObject* pool, uint32_t nameIndex, const std::string& localName, uint32_t& flags)
{
    if (!pool || nameIndex == 0 || nameIndex >= pool->multinameCount())
        return localName;
    pondrak::Namespace* ns = pondrak::PoolNames::of(&m_core, pool)->multiname(nameIndex).singleNamespace();
    if (!ns)
        return localName;
    bool emptyURI = !ns->uri() || ns->uri()->length() == 0;
    flags |= namespaceFlags(ns->kind(), emptyURI);
    // Public means both the kind and an empty URI; a public namespace with a URI is not treated as
    // plain public when the name is shown.
    bool isPublic = ns->kind() == pondrak::Namespace::Public && emptyURI;
    return memberDisplayName(textOf(ns->uri()), isPublic, reinterpret_cast<uintptr_t>(ns), localName);
}

// Visits in a fixed order: class levels from the object's own class down to the root, then dynamic
// properties, then the prototype chain; for XML the dynamic part moves to the front. Any helper
// returning true means the visitor has what it wanted, and the whole walk ends.
void PlayerDebuggerGlue::enumerate(ScriptObject* object, uint32_t flags, const MemberVisitor& visit)
{
    // Shared by all the steps, so each shown name is visited once and the nearest definition wins.
    // If a class and its base both show x, the class's own x is visited and the base's is passed
    // over.
    std::vector<std::string> seen;
    pondrak::Traits* traits = object->traits();
    // XML values list their children first, by position.
    if (traits && traits->builtinType() == pondrak::BUILTIN_xml
        && enumerateDynamic(object, memberflag::ReadOnly, seen, visit))
        return;
    for (pondrak::Traits* level = traits; level; level = level->base()) {
        bool base = level != traits;
        if (base && (flags & memberrequest::OwnLevelOnly))
            break;
        if (enumerateTraitsLevel(object, level, base, (flags & kWithMethods) != 0, seen, visit))
            return;
    }
    if (!(traits && traits->builtinType() == pondrak::BUILTIN_xml)
        && enumerateDynamic(object, memberflag::DynamicEnumeration, seen, visit))
        return;
    // The object's own dynamic properties have been visited by now; the flag leaves out the base
    // classes and the prototypes.
    if (flags & memberrequest::OwnLevelOnly)
        return;
    // What the prototype chain gives the object, except the constructor each prototype names.
    seen.push_back("constructor");
    for (ScriptObject* prototype = object->getDelegate(); prototype; prototype = prototype->getDelegate()) {
        if (enumerateDynamic(prototype, memberflag::ReadOnly, seen, visit))
            return;
    }
}

bool PlayerDebuggerGlue::enumerateTraitsLevel(
    ScriptObject* object, pondrak::Traits* level, bool base, bool withMethods, std::vector<std::string>& seen,
    const MemberVisitor& visit)
{
    using pondrak::BindingKind;
    for (const pondrak::TraitRecord& record : level->traits) {
        std::string local(record.name.name);
        // The trait record supplies the name, the binding the kind, index and accessors.
        pondrak::Binding binding = level->findBinding(record.name);
        Member member;
        member.flags = base ? memberflag::FromBaseClass : 0;
        switch (binding.kind()) {
        case BindingKind::Var:
            member.source = Member::Source::Slot;
            break;
        case BindingKind::Const:
            member.source = Member::Source::Slot;
            member.flags |= memberflag::Constant | memberflag::ReadOnly;
            break;
        case BindingKind::Getter:
        case BindingKind::Setter:
        case BindingKind::GetSet:
            // The prototype accessor of a base level is left out; the continue goes on to the next
            // trait, not just out of the switch.
            if (base && local == "prototype")
                continue;
            // A getter alone gives HasGetter and ReadOnly, a pair gives HasGetter and HasSetter,
            // and a setter alone gives HasSetter with the WriteOnly source.
            member.source = binding.hasGetter() ? Member::Source::Getter : Member::Source::WriteOnly;
            member.flags |= binding.hasGetter() ? memberflag::HasGetter : 0;
            member.flags |= binding.hasSetter() ? memberflag::HasSetter : memberflag::ReadOnly;
            break;
        case BindingKind::Method:
            // Methods are listed only when a call looks for one.
            if (!withMethods || !level->pool())
                continue;
            // The pool and name index are kept because read fetches a method by its name, not by
            // its table index.
            member.source = Member::Source::Method;
            member.pool = level->pool();
            member.nameIndex = record.nameIndex;
            break;
        default:
            continue;
        }
        member.index = binding.index();
        // Compared by shown name after the namespace has been worked in, so the seen list and
        // findMember agree on what a name is.
        member.name = memberName(level->pool(), record.nameIndex, local, member.flags);
        if (contains(seen, member.name))
            continue;
        seen.push_back(member.name);
        if (visit(member))
            return true;
    }
    return false;
}

// Walks an object's properties as a for-in loop does, starting from index 0 and ending when the
// next index is no longer positive. Reaching the end returns false, so the caller goes on with its
// next step.
bool PlayerDebuggerGlue::enumerateDynamic(
    ScriptObject* object, uint32_t flags, std::vector<std::string>& seen, const MemberVisitor& visit)
{
    int32_t index = 0;
    for (;;) {
        Atom value = pondrak::undefinedAtom;
        pondrak::String* name = nullptr;
        // Enumeration may run script code (proxies): each step is an evaluation.
        DebuggerEvaluator::Result step = m_evaluator.evaluate(DebuggerEvaluator::Kind::Read, [&] {
            index = object->nextNameIndex(index);
            if (index > 0) {
                name = m_core.atomToString(object->nextName(index));
                value = object->nextValue(index);
            }
            // The step's results leave through the captured index, name and value; the returned
            // undefined only satisfies the evaluator.
            return pondrak::undefinedAtom;
        });
        // A throw ends this object's list, keeping what was already visited, since the index
        // cannot be relied on to move forward after it.
        if (step.threw || index <= 0)
            return false;
        Member member;
        member.name = textOf(name);
        member.flags = flags;
        member.value = value;
        if (contains(seen, member.name))
            continue;
        seen.push_back(member.name);
        if (visit(member))
            return true;
    }
}

// True means that a writable target was found and the write was tried; for an object's member it
// is returned even when the write threw.
bool PlayerDebuggerGlue::setMember(Atom parent, const std::string& name, Atom value)
{
    if (parent == 0) {
        std::unique_ptr<pondrak::DebugFrameView> frame = frameAt(0);
        FrameName named = frame ? findFrameName(*frame, name) : FrameName();
        if (!named.found)
            return false;
        // A local and an argument may share an index, so the flag decides which list is written;
        // the result is the frame's own answer.
        return named.argument ? frame->setArgument(named.index, value) : frame->setLocal(named.index, value);
    }
    ScriptObject* object = objectOf(parent);
    Member member;
    if (!object || !findMember(object, name, member) || (member.flags & memberflag::Constant))
        return false;
    // Slots and plain values can be written without a setter. An accessor without one is refused,
    // and so is a method, though this search does not list methods.
    if (member.source != Member::Source::Slot && member.source != Member::Source::Value
        && !(member.flags & memberflag::HasSetter))
        return false;
    // What the write throws is dropped.
    m_evaluator.evaluate(DebuggerEvaluator::Kind::Write, [&] {
        pondrak::Toplevel* toplevel = m_core.toplevel();
        // The receiver takes the first place and is not counted, which is why the setter is
        // invoked with a count of 1.
        Atom argv[2] = { parent, value };
        switch (member.source) {
        case Member::Source::Slot:
            object->coerceAndSetSlotAtom(member.index, value);
            break;
        case Member::Source::Value:
            object->setAtomProperty(
                m_core.internStringUTF8(reinterpret_cast<const uint8_t*>(member.name.data()), int32_t(member.name.size()))
                    ->toAtom(),
                value);
            break;
        default:
            // An accessor's setter follows its getter in the dispatch table.
            toplevel->invokeMethodEnv(
                pondrak::methodEnvAt(toplevel, toplevel->vtableOf(parent), member.index + 1), 1, argv);
            break;
        }
        return pondrak::undefinedAtom;
    });
    return true;
}

void PlayerDebuggerGlue::callFunction(Atom object, const std::string& name, const std::vector<Atom>& arguments,
    uint32_t construct, MemberRecordWriter& writer)
{
    // The receiver and the arguments: on the stack while they fit in it, else in scratch memory
    // the collector scans. They are copied there before the function is looked up: the caller's
    // vector is memory the collector does not see, and the lookup allocates.
    constexpr size_t kStackArgumentBytes = 4000;
    Atom stackArguments[kStackArgumentBytes / sizeof(Atom)];
    // One more than the arguments, for the receiver in argv[0]. With 8-byte atoms the stack holds
    // 500 entries, so 499 arguments still fit, while 500 need 4008 bytes and go to scratch memory.
    size_t count = arguments.size() + 1;
    grumel::GC::ScratchMark mark {};
    bool scratch = count * sizeof(Atom) > kStackArgumentBytes;
    Atom* argv = scratch ? static_cast<Atom*>(m_core.gc()->scratchAlloc(count * sizeof(Atom), mark)) : stackArguments;
    // The receiver stays null for a name found in the frame; only a call on an object from the
    // table replaces it.
    argv[0] = pondrak::nullObjectAtom;
    for (size_t i = 0; i < arguments.size(); ++i) {
        Atom value = arguments[i];
        // An object id from the debugger counts only when it was sent during this stop.
        if (objectOrNull(value) && !objectOf(value))
            value = pondrak::nullObjectAtom;
        argv[i + 1] = value;
    }
    DebuggerEvaluator::Result function;
    if (object == 0) {
        // Methods must be asked for here, as the enumeration otherwise leaves them out and a
        // function declared in a class would not be found.
        findInFrame(name, function, kWithMethods);
    } else if (ScriptObject* owner = objectOf(object)) {
        Member member;
        if (findMember(owner, name, member, kWithMethods))
            function = read(owner, member);
        argv[0] = object;
    }
    // Reading the function can itself throw, from a getter for example. That text then becomes the
    // answer and no call is made; the scratch memory has to be released on this way out too.
    if (function.threw) {
        if (scratch)
            m_core.gc()->scratchReleaseTo(mark);
        writeResult(writer, object, name, function, 0);
        return;
    }
    Atom callee = function.value;
    int32_t argc = int32_t(arguments.size());
    // Only the lowest bit counts: 1 and 3 construct, 0 and 2 call.
    bool constructs = (construct & 1) != 0;
    DebuggerEvaluator::Result result = m_evaluator.evaluate(DebuggerEvaluator::Kind::Call, [&] {
        pondrak::Toplevel* toplevel = m_core.toplevel();
        if (!constructs)
            return toplevel->callFunction(callee, argc, argv);
        ScriptObject* constructor = objectOrNull(callee);
        // Thrown inside the evaluation, so constructing from a number or an undefined name reaches
        // the debugger as thrown text.
        if (!constructor)
            toplevel->throwTypeError(pondrak::kConstructOfNonFunctionError);
        return constructor->construct(argc, argv);
    });
    // Released only after the evaluation, since the call reads its arguments from this memory.
    if (scratch)
        m_core.gc()->scratchReleaseTo(mark);
    writeResult(writer, object, name, result, 0);
}

void PlayerDebuggerGlue::evaluateOperator(uint32_t code, Atom left, Atom right, MemberRecordWriter& writer)
{
    // Checked before the cast to the enum: codes 0 to 3 are operators, and 4 or more answers
    // undefined without evaluating anything.
    if (code > uint32_t(DebugOperator::As)) {
        writeValue(writer, 0, "", pondrak::undefinedAtom, 0);
        return;
    }
    DebuggerEvaluator::Result result = m_evaluator.evaluate(DebuggerEvaluator::Kind::Call, [&] {
        switch (DebugOperator(code)) {
        case DebugOperator::Is:
            return truthAtom(pondrak::aotIsTypeLate(nullptr, left, right));
        case DebugOperator::InstanceOf:
            return truthAtom(pondrak::aotInstanceOf(nullptr, left, right));
        case DebugOperator::In:
            return truthAtom(pondrak::aotIn(nullptr, left, right));
        case DebugOperator::As:
            // As leaves the switch and is handled by the return below it, so every path of the
            // evaluation gives an atom: true or false for the first three operators, and the
            // operator's own result for As.
            break;
        }
        return pondrak::aotAsTypeLate(nullptr, left, right);
    });
    writeResult(writer, 0, "", result, 0);
}

} // namespace player
