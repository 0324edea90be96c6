#include "LoaderFixture.h"

#include "vm/core/Toplevel.h"
#include "vm/exec/execution/InterfaceMethodTable.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/AbcReader.h"
#include "vm/core/VTable.h"
#include "vm/exec/types/VTableResolution.h"

#include <functional>
#include <map>

namespace pondrak::test {
namespace {

// Each block is the base block with one fault (tests/data/make_blocks.py) and the error the
// loader reports for it.
struct FaultCase {
    const char* block;
    int32_t errorId;
    const char* name = nullptr; // What the message names first, where it names something.
};

const FaultCase faultCases[] = {
    { "BadVersion", 1042 },
    { "NamespaceIndexRange", 1032 },
    { "StringIndexRange", 1032 },
    { "NameNotQualified", 1033 },
    { "NamespaceSetZero", 1080 },
    { "TypeNameTwoParameters", 1107 },
    { "TypeNameOfTypeName", 1107 },
    { "TypeNameCycle", 1107 },
    { "OptionalCountZero", 1107 },
    { "OptionalCountAboveParameters", 1107 },
    { "MethodIndexRange", 1027 },
    { "NativeMethod", 1079 },
    { "TraitKindFunction", 1045 },
    { "ClassIndexRange", 1060 },
    { "ClassBeforeDefinition", 1059 },
    { "InitializerBoundTwice", 1071, "Shape" },
    { "ClassInitializerIsConstructor", 1071, "Circle" },
    { "ScriptInitializerBound", 1071, "Circle$cinit" },
    { "DuplicateBody", 1121, "Circle$cinit" },
    { "InterfaceMethodBody", 1122, "area" },
    { "ExtendFinalClass", 1103, "Circle" },
    { "ExtendInterface", 1110, "Circle" },
    { "ImplementClass", 1111, "Shape" },
    { "BaseNotFound", 1014, "move" },
    { "VoidBase", 1022 },
    { "ParameterTypeNotFound", 1014, "move" },
    { "VoidParameter", 1022 },
    { "NoScripts", 1047 },
    { "ExecPolicyNotInteger", 1107 },
    { "DefaultTrueForNumber", 1102, "Number" },
    { "DefaultStringForNumberSlot", 1102, "Number" },
    { "DefaultIndexRange", 1032 },
    { "DefaultOfUnknownKind", 1102, "Number" },
    { "OverrideWithoutAttribute", 1053, "area" },
    { "OverrideOfNothing", 1053, "Object" },
    { "OverrideFinal", 1053, "locked()" },
    { "OverrideReturnType", 1053, "area" },
    { "OverrideParameterType", 1053, "move" },
    { "OverrideParameterCount", 1053, "move" },
    { "MethodOverGetter", 1053, "label" },
    { "GetterOverrideWithoutAttribute", 1053, "label" },
    { "SlotOverBaseSlot", 1053, "x" },
    { "TwoSlotsOneName", 1107 },
    { "MethodNamedLikeItsSlot", 1107 },
    { "SlotIdBeyondTraits", 1107 },
    { "SlotInInterface", 1057, "IShape" },
    { "InterfaceNotImplemented", 1053, "IShape::area" },
    { "InterfaceGetterMissing", 1053, "IShape::label" },
};

TEST(BlockFaults, EachFaultyBlockGivesItsError)
{
    uint8_t tag = 1;
    for (const FaultCase& c : faultCases) {
        auto block = makeTestBlock(c.block, tag++);
        LoaderCore core;
        AbcLoadResult result = loadThroughStub(core, *block, core.builtinDomain());
        ASSERT_TRUE(result.fault.has_value()) << c.block;
        EXPECT_EQ(result.fault->errorId, c.errorId) << c.block;
        if (c.name) {
            EXPECT_EQ(result.fault->name, c.name) << c.block;
        }
    }
}

TEST(BlockFaults, BaseBlockLoadsCleanly)
{
    // Also with a trait whose kind byte has the bit that names nothing, which the tools print
    // and assemble as attrs=8.
    for (const char* name : { "Base", "UnnamedTraitAttribute" }) {
        auto block = makeTestBlock(name, 1);
        LoaderCore core;
        AbcLoadResult result = loadThroughStub(core, *block, core.builtinDomain());
        ASSERT_FALSE(result.fault.has_value()) << name << " " << result.fault->errorId;
        ASSERT_NE(result.pool, nullptr) << name;
    }
}

TEST(BlockFaults, VersionErrorNamesMajorAndMinor)
{
    auto block = makeTestBlock("BadVersion", 1);
    LoaderCore core;
    AbcLoadResult result = loadThroughStub(core, *block, core.builtinDomain());
    ASSERT_TRUE(result.fault.has_value());
    EXPECT_EQ(result.fault->first, 45);
    EXPECT_EQ(result.fault->second, 16);
}

TEST(BlockFaults, FaultsReadAsTheirMessages)
{
    struct Case {
        AbcFault fault;
        const char* text;
    };
    const Case cases[] = {
        { { 1032, 9, 3, {}, {} }, "VerifyError: Error #1032: Cpool index 9 is out of range 3." },
        { { 1042, 45, 16, {}, {} }, "VerifyError: Error #1042: Not an ABC file.  major_version=45 minor_version=16." },
        { { 1053, 0, 0, "area", "Circle" }, "VerifyError: Error #1053: Illegal override of area in Circle." },
        { { 1008, 0, 0, "Shape", {} },
            "ReferenceError: Error #1008: Shape is ambiguous; Found more than one matching binding." },
        { { 1107, 0, 0, {}, {} }, "VerifyError: Error #1107: The ABC data is corrupt, attempt to read out of bounds." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fault.describe(), c.text);
}

// Every block cut short is refused as out of bounds, and no read goes past the cut: each
// prefix lies in a buffer of exactly its own length.
TEST(BlockFaults, EveryTruncationIsOutOfBounds)
{
    std::vector<uint8_t> whole = readBlockFile("Base.abc");
    ASSERT_GT(whole.size(), 100u);
    for (size_t length = 0; length < whole.size(); ++length) {
        auto prefix = std::make_unique<uint8_t[]>(length ? length : 1);
        std::copy(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length), prefix.get());
        CompiledAbcDescriptor descriptor {};
        LoaderCore core;
        CompiledAbcBinder binder(&core, nullptr, &descriptor, 0, 0);
        AbcLoadResult result = parseAbcBlock(&core, prefix.get(), length, core.builtinDomain(), &binder, 0);
        ASSERT_TRUE(result.fault.has_value()) << length;
        EXPECT_EQ(result.fault->errorId, 1107) << length;
    }
}

// Hand-made blocks for the bounds that a listing cannot express.
TEST(BlockFaults, RawBoundsAndVersions)
{
    struct RawCase {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t errorId;
    };
    const std::vector<uint8_t> header = { 0x10, 0x00, 0x2E, 0x00 };
    auto block = [&](std::vector<uint8_t> body) {
        std::vector<uint8_t> bytes = header;
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    };
    const RawCase cases[] = {
        { "three bytes", { 0x10, 0x00, 0x2E }, 1107 },
        { "unknown version", { 0x10, 0x00, 0x2F, 0x00 }, 1042 },
        { "version 46.15", { 0x0F, 0x00, 0x2E, 0x00 }, 1042 },
        // A string whose bytes end at the last byte of the block.
        { "string to the end", block({ 0, 0, 0, 2, 3, 'a', 'b', 'c' }), 1107 },
        { "string length past the end", block({ 0, 0, 0, 2, 0x7F, 'a' }), 1107 },
        // A count larger than the bytes left.
        { "int count too large", block({ 0x90, 0x4E }), 1107 },
        // A double cut short.
        { "double cut short", block({ 0, 0, 2, 1, 2, 3, 4, 5, 6, 7 }), 1107 },
        // A variable-length number that never ends.
        { "endless number", block({ 0xFF, 0xFF }), 1107 },
        // A namespace kind that is no namespace.
        { "namespace of kind 7", block({ 0, 0, 0, 0, 2, 0x07, 0 }), 1033 },
    };
    for (const RawCase& c : cases) {
        CompiledAbcDescriptor descriptor {};
        LoaderCore core;
        CompiledAbcBinder binder(&core, nullptr, &descriptor, 0, 0);
        AbcLoadResult result = parseAbcBlock(&core, c.bytes.data(), c.bytes.size(), core.builtinDomain(), &binder, 0);
        ASSERT_TRUE(result.fault.has_value()) << c.what;
        EXPECT_EQ(result.fault->errorId, c.errorId) << c.what;
    }
}

} // namespace
} // namespace pondrak::test

namespace pondrak::test {
namespace {

class ThrowingToplevel : public Toplevel {
public:
    ThrowingToplevel()
        : Toplevel(nullptr)
    {
    }
    [[noreturn]] void throwErrorOfClass(BuiltinClassId, int32_t errorId, String*, String*, String*) override
    {
        throw errorId;
    }
};

// Builds the dispatch tables of a loaded block's classes and asks each for every method of
// every interface it implements.
void exerciseDispatch(LoaderCore& core, PoolObject* pool)
{
    ThrowingToplevel toplevel;
    AbcEnv abcEnv(pool, nullptr);
    std::map<Traits*, std::unique_ptr<VTable>> tables;
    std::function<VTable*(Traits*)> tableOf = [&](Traits* type) -> VTable* {
        if (!type)
            return nullptr;
        if (auto it = tables.find(type); it != tables.end())
            return it->second.get();
        VTable* base = tableOf(type->base());
        auto table = std::make_unique<VTable>(type, base, &toplevel);
        resolveVTable(table.get(), &abcEnv);
        return (tables[type] = std::move(table)).get();
    };
    for (Traits* type : pool->instances) {
        if (type->isInterface())
            continue;
        VTable* table = tableOf(type);
        for (Traits* itf : type->allInterfaces()) {
            for (const TraitRecord& trait : itf->traits) {
                try {
                    if (trait.method)
                        lookupImtMethod(table, trait.method);
                } catch (int) {
                }
            }
        }
    }
}

// Every single-byte change of a block either loads or is refused with an error; none reads
// outside the block or stops the process. Each changed block lies in a buffer of exactly its
// own length. The dispatch block is loaded over a sound base block, and what loads gets its
// dispatch tables and answers interface calls.
TEST(BlockFaults, SingleByteChangesLoadOrFailCleanly)
{
    std::vector<uint8_t> base = readBlockFile("Base.abc");
    std::vector<uint8_t> dispatch = readBlockFile("Dispatch.abc");
    const uint8_t replacements[] = { 0x00, 0x01, 0x7F, 0x80, 0xFF };
    int refused = 0;
    for (const std::vector<uint8_t>* whole : { &base, &dispatch }) {
        bool overBase = whole == &dispatch;
        for (size_t position = 4; position < whole->size(); ++position) {
            for (uint8_t replacement : replacements) {
                if ((*whole)[position] == replacement)
                    continue;
                auto bytes = std::make_unique<uint8_t[]>(whole->size());
                std::copy(whole->begin(), whole->end(), bytes.get());
                bytes[position] = replacement;
                CompiledAbcDescriptor baseDescriptor {};
                CompiledAbcDescriptor descriptor {};
                LoaderCore core;
                if (overBase) {
                    CompiledAbcBinder baseBinder(&core, nullptr, &baseDescriptor, 0, 0);
                    ASSERT_FALSE(
                        parseAbcBlock(&core, base.data(), base.size(), core.builtinDomain(), &baseBinder, 0).fault);
                }
                CompiledAbcBinder binder(&core, nullptr, &descriptor, 0, 0);
                AbcLoadResult result
                    = parseAbcBlock(&core, bytes.get(), whole->size(), core.builtinDomain(), &binder, 0);
                if (!result.fault)
                    result.fault = resolveBlockTypes(result.pool);
                if (result.fault) {
                    ++refused;
                    EXPECT_GT(result.fault->errorId, 1000) << position;
                    continue;
                }
                exerciseDispatch(core, result.pool);
            }
        }
    }
    EXPECT_GT(refused, 0);
}

} // namespace
} // namespace pondrak::test
