/*
 * Checks how atoms convert and compare, mainly against tables of ECMAScript answers. AtomTableTest
 * builds one atom for each value row and keeps them rooted in row order, so that an index means
 * the same row in the value table, the conversion table and the comparison matrices. The
 * conversion test walks the rows once, and the comparison test walks every ordered pair. Answers
 * that differ from ECMAScript on purpose have a table of their own. The remaining tests cover
 * boxing limits, modular conversion to int32 and the string factories without the tables.
 */
#include "tests/support/CoreFixture.h"
#include "tests/support/RootedValues.h"

#include "vm/core/Namespace.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace pondrak::testing {
namespace {

// The order matters: describe uses the value as an index into its list of kind names.
enum class ValueKind { Undefined, Null, Boolean, Int, Double, String, Object };

// number holds the text of a boolean, int or double, text holds a string or what an object prints,
// and primitiveRow names the row of an object's primitive. Where text is null, number must not be,
// even for undefined and null, because describe builds a string from it.
struct AtomValueRow {
    ValueKind kind;
    const char* number;
    const char* text;
    int primitiveRow;
};

// The expected answers for the value row of the same index. toNumber is text for strtod, which can
// also spell NaN, the infinities and -0. toInt32 and toUint32 are two readings of the same 32
// bits, as -1 and 4294967295 are.
struct ConversionRow {
    const char* toString;
    const char* toNumber;
    int32_t toInt32;
    uint32_t toUint32;
    bool toBoolean;
    const char* typeOf;
};

#include "AtomTables.inc"

constexpr size_t kRowCount = sizeof(kAtomValueRows) / sizeof(kAtomValueRows[0]);
// The rows of the two tables are paired by index alone, so a row added to one table without the
// other must not compile.
static_assert(kRowCount == sizeof(kConversionRows) / sizeof(kConversionRows[0]));

// Plain == would reject two NaNs and accept 0.0 for -0.0. Both matter here, since conversions have
// to keep the sign of zero.
bool sameNumber(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

class AtomTableTest : public CoreTest {
protected:
    // The rooted list needs the collector that the base class sets up, so it is made second and
    // released first.
    void SetUp() override
    {
        CoreTest::SetUp();
        atoms = std::make_unique<RootedValues<Atom>>(gc.get(), kRowCount);
    }
    void TearDown() override
    {
        atoms.reset();
        CoreTest::TearDown();
    }

    // A double atom whatever the value, so that integral doubles are tested as doubles.
    Atom doubleCell(double value)
    {
        // The atom is the address of the cell with the kind in its low three bits, which the
        // alignment of the cell leaves free. doubleToAtom would not do here, because it turns 5.0
        // into an integer atom.
        auto* cell = static_cast<double*>(gc->alloc(sizeof(double), 0));
        *cell = value;
        return reinterpret_cast<Atom>(cell) | kDoubleType;
    }

    // An object row first builds the row of its primitive by recursion, so a chain of primitiveRow
    // values has to end at a row that is not an object. The primitive is a fresh atom, not the one
    // stored for that row.
    Atom build(size_t row)
    {
        const AtomValueRow& value = kAtomValueRows[row];
        switch (value.kind) {
        case ValueKind::Undefined:
            return undefinedAtom;
        case ValueKind::Null:
            return nullObjectAtom;
        case ValueKind::Boolean:
            return value.number[0] == '1' ? trueAtom : falseAtom;
        case ValueKind::Int:
            // Read as 64 bits, because integer atoms reach beyond int32, up to 2^53 - 1.
            return core->int64ToAtom(std::strtoll(value.number, nullptr, 10));
        case ValueKind::Double:
            return doubleCell(std::strtod(value.number, nullptr));
        case ValueKind::String:
            return strAtom(value.text);
        case ValueKind::Object:
            return object(build(size_t(value.primitiveRow)), value.text);
        }
        return undefinedAtom;
    }

    // Each atom goes into the rooted list before the next one is allocated. Call this once per
    // test: a second call would append the rows again.
    void buildAll()
    {
        for (size_t i = 0; i < kRowCount; i++)
            atoms->push_back(build(i));
    }

    std::string describe(size_t row)
    {
        const AtomValueRow& value = kAtomValueRows[row];
        std::string kind[] = { "undefined", "null", "boolean", "int", "double", "string", "object" };
        return "row " + std::to_string(row) + " (" + kind[int(value.kind)] + " "
            + (value.text ? std::string("\"") + value.text + "\"" : std::string(value.number)) + ")";
    }

    // The row values, where the collector sees them between the allocations of the checks.
    std::unique_ptr<RootedValues<Atom>> atoms;
};

TEST_F(AtomTableTest, IntegerAndDoubleRowsHaveTheirKinds)
{
    // Guards the tables themselves: an int row too large for an integer atom would become a double
    // and quietly test the wrong kind.
    buildAll();
    for (size_t i = 0; i < kRowCount; i++) {
        if (kAtomValueRows[i].kind == ValueKind::Int) {
            EXPECT_EQ(atomKind((*atoms)[i]), kIntptrType) << describe(i);
        }
        if (kAtomValueRows[i].kind == ValueKind::Double) {
            EXPECT_EQ(atomKind((*atoms)[i]), kDoubleType) << describe(i);
        }
    }
}

TEST_F(AtomTableTest, ConversionsAgreeWithECMAScript)
{
    buildAll();
    for (size_t i = 0; i < kRowCount; i++) {
        const ConversionRow& expected = kConversionRows[i];
        Atom atom = (*atoms)[i];
        EXPECT_EQ(text(atom), expected.toString) << describe(i);
        double number = core->atomToNumber(atom);
        EXPECT_TRUE(sameNumber(number, std::strtod(expected.toNumber, nullptr)))
            << describe(i) << " gives " << number << ", expected " << expected.toNumber;
        EXPECT_EQ(core->atomToInt32(atom), expected.toInt32) << describe(i);
        // There is no separate unsigned conversion to call here; the int32 result is read again as
        // unsigned.
        EXPECT_EQ(uint32_t(core->atomToInt32(atom)), expected.toUint32) << describe(i);
        EXPECT_EQ(core->atomToBoolean(atom), expected.toBoolean) << describe(i);
        EXPECT_EQ(utf8(core->typeofAtom(atom)), expected.typeOf) << describe(i);
        // numberAtom gives the same number as atomToNumber.
        Atom boxed = core->numberAtom(atom);
        EXPECT_TRUE(sameNumber(core->atomToNumber(boxed), number)) << describe(i);
    }
}

TEST_F(AtomTableTest, ComparisonsAgreeWithECMAScript)
{
    buildAll();
    for (size_t i = 0; i < kRowCount; i++) {
        // Both orders of a pair are tried, and each row against itself: less-than is not
        // symmetric, and NaN differs even from itself.
        for (size_t j = 0; j < kRowCount; j++) {
            Atom a = (*atoms)[i];
            Atom b = (*atoms)[j];
            std::string pair = describe(i) + " and " + describe(j);
            EXPECT_EQ(core->equals(a, b), kLooseEquals[i][j] == '1' ? trueAtom : falseAtom) << pair << " ==";
            EXPECT_EQ(core->strictEquals(a, b), kStrictEquals[i][j] == '1' ? trueAtom : falseAtom) << pair << " ===";
            // The matrix holds 'u' where the comparison is undefined, as ECMAScript has it when a
            // side converts to NaN.
            char less = kLessThan[i][j];
            Atom expected = less == 'u' ? undefinedAtom : (less == '1' ? trueAtom : falseAtom);
            EXPECT_EQ(core->lessThan(a, b), expected) << pair << " <";
        }
    }
}

// Where the VM answers otherwise than ECMAScript on purpose, each with its reason.
TEST_F(AtomTableTest, DeliberateDifferencesFromECMAScript)
{
    // vm is computed while the table is built and is compared with expectedVM. ecmaScript and
    // reason only explain a failure; nothing checks them.
    struct Case {
        const char* value;
        std::string vm;
        const char* expectedVM;
        const char* ecmaScript;
        const char* reason;
    };
    // The double whose bit pattern is 1 is the smallest denormal, 2^-1074, which ECMAScript prints
    // as 5e-324.
    uint64_t smallestDenormal = 1;
    double denormal;
    std::memcpy(&denormal, &smallestDenormal, sizeof(denormal));
    // std::to_string prints six decimals, hence "1.000000" for 1 in the rows below.
    auto number = [&](const char* text) { return std::to_string(core->atomToNumber(strAtom(text))); };
    Atom ns = core->internNamespace(core->newNamespace(interned("http://a"), Namespace::Public, 0))->toAtom();
    // Not interned, so it is a second object with the same URI as ns. The two are equal under ==
    // but not under ===.
    Atom otherNs = core->newNamespace(interned("http://a"), Namespace::Public, 0)->toAtom();
    const Case cases[] = {
        { "String(1.7976931348623157e308)", text(doubleCell(1.7976931348623157e308)), "1.79769313486231e+308",
            "1.7976931348623157e+308",
            "above 1e21 the exponent form keeps at most 15 digits, cut rather than rounded" },
        { "String(5e-324)", text(doubleCell(denormal)), "4.9406564584124654e-324", "5e-324",
            "denormals: the mantissa counts as 53 bits wide, so the margins are narrower and more digits print" },
        { "Number('\\u00a05')", number("\u00a05"), "nan", "5",
            "the number parser takes U+00A0 and U+FEFF for text, not white space" },
        { "Number('\\ufeff5')", number("\ufeff5"), "nan", "5",
            "the number parser takes U+00A0 and U+FEFF for text, not white space" },
        { "Number('1e')", number("1e"), "1.000000", "NaN", "an exponent marker without digits is ignored" },
        { "Number('-0x1A')", number("-0x1A"), "-26.000000", "NaN", "hexadecimal text may carry a sign" },
        { "namespace == its URI", text(core->equals(ns, strAtom("http://a"))), "false", "true",
            "a namespace equals only namespaces; it is not converted to its URI" },
        { "two namespace objects of one URI, ==", text(core->equals(ns, otherNs)), "true", "false",
            "namespaces with a prefix compare by URI, kind and API version" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.vm, c.expectedVM) << c.value << " (ECMAScript: " << c.ecmaScript << "; " << c.reason << ")";
    EXPECT_EQ(core->strictEquals(ns, otherNs), falseAtom) << "strict equality of namespaces is identity";
    EXPECT_EQ(utf8(core->typeofAtom(ns)), "object");
}

TEST_F(CoreTest, BoxingKeepsOnlyInt32ValuesAsIntegers)
{
    // An integer atom is the value times 8 plus the tag 6, so 5 gives 46.
    EXPECT_EQ(core->doubleToAtom(5.0), Atom(46));
    EXPECT_EQ(atomKind(core->doubleToAtom(-0.0)), kDoubleType);
    EXPECT_TRUE(std::signbit(AvmCore::atomToDouble(core->doubleToAtom(-0.0))));
    // One above the int32 range, so doubleToAtom keeps a double, while -2147483648 still fits.
    // uintToAtom has no such limit and makes an integer atom of 2147483648.
    EXPECT_EQ(atomKind(core->doubleToAtom(2147483648.0)), kDoubleType);
    EXPECT_EQ(atomKind(core->doubleToAtom(-2147483648.0)), kIntptrType);
    EXPECT_EQ(atomKind(core->doubleToAtom(std::nan(""))), kDoubleType);
    EXPECT_EQ(AvmCore::uintToAtom(2147483648u), (Atom(2147483648u) << 3) | kIntptrType);
    EXPECT_EQ(AvmCore::intToAtom(-7), Atom(-7 * 8 + 6));
    EXPECT_EQ(text(AvmCore::intToAtom(-7)), "-7");

    // The integer range ends at 2^53 - 1; one more becomes a double.
    Atom top = core->int64ToAtom((int64_t(1) << 53) - 1);
    EXPECT_EQ(atomKind(top), kIntptrType);
    Atom beyond = core->incrementAtom(top, 1);
    EXPECT_EQ(atomKind(beyond), kDoubleType);
    EXPECT_EQ(AvmCore::atomToDouble(beyond), 9007199254740992.0);
    EXPECT_EQ(core->incrementAtom(AvmCore::intToAtom(41), 1), AvmCore::intToAtom(42));
    EXPECT_EQ(core->atomToNumber(core->incrementAtom(core->doubleToAtom(1.5), -1)), 0.5);

    // addIntToAtom clamps a double, while ToInt32 wraps it.
    Atom big = core->doubleToAtom(3e9);
    // 3e9 is clamped to 2147483647 here. ToInt32 subtracts 2^32 instead: 3000000000 - 4294967296 =
    // -1294967296. The addition itself wraps, as the next check but one shows.
    EXPECT_EQ(core->addIntToAtom(big, 0), AvmCore::intToAtom(2147483647));
    EXPECT_EQ(core->atomToInt32(big), -1294967296);
    EXPECT_EQ(core->addIntToAtom(AvmCore::intToAtom(2147483647), 1), AvmCore::intToAtom(INT32_MIN));
    EXPECT_EQ(core->addIntToAtom(trueAtom, 1), AvmCore::intToAtom(2));
    EXPECT_EQ(core->addIntToAtom(strAtom("40"), 2), AvmCore::intToAtom(42));
    EXPECT_EQ(core->numberAtom(undefinedAtom), core->nanAtom());
    EXPECT_EQ(core->numberAtom(nullObjectAtom), AvmCore::intToAtom(0));
}

TEST_F(CoreTest, DoubleToInt32FollowsModularConversion)
{
    struct Case {
        double value;
        int32_t expected;
    };
    // The value is cut towards zero, taken modulo 2^32 and read as signed: 4294967297.5 becomes
    // 4294967297 and then 1, and -2147483649 plus 2^32 becomes 2147483647. 1e300 is a multiple of
    // 2^32 and gives 0; NaN and the infinities give 0 by rule.
    static const Case cases[] = {
        { 2147483647.0, 2147483647 },
        { 2147483648.0, -2147483648 },
        { -2147483649.0, 2147483647 },
        { 4294967296.0, 0 },
        { 4294967297.5, 1 },
        { -4294967297.0, -1 },
        { 1e300, 0 },
        { std::numeric_limits<double>::infinity(), 0 },
        { std::nan(""), 0 },
        { -0.9, 0 },
        { 3e9, -1294967296 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvmCore::doubleToInt32(c.value), c.expected) << c.value;
}

TEST_F(CoreTest, InternedConversionsAndFactories)
{
    // These checks compare pointers: interning has to answer the very same String for the same
    // text.
    EXPECT_EQ(core->atomToInternedString(AvmCore::intToAtom(12)), interned("12"));
    EXPECT_EQ(core->atomToInternedString(core->doubleToAtom(0.5)), interned("0.5"));
    EXPECT_EQ(core->atomToInternedString(strAtom("fresh")), interned("fresh"));
    EXPECT_EQ(core->internDouble(7.0), interned("7"));
    EXPECT_EQ(core->atomToStringOrNull(undefinedAtom), nullptr);
    EXPECT_EQ(core->atomToStringOrNull(nullObjectAtom), nullptr);
    EXPECT_EQ(utf8(core->atomToStringOrNull(falseAtom)), "false");
    // A null C string becomes the empty string, while a null String in a concatenation becomes the
    // word "null".
    EXPECT_EQ(utf8(core->cStringToString(nullptr)), "");
    EXPECT_EQ(utf8(core->cStringToString("h\xc3\xa9")), "h\xc3\xa9");
    EXPECT_EQ(utf8(core->concatStrings(nullptr, str("x"))), "nullx");
    EXPECT_EQ(utf8(core->uintToString(4294967295u)), "4294967295");
    EXPECT_EQ(core->toPrimitive(object(AvmCore::intToAtom(3))), AvmCore::intToAtom(3));

    // Passing false exchanges the two bytes of each unit here: 0x4100 becomes 0x0041, the letter
    // A. 0x00D8 becomes 0xD800, half of a surrogate pair, which is kept as it is.
    const char16_t swapped[] = { 0x4100, 0xE900, 0x00D8 };
    String* fromSwapped = core->newStringUTF16WithOrder(false, swapped, 3);
    ASSERT_EQ(fromSwapped->length(), 3);
    EXPECT_EQ(fromSwapped->charAt(0), uint32_t('A'));
    EXPECT_EQ(fromSwapped->charAt(1), 0xE9u);
    EXPECT_EQ(fromSwapped->charAt(2), 0xD800u);
    // A null pointer gives the empty string even with a length of 5, so the length is not trusted
    // alone.
    EXPECT_EQ(core->newStringUTF16WithOrder(false, nullptr, 5), core->emptyString());
    std::u16string many(3000, u'\x4100');
    String* long16 = core->newStringUTF16WithOrder(false, many.data(), int32_t(many.size()));
    EXPECT_EQ(long16->length(), 3000);
    // Reads the last unit of a long string, so that a swap which stops early would show.
    EXPECT_EQ(long16->charAt(2999), uint32_t('A'));
}

} // namespace
} // namespace pondrak::testing
