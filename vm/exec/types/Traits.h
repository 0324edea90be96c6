#pragma once

#include "vm/exec/AbcFault.h"
#include "vm/exec/CompiledAbc.h"
#include "vm/exec/loading/QualifiedName.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pondrak {

class MethodInfo;
class PoolObject;

enum class TraitsKind : uint8_t { Instance, Class, Script, Activation, Interface, Catch };

// Trait kinds of the ABC traits_info record.
enum class TraitKind : uint8_t { Slot = 0, Method = 1, Getter = 2, Setter = 3, Class = 4, Const = 6 };

namespace traitattr {
constexpr uint8_t kFinal = 0x1;
constexpr uint8_t kOverride = 0x2;
constexpr uint8_t kMetadata = 0x4;
} // namespace traitattr

namespace traitsflag {
constexpr uint32_t kDynamic = 0x01;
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
// method's activation or an interface. The loader creates it from the block; resolution
// binds its names to slots and dispatch ids, checks overrides and interfaces, and fills its
// method table.
class Traits {
public:
    Traits(PoolObject* pool, Traits* base, TraitsKind kind, uint16_t nativeSize, uint16_t nativeSlotOffset)
        : m_pool(pool)
        , m_base(base)
        , m_kind(kind)
        , m_nativeSize(nativeSize)
        , m_nativeSlotOffset(nativeSlotOffset)
    {
    }

    PoolObject* pool() const { return m_pool; }
    Traits* base() const { return m_base; }
    TraitsKind kind() const { return m_kind; }
    bool isInterface() const { return m_kind == TraitsKind::Interface; }
    uint16_t nativeSize() const { return m_nativeSize; }
    uint16_t nativeSlotOffset() const { return m_nativeSlotOffset; }

    QualifiedName name;
    NamespaceKey protectedNamespace;
    bool hasProtectedNamespace { false };
    bool isFinal { false };
    uint32_t flags { 0 };
    std::vector<Traits*> interfaces;
    std::vector<TraitRecord> traits;
    MethodInfo* init { nullptr };
    Traits* instanceTraits { nullptr }; // For class traits.
    CreateClassClosureProc createClassClosure { nullptr };

    // Every type this one is a subtype of, itself first.
    bool isSubtypeOf(const Traits* other) const;
    // Interfaces this type implements, directly or through its bases and other interfaces.
    std::vector<Traits*> allInterfaces() const;

    // Resolution. Binds names, lays out slots, fills the method table and checks overrides
    // and interfaces; a fault leaves the type unresolved.
    bool isResolved() const { return m_resolved; }
    void resolve();

    // Name lookup through this type and its bases; none when absent.
    Binding findBinding(const QualifiedName& name) const;
    Binding findOwnBinding(const QualifiedName& name) const;
    const std::unordered_map<QualifiedName, Binding, QualifiedNameHash>& ownBindings() const { return m_bindings; }

    uint32_t slotCount() const { return m_slotCount; }
    uint32_t methodCount() const { return static_cast<uint32_t>(m_methods.size()); }
    MethodInfo* methodAt(uint32_t dispatchId) const
    {
        return dispatchId < m_methods.size() ? m_methods[dispatchId] : nullptr;
    }
    // Slot types as multiname indexes of the pool (0 = any), by slot index.
    const std::vector<uint32_t>& slotTypes() const { return m_slotTypes; }

    std::string describe() const;

private:
    void bindTraits();
    void bindSlot(const TraitRecord& trait);
    void bindMethod(const TraitRecord& trait);
    void bindAccessor(const TraitRecord& trait);
    Binding checkOverride(const TraitRecord& trait) const;
    void checkNotFinal(uint32_t dispatchId);
    void checkInterfaces() const;
    void checkOverrideSignature(MethodInfo* overridden, MethodInfo* overriding) const;
    QualifiedName baseName(const QualifiedName& name) const;

    PoolObject* m_pool;
    Traits* m_base;
    TraitsKind m_kind;
    uint16_t m_nativeSize;
    uint16_t m_nativeSlotOffset;
    bool m_resolved { false };
    uint32_t m_slotCount { 0 };
    std::unordered_map<QualifiedName, Binding, QualifiedNameHash> m_bindings;
    std::vector<MethodInfo*> m_methods;
    std::vector<uint32_t> m_slotTypes;
};

// Resolves every class, instance and script type of a block, bases first; the first fault
// stops it.
std::optional<AbcFault> resolveBlockTypes(PoolObject* pool);

} // namespace pondrak
