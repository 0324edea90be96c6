#include "StringFixture.h"
#include "tests/support/CoreFixture.h"

#include "vm/core/MathUtilsStrings.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/Traits.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

namespace pondrak::testing {

namespace {

class Point : public Printable {
public:
    void print(PrintWriter& writer) const override
    {
        writer.writeCString("(").writeInt(3).writeCString(",").writeInt(4).writeCString(")");
    }
};

// A stream in collected memory that keeps what it is given.
class CollectedText : public GCOutputStream {
public:
    void write(const char* text) override { received += text; }
    void writeN(const char* bytes, size_t count) override { received.append(bytes, count); }
    std::string received;
};

} // namespace

TEST_F(StringTest, WriterOverACollectedStream)
{
    auto* stream = new (gc.get()) CollectedText();
    PrintWriter writer(core.get());
    writer.setCollectedStream(stream);
    writer.writeCString("n=").writeInt(42).writeChar(' ').writeString(latin1("\xE9"));
    EXPECT_EQ(stream->received, "n=42 \xC3\xA9");
    // Setting a plain stream clears the collected one.
    StringOutputStream output(gc.get());
    writer.setStream(&output);
    writer.writeCString("plain");
    EXPECT_EQ(stream->received, "n=42 \xC3\xA9");
    EXPECT_STREQ(output.text(), "plain");
    delete stream;
}

TEST_F(StringTest, PrintWriterFormatsEachKindOfValue)
{
    String* abc = latin1("abc");
    double boxedTenth = 0.1;
    Atom tenth = reinterpret_cast<Atom>(&boxedTenth) | kDoubleType;
    Point point;
    struct Case {
        const char* name;
        std::function<void(PrintWriter&)> write;
        std::string expected;
    };
    const Case cases[] = {
        { "cstring", [](PrintWriter& w) { w.writeCString("text"); }, "text" },
        { "bytes", [](PrintWriter& w) { w.writeBytes("abcdef", 3); }, "abc" },
        { "char", [](PrintWriter& w) { w.writeChar('x').writeChar('\0'); }, "x" },
        { "codepoint ascii", [](PrintWriter& w) { w.writeCodepoint('A'); }, "A" },
        { "codepoint 233", [](PrintWriter& w) { w.writeCodepoint(233); }, "\xC3\xA9" },
        { "codepoint emoji", [](PrintWriter& w) { w.writeCodepoint(0x1F600); }, "\xF0\x9F\x98\x80" },
        { "codepoint surrogate", [](PrintWriter& w) { w.writeCodepoint(0xD800); }, "\xED\xA0\x80" },
        { "units", [](PrintWriter& w) { w.writeUnits(u"\u00E9\U0001F600", 3); }, "\xC3\xA9\xED\xA0\xBD\xED\xB8\x80" },
        { "int", [](PrintWriter& w) { w.writeInt(-2147483647 - 1); }, "-2147483648" },
        { "int zero", [](PrintWriter& w) { w.writeInt(0).writeInt(1).writeInt(-1); }, "01-1" },
        { "uint", [](PrintWriter& w) { w.writeUint(4294967295u); }, "4294967295" },
        { "int64", [](PrintWriter& w) { w.writeInt64(INT64_MIN); }, "-9223372036854775808" },
        { "uint64", [](PrintWriter& w) { w.writeUint64(UINT64_MAX); }, "18446744073709551615" },
        { "hex addr", [](PrintWriter& w) { w.writeHexAddr(10); }, "a" },
        { "hex addr large", [](PrintWriter& w) { w.writeHexAddr(0xDEADBEEFCAFEull); }, "deadbeefcafe" },
        { "hex addr max", [](PrintWriter& w) { w.writeHexAddr(UINT64_MAX); }, "ffffffffffffffff" },
        { "hex digit", [](PrintWriter& w) { w.writeHexDigit(11); }, "B" },
        { "hex byte", [](PrintWriter& w) { w.writeHexByte(10); }, "0A" },
        { "hex word", [](PrintWriter& w) { w.writeHexWord(0xBEEF); }, "BEEF" },
        { "double", [](PrintWriter& w) { w.writeDouble(0.1); }, "0.1" },
        { "double large", [](PrintWriter& w) { w.writeDouble(1e21); }, "1e+21" },
        { "double nan", [](PrintWriter& w) { w.writeDouble(std::nan("")); }, "NaN" },
        { "string", [&](PrintWriter& w) { w.writeString(abc); }, "abc" },
        { "null string", [](PrintWriter& w) { w.writeString(nullptr); }, "(null)" },
        { "latin1 string", [&](PrintWriter& w) { w.writeString(latin1("\xE9")); }, "\xC3\xA9" },
        { "atom string", [&](PrintWriter& w) { w.writeAtom(abc->toAtom()); }, "\"abc\"" },
        { "atom int", [](PrintWriter& w) { w.writeAtom((Atom(-5) << 3) | kIntptrType); }, "-5" },
        { "atom double", [&](PrintWriter& w) { w.writeAtom(tenth); }, "0.1" },
        { "atom undefined", [](PrintWriter& w) { w.writeAtom(undefinedAtom); }, "undefined" },
        { "atom booleans", [](PrintWriter& w) { w.writeAtom(trueAtom).writeAtom(falseAtom); }, "truefalse" },
        { "atom nulls", [](PrintWriter& w) { w.writeAtom(0).writeAtom(1).writeAtom(2).writeAtom(3); },
            "nullnullnullnull" },
        { "atom untagged", [&](PrintWriter& w) { w.writeAtom(reinterpret_cast<Atom>(abc)); }, "" },
        { "printable", [&](PrintWriter& w) { w.writePrintable(&point); }, "(3,4)" },
        { "printable null", [](PrintWriter& w) { w.writePrintable(nullptr); }, "null" },
        { "format", [](PrintWriter& w) { w.format("a%1b%9c", nullptr); }, "abc" },
        { "format args", [&](PrintWriter& w) { w.format("a%1b%9c", latin1("X")); }, "aXbc" },
        { "format three", [&](PrintWriter& w) { w.format("%3-%2-%1%", latin1("1"), latin1("2"), latin1("3")); },
            "3-2-1" },
    };
    for (const Case& c : cases) {
        StringBuilder builder(core.get());
        c.write(builder);
        EXPECT_EQ(std::string(builder.text(), size_t(builder.length())), c.expected) << c.name;
    }
}

TEST_F(StringTest, WriterWithoutStreamSwallowsEverything)
{
    PrintWriter writer;
    writer.writeCString("lost").writeInt(5).writeString(latin1("gone")).format("%1", latin1("x"));

    StringOutputStream output(gc.get());
    writer.setStream(&output);
    writer.writeCString("kept");
    EXPECT_STREQ(output.text(), "kept");
}

TEST_F(StringTest, StringBuilderGrowsAndMakesAString)
{
    StringBuilder builder(core.get());
    std::string expected;
    for (int i = 0; i < 2000; i++) {
        builder.writeInt(i).writeChar(' ');
        expected += std::to_string(i) + " ";
    }
    builder.writeCodepoint(0x3A9);
    expected += "\xCE\xA9";
    EXPECT_EQ(std::string(builder.text(), size_t(builder.length())), expected);
    String* text = builder.toString();
    EXPECT_TRUE(text->is16Bit());
    EXPECT_EQ(text->length(), int32_t(expected.size()) - 1);
    EXPECT_EQ(text->charAt(text->length() - 1), 0x3A9u);
}

TEST_F(StringTest, NumbersPrintIntoStrings)
{
    EXPECT_EQ(textOf(formatNumber(core.get(), kFormatDefault, 15, 0.1)), "0.1");
    EXPECT_EQ(textOf(formatNumber(core.get(), kFormatFixed, 2, 1.005)), "1.00");
    EXPECT_EQ(
        textOf(formatNumber(core.get(), kFormatDefault, 15, -std::numeric_limits<double>::infinity())), "-Infinity");
    EXPECT_EQ(textOf(formatNumber(core.get(), kFormatDefault, 15, std::nan(""))), "NaN");
    EXPECT_EQ(textOf(int32ToString(core.get(), -1, true)), "4294967295");
    EXPECT_EQ(textOf(int32ToString(core.get(), -1, false)), "-1");
    EXPECT_EQ(textOf(int64ToString(core.get(), -255, 16, false)), "-ff");
    EXPECT_EQ(int64ToString(core.get(), 5, 37, false), nullptr);
    EXPECT_EQ(textOf(formatRadix(core.get(), 2, 10.75)), "1010");
    EXPECT_EQ(formatRadix(core.get(), 1, 10), nullptr);
}

TEST_F(CoreTest, PrintWriterNamesVmObjects)
{
    Namespace* pub = core->publicNamespace();
    Namespace* geom = core->internNamespace(core->newNamespace(interned("glimt.geom"), Namespace::Public, 0));
    Namespace* inner = core->internNamespace(core->newNamespace(interned("inner"), Namespace::Protected, 0));
    // Objects keep their type to the end of the collector, so it lives with the fixture.
    traits.push_back(std::make_unique<Traits>(interned("Shape"), pub, &objectTraits, BUILTIN_none));
    Traits& shape = *traits.back();
    Traits point(interned("Point"), geom, &objectTraits, BUILTIN_none);
    Traits hidden(interned("Hidden"), inner, &objectTraits, BUILTIN_none);
    Traits loaded(nullptr, &objectTraits, TraitsKind::Instance, 0, 0);
    loaded.qualifiedName = { "Loaded", { NamespaceKind::Public, "pkg" } };
    Traits nameless(nullptr, &objectTraits, TraitsKind::Instance, 0, 0);
    auto* shapeObject = new (gc.get()) TestObject(&shape, undefinedAtom, nullptr);
    auto* plainObject = new (gc.get()) TestObject(&objectTraits, undefinedAtom, nullptr);
    MethodInfo area(nullptr, interned("area"), 0);
    MethodInfo anonymous(nullptr, nullptr, 0);
    NamespaceSet* set = NamespaceSet::create(gc.get(), 2);
    set->setNsAt(0, geom);
    set->setNsAt(1, pub);
    Multiname qualified(geom, interned("x"), true);
    Multiname inSet(set, interned("y"));

    auto hex = [](const void* pointer, uintptr_t tag) {
        char text[32];
        std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(uintptr_t(pointer) | tag));
        return std::string(text);
    };
    struct Case {
        const char* name;
        std::function<void(PrintWriter&)> write;
        std::string expected;
    };
    const Case cases[] = {
        { "object", [&](PrintWriter& w) { w.writeObject(shapeObject); }, "Shape@" + hex(shapeObject, kObjectType) },
        { "nameless type", [&](PrintWriter& w) { w.writeObject(plainObject); }, "{}@" + hex(plainObject, kObjectType) },
        { "null object", [](PrintWriter& w) { w.writeObject(nullptr); }, "null" },
        { "object atom", [&](PrintWriter& w) { w.writeAtom(shapeObject->toAtom()); },
            "Shape@" + hex(shapeObject, kObjectType) },
        { "namespace", [&](PrintWriter& w) { w.writeNamespace(geom); }, "glimt.geom" },
        { "public namespace", [&](PrintWriter& w) { w.writeNamespace(pub); }, "" },
        { "null namespace", [](PrintWriter& w) { w.writeNamespace(nullptr); }, "null" },
        { "namespace atom", [&](PrintWriter& w) { w.writeAtom(geom->toAtom()); }, "glimt.geom" },
        { "public type", [&](PrintWriter& w) { w.writeTraits(&shape); }, "Shape" },
        { "package type", [&](PrintWriter& w) { w.writeTraits(&point); }, "glimt.geom::Point" },
        { "protected type", [&](PrintWriter& w) { w.writeTraits(&hidden); }, "Hidden" },
        { "loaded type", [&](PrintWriter& w) { w.writeTraits(&loaded); }, "pkg::Loaded" },
        { "unnamed type", [&](PrintWriter& w) { w.writeTraits(&nameless); }, "Traits@" + hex(&nameless, 0) },
        { "any type", [](PrintWriter& w) { w.writeTraits(nullptr); }, "*" },
        { "method", [&](PrintWriter& w) { w.writeMethodInfo(&area); }, "area()" },
        { "unnamed method", [&](PrintWriter& w) { w.writeMethodInfo(&anonymous); }, "?()" },
        { "null method", [](PrintWriter& w) { w.writeMethodInfo(nullptr); }, "null" },
        { "namespace set", [&](PrintWriter& w) { w.writeNamespaceSet(set); }, "{glimt.geom,public}" },
        { "null set", [](PrintWriter& w) { w.writeNamespaceSet(nullptr); }, "null" },
        { "qualified multiname", [&](PrintWriter& w) { w.writeMultiname(qualified); }, "glimt.geom::x" },
        { "multiname in a set", [&](PrintWriter& w) { w.writeMultiname(inSet); }, "{glimt.geom,public}::y" },
    };
    for (const Case& c : cases) {
        StringBuilder builder(core);
        c.write(builder);
        EXPECT_EQ(std::string(builder.text(), size_t(builder.length())), c.expected) << c.name;
    }
    // A type in a package namespace that is not public keeps its URI only when asked.
    StringBuilder all(core);
    hidden.print(all, true);
    EXPECT_STREQ(all.text(), "inner::Hidden");
}

} // namespace pondrak::testing
