/*
 * Checks the opcode table, then drives the bytecode verifier over named method bodies from an
 * included case table. A test looks a body up by name, verifies it against a test type model, and
 * compares either the returned error number or what a code writer was given; std::nullopt means
 * the body was accepted. The helpers differ mainly in who owns the model: verifyCase discards it,
 * Recorded keeps it alive for the type pointers it holds, and verifyInModel lets several bodies
 * share one, so that scope chains recorded by one are seen by the next. Where a test needs the
 * verifier's own state or trace text, CaseEnvironment supplies what a Verifier is built from.
 */
#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/tests/VerifierTestEnvironment.h"
#include "vm/exec/verifier/Verifier.h"
#include "vm/exec/verifier/VerifyQueueWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pondrak::test {
namespace {

#include "vm/exec/tests/data/verifier/VerifierCases.inc"

// Linear search by exact name; the first match wins and an unknown name gives null. The result
// points into the static table, so it stays valid for the whole run.
const VerifierCaseMethod* findCase(const char* name)
{
    for (const VerifierCaseMethod& method : kCaseMethods) {
        if (std::strcmp(method.name, name) == 0)
            return &method;
    }
    return nullptr;
}

// The environment of one case body, over a model of its own.
struct CaseEnvironment {
    // The name must be in the case table, because the lookup result is dereferenced at once.
    explicit CaseEnvironment(const char* name)
        : environment(model, kCasePool, kCaseMultinames, kCaseMethods, std::size(kCaseMethods), *findCase(name))
    {
    }
    // Declared before the environment because members are constructed in declaration order and the
    // environment's constructor is handed the model.
    TestTypeModel model;
    TestVerifierEnvironment environment;
};

// Verifies one body against a fresh model, so types and scope chains recorded for one case cannot
// influence another. Returns the verify error number, or std::nullopt on acceptance. Callers that
// want only the verdict leave the writer out and the output goes to a NullCodeWriter.
std::optional<int32_t> verifyCase(const VerifierCaseMethod& method, CodeWriter* writer = nullptr)
{
    TestTypeModel model;
    NullCodeWriter nullWriter;
    return verifyCaseBody(model, kCasePool, kCaseMultinames, kCaseMethods, method, writer ? writer : &nullWriter);
}

TEST(OpcodeInfo, MarksOpcodesThatMayNotAppearInInput)
{
    std::set<int> illegal;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int op = 0; op < 256; ++op) {
        if (isIllegalInputOpcode(static_cast<uint8_t>(op)))
            illegal.insert(op);
    }
    // Single values first, then ranges with both ends included: 0x79 to 0x7F adds seven opcodes.
    // Comparing whole sets catches an opcode wrongly allowed as well as one wrongly forbidden.
    std::set<int> expected = { 0x00, 0x0A, 0x0B, 0x22, 0x33, 0x34, 0x3F, 0x4B, 0x4D, 0x54, 0x5B, 0x5C, 0x69, 0x6B };
    for (auto [from, to] : { std::pair { 0x79, 0x7F }, { 0x8A, 0x8F }, { 0x98, 0x9F }, { 0xB5, 0xBF }, { 0xC8, 0xCF },
             { 0xD8, 0xEE }, { 0xF4, 0xFF } }) {
        for (int op = from; op <= to; ++op)
            expected.insert(op);
    }
    EXPECT_EQ(illegal, expected);
    // An opcode without a name carries its hex value as its name; the next test relies on that
    // "0x" prefix to tell unnamed entries apart.
    EXPECT_STREQ(opcodeInfo[0x3F].name, "0x3F");
    EXPECT_STREQ(opcodeInfo[OP_findpropglobalstrict].name, "findpropglobalstrict");
    EXPECT_TRUE(opcodeInfo[OP_lix8].canThrow);
    // The two operands are the default offset and the case count. The case offsets that follow
    // vary in number, so the table cannot count them.
    EXPECT_EQ(opcodeInfo[OP_lookupswitch].operandCount, 2);
    EXPECT_EQ(opcodeInfo[OP_debug].operandCount, 4);
    // The object and the value are popped and nothing is pushed. A name taken from the stack at
    // run time is not part of this fixed figure.
    EXPECT_EQ(opcodeInfo[OP_setsuper].stackEffect, -2);
    EXPECT_EQ(opcodeInfo[OP_newactivation].stackEffect, 1);
}

// Every opcode the toolchain can write is legal input except callmethod and the engine's own.
TEST(OpcodeInfo, AgreesWithTheAssemblerOnLegalOpcodes)
{
    // These have real names in the table although input may not contain them, so the name test
    // below would otherwise count them as legal.
    const std::set<int> engineOnly = { 0x33, 0x34, 0x4B, 0x4D, 0x5B, 0x5C, 0xF4, 0xF5 };
    for (int op = 0; op < 256; ++op) {
        bool named = std::strncmp(opcodeInfo[op].name, "0x", 2) != 0
            && std::strncmp(opcodeInfo[op].name, "DISABLED_", 9) != 0 && !engineOnly.count(op);
        EXPECT_EQ(named, !isIllegalInputOpcode(static_cast<uint8_t>(op))) << opcodeInfo[op].name;
    }
}

TEST(Verifier, WellFormedBodiesCoveringEveryOpcodeAreAccepted)
{
    std::set<uint8_t> covered;
    for (const VerifierCaseMethod& method : kCaseMethods) {
        // Bodies meant to be accepted are picked by their "ok_" prefix. "Cases" has no prefix but
        // is accepted too, and is added by its full name.
        if (std::strncmp(method.name, "ok_", 3) != 0 && std::strcmp(method.name, "Cases") != 0)
            continue;
        // Each body gets its own writer, so the method count of 1 holds per body, while the
        // opcodes seen are gathered over all of them.
        RecordingWriter writer;
        std::optional<int32_t> error = verifyCase(method, &writer);
        EXPECT_EQ(error, std::nullopt) << method.name;
        EXPECT_EQ(writer.methods, 1) << method.name;
        for (const Emitted& e : writer.seen)
            covered.insert(e.opcode);
    }
    // Every legal input opcode reaches a writer, itself or as its early-bound form.
    for (int op = 1; op < 256; ++op) {
        // callmethod passes the illegal-opcode check yet is no use in input: the bodies that
        // contain it are expected to fail. It reaches a writer as the result of early binding
        // instead.
        if (isIllegalInputOpcode(static_cast<uint8_t>(op)) || op == OP_callmethod)
            continue;
        // Opcodes that need not reach a writer under their own number. Some still can, such as
        // getproperty on a typed vector, so listing one here waives the coverage check and does
        // not forbid the opcode.
        static const std::set<int> rewritten = { OP_bkpt, OP_bkptline, OP_timestamp, OP_li8, OP_li16, OP_getlex,
            OP_callproperty, OP_callproplex, OP_callpropvoid, OP_findpropstrict, OP_findproperty, OP_getproperty,
            OP_initproperty, OP_setproperty, OP_astype };
        if (rewritten.count(op))
            continue;
        EXPECT_TRUE(covered.count(static_cast<uint8_t>(op))) << opcodeInfo[op].name;
    }
}

// One malformed body and the error number it must be rejected with.
struct VerifierFaultCase {
    const char* method;
    int32_t error;
};

TEST(Verifier, MalformedBodiesGiveTheirVerifyError)
{
    // Several bodies may share a number when different faults break the same rule: a branch past
    // the end, one into the middle of an instruction and a backward one without a label all expect
    // 1021. The number alone therefore does not identify the case, which is why the failure
    // message prints the name.
    static const VerifierFaultCase cases[] = {
        { "branchPastEnd", 1021 },
        { "branchToCodeEnd", 1021 },
        { "branchIntoInstruction", 1021 },
        { "backwardWithoutLabel", 1021 },
        { "stackOverflow", 1023 },
        { "stackUnderflow", 1024 },
        { "returnWithoutValue", 1024 },
        { "scopeOverflow", 1017 },
        { "scopeUnderflow", 1018 },
        { "badLocal", 1025 },
        { "killBadLocal", 1025 },
        { "mergeStackDepths", 1030 },
        { "mergeScopeDepths", 1031 },
        { "mergeWithScope", 1068 },
        { "illegalOpcode", 1011 },
        { "engineOpcodeInInput", 1011 },
        { "handlerTargetInRange", 1054 },
        { "fallOffEnd", 1020 },
        { "emptyBody", 1020 },
        { "truncatedOperand", 1012 },
        { "switchOnNumber", 1058 },
        { "hasnext2SameRegister", 1124 },
        { "scopeObjectOutOfRange", 1019 },
        { "outerScopeOutOfRange", 1019 },
        { "top_globalScopeWithoutScope", 1019 },
        { "stringIndexRange", 1032 },
        { "intIndexRange", 1032 },
        { "multinameIndexRange", 1032 },
        { "methodIndexRange", 1027 },
        { "classIndexRange", 1060 },
        { "dxnsWithoutFlag", 1015 },
        { "activationWithoutFlag", 1113 },
        { "callmethodInInput", 1051 },
        { "callmethodDispatchZero", 1072 },
        { "callstaticArgumentCount", 1063 },
        { "callstaticIndexRange", 1107 },
        { "coerceUnknownClass", 1014 },
        { "slotOfUnknownType", 1051 },
        { "slotBeyondCount", 1026 },
        { "superAttribute", 1078 },
        { "finddefRuntimeName", 1078 },
        { "getlexRuntimeName", 1078 },
        { "newobjectNameNotString", 1058 },
        { "runtimeNamespaceNotNamespace", 1058 },
        { "newcatchWithoutHandlers", 1107 },
        { "top_findWithoutScope", 1013 },
        { "top_globalSlotWithoutScope", 1114 },
        { "pushscopeOfWrongType", 1058 },
        { "paramsFillLocals", 1107 },
    };
    for (const VerifierFaultCase& c : cases) {
        const VerifierCaseMethod* method = findCase(c.method);
        // A name missing from the table ends the test here, before the dereference below. A wrong
        // error number is only noted, so the remaining rows still run.
        ASSERT_NE(method, nullptr) << c.method;
        EXPECT_EQ(verifyCase(*method), std::optional<int32_t>(c.error)) << c.method;
    }
}

// The writer's view of one accepted body.
struct Recorded {
    std::vector<Emitted> seen;
    uint32_t nips;
    // Keeps the model alive as long as the recording, because the types in the emitted entries are
    // pointers that tests compare with this model's types.
    std::shared_ptr<TestTypeModel> model;

    bool has(uint8_t opcode) const { return count(opcode) > 0; }
    size_t count(uint8_t opcode) const
    {
        size_t n = 0;
        for (const Emitted& e : seen)
            n += e.opcode == opcode;
        return n;
    }
    // Returns the earliest emission of the opcode, or null if there was none. The pointer leads
    // into the vector of this Recorded, so the Recorded must be kept in a variable while the
    // pointer is in use.
    const Emitted* first(uint8_t opcode) const
    {
        for (const Emitted& e : seen) {
            if (e.opcode == opcode)
                return &e;
        }
        return nullptr;
    }
    // Gives the Traits pointer the verifier uses for the named type. Types are compared by
    // identity, so it only matches entries recorded with the same model.
    Traits* type(const char* name) const { return token(model->byName(name)); }
};

// Verifies the body with a recording writer and a model that outlives the call. A rejected body
// marks the test as failed but does not stop it; the caller then gets whatever was recorded up to
// the error.
Recorded recordOf(const char* name)
{
    const VerifierCaseMethod* method = findCase(name);
    EXPECT_NE(method, nullptr) << name;
    auto model = std::make_shared<TestTypeModel>();
    RecordingWriter writer;
    std::optional<int32_t> error = verifyCaseBody(*model, kCasePool, kCaseMultinames, kCaseMethods, *method, &writer);
    EXPECT_EQ(error, std::nullopt) << name;
    return { writer.seen, writer.nips, model };
}

TEST(VerifierEarlyBinding, MathCallsWithNumericArgumentsUseTheTypedVariant)
{
    Recorded typed = recordOf("eb_mathMinInt");
    const Emitted* call = typed.first(OP_callmethod);
    ASSERT_NE(call, nullptr);
    // The emitted callmethod carries the method it was bound to, which shows the variant chosen:
    // eb_mathMinInt binds _min, while eb_mathMinString below binds the general min.
    EXPECT_EQ(fromToken(call->method)->name, "_min");
    // getlex Math: the global definition, then the class object in its slot.
    EXPECT_TRUE(typed.has(OP_finddef));
    EXPECT_TRUE(typed.has(OP_getslot));

    Recorded general = recordOf("eb_mathMinString");
    call = general.first(OP_callmethod);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(fromToken(call->method)->name, "min");
}

TEST(VerifierEarlyBinding, CallOfAConversionClassBecomesAConversion)
{
    Recorded one = recordOf("eb_intConversion");
    EXPECT_TRUE(one.has(OP_convert_i));
    // A property call consumes the receiver and the argument, but a conversion consumes only the
    // argument. The receiver left beneath the result has to be dropped by one nip to keep the
    // stack depth the same.
    EXPECT_EQ(one.nips, 1u);
    EXPECT_FALSE(one.has(OP_callproperty));

    // Only the call with a single argument can become a conversion; with two it must stay an
    // ordinary property call.
    Recorded two = recordOf("eb_intTwoArguments");
    EXPECT_FALSE(two.has(OP_convert_i));
    EXPECT_TRUE(two.has(OP_callproperty));
}

TEST(VerifierEarlyBinding, FindPropertyResolvesScopesAndGlobals)
{
    EXPECT_TRUE(recordOf("top_findOwnDefinition").has(OP_getglobalscope));
    Recorded unknown = recordOf("eb_unknownName");
    EXPECT_TRUE(unknown.has(OP_findpropglobalstrict));
    EXPECT_FALSE(unknown.has(OP_findpropstrict));
    // An object in a with scope may turn out to have the name at run time, so the search cannot
    // skip straight to the global object and keeps its full form.
    Recorded behindWith = recordOf("eb_behindWith");
    EXPECT_TRUE(behindWith.has(OP_findpropstrict));
    EXPECT_FALSE(behindWith.has(OP_findpropglobalstrict));
}

TEST(VerifierEarlyBinding, TypedVectorReadsNeedANumericIndex)
{
    Recorded intIndex = recordOf("eb_vectorIntIndex");
    ASSERT_NE(intIndex.first(OP_getproperty), nullptr);
    EXPECT_EQ(intIndex.first(OP_getproperty)->type, intIndex.type("int"));
    Recorded stringIndex = recordOf("eb_vectorStringIndex");
    ASSERT_NE(stringIndex.first(OP_getproperty), nullptr);
    // A null type means untyped: with a string index the verifier cannot promise that an element
    // of the vector is what gets read.
    EXPECT_EQ(stringIndex.first(OP_getproperty)->type, nullptr);
}

TEST(VerifierEarlyBinding, SlotsAndConstantsOfKnownTypes)
{
    Recorded read = recordOf("eb_slotRead");
    ASSERT_NE(read.first(OP_getslot), nullptr);
    EXPECT_EQ(read.first(OP_getslot)->type, read.type("int"));
    // A constant is written by slot only inside its class's initializer.
    Recorded initializer = recordOf("Cases");
    EXPECT_TRUE(initializer.has(OP_setslot));
    EXPECT_FALSE(initializer.has(OP_initproperty));
    Recorded elsewhere = recordOf("eb_initConstElsewhere");
    EXPECT_TRUE(elsewhere.has(OP_initproperty));
    EXPECT_FALSE(elsewhere.has(OP_setslot));
}

TEST(VerifierRules, AddAstypeAndLoadsWithSignExtension)
{
    Recorded add = recordOf("eb_addString");
    // Must be exact and fatal, since the vector below is indexed at 0 and 1. It is filled in
    // emission order, so index 0 is the body's first add.
    ASSERT_EQ(add.count(OP_add), 2u);
    std::vector<Traits*> addTypes;
    for (const Emitted& e : add.seen) {
        if (e.opcode == OP_add)
            addTypes.push_back(e.type);
    }
    // A parameter String may be null; the pushed constant may not.
    EXPECT_EQ(addTypes[0], add.type("Object"));
    EXPECT_EQ(addTypes[1], add.type("String"));

    Recorded astype = recordOf("eb_astype");
    ASSERT_EQ(astype.count(OP_astype), 1u);
    EXPECT_EQ(astype.first(OP_astype)->type, astype.type("int"));

    Recorded loads = recordOf("ok_arithmetic");
    // li32 keeps its opcode, while the narrow loads are emitted as lix8 and lix16 and no li8 is
    // left.
    EXPECT_TRUE(loads.has(OP_lix8));
    EXPECT_TRUE(loads.has(OP_lix16));
    EXPECT_TRUE(loads.has(OP_li32));
    EXPECT_FALSE(loads.has(OP_li8));
}

TEST(VerifierMerge, CommonTypes)
{
    CaseEnvironment test("ok_branches");
    TestTypeModel& model = test.model;
    // Added so that the merge of a class with its own subclass can be tried. No body is verified
    // in this test; commonType is called directly.
    TestType* sub = model.add("Sub", model.byName("Cases"));
    Verifier verifier(test.environment);
    auto t = [&](const char* name) { return token(model.byName(name)); };
    // The type after two paths join must hold for both. Null fits into String, in either order,
    // but not into int, so int with null becomes untyped. A class and its subclass meet at the
    // class, String and int have only Object in common, and untyped with anything stays untyped.
    EXPECT_EQ(verifier.commonType(t("String"), t("null")), t("String"));
    EXPECT_EQ(verifier.commonType(t("null"), t("String")), t("String"));
    EXPECT_EQ(verifier.commonType(t("int"), t("null")), nullptr);
    EXPECT_EQ(verifier.commonType(t("Cases"), token(sub)), t("Cases"));
    EXPECT_EQ(verifier.commonType(t("String"), t("int")), t("Object"));
    EXPECT_EQ(verifier.commonType(nullptr, t("int")), nullptr);
    EXPECT_EQ(verifier.commonType(t("int"), t("int")), t("int"));
}

// Verifies in the caller's model, so the scopes recorded by one body are still there for the next;
// verifyCase would lose them. The name must exist in the case table.
std::optional<int32_t> verifyInModel(TestTypeModel& model, const char* name)
{
    NullCodeWriter writer;
    return verifyCaseBody(model, kCasePool, kCaseMultinames, kCaseMethods, *findCase(name), &writer);
}

TEST(VerifierScopeChains, NewClassRecordsTheScopesOfClassAndInstance)
{
    TestTypeModel model;
    ASSERT_EQ(verifyInModel(model, "ok_newclass"), std::nullopt);
    TestType* classType = model.byName("Cases$");
    TestType* instanceType = model.byName("Cases");
    ASSERT_TRUE(model.typeScopes.count(classType));
    ASSERT_TRUE(model.typeScopes.count(instanceType));
    const VerifierScopeChain& classChain = model.typeScopes[classType].chain;
    const VerifierScopeChain& instanceChain = model.typeScopes[instanceType].chain;
    // The global object, then the two local scopes (the receiver and Object's class object).
    EXPECT_EQ(classChain.size, 3);
    // The full size includes the type's own object, which follows the captured scopes. With size 3
    // the captured entries are 0 to 2 and the class type sits at entry 3. The instance chain
    // captures all four of those, so its size is 4 and the instance type is entry 4.
    EXPECT_EQ(classChain.fullSize, 4);
    EXPECT_EQ(classChain.entryType(0), token(model.global));
    EXPECT_EQ(classChain.entryType(2), token(model.byName("Object$")));
    EXPECT_EQ(classChain.entryType(3), token(classType));
    EXPECT_EQ(instanceChain.size, 4);
    EXPECT_EQ(instanceChain.entryType(4), token(instanceType));
    // Creating the class again in the same scopes is accepted.
    EXPECT_EQ(verifyInModel(model, "ok_newclass"), std::nullopt);
}

TEST(VerifierScopeChains, ActivationGetsTheDeclaringScopes)
{
    TestTypeModel model;
    ASSERT_EQ(verifyInModel(model, "ok_activation"), std::nullopt);
    ASSERT_NE(model.activationScope, nullptr);
    EXPECT_EQ(model.activationScope->chain.traits, token(model.activation));
    // One scope encloses the activation; its own type is held apart as the chain's traits.
    EXPECT_EQ(model.activationScope->chain.size, 1);
    EXPECT_TRUE(model.typeScopes.count(model.activation));
}

TEST(VerifierScopeChains, OneMethodMayNotCloseOverTwoScopeChains)
{
    TestTypeModel model;
    EXPECT_EQ(verifyInModel(model, "closureOuter"), std::nullopt);
    // The second run closes over the same scopes as the first, so it agrees with the chain already
    // recorded. closureInScope then creates the function under a different chain, which is refused
    // with 1107. All three runs must share the model for the conflict to show.
    EXPECT_EQ(verifyInModel(model, "closureOuter"), std::nullopt);
    EXPECT_EQ(verifyInModel(model, "closureInScope"), std::optional<int32_t>(1107));
}

// The execution manager's lists as a test sees them.
class RecordingQueue final : public VerificationQueue {
public:
    // Ignores a type already listed and keeps the order of first arrival, which the checks by
    // index and by back() depend on.
    void queueTraitsForVerification(Traits* type) override
    {
        for (Traits* queued : traits) {
            if (queued == type)
                return;
        }
        traits.push_back(type);
    }
    Traits* instanceTypeOf(Traits* type) override { return token(fromToken(type)->instance); }
    MethodInfo* methodOfPool(PoolObject*, uint32_t index) override
    {
        return index < std::size(m_methods) ? token(&m_methods[index]) : nullptr;
    }
    // Answers from the method's name alone and does not look at the queued list, so a method
    // counts as done only after markVerified.
    bool isVerifiedOrQueued(MethodInfo* method) override { return fromToken(method)->name == "verified"; }
    // Does not filter repeats, unlike the list of types, so the size of this list shows exactly
    // how often the writer asked.
    void queueMethod(MethodInfo* method) override { methods.push_back(method); }

    void markVerified(uint32_t index) { m_methods[index].name = "verified"; }

    std::vector<Traits*> traits;
    std::vector<MethodInfo*> methods;

private:
    TestMethod m_methods[4];
};

TEST(VerifyQueueWriter, QueuesCreatedTypesAndNestedMethodsOnce)
{
    TestTypeModel model;
    RecordingQueue queue;
    NullCodeWriter end;
    VerifyQueueWriter writer(&end, nullptr, queue);
    ASSERT_EQ(verifyCaseBody(model, kCasePool, kCaseMultinames, kCaseMethods, *findCase("ok_newclass"), &writer),
        std::nullopt);
    // Creating one class queues two types, the class type first and then its instance type.
    ASSERT_EQ(queue.traits.size(), 2u);
    EXPECT_EQ(queue.traits[0], token(model.byName("Cases$")));
    EXPECT_EQ(queue.traits[1], token(model.byName("Cases")));

    ASSERT_EQ(verifyCaseBody(model, kCasePool, kCaseMultinames, kCaseMethods, *findCase("ok_activation"), &writer),
        std::nullopt);
    // The queue and model are shared by all the bodies in this test, so the types from the class
    // are still listed and the activation is appended after them.
    EXPECT_EQ(queue.traits.back(), token(model.activation));

    // The nested function is queued once; an already verified one is not, but its type still is.
    ASSERT_EQ(verifyCaseBody(model, kCasePool, kCaseMultinames, kCaseMethods, *findCase("closureOuter"), &writer),
        std::nullopt);
    EXPECT_EQ(queue.methods.size(), 1u);
    EXPECT_EQ(queue.traits.back(), token(model.byName("Function")));
    queue.markVerified(0);
    // Function is already in the list and a repeat would be ignored, so without clearing it the
    // test could not tell whether it was queued again. The methods are left alone: their count
    // staying at 1 shows that nothing was added.
    queue.traits.clear();
    ASSERT_EQ(verifyCaseBody(model, kCasePool, kCaseMultinames, kCaseMethods, *findCase("closureOuter"), &writer),
        std::nullopt);
    EXPECT_EQ(queue.methods.size(), 1u);
    EXPECT_EQ(queue.traits.size(), 1u);
}

// A loop header inside a try range gets an exception edge from its first instruction, even one
// that cannot throw.
TEST(Verifier, LoopHeadersInTryRangesReachTheirHandlers)
{
    for (auto [name, reachable] : { std::pair { "ok_loopHeaderInTry", true }, { "ok_nothingThrowsInTry", false } }) {
        CaseEnvironment test(name);
        TestVerifierEnvironment& environment = test.environment;
        Verifier verifier(environment);
        NullCodeWriter writer;
        verifier.verify(&writer);
        EXPECT_EQ(verifier.handlersReachable(), reachable) << name;
        // Both bodies have a try range, so an unreachable handler in the second is not simply the
        // lack of one.
        EXPECT_EQ(verifier.tryStart() != nullptr, true) << name;
    }
}

TEST(VerifierTrace, VerboseVerificationTracesBothPasses)
{
    CaseEnvironment test("ok_branches");
    TestVerifierEnvironment& environment = test.environment;
    environment.verbose = true;
    Verifier verifier(environment);
    NullCodeWriter writer;
    verifier.verify(&writer);
    const std::string& out = environment.traced;
    // The newlines belong to the search text, so each match is a complete line. The typecheck line
    // marks the first pass and the verify line the second.
    EXPECT_NE(out.find("\ntypecheck ok_branches\n"), std::string::npos);
    EXPECT_NE(out.find("\nverify ok_branches\n"), std::string::npos);
    EXPECT_NE(out.find("  outer-scope = [global]\n"), std::string::npos);
    // The entry state: the receiver is never null, the int parameter is a plain value.
    EXPECT_NE(out.find(std::string(23, ' ') + "[Cases~ int *] {} ()\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  0:getlocal1\n"), std::string::npos);
    EXPECT_NE(out.find("MERGE FIRST B"), std::string::npos);
    EXPECT_NE(out.find("AFTER MERGE B"), std::string::npos);
    EXPECT_NE(out.find(std::string(36, '-') + "\n"), std::string::npos);
    // The loop header is a backward target.
    EXPECT_NE(out.find(" B\n"), std::string::npos);
}

TEST(VerifierTrace, FailureReRunsWithTheTraceOn)
{
    CaseEnvironment test("stackOverflow");
    TestVerifierEnvironment& environment = test.environment;
    // Verbose stays off, so any text found below must come from the second run that a failure
    // triggers. The error that reaches the caller is still the original 1023.
    environment.diagnosticTrace = true;
    Verifier verifier(environment);
    NullCodeWriter writer;
    try {
        verifier.verify(&writer);
        // Reached only if verify returns normally, which would mean the body was accepted.
        ADD_FAILURE() << "accepted";
    } catch (const VerifyFailure& failure) {
        EXPECT_EQ(failure.number, 1023);
    }
    EXPECT_NE(environment.traced.find("typecheck stackOverflow"), std::string::npos);
    EXPECT_NE(environment.traced.find(":pushnull"), std::string::npos);

    // The environment is used again, so the earlier text has to go before an empty trace can prove
    // anything. A new Verifier is built because the first one was left in the middle of a failed
    // run.
    environment.traced.clear();
    environment.diagnosticTrace = false;
    Verifier quiet(environment);
    EXPECT_THROW(quiet.verify(&writer), VerifyFailure);
    EXPECT_EQ(environment.traced, "");
}

} // namespace
} // namespace pondrak::test
