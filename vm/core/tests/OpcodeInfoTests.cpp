#include "vm/core/OpcodeInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

using namespace pondrak;

namespace {

struct AssemblerOpcode {
    uint8_t opcode;
    const char* name;
    int operandCount;
    int stackEffect;
};

const AssemblerOpcode assemblerOpcodes[] = {
#include "vm/core/tests/OpcodeTables.inc"
};

} // namespace

TEST(OpcodeInfo, AgreesWithTheAssemblerOnEveryOpcodeItKnows)
{
    for (const AssemblerOpcode& known : assemblerOpcodes) {
        const OpcodeInfo& info = opcodeInfo[known.opcode];
        EXPECT_STREQ(info.name, known.name) << int(known.opcode);
        EXPECT_EQ(info.operandCount, known.operandCount) << known.name;
        EXPECT_EQ(info.stackEffect, known.stackEffect) << known.name;
    }
}

TEST(OpcodeInfo, OpcodesOutsideTheInstructionSetNeverExecute)
{
    std::set<int> known;
    for (const AssemblerOpcode& entry : assemblerOpcodes)
        known.insert(entry.opcode);
    int unnamed = 0;
    for (int opcode = 0; opcode < 256; ++opcode) {
        const OpcodeInfo& info = opcodeInfo[opcode];
        if (known.count(opcode))
            continue;
        EXPECT_EQ(info.operandCount, -1) << info.name;
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", opcode);
        if (std::string(info.name) == hex)
            ++unnamed;
    }
    // The verifier's own rewrites keep names but are never executed.
    EXPECT_STREQ(opcodeInfo[OP_findpropglobal].name, "findpropglobal");
    EXPECT_TRUE(opcodeInfo[OP_findpropglobal].canThrow);
    EXPECT_STREQ(opcodeInfo[0x3F].name, "0x3F");
    EXPECT_STREQ(opcodeInfo[0xFF].name, "0xFF");
    EXPECT_EQ(unnamed, 74);
}

TEST(OpcodeInfo, MayThrowFlags)
{
    struct Case {
        AbcOpcode opcode;
        bool canThrow;
    };
    static const Case cases[] = {
        { OP_add, true },
        { OP_iftrue, false },
        { OP_ifeq, true },
        { OP_ifstricteq, false },
        { OP_getlocal, false },
        { OP_kill, false },
        { OP_lookupswitch, false },
        { OP_hasnext2, true },
        { OP_returnvoid, false },
        { OP_returnvalue, true },
        { OP_coerce_a, true },
        { OP_debug, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(opcodeInfo[c.opcode].canThrow, c.canThrow) << opcodeInfo[c.opcode].name;
}

TEST(OpcodeInfo, OperandDecoding)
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
        { { 0xFF, 0xFF, 0x03 }, 0xFFFF, 3 },
        { { 0xFF, 0xFF, 0xFF, 0x7F }, 0xFFFFFFF, 4 },
        // The fifth byte ends the value whatever its top bit, and its bits above 32 are lost.
        { { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, 0xFFFFFFFF, 5 },
        { { 0x80, 0x80, 0x80, 0x80, 0x10 }, 0, 5 },
    };
    for (const Case& c : u30Cases) {
        const uint8_t* pc = c.bytes;
        EXPECT_EQ(readU30(pc), c.value);
        EXPECT_EQ(pc - c.bytes, c.length);
    }

    const uint8_t s24[] = { 0xFE, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x10, 0x00, 0x00 };
    const uint8_t* pc = s24;
    EXPECT_EQ(readS24(pc), -2);
    EXPECT_EQ(readS24(pc), -0x800000);
    EXPECT_EQ(readS24(pc), 16);
    EXPECT_EQ(pc - s24, 9);
}
