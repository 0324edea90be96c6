// AMF0 of legacy values: the bytes of each marker written from values and read back, the choice
// of strict and ECMA arrays, references within a message, members inherited through
// prototypes, registered and unknown typed objects, and bytes that end early or nest too deep.

#include "legacy/runtime/Amf0Writer.h"

#include "LegacyTestPlayer.h"
#include "legacy/runtime/LegacyDate.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace legacytest;

// The bytes up to the buffer's position as two-digit hex with single spaces between them, the form
// the expected strings use: the bytes 2 and 255 give "02 FF".
std::string hex(const netconn::BigEndianBuffer& buffer)
{
    std::ostringstream out;
    for (int32_t i = 0; i < buffer.position(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", buffer.data()[i]);
        out << (i ? " " : "") << byte;
    }
    return out.str();
}

// The reverse of hex: each group between spaces is read as one base 16 number and kept as a byte,
// so a table's text can be fed to a reader.
std::vector<uint8_t> bytesOf(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair)
        bytes.push_back(uint8_t(std::stoul(pair, nullptr, 16)));
    return bytes;
}

struct Amf0Fixture : ::testing::Test {
    TestPlayer player { 10 };

    std::string write(const ScriptAtom& value, bool strict = true)
    {
        // A new writer for each call, so no reference from an earlier value can shorten the bytes
        // of this one. Tests that need references across values keep one writer and pass false to
        // writeAtom.
        Amf0Writer writer(&player, strict);
        writer.writeAtom(value, true);
        return hex(writer.buffer());
    }
    ScriptObject* array(std::vector<ScriptAtom> elements)
    {
        // Filled from index 0 without gaps or named members, which is what lets the writer choose
        // the strict form.
        ScriptObject* result = player.newScriptArray(0);
        for (size_t i = 0; i < elements.size(); ++i)
            result->setElement(int32_t(i), elements[i]);
        return result;
    }
    ScriptObject* date(double time)
    {
        // Made by calling the global Date as a constructor, so the object has the kind and native
        // data a script's own date would have.
        return player.callMember(player.global(), "Date", { player.number(time) }, true).getObject();
    }
};

TEST_F(Amf0Fixture, ValuesGiveTheBytesOfTheirMarkers)
{
    // Length 3 with element 2 alone stored: the two holes are written as undefined, 06 06, before
    // the 01 01 of true, and the array still counts as strict.
    ScriptObject* sparse = player.newScriptArray(0);
    sparse->setLength(3, false);
    sparse->setElement(2, player.boolean(true));
    // One named member is enough to force the ECMA form even when strict is asked for. The count
    // that follows the marker is the length, 1, although two members are written.
    ScriptObject* named = array({ player.number(1) });
    named->setVariableByName("name", player.string("x"), 0);
    // The function is stored before "a", so the expected bytes also show that skipping it leaves
    // neither its name nor a gap behind.
    ScriptObject* function = player.newScriptFunction();
    ScriptObject* withFunction = player.newScriptObject(0);
    withFunction->setVariableByName("f", player.object(function), 0);
    withFunction->setVariableByName("a", player.number(2), 0);
    // Unlike a function, a clip keeps its member: the name "c" is written and its value becomes
    // 06.
    ScriptObject* clipHolder = player.newScriptObject(0);
    ScriptAtom clip;
    clip.initClip(player.addLevel(0));
    clipHolder->setVariableByName("c", clip, 0);
    struct Case {
        const char* what;
        ScriptAtom value;
        bool strict;
        const char* bytes;
    };
    // The first byte is the marker. Numbers follow it as eight bytes, high byte first, integers
    // included: 1 is 3F F0 and six zeros. A strict array has its count and bare values, while the
    // ECMA form repeats each index as a name with a two-byte length and closes with 00 00 09.
    const Case cases[] = {
        { "integer", player.number(1), true, "00 3F F0 00 00 00 00 00 00" },
        { "double", player.number(-1.5), true, "00 BF F8 00 00 00 00 00 00" },
        { "true", player.boolean(true), true, "01 01" },
        { "string", player.string("ab"), true, "02 00 02 61 62" },
        { "null",
            [] {
                ScriptAtom a;
                a.setNull();
                return a;
            }(),
            true, "05" },
        { "undefined", ScriptAtom(), true, "06" },
        { "a dense array, strict", player.object(array({ player.number(0), player.boolean(false), player.string("") })),
            true, "0A 00 00 00 03 00 00 00 00 00 00 00 00 00 01 00 02 00 00" },
        { "the same array as an ECMA array",
            player.object(array({ player.number(0), player.boolean(false), player.string("") })), false,
            "08 00 00 00 03 00 01 30 00 00 00 00 00 00 00 00 00 00 01 31 01 00 00 01 32 02 00 00 00 00 09" },
        { "a sparse array", player.object(sparse), true, "0A 00 00 00 03 06 06 01 01" },
        { "an array with a name", player.object(named), true,
            "08 00 00 00 01 00 01 30 00 3F F0 00 00 00 00 00 00 00 04 6E 61 6D 65 02 00 01 78 00 00 09" },
        { "a function member is left out", player.object(withFunction), true,
            "03 00 01 61 00 40 00 00 00 00 00 00 00 00 00 09" },
        { "a clip member is undefined", player.object(clipHolder), true, "03 00 01 63 06 00 00 09" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(write(c.value, c.strict), c.bytes) << c.what;
}

TEST_F(Amf0Fixture, StringsTakeTheLongFormFrom65536Bytes)
{
    // The two sides of the limit: 65535 is the largest length two bytes hold, so the text takes 1
    // + 2 + 65535 = 65538 bytes. One more character needs marker 12 with a four-byte length, 1 + 4
    // + 65536 = 65541 bytes.
    for (size_t length : { size_t(65535), size_t(65536) }) {
        std::string text(length, 'a');
        Amf0Writer writer(&player, true);
        EXPECT_EQ(writer.writeAtom(player.string(text.c_str()), true), length < 65536 ? 2 : 12);
        const uint8_t* bytes = writer.buffer().data();
        EXPECT_EQ(writer.buffer().position(), int32_t(length + (length < 65536 ? 3 : 5)));
        EXPECT_EQ(bytes[0], length < 65536 ? 2 : 12);

        // Reading back checks the length field itself: a wrong one would change the size of the
        // text or run past the end.
        Amf0Writer reader(bytes, writer.buffer().position(), &player, true);
        ScriptAtom back;
        reader.readAtom(&back, true);
        EXPECT_FALSE(reader.overrun());
        EXPECT_EQ(player.text(back).size(), length);
    }
}

TEST_F(Amf0Fixture, ReferencesWithinAMessage)
{
    ScriptObject* shared = player.newScriptObject(0);
    shared->setVariableByName("v", player.number(1), 0);
    ScriptObject* when = date(0);
    Amf0Writer writer(&player, true);
    // False as the last argument keeps the references from one write to the next, so these four
    // values count as one message.
    writer.writeAtom(player.object(shared), false);
    writer.writeAtom(player.object(shared), false);
    writer.writeAtom(player.object(when), false);
    writer.writeAtom(player.object(when), false);
    writer.clearReferences();
    writer.writeAtom(player.object(shared), true);
    std::string object = "03 00 01 76 00 3F F0 00 00 00 00 00 00 00 00 09";
    char zone[8];
    // The offset depends on the machine's time zone, so it is computed here. Going through a
    // signed 16-bit value gives a negative offset its two's complement bytes: -60 becomes FF C4,
    // and 60 becomes 00 3C.
    uint16_t minutes = uint16_t(int16_t(timezoneOffsetMinutes(0)));
    std::snprintf(zone, sizeof zone, "%02X %02X", minutes >> 8, minutes & 0xFF);
    // The object once in full, then by its index; dates always in full; after clearing, in full.
    EXPECT_EQ(hex(writer.buffer()),
        object + " 07 00 00 0B 00 00 00 00 00 00 00 00 " + std::string(zone) + " 0B 00 00 00 00 00 00 00 00 " + zone
            + " " + object);
    // The last write passed true and leaves no index on the object; one left behind could be taken
    // for a reference in a later message.
    EXPECT_EQ(shared->extension()->serialId, -1);
}

// References are 16-bit indexes: within one message the object of index 65535 is written
// again by reference, the next one in full (not by an index wrapped onto the first object).
TEST_F(Amf0Fixture, ObjectsPastTheLastSixteenBitIndexAreWrittenInFull)
{
    // Gives the indexes 0 to 65536, one more than sixteen bits can hold; the highest that fits is
    // 65535, or FF FF.
    const size_t count = 65537;
    std::vector<ScriptObject*> objects;
    Amf0Writer writer(&player, true);
    for (size_t i = 0; i < count; ++i) {
        objects.push_back(player.newScriptObject(0));
        writer.writeAtom(player.object(objects.back()), false);
    }
    // An empty object takes four bytes, the marker and the end, so the first pass must come to 4 *
    // 65537 = 262148 bytes. A smaller figure would mean that some object was taken for one already
    // written.
    int32_t written = writer.buffer().position();
    writer.writeAtom(player.object(objects[65535]), false);
    writer.writeAtom(player.object(objects[65536]), false);
    // What the two repeated writes added: three bytes of reference for index 65535, then a full
    // empty object for 65536. Cut to sixteen bits, that index would have been 0.
    std::vector<uint8_t> tail(writer.buffer().data() + written, writer.buffer().data() + writer.buffer().position());
    writer.clearReferences();
    EXPECT_EQ(written, int32_t(4 * count));
    EXPECT_EQ(tail, bytesOf("07 FF FF 03 00 00 09"));
}

TEST_F(Amf0Fixture, PrototypeMembersAreWrittenOnceUnderTheirName)
{
    ScriptObject* base = player.newScriptObject(0);
    base->setVariableByName("x", player.number(1), 0);
    base->setVariableByName("y", player.number(2), 0);
    ScriptObject* object = player.newScriptObject(0);
    // Not enumerable, so the link itself is not written as a member; the writer still follows it
    // to reach "y".
    object->setVariableByName("__proto__", player.object(base), kVarDontEnum);
    // The object's own "x" hides the inherited one: the bytes hold 3 for "x" and no second "x" of
    // 1, then 2 for the inherited "y".
    object->setVariableByName("x", player.number(3), 0);
    EXPECT_EQ(write(player.object(object)),
        "03 00 01 78 00 40 08 00 00 00 00 00 00 00 01 79 00 40 00 00 00 00 00 00 00 00 00 09");
}

TEST_F(Amf0Fixture, TypedObjectsByTheRegisteredClass)
{
    ScriptAtom classValue = player.callMember(player.global(), "Object", {}, true);
    ScriptObject* beaker = player.newScriptFunction();
    // The alias in the bytes comes from this registration, found through the instance's
    // "constructor". That member is stored as not enumerable, so it picks the typed form without
    // being written among the members.
    beaker->globalName.assign(player.name("Beaker"));
    player.registerClass("Beaker", beaker);
    ScriptObject* instance = player.newScriptObject(0);
    instance->setVariableByName("constructor", player.object(beaker), kVarDontEnum);
    instance->setVariableByName("ml", player.number(250), 0);
    std::string bytes = write(player.object(instance));
    EXPECT_EQ(bytes, "10 00 06 42 65 61 6B 65 72 00 02 6D 6C 00 40 6F 40 00 00 00 00 00 00 00 09");

    // Read back: an instance of the registered class with its members.
    std::vector<uint8_t> data = bytesOf(bytes);
    Amf0Writer reader(data.data(), int32_t(data.size()), &player, true);
    ScriptAtom back;
    // readAtom answers the marker it read: 16 is the 10 that opens the bytes in hex.
    EXPECT_EQ(reader.readAtom(&back, true), 16);
    ASSERT_EQ(back.getType(), kTypeObject);
    EXPECT_EQ(player.member(back.getObject(), "constructor").getObject(), beaker);
    EXPECT_EQ(player.toNumber(player.member(back.getObject(), "ml")), 250);

    // An alias nobody registered arrives as a plain object of the global class Object.
    std::vector<uint8_t> unknown = bytesOf("10 00 03 4E 6F 6E 00 01 61 05 00 00 09");
    Amf0Writer plain(unknown.data(), int32_t(unknown.size()), &player, true);
    plain.readAtom(&back, true);
    ASSERT_EQ(back.getType(), kTypeObject);
    EXPECT_EQ(player.member(back.getObject(), "constructor").getObject(),
        player.member(player.global(), "Object").getObject());
    EXPECT_EQ(player.member(back.getObject(), "a").getType(), kTypeNull);
    (void)classValue;
}

TEST_F(Amf0Fixture, ValuesReadBackAsWritten)
{
    ScriptObject* inner = player.newScriptObject(0);
    inner->setVariableByName("t", player.string("caf\xC3\xA9"), 0);
    // The same object stands at two indexes, so the second one goes out as a reference and the
    // reader has to resolve it.
    ScriptObject* outer
        = array({ player.object(inner), player.object(inner), player.number(7), player.object(date(1.5e12)) });
    Amf0Writer writer(&player, true);
    writer.writeAtom(player.object(outer), true);
    Amf0Writer reader(writer.buffer().data(), writer.buffer().position(), &player, true);
    ScriptAtom back;
    EXPECT_EQ(reader.readAtom(&back, true), 10);
    EXPECT_FALSE(reader.overrun());
    ScriptObject* array = back.getObject();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getLength(), 4);
    ScriptAtom first, second, when;
    array->getElement(0, &first);
    array->getElement(1, &second);
    array->getElement(3, &when);
    // Compares identity, not content: two equal copies would fail here.
    EXPECT_EQ(first.getObject(), second.getObject());
    EXPECT_EQ(player.text(player.member(first.getObject(), "t")), "caf\xC3\xA9");
    ASSERT_EQ(when.getType(), kTypeObject);
    EXPECT_EQ(when.getObject()->kind, kKindDate);
    EXPECT_EQ(*static_cast<double*>(when.getObject()->nativeData()), 1.5e12);
    // Writing what was read gives the same bytes.
    Amf0Writer again(&player, true);
    // Catches what the checks above do not look at, such as an object that comes back complete but
    // would be written in another form or order.
    again.writeAtom(back, true);
    EXPECT_EQ(hex(again.buffer()), hex(writer.buffer()));
}

TEST_F(Amf0Fixture, XmlDocumentsAsTheirText)
{
    struct Case {
        const char* bytes;
        const char* writtenBack;
    };
    // The length field follows the text: the added space takes it from 0A to 0B, and the empty
    // document has length 0 but keeps its marker.
    const Case cases[] = {
        // The engine's text form of an empty element has a space before its slash.
        { "0F 00 00 00 0A 3C 61 20 62 3D 22 31 22 2F 3E", "0F 00 00 00 0B 3C 61 20 62 3D 22 31 22 20 2F 3E" },
        // A text that does not parse gives the empty document.
        { "0F 00 00 00 03 3C 61 3E", "0F 00 00 00 00" },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = bytesOf(c.bytes);
        Amf0Writer reader(data.data(), int32_t(data.size()), &player, true);
        ScriptAtom value;
        EXPECT_EQ(reader.readAtom(&value, true), 15);
        ASSERT_EQ(value.getType(), kTypeObject);
        EXPECT_EQ(value.getObject()->kind, kKindXMLDocument);
        EXPECT_EQ(write(value), c.writtenBack) << c.bytes;
    }
}

TEST_F(Amf0Fixture, BytesThatEndEarlyOrNestTooDeep)
{
    struct Case {
        const char* what;
        const char* bytes;
        // Whether the reader must flag that it ran out of data. Bytes that are odd but complete,
        // such as an unknown marker, leave the flag unset.
        bool overrun;
    };
    // Lengths and counts are checked against what is left: the string claims 9 bytes and has 1,
    // the array claims 2147483647 elements and has one byte. FF FF FF FF is taken as the signed
    // count -1, so no element is asked for.
    const Case cases[] = {
        { "an object with nothing after", "03", true },
        { "a number cut short", "00 3F F0", true },
        { "a string longer than the data", "02 00 09 61", true },
        { "a strict array whose count passes the data", "0A 7F FF FF FF 05", true },
        { "a strict array of a negative count reads nothing", "0A FF FF FF FF", false },
        { "a reference to nothing leaves the value", "07 00 03", false },
        { "a record set reads nothing", "0E", false },
        { "a marker above 17 reads nothing", "12 00 00", false },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = bytesOf(c.bytes);
        Amf0Writer reader(data.data(), int32_t(data.size()), &player, true);
        ScriptAtom value;
        reader.readAtom(&value, true);
        EXPECT_EQ(reader.overrun(), c.overrun) << c.what;
    }

    // "03" alone still gives the new object (the engine keeps no member of the empty name).
    std::vector<uint8_t> data = bytesOf("03");
    Amf0Writer reader(data.data(), 1, &player, true);
    ScriptAtom value;
    EXPECT_EQ(reader.readAtom(&value, true), 3);
    EXPECT_EQ(value.getType(), kTypeObject);

    // Objects nested far beyond the limit: the read ends with the overrun flag, not in the
    // native stack's end; a chain written that deep ends in undefined.
    std::vector<uint8_t> deep;
    // Opens 20000 objects, each the value of member "a" of the one before, and closes none of
    // them.
    for (int i = 0; i < 20000; ++i)
        deep.insert(deep.end(), { 0x03, 0x00, 0x01, 0x61 });
    Amf0Writer deepReader(deep.data(), int32_t(deep.size()), &player, true);
    deepReader.readAtom(&value, true);
    EXPECT_TRUE(deepReader.overrun());

    ScriptObject* head = player.newScriptObject(0);
    ScriptObject* link = head;
    // Ten links more than the limit, so the writer has to stop inside the chain and not at its
    // natural end.
    for (uint32_t i = 0; i < Amf0Writer::kMaxNesting + 10; ++i) {
        ScriptObject* next = player.newScriptObject(0);
        link->setVariableByName("a", player.object(next), 0);
        link = next;
    }
    Amf0Writer deepWriter(&player, true);
    deepWriter.writeAtom(player.object(head), true);
    // Each level is 03 00 01 61; the one past the limit is 06 and the ends follow.
    const uint8_t* bytes = deepWriter.buffer().data();
    // The levels above the limit take four bytes each, so this offset is the first byte of the
    // value at the limit. With a limit of 3 it would be byte 12, right after three openings.
    EXPECT_EQ(bytes[4 * Amf0Writer::kMaxNesting], 0x06);
}

} // namespace
