/*
 * Reads the opcodeInfo table, indexed by opcode byte, and compares samples of its names, operand
 * counts, stack effects and can-throw flags with expected rows. One test walks all 256 byte values
 * to check how the unassigned ones are marked. The tests only read the table, so they share no
 * changing state.
 */
#include "vm/exec/OpcodeInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace pondrak;

TEST(OpcodeInfo, OperandSlotsAndStackEffects)
{
    struct Case {
        Opcode opcode;
        const char* name;
        int operandCount;
        int stackEffect;
    };
    // The effect is the net change in depth: add pops two values and pushes one, giving -1. For
    // callproperty the 0 covers the receiver and the result; the arguments it pops depend on its
    // second operand.
    static const Case cases[] = {
        { OP_nop, "nop", 0, 0 },
        { OP_getsuper, "getsuper", 1, 0 },
        { OP_setproperty, "setproperty", 1, -2 },
        { OP_callproperty, "callproperty", 2, 0 },
        { OP_hasnext2, "hasnext2", 2, 1 },
        { OP_lookupswitch, "lookupswitch", 2, -1 },
        { OP_debug, "debug", 4, 0 },
        { OP_pushbyte, "pushbyte", 1, 1 },
        { OP_add, "add", 0, -1 },
        { OP_si32, "si32", 0, -2 },
    };
    for (const Case& c : cases) {
        const OpcodeInfo& info = opcodeInfo[c.opcode];
        EXPECT_STREQ(info.name, c.name) << int(c.opcode);
        EXPECT_EQ(info.operandCount, c.operandCount) << c.name;
        EXPECT_EQ(info.stackEffect, c.stackEffect) << c.name;
    }
}

TEST(OpcodeInfo, OpcodesOutsideTheInstructionSetNeverExecute)
{
    int unnamed = 0;
    for (int opcode = 0; opcode < 256; ++opcode) {
        const OpcodeInfo& info = opcodeInfo[opcode];
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", opcode);
        // An unassigned byte is named by its own hex value, and its operand count of -1 marks it
        // as not executable.
        if (std::string(info.name) == hex) {
            EXPECT_EQ(info.operandCount, -1) << info.name;
            ++unnamed;
        }
    }
    // The verifier's own rewrites keep names but are never read from input.
    EXPECT_STREQ(opcodeInfo[OP_findpropglobal].name, "findpropglobal");
    EXPECT_TRUE(opcodeInfo[OP_findpropglobal].canThrow);
    EXPECT_EQ(opcodeInfo[OP_findpropglobal].operandCount, -1);
    EXPECT_STREQ(opcodeInfo[0x0A].name, "DISABLED_lf32x4");
    EXPECT_EQ(opcodeInfo[0x0A].operandCount, -1);
    EXPECT_STREQ(opcodeInfo[0x3F].name, "0x3F");
    EXPECT_STREQ(opcodeInfo[0xFF].name, "0xFF");
    // A total catches an entry that gains or loses its name unnoticed; 0x0A is not in it, because
    // it has a name of its own.
    EXPECT_EQ(unnamed, 74);
}

TEST(OpcodeInfo, MayThrowFlags)
{
    struct Case {
        Opcode opcode;
        bool canThrow;
    };
    // A loose comparison such as ifeq may convert its operands by running script code, while
    // ifstricteq converts nothing.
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
