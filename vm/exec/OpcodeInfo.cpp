#include "vm/exec/OpcodeInfo.h"

#include <array>

namespace pondrak {

namespace {

struct OpcodeGroup {
    int8_t operandCount;
    bool canThrow;
    int8_t stackEffect;
    std::initializer_list<uint8_t> opcodes;
};

struct OpcodeName {
    uint8_t opcode;
    const char* name;
};

// Opcodes that share operand count, may-throw flag and stack effect. Every opcode missing here
// may not appear in input.
constexpr OpcodeGroup kGroups[] = {
    { 0, false, 0, { 0x01, 0x02, 0x09, 0x1D, 0x2B, 0x47, 0x95, 0x96, 0xF3 } },
    { 0, true, -1,
        { 0x03, 0x07, 0x1C, 0x1E, 0x1F, 0x23, 0x30, 0x48, 0x87, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
            0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB3, 0xB4, 0xC5, 0xC6, 0xC7 } },
    { 1, true, 0,
        { 0x04, 0x06, 0x42, 0x53, 0x58, 0x59, 0x66, 0x6A, 0x6C, 0x80, 0x86, 0x92, 0x94, 0xB2, 0xC2, 0xC3, 0xF0,
            0xF1 } },
    { 1, true, -2, { 0x05, 0x0C, 0x0D, 0x0E, 0x0F, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x61, 0x68, 0x6D } },
    { 1, false, 0, { 0x08, 0x10, 0xF2 } },
    { 1, false, -1, { 0x11, 0x12, 0x63 } },
    { 1, false, -2, { 0x19, 0x1A } },
    { 2, false, -1, { 0x1B } },
    { 0, false, 1, { 0x20, 0x21, 0x26, 0x27, 0x28, 0x2A, 0x64, 0xD0, 0xD1, 0xD2, 0xD3 } },
    { 1, false, 1, { 0x24, 0x25, 0x2C, 0x2D, 0x2E, 0x2F, 0x31, 0x62, 0x65, 0x67, 0x6E } },
    { 0, false, -1, { 0x29, 0xD4, 0xD5, 0xD6, 0xD7 } },
    { 2, true, 1, { 0x32 } },
    { 0, true, 0,
        { 0x35, 0x36, 0x37, 0x38, 0x39, 0x50, 0x51, 0x52, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x81,
            0x82, 0x83, 0x84, 0x85, 0x88, 0x89, 0x90, 0x91, 0x93, 0x97, 0xC0, 0xC1, 0xC4 } },
    { 0, true, -2, { 0x3A, 0x3B, 0x3C, 0x3D, 0x3E } },
    { 1, true, 1, { 0x40, 0x55, 0x56, 0x5A, 0x5D, 0x5E, 0x5F, 0x60 } },
    { 1, true, -1, { 0x41, 0x49, 0x6F } },
    { 2, true, 0, { 0x43, 0x44, 0x45, 0x46, 0x4A, 0x4C } },
    { 2, true, -1, { 0x4E, 0x4F } },
    { 0, true, 1, { 0x57 } },
    { 4, true, 0, { 0xEF } },
    // Produced by the engine itself (or reserved): named and may throw, but never read from input.
    { -1, true, 0, { 0x33, 0x34, 0x4B, 0x4D, 0x5B, 0x5C, 0xF4, 0xF5 } },
};

constexpr OpcodeName kNames[] = {
    { 0x01, "bkpt" },
    { 0x02, "nop" },
    { 0x03, "throw" },
    { 0x04, "getsuper" },
    { 0x05, "setsuper" },
    { 0x06, "dxns" },
    { 0x07, "dxnslate" },
    { 0x08, "kill" },
    { 0x09, "label" },
    { 0x0A, "DISABLED_lf32x4" },
    { 0x0B, "DISABLED_sf32x4" },
    { 0x0C, "ifnlt" },
    { 0x0D, "ifnle" },
    { 0x0E, "ifngt" },
    { 0x0F, "ifnge" },
    { 0x10, "jump" },
    { 0x11, "iftrue" },
    { 0x12, "iffalse" },
    { 0x13, "ifeq" },
    { 0x14, "ifne" },
    { 0x15, "iflt" },
    { 0x16, "ifle" },
    { 0x17, "ifgt" },
    { 0x18, "ifge" },
    { 0x19, "ifstricteq" },
    { 0x1A, "ifstrictne" },
    { 0x1B, "lookupswitch" },
    { 0x1C, "pushwith" },
    { 0x1D, "popscope" },
    { 0x1E, "nextname" },
    { 0x1F, "hasnext" },
    { 0x20, "pushnull" },
    { 0x21, "pushundefined" },
    { 0x22, "DISABLED_pushfloat" },
    { 0x23, "nextvalue" },
    { 0x24, "pushbyte" },
    { 0x25, "pushshort" },
    { 0x26, "pushtrue" },
    { 0x27, "pushfalse" },
    { 0x28, "pushnan" },
    { 0x29, "pop" },
    { 0x2A, "dup" },
    { 0x2B, "swap" },
    { 0x2C, "pushstring" },
    { 0x2D, "pushint" },
    { 0x2E, "pushuint" },
    { 0x2F, "pushdouble" },
    { 0x30, "pushscope" },
    { 0x31, "pushnamespace" },
    { 0x32, "hasnext2" },
    { 0x33, "lix8" },
    { 0x34, "lix16" },
    { 0x35, "li8" },
    { 0x36, "li16" },
    { 0x37, "li32" },
    { 0x38, "lf32" },
    { 0x39, "lf64" },
    { 0x3A, "si8" },
    { 0x3B, "si16" },
    { 0x3C, "si32" },
    { 0x3D, "sf32" },
    { 0x3E, "sf64" },
    { 0x40, "newfunction" },
    { 0x41, "call" },
    { 0x42, "construct" },
    { 0x43, "callmethod" },
    { 0x44, "callstatic" },
    { 0x45, "callsuper" },
    { 0x46, "callproperty" },
    { 0x47, "returnvoid" },
    { 0x48, "returnvalue" },
    { 0x49, "constructsuper" },
    { 0x4A, "constructprop" },
    { 0x4B, "callsuperid" },
    { 0x4C, "callproplex" },
    { 0x4D, "callinterface" },
    { 0x4E, "callsupervoid" },
    { 0x4F, "callpropvoid" },
    { 0x50, "sxi1" },
    { 0x51, "sxi8" },
    { 0x52, "sxi16" },
    { 0x53, "applytype" },
    { 0x54, "DISABLED_pushfloat4" },
    { 0x55, "newobject" },
    { 0x56, "newarray" },
    { 0x57, "newactivation" },
    { 0x58, "newclass" },
    { 0x59, "getdescendants" },
    { 0x5A, "newcatch" },
    { 0x5B, "findpropglobalstrict" },
    { 0x5C, "findpropglobal" },
    { 0x5D, "findpropstrict" },
    { 0x5E, "findproperty" },
    { 0x5F, "finddef" },
    { 0x60, "getlex" },
    { 0x61, "setproperty" },
    { 0x62, "getlocal" },
    { 0x63, "setlocal" },
    { 0x64, "getglobalscope" },
    { 0x65, "getscopeobject" },
    { 0x66, "getproperty" },
    { 0x67, "getouterscope" },
    { 0x68, "initproperty" },
    { 0x6A, "deleteproperty" },
    { 0x6C, "getslot" },
    { 0x6D, "setslot" },
    { 0x6E, "getglobalslot" },
    { 0x6F, "setglobalslot" },
    { 0x70, "convert_s" },
    { 0x71, "esc_xelem" },
    { 0x72, "esc_xattr" },
    { 0x73, "convert_i" },
    { 0x74, "convert_u" },
    { 0x75, "convert_d" },
    { 0x76, "convert_b" },
    { 0x77, "convert_o" },
    { 0x78, "checkfilter" },
    { 0x79, "DISABLED_convert_f" },
    { 0x7A, "DISABLED_unplus" },
    { 0x7B, "DISABLED_convert_f4" },
    { 0x80, "coerce" },
    { 0x81, "coerce_b" },
    { 0x82, "coerce_a" },
    { 0x83, "coerce_i" },
    { 0x84, "coerce_d" },
    { 0x85, "coerce_s" },
    { 0x86, "astype" },
    { 0x87, "astypelate" },
    { 0x88, "coerce_u" },
    { 0x89, "coerce_o" },
    { 0x90, "negate" },
    { 0x91, "increment" },
    { 0x92, "inclocal" },
    { 0x93, "decrement" },
    { 0x94, "declocal" },
    { 0x95, "typeof" },
    { 0x96, "not" },
    { 0x97, "bitnot" },
    { 0xA0, "add" },
    { 0xA1, "subtract" },
    { 0xA2, "multiply" },
    { 0xA3, "divide" },
    { 0xA4, "modulo" },
    { 0xA5, "lshift" },
    { 0xA6, "rshift" },
    { 0xA7, "urshift" },
    { 0xA8, "bitand" },
    { 0xA9, "bitor" },
    { 0xAA, "bitxor" },
    { 0xAB, "equals" },
    { 0xAC, "strictequals" },
    { 0xAD, "lessthan" },
    { 0xAE, "lessequals" },
    { 0xAF, "greaterthan" },
    { 0xB0, "greaterequals" },
    { 0xB1, "instanceof" },
    { 0xB2, "istype" },
    { 0xB3, "istypelate" },
    { 0xB4, "in" },
    { 0xC0, "increment_i" },
    { 0xC1, "decrement_i" },
    { 0xC2, "inclocal_i" },
    { 0xC3, "declocal_i" },
    { 0xC4, "negate_i" },
    { 0xC5, "add_i" },
    { 0xC6, "subtract_i" },
    { 0xC7, "multiply_i" },
    { 0xD0, "getlocal0" },
    { 0xD1, "getlocal1" },
    { 0xD2, "getlocal2" },
    { 0xD3, "getlocal3" },
    { 0xD4, "setlocal0" },
    { 0xD5, "setlocal1" },
    { 0xD6, "setlocal2" },
    { 0xD7, "setlocal3" },
    { 0xEF, "debug" },
    { 0xF0, "debugline" },
    { 0xF1, "debugfile" },
    { 0xF2, "bkptline" },
    { 0xF3, "timestamp" },
    { 0xF4, "restargc" },
    { 0xF5, "restarg" },
};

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

constexpr std::array<OpcodeInfo, 256> makeTable()
{
    std::array<OpcodeInfo, 256> table {};
    for (int i = 0; i < 256; ++i)
        table[i] = { -1, false, 0, kHexNames[i].data() };
    for (const OpcodeGroup& group : kGroups) {
        for (uint8_t opcode : group.opcodes) {
            table[opcode].operandCount = group.operandCount;
            table[opcode].canThrow = group.canThrow;
            table[opcode].stackEffect = group.stackEffect;
        }
    }
    for (const OpcodeName& entry : kNames)
        table[entry.opcode].name = entry.name;
    return table;
}

} // namespace

// Built at compile time, so that the table is constant data ready before any static constructor runs.
constinit const std::array<OpcodeInfo, 256> opcodeInfo = makeTable();

} // namespace pondrak
