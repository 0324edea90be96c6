/*
 * Bytecode is decoded here at its lowest level: a byte taken from the stream is an AbcOpcode value
 * and also the index of its row in opcodeInfo. The two inline readers then take the operands that
 * follow the opcode. Both receive the caller's pc by reference and leave it on the first byte
 * after the operand, so operands have to be read in stream order, each exactly once. Nothing here
 * keeps state; the position lives entirely in the caller's pointer.
 */
#pragma once

#include <cstdint>

namespace pondrak {

// What the engine knows of each of the 256 opcode bytes of the bytecode: how many operands it
// takes (-1 for an opcode that never reaches the interpreter), whether it may throw, its stack
// effect without the argument counts of calls, and its name. The parser's trace, the verifier,
// the instruction formatter and the interpreter all read this one table.
struct OpcodeInfo {
    // Counts operands, not bytes: one operand read by readU30 fills one to five bytes, so this
    // number alone can't be used to step over an instruction. The type is signed because -1 is a
    // marker, which has to be tested before the value is used as a count.
    int8_t operandCount;
    bool canThrow;
    // Signed, since an instruction can shrink the stack as well as grow it. For a call, the
    // argument count read from the instruction has to be accounted for separately.
    int8_t stackEffect;
    const char* name;
};

// With 256 rows any uint8_t is a valid index, so a lookup needs no range check, even for bytes
// without an enumerator such as 0x3F.
extern const OpcodeInfo opcodeInfo[256];

// The values are the bytes found in the bytecode, so an enumerator can't be renumbered or moved to
// close a gap. Gaps exist, for example 0x3F, 0x69 and 0x6B; the fixed uint8_t type makes casting
// such a byte well defined, but a switch over the result matches no enumerator.
enum AbcOpcode : uint8_t {
    OP_bkpt = 0x01,
    OP_nop = 0x02,
    OP_throw = 0x03,
    OP_getsuper = 0x04,
    OP_setsuper = 0x05,
    OP_dxns = 0x06,
    OP_dxnslate = 0x07,
    OP_kill = 0x08,
    OP_label = 0x09,
    OP_DISABLED_lf32x4 = 0x0A,
    OP_DISABLED_sf32x4 = 0x0B,
    OP_ifnlt = 0x0C,
    OP_ifnle = 0x0D,
    OP_ifngt = 0x0E,
    OP_ifnge = 0x0F,
    OP_jump = 0x10,
    OP_iftrue = 0x11,
    OP_iffalse = 0x12,
    OP_ifeq = 0x13,
    OP_ifne = 0x14,
    OP_iflt = 0x15,
    OP_ifle = 0x16,
    OP_ifgt = 0x17,
    OP_ifge = 0x18,
    OP_ifstricteq = 0x19,
    OP_ifstrictne = 0x1A,
    OP_lookupswitch = 0x1B,
    OP_pushwith = 0x1C,
    OP_popscope = 0x1D,
    OP_nextname = 0x1E,
    OP_hasnext = 0x1F,
    OP_pushnull = 0x20,
    OP_pushundefined = 0x21,
    OP_DISABLED_pushfloat = 0x22,
    OP_nextvalue = 0x23,
    OP_pushbyte = 0x24,
    OP_pushshort = 0x25,
    OP_pushtrue = 0x26,
    OP_pushfalse = 0x27,
    OP_pushnan = 0x28,
    OP_pop = 0x29,
    OP_dup = 0x2A,
    OP_swap = 0x2B,
    OP_pushstring = 0x2C,
    OP_pushint = 0x2D,
    OP_pushuint = 0x2E,
    OP_pushdouble = 0x2F,
    OP_pushscope = 0x30,
    OP_pushnamespace = 0x31,
    OP_hasnext2 = 0x32,
    OP_lix8 = 0x33,
    OP_lix16 = 0x34,
    OP_li8 = 0x35,
    OP_li16 = 0x36,
    OP_li32 = 0x37,
    OP_lf32 = 0x38,
    OP_lf64 = 0x39,
    OP_si8 = 0x3A,
    OP_si16 = 0x3B,
    OP_si32 = 0x3C,
    OP_sf32 = 0x3D,
    OP_sf64 = 0x3E,
    OP_newfunction = 0x40,
    OP_call = 0x41,
    OP_construct = 0x42,
    OP_callmethod = 0x43,
    OP_callstatic = 0x44,
    OP_callsuper = 0x45,
    OP_callproperty = 0x46,
    OP_returnvoid = 0x47,
    OP_returnvalue = 0x48,
    OP_constructsuper = 0x49,
    OP_constructprop = 0x4A,
    OP_callsuperid = 0x4B,
    OP_callproplex = 0x4C,
    OP_callinterface = 0x4D,
    OP_callsupervoid = 0x4E,
    OP_callpropvoid = 0x4F,
    OP_sxi1 = 0x50,
    OP_sxi8 = 0x51,
    OP_sxi16 = 0x52,
    OP_applytype = 0x53,
    OP_DISABLED_pushfloat4 = 0x54,
    OP_newobject = 0x55,
    OP_newarray = 0x56,
    OP_newactivation = 0x57,
    OP_newclass = 0x58,
    OP_getdescendants = 0x59,
    OP_newcatch = 0x5A,
    OP_findpropglobalstrict = 0x5B,
    OP_findpropglobal = 0x5C,
    OP_findpropstrict = 0x5D,
    OP_findproperty = 0x5E,
    OP_finddef = 0x5F,
    OP_getlex = 0x60,
    OP_setproperty = 0x61,
    OP_getlocal = 0x62,
    OP_setlocal = 0x63,
    OP_getglobalscope = 0x64,
    OP_getscopeobject = 0x65,
    OP_getproperty = 0x66,
    OP_getouterscope = 0x67,
    OP_initproperty = 0x68,
    OP_deleteproperty = 0x6A,
    OP_getslot = 0x6C,
    OP_setslot = 0x6D,
    OP_getglobalslot = 0x6E,
    OP_setglobalslot = 0x6F,
    OP_convert_s = 0x70,
    OP_esc_xelem = 0x71,
    OP_esc_xattr = 0x72,
    OP_convert_i = 0x73,
    OP_convert_u = 0x74,
    OP_convert_d = 0x75,
    OP_convert_b = 0x76,
    OP_convert_o = 0x77,
    OP_checkfilter = 0x78,
    OP_DISABLED_convert_f = 0x79,
    OP_DISABLED_unplus = 0x7A,
    OP_DISABLED_convert_f4 = 0x7B,
    OP_coerce = 0x80,
    OP_coerce_b = 0x81,
    OP_coerce_a = 0x82,
    OP_coerce_i = 0x83,
    OP_coerce_d = 0x84,
    OP_coerce_s = 0x85,
    OP_astype = 0x86,
    OP_astypelate = 0x87,
    OP_coerce_u = 0x88,
    OP_coerce_o = 0x89,
    OP_negate = 0x90,
    OP_increment = 0x91,
    OP_inclocal = 0x92,
    OP_decrement = 0x93,
    OP_declocal = 0x94,
    OP_typeof = 0x95,
    OP_not = 0x96,
    OP_bitnot = 0x97,
    OP_add = 0xA0,
    OP_subtract = 0xA1,
    OP_multiply = 0xA2,
    OP_divide = 0xA3,
    OP_modulo = 0xA4,
    OP_lshift = 0xA5,
    OP_rshift = 0xA6,
    OP_urshift = 0xA7,
    OP_bitand = 0xA8,
    OP_bitor = 0xA9,
    OP_bitxor = 0xAA,
    OP_equals = 0xAB,
    OP_strictequals = 0xAC,
    OP_lessthan = 0xAD,
    OP_lessequals = 0xAE,
    OP_greaterthan = 0xAF,
    OP_greaterequals = 0xB0,
    OP_instanceof = 0xB1,
    OP_istype = 0xB2,
    OP_istypelate = 0xB3,
    OP_in = 0xB4,
    OP_increment_i = 0xC0,
    OP_decrement_i = 0xC1,
    OP_inclocal_i = 0xC2,
    OP_declocal_i = 0xC3,
    OP_negate_i = 0xC4,
    OP_add_i = 0xC5,
    OP_subtract_i = 0xC6,
    OP_multiply_i = 0xC7,
    // These four values are consecutive, as are the four of setlocal, so subtracting the first of
    // a group gives the number in the name: 0xD2 - 0xD0 = 2.
    OP_getlocal0 = 0xD0,
    OP_getlocal1 = 0xD1,
    OP_getlocal2 = 0xD2,
    OP_getlocal3 = 0xD3,
    OP_setlocal0 = 0xD4,
    OP_setlocal1 = 0xD5,
    OP_setlocal2 = 0xD6,
    OP_setlocal3 = 0xD7,
    OP_debug = 0xEF,
    OP_debugline = 0xF0,
    OP_debugfile = 0xF1,
    OP_bkptline = 0xF2,
    OP_timestamp = 0xF3,
    OP_restargc = 0xF4,
    OP_restarg = 0xF5,
};

// Operand decoding on code the verifier has accepted: nothing is checked and the pointer
// advances past the operand.

// 1 to 5 bytes of 7 bits each, least significant group first; the fifth byte always ends the
// value and its bits above 32 are dropped.
inline uint32_t readU30(const uint8_t*& pc)
{
    // Bit 7 of each of the first four bytes says that another byte follows; values up to 127 end
    // here.
    uint32_t result = pc[0];
    if (!(result & 0x80)) {
        pc += 1;
        return result;
    }
    // The mask removes the first byte's continuation bit before the next seven bits move in above
    // it. The second byte's own flag lands on bit 14, hence the test against 0x4000. Example: AC
    // 02 gives 0x2C | (2 << 7) = 300, and pc moves by two.
    result = (result & 0x7F) | (uint32_t(pc[1]) << 7);
    if (!(result & 0x4000)) {
        pc += 2;
        return result;
    }
    // The same step one group higher: the third byte's flag is now at bit 21, and the fourth
    // byte's will be at bit 28.
    result = (result & 0x3FFF) | (uint32_t(pc[2]) << 14);
    if (!(result & 0x200000)) {
        pc += 3;
        return result;
    }
    result = (result & 0x1FFFFF) | (uint32_t(pc[3]) << 21);
    if (!(result & 0x10000000)) {
        pc += 4;
        return result;
    }
    // Only the low four bits of the fifth byte fit above bit 27. The result can therefore use all
    // 32 bits: FF FF FF FF 0F yields 0xFFFFFFFF, so callers can't assume a value below 2^30.
    result = (result & 0xFFFFFFF) | (uint32_t(pc[4]) << 28);
    pc += 5;
    return result;
}

// Three bytes, little-endian, two's complement.
inline int32_t readS24(const uint8_t*& pc)
{
    // Only the top byte passes through int8_t, so it alone carries the sign into bits 24 to 31;
    // the lower two are zero-extended and can't disturb it. Example: FE FF FF gives -2. The range
    // is -8388608 to 8388607.
    int32_t result = int32_t(pc[0]) | (int32_t(pc[1]) << 8) | (int32_t(int8_t(pc[2])) << 16);
    // A caller that needs the operand's own address has to save pc before the call.
    pc += 3;
    return result;
}

} // namespace pondrak
