#include "vm/exec/interpreter/CodeReading.h"

#include <gtest/gtest.h>

using namespace pondrak;

TEST(CodeReading, OperandDecoding)
{
    struct Case {
        uint8_t bytes[5];
        uint32_t value;
        int length;
    };
    static const Case u30Cases[] = {
        { { 0x00 }, 0, 1 },
        { { 0x7F }, 127, 1 },
        { { 0x80, 0x01 }, 128, 2 },
        { { 0xF1, 0x07 }, 1009, 2 },
        { { 0x81, 0x7F }, 0x3F81, 2 },
        { { 0x80, 0x80, 0x02 }, 0x8000, 3 },
        { { 0xFF, 0xFF, 0x03 }, 0xFFFF, 3 },
        { { 0xFF, 0xFF, 0xFF, 0x7F }, 0xFFFFFFF, 4 },
        // The fifth byte ends the value whatever its top bit, and its bits above 32 are lost.
        { { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, 0xFFFFFFFF, 5 },
        { { 0x80, 0x80, 0x80, 0x80, 0x10 }, 0, 5 },
    };
    // readShortU30 reads one and two bytes inline and longer operands as readU30: the same
    // values and lengths.
    for (auto read : { readU30, readShortU30 }) {
        for (const Case& c : u30Cases) {
            const uint8_t* pc = c.bytes;
            EXPECT_EQ(read(pc), c.value);
            EXPECT_EQ(pc - c.bytes, c.length);
        }
    }

    const uint8_t s24[] = { 0xFE, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x10, 0x00, 0x00 };
    const uint8_t* pc = s24;
    EXPECT_EQ(readS24(pc), -2);
    EXPECT_EQ(readS24(pc), -0x800000);
    EXPECT_EQ(readS24(pc), 16);
    EXPECT_EQ(pc - s24, 9);
}
