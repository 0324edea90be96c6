/*
 * Checks the aot call and construct helpers against script objects that record a call instead of
 * running script code. A test offers such an object to a helper as the callee itself or as the
 * property a holder object answers with, then compares the helper's result and the recorded
 * arguments. Argument arrays start with the receiver; the count given to a helper includes it,
 * while the count the callee gets does not. Calls that must fail run inside thrownBy, which yields
 * the error number as an int atom.
 */
#include "vm/exec/tests/ExecCoreFixture.h"

#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/exec/execution/AotCalls.h"

#include <vector>

namespace pondrak::test {
namespace {

// An object that records how it was called or constructed.
class CallableObject : public testing::TestObject {
public:
    using TestObject::TestObject;
    Atom call(int32_t argc, Atom* argv) override { return record("call", argc, argv); }
    Atom construct(int32_t argc, Atom* argv) override { return record("construct", argc, argv); }

    // Null until the first call, then the kind of the latest one; a new call overwrites both
    // fields.
    const char* how { nullptr };
    std::vector<Atom> seen;

private:
    // argc leaves the receiver out, so argc + 1 atoms are copied: for argc 2, the receiver and two
    // arguments. Returning argc lets a test check through the helper's result which count the
    // callee was given.
    Atom record(const char* kind, int32_t argc, Atom* argv)
    {
        how = kind;
        seen.assign(argv, argv + argc + 1);
        return AvmCore::intToAtom(argc);
    }
};

// An object whose every property is one value.
class HolderObject : public testing::TestObject {
public:
    using TestObject::TestObject;
    // The name is ignored, so the lookup succeeds for any name and a test depends only on what the
    // helper does with the value found.
    Atom getMultinameProperty(const Multiname&) override { return value; }

    Atom value { undefinedAtom };
};

using AotCallTest = AotMemberTest;

TEST_F(AotCallTest, CallAndConstructPassTheArgumentsAfterTheReceiver)
{
    auto* callable = new (gc) CallableObject(shape, undefinedAtom, nullptr);
    Atom argv[] = { nullObjectAtom, AvmCore::intToAtom(1), trueAtom };
    EXPECT_EQ(aotCallValue(&frame, callable->toAtom(), 3, argv), AvmCore::intToAtom(2));
    EXPECT_STREQ(callable->how, "call");
    EXPECT_EQ(callable->seen, (std::vector<Atom> { nullObjectAtom, AvmCore::intToAtom(1), trueAtom }));
    // The same array with a count of 1: only the receiver may arrive, not the two atoms that still
    // lie behind it.
    EXPECT_EQ(aotConstruct(&frame, callable->toAtom(), 1, argv), AvmCore::intToAtom(0));
    EXPECT_STREQ(callable->how, "construct");
    EXPECT_EQ(callable->seen, std::vector<Atom> { nullObjectAtom });
}

TEST_F(AotCallTest, ValuesThatAreNotObjectsCannotBeCalledOrConstructed)
{
    Atom argv[] = { nullObjectAtom };
    for (Atom value : { nullObjectAtom, undefinedAtom, AvmCore::intToAtom(5), string("f"), trueAtom }) {
        EXPECT_EQ(thrownBy(core, [&] { aotCallValue(&frame, value, 1, argv); }), AvmCore::intToAtom(1006)) << value;
        EXPECT_EQ(toplevel->errorClass, BuiltinClassId::TypeError);
        // The helper is given an atom and no name, so the message argument is the fixed text
        // "value".
        EXPECT_TRUE(toplevel->arguments[0]->equalsLatin1("value"));
        EXPECT_EQ(thrownBy(core, [&] { aotConstruct(&frame, value, 1, argv); }), AvmCore::intToAtom(1007)) << value;
    }
}

TEST_F(AotCallTest, PropertyCallsPassTheObjectAndLexicalCallsNull)
{
    auto* function = new (gc) CallableObject(shape, undefinedAtom, nullptr);
    auto* holder = new (gc) HolderObject(shape, undefinedAtom, nullptr);
    holder->value = function->toAtom();
    Multiname name(core->publicNamespace(), core->internStringLatin1("f"));

    Atom argv[] = { holder->toAtom(), AvmCore::intToAtom(1) };
    EXPECT_EQ(aotCallProperty(&frame, &name, 2, argv), AvmCore::intToAtom(1));
    EXPECT_EQ(function->seen, (std::vector<Atom> { holder->toAtom(), AvmCore::intToAtom(1) }));
    // Found on argv[0], called with a null receiver.
    Atom lexArgv[] = { holder->toAtom(), AvmCore::intToAtom(1) };
    EXPECT_EQ(aotCallPropLex(&frame, &name, 2, lexArgv), AvmCore::intToAtom(1));
    EXPECT_EQ(function->seen, (std::vector<Atom> { nullObjectAtom, AvmCore::intToAtom(1) }));

    // Constructing through a property hands over the object it was found on, as aotCallProperty
    // does, not null as the lexical call does.
    Atom constructArgv[] = { holder->toAtom(), trueAtom };
    aotConstructProperty(&frame, &name, 2, constructArgv);
    EXPECT_STREQ(function->how, "construct");
    EXPECT_EQ(function->seen, (std::vector<Atom> { holder->toAtom(), trueAtom }));

    // A property that is not a function.
    holder->value = AvmCore::intToAtom(3);
    // The property is found here but holds the int 3, so the failure is that of a value that
    // cannot be called, 1006, not that of a missing property.
    for (auto member : { aotCallProperty, aotCallPropLex }) {
        Atom again[] = { holder->toAtom() };
        EXPECT_EQ(thrownBy(core, [&] { member(&frame, &name, 1, again); }), AvmCore::intToAtom(1006));
    }
    Atom again[] = { holder->toAtom() };
    EXPECT_EQ(thrownBy(core, [&] { aotConstructProperty(&frame, &name, 1, again); }), AvmCore::intToAtom(1007));
}

TEST_F(AotCallTest, CallsOnNullUndefinedAndNonTypes)
{
    Multiname name(core->publicNamespace(), core->internStringLatin1("f"));
    for (const NullishCase& c : kNullAndUndefined) {
        Atom argv[] = { c.value };
        EXPECT_EQ(thrownBy(core, [&] { aotCallProperty(&frame, &name, 1, argv); }), AvmCore::intToAtom(c.error));
        EXPECT_EQ(thrownBy(core, [&] { aotCallPropLex(&frame, &name, 1, argv); }), AvmCore::intToAtom(c.error));
        EXPECT_EQ(thrownBy(core, [&] { aotConstructProperty(&frame, &name, 1, argv); }), AvmCore::intToAtom(c.error));
        // A null or undefined value has no dispatch table to look index 0 up in, so the value must
        // be refused first.
        EXPECT_EQ(thrownBy(core, [&] { aotValueMethodEnv(&frame, 0, c.value); }), AvmCore::intToAtom(c.error));
    }
    // The int 1 stands where the type to be applied belongs.
    Atom argv[] = { AvmCore::intToAtom(1), AvmCore::intToAtom(2) };
    EXPECT_EQ(thrownBy(core, [&] { aotApplyTypeArguments(&frame, 2, argv); }), AvmCore::intToAtom(1127));
    EXPECT_EQ(thrownBy(core, [&] { aotResolveInterfaceMethod(&frame, nullptr, nullptr); }), AvmCore::intToAtom(1009));
}

} // namespace
} // namespace pondrak::test
