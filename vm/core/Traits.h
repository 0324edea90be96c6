#pragma once

#include "vm/core/BuiltinTraits.h"
#include "vm/core/QualifiedName.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pondrak {

class ClassClosure;
class MethodInfo;
class Namespace;
class PoolObject;
class PrintWriter;
class String;
class VTable;
using CreateClassClosureProc = ClassClosure* (*)(VTable* cvtable);
class TraitsBindings;

// Builtin type numbers of Traits.
enum BuiltinType : uint8_t {
    BUILTIN_any = 0,
    BUILTIN_array = 1,
    BUILTIN_boolean = 2,
    BUILTIN_class = 3,
    BUILTIN_date = 4,
    BUILTIN_error = 5,
    BUILTIN_function = 6,
    BUILTIN_int = 7,
    BUILTIN_math = 8,
    BUILTIN_methodClosure = 9,
    BUILTIN_namespace = 10,
    BUILTIN_null = 11,
    BUILTIN_number = 12,
    BUILTIN_object = 13,
    BUILTIN_qName = 14,
    BUILTIN_regexp = 15,
    BUILTIN_string = 16,
    BUILTIN_uint = 17,
    BUILTIN_vector = 18,
    BUILTIN_vectorDouble = 19,
    BUILTIN_vectorInt = 20,
    BUILTIN_vectorObject = 21,
    BUILTIN_vectorUint = 22,
    BUILTIN_void = 23,
    BUILTIN_xmlList = 24,
    BUILTIN_xml = 25,
    BUILTIN_none = 26,
};

enum class TraitsKind : uint8_t { Instance, Class, Script, Activation, Interface, Catch };

// Trait kinds of the ABC traits_info record.
enum class TraitKind : uint8_t {
#define GLIMT_ABC_TRAIT_KIND(engineName, toolName, value) engineName = value,
#include "vm/core/AbcFormat.def"
};

namespace traitattr {
#define GLIMT_ABC_TRAIT_ATTRIBUTE(engineName, toolName, value) constexpr uint8_t engineName = value;
#include "vm/core/AbcFormat.def"
} // namespace traitattr

// The flags byte of an instance descriptor.
namespace instanceflag {
#define GLIMT_ABC_INSTANCE_FLAG(engineName, toolName, value) constexpr uint8_t engineName = value;
#include "vm/core/AbcFormat.def"
} // namespace instanceflag

namespace traitsflag {
constexpr uint32_t kDynamic = 0x01;
constexpr uint32_t kDictionary = 0x10;
constexpr uint32_t kClassFlag = 0x20;
constexpr uint32_t kRestrictInheritance = 0x80;
constexpr uint32_t kInstanceFlag = 0x100;
} // namespace traitsflag

// One trait as the block declares it.
struct TraitRecord {
    QualifiedName name;
    uint32_t nameIndex;
    TraitKind kind;
    uint8_t attributes;
    uint32_t slotId; // Slots, consts and classes.
    uint32_t typeIndex; // Slots and consts: multiname index of the type, 0 = any.
    uint32_t valueIndex;
    uint8_t valueKind;
    MethodInfo* method; // Methods, getters and setters.
    uint32_t classIndex;
    std::vector<uint32_t> metadata;
};

// The binding word of a name: index << 3 | kind.
enum class BindingKind : uint8_t { None = 0, Method = 1, Var = 2, Const = 3, Getter = 5, Setter = 6, GetSet = 7 };

struct Binding {
    uint32_t word { 0 };

    BindingKind kind() const { return static_cast<BindingKind>(word & 7); }
    uint32_t index() const { return word >> 3; }
    bool isAccessor() const { return kind() >= BindingKind::Getter; }
    bool hasGetter() const { return kind() == BindingKind::Getter || kind() == BindingKind::GetSet; }
    bool hasSetter() const { return kind() == BindingKind::Setter || kind() == BindingKind::GetSet; }
    static Binding make(uint32_t index, BindingKind kind) { return { index << 3 | static_cast<uint32_t>(kind) }; }
};

// A type of the VM: instances of a class, the class object, a script's global object, a
// method's activation or an interface. The core reads its builtin number, name, base and
// the supertype display that answers is-tests; the loader (vm/exec) creates it from a block
// and resolves it: binds its names to slots and dispatch ids, checks overrides and
// interfaces, and fills its method table. Those operations are defined in vm/exec.
class Traits {
public:
    // Positions 0 to 7 of the display hold the primary supertypes by depth; a type too
    // deep for them, or an interface, sits at the secondary position and is found in the
    // secondary list.
    static constexpr uint8_t kMaxPrimarySupertypes = 8;
    static constexpr uint8_t kSecondaryPosition = kMaxPrimarySupertypes;
    static constexpr uint8_t kDictionaryFlag = traitsflag::kDictionary;

    enum class Kind { Class, Interface };

    Traits(String* name, Namespace* ns, Traits* base, uint8_t builtinType, Kind kind = Kind::Class);
    // A type of a block.
    Traits(PoolObject* pool, Traits* base, TraitsKind kind, uint16_t nativeSize, uint16_t nativeSlotOffset);

    String* name() const { return m_name; }
    // The name printed for the type where it differs from the block's: the typed vector
    // classes print as "Vector.<Number>" and so on, while the block's name (Vector$double)
    // stays the key the loader finds them by. The core keeps the string alive.
    void setDisplayName(String* name) { m_name = name; }
    Namespace* ns() const { return m_ns; }
    Traits* base() const { return m_base; }
    uint8_t builtinType() const { return m_builtinType; }
    // The core names its builtin types once the first block has made them.
    void setBuiltinType(uint8_t type) { m_builtinType = type; }
    // For the type of a class object: the type of its instances.
    Traits* instanceTraits() const { return m_instanceTraits; }
    void setInstanceTraits(Traits* traits) { m_instanceTraits = traits; }
    // The instance type of Vector.<this type>, made on first use (vectorInstanceTraits): every
    // block that names the type and every toplevel that applies Vector to it share it.
    Traits* vectorOfThis() const { return m_vectorOfThis; }
    void setVectorOfThis(Traits* traits) { m_vectorOfThis = traits; }
    uint32_t flags() const { return m_flags; }
    void addFlags(uint32_t flags) { m_flags |= flags; }
    void clearFlags(uint32_t flags) { m_flags &= ~flags; }
    bool isDictionary() const { return m_flags & kDictionaryFlag; }
    void setDictionary() { m_flags |= kDictionaryFlag; }

    uint8_t displayPosition() const { return m_displayPosition; }
    Traits* primarySupertype(uint8_t position) const { return m_primarySupertypes[position]; }
    // Interfaces and deep supertypes; null-terminated.
    void setSecondarySupertypes(Traits** list) { m_secondarySupertypes = list; }
    // Searches the secondary list, remembering the last hit and the last miss.
    bool isSecondarySubtype(Traits* type);
    bool isSubtypeOf(Traits* type);

    Traits* lastSecondaryHit() const { return m_lastSecondaryHit; }

    // What the block declares.
    PoolObject* pool() const { return m_pool; }
    TraitsKind kind() const { return m_kind; }
    bool isInterface() const { return m_kind == TraitsKind::Interface; }
    uint16_t nativeSize() const { return m_nativeSize; }
    uint16_t nativeSlotOffset() const { return m_nativeSlotOffset; }

    QualifiedName qualifiedName;
    NamespaceKey protectedNamespaceKey;
    bool hasProtectedNamespace { false };
    bool isFinal { false };
    std::vector<Traits*> interfaces;
    std::vector<TraitRecord> traits;
    MethodInfo* init { nullptr };
    CreateClassClosureProc createClassClosure { nullptr };

    // Interfaces this type implements, directly or through its bases and other interfaces.
    std::vector<Traits*> allInterfaces() const;

    // Resolution (resolveTraits, in the bytecode layer). A fault leaves the type unresolved.
    bool isResolved() const { return m_resolved; }

    // Name lookup through this type and its bases; none when absent.
    Binding findBinding(const QualifiedName& name) const;
    Binding findOwnBinding(const QualifiedName& name) const;
    // The first binding of `name` in any namespace, this type's own names first, then its
    // bases'; none when absent.
    Binding findAnyNamespace(std::string_view name) const;
    const std::unordered_map<QualifiedName, Binding, QualifiedNameHash>& ownBindings() const { return m_bindings; }

    uint32_t slotCount() const { return m_slotCount; }
    uint32_t methodCount() const { return static_cast<uint32_t>(m_methods.size()); }
    MethodInfo* methodAt(uint32_t dispatchId) const
    {
        return dispatchId < m_methods.size() ? m_methods[dispatchId] : nullptr;
    }
    // What an initializer writes into its receiver before its body runs: each slot and
    // constant the type itself declares with a value (its pool constant), or without one but
    // stored as an atom or a double (whose zeroed storage would not read as undefined or NaN).
    struct SlotDefault {
        uint32_t slot;
        uint8_t valueKind;
        uint32_t valueIndex;
    };
    const std::vector<SlotDefault>& slotDefaults() const { return m_slotDefaults; }
    // Slot types as multiname indexes of the pool (0 = any), by slot index.
    const std::vector<uint32_t>& slotTypes() const { return m_slotTypes; }

    // Layout, once resolved: where each slot lies (byte offset << 2 | storage kind, by slot
    // index), the total instance size, and the offset of the dynamic property table (0 when
    // the instances have none).
    const std::vector<uint32_t>& slotOffsetsAndKinds() const { return m_slotOffsets; }
    uint32_t slotAreaStart() const { return m_slotAreaStart; }
    uint32_t totalSize() const { return m_totalSize; }
    uint32_t tableOffset() const { return m_tableOffset; }
    // The declared type of each slot, null for an untyped one, by slot index.
    Traits* slotDeclaredType(uint32_t index) const
    {
        return index < m_slotDeclaredTypes.size() ? m_slotDeclaredTypes[index] : nullptr;
    }
    // For types that native code lays out itself: the slot words and declared types by
    // slot index, the instance size and the dynamic table's offset (0 for none).
    void setInstanceLayout(
        std::vector<uint32_t> slotOffsets, std::vector<Traits*> slotTypes, uint32_t totalSize, uint32_t tableOffset)
    {
        m_slotCount = uint32_t(slotOffsets.size());
        m_slotOffsets = std::move(slotOffsets);
        m_slotDeclaredTypes = std::move(slotTypes);
        m_slotDeclaredTypes.resize(m_slotCount, nullptr);
        m_totalSize = totalSize;
        m_tableOffset = tableOffset;
    }
    // One bit per 4-byte word of the slot area, from the native size: bit k + 2 for a word
    // that begins a traced slot, bit 1 when any slot is traced. Word 0 holds bits 0-63.
    const std::vector<uint64_t>& slotBitmap() const { return m_slotBitmap; }
    // Storage kinds of slots.
    enum SlotKind : uint8_t {
        SlotAtom = 0,
        SlotString = 1,
        SlotNamespace = 2,
        SlotObject = 3,
        SlotInt = 4,
        SlotUint = 5,
        SlotBoolean = 6,
        SlotDouble = 7
    };

    std::string describe() const;
    // Whether the type has a name to print.
    bool hasName() const { return m_name || !qualifiedName.name.empty(); }
    // The type's name: alone in the public namespace, or without includeAllNamespaces in
    // any namespace but a package; else "uri::name". A nameless type prints "Traits@" and
    // its address.
    void print(PrintWriter& writer, bool includeAllNamespaces = false) const;

    // The class's protected namespace, null when it has none.
    Namespace* protectedNamespace() const { return m_protectedNamespace; }
    void setProtectedNamespace(Namespace* ns) { m_protectedNamespace = ns; }
    // The bindings of the class; the bytecode layer builds them on demand.
    TraitsBindings* getTraitsBindings() const { return m_traitsBindings; }
    void setTraitsBindings(TraitsBindings* bindings) { m_traitsBindings = bindings; }

    // The name a key has in the base type: the base's protected namespace for this type's.
    QualifiedName baseName(const QualifiedName& name) const;

private:
    // The bytecode layer binds the traits and lays out the slots.
    friend class TraitsResolver;

    String* m_name;
    Namespace* m_ns;
    Traits* m_base;
    Traits* m_instanceTraits { nullptr };
    Traits* m_vectorOfThis { nullptr };
    uint8_t m_builtinType;
    uint32_t m_flags { 0 };
    uint8_t m_displayPosition;
    Traits* m_primarySupertypes[kMaxPrimarySupertypes] {};
    Traits** m_secondarySupertypes { nullptr };
    Traits* m_lastSecondaryHit { nullptr };
    // Stored with its top bit inverted, so that a null cache never equals a type.
    uintptr_t m_lastSecondaryMiss { 0 };

    PoolObject* m_pool { nullptr };
    TraitsKind m_kind { TraitsKind::Instance };
    uint16_t m_nativeSize { 0 };
    uint16_t m_nativeSlotOffset { 0 };
    bool m_resolved { false };
    uint32_t m_slotCount { 0 };
    std::unordered_map<QualifiedName, Binding, QualifiedNameHash> m_bindings;
    // The resolved table by name alone, each name with its first binding in the table's order,
    // made at the first lookup in any namespace: the natives read and write their objects'
    // fields by name, and a walk of the whole table for each was most of their time.
    mutable std::unordered_map<std::string_view, Binding> m_bindingsByName;
    mutable bool m_bindingsByNameMade { false };
    bool findOwnAnyNamespace(std::string_view name, Binding& found) const;
    std::vector<MethodInfo*> m_methods;
    std::vector<uint32_t> m_slotTypes;
    std::vector<Traits*> m_secondaryList;
    // The slot traits of this type with the slot index each was given.
    std::vector<std::pair<const TraitRecord*, uint32_t>> m_ownSlots;
    std::vector<SlotDefault> m_slotDefaults;
    std::vector<uint32_t> m_slotOffsets;
    std::vector<Traits*> m_slotDeclaredTypes;
    std::vector<uint64_t> m_slotBitmap;
    uint32_t m_slotAreaStart { 0 };
    uint32_t m_totalSize { 0 };
    uint32_t m_tableOffset { 0 };
    Namespace* m_protectedNamespace { nullptr };
    TraitsBindings* m_traitsBindings { nullptr };
};

} // namespace pondrak
