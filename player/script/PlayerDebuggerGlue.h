#pragma once

// The player's debugger object: the VM debugger extended with what the player's debugger
// connection asks while scripts are stopped: call frames with their receivers, locals,
// arguments and scope objects, and the members of values, written as member records.

#include "gc/GCRoot.h"
#include "player/script/DebuggerGlue.h"
#include "vm/exec/debugger/ScriptDebugger.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pondrak {
class Traits;
}

namespace player {

class PlayerAvmCore;

// Bits of the flags of a member request.
namespace memberrequest {
// Find the member by enumerating the parent's members and matching the shown name.
constexpr uint32_t FindByEnumeration = 0x1;
// Write the members of the value after its record.
constexpr uint32_t WithMembers = 0x2;
// Leave out the levels of the base classes.
constexpr uint32_t OwnLevelOnly = 0x4;
} // namespace memberrequest

// The operators a debugger may evaluate.
enum class DebugOperator : uint32_t { Is = 0, InstanceOf = 1, In = 2, As = 3 };

// The objects whose ids went out in messages: kept alive (counted, and traced as a root) until
// the stop ends, and the only object ids a request may name.
class DebuggerObjectTable final : public grumel::GCRoot {
public:
    explicit DebuggerObjectTable(grumel::GC* gc);
    ~DebuggerObjectTable() override;
    DebuggerObjectTable(const DebuggerObjectTable&) = delete;
    DebuggerObjectTable& operator=(const DebuggerObjectTable&) = delete;

    void add(pondrak::ScriptObject* object);
    // The object of an id sent before, or null.
    pondrak::ScriptObject* find(pondrak::Atom id) const;
    void clear();
    size_t count() const { return m_objects.size(); }

    bool gcTrace(grumel::GC* gc, size_t cursor) override;

private:
    std::vector<pondrak::ScriptObject*> m_objects; // Counted.
};

class PlayerDebuggerGlue final : public pondrak::ScriptDebugger {
public:
    explicit PlayerDebuggerGlue(PlayerAvmCore& core);
    ~PlayerDebuggerGlue() override;

    // What serves a stop in place of the connection: called while a script is stopped, it
    // returns when the script may go on.
    using StopHandler = std::function<void(PlayerDebuggerGlue&)>;
    void setStopHandler(StopHandler handler) { m_stopHandler = std::move(handler); }
    // Whether a debugger connection is served: stops happen only then.
    void setActive(bool active) { m_active = active; }
    bool isActive() const { return m_active; }
    bool inStop() const { return m_inStop; }
    // A script asked to stop where it is (glimt.debugger.enterDebugger): a stop as at a
    // breakpoint, which the stop handler can tell by stopRequestedByScript.
    void enter();
    bool stopRequestedByScript() const { return m_entered; }

    DebuggerEvaluator& evaluator() { return m_evaluator; }
    DebuggerObjectTable& objectTable() { return m_objects; }

    // Told of each bytecode file once its source tables are made.
    using FileHandler = std::function<void(pondrak::DebugAbcRecord&)>;
    void setFileHandler(FileHandler handler) { m_fileHandler = std::move(handler); }
    // Shown each exception the core offers; true marks it as reported.
    using ExceptionHandler = std::function<bool(pondrak::Exception*, bool willBeCaught)>;
    void setExceptionHandler(ExceptionHandler handler) { m_exceptionHandler = std::move(handler); }

    // pondrak::ScriptDebugger: the stop serves the debugger, then empties the object table and
    // records the watched values.
    void suspend() override;
    bool watchpointHit() override { return m_watches.anyChanged(); }
    void registerBytecode(pondrak::PoolObject* pool) override;
    bool shouldStopOnException(pondrak::Exception* exception, bool willBeCaught) override;

    // The frame's index (-1, and nothing more, when there is none) and 0, then records of
    // "frame", "this" (when the frame has a receiver), the named locals, "$arguments" (the
    // count) and the named arguments, "$scopechain" (0) and the scope objects by position.
    void describeFrame(int32_t index, MemberRecordWriter& writer);
    // One record for the member (an object parent, a namespace parent, or 0 for the innermost
    // frame's receiver and names) and, with WithMembers, the members of its value. A name that
    // matches nothing gives undefined.
    void getMember(pondrak::Atom parent, const std::string& name, uint32_t flags, MemberRecordWriter& writer);
    // Writes a local or argument of the innermost frame (parent 0) or a member of an object;
    // false when nothing of the name is found. What a setter throws is dropped.
    bool setMember(pondrak::Atom parent, const std::string& name, pondrak::Atom value);
    // Calls the function of the name, a member of the object (found by enumeration, methods
    // included) or, with object 0, a name of the innermost frame, with the arguments (object
    // ids only those sent during this stop; others pass as null); with bit 0 of construct set
    // the function constructs instead. Writes the result as a record of the name, or what the
    // call throws as text.
    void callFunction(pondrak::Atom object, const std::string& name, const std::vector<pondrak::Atom>& arguments,
        uint32_t construct, MemberRecordWriter& writer);
    // The result of the operator as a record with the empty name; what it throws as text.
    void evaluateOperator(uint32_t code, pondrak::Atom left, pondrak::Atom right, MemberRecordWriter& writer);
    // The members of a value, as getMember writes them with WithMembers.
    void writeMembers(pondrak::Atom value, uint32_t flags, MemberRecordWriter& writer);
    DebuggerWatchList::WatchResult setWatch(
        pondrak::ScriptObject* object, const std::string& name, uint32_t kind, uint32_t id);

    // A value as a record; an object's id goes into the object table.
    void writeValue(
        MemberRecordWriter& writer, pondrak::Atom parent, const std::string& name, pondrak::Atom value, uint32_t flags);

private:
    // One member met by an enumeration: its shown name and flags, and how its value is read.
    struct Member {
        std::string name;
        uint32_t flags { 0 };
        enum class Source { Value, Slot, Getter, WriteOnly, Method } source { Source::Value };
        pondrak::Atom value { pondrak::undefinedAtom };
        uint32_t index { 0 };
        // A method's name, by which its bound closure is read.
        pondrak::PoolObject* pool { nullptr };
        uint32_t nameIndex { 0 };
    };
    // An enumeration flag of our own: list the methods of the class levels too.
    static constexpr uint32_t kWithMethods = 0x80000000;
    // Returns true to end the enumeration.
    using MemberVisitor = std::function<bool(const Member&)>;
    void enumerate(pondrak::ScriptObject* object, uint32_t flags, const MemberVisitor& visit);
    bool enumerateTraitsLevel(pondrak::ScriptObject* object, pondrak::Traits* level, bool base, bool withMethods,
        std::vector<std::string>& seen, const MemberVisitor& visit);
    bool enumerateDynamic(pondrak::ScriptObject* object, uint32_t flags, std::vector<std::string>& seen,
        const MemberVisitor& visit);
    DebuggerEvaluator::Result read(pondrak::ScriptObject* object, const Member& member);
    // An evaluation's outcome as a record: its value, or the text of what it threw marked
    // ThrownWhileReading.
    void writeResult(MemberRecordWriter& writer, pondrak::Atom parent, const std::string& name,
        const DebuggerEvaluator::Result& result, uint32_t flags);
    void writeMember(MemberRecordWriter& writer, pondrak::ScriptObject* object, const Member& member);
    // The member of the name on the object, found by enumeration.
    bool findMember(pondrak::ScriptObject* object, const std::string& name, Member& found, uint32_t flags = 0);
    // A name of the innermost frame: its locals and arguments, then its scope objects from the
    // global object inward. False when none has it.
    bool findInFrame(const std::string& name, DebuggerEvaluator::Result& value, uint32_t flags = 0);
    // The object of an id the debugger sent: one it was given, else null.
    pondrak::ScriptObject* objectOf(pondrak::Atom id) const;
    std::string memberName(pondrak::PoolObject* pool, uint32_t nameIndex, const std::string& localName, uint32_t& flags);

    PlayerAvmCore& m_core;
    DebuggerEvaluator m_evaluator;
    DebuggerWatchList m_watches;
    DebuggerObjectTable m_objects;
    StopHandler m_stopHandler;
    FileHandler m_fileHandler;
    ExceptionHandler m_exceptionHandler;
    bool m_active { false };
    bool m_entered { false };
    bool m_inStop { false };
};

} // namespace player
