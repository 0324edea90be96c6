/*
 * Decodes one block of bytecode into a PoolObject in a single forward pass over the bytes. parse
 * runs the section parsers in the order of the block; they share the cursor m_position and the
 * pool under construction, and each checks its indexes against the tables filled before it.
 * parseTraits does the common work for instances, classes, scripts and activations. Names become
 * known to the domain as instances and scripts are read, and bad input ends the pass by raising a
 * fault. The reader must therefore not be re-entered or have its sections reordered.
 */
#include "vm/exec/loading/AbcReader.h"
#include "vm/exec/loading/PoolTypes.h"

#include "vm/core/BlockNumbers.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/TraitsResolver.h"

#include <climits>
#include <cstring>
#include <string_view>

namespace pondrak {

namespace {

// An optional minus sign and decimal digits that fit 32 bits.
bool parseDecimalInt(std::string_view text, int32_t& value)
{
    bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    // Ten digits are enough for every 32-bit number and keep the 64-bit sum from overflowing. A
    // lone minus sign is refused here, and so are eleven characters of which some are leading
    // zeros.
    if (text.empty() || text.size() > 10)
        return false;
    int64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    // The sign is applied before the range test, so "-2147483648" is accepted while "2147483648"
    // is refused. On failure the caller's value stays untouched.
    result = negative ? -result : result;
    if (result < INT32_MIN || result > INT32_MAX)
        return false;
    value = static_cast<int32_t>(result);
    return true;
}

// Object sizes until the script object classes give theirs: a plain object without slots
// and a class object without slots.
constexpr uint16_t kPlainObjectSize = 32;
constexpr uint16_t kClassObjectSize = 64;
static_assert(sizeof(PlainObject) <= kPlainObjectSize, "plain objects fit the size their types give them");
static_assert(sizeof(ClassClosure) <= kClassObjectSize, "class objects fit the size their types give them");
} // namespace

AbcReader::AbcReader(LoaderCore* core, const uint8_t* data, size_t length, Domain* domain, CompiledAbcBinder* binder)
    : m_core(core)
    , m_domain(domain)
    , m_binder(binder)
    , m_abcStart(data)
    , m_abcEnd(data + length)
    , m_position(data)
{
    // A block too short for the version word leaves the cursor at its start, without an error
    // here; checkVersion is what reports it.
    if (length >= 4) {
        m_version = versionWord(data);
        m_position += 4;
    }
}

uint32_t AbcReader::versionWord(const uint8_t* data)
{
    // The lowest byte comes first: the hexadecimal bytes 10 00 2E 00 give 0x002E0010. Shifting
    // single bytes makes this independent of the host's byte order and of alignment.
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
}

int32_t AbcReader::checkVersion(const uint8_t* data, size_t length)
{
    // Static and reporting through its result, with 0 for an accepted version, so a block can be
    // tested before a reader or pool exists for it.
    if (length < 4)
        return kCorruptAbcError;
    uint32_t version = versionWord(data);
    if (version == kAbcVersionStub || version == kAbcVersion46_16 || version == kAbcVersion47_12)
        return 0;
    return kInvalidMagicError;
}

uint8_t AbcReader::readByte()
{
    if (m_position < m_abcStart || m_position >= m_abcEnd)
        raiseAbcFault(kCorruptAbcError);
    return *m_position++;
}

uint32_t AbcReader::readU30()
{
    // Every byte is tested before it is read, so a number cut off by the end of the block
    // never reads past it.
    uint32_t result = 0;
    // The bounded reader moves m_position itself when it succeeds. The test for the start of the
    // block covers a cursor that was set rather than advanced.
    if (m_position < m_abcStart || !readBoundedU30(m_position, m_abcEnd, result))
        raiseAbcFault(kCorruptAbcError);
    return result;
}

double AbcReader::readDouble()
{
    // The distance is compared instead of adding 8 to the cursor, so no pointer beyond the end is
    // formed.
    if (m_position < m_abcStart || m_abcEnd - m_position < 8)
        raiseAbcFault(kCorruptAbcError);
    uint64_t bits = 0;
    // Going from the highest byte down builds the number from its low-byte-first form on any host.
    // The bytes 00 00 00 00 00 00 F0 3F give 0x3FF0000000000000, which is 1.0.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | m_position[i];
    m_position += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void AbcReader::checkCount(uint32_t count) const
{
    // Every entry takes at least one byte.
    if (static_cast<size_t>(m_abcEnd - m_position) < count)
        raiseAbcFault(kCorruptAbcError);
}

uint32_t AbcReader::checkStringIndex(uint32_t index) const
{
    // Entry 0 is refused because it stands for the absence of a string. Callers for which a name
    // is optional test for 0 first.
    if (index == 0 || index >= m_pool->stringCount())
        raiseAbcFault(kCpoolIndexRangeError, index, m_pool->stringCount());
    return index;
}

uint32_t AbcReader::checkMultinameIndex(uint32_t index) const
{
    // Unlike strings, index 0 passes: in return, parameter, slot and catch types it means that no
    // type is named.
    if (index >= m_pool->multinameCount())
        raiseAbcFault(kCpoolIndexRangeError, index, m_pool->multinameCount());
    return index;
}

uint32_t AbcReader::checkNamespaceIndex(uint32_t index) const
{
    if (index >= m_pool->namespaceCount())
        raiseAbcFault(kCpoolIndexRangeError, index, m_pool->namespaceCount());
    return index;
}

QualifiedName AbcReader::qualifiedName(uint32_t index) const
{
    if (index == 0 || index >= m_pool->multinameCount())
        raiseAbcFault(kCpoolIndexRangeError, index, m_pool->multinameCount());
    const MultinameConstant& m = m_pool->multinames[index];
    // A definition needs one definite name, so a plain qualified name is required. Builtin pools
    // may also use a name with a namespace set, provided the set isn't empty. Names completed at
    // run time and the attribute kinds are refused.
    bool qualified = m.kind == constkind::kQName;
    bool builtinSet = m_pool->isBuiltin() && m.kind == constkind::kMultiname;
    if (!(qualified || builtinSet) || m.nameIndex == 0 || (qualified && m.namespaceIndex == 0))
        raiseAbcFault(kCpoolEntryWrongTypeError, index);
    if (builtinSet && m_pool->namespaceSets[m.namespaceSetIndex].empty())
        raiseAbcFault(kIllegalNamespaceError);
    return m_pool->qualifiedNameAt(index);
}

MethodInfo* AbcReader::methodAt(uint32_t index) const
{
    if (index >= m_pool->methods.size())
        raiseAbcFault(kMethodInfoExceedsCountError, index, m_pool->methods.size());
    MethodInfo* method = m_pool->methods[index].get();
    if (!method)
        raiseAbcFault(kMethodInfoOrderError, index);
    return method;
}

Traits* AbcReader::typeName(uint32_t index) const
{
    return resolvePoolTypeName(m_pool, index, false);
}

void AbcReader::bindInitializer(MethodInfo* method, Traits* traits) const
{
    // bindTo fails when the method already belongs to a type, which catches two types sharing one
    // initializer. parseMethods stores the name index unchecked, so an index beyond the string
    // table falls back to entry 0 for the message.
    if (!method->bindTo(traits))
        raiseAbcFaultNamed(kAlreadyBoundError,
            std::string(m_pool->stringAt(method->nameIndex < m_pool->stringCount() ? method->nameIndex : 0)),
            method->declarer()->describe());
    traits->init = method;
}

void AbcReader::registerDefinition(Traits* traits, const QualifiedName& name, MethodInfo* script)
{
    DomainMgr& mgr = m_core->domainMgr();
    // Either argument may be null, and each is registered on its own. Types in a domain-wide
    // namespace are entered by name for the domain, others just for this pool; scripts take one
    // route whatever their namespace.
    if (traits) {
        if (isDomainWide(name.ns))
            mgr.addNamedTraits(m_pool, name, traits);
        else
            mgr.addPoolTraits(m_pool, name, traits);
    }
    if (script)
        mgr.addNamedScript(m_pool, name, script);
}

PoolObject* AbcReader::parse(int32_t apiVersion)
{
    // m_pool is a plain pointer into the object, and it stays valid when ownership moves to the
    // core further down.
    auto owned
        = std::make_unique<PoolObject>(m_core, m_abcStart, static_cast<size_t>(m_abcEnd - m_abcStart), apiVersion);
    m_pool = owned.get();
    m_pool->domain = m_domain;
    // This has to precede the sections, because qualifiedName and the test for extending Function
    // are more lenient for a builtin pool.
    if (m_binder && m_binder->hasNativeTables())
        m_pool->setBuiltin();
    if (m_binder)
        m_pool->descriptor = m_binder->descriptor();
    // The pool is the core's from now on, so that a fault leaves nothing behind that the
    // core does not know about.
    m_core->adoptPool(std::move(owned));

    // The order is that of the bytes and also of the dependencies: methods name types in the
    // constant pool, traits name methods and metadata, and scripts refer to classes.
    parseConstantPool();
    parseMethods();
    parseMetadata();
    parseInstances();
    // parseInstances may just have set objectType, so on the first block it is usually the missing
    // classType that makes this true. The lookup must fall between instances and classes: it
    // searches for the types just registered, and parseClasses uses classType as the base of every
    // class object.
    bool firstBlock = m_core->objectType == nullptr || m_core->classType == nullptr;
    if (firstBlock)
        resolveBuiltinTypes();
    parseClasses();
    parseScripts();
    parseBodies();
    return m_pool;
}

void AbcReader::parseConstantPool()
{
    // The count includes entry 0, which isn't stored in the block: a count of 5 is followed by
    // four numbers and gives five entries, while 0 and 1 are both followed by none. The other
    // constant tables count the same way.
    uint32_t count = readU30();
    checkCount(count);
    m_pool->ints.assign(1, 0);
    for (uint32_t i = 1; i < count; ++i)
        m_pool->ints.push_back(readS32());

    count = readU30();
    checkCount(count);
    m_pool->uints.assign(1, 0);
    for (uint32_t i = 1; i < count; ++i)
        m_pool->uints.push_back(readU30());

    count = readU30();
    checkCount(count);
    // Entry 0 is NaN here, where the integer tables have 0.
    m_pool->doubles.assign(1, __builtin_nan(""));
    for (uint32_t i = 1; i < count; ++i)
        m_pool->doubles.push_back(readDouble());

    count = readU30();
    checkCount(count);
    m_pool->strings.assign(1, { 0, 0 });
    for (uint32_t i = 1; i < count; ++i) {
        // Strings aren't copied. An entry holds the offset and length within the block, so the
        // block's bytes must outlive the pool's use of its strings.
        uint32_t length = readU30();
        // The string must end before the end of the block.
        if (length >= (1u << 30) || static_cast<size_t>(m_abcEnd - m_position) <= length) {
            // The pool already belongs to the core and outlives the fault, so the half-read table
            // is emptied first.
            m_pool->strings.clear();
            raiseAbcFault(kCorruptAbcError);
        }
        m_pool->strings.push_back({ static_cast<uint32_t>(offset()), length });
        m_position += length;
    }

    parseNamespaces();
    parseMultinames();
}

void AbcReader::parseNamespaces()
{
    uint32_t count = readU30();
    checkCount(count);
    m_pool->namespaces.assign(1, { constkind::kNamespace, 0 });
    for (uint32_t i = 1; i < count; ++i) {
        uint8_t kind = readByte();
        if (!constkind::isNamespaceKind(kind))
            raiseAbcFault(kCpoolEntryWrongTypeError, i);
        uint32_t name = readU30();
        // Name 0 is allowed and stands for a namespace without a name, so it bypasses the check
        // that would refuse it.
        if (name)
            checkStringIndex(name);
        m_pool->namespaces.push_back({ kind, name });
    }

    count = readU30();
    checkCount(count);
    m_pool->namespaceSets.assign(1, {});
    for (uint32_t i = 1; i < count; ++i) {
        uint32_t size = readU30();
        // Checking the size before reserving keeps a huge number in a short block from causing a
        // huge allocation. A size of 0 is accepted here, and qualifiedName refuses an empty set
        // where it needs a namespace.
        checkCount(size);
        std::vector<uint32_t> set;
        set.reserve(size);
        for (uint32_t j = 0; j < size; ++j) {
            uint32_t ns = readU30();
            // Index 0 would pass checkNamespaceIndex, but a member of a set has to be a real
            // namespace.
            if (ns == 0)
                raiseAbcFault(kIllegalNamespaceError);
            set.push_back(checkNamespaceIndex(ns));
        }
        m_pool->namespaceSets.push_back(std::move(set));
    }
}

void AbcReader::parseMultinames()
{
    uint32_t count = readU30();
    checkCount(count);
    m_pool->multinames.assign(1, {});
    m_pool->multinames.reserve(count);
    // Name 0 is let through, as it stands for any name; qualifiedName refuses it where a
    // definition needs a real one.
    auto readName = [&]() {
        uint32_t name = readU30();
        if (name && name >= m_pool->stringCount())
            raiseAbcFault(kCpoolIndexRangeError, name, m_pool->stringCount());
        return name;
    };
    auto readSet = [&]() {
        uint32_t set = readU30();
        // A set can't be left out, so 0 is an error here, unlike in readName.
        if (set == 0 || set >= m_pool->namespaceSets.size())
            raiseAbcFault(kCpoolIndexRangeError, set, m_pool->namespaceSets.size());
        return set;
    };
    for (uint32_t i = 1; i < count; ++i) {
        MultinameConstant m;
        // This offset counts from behind the four-byte version word, whereas the string and
        // metadata positions count from the start of the block.
        m.offset = static_cast<uint32_t>(offset() - 4);
        m.kind = readByte();
        switch (m.kind) {
        case constkind::kQName:
        case constkind::kQNameA:
            m.namespaceIndex = checkNamespaceIndex(readU30());
            m.nameIndex = readName();
            break;
        case constkind::kRtqName:
        case constkind::kRtqNameA:
            m.nameIndex = readName();
            break;
        // Both the namespace and the name come from the stack at run time, so no bytes follow the
        // kind.
        case constkind::kRtqNameL:
        case constkind::kRtqNameLA:
            break;
        case constkind::kMultiname:
        case constkind::kMultinameA:
            m.nameIndex = readName();
            m.namespaceSetIndex = readSet();
            break;
        case constkind::kMultinameL:
        case constkind::kMultinameLA:
            m.namespaceSetIndex = readSet();
            break;
        case constkind::kTypeName: {
            m.baseIndex = readU30();
            // The base may be an entry that comes later in the table, so it is compared with the
            // final count and not with the number of entries read so far.
            if (m.baseIndex == 0 || m.baseIndex >= count)
                raiseAbcFault(kCpoolIndexRangeError, m.baseIndex, count);
            // Exactly one type argument is supported; any other number is a fault.
            if (readU30() != 1)
                raiseAbcFault(kCorruptAbcError);
            m.parameterIndex = readU30();
            // Argument 0 is allowed and means that no type is named.
            if (m.parameterIndex >= count)
                raiseAbcFault(kCpoolIndexRangeError, m.parameterIndex, count);
            break;
        }
        default:
            raiseAbcFault(kCpoolEntryWrongTypeError, i);
        }
        m_pool->multinames.push_back(m);
    }
    // The check waits for the complete table, since type names can refer forward.
    checkTypeNames();
}

void AbcReader::checkTypeNames()
{
    const auto& multinames = m_pool->multinames;
    std::vector<bool> visited;
    for (uint32_t i = 1; i < multinames.size(); ++i) {
        if (multinames[i].kind != constkind::kTypeName)
            continue;
        // The base must be a simple name, so nesting can occur in the argument alone and a single
        // chain is left to follow.
        if (multinames[multinames[i].baseIndex].kind == constkind::kTypeName)
            raiseAbcFault(kCorruptAbcError);
        // Follow the parameters: a type name that is its own argument, directly or not, has
        // no end.
        visited.assign(multinames.size(), false);
        // The starting entry is marked too. If entry 5 has argument 7 and entry 7 has argument 5,
        // the walk marks 5 and 7, meets 5 again and faults. The marks are cleared for each start
        // because two type names may share an argument without forming a loop.
        visited[i] = true;
        for (uint32_t next = multinames[i].parameterIndex; next && multinames[next].kind == constkind::kTypeName;
             next = multinames[next].parameterIndex) {
            if (visited[next])
                raiseAbcFault(kCorruptAbcError);
            visited[next] = true;
        }
    }
}

void AbcReader::parseMethods()
{
    uint32_t count = readU30();
    // One byte must be left even when there are no methods, because the metadata count follows.
    if (static_cast<size_t>(m_abcEnd - m_position) < std::max<uint32_t>(count, 1))
        raiseAbcFault(kCorruptAbcError);
    // The table gets its full size with null entries, which methodAt reports as an order fault if
    // one is asked for too early.
    m_pool->methods.resize(count);
    if (m_core->keepsMethodNames)
        m_pool->methodNames.assign(count, 0);

    for (uint32_t i = 0; i < count; ++i) {
        uint32_t position = static_cast<uint32_t>(offset());
        uint32_t parameterCount = readU30();
        checkCount(parameterCount);
        uint32_t returnType = checkMultinameIndex(readU30());
        std::vector<uint32_t> parameterTypes(parameterCount);
        for (uint32_t& type : parameterTypes)
            type = checkMultinameIndex(readU30());
        uint32_t nameIndex = readU30();
        uint8_t abcFlags = readByte();

        // Native methods are bound to the binder's records; every other method with a
        // compiled body to its compiled entry.
        const NativeMethodRecord* nativeRecord = nullptr;
        // A native method has no bytecode to fall back on, so a missing record is a fault. When
        // only verifying, the record isn't needed and the pool is marked builtin instead.
        if (abcFlags & methodflag::kNative) {
            if (m_binder && i < m_binder->nativeMethodCount())
                nativeRecord = m_binder->nativeMethod(i);
            if (m_core->verifyOnly)
                m_pool->setBuiltin();
            else if (!nativeRecord)
                raiseAbcFault(kIllegalNativeMethodError);
        }
        CompiledMethodProc compiledEntry = nullptr;
        CompiledInvoker invoker = CompiledInvoker::None;
        CompiledCallThunk compiledThunk = nullptr;
        if (!nativeRecord && m_binder) {
            bool returnsNumber = false;
            // The return type is compared by name, since the block's own types aren't read yet.
            // While the core knows no Number type, as in a first block, the binder is told false.
            if (m_core->numberType && returnType) {
                const MultinameConstant& m = m_pool->multinames[returnType];
                returnsNumber = m.kind == constkind::kQName && m.nameIndex
                    && m_pool->qualifiedNameAt(returnType) == m_core->numberType->qualifiedName;
            }
            m_binder->lookupCompiledMethod(i, returnsNumber, compiledEntry, invoker, compiledThunk);
        }

        uint32_t optionalCount = (abcFlags & methodflag::kHasOptional) ? readU30() : 0;
        uint64_t flags = abcFlags;
        if (!(abcFlags & methodflag::kNative))
            flags |= methodflag::kAbcBody;
        auto method = std::make_unique<MethodInfo>(static_cast<int32_t>(i), m_pool, position, flags, nativeRecord);
        // Clearing kAbcBody makes parseBodies read past a body for this method without recording
        // it, and kNative keeps applyExecPolicy from giving it a threshold.
        if (compiledEntry) {
            method->clearFlag(methodflag::kAbcBody);
            method->setFlag(methodflag::kNative | methodflag::kCompiled);
            method->setCompiled(compiledEntry, invoker, compiledThunk);
            if (m_binder->needsArgumentsArray(i))
                method->setFlag(methodflag::kCompiledNeedsArguments);
        }
        method->returnTypeIndex = returnType;
        method->parameterTypeIndexes = std::move(parameterTypes);
        method->nameIndex = nameIndex;
        if (m_core->keepsMethodNames)
            m_pool->methodNames[i] = static_cast<int32_t>(nameIndex);

        if (abcFlags & methodflag::kHasOptional) {
            // A method that claims optional parameters must have at least one and no more than it
            // has parameters: with three parameters, 1 to 3 is accepted. The values are stored as
            // read, without a range check.
            if (optionalCount == 0 || optionalCount > parameterCount)
                raiseAbcFault(kCorruptAbcError);
            for (uint32_t j = 0; j < optionalCount; ++j) {
                uint32_t value = readU30();
                uint8_t kind = readByte();
                method->optionalValues.push_back({ value, kind });
            }
        }
        if (abcFlags & methodflag::kHasParamNames) {
            // Parameter names are read just to move the cursor past them.
            for (uint32_t j = 0; j < parameterCount; ++j)
                readU30();
        }
        m_pool->methods[i] = std::move(method);
    }
}

void AbcReader::parseMetadata()
{
    uint32_t count = readU30();
    checkCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The position lets applyExecPolicy come back and read the items. m_metadataNames grows in
        // step with it, so one index serves both.
        m_pool->metadataPositions.push_back(static_cast<uint32_t>(offset()));
        uint32_t name = checkStringIndex(readU30());
        m_metadataNames.push_back(m_pool->stringAt(name));
        uint32_t items = readU30();
        checkCount(items);
        // Each item takes two numbers, a key and a value. They are skipped here because most
        // metadata isn't used by the loader.
        for (uint32_t j = 0; j < items; ++j) {
            readU30();
            readU30();
        }
    }
}

void AbcReader::parseInstances()
{
    m_classCount = readU30();
    // The block gives the class count once. parseClasses reuses m_classCount, so with no classes
    // neither section reads anything more.
    if (m_classCount == 0)
        return;
    checkCount(m_classCount);
    // Null marks a class whose section hasn't been read; parseTraits relies on it to find class
    // traits that come too early.
    m_pool->classes.assign(m_classCount, nullptr);
    m_pool->instances.reserve(m_classCount);

    for (uint32_t i = 0; i < m_classCount; ++i) {
        uint32_t nameIndex = readU30();
        QualifiedName name = qualifiedName(nameIndex);
        Traits* base = typeName(readU30());
        if (base) {
            // Class can't be extended by any block, and Function just by a builtin one.
            bool restricted = base == m_core->classType || (base == m_core->functionType && !m_pool->isBuiltin());
            if (base->isFinal || restricted) {
                if (PrintWriter* out = m_core->verbose(LoaderCore::kVerboseParse)) {
                    std::string line = name.describe() + " can't extend final class " + base->describe() + "\n";
                    out->writeBytes(line.data(), line.size());
                }
                raiseAbcFaultNamed(kCannotExtendFinalClassError, name.describe());
            }
            if (base->isInterface())
                raiseAbcFaultNamed(kCannotExtendError, name.describe(), base->describe());
        }
        uint8_t flags = readByte();
        NamespaceKey protectedNs;
        bool hasProtected = false;
        if (flags & instanceflag::kProtectedNamespace) {
            uint32_t ns = readU30();
            checkNamespaceIndex(ns);
            // Namespace 0 passes the index check but leaves the type without a protected
            // namespace, even though the flag is set.
            if (ns) {
                protectedNs = m_pool->namespaceAt(ns);
                hasProtected = true;
            }
        }
        uint32_t interfaceCount = readU30();
        if (interfaceCount > 0x0FFFFFFF)
            raiseAbcFault(kCorruptAbcError);
        checkCount(interfaceCount);
        std::vector<Traits*> interfaces;
        for (uint32_t j = 0; j < interfaceCount; ++j) {
            uint32_t index = readU30();
            Traits* type = typeName(index);
            // Type index 0 yields no type, which is reported under the name "*".
            if (!type || !type->isInterface())
                raiseAbcFaultNamed(kCannotImplementError, name.describe(), type ? type->describe() : std::string("*"));
            interfaces.push_back(type);
        }
        MethodInfo* iinit = methodAt(readU30());

        uint16_t size = kPlainObjectSize;
        uint16_t slotOffset = 0;
        const NativeClassRecord* record = m_binder ? m_binder->nativeClass(i) : nullptr;
        if (record && record->instanceSize) {
            size = record->instanceSize;
            slotOffset = record->instanceSlotOffset;
        } else {
            // Without a native record the object must still have room for the native part of its
            // ancestors. The nearest ancestor larger than a plain object decides: with a base of
            // 48 bytes the size is 48, and with none above 32 it stays 32.
            for (Traits* t = base; t; t = t->base()) {
                if (t->nativeSize() > kPlainObjectSize) {
                    size = t->nativeSize();
                    break;
                }
            }
        }
        TraitsKind kind = (flags & instanceflag::kInterface) ? TraitsKind::Interface : TraitsKind::Instance;
        // The name and flags are filled in afterwards, because the record's traits come last in
        // the bytes and the Traits object is made in parseTraits.
        Traits* traits = parseTraits(base, kind, size, slotOffset, nullptr);
        traits->qualifiedName = name;
        traits->protectedNamespaceKey = protectedNs;
        traits->hasProtectedNamespace = hasProtected;
        traits->isFinal = (flags & instanceflag::kFinal) != 0;
        traits->interfaces = std::move(interfaces);
        // The block marks the sealed types, so a type is dynamic when the flag is absent.
        if (!(flags & instanceflag::kSealed))
            traits->addFlags(traitsflag::kDynamic);
        // The first type without a base becomes the root object type, and later ones leave it
        // alone.
        if (!base && !m_core->objectType)
            m_core->objectType = traits;
        bindInitializer(iinit, traits);
        m_pool->instances.push_back(traits);
        // Registering at once lets the following instances name this one as their base or
        // interface.
        registerDefinition(traits, name, nullptr);
    }
}

void AbcReader::resolveBuiltinTypes()
{
    DomainMgr& mgr = m_core->domainMgr();
    auto find = [&](std::string_view name) { return mgr.findTraits(m_pool, { name, {} }, LookupCaching::None); };
    // A type the core already has is kept, so this can run again when just some were missing.
    if (!m_core->classType)
        m_core->classType = find("Class");
    if (!m_core->functionType)
        m_core->functionType = find("Function");
    if (!m_core->numberType)
        m_core->numberType = find("Number");
    // The builtin numbers by which slots, defaults and conversions know these types.
    static const struct {
        const char* name;
        uint8_t type;
    } builtins[] = {
        { "Array", BUILTIN_array },
        { "Boolean", BUILTIN_boolean },
        { "Class", BUILTIN_class },
        { "Date", BUILTIN_date },
        { "Error", BUILTIN_error },
        { "Function", BUILTIN_function },
        { "int", BUILTIN_int },
        { "Math", BUILTIN_math },
        { "MethodClosure", BUILTIN_methodClosure },
        { "Namespace", BUILTIN_namespace },
        { "Number", BUILTIN_number },
        { "Object", BUILTIN_object },
        { "QName", BUILTIN_qName },
        { "RegExp", BUILTIN_regexp },
        { "String", BUILTIN_string },
        { "uint", BUILTIN_uint },
        { "XMLList", BUILTIN_xmlList },
        { "XML", BUILTIN_xml },
    };
    for (const auto& builtin : builtins) {
        // The lookup may find a type of another pool. That one is left as it is, and names that
        // aren't found are passed over.
        if (Traits* traits = find(builtin.name); traits && traits->pool() == m_pool)
            traits->setBuiltinType(builtin.type);
    }
}

void AbcReader::parseClasses()
{
    for (uint32_t i = 0; i < m_classCount; ++i) {
        MethodInfo* cinit = methodAt(readU30());
        Traits* instance = m_pool->instances[i];
        // Slots of a class object start right behind its fixed part of 64 bytes unless a native
        // record gives its own layout.
        uint16_t size = kClassObjectSize;
        uint16_t slotOffset = kClassObjectSize;
        const NativeClassRecord* record = m_binder ? m_binder->nativeClass(i) : nullptr;
        if (record && record->classSize) {
            size = record->classSize;
            slotOffset = record->classSlotOffset;
        }
        Traits* traits = parseTraits(m_core->classType, TraitsKind::Class, size, slotOffset, nullptr);
        // The joined string is a temporary, so the pool keeps it for the name to refer to. A class
        // Point gets class traits named "Point$" in the same namespace.
        traits->qualifiedName
            = { m_pool->keepName(std::string(instance->qualifiedName.name) + "$"), instance->qualifiedName.ns };
        traits->protectedNamespaceKey = instance->protectedNamespaceKey;
        traits->hasProtectedNamespace = instance->hasProtectedNamespace;
        traits->isFinal = true;
        traits->setInstanceTraits(instance);
        if (record) {
            if (record->classFlag)
                traits->addFlags(traitsflag::kClassFlag);
            if (record->restrictInheritance)
                instance->addFlags(traitsflag::kRestrictInheritance);
            if (record->instanceFlag)
                instance->addFlags(traitsflag::kInstanceFlag);
            traits->createClassClosure = record->createClassClosure;
        }
        bindInitializer(cinit, traits);
        cinit->setFlag(methodflag::kInitializer);
        traits->addFlags(traitsflag::kDynamic);
        // The entry is filled after the class's own traits are read. A class trait that refers to
        // its own class or a later one is therefore refused as out of order.
        m_pool->classes[i] = traits;
    }
}

void AbcReader::parseScripts()
{
    uint32_t count = readU30();
    if (count == 0)
        return;
    checkCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        MethodInfo* init = methodAt(readU30());
        // This is tested before parseTraits, which registers the script's names under this
        // initializer; a script that is refused here defines nothing.
        if (init->declarer())
            raiseAbcFaultNamed(kAlreadyBoundError,
                std::string(m_pool->stringAt(init->nameIndex < m_pool->stringCount() ? init->nameIndex : 0)),
                init->declarer()->describe());
        // Passing the initializer is what makes each trait name lead to this script.
        Traits* traits = parseTraits(m_core->objectType, TraitsKind::Script, kPlainObjectSize, kPlainObjectSize, init);
        traits->qualifiedName = { "global", {} };
        traits->isFinal = true;
        traits->addFlags(traitsflag::kDynamic);
        bindInitializer(init, traits);
        init->setFlag(methodflag::kInitializer);
        m_pool->scripts.push_back(traits);
    }
}

void AbcReader::parseBodies()
{
    uint32_t count = readU30();
    checkCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        MethodInfo* method = methodAt(readU30());
        // The position is taken before the stack and scope limits, so whoever decodes the body
        // later begins with those numbers.
        uint32_t bodyPosition = static_cast<uint32_t>(offset());
        readU30(); // max_stack
        readU30(); // local_count
        readU30(); // init_scope_depth
        readU30(); // max_scope_depth
        uint32_t codeLength = readU30();
        // The code must end before the block does, because the exception count follows it.
        if (m_position < m_abcStart || static_cast<size_t>(m_abcEnd - m_position) <= codeLength)
            raiseAbcFault(kCorruptAbcError);
        m_position += codeLength;

        uint32_t exceptionCount = readU30();
        checkCount(exceptionCount);
        if (exceptionCount)
            method->setFlag(methodflag::kHasExceptions);
        for (uint32_t j = 0; j < exceptionCount; ++j) {
            readU30(); // from
            readU30(); // to
            readU30(); // target
            checkMultinameIndex(readU30());
            // Blocks of this one version have no variable name in their exception entries, and
            // reading one would put everything after it out of step.
            if (m_version != kAbcVersion46_15) {
                uint32_t name = readU30();
                if (name)
                    checkMultinameIndex(name);
            }
        }

        // Natively or compiled implemented methods may have a body in the block, which is read
        // past. For the others, an interface method or a second body is a fault, tested before the
        // position is stored.
        if (method->hasFlag(methodflag::kAbcBody)) {
            if (method->declarer() && method->declarer()->isInterface())
                raiseAbcFaultNamed(kIllegalInterfaceMethodBodyError,
                    std::string(m_pool->stringAt(method->nameIndex < m_pool->stringCount() ? method->nameIndex : 0)));
            if (method->hasBody())
                raiseAbcFaultNamed(kDuplicateMethodBodyError,
                    std::string(m_pool->stringAt(method->nameIndex < m_pool->stringCount() ? method->nameIndex : 0)));
            method->bodyPosition = bodyPosition;
        }

        const uint8_t* traitsStart = m_position;
        // The count is read ahead and the cursor put back, since parseTraits expects to read the
        // count itself. The other branch reads it again to step over the zero.
        uint32_t traitCount = readU30();
        m_position = traitsStart;
        // A method flagged as needing an activation gets the type even when it has no traits.
        if (traitCount > 0 || method->hasFlag(methodflag::kNeedActivation)) {
            Traits* activation
                = parseTraits(nullptr, TraitsKind::Activation, kPlainObjectSize, kPlainObjectSize, nullptr);
            activation->qualifiedName = { m_core->keepsMethodNames
                    ? m_pool->stringAt(method->nameIndex < m_pool->stringCount() ? method->nameIndex : 0)
                    : "",
                {} };
            method->activationTraits = activation;
        } else {
            readU30();
        }
    }
}

void AbcReader::applyExecPolicy(uint32_t metadataIndex, MethodInfo* method)
{
    // The metadata lies far behind the cursor, so the place among the traits is saved and restored
    // at the end. Without that, parseTraits would carry on inside the metadata section.
    const uint8_t* resume = m_position;
    m_position = m_abcStart + m_pool->metadataPositions[metadataIndex];
    readU30(); // name
    // The item keys come first, then the item values in the same order.
    uint32_t items = readU30();
    const uint8_t* keys = m_position;
    for (uint32_t i = 0; i < items; ++i)
        readU30();
    const uint8_t* values = m_position;
    // Two cursors advance in turn over the bytes K1 K2 V1 V2, so the first round pairs K1 with V1
    // and the second K2 with V2.
    for (uint32_t i = 0; i < items; ++i) {
        m_position = keys;
        uint32_t key = readU30();
        keys = m_position;
        m_position = values;
        uint32_t value = readU30();
        values = m_position;
        if (key >= m_pool->stringCount() || value >= m_pool->stringCount())
            raiseAbcFault(kCorruptAbcError);
        if (m_pool->stringAt(key) != "OSR")
            continue;
        int32_t threshold;
        // A threshold that isn't a number is a fault even when the setting below wouldn't be
        // applied.
        if (!parseDecimalInt(m_pool->stringAt(value), threshold))
            raiseAbcFault(kCorruptAbcError);
        if (m_core->osrEnabled && !method->hasFlag(methodflag::kNative))
            method->osrThreshold = threshold;
    }
    m_position = resume;
}

Traits* AbcReader::parseTraits(
    Traits* base, TraitsKind kind, uint16_t nativeSize, uint16_t slotOffset, MethodInfo* script)
{
    uint32_t count = readU30();
    checkCount(count);
    // The type's name isn't known here yet, so the message uses the general word.
    if (base && kind == TraitsKind::Interface)
        raiseAbcFaultNamed(kCannotExtendError, "interface", base->describe());
    // The pool owns the type before its traits are read, so a fault halfway through leaves no
    // loose object.
    Traits* traits = m_pool->newTraits(std::make_unique<Traits>(m_pool, base, kind, nativeSize, slotOffset));
    std::vector<MethodInfo*> methods;
    traits->traits.reserve(count);

    for (uint32_t i = 0; i < count; ++i) {
        TraitRecord trait {};
        trait.nameIndex = readU30();
        trait.name = qualifiedName(trait.nameIndex);
        uint8_t kindByte = readByte();
        // One byte holds both parts: 0x41 gives kind 1 and attributes 4.
        uint8_t traitKind = kindByte & 0x0F;
        trait.attributes = kindByte >> 4;
        switch (traitKind) {
        case uint8_t(TraitKind::Slot):
        case uint8_t(TraitKind::Const):
            trait.kind = static_cast<TraitKind>(traitKind);
            trait.slotId = readU30();
            trait.typeIndex = checkMultinameIndex(readU30());
            trait.valueIndex = readU30();
            // The kind byte is present just when there is a value. Reading it for index 0 would
            // take a byte of the next field.
            if (trait.valueIndex)
                trait.valueKind = readByte();
            break;
        case uint8_t(TraitKind::Method):
        case uint8_t(TraitKind::Getter):
        case uint8_t(TraitKind::Setter):
            trait.kind = static_cast<TraitKind>(traitKind);
            readU30(); // dispatch id: assigned by the loader, not taken from the block
            trait.method = methodAt(readU30());
            break;
        case uint8_t(TraitKind::Class): {
            trait.kind = TraitKind::Class;
            trait.slotId = readU30();
            trait.classIndex = readU30();
            if (trait.classIndex >= m_classCount)
                raiseAbcFault(kClassInfoExceedsCountError, trait.classIndex, m_classCount);
            // While instances are parsed every entry is still null, so a class trait inside an
            // instance ends here.
            if (!m_pool->classes[trait.classIndex])
                raiseAbcFault(kClassInfoOrderError, trait.classIndex);
            break;
        }
        default:
            raiseAbcFault(kUnsupportedTraitsKindError, traitKind);
        }

        bool needsDxns = false;
        if (trait.attributes & traitattr::kMetadata) {
            uint32_t metadataCount = readU30();
            checkCount(metadataCount);
            for (uint32_t j = 0; j < metadataCount; ++j) {
                uint32_t index = readU30();
                // The index is checked against the names read by parseMetadata, which also makes
                // it valid for metadataPositions in applyExecPolicy.
                if (index >= m_metadataNames.size())
                    raiseAbcFault(kCorruptAbcError);
                trait.metadata.push_back(index);
                if (m_metadataNames[index] == "NeedsDxns")
                    needsDxns = true;
                // The policy takes effect on method traits; on slots and classes it is stored as
                // plain metadata.
                if (m_metadataNames[index] == "ExecPolicy" && trait.method)
                    applyExecPolicy(index, trait.method);
            }
        }

        if (MethodInfo* method = trait.method) {
            // The sign tells the two kinds of index apart: parseMethods stored a positive string
            // index, and a method that is a trait gets its multiname index negated.
            if (m_core->keepsMethodNames)
                m_pool->methodNames[method->methodIndex()] = -static_cast<int32_t>(trait.nameIndex);
            if (trait.kind == TraitKind::Getter)
                method->setFlag(methodflag::kIsGetter);
            if (trait.kind == TraitKind::Setter)
                method->setFlag(methodflag::kIsSetter);
            // Methods of a script count as final even without the attribute.
            if ((trait.attributes & traitattr::kFinal) || kind == TraitsKind::Script)
                method->setFlag(methodflag::kFinal);
            if (trait.attributes & traitattr::kOverride)
                method->setFlag(methodflag::kOverride);
            if (needsDxns)
                method->setFlag(methodflag::kNeedsDxns);
            methods.push_back(method);
        }

        // A script's traits are the definitions others can look up, so each name leads to the
        // script that sets it up. A class trait also registers its instance type under the trait's
        // name.
        if (kind == TraitsKind::Script) {
            registerDefinition(nullptr, trait.name, script);
            if (trait.kind == TraitKind::Class)
                registerDefinition(m_pool->instances[trait.classIndex], trait.name, nullptr);
        }
        traits->traits.push_back(std::move(trait));
    }

    // Binding waits until all traits are read, so a fault among them leaves no method bound to an
    // incomplete type. A method listed twice, or already held by another type, fails to bind and
    // is a fault.
    for (MethodInfo* method : methods) {
        if (!method->bindTo(traits))
            raiseAbcFault(kCorruptAbcError);
    }
    return traits;
}

} // namespace pondrak
