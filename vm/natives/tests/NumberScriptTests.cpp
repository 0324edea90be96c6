#include "NativesFixture.h"

#include "vm/core/String.h"
#include "vm/library/Number/NumberNatives.h"
#include "vm/library/Number/NumberScript.h"

#include <cmath>
#include <functional>
#include <string>

namespace pondrak::testing {
namespace {

using Kind = NumberScript::Kind;

class NumberScriptTest : public NativesTest {
protected:
    void SetUp() override
    {
        NativesTest::SetUp();
        numberClass = toplevel->kept(new (core->gc()) NumberClass(toplevel.get()));
        script = std::make_unique<NumberScript>(numberClass);
        prototype = (new (gc.get()) TestObject(&objectTraits, undefinedAtom, str("0")))->toAtom();
    }
    void TearDown() override
    {
        script.reset();
        NativesTest::TearDown();
    }
    Atom number(double value) { return core->doubleToAtom(value); }
    static Atom integer(int32_t value) { return AvmCore::intToAtom(value); }

    NumberClass* numberClass { nullptr };
    std::unique_ptr<NumberScript> script;
    Atom prototype { nullObjectAtom };
};

TEST_F(NumberScriptTest, MethodsFormatThroughTheNatives)
{
    EXPECT_EQ(utf8(script->toString(255, integer(16))), "ff");
    EXPECT_EQ(utf8(script->toString(255, integer(10))), utf8(script->toString(255, number(10))));
    EXPECT_EQ(utf8(script->toString(std::nan(""), integer(2))), "NaN");
    EXPECT_EQ(utf8(script->toPrecision(1.5, undefinedAtom)), "1.5");
    EXPECT_EQ(utf8(script->toPrecision(1.5, nullObjectAtom)), "1.5");
    EXPECT_EQ(utf8(script->toPrecision(123.456, integer(4))), "123.5");
    EXPECT_EQ(utf8(script->toFixed(7, integer(2))), "7.00");
    EXPECT_EQ(utf8(script->toExponential(12345, integer(2))), "1.23e+4");
    // An int formats as the equal number: the prototype functions convert any receiver.
    EXPECT_EQ(utf8(script->prototypeToFixed(integer(7), integer(2))), "7.00");
    EXPECT_EQ(utf8(script->prototypeToFixed(strAtom("1.5"), integer(1))), "1.5");
    EXPECT_EQ(utf8(script->prototypeToPrecision(strAtom("x"), undefinedAtom)), "NaN");
    EXPECT_EQ(utf8(script->prototypeToExponential(trueAtom, integer(1))), "1.0e+0");

    attachDebugger();
    struct Case {
        const char* what;
        int32_t errorId;
        std::function<void()> run;
    };
    const Case cases[] = {
        { "radix 1", 1003, [&] { script->toString(5, integer(1)); } },
        { "radix 37", 1003, [&] { script->toString(5, integer(37)); } },
        { "toPrecision 0", 1002, [&] { script->toPrecision(5, integer(0)); } },
        { "toFixed 21", 1002, [&] { script->toFixed(5, integer(21)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaisedError error = raised(c.run);
        EXPECT_EQ(error.classId, int32_t(BuiltinClassId::RangeError));
        EXPECT_EQ(error.message.substr(0, 11), "Error #" + std::to_string(c.errorId));
    }
}

TEST_F(NumberScriptTest, PrototypeFunctionsCheckTheirReceiver)
{
    struct Case {
        Kind kind;
        Atom receiver;
        const char* text; // null: TypeError 1004 naming the function
        const char* function;
    };
    const Case cases[] = {
        { Kind::Number, prototype, "0", nullptr },
        { Kind::Number, number(1.5), "1.5", nullptr },
        { Kind::Number, integer(3), "3", nullptr },
        { Kind::Number, strAtom("1"), nullptr, "Number.prototype.toString" },
        { Kind::Int, integer(-3), "-3", nullptr },
        { Kind::Int, number(2147483648.0), nullptr, "int.prototype.toString" },
        { Kind::Int, number(1.5), nullptr, "int.prototype.toString" },
        { Kind::Uint, number(4294967295.0), "4294967295", nullptr },
        { Kind::Uint, integer(-1), nullptr, "uint.prototype.toString" },
        { Kind::Boolean, prototype, "false", nullptr },
        { Kind::Boolean, trueAtom, "true", nullptr },
        { Kind::Boolean, integer(1), nullptr, "Boolean.prototype.toString" },
    };
    attachDebugger();
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.receiver));
        if (c.text) {
            EXPECT_EQ(utf8(script->prototypeToString(c.kind, c.receiver, prototype, integer(10))), c.text);
            continue;
        }
        RaisedError error = raised([&] { script->prototypeToString(c.kind, c.receiver, prototype, integer(10)); });
        EXPECT_EQ(error.classId, int32_t(BuiltinClassId::TypeError));
        EXPECT_EQ(error.message,
            std::string("Error #1004: Method ") + c.function + " was invoked on an incompatible object.");
    }

    EXPECT_EQ(script->prototypeValueOf(Kind::Number, prototype, prototype), integer(0));
    EXPECT_EQ(script->prototypeValueOf(Kind::Boolean, prototype, prototype), falseAtom);
    EXPECT_EQ(script->prototypeValueOf(Kind::Uint, integer(5), prototype), integer(5));
    RaisedError error = raised([&] { script->prototypeValueOf(Kind::Int, strAtom("5"), prototype); });
    EXPECT_EQ(error.message, "Error #1004: Method int.prototype.valueOf was invoked on an incompatible object.");
}

} // namespace
} // namespace pondrak::testing
