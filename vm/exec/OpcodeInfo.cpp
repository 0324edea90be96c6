#include "vm/exec/OpcodeInfo.h"

#include <array>

namespace pondrak {

namespace {

enum OpcodeKind { INPUT, ENGINE, RESERVED };

struct OpcodeDefinition {
    uint8_t number;
    const char* name;
    const char* operands;
    int8_t stackEffect;
    bool canThrow;
    OpcodeKind kind;
    OpcodeFamily family;
};

constexpr OpcodeDefinition kDefinitions[] = {
#define GLIMT_OPCODE(number, name, operands, stack, throws, kind, family)                                              \
    { number, #name, operands, stack, throws, kind, OpcodeFamily::family },
#include "vm/exec/Opcodes.def"
#undef GLIMT_OPCODE
};

constexpr bool sameText(const char* a, const char* b, int length)
{
    for (int i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Operand slots of a list of operand formats: one per format, but lookupswitch's takes two and
// debug's four.
constexpr int8_t operandSlots(const char* formats)
{
    int8_t slots = 0;
    const char* p = formats;
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && *p != ' ')
            ++p;
        int length = int(p - start);
        if (length == 6 && sameText(start, "switch", 6))
            slots += 2;
        else if (length == 5 && sameText(start, "debug", 5))
            slots += 4;
        else
            slots += 1;
    }
    return slots;
}

// "0x3F" for every opcode byte, the names of unnamed opcodes.
constexpr std::array<std::array<char, 5>, 256> makeHexNames()
{
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 5>, 256> names {};
    for (int i = 0; i < 256; ++i)
        names[i] = { '0', 'x', digits[i >> 4], digits[i & 15], '\0' };
    return names;
}

constexpr std::array<std::array<char, 5>, 256> kHexNames = makeHexNames();

// Opcodes that may not appear in input have operand count -1; those the verifier writes keep
// their may-throw flag.
constexpr std::array<OpcodeInfo, 256> makeTable()
{
    std::array<OpcodeInfo, 256> table {};
    for (int i = 0; i < 256; ++i)
        table[i] = { -1, false, 0, kHexNames[i].data(), OpcodeFamily::Control };
    for (const OpcodeDefinition& definition : kDefinitions) {
        OpcodeInfo& info = table[definition.number];
        info.name = definition.name;
        info.family = definition.family;
        if (definition.kind == RESERVED)
            continue;
        info.canThrow = definition.canThrow;
        if (definition.kind == INPUT) {
            info.operandCount = operandSlots(definition.operands);
            info.stackEffect = definition.stackEffect;
        }
    }
    return table;
}

} // namespace

// Built at compile time, so that the table is constant data ready before any static constructor runs.
constinit const std::array<OpcodeInfo, 256> opcodeInfo = makeTable();

} // namespace pondrak
