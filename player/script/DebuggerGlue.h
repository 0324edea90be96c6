#pragma once

#include "gc/GCRoot.h"
#include "vm/core/Atom.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pondrak {
class Namespace;
class ScriptObject;
}

namespace player {

class PlayerAvmCore;

// Value type codes of a debugger member record.
enum class DebugValueType : uint16_t {
    Number = 0,
    Boolean = 1,
    String = 2,
    Object = 3,
    Null = 5,
    Undefined = 6,
    Namespace = 18,
    FrameLabel = 19,
};

// Member flags of a debugger member record.
namespace memberflag {
constexpr uint32_t ReadOnly = 0x4;
constexpr uint32_t DynamicEnumeration = 0x20000;
constexpr uint32_t ThrownWhileReading = 0x40000;
constexpr uint32_t HasGetter = 0x80000;
constexpr uint32_t HasSetter = 0x100000;
constexpr uint32_t FromBaseClass = 0x200000;
constexpr uint32_t Constant = 0x400000;
constexpr uint32_t NamespaceMask = 0x3800000;
constexpr uint32_t ScopeObject = 0x4000000;
} // namespace memberflag

// The namespace bits of a member's flags: kind 0 with a non-empty URI, kinds 1 and 5, kind 2, kind 3.
uint32_t namespaceFlags(uint32_t namespaceKind, bool emptyURI);

// The name a member is shown by: its local name in the public namespace, otherwise the namespace
// URI, "@", the namespace's address in hexadecimal, "::" and the local name.
std::string memberDisplayName(
    const std::string& namespaceURI, bool isPublic, uintptr_t namespaceAddress, const std::string& localName);

// A name the debugger sends back: without "::" the public namespace; with "@" before "::" the
// namespace by its address (at most 64 characters, hexadecimal, an optional "0x"); otherwise the
// text before "::" is a URI. Nothing for a malformed address.
struct ParsedMemberName {
    std::string localName;
    std::string namespaceURI;
    bool isPublic { true };
    uintptr_t namespaceAddress { 0 };
};
std::optional<ParsedMemberName> parseMemberName(const std::string& text);

// Writes member records into a debugger message: little-endian integers, NUL-terminated texts.
class MemberRecordWriter {
public:
    // The parent's id, the name, and the value's type, flags and payload.
    void writeMember(
        PlayerAvmCore& core, pondrak::Atom parent, const std::string& name, pondrak::Atom value, uint32_t flags);
    // A text shown in place of a value (the string form of an exception thrown while reading).
    void writeText(pondrak::Atom parent, const std::string& name, const std::string& text, uint32_t flags);

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    void clear() { m_bytes.clear(); }

    void put16(uint16_t value);
    void put32(uint32_t value);
    void put64(uint64_t value);
    void putText(const std::string& text);

private:
    void header(pondrak::Atom parent, const std::string& name, DebugValueType type, uint32_t flags);

    std::vector<uint8_t> m_bytes;
};

// Runs script work on the debugger's behalf: the player's time limit is replaced by the
// evaluation's for its duration (getterTimeout for reads, setterTimeout for writes), and what
// the work throws comes back as its string form instead of reaching the stopped script.
class DebuggerEvaluator {
public:
    static constexpr uint32_t kDefaultGetterTimeout = 1500;
    static constexpr uint32_t kDefaultSetterTimeout = 5000;

    explicit DebuggerEvaluator(PlayerAvmCore& core)
        : m_core(core)
    {
    }

    // The protocol options "getter_timeout" and "setter_timeout" (milliseconds); false for any other.
    bool setOption(const std::string& name, uint32_t milliseconds);
    uint32_t getterTimeout() const { return m_getterTimeout; }
    uint32_t setterTimeout() const { return m_setterTimeout; }

    struct Result {
        pondrak::Atom value { pondrak::undefinedAtom };
        bool threw { false };
        std::string thrownText;
    };
    enum class Kind { Read, Write, Call };
    // Work returns the value; it must keep objects with destructors out of its frames.
    Result evaluate(Kind kind, const std::function<pondrak::Atom()>& work);
    // Reads a property by its public name through the evaluator, and writes its record: the
    // value, or the thrown text with the ThrownWhileReading flag.
    void readMember(MemberRecordWriter& writer, pondrak::Atom parent, const std::string& name);

private:
    PlayerAvmCore& m_core;
    uint32_t m_getterTimeout { kDefaultGetterTimeout };
    uint32_t m_setterTimeout { kDefaultSetterTimeout };
};

// The debugger's watchpoints: a member of an object that is a slot of its class (a variable or a
// constant; accessors and dynamic properties cannot be watched), with the value recorded at the
// end of the last stop. The watched objects and values are kept alive (counted, and traced as a
// root) while watched.
class DebuggerWatchList final : public grumel::GCRoot {
public:
    enum class WatchResult : int32_t { Set = 0, Removed = 1, NoSuchMember = 2, NotASlot = 3, NoSuchWatch = 4 };
    // Bit 0 of a request's kind removes the watch.
    static constexpr uint32_t kRemove = 1;

    explicit DebuggerWatchList(PlayerAvmCore& core);
    ~DebuggerWatchList() override;
    DebuggerWatchList(const DebuggerWatchList&) = delete;
    DebuggerWatchList& operator=(const DebuggerWatchList&) = delete;

    // An existing watch of the same object and name is found first: removed with kRemove, else
    // given the new kind and id; a new one records the member's current value.
    WatchResult setWatch(pondrak::ScriptObject* object, const std::string& name, uint32_t kind, uint32_t id);
    // Whether the value of any watched slot differs from the one recorded at the last stop.
    bool anyChanged() const;
    // The end of a stop: every watched slot's current value becomes its recorded one.
    void recordValues();
    size_t count() const { return m_watches.size(); }

    bool gcTrace(grumel::GC* gc, size_t cursor) override;

private:
    struct Watch {
        uint32_t id;
        uint32_t kind;
        pondrak::ScriptObject* object; // Counted.
        std::string name;
        uint32_t slot;
        pondrak::Atom last; // Counted when it points at an object.
    };
    static void setLast(Watch& watch, pondrak::Atom value);
    PlayerAvmCore& m_core;
    std::vector<Watch> m_watches;
};

} // namespace player
