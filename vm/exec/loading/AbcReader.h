#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pondrak {

class CompiledAbcBinder;
class Domain;
class LoaderCore;
class MethodInfo;
class PoolObject;
class Traits;
struct QualifiedName;
enum class TraitsKind : uint8_t;

// Version words the loader accepts: 0 (a stub naming a compiled-in block), 46.16 and 47.12.
constexpr uint32_t kAbcVersionStub = 0;
constexpr uint32_t kAbcVersion46_15 = 0x002E000F;
constexpr uint32_t kAbcVersion46_16 = 0x002E0010;
constexpr uint32_t kAbcVersion47_12 = 0x002F000C;

// Reads one ABC block into a pool, checking every index, count and bound as it goes.
// Faults leave through raiseAbcFault.
class AbcReader {
public:
    AbcReader(LoaderCore* core, const uint8_t* data, size_t length, Domain* domain, CompiledAbcBinder* binder);

    // 0 when accepted, else the error number (1107 too short, 1042 unknown version).
    static int32_t checkVersion(const uint8_t* data, size_t length);
    static uint32_t versionWord(const uint8_t* data);

    PoolObject* parse(int32_t apiVersion);

private:
    // Reading primitives; each checks that every byte it reads lies inside the block.
    uint32_t readU30();
    int32_t readS32() { return static_cast<int32_t>(readU30()); }
    uint8_t readByte();
    double readDouble();
    void checkCount(uint32_t count) const;
    size_t offset() const { return static_cast<size_t>(m_position - m_abcStart); }

    void parseConstantPool();
    void parseNamespaces();
    void parseMultinames();
    void checkTypeNames();
    void parseMethods();
    void parseMetadata();
    void parseInstances();
    void parseClasses();
    void parseScripts();
    void parseBodies();
    Traits* parseTraits(Traits* base, TraitsKind kind, uint16_t nativeSize, uint16_t slotOffset, MethodInfo* script);
    void resolveBuiltinTypes();
    // The "OSR" item of an ExecPolicy metadata entry: an integer, the method's threshold.
    void applyExecPolicy(uint32_t metadataIndex, MethodInfo* method);

    // Constant lookups used while reading.
    uint32_t checkStringIndex(uint32_t index) const;
    uint32_t checkMultinameIndex(uint32_t index) const;
    uint32_t checkNamespaceIndex(uint32_t index) const;
    QualifiedName qualifiedName(uint32_t index) const;
    MethodInfo* methodAt(uint32_t index) const;
    Traits* typeName(uint32_t index) const;
    void bindInitializer(MethodInfo* method, Traits* traits) const;
    void registerDefinition(Traits* traits, const QualifiedName& name, MethodInfo* script);

    LoaderCore* m_core;
    Domain* m_domain;
    CompiledAbcBinder* m_binder;
    PoolObject* m_pool { nullptr };
    const uint8_t* m_abcStart;
    const uint8_t* m_abcEnd;
    const uint8_t* m_position;
    uint32_t m_version { 0 };
    uint32_t m_classCount { 0 };
    std::vector<std::string_view> m_metadataNames;
};

} // namespace pondrak
