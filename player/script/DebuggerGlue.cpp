/*
 * Translates between the player's objects and what a debugger sees: member names, byte records of
 * values, guarded reads and watched variables. readMember() runs a getter through evaluate(),
 * which bounds its time and catches its error, and MemberRecordWriter appends the outcome to a
 * byte buffer. A qualified name built by memberDisplayName() can be read back by
 * parseMemberName(). DebuggerWatchList uses that parser to find a slot, then compares the slot
 * with the value last recorded; recordValues() moves that baseline.
 */
#include "player/script/DebuggerGlue.h"

#include "gc/GC.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace player {

namespace {

constexpr size_t kMaxAddressText = 64;

std::string utf8Of(pondrak::String* text)
{
    if (!text)
        return std::string();
    pondrak::StackUTF8String copy(text);
    // The length is passed along so that a zero character inside the text does not cut the copy
    // short.
    return std::string(copy.c_str(), size_t(copy.length()));
}

// The class name of an object's traits: the name string when the traits have one, else the
// declared name.
std::string className(const pondrak::Traits* traits)
{
    // Unnamed traits (activations, catch scopes) are named by their nearest named base.
    for (; traits; traits = traits->base()) {
        if (traits->name() && traits->name()->length() > 0)
            return utf8Of(traits->name());
        if (!traits->qualifiedName.name.empty())
            return std::string(traits->qualifiedName.name);
    }
    // Reached for null traits and when nothing up the base chain has a name.
    return "Object";
}

} // namespace

// The results are values of a field rather than independent bits: 0x1800000 for package internal
// is 0x1000000 and 0x800000 together, so testing one bit would mistake it for protected or
// private. Kinds without a case give 0, the same as public with an empty URI.
uint32_t namespaceFlags(uint32_t namespaceKind, bool emptyURI)
{
    switch (namespaceKind) {
    case pondrak::Namespace::Public:
        return emptyURI ? 0 : 0x2000000;
    case pondrak::Namespace::Protected:
    case pondrak::Namespace::StaticProtected:
        return 0x1000000;
    case pondrak::Namespace::PackageInternal:
        return 0x1800000;
    case pondrak::Namespace::Private:
        return 0x800000;
    default:
        return 0;
    }
}

// A public member shows its bare name, such as "x". Others carry the namespace's address in hex
// without a prefix, which keeps namespaces with equal URIs apart: "ns", 0x1f40 and "x" give
// "ns@1f40::x".
std::string memberDisplayName(
    const std::string& namespaceURI, bool isPublic, uintptr_t namespaceAddress, const std::string& localName)
{
    if (isPublic)
        return localName;
    char address[2 + 2 * sizeof(uintptr_t) + 1];
    std::snprintf(address, sizeof address, "%llx", static_cast<unsigned long long>(namespaceAddress));
    return namespaceURI + "@" + address + "::" + localName;
}

// Accepts "x", "ns::x" and "ns@1f40::x". The first stays public, the second leaves the address at
// its default, and the third sets both. Only a malformed address gives nullopt; empty text parses
// as a public member with an empty name.
std::optional<ParsedMemberName> parseMemberName(const std::string& text)
{
    ParsedMemberName parsed;
    size_t separator = text.find("::");
    if (separator == std::string::npos) {
        parsed.localName = text;
        return parsed;
    }
    parsed.localName = text.substr(separator + 2);
    parsed.isPublic = false;
    std::string qualifier = text.substr(0, separator);
    // The last @ is the divider, so a URI may contain one itself: "a@b@1f" splits into "a@b" and
    // "1f".
    size_t at = qualifier.rfind('@');
    if (at == std::string::npos) {
        parsed.namespaceURI = qualifier;
        return parsed;
    }
    std::string digits = qualifier.substr(at + 1);
    parsed.namespaceURI = qualifier.substr(0, at);
    // The prefix goes only when digits follow it. A bare "0x" stays whole and fails below at the
    // x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    // Two digits a byte is all an address can hold, 16 where it has 8 bytes, so the loop below
    // cannot overflow.
    if (digits.empty() || digits.size() > kMaxAddressText || digits.size() > 2 * sizeof(uintptr_t))
        return std::nullopt;
    uintptr_t address = 0;
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        // "1f" gives 1, then 1 * 16 + 15 = 31.
        address = address * 16
            + uintptr_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
    }
    parsed.namespaceAddress = address;
    return parsed;
}

// --- Member records

void MemberRecordWriter::put16(uint16_t value)
{
    // Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12. put32() and
    // put64() do the same.
    for (int shift = 0; shift < 16; shift += 8)
        m_bytes.push_back(uint8_t(value >> shift));
}

void MemberRecordWriter::put32(uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.push_back(uint8_t(value >> shift));
}

void MemberRecordWriter::put64(uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        m_bytes.push_back(uint8_t(value >> shift));
}

void MemberRecordWriter::putText(const std::string& text)
{
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    // No length is written, so the zero is what ends the text. An empty text is a single zero
    // byte.
    m_bytes.push_back(0);
}

// Every record starts with this: 8 bytes of parent, the name with its zero, 2 bytes of type and 4
// of flags. For the name "x" that makes 16 bytes.
void MemberRecordWriter::header(pondrak::Atom parent, const std::string& name, DebugValueType type, uint32_t flags)
{
    put64(uint64_t(parent));
    putText(name);
    put16(uint16_t(type));
    put32(flags);
}

void MemberRecordWriter::writeText(
    pondrak::Atom parent, const std::string& name, const std::string& text, uint32_t flags)
{
    header(parent, name, DebugValueType::String, flags);
    putText(text);
}

void MemberRecordWriter::writeMember(
    PlayerAvmCore& core, pondrak::Atom parent, const std::string& name, pondrak::Atom value, uint32_t flags)
{
    using namespace pondrak;
    // The payload after the header depends on the type written there, so a reader must pick the
    // layout by it. Null strings, namespaces and objects break out to the last header, which has
    // no payload.
    switch (atomKind(value)) {
    case kIntptrType:
    case kDoubleType:
        header(parent, name, DebugValueType::Number, flags);
        // Numbers travel as text, in the form script itself would print them.
        putText(utf8Of(core.atomToString(value)));
        return;
    case kBooleanType:
        header(parent, name, DebugValueType::Boolean, flags);
        m_bytes.push_back(value == trueAtom ? 1 : 0);
        return;
    case kStringType:
        if (isNullOrUndefined(value))
            break;
        header(parent, name, DebugValueType::String, flags);
        putText(utf8Of(static_cast<String*>(atomPointer(value))));
        return;
    case kNamespaceType:
        if (isNullOrUndefined(value))
            break;
        header(parent, name, DebugValueType::Namespace, flags);
        put64(uint64_t(value));
        put32(0);
        put16(0);
        put16(0);
        putText("Namespace@" + std::to_string(uint64_t(value)));
        return;
    case kObjectType: {
        if (isNullOrUndefined(value))
            break;
        auto* object = static_cast<ScriptObject*>(atomPointer(value));
        Traits* traits = object->traits();
        uint8_t builtin = traits ? traits->builtinType() : BUILTIN_none;
        bool function = builtin == BUILTIN_function || builtin == BUILTIN_methodClosure;
        header(parent, name, DebugValueType::Object, flags);
        put64(uint64_t(value));
        put32(0);
        // Same layout as the namespace payload, except that this field is 1 for functions and
        // method closures.
        put16(function ? 1 : 0);
        put16(0);
        // A function shows the name of its method.
        pondrak::MethodEnv* env = function ? object->callEnvironment() : nullptr;
        putText(env && env->method() ? env->method()->buildName() : className(traits));
        return;
    }
    case kSpecialType:
        header(parent, name, DebugValueType::Undefined, flags);
        return;
    default:
        break;
    }
    header(parent, name, value == undefinedAtom ? DebugValueType::Undefined : DebugValueType::Null, flags);
}

// --- Evaluations

bool DebuggerEvaluator::setOption(const std::string& name, uint32_t milliseconds)
{
    if (name == "getter_timeout")
        m_getterTimeout = milliseconds;
    else if (name == "setter_timeout")
        m_setterTimeout = milliseconds;
    else
        return false;
    return true;
}

DebuggerEvaluator::Result DebuggerEvaluator::evaluate(Kind kind, const std::function<pondrak::Atom()>& work)
{
    CorePlayer& player = m_core.corePlayer();
    int32_t previousLimit = player.scriptTimeoutMillis();
    // Reads and writes have limits of their own; another kind of evaluation keeps the limit
    // already in force.
    int32_t limit = kind == Kind::Read ? int32_t(m_getterTimeout)
        : kind == Kind::Write          ? int32_t(m_setterTimeout)
                                       : previousLimit;
    player.setScriptLimits(player.maxScriptRecursion(), limit);
    Result result;
    pondrak::Atom value = pondrak::undefinedAtom;
    // An error in the script comes back in the report, so the next line runs either way and
    // restores the old limit. The value stays undefined unless work() finished.
    pondrak::embed::Report report = m_core.runNative([&] { value = work(); });
    player.setScriptLimits(player.maxScriptRecursion(), previousLimit);
    if (report.completed()) {
        result.value = value;
    } else {
        result.threw = true;
        result.thrownText = report.message.empty() ? "Error #" + std::to_string(report.errorNumber) : report.message;
    }
    return result;
}

void DebuggerEvaluator::readMember(MemberRecordWriter& writer, pondrak::Atom parent, const std::string& name)
{
    Result read = evaluate(Kind::Read, [&] {
        pondrak::Toplevel* toplevel = m_core.toplevel();
        return toplevel->getPublicProperty(parent, m_core.internStringLatin1(name.c_str()));
    });
    // A getter that throws still yields a record: its error text as a string, marked by the flag.
    if (read.threw)
        writer.writeText(parent, name, read.thrownText, memberflag::ThrownWhileReading);
    else
        writer.writeMember(m_core, parent, name, read.value, 0);
}

// --- Watchpoints

namespace {

// The collector object an atom points at, for its count and its trace; null for values that are
// no object, string or namespace.
void* pointerOf(pondrak::Atom value)
{
    switch (pondrak::atomKind(value)) {
    case pondrak::kObjectType:
    case pondrak::kStringType:
    case pondrak::kNamespaceType:
        return pondrak::isNullOrUndefined(value) ? nullptr : pondrak::atomPointer(value);
    default:
        return nullptr;
    }
}

// Numbers compare by value (each read may box a double afresh), everything else by identity.
bool sameValue(pondrak::Atom a, pondrak::Atom b)
{
    if (pondrak::atomKind(a) == pondrak::kDoubleType && pondrak::atomKind(b) == pondrak::kDoubleType)
        return pondrak::AvmCore::atomToDouble(a) == pondrak::AvmCore::atomToDouble(b);
    return a == b;
}

} // namespace

DebuggerWatchList::DebuggerWatchList(PlayerAvmCore& core)
    : grumel::GCRoot(core.gc(), Extent::ExactTracer)
    , m_core(core)
{
}

DebuggerWatchList::~DebuggerWatchList()
{
    // Gives back the two counts each watch holds, one on its last value and one on its object.
    for (Watch& watch : m_watches) {
        setLast(watch, pondrak::undefinedAtom);
        grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(watch.object));
    }
}

void DebuggerWatchList::setLast(Watch& watch, pondrak::Atom value)
{
    // The new value is counted before the old one is released. When both are the same object, the
    // other order could drop its count to zero in between.
    if (void* counted = pointerOf(value))
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(counted));
    if (void* dropped = pointerOf(watch.last))
        grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(dropped));
    watch.last = value;
}

DebuggerWatchList::WatchResult DebuggerWatchList::setWatch(
    pondrak::ScriptObject* object, const std::string& name, uint32_t kind, uint32_t id)
{
    auto existing = std::find_if(m_watches.begin(), m_watches.end(),
        [&](const Watch& watch) { return watch.object == object && watch.name == name; });
    if (kind & kRemove) {
        if (existing == m_watches.end())
            return WatchResult::NoSuchWatch;
        // Both counts are released while the entry still exists, since erasing it would lose the
        // pointers.
        setLast(*existing, pondrak::undefinedAtom);
        grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(existing->object));
        m_watches.erase(existing);
        return WatchResult::Removed;
    }
    // An object and name pair has one entry. Setting it again changes kind and id but keeps the
    // recorded value, so a change not yet recorded still shows.
    if (existing != m_watches.end()) {
        existing->kind = kind;
        existing->id = id;
        return WatchResult::Set;
    }
    std::optional<ParsedMemberName> parsed = parseMemberName(name);
    if (!object || !parsed)
        return WatchResult::NoSuchMember;
    // A dynamic property is no slot of the class.
    const auto* bytes = reinterpret_cast<const uint8_t*>(parsed->localName.data());
    pondrak::String* key = m_core.internStringUTF8(bytes, int32_t(parsed->localName.size()));
    if (object->hasAtomProperty(key->toAtom()))
        return WatchResult::NotASlot;
    if (!object->traits())
        return WatchResult::NoSuchMember;
    pondrak::Binding binding = object->traits()->findAnyNamespace(parsed->localName);
    if (binding.kind() == pondrak::BindingKind::None)
        return WatchResult::NoSuchMember;
    // Only variables and constants have a slot to compare; methods and accessors are turned away.
    if (binding.kind() != pondrak::BindingKind::Var && binding.kind() != pondrak::BindingKind::Const)
        return WatchResult::NotASlot;
    grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(object));
    Watch& watch = m_watches.emplace_back(Watch { id, kind, object, name, binding.index(), pondrak::undefinedAtom });
    // The entry starts with undefined, so this takes the first count without releasing anything,
    // and the current value becomes the baseline.
    setLast(watch, object->getSlotAtom(watch.slot));
    return WatchResult::Set;
}

bool DebuggerWatchList::anyChanged() const
{
    // Compares without recording, so the answer stays true until recordValues() runs or the old
    // value returns.
    return std::any_of(m_watches.begin(), m_watches.end(),
        [](const Watch& watch) { return !sameValue(watch.object->getSlotAtom(watch.slot), watch.last); });
}

void DebuggerWatchList::recordValues()
{
    for (Watch& watch : m_watches)
        setLast(watch, watch.object->getSlotAtom(watch.slot));
}

bool DebuggerWatchList::gcTrace(grumel::GC* gc, size_t)
{
    for (const Watch& watch : m_watches) {
        // The list holds raw pointers, so both the object and its last value are marked here as
        // well as counted.
        gc->markPointer(watch.object);
        if (void* value = pointerOf(watch.last))
            gc->markPointer(value);
    }
    return false;
}

} // namespace player
