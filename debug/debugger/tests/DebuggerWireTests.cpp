#include "debug/debugger/DebuggerWire.h"
#include "debug/debugger/tests/DebuggerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace debugger {
namespace {

using testing::hexOf;

TEST(DataRecorder, PrimitivesAreLittleEndianWithTerminatedTexts)
{
    struct Case {
        const char* name;
        std::function<void(DataRecorder&)> put;
        const char* bytes;
    };
    const Case cases[] = {
        { "u8", [](DataRecorder& r) { r.putU8(0xAB); }, "AB" },
        { "u16", [](DataRecorder& r) { r.putU16(0x1234); }, "34 12" },
        { "u32", [](DataRecorder& r) { r.putU32(0x01020304); }, "04 03 02 01" },
        { "u32 holding -1", [](DataRecorder& r) { r.putU32(uint32_t(-1)); }, "FF FF FF FF" },
        { "u64", [](DataRecorder& r) { r.putU64(0x0102030405060708ull); }, "08 07 06 05 04 03 02 01" },
        { "global object id", [](DataRecorder& r) { r.putU64(uint64_t(-2)); }, "FE FF FF FF FF FF FF FF" },
        { "double 1.5", [](DataRecorder& r) { r.putDouble(1.5); }, "00 00 00 00 00 00 F8 3F" },
        { "null C string", [](DataRecorder& r) { r.putCString(nullptr); }, "00" },
        { "empty string", [](DataRecorder& r) { r.putString(""); }, "00" },
        { "UTF-8 string", [](DataRecorder& r) { r.putString("a\xC3\xA9"); }, "61 C3 A9 00" },
        { "no raw bytes", [](DataRecorder& r) { r.putBytes(nullptr, 0); }, "" },
        // Message 1 for property 13 ("_name") of a clip named "a": body length 12.
        { "focus property frame",
            [](DataRecorder& r) {
                r.putHeader(12, 1);
                r.putU64(0x1122334455667788ull);
                r.putU16(13);
                r.putString("a");
            },
            "0C 00 00 00 01 00 00 00 88 77 66 55 44 33 22 11 0D 00 61 00" },
        // The registration of the global object: body length 16.
        { "global registration frame",
            [](DataRecorder& r) {
                r.putHeader(16, 13);
                r.putU64(uint64_t(-2));
                r.putString("_global");
            },
            "10 00 00 00 0D 00 00 00 FE FF FF FF FF FF FF FF 5F 67 6C 6F 62 61 6C 00" },
    };
    for (const Case& c : cases) {
        DataRecorder recorder;
        c.put(recorder);
        EXPECT_EQ(hexOf(recorder), c.bytes) << c.name;
    }
}

TEST(DataRecorder, GrowsByTheRequestPlusTwiceTheUsedBytes)
{
    struct Case {
        int32_t used;
        size_t appended;
        int32_t capacity;
    };
    const Case cases[] = {
        { 0, 1025, 1025 + 8192 },
        { 1020, 4, 1024 },
        { 1021, 4, 4 + 2 * 1021 + 8192 },
        { 0, 1024, 1024 },
    };
    for (const Case& c : cases) {
        DataRecorder recorder;
        std::vector<uint8_t> filler(size_t(c.used), 0x5A);
        recorder.putBytes(filler.data(), filler.size());
        std::vector<uint8_t> more(c.appended, 0x33);
        recorder.putBytes(more.data(), more.size());
        EXPECT_EQ(recorder.capacity(), c.capacity) << c.used << " + " << c.appended;
        ASSERT_EQ(recorder.length(), c.used + int32_t(c.appended));
        EXPECT_EQ(recorder.data()[0], c.used ? 0x5A : 0x33);
        EXPECT_EQ(recorder.data()[recorder.length() - 1], 0x33);
    }
}

TEST(DataRecorder, ConsumeMovesTheRestAndResetKeepsTheAllocation)
{
    DataRecorder recorder;
    for (uint8_t i = 0; i < 10; ++i)
        recorder.putU8(i);
    recorder.consume(4);
    EXPECT_EQ(hexOf(recorder), "04 05 06 07 08 09");
    recorder.consume(6);
    EXPECT_EQ(recorder.length(), 0);
    recorder.putBytes(std::vector<uint8_t>(5000, 1).data(), 5000);
    int32_t grown = recorder.capacity();
    recorder.reset();
    EXPECT_EQ(recorder.length(), 0);
    EXPECT_EQ(recorder.capacity(), grown);
    EXPECT_EQ(recorder.data()[0], 0);
}

TEST(MessageReader, ShortBodiesReadAsZeroAndAbsent)
{
    const uint8_t body[] = { 0x05, 0x00, 0x00, 0x00, 'h', 'i', 0x00, 0x07, 0x00 };
    MessageReader reader(body, sizeof body);
    EXPECT_EQ(reader.readU32(), 5u);
    EXPECT_EQ(reader.readString().value_or("?"), "hi");
    EXPECT_EQ(reader.readU16(), 7u);
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(reader.readU32(), 0u);
    EXPECT_TRUE(reader.failed());
    // Once failed, every later read gives nothing, even where bytes would fit.
    EXPECT_EQ(reader.readU8(), 0u);

    const uint8_t unterminated[] = { 'a', 'b' };
    MessageReader text(unterminated, sizeof unterminated);
    EXPECT_FALSE(text.readString().has_value());
    EXPECT_TRUE(text.failed());

    MessageReader empty(nullptr, 0);
    EXPECT_EQ(empty.readU64(), 0u);
    EXPECT_EQ(empty.readText(), "");
}

using testing::frameBytes;

TEST(FrameAssembler, CutsTheStreamIntoFramesWhateverTheReads)
{
    std::vector<uint8_t> first = frameBytes(17, { 1, 0, 2, 0 });
    std::vector<uint8_t> second = frameBytes(15);
    std::vector<uint8_t> both = first;
    both.insert(both.end(), second.begin(), second.end());
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> reads;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        { "two frames in one read", { both }, { "11 00 00 00 01 00 02 00", "0F 00 00 00" } },
        { "one frame over three reads",
            { { first.begin(), first.begin() + 2 }, { first.begin() + 2, first.begin() + 9 },
                { first.begin() + 9, first.end() } },
            { "11 00 00 00 01 00 02 00" } },
        { "a frame and the start of the next", { { both.begin(), both.end() - 3 } }, { "11 00 00 00 01 00 02 00" } },
        { "a byte at a time", {}, { "11 00 00 00 01 00 02 00", "0F 00 00 00" } },
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> reads = c.reads;
        if (reads.empty()) {
            for (uint8_t byte : both)
                reads.push_back({ byte });
        }
        FrameAssembler assembler;
        std::vector<std::string> frames;
        for (const std::vector<uint8_t>& read : reads) {
            EXPECT_TRUE(assembler.append(read.data(), read.size(), [&](std::vector<uint8_t>&& f) {
                frames.push_back(hexOf(f.data(), f.size()));
            })) << c.name;
        }
        EXPECT_EQ(frames, c.frames) << c.name;
    }
}

TEST(FrameAssembler, ALengthPastTheLimitBreaksTheStream)
{
    struct Case {
        uint32_t length;
        bool sound;
    };
    const Case cases[] = {
        { kMaximumFrameBody, true },
        { kMaximumFrameBody + 1, false },
        { 0xFFFFFFF8u, false },
        { 0xFFFFFFFFu, false },
    };
    for (const Case& c : cases) {
        DataRecorder header;
        header.putHeader(c.length, 5);
        FrameAssembler assembler;
        int frames = 0;
        bool sound = assembler.append(header.data(), size_t(header.length()), [&](std::vector<uint8_t>&&) { ++frames; });
        EXPECT_EQ(sound, c.sound) << c.length;
        EXPECT_EQ(frames, 0);
        EXPECT_EQ(assembler.broken(), !c.sound);
        if (!c.sound) {
            // Nothing more is taken from a broken stream.
            std::vector<uint8_t> next = frameBytes(15);
            EXPECT_FALSE(assembler.append(next.data(), next.size(), [&](std::vector<uint8_t>&&) { ++frames; }));
            EXPECT_EQ(frames, 0);
        }
    }
}

} // namespace
} // namespace debugger
