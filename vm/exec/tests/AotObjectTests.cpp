/*
 * Checks that the throw helpers for null and undefined raise the right error number and error
 * class, with the number arriving as an integer atom.
 */
#include "vm/exec/tests/ExecCoreFixture.h"

#include "vm/core/MethodInfo.h"
#include "vm/exec/execution/AotObjects.h"

namespace pondrak::test {
namespace {

using AotObjectTest = AotMemberTest;

TEST_F(AotObjectTest, NullAndUndefinedThrowersNameTheirError)
{
    EXPECT_EQ(thrownBy(core, [&] { aotThrowNullReference(env.get()); }), AvmCore::intToAtom(1009));
    struct Case {
        Atom value;
        int32_t error;
    };
    const Case cases[] = {
        { undefinedAtom, 1010 },
        { nullObjectAtom, 1009 },
        { nullStringAtom, 1009 },
        // A value that compiled code found null through its pointer.
        { instance(shape), 1009 },
    };
    for (const Case& c : cases) {
        // Reset to a class that is not expected, so the TypeError left by the previous case cannot
        // satisfy the check below.
        toplevel->errorClass = BuiltinClassId::Object;
        EXPECT_EQ(thrownBy(core, [&] { aotThrowNullOrUndefined(env.get(), c.value); }), AvmCore::intToAtom(c.error))
            << c.value;
        EXPECT_EQ(toplevel->errorClass, BuiltinClassId::TypeError);
    }
}

} // namespace
} // namespace pondrak::test
