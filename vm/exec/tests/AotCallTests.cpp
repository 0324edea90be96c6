#include "ExecCoreFixture.h"

#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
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

    const char* how { nullptr };
    std::vector<Atom> seen;

private:
    Atom record(const char* kind, int32_t argc, Atom* argv)
    {
        how = kind;
        seen.assign(argv, argv + argc + 1);
        return AvmCore::intToAtom(argc);
    }
};

using AotCallTest = AotMemberTest;

TEST_F(AotCallTest, CallAndConstructPassTheArgumentsAfterTheReceiver)
{
    auto* callable = new (gc) CallableObject(shape, undefinedAtom, nullptr);
    Atom argv[] = { nullObjectAtom, AvmCore::intToAtom(1), trueAtom };
    EXPECT_EQ(aotCallValue(&frame, callable->toAtom(), 3, argv), AvmCore::intToAtom(2));
    EXPECT_STREQ(callable->how, "call");
    EXPECT_EQ(callable->seen, (std::vector<Atom> { nullObjectAtom, AvmCore::intToAtom(1), trueAtom }));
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
        EXPECT_TRUE(toplevel->arguments[0]->equalsLatin1("value"));
        EXPECT_EQ(thrownBy(core, [&] { aotConstruct(&frame, value, 1, argv); }), AvmCore::intToAtom(1007)) << value;
    }
}

} // namespace
} // namespace pondrak::test
