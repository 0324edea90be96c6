// The AMF0 writer and reader against byte strings written by hand from the format's table:
// each marker, references and cycles, the switch to AMF 3, and malformed input; and against the
// byte strings of an encoder written in Python (amf0_python_cases.py), read and written back, and
// read as npm's "amf" reader reads them (amf0_npm_cases.js).

#include "SerializationFixture.h"

#include "tests/support/Hex.h"

#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Date/DateNatives.h"
#include "vm/library/Serialization/Amf0Reader.h"
#include "vm/library/Serialization/Amf0Writer.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pondrak::test {
namespace {

using pondrak::testing::bytesFromHex;

// Runs values through the AMF0 writer and reader and compares both the bytes and the values that
// come back. write0 and read0 each make a fresh writer or reader, so no reference carries over
// from one call to the next, and they hand back the raised error number, 0 on success. show puts a
// value read back into text for the hand-written cases; npmCanonical does so in another form for
// the npm table. The Python table feeds the round trip, the npm comparison and the typed-object
// test, and the last two find their rows by name.
class Amf0Test : public SerializationFixture {
public:
    std::vector<uint8_t> write0(Atom value, int32_t& error)
    {
        bytes::ByteStore store;
        serialization::ByteStoreOutput output(store);
        error = raised([&] {
            serialization::Amf0Writer writer(output, toplevel);
            writer.writeAtom(value);
        });
        // The bytes are copied out even when the writer raised, so after an error the result may
        // hold the part written before it. Callers look at the error first.
        return std::vector<uint8_t>(store.data(), store.data() + store.length());
    }
    Atom read0(const std::vector<uint8_t>& data, int32_t& error)
    {
        serialization::MemoryInput input(data.data(), data.size());
        // Stays undefined when the reader raises, so a caller must check the error before it
        // trusts the value. One value is read, and bytes left over after it are not reported.
        Atom result = undefinedAtom;
        error = raised([&] {
            serialization::Amf0Reader reader(input, toplevel);
            result = reader.readAtom();
        });
        return result;
    }
    Atom newDate(double time)
    {
        return static_cast<DateClass*>(toplevel->builtinClass(BuiltinClassId::Date))->newDate(time)->toAtom();
    }
    Atom objectWith(const char* key, Atom value)
    {
        ScriptObject* object = newObject();
        object->setAtomProperty(name(key), value);
        return object->toAtom();
    }
    // A readable form of a value read back: members in their order.
    std::string show(Atom value)
    {
        // Undefined is compared first because isNullOrUndefined accepts both and would show it as
        // null.
        if (!isObjectAtom(value))
            return value == undefinedAtom ? "undefined" : isNullOrUndefined(value) ? "null" : text(value);
        ScriptObject* object = atomToScriptObject(value);
        if (auto* date = dynamic_cast<DateObject*>(object))
            return "Date(" + std::to_string(int64_t(date->time())) + ")";
        // Shows the length and not the contents, so two byte arrays of equal length look the same
        // here.
        if (dynamic_cast<ByteArrayObject*>(object))
            return "ByteArray(" + std::to_string(static_cast<ByteArrayObject*>(object)->store().length()) + ")";
        std::string out = object->asArray() ? "[" : "{";
        for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
            // The test for the value itself stops the recursion at an object that is its own
            // member. A longer cycle is not caught, so values passed to show must not contain one.
            Atom member = object->nextValue(index);
            out += text(object->nextName(index)) + ":" + (member == value ? "self" : show(member)) + ",";
        }
        return out + (object->asArray() ? "]" : "}");
    }
};

// readBack is in the form show gives. It is stated apart from the bytes because several values can
// look alike there: the int 1 is written as a double and still reads back as "1".
struct Amf0MarkerCase {
    const char* what;
    std::function<Atom(Amf0Test&)> make;
    const char* bytes;
    const char* readBack;
};

TEST_F(Amf0Test, EveryMarkerWritesTheBytesOfTheFormatAndReadsBack)
{
    const Amf0MarkerCase cases[] = {
        { "undefined", [](Amf0Test&) { return undefinedAtom; }, "06", "undefined" },
        { "null", [](Amf0Test&) { return nullObjectAtom; }, "05", "null" },
        { "true", [](Amf0Test&) { return trueAtom; }, "01 01", "true" },
        { "false", [](Amf0Test&) { return falseAtom; }, "01 00", "false" },
        { "int 1", [](Amf0Test&) { return AvmCore::intToAtom(1); }, "00 3F F0 00 00 00 00 00 00", "1" },
        { "1.5", [](Amf0Test& t) { return t.core->doubleToAtom(1.5); }, "00 3F F8 00 00 00 00 00 00", "1.5" },
        { "a", [](Amf0Test& t) { return t.str("a"); }, "02 00 01 61", "a" },
        // The fixture's text of a string is Latin-1.
        { "e acute", [](Amf0Test& t) { return t.str("\xC3\xA9"); }, "02 00 02 C3 A9", "\xE9" },
        { "Date 0", [](Amf0Test& t) { return t.newDate(0); }, "0B 00 00 00 00 00 00 00 00 00 00", "Date(0)" },
        { "[1, true]",
            [](Amf0Test& t) {
                ArrayObject* array = t.newArray();
                array->setUintProperty(0, AvmCore::intToAtom(1));
                array->setUintProperty(1, trueAtom);
                return array->toAtom();
            },
            "0A 00 00 00 02 00 3F F0 00 00 00 00 00 00 01 01", "[0:1,1:true,]" },
        { "array with a name",
            [](Amf0Test& t) {
                // The named member changes the form: an array with indexes alone goes out as 0A
                // with bare values, this one as 08 with a name before each value. The count is 1,
                // for the one index, although two members follow: "0" (00 01 30) with 2 and "k"
                // (00 01 6B) with "v". An empty name and 09 end it.
                ArrayObject* array = t.newArray();
                array->setUintProperty(0, AvmCore::intToAtom(2));
                array->setAtomProperty(t.name("k"), t.str("v"));
                return array->toAtom();
            },
            "08 00 00 00 01 00 01 30 00 40 00 00 00 00 00 00 00 00 01 6B 02 00 01 76 00 00 09", "[0:2,k:v,]" },
        { "{a: null}", [](Amf0Test& t) { return t.objectWith("a", nullObjectAtom); }, "03 00 01 61 05 00 00 09",
            "{a:null,}" },
        { "{f: function} skips f",
            [](Amf0Test& t) { return t.objectWith("f", t.toplevel->coreClasses().createEmptyFunction()); },
            "03 00 00 09", "{}" },
        { "ByteArray through the switch",
            [](Amf0Test& t) {
                // AMF0 has no marker for a byte array, so 11 switches to AMF 3 for this value.
                // There 0C is the byte array, 05 is the length 2 shifted left by one with the low
                // bit set, and 07 08 are the contents.
                auto* bytes = static_cast<ByteArrayObject*>(
                    t.toplevel->builtinClass(BuiltinClassId::ByteArray)->constructObject());
                uint8_t two[2] = { 7, 8 };
                bytes->store().write(two, 2);
                return bytes->toAtom();
            },
            "11 0C 05 07 08", "ByteArray(2)" },
    };
    for (const Amf0MarkerCase& c : cases) {
        int32_t error = 0;
        std::vector<uint8_t> written = write0(c.make(*this), error);
        EXPECT_EQ(error, 0) << c.what;
        EXPECT_EQ(written, bytesFromHex(c.bytes)) << c.what;
        Atom back = read0(written, error);
        EXPECT_EQ(error, 0) << c.what;
        EXPECT_EQ(show(back), c.readBack) << c.what;
    }
}

TEST_F(Amf0Test, ObjectsWrittenTwiceAreReferences)
{
    // The inner object is used twice and the outer array holds itself, which covers a shared
    // object and a cycle in one value.
    ScriptObject* inner = newObject();
    ArrayObject* outer = newArray();
    outer->setUintProperty(0, inner->toAtom());
    outer->setUintProperty(1, inner->toAtom());
    outer->setUintProperty(2, outer->toAtom());
    int32_t error = 0;
    std::vector<uint8_t> written = write0(outer->toAtom(), error);
    ASSERT_EQ(error, 0);
    // Objects are numbered as they are first met: the outer array is 0, the inner object 1. So 07
    // 00 01 repeats the inner object and 07 00 00 closes the cycle on the array.
    EXPECT_EQ(written, bytesFromHex("0A 00 00 00 03  03 00 00 09  07 00 01  07 00 00"));
    Atom back = read0(written, error);
    ASSERT_EQ(error, 0);
    ScriptObject* array = objectOf(back);
    ASSERT_NE(array, nullptr);
    // Atoms of objects are compared by identity, so this fails if the reader makes a second, equal
    // object for the reference.
    EXPECT_EQ(array->getUintProperty(0), array->getUintProperty(1));
    EXPECT_EQ(array->getUintProperty(2), back);
}

// References are 16-bit indexes: the object of index 65535 (the outer array is 0) is written
// again as a reference, the next one in full, and both read back.
TEST_F(Amf0Test, ObjectsPastTheLastSixteenBitIndexAreWrittenInFull)
{
    ArrayObject* outer = newArray();
    const uint32_t distinct = 65536;
    for (uint32_t i = 0; i < distinct; ++i)
        outer->setUintProperty(i, newObject()->toAtom());
    // Element i has index i + 1, since the array took 0. Element 65534 therefore has index 65535,
    // the last that fits, and element 65535 has 65536, which does not.
    outer->setUintProperty(distinct, outer->getUintProperty(distinct - 2));
    outer->setUintProperty(distinct + 1, outer->getUintProperty(distinct - 1));
    int32_t error = 0;
    std::vector<uint8_t> written = write0(outer->toAtom(), error);
    ASSERT_EQ(error, 0);
    // Each distinct empty object is 03 00 00 09; the tail is the reference, then the object again.
    ASSERT_EQ(written.size(), 5 + 4 * distinct + 3 + 4);
    // The sizes add up as 5 bytes for the marker and count, 4 for each distinct object, 3 for the
    // reference and 4 for the object repeated in full.
    EXPECT_EQ(std::vector<uint8_t>(written.end() - 7, written.end()), bytesFromHex("07 FF FF  03 00 00 09"));
    Atom back = read0(written, error);
    ASSERT_EQ(error, 0);
    ScriptObject* array = objectOf(back);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getUintProperty(distinct), array->getUintProperty(distinct - 2));
    // Written in full, the repeated object loses its identity: it comes back as a second empty
    // object.
    EXPECT_NE(array->getUintProperty(distinct + 1), array->getUintProperty(distinct - 1));
}

// A member name carries a 16-bit length: 65535 bytes are written, 65536 refused (RangeError
// 2006) rather than cut.
TEST_F(Amf0Test, MemberNamesOf64KiBAreRefused)
{
    for (size_t length : { size_t(65535), size_t(65536) }) {
        std::string key(length, 'k');
        int32_t error = 0;
        std::vector<uint8_t> written = write0(objectWith(key.c_str(), AvmCore::intToAtom(1)), error);
        EXPECT_EQ(error, length < 65536 ? 0 : 2006) << length;
        // The bytes are the object marker, two of name length, the name, nine for the number with
        // its marker, and three for the end of the object. The size is not checked for the refused
        // name.
        if (length < 65536)
            EXPECT_EQ(written.size(), 1 + 2 + length + 9 + 3);
    }
}

TEST_F(Amf0Test, MalformedInputRaisesAndNeverReadsPastTheEnd)
{
    struct Case {
        const char* what;
        const char* bytes;
        int32_t error;
    };
    // The large counts are followed by a single byte, so a reader has to hold a claimed length
    // against the data that is left. The reference row comes before any object has been read, so
    // no index can be valid.
    const Case cases[] = {
        { "empty", "", 2030 },
        { "short number", "00 3F F0", 2030 },
        { "string past the end", "02 00 09 61", 2030 },
        { "long string past the end", "0C FF FF FF FF 61", 2030 },
        { "strict array count past the end", "0A 7F FF FF FF 05", 2030 },
        { "reference to nothing", "07 00 03", 2006 },
        { "object without its end", "03 00 01 61 05", 2030 },
        { "unknown marker", "0E", 2006 },
        { "end marker as a value", "09", 2006 },
    };
    for (const Case& c : cases) {
        int32_t error = 0;
        read0(bytesFromHex(c.bytes), error);
        EXPECT_EQ(error, c.error) << c.what;
    }
    // Deep nesting ends in the stack-overflow error, not in the native stack's end.
    std::vector<uint8_t> deep;
    // Each round opens an object and names its member "a", whose value is the next object. The
    // innermost value is missing, so a reader without a depth limit would end in 2030; 1023 shows
    // that the limit was met first.
    for (int i = 0; i < 5000; ++i) {
        uint8_t open[] = { 0x03, 0x00, 0x01, 0x61 };
        deep.insert(deep.end(), open, open + 4);
    }
    int32_t error = 0;
    read0(deep, error);
    EXPECT_EQ(error, 1023);
}

// Bytes of the table's form: hex pairs, "XX*N" for a byte repeated, "XXYY*N" for a pair.
std::vector<uint8_t> expandHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        size_t star = token.find('*');
        // Without a star, find gives npos and substr takes the whole token. "61*3" gives 61 61 61
        // and "0102*2" gives 01 02 01 02; the count is decimal, the bytes are hex.
        std::string unit = token.substr(0, star);
        size_t times = star == std::string::npos ? 1 : std::stoul(token.substr(star + 1));
        std::vector<uint8_t> group;
        for (size_t i = 0; i + 1 < unit.size(); i += 2)
            group.push_back(uint8_t(std::stoul(unit.substr(i, 2), nullptr, 16)));
        for (size_t i = 0; i < times; ++i)
            bytes.insert(bytes.end(), group.begin(), group.end());
    }
    return bytes;
}

// A row with cutShort set must raise 2030, and its writtenBack is not looked at. In the others
// writtenBack may be empty but not null, as its first character is read.
struct Amf0PythonCase {
    const char* what;
    const char* bytes;
    const char* writtenBack; // Empty: the same bytes.
    bool cutShort;
};

// The what of a row is also its key for the npm table and the typed-object test, so renaming a row
// here means renaming it there.
const Amf0PythonCase kAmf0PythonCases[] = {
#include "Amf0PythonCases.inc"
};

TEST_F(Amf0Test, PythonEncodedValuesReadAndWriteBack)
{
    for (const Amf0PythonCase& c : kAmf0PythonCases) {
        std::vector<uint8_t> bytes = expandHex(c.bytes);
        int32_t error = 0;
        Atom value = read0(bytes, error);
        if (c.cutShort) {
            EXPECT_EQ(error, 2030) << c.what;
            // A row cut short yields no value, so there is nothing to write back.
            continue;
        }
        ASSERT_EQ(error, 0) << c.what;
        std::vector<uint8_t> written = write0(value, error);
        EXPECT_EQ(error, 0) << c.what;
        EXPECT_EQ(written, *c.writtenBack ? expandHex(c.writtenBack) : bytes) << c.what;
    }
}

// The golden byte strings as npm's "amf" reader decodes them (amf0_npm_cases.js): the value read
// by the runtime, in the same text form, must be the one the package read.
struct Amf0NpmCase {
    const char* what;
    const char* decoded;
};

const Amf0NpmCase kAmf0NpmCases[] = {
#include "Amf0NpmCases.inc"
};

// FNV-1a over the UTF-16 units of a text, low byte first, as eight hex digits.
std::string npmTextHash(String* text)
{
    // The xor comes before the multiplication, and the product wraps modulo 2^32 in uint32_t. An
    // empty text would give the start value itself.
    uint32_t hash = 0x811c9dc5u;
    for (int32_t i = 0; i < text->length(); ++i) {
        uint32_t unit = text->charAt(i);
        for (uint32_t octet : { unit & 0xFFu, unit >> 8 }) {
            hash ^= octet;
            hash *= 0x01000193u;
        }
    }
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", hash);
    return digits;
}

// Printable ASCII as it is but for the quote and the backslash, every other unit as \uXXXX; a
// text of more than 64 units as its length and hash.
std::string npmEscaped(String* text)
{
    // A text of 64 units is still shown in full; one of 65 becomes "(65:" with its hash and ")".
    if (text->length() > 64)
        return "(" + std::to_string(text->length()) + ":" + npmTextHash(text) + ")";
    std::string out;
    for (int32_t i = 0; i < text->length(); ++i) {
        uint32_t unit = text->charAt(i);
        if (unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\') {
            out += char(unit);
            continue;
        }
        char escape[7];
        std::snprintf(escape, sizeof escape, "\\u%04X", unit);
        out += escape;
    }
    return out;
}

bool isNpmIndexName(const std::string& name)
{
    // "0" and "12" are indexes; "", "01", "-1" and "1.5" are names.
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos && (name == "0" || name[0] != '0');
}

// The text form of amf0_npm_cases.js: members with indexes first, in numeric order, then names in
// code-unit order.
std::string npmCanonical(Amf0Test& test, Atom value)
{
    if (value == undefinedAtom)
        return "undefined";
    if (isNullOrUndefined(value))
        return "null";
    if (!isObjectAtom(value)) {
        // Quotes set the string "1" apart from the number 1, which would otherwise have the same
        // text.
        if (atomKind(value) == kStringType)
            return "\"" + npmEscaped(test.core->atomToString(value)) + "\"";
        return test.text(value);
    }
    ScriptObject* object = atomToScriptObject(value);
    if (auto* date = dynamic_cast<DateObject*>(object))
        return "Date(" + std::to_string(int64_t(date->time())) + ")";
    std::vector<std::pair<String*, Atom>> members;
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
        members.emplace_back(test.core->atomToString(object->nextName(index)), object->nextValue(index));
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& [name, member] : members)
        shown.emplace_back(npmEscaped(name), npmCanonical(test, member));
    // Sorting makes the text independent of the order in which the runtime lists members, which
    // need not be that of the package.
    std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
        bool aIndex = isNpmIndexName(a.first);
        bool bIndex = isNpmIndexName(b.first);
        // Compared as numbers, 2 comes before 10; as text it would come after.
        if (aIndex && bIndex)
            return std::stod(a.first) < std::stod(b.first);
        // Just one of the two is an index here, and it goes first.
        if (aIndex != bIndex)
            return aIndex;
        return a.first < b.first;
    });
    std::string out = object->asArray() ? "[" : "{";
    for (const auto& [name, member] : shown)
        out += name + ":" + member + ",";
    return out + (object->asArray() ? "]" : "}");
}

TEST_F(Amf0Test, TheNpmReaderDecodesTheGoldenBytesAsWeDo)
{
    for (const Amf0NpmCase& c : kAmf0NpmCases) {
        const Amf0PythonCase* golden = nullptr;
        for (const Amf0PythonCase& each : kAmf0PythonCases) {
            // Compared through std::string because == on two char pointers would compare
            // addresses. There is no break, so the last of several rows with one name would be
            // taken.
            if (std::string(each.what) == c.what)
                golden = &each;
        }
        // Has to be an ASSERT, since golden is dereferenced below.
        ASSERT_NE(golden, nullptr) << c.what << " is not in the Python table";
        int32_t error = 0;
        Atom value = read0(expandHex(golden->bytes), error);
        ASSERT_EQ(error, 0) << c.what;
        EXPECT_EQ(npmCanonical(*this, value), c.decoded) << c.what;
    }
}

TEST_F(Amf0Test, TypedObjectOfARegisteredAliasReadsAndWritesBackTyped)
{
    // The alias goes to Object itself, so the object read back is a plain one and the writer finds
    // the alias through its class.
    toplevel->registerClassAlias(core->newStringLatin1("lab.Beaker"), toplevel->builtinClass(BuiltinClassId::Object));
    for (const Amf0PythonCase& c : kAmf0PythonCases) {
        if (std::string(c.what) != "typed object of an unknown alias")
            continue;
        std::vector<uint8_t> bytes = expandHex(c.bytes);
        int32_t error = 0;
        Atom value = read0(bytes, error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(show(value), "{volume:250,}");
        // show prints no class, so it is these equal bytes that prove the alias was kept on the
        // way back.
        EXPECT_EQ(write0(value, error), bytes);
        return;
    }
    // Reached when no row has the name; without it a renamed row would let the test pass with
    // nothing checked.
    FAIL() << "the table has no typed object";
}

} // namespace
} // namespace pondrak::test
