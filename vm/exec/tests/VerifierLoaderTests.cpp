// The verifier over a block that the loader parsed and resolved: early binding against the
// loaded types.

#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/tests/LoaderFixture.h"
#include "vm/exec/tests/VerifierTestEnvironment.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/exec/verifier/PoolVerifierEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pondrak::test {
namespace {

// Each test loads the block afresh, verifies a method picked by name and looks through the
// instructions the RecordingWriter kept.
class VerifierOverLoadedBlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Held in a member so that the bytes live as long as the pool parsed from them.
        m_bytes = readBlockFile("VerifyBinding.abc");
        // The empty descriptor supplies no compiled code, which verification does not need.
        CompiledAbcBinder binder(&m_core, nullptr, &m_descriptor, 0, 0);
        AbcLoadResult result
            = parseAbcBlock(&m_core, m_bytes.data(), m_bytes.size(), m_core.builtinDomain(), &binder, 0);
        // The streamed part is evaluated only when the assertion fails, so an absent fault is
        // never read.
        ASSERT_FALSE(result.fault.has_value()) << result.fault->errorId;
        m_pool = result.pool;
        // Parsing alone is not enough: slots and methods need resolved types before accesses to
        // them can be bound early.
        ASSERT_FALSE(resolveBlockTypes(m_pool).has_value());
        ASSERT_FALSE(m_pool->scripts.empty());
        // Scope entries are type pointers stored as integers; the only outer entry is the type of
        // the first script's global.
        m_outer[0] = reinterpret_cast<uintptr_t>(m_pool->scripts[0]);
    }

    MethodInfo* method(const char* name) const
    {
        // Skips empty entries and methods without a body, which cannot be verified. The first
        // match wins, so names in the block should be distinct.
        for (const auto& m : m_pool->methods) {
            if (m && m->hasBody() && m_pool->stringAt(m->nameIndex) == name)
                return m.get();
        }
        // Marks the test as failed but does not stop it; the caller still gets a null pointer.
        ADD_FAILURE() << name;
        return nullptr;
    }

    // Compares the local name only, ignoring the namespace, and gives null when nothing matches.
    Traits* type(const char* name) const
    {
        for (Traits* instance : m_pool->instances) {
            if (instance->qualifiedName.name == name)
                return instance;
        }
        return nullptr;
    }

    // Verifies a method of Point inside the global scope.
    std::optional<AbcFault> verify(const char* name, RecordingWriter& writer, AbcEnv* abcEnv = nullptr)
    {
        MethodInfo* m = method(name);
        // The current and the full size are both 1, so the method starts with just the global in
        // scope.
        VerifierScopeChain scope { 1, 1, m->declarer(), m_outer };
        // The result is empty when the body is accepted. Without an AbcEnv, forms that need a
        // method environment are refused.
        return verifyLoadedMethod(m, &scope, m_scopes, &writer, abcEnv);
    }

    CompiledAbcDescriptor m_descriptor {};
    LoaderCore m_core;
    std::vector<uint8_t> m_bytes;
    PoolObject* m_pool { nullptr };
    uintptr_t m_outer[1] {};
    ScopeChainStore m_scopes;
};

// Gives the first entry with this opcode, or null. The pointer leads into the writer's vector, so
// it holds only until the writer records more.
const Emitted* find(const RecordingWriter& writer, uint8_t opcode)
{
    for (const Emitted& e : writer.seen) {
        if (e.opcode == opcode)
            return &e;
    }
    return nullptr;
}

// Each method's access is written in its early-bound form, or stays a lookup by name.
TEST_F(VerifierOverLoadedBlock, AccessesOfKnownReceiversBindEarly)
{
    struct Case {
        const char* method;
        uint8_t written;
        uint8_t notWritten;
    };
    // Getting and setting x differ only in the slot opcode, while lateBound shows the reverse: the
    // named form must be there and the slot form must not.
    static const Case cases[] = {
        { "getX", OP_getslot, OP_getproperty },
        { "setX", OP_setslot, OP_setproperty },
        { "lateBound", OP_getproperty, OP_getslot },
        // A constant is written by slot only inside its class's initializer.
        { "Point", OP_setslot, OP_initproperty },
        { "initElsewhere", OP_initproperty, OP_setslot },
        { "callGetX", OP_callmethod, OP_callproperty },
        // One argument too many for getX: the call stays late bound.
        { "callGetXWithArgument", OP_callproperty, OP_callmethod },
    };
    for (const Case& c : cases) {
        // A fresh writer for each method keeps one method's opcodes from satisfying the checks of
        // another.
        RecordingWriter writer;
        ASSERT_FALSE(verify(c.method, writer).has_value()) << c.method;
        EXPECT_NE(find(writer, c.written), nullptr) << c.method;
        // The early form could be written beside the late one, so its presence alone would not
        // prove a replacement.
        EXPECT_EQ(find(writer, c.notWritten), nullptr) << c.method;
    }
}

TEST_F(VerifierOverLoadedBlock, EarlyBoundFormsCarryTheirTypes)
{
    RecordingWriter get;
    ASSERT_FALSE(verify("getX", get).has_value());
    ASSERT_NE(find(get, OP_getslot), nullptr);
    // The type that reaches the writer is the slot's declared type.
    EXPECT_EQ(find(get, OP_getslot)->type, type("int"));

    RecordingWriter call;
    ASSERT_FALSE(verify("callGetX", call).has_value());
    const Emitted* bound = find(call, OP_callmethod);
    ASSERT_NE(bound, nullptr);
    // Early binding picks the very MethodInfo of the pool, so comparing pointers is enough.
    EXPECT_EQ(bound->method, method("getX"));
    EXPECT_EQ(bound->type, type("int"));
}

TEST_F(VerifierOverLoadedBlock, GlobalClassesAreFoundByDefinition)
{
    RecordingWriter writer;
    ASSERT_FALSE(verify("makePoint", writer).has_value());
    const Emitted* definition = find(writer, OP_finddef);
    ASSERT_NE(definition, nullptr);
    // The definition is found in a script, and the instruction carries that script's type rather
    // than the type of Point.
    EXPECT_EQ(definition->type, m_pool->scripts[0]);
    const Emitted* construct = find(writer, OP_constructprop);
    ASSERT_NE(construct, nullptr);
    ASSERT_NE(construct->type, nullptr);
    // The instruction carries the class type, one step away from the instance type that it
    // constructs.
    EXPECT_EQ(construct->type->instanceTraits(), type("Point"));
}

// An accessor is called by name; its types reach the writers: the getter's result, the setter's
// parameter as the coercion of the value.
TEST_F(VerifierOverLoadedBlock, AccessorsGiveTheirTypes)
{
    RecordingWriter read;
    ASSERT_FALSE(verify("readSize", read).has_value());
    const Emitted* get = find(read, OP_getproperty);
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->type, type("int"));
    // A getter has to run code, so its access must not turn into a slot read.
    EXPECT_EQ(find(read, OP_getslot), nullptr);

    RecordingWriter write;
    ASSERT_FALSE(verify("writeSize", write).has_value());
    EXPECT_NE(find(write, OP_setproperty), nullptr);
    // The coercion goes to emitCoerce and is kept in a list apart from the instructions, so the
    // int is looked for there.
    EXPECT_NE(std::find(write.coercions.begin(), write.coercions.end(), type("int")), write.coercions.end());
}

// A static call needs the callee's method environment, which the prepared block provides.
TEST_F(VerifierOverLoadedBlock, StaticCallsNeedTheCalleesEnvironment)
{
    // With no AbcEnv passed there is no environment for getX, and the same body that passes below
    // fails with 1107.
    RecordingWriter unprepared;
    std::optional<AbcFault> fault = verify("callStaticGetX", unprepared);
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->errorId, 1107);

    AbcEnv abcEnv(m_pool, nullptr);
    // Only the callee is registered; the calling method needs no environment of its own to be
    // verified.
    ASSERT_TRUE(abcEnv.registerMethodEnv(abcEnv.newMethodEnv(method("getX"), nullptr, nullptr)));
    RecordingWriter prepared;
    ASSERT_FALSE(verify("callStaticGetX", prepared, &abcEnv).has_value());
    const Emitted* call = find(prepared, OP_callstatic);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->type, type("int"));
}

TEST_F(VerifierOverLoadedBlock, FaultsComeBackAsLoaderFaults)
{
    RecordingWriter writer;
    std::optional<AbcFault> fault = verify("slotBeyondCount", writer);
    ASSERT_TRUE(fault.has_value());
    // The error raised inside the verifier arrives as a returned fault with its number, not as an
    // exception.
    EXPECT_EQ(fault->errorId, 1026);
    EXPECT_EQ(fault->name, "9"); // the slot as the instruction names it
}

} // namespace
} // namespace pondrak::test
