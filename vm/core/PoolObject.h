#pragma once

#include "vm/core/QualifiedName.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pondrak {

class Domain;
class LoaderCore;
class MethodInfo;
class Traits;
struct CompiledAbcDescriptor;

// Constant kinds of the ABC constant pool (namespaces and multinames share the numbering).
namespace constkind {
#define GLIMT_ABC_CONSTANT_KIND(engineName, toolName, value) constexpr uint8_t engineName = value;
#include "vm/core/AbcFormat.def"

inline bool isNamespaceKind(uint8_t kind)
{
    return kind == kPrivateNs || kind == kNamespace || (kind >= kPackageNamespace && kind <= kStaticProtectedNs);
}
} // namespace constkind

struct NamespaceConstant {
    uint8_t abcKind;
    uint32_t nameIndex;
};

struct MultinameConstant {
    uint8_t kind { 0 };
    uint32_t namespaceIndex { 0 };
    uint32_t nameIndex { 0 };
    uint32_t namespaceSetIndex { 0 };
    uint32_t baseIndex { 0 }; // Type names: the generic type.
    uint32_t parameterIndex { 0 }; // Type names: the type argument.
    uint32_t offset { 0 }; // From the start of the constant pool.
};

// Everything one block defines: its constants, method descriptors, classes, scripts and
// metadata. String constants are kept as positions in the block and read when asked for;
// the block's bytes must outlive the pool. The core reads whether it is builtin and its API
// version; the loader (vm/exec) fills and reads the rest and defines those operations.
class PoolObject {
public:
    PoolObject(LoaderCore* core, const uint8_t* abcStart, size_t abcLength, int32_t apiVersion);
    // A pool without a block, as the core's own tests make one.
    PoolObject(bool isBuiltin, int32_t apiVersion)
        : PoolObject(nullptr, nullptr, 0, apiVersion)
    {
        m_isBuiltin = isBuiltin;
    }
    ~PoolObject();
    PoolObject(const PoolObject&) = delete;
    PoolObject& operator=(const PoolObject&) = delete;

    LoaderCore* core() const { return m_core; }
    uint32_t version() const { return m_version; }
    int32_t apiVersion() const { return m_apiVersion; }
    const uint8_t* abcStart() const { return m_abcStart; }
    size_t abcLength() const { return m_abcLength; }

    // Constants. Indexes are tested by the caller.
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<double> doubles;
    std::vector<NamespaceConstant> namespaces;
    std::vector<std::vector<uint32_t>> namespaceSets;
    std::vector<MultinameConstant> multinames;
    std::vector<uint32_t> metadataPositions;
    // Offset and byte length of each string constant; entry 0 is the empty string.
    struct StringSpan {
        uint32_t offset;
        uint32_t length;
    };
    std::vector<StringSpan> strings;

    uint32_t stringCount() const { return static_cast<uint32_t>(strings.size()); }
    uint32_t namespaceCount() const { return static_cast<uint32_t>(namespaces.size()); }
    uint32_t multinameCount() const { return static_cast<uint32_t>(multinames.size()); }
    std::string_view stringAt(uint32_t index) const;
    // The namespace of constant `index` as the loader compares it; index 0 is the public
    // namespace with the empty URI.
    NamespaceKey namespaceAt(uint32_t index) const;
    // A qualified name constant: its name and first namespace.
    QualifiedName qualifiedNameAt(uint32_t multinameIndex) const;
    // Every namespace that a multiname constant names (its set, or its one namespace).
    std::vector<NamespaceKey> namespacesOf(uint32_t multinameIndex) const;

    // Methods, classes and scripts in block order.
    std::vector<std::unique_ptr<MethodInfo>> methods;
    std::vector<std::unique_ptr<Traits>> ownedTraits;
    std::vector<Traits*> classes;
    std::vector<Traits*> instances;
    std::vector<Traits*> scripts;
    std::vector<int32_t> methodNames;
    // The block's name for method `index`: its method_info name, or the qualified name of the
    // trait that declares it; empty when the block names it not.
    std::string methodName(uint32_t index) const;
    Traits* newTraits(std::unique_ptr<Traits> traits);
    // Keeps a name the loader made (class object names) for the pool's lifetime.
    std::string_view keepName(std::string name);

    // Type names and default values are checked by the loader (vm/exec/loading/PoolTypes.h).

    // Definitions that stay in this block, and its lookup caches.
    std::unordered_map<QualifiedName, Traits*, QualifiedNameHash> namedTraits;
    std::unordered_map<QualifiedName, Traits*, QualifiedNameHash> namedTraitsCache;
    std::unordered_map<QualifiedName, MethodInfo*, QualifiedNameHash> namedScripts;
    std::unordered_map<QualifiedName, MethodInfo*, QualifiedNameHash> namedScriptsCache;
    // The scope types of compiled catch handlers, by catch variable name and catch type
    // (multiname indexes), made once each.
    std::map<std::pair<uint32_t, uint32_t>, Traits*> catchScopeTraits;

    Domain* domain { nullptr };
    // Loaded with a native method or class table: the libraries.
    bool isBuiltin() const { return m_isBuiltin; }
    void setBuiltin() { m_isBuiltin = true; }
    int32_t firstMethodNumber { -1 };
    const CompiledAbcDescriptor* descriptor { nullptr };

    // Bytes the pool holds beyond the block itself.
    size_t memorySize() const;

    // What the execution layer derives from the constants once and keeps while the pool
    // lives (the core's strings, namespaces and multinames of the constants); made on first
    // use by its owner, which defines it.
    class DerivedConstants {
    public:
        virtual ~DerivedConstants() = default;
    };
    std::unique_ptr<DerivedConstants> derivedConstants;

private:
    LoaderCore* m_core;
    std::deque<std::string> m_madeNames;
    const uint8_t* m_abcStart;
    size_t m_abcLength;
    uint32_t m_version;
    int32_t m_apiVersion;
    bool m_isBuiltin { false };
};

} // namespace pondrak
