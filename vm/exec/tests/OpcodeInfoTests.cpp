#include "vm/exec/OpcodeInfo.h"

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
#include "vm/exec/tests/OpcodeTables.inc"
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
        Opcode opcode;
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
