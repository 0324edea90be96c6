// ByteArray: typed reads and writes in both byte orders against Python's struct, text, the
// byte array to byte array copies, index access, growth, and compression against Python's
// zlib and lzma (ByteTables.inc, made by gen_byte_tables.py).

#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/tests/NativesFixture.h"

#include "tests/support/Hex.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace pondrak::testing {
namespace {

using bytes::ByteFault;
using bytes::ByteStore;
using bytes::Growth;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

class ByteArrayTest : public NativesTest {
protected:
    // The store's write leaves the position behind the last byte, so it is set back to 0 and every
    // test starts at the front. Empty content skips the write, which leaves the store without any
    // storage.
    ByteArrayObject* make(const std::string& content = {})
    {
        ByteArrayObject* made = ByteArrayObject::create(&byteArrayTraits, toplevel.get());
        made->incrementRef();
        if (!content.empty()) {
            EXPECT_EQ(made->store().write(content.data(), uint32_t(content.size())), ByteFault::None);
        }
        made->set_position(0);
        return made;
    }
    // Takes the bytes by length, not up to a NUL, and ignores the position, so a test can compare
    // content at any point without disturbing the array.
    static std::string contentOf(ByteArrayObject* array)
    {
        const ByteStore& store = array->store();
        return std::string(reinterpret_cast<const char*>(store.data()), store.length());
    }
    // The size is passed along, so a NUL inside the text reaches the String instead of ending it.
    String* utf8Text(const std::string& bytes)
    {
        return String::createUTF8(core, reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    }
    // The error a native raised, as the class number and the error number.
    static void expectError(const RaisedError& error, BuiltinClassId classId, int32_t number)
    {
        EXPECT_TRUE(error.raised);
        EXPECT_EQ(error.classId, int32_t(classId));
        // rfind with a start of 0 can match only at the front, which makes this a prefix test; the
        // wording after the number is left open.
        EXPECT_EQ(error.message.rfind("Error #" + std::to_string(number), 0), 0u) << error.message;
    }

    Traits byteArrayTraits { nullptr, nullptr, nullptr, BUILTIN_none };
};

// How each typed row is written and read back through the natives.
struct TypedKind {
    // Has to equal the bare word that a row of ByteTables.inc gives as its kind, since kindNamed
    // compares the two as strings.
    const char* name;
    // The number of bytes by which a write or a read must move the position.
    uint32_t size;
    // Every kind takes and gives a double so that one table column can hold all values; the
    // narrowing to the native's own type happens inside the lambda.
    void (*write)(ByteArrayObject*, double);
    double (*read)(ByteArrayObject*);
};

// Signed and unsigned kinds of one and two bytes share a writer and differ only in how they read
// the bits back. The unsigned int goes through int32 and returns to uint32 with its 32 bits kept:
// 4294967295 becomes -1 and then 4294967295 again.
const TypedKind kKinds[] = {
    { "Boolean", 1, [](ByteArrayObject* a, double v) { a->writeBoolean(v != 0); },
        [](ByteArrayObject* a) { return double(a->readBoolean()); } },
    { "Byte", 1, [](ByteArrayObject* a, double v) { a->writeByte(AvmCore::doubleToInt32(v)); },
        [](ByteArrayObject* a) { return double(a->readByte()); } },
    { "UnsignedByte", 1, [](ByteArrayObject* a, double v) { a->writeByte(AvmCore::doubleToInt32(v)); },
        [](ByteArrayObject* a) { return double(a->readUnsignedByte()); } },
    { "Short", 2, [](ByteArrayObject* a, double v) { a->writeShort(AvmCore::doubleToInt32(v)); },
        [](ByteArrayObject* a) { return double(a->readShort()); } },
    { "UnsignedShort", 2, [](ByteArrayObject* a, double v) { a->writeShort(AvmCore::doubleToInt32(v)); },
        [](ByteArrayObject* a) { return double(a->readUnsignedShort()); } },
    { "Int", 4, [](ByteArrayObject* a, double v) { a->writeInt(AvmCore::doubleToInt32(v)); },
        [](ByteArrayObject* a) { return double(a->readInt()); } },
    { "UnsignedInt", 4, [](ByteArrayObject* a, double v) { a->writeUnsignedInt(uint32_t(AvmCore::doubleToInt32(v))); },
        [](ByteArrayObject* a) { return double(a->readUnsignedInt()); } },
    { "Float", 4, [](ByteArrayObject* a, double v) { a->writeFloat(v); },
        [](ByteArrayObject* a) { return a->readFloat(); } },
    { "Double", 8, [](ByteArrayObject* a, double v) { a->writeDouble(v); },
        [](ByteArrayObject* a) { return a->readDouble(); } },
};

const TypedKind& kindNamed(const char* name)
{
    for (const TypedKind& kind : kKinds) {
        if (!std::strcmp(kind.name, name))
            return kind;
    }
    // A row with an unknown kind ends the whole run here; skipping it would let a misspelt name
    // pass as a tested one.
    std::abort();
}

// One expected result: the hex bytes in each order, and the value a read must give. That value is
// kept apart from the written one because storing can lose part of it: 300 written as a byte reads
// back as 44.
struct TypedRow {
    const char* kind;
    double value;
    const char* big;
    const char* little;
    double readBack;
};

// The include expands the rows through the macro defined just before it, and #kind turns the bare
// word into the string that kindNamed looks up. The later tables include the same file with their
// own row macro.
const TypedRow kTypedRows[] = {
#define GLIMT_TYPED_ROW(kind, value, big, little, back) { #kind, value, big, little, back },
#include "ByteTables.inc"
#undef GLIMT_TYPED_ROW
};

// Comparing the bits tells -0.0 from 0.0, which == would treat as equal. NaNs count as the same
// whatever their payload, because == is false for them and a conversion may change their bits.
bool sameNumber(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

TEST_F(ByteArrayTest, TypedValuesAgreeWithStructInBothByteOrders)
{
    for (const TypedRow& row : kTypedRows) {
        const TypedKind& kind = kindNamed(row.kind);
        // Both orders run on a fresh array, so the growth from two bytes is exercised each time.
        for (bool little : { false, true }) {
            SCOPED_TRACE(std::string(row.kind) + " " + std::to_string(row.value) + (little ? " little" : " big"));
            ByteArrayObject* array = make("xy");
            array->set_endian(str(little ? "littleEndian" : "bigEndian"));
            // Written after two bytes, so the value grows the array from inside and past its end.
            array->set_position(1);
            ASSERT_FALSE(raised([&] { kind.write(array, row.value); }).raised);
            // The value replaces the y and runs on from there: a 4-byte kind gives a length of 1 +
            // 4 = 5, while a 1-byte kind fits in place and the length stays 2.
            EXPECT_EQ(contentOf(array), "x" + fromHex(little ? row.little : row.big));
            EXPECT_EQ(array->get_position(), 1 + kind.size);
            array->set_position(1);
            double back = 0;
            ASSERT_FALSE(raised([&] { back = kind.read(array); }).raised);
            EXPECT_TRUE(sameNumber(back, row.readBack)) << back;
            EXPECT_EQ(array->get_position(), 1 + kind.size);

            // One byte short: EOFError, the position where it was.
            array->set_position(2);
            // For a 4-byte kind the length is 5 and the position 2, so 3 bytes remain where 4 are
            // needed. For a 1-byte kind the position equals the length and nothing remains.
            expectError(raised([&] { kind.read(array); }), BuiltinClassId::EOFError, kEndOfStreamError);
            EXPECT_EQ(array->get_position(), 2u);
            // A position beyond the length reads nothing either.
            array->set_position(100);
            // ByteStore::readValue compares the position with the length before it subtracts;
            // without that order 5 - 100 would wrap to a huge unsigned count and the read would
            // seem to fit.
            expectError(raised([&] { kind.read(array); }), BuiltinClassId::EOFError, kEndOfStreamError);
            EXPECT_EQ(array->get_position(), 100u);
        }
    }
}

TEST_F(ByteArrayTest, EndianIsNamedExactly)
{
    ByteArrayObject* array = make();
    EXPECT_EQ(utf8(array->get_endian()), "bigEndian");
    array->set_endian(str("littleEndian"));
    EXPECT_EQ(utf8(array->get_endian()), "littleEndian");
    // From here on the test also looks for parameter names in the message text, beyond the number
    // that expectError compares.
    attachDebugger();
    RaisedError wrongCase = raised([&] { array->set_endian(str("BigEndian")); });
    expectError(wrongCase, BuiltinClassId::ArgumentError, kInvalidEnumValueError);
    EXPECT_NE(wrongCase.message.find("type"), std::string::npos) << wrongCase.message;
    // The refused name must leave the earlier setting in force, not fall back to the default.
    EXPECT_EQ(utf8(array->get_endian()), "littleEndian");
    // Null is told apart from an unknown name: it raises a TypeError that names endian, where the
    // wrong case gave an ArgumentError that names type.
    RaisedError null = raised([&] { array->set_endian(nullptr); });
    expectError(null, BuiltinClassId::TypeError, kNullParameterError);
    EXPECT_NE(null.message.find("endian"), std::string::npos) << null.message;
    // An object encoding of 1 is refused with the same error as an unknown endian name, while 0 is
    // accepted and read back.
    expectError(raised([&] { array->set_objectEncoding(1); }), BuiltinClassId::ArgumentError, kInvalidEnumValueError);
    array->set_objectEncoding(0);
    EXPECT_EQ(array->get_objectEncoding(), 0u);
}

// All three columns are hex. The big and little forms are the complete output of writeUTF, the two
// length bytes included.
struct UtfRow {
    const char* text;
    const char* big;
    const char* little;
};

const UtfRow kUtfRows[] = {
#define GLIMT_UTF_ROW(text, big, little) { text, big, little },
#include "ByteTables.inc"
#undef GLIMT_UTF_ROW
};

TEST_F(ByteArrayTest, WriteUTFCarriesItsLengthInTheByteOrder)
{
    for (const UtfRow& row : kUtfRows) {
        SCOPED_TRACE(row.text);
        std::string text = fromHex(row.text);
        for (bool little : { false, true }) {
            ByteArrayObject* array = make();
            array->set_endian(str(little ? "littleEndian" : "bigEndian"));
            array->writeUTF(utf8Text(text));
            EXPECT_EQ(contentOf(array), fromHex(little ? row.little : row.big));
            array->set_position(0);
            // The text read back ends at a NUL, though the position passes all of it.
            EXPECT_EQ(utf8(array->readUTF()), text.substr(0, text.find('\0')));
            EXPECT_EQ(array->get_bytesAvailable(), 0u);
        }
        // writeUTFBytes puts no length in front, so the content is the bare text and the byte
        // order plays no part.
        ByteArrayObject* plain = make();
        plain->writeUTFBytes(utf8Text(text));
        EXPECT_EQ(contentOf(plain), text);
    }
}

TEST_F(ByteArrayTest, TextReadsAndTheirLimits)
{
    // The explicit size of 5 is needed: built from the literal alone, the string would end at the
    // NUL and hold two bytes.
    ByteArrayObject* array = make(std::string("ab\0cd", 5));
    EXPECT_EQ(utf8(array->readUTFBytes(5)), "ab");
    EXPECT_EQ(array->get_position(), 5u);
    // Reading nothing at the very end succeeds; only the request for one byte below runs out.
    EXPECT_EQ(utf8(array->readUTFBytes(0)), "");
    expectError(raised([&] { array->readUTFBytes(1); }), BuiltinClassId::EOFError, kEndOfStreamError);

    // The three bytes are a UTF-8 byte-order mark and nothing else, so skipping it leaves an empty
    // text, not an error.
    ByteArrayObject* mark = make("\xEF\xBB\xBF");
    EXPECT_EQ(utf8(mark->readUTFBytes(3)), "");

    // A length claiming more than there is: EOFError after the length was read.
    ByteArrayObject* claim = make("\xFF\xFF" "abc");
    // The prefix claims 65535 bytes and three follow. The literal is split after the prefix
    // because a, b and c are hex digits and would be drawn into the escape.
    expectError(raised([&] { claim->readUTF(); }), BuiltinClassId::EOFError, kEndOfStreamError);
    // The two parts of readUTF are separate steps: the length bytes stay consumed although the
    // text could not be read.
    EXPECT_EQ(claim->get_position(), 2u);

    ByteArrayObject* out = make();
    std::string longest(65535, 'a');
    out->writeUTF(utf8Text(longest));
    // The largest length that 16 bits can carry: 2 + 65535 = 65537 bytes in all.
    EXPECT_EQ(out->get_length(), 65537u);
    EXPECT_EQ(contentOf(out).substr(0, 2), "\xFF\xFF");
    // The UTF-8 form counts: 21846 three-byte characters are 65538 bytes.
    std::string tooLong = std::string(65535, 'a') + "b";
    std::string euros;
    // One character fewer would be 21845 * 3 = 65535 bytes and would still fit.
    for (int i = 0; i < 21846; ++i)
        euros += "\xE2\x82\xAC";
    for (const std::string* text : { &tooLong, &euros }) {
        ByteArrayObject* refused = make("z");
        // Standing after the z makes a stray length prefix visible, as the content would then be
        // longer than one byte.
        refused->set_position(1);
        expectError(raised([&] { refused->writeUTF(utf8Text(*text)); }), BuiltinClassId::RangeError,
            kIndexOutOfBoundsError);
        EXPECT_EQ(contentOf(refused), "z");
        EXPECT_EQ(refused->get_position(), 1u);
    }
    expectError(raised([&] { out->writeUTF(nullptr); }), BuiltinClassId::TypeError, kNullParameterError);
    expectError(raised([&] { out->readMultiByte(1, nullptr); }), BuiltinClassId::TypeError, kNullParameterError);
}

TEST_F(ByteArrayTest, ToStringReadsByteOrderMarks)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    // The first two rows spell the same letter in either 16-bit order. The third has a lone fifth
    // byte, which is dropped. Rows with a zero byte need their explicit size, and the UTF-8 mark
    // is split from the A because A is a hex digit.
    const Case cases[] = {
        { std::string("\xFE\xFF\x00\x41", 4), "A" },
        { std::string("\xFF\xFE\x41\x00", 4), "A" },
        { std::string("\xFF\xFE\x41\x00\x42", 5), "A" },
        { "\xEF\xBB\xBF" "A", "A" },
        { "abc", "abc" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(make(c.bytes)->_toString()), c.text);
    // Two bytes FF FE are text, not a mark.
    EXPECT_NE(utf8(make("\xFF\xFE")->_toString()), "");
}

TEST_F(ByteArrayTest, ByteArrayToByteArrayCopies)
{
    ByteArrayObject* source = make("hello");
    ByteArrayObject* target = make();
    // A count of 0 stands for everything available, here five bytes, so the target ends at 10 + 5
    // = 15 although it was empty.
    source->readBytes(target, 10, 0);
    EXPECT_EQ(target->get_length(), 15u);
    EXPECT_EQ(contentOf(target).substr(10), "hello");
    EXPECT_EQ(target->get_position(), 0u);
    EXPECT_EQ(source->get_position(), 5u);

    // Nothing available: a read of 0 bytes at offset 10 still extends the target.
    ByteArrayObject* empty = make();
    ByteArrayObject* extended = make();
    empty->readBytes(extended, 10, 0);
    EXPECT_EQ(extended->get_length(), 10u);

    // Two bytes remain from position 3, so a request for three fails before anything moves.
    source->set_position(3);
    expectError(raised([&] { source->readBytes(target, 0, 3); }), BuiltinClassId::EOFError, kEndOfStreamError);
    EXPECT_EQ(source->get_position(), 3u);
    // The source does have two bytes left, so the failure comes from the target's side: 0xFFFFFFFF
    // + 2 does not fit in 32 bits.
    expectError(raised([&] { source->readBytes(target, 0xFFFFFFFFu, 2); }), BuiltinClassId::RangeError,
        kIndexOutOfBoundsError);
    expectError(raised([&] { source->readBytes(nullptr, 0, 0); }), BuiltinClassId::TypeError, kNullParameterError);

    ByteArrayObject* three = make("abc");
    ByteArrayObject* out = make();
    expectError(raised([&] { out->writeBytes(three, 5, 1); }), BuiltinClassId::RangeError, kIndexOutOfBoundsError);
    // An offset equal to the length is still a valid range with an empty rest; the offset of 5
    // above lies beyond it.
    out->writeBytes(three, 3, 0);
    EXPECT_EQ(out->get_length(), 0u);
    out->writeBytes(three, 1, 0);
    EXPECT_EQ(contentOf(out), "bc");
    // Offset 1 plus count 3 ends at 4, one past the three bytes of the source. A writeBytes beyond
    // its source is a RangeError, where readBytes gives an EOFError.
    expectError(raised([&] { out->writeBytes(three, 1, 3); }), BuiltinClassId::RangeError, kIndexOutOfBoundsError);

    // A byte array appending itself past its capacity reads its old storage to the end.
    ByteArrayObject* self = make(std::string(4096, 'q'));
    // The 4096 bytes fill the minimum capacity exactly, so the append has to grow the storage
    // while its source lies in that same storage.
    self->set_position(4096);
    self->writeBytes(self, 0, 0);
    EXPECT_EQ(contentOf(self), std::string(8192, 'q'));
}

TEST_F(ByteArrayTest, IndexAccessReadsAndGrows)
{
    ByteArrayObject* array = make("abc");
    // A read past the end answers undefined and raises nothing, unlike the stream reads.
    EXPECT_EQ(array->getUintProperty(5), undefinedAtom);
    EXPECT_EQ(array->getUintProperty(1), AvmCore::intToAtom('b'));
    array->setUintProperty(5, AvmCore::intToAtom(300));
    EXPECT_EQ(array->get_length(), 6u);
    // Only the low eight bits are stored: 300 - 256 = 44.
    EXPECT_EQ(array->getUintProperty(5), AvmCore::intToAtom(44));
    EXPECT_TRUE(array->hasUintProperty(5));
    EXPECT_FALSE(array->hasUintProperty(6));
    EXPECT_EQ(array->getAtomProperty(strAtom("2")), AvmCore::intToAtom('c'));
    // This index would need a length of 2^32, one more than a uint32_t holds, so it must be
    // refused and not wrap to a length of 0.
    expectError(raised([&] { array->setUintProperty(0xFFFFFFFFu, AvmCore::intToAtom(1)); }),
        BuiltinClassId::MemoryError, kOutOfMemoryError);
    EXPECT_EQ(array->get_length(), 6u);
}

TEST(ByteStore, GrowthFollowsItsRules)
{
    ByteStore store;
    EXPECT_EQ(store.capacity(), 0u);
    EXPECT_EQ(store.data(), nullptr);
    uint8_t one = 1;
    EXPECT_EQ(store.write(&one, 1), ByteFault::None);
    EXPECT_EQ(store.capacity(), 4096u);

    ByteStore exact;
    EXPECT_EQ(exact.setLength(10, Growth::ScriptSetter), ByteFault::None);
    EXPECT_EQ(exact.capacity(), 10u);
    // Only the first allocation is exact. This second one grows by the usual rule, where the
    // minimum capacity of 4096 outweighs twice 10.
    EXPECT_EQ(exact.setLength(20, Growth::ScriptSetter), ByteFault::None);
    EXPECT_EQ(exact.capacity(), 4096u);

    ByteStore shrinking;
    uint32_t word = 0x04030201;
    shrinking.write(&word, 4);
    EXPECT_EQ(shrinking.setLength(0), ByteFault::None);
    // The write had left the position at 4; shrinking the length pulls it back to the new end.
    EXPECT_EQ(shrinking.position(), 0u);
    EXPECT_EQ(shrinking.setLength(4), ByteFault::None);
    EXPECT_EQ(std::memcmp(shrinking.data(), &word, 4), 0) << "bytes within the capacity come back";

    ByteStore beyond;
    beyond.setLength(10);
    beyond.setPosition(100);
    // Setting a position past the end neither fails nor grows anything; it is the next write that
    // extends the length, to 100 + 1 = 101.
    EXPECT_EQ(beyond.available(), 0u);
    EXPECT_EQ(beyond.write(&one, 1), ByteFault::None);
    EXPECT_EQ(beyond.length(), 101u);

    // Limits: nothing at or above 0xFFFFE000, and positions that would wrap.
    ByteStore limits;
    // The limit itself is already refused, and the length must not change on the way.
    EXPECT_EQ(limits.setLength(0xFFFFE000u), ByteFault::OutOfMemory);
    EXPECT_EQ(limits.length(), 0u);
    limits.setPosition(0xFFFFFFFFu);
    // The end of this write would be 0xFFFFFFFF + 1, which wraps to 0. Unless it is caught first,
    // the store would look large enough and the byte would land outside it.
    EXPECT_EQ(limits.write(&one, 1), ByteFault::OutOfMemory);
    EXPECT_EQ(limits.writeValue(uint32_t(1)), ByteFault::OutOfMemory);
    EXPECT_EQ(limits.length(), 0u);
}

TEST(ByteStore, LargeLengthsGrowInSteps)
{
    ByteStore store;
    ASSERT_EQ(store.setLength(30000000, Growth::ScriptSetter), ByteFault::None);
    // One step of 0x1800000 is 25165824 bytes, too few for 30000000, so the capacity is two steps:
    // 50331648.
    EXPECT_EQ(store.capacity(), 50331648u);
}

// The input and its three compressed forms, all in hex.
struct CompressionRow {
    const char* input;
    const char* zlib;
    const char* deflate;
    const char* lzma;
};

const CompressionRow kCompressionRows[] = {
#define GLIMT_COMPRESSION_ROW(input, zlib, deflate, lzma) { input, zlib, deflate, lzma },
#include "ByteTables.inc"
#undef GLIMT_COMPRESSION_ROW
};

TEST_F(ByteArrayTest, ZlibAndDeflateFormsAreThoseOfPythonsZlib)
{
    for (const CompressionRow& row : kCompressionRows) {
        std::string input = fromHex(row.input);
        SCOPED_TRACE(input.size());
        for (const char* name : { "zlib", "deflate" }) {
            std::string form = fromHex(!std::strcmp(name, "zlib") ? row.zlib : row.deflate);
            ByteArrayObject* array = make(input);
            array->_compress(str(name));
            // Comparing the exact bytes is stricter than a round trip: a change of compression
            // settings that still decodes can fail here.
            EXPECT_EQ(contentOf(array), form) << name;
            // Compressing leaves the position at the end of the result, whereas uncompressing sets
            // it to 0, ready to read.
            EXPECT_EQ(array->get_position(), array->get_length());
            array->_uncompress(str(name));
            EXPECT_EQ(contentOf(array), input) << name;
            EXPECT_EQ(array->get_position(), 0u);
        }
    }
}

// With GLIMT_LZMA_OUT set, writes each LZMA form and its content there, for
// check_lzma_with_python.py to decompress with Python's lzma.
void saveForPython(const std::string& form, const std::string& input)
{
    // The count runs on through the whole process, so each call gets its own pair of files, 0.lzma
    // with 0.plain and so on.
    static int count = 0;
    const char* folder = std::getenv("GLIMT_LZMA_OUT");
    if (!folder)
        return;
    std::string base = std::string(folder) + "/" + std::to_string(count++);
    // Binary mode keeps newline bytes as they are, and the temporary stream closes its file at the
    // end of the statement.
    std::ofstream(base + ".lzma", std::ios::binary) << form;
    std::ofstream(base + ".plain", std::ios::binary) << input;
}

TEST_F(ByteArrayTest, LzmaRoundTripsAndReadsPythonsForm)
{
    for (const CompressionRow& row : kCompressionRows) {
        std::string input = fromHex(row.input);
        SCOPED_TRACE(input.size());
        ByteArrayObject* array = make(input);
        array->_compress(str("lzma"));
        std::string form = contentOf(array);
        // The header takes 13 bytes: one of properties, four of dictionary size and eight of
        // uncompressed length. The checks below read inside it, so a shorter form must stop the
        // test.
        ASSERT_GE(form.size(), 13u);
        uint32_t length;
        // The low half of the length starts at offset 1 + 4 = 5; its high half at offset 9 must be
        // zero.
        std::memcpy(&length, form.data() + 5, 4);
        EXPECT_EQ(length, input.size());
        EXPECT_EQ(form.substr(9, 4), std::string(4, '\0'));
        EXPECT_EQ(array->get_position(), array->get_length());
        saveForPython(form, input);
        array->_uncompress(str("lzma"));
        EXPECT_EQ(contentOf(array), input);

        // The LZMA bytes are not compared with Python's; it is enough that each side's form
        // decodes to the same content.
        ByteArrayObject* python = make(fromHex(row.lzma));
        python->_uncompress(str("lzma"));
        EXPECT_EQ(contentOf(python), input);
        EXPECT_EQ(python->get_position(), 0u);
    }
    // An LZMA result of a 100-byte content has the length 64 00 00 00.
    ByteArrayObject* hundred = make(std::string(100, 'x'));
    hundred->_compress(str("lzma"));
    EXPECT_EQ(contentOf(hundred).substr(5, 8), std::string("\x64\0\0\0\0\0\0\0", 8));

    // The header's dictionary size is a claim: a stream that says 4 GiB decodes into its own
    // output, without the dictionary it names.
    for (const CompressionRow& row : kCompressionRows) {
        std::string claimed = fromHex(row.lzma);
        // Bytes 1 to 4 hold the dictionary size; the properties, length and stream around them
        // stay intact.
        claimed.replace(1, 4, "\xFF\xFF\xFF\xFF");
        ByteArrayObject* array = make(claimed);
        array->_uncompress(str("lzma"));
        EXPECT_EQ(contentOf(array), fromHex(row.input));
    }
}

TEST_F(ByteArrayTest, BadCompressedDataRaisesAndLosesNothing)
{
    // The cases are cut from the third row, so its LZMA form must be longer than the 13-byte
    // header: substr throws when its start lies past the end.
    const CompressionRow& row = kCompressionRows[2];
    std::string zlibForm = fromHex(row.zlib);
    std::string lzmaForm = fromHex(row.lzma);
    std::string flipped = zlibForm;
    flipped[flipped.size() / 2] ^= 0x55;
    std::string badChecksum = zlibForm;
    // The last byte belongs to the checksum that closes a zlib stream, so the data itself decodes
    // and only the final comparison can fail.
    badChecksum.back() ^= 1;
    // Keeps the first five bytes and swaps the length for FF FF FF F0, little-endian 0xF0FFFFFF or
    // 4043309055. That is below kCapacityLimit and its high half is zero, so neither of those
    // checks turns it away.
    std::string hugeClaim = lzmaForm.substr(0, 5) + std::string("\xFF\xFF\xFF\xF0\0\0\0\0", 8) + lzmaForm.substr(13, 20);
    struct Case {
        const char* algorithm;
        std::string bytes;
    };
    const Case cases[] = {
        { "zlib", "not zlib data" },
        { "zlib", zlibForm.substr(0, zlibForm.size() / 2) },
        { "zlib", flipped },
        { "zlib", badChecksum },
        { "deflate", std::string(20, '\xFF') },
        { "lzma", lzmaForm.substr(0, lzmaForm.size() / 2) },
        // A 4 GB claim over a short stream fails without the claim being allocated.
        { "lzma", hugeClaim },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.algorithm) + " " + std::to_string(c.bytes.size()));
        ByteArrayObject* array = make(c.bytes);
        // A position of 3 differs from both 0 and the end, so the check below shows that it was
        // really put back.
        array->set_position(3);
        expectError(raised([&] { array->_uncompress(str(c.algorithm)); }), BuiltinClassId::IOError,
            kDecompressionError);
        EXPECT_EQ(contentOf(array), c.bytes);
        EXPECT_EQ(array->get_position(), 3u);
    }

    // The high half of the LZMA length must be zero; less than a header is left alone.
    std::string highHalf = lzmaForm;
    // Offset 10 is the second byte of the high half, which makes the claimed length larger by
    // 2^40. This counts as too much memory, not as corrupt data.
    highHalf[10] = 1;
    ByteArrayObject* high = make(highHalf);
    expectError(raised([&] { high->_uncompress(str("lzma")); }), BuiltinClassId::MemoryError, kOutOfMemoryError);
    EXPECT_EQ(contentOf(high), highHalf);
    ByteArrayObject* shortForm = make("short");
    // Five bytes cannot hold the 13-byte header, and the call returns without an error and without
    // touching them.
    shortForm->_uncompress(str("lzma"));
    EXPECT_EQ(contentOf(shortForm), "short");

    ByteArrayObject* named = make("abc");
    // Algorithm names are matched exactly, and an unknown one gives the decompression error even
    // when compressing.
    expectError(raised([&] { named->_compress(str("ZLIB")); }), BuiltinClassId::IOError, kDecompressionError);
    expectError(raised([&] { named->_compress(nullptr); }), BuiltinClassId::TypeError, kNullParameterError);
    EXPECT_EQ(contentOf(named), "abc");

    ByteArrayObject* empty = make();
    empty->set_position(7);
    // With nothing to compress no header is produced either, and the position stays at 7 instead
    // of moving to the end.
    empty->_compress(str("zlib"));
    EXPECT_EQ(empty->get_length(), 0u);
    EXPECT_EQ(empty->get_position(), 7u);
}

} // namespace
} // namespace pondrak::testing
