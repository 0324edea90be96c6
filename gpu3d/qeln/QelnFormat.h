#pragma once

// The layout of a shader bytecode program: its header, its 24-byte tokens and the fields of
// their destination, source and sampler operands, with the opcode table and the limits of the
// validation levels. Everything multi-byte is little-endian.

#include <array>
#include <cstddef>
#include <cstdint>

namespace glimt::gpu3d {

constexpr uint8_t kQelnMagic = 0xA0;
constexpr uint8_t kQelnTypeTag = 0xA1;
constexpr uint32_t kQelnHighestVersion = 4;
constexpr size_t kQelnHeaderSize = 7;
constexpr size_t kQelnTokenSize = 24;

enum class QelnProgramType : uint8_t { Vertex = 0, Fragment = 1 };

enum QelnRegisterType : uint8_t {
    QelnAttribute = 0,
    QelnConstant = 1,
    QelnTemporary = 2,
    QelnOutput = 3,
    QelnVarying = 4,
    QelnSampler = 5,
    QelnDepthOutput = 6,
    QelnInstanceId = 7,
    // Registers only the rewriting passes introduce.
    QelnLiteralConstant = 17,
    QelnScratchTemporary = 18,
    QelnInlineTemporary = 19,
    QelnAddressRegister = 22,
};

enum class QelnOpcode : uint32_t {
#define GLIMT_QELN_OPCODE(number, name, text, source1, source2, groups, glslFlags, glsl, glsl3) name = number,
#include "gpu3d/qeln/QelnOpcodes.def"
#undef GLIMT_QELN_OPCODE
};
constexpr uint32_t kQelnOpcodeCount = 47;

// What an operand of an opcode may be.
enum QelnSourceKind : uint8_t {
    QelnSourceReplicated = 0x01,
    QelnSourceRegister = 0x02,
    QelnSourceSampler = 0x08,
    QelnSourceMatrix3 = 0x10,
    QelnSourceMatrix4 = 0x20,
    QelnSourceDirectOnly = 0x40,
};

// The groups of opcodes the validation rules name.
struct QelnOpcodeGroup {
    enum : uint32_t {
        NotImplemented = 1u << 0,
        FragmentOnly = 1u << 1,
        VertexOnly = 1u << 2,
        Level2 = 1u << 3,
        TwoSource = 1u << 4,
        Opener = 1u << 5,
        Else = 1u << 6,
        EndIf = 1u << 7,
        NoDestination = 1u << 8,
        MaskXyz = 1u << 9,
        SecondIdentity = 1u << 10,
        Comparison = 1u << 11,
    };
};

struct QelnOpcodeInfo {
    const char* name;
    uint8_t source1;
    uint8_t source2;
    uint32_t groups;
    uint16_t glslFlags;
    const char* glsl;
    const char* glsl3;
};

// Built inside the groups' scope, so that the table's group column names them bare.
struct QelnOpcodeTable : QelnOpcodeGroup {
    static constexpr QelnOpcodeInfo entries[kQelnOpcodeCount] = {
#define GLIMT_QELN_OPCODE(number, name, text, source1, source2, groups, glslFlags, glsl, glsl3) \
    { text, source1, source2, groups, glslFlags, glsl, glsl3 },
#include "gpu3d/qeln/QelnOpcodes.def"
#undef GLIMT_QELN_OPCODE
    };
};
inline constexpr const QelnOpcodeInfo* kQelnOpcodes = QelnOpcodeTable::entries;

inline bool qelnOpcodeIn(uint32_t opcode, uint32_t groups)
{
    return opcode < kQelnOpcodeCount && (kQelnOpcodes[opcode].groups & groups);
}

constexpr uint8_t kQelnFullMask = 0x0F;
constexpr uint8_t kQelnIdentitySwizzle = 0xE4;

struct QelnDestination {
    uint16_t number;
    uint8_t mask;
    uint8_t type;

    static QelnDestination decode(uint32_t field)
    {
        return { uint16_t(field), uint8_t(field >> 16), uint8_t(field >> 24) };
    }
    uint32_t encode() const { return number | uint32_t(mask) << 16 | uint32_t(type) << 24; }
};

struct QelnSource {
    uint16_t number;
    uint8_t offset;
    uint8_t swizzle;
    uint8_t type;
    uint8_t indexType;
    uint8_t indexSelect;
    uint8_t reserved; // Bits 56-62.
    bool indirect;

    static QelnSource decode(uint64_t field)
    {
        return { uint16_t(field), uint8_t(field >> 16), uint8_t(field >> 24), uint8_t(field >> 32),
            uint8_t(field >> 40), uint8_t(field >> 48), uint8_t((field >> 56) & 0x7F), bool(field >> 63) };
    }
    uint64_t encode() const
    {
        return number | uint64_t(offset) << 16 | uint64_t(swizzle) << 24 | uint64_t(type) << 32
            | uint64_t(indexType) << 40 | uint64_t(indexSelect) << 48 | uint64_t(reserved & 0x7F) << 56
            | uint64_t(indirect) << 63;
    }
    // The component the swizzle selects for result component `component`.
    unsigned selector(unsigned component) const { return (swizzle >> (2 * component)) & 3; }
};

// The components a swizzle names.
inline uint8_t qelnSwizzleComponents(uint8_t swizzle)
{
    uint8_t components = 0;
    for (unsigned i = 0; i < 4; ++i)
        components |= uint8_t(1u << ((swizzle >> (2 * i)) & 3));
    return components;
}

struct QelnSamplerField {
    uint16_t number;
    int8_t bias; // In eighths.
    uint8_t type;
    uint8_t readFormat;
    uint8_t dimension; // 0 2D, 1 cube.
    uint8_t special;
    uint8_t wrap;
    uint8_t mipmap;
    uint8_t filter;

    static QelnSamplerField decode(uint64_t field)
    {
        return { uint16_t(field), int8_t(uint8_t(field >> 16)), uint8_t(field >> 32), uint8_t((field >> 40) & 15),
            uint8_t((field >> 44) & 15), uint8_t((field >> 48) & 15), uint8_t((field >> 52) & 15),
            uint8_t((field >> 56) & 15), uint8_t((field >> 60) & 15) };
    }
};

constexpr uint64_t kQelnSamplerSpecialBits = uint64_t(15) << 48;
constexpr unsigned kQelnSamplerSpecialShift = 48;
constexpr unsigned kQelnSamplerReadFormatShift = 40;

struct QelnToken {
    uint32_t opcode;
    uint32_t destination;
    uint64_t source1;
    uint64_t source2;
};

inline uint32_t readQelnU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

inline uint64_t readQelnU64(const uint8_t* bytes)
{
    return readQelnU32(bytes) | uint64_t(readQelnU32(bytes + 4)) << 32;
}

inline QelnToken readQelnToken(const uint8_t* bytes)
{
    return { readQelnU32(bytes), readQelnU32(bytes + 4), readQelnU64(bytes + 8), readQelnU64(bytes + 16) };
}

inline void writeQelnU32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

inline void writeQelnToken(uint8_t* bytes, const QelnToken& token)
{
    writeQelnU32(bytes, token.opcode);
    writeQelnU32(bytes + 4, token.destination);
    writeQelnU32(bytes + 8, uint32_t(token.source1));
    writeQelnU32(bytes + 12, uint32_t(token.source1 >> 32));
    writeQelnU32(bytes + 16, uint32_t(token.source2));
    writeQelnU32(bytes + 20, uint32_t(token.source2 >> 32));
}

// The number of whole tokens after the header; a shorter tail is not part of the program.
inline size_t qelnTokenCount(size_t length)
{
    return length < kQelnHeaderSize ? 0 : (length - kQelnHeaderSize) / kQelnTokenSize;
}

inline const uint8_t* qelnTokenAt(const uint8_t* program, size_t index)
{
    return program + kQelnHeaderSize + index * kQelnTokenSize;
}

// Register counts of one validation level (valid indices are 0 to count - 1).
struct QelnLimits {
    uint16_t attributes;
    uint16_t vertexConstants;
    uint16_t fragmentConstants;
    uint16_t temporaries;
    uint16_t varyings;
    uint16_t fragmentSamplers;
    uint16_t colourOutputs;
    uint16_t depthOutputs;
    uint16_t tokens;
    uint16_t nesting;
    uint16_t vertexSamplers;
};

inline constexpr std::array<QelnLimits, 6> kQelnLimits = { {
    { 8, 128, 28, 7, 8, 8, 1, 0, 200, 0, 0 },
    { 8, 128, 28, 8, 8, 8, 1, 0, 200, 0, 0 },
    { 8, 250, 64, 26, 8, 8, 1, 0, 1024, 4, 0 },
    { 8, 250, 64, 26, 10, 16, 4, 1, 1024, 4, 0 },
    { 16, 250, 200, 26, 10, 16, 4, 1, 2048, 4, 0 },
    { 16, 250, 200, 26, 10, 16, 4, 1, 2048, 4, 4 },
} };

constexpr int kQelnHighestLevel = 5;
constexpr unsigned kQelnMaxTemporaries = 26;
constexpr unsigned kQelnMaxVaryings = 10;
constexpr unsigned kQelnMaxAttributes = 16;
constexpr unsigned kQelnMaxConstants = 250;
constexpr unsigned kQelnMaxFragmentSamplers = 16;
constexpr unsigned kQelnMaxVertexSamplers = 4;
constexpr unsigned kQelnMaxNesting = 4;

// The validation level of a context profile (baselineConstrained 0 ... enhanced 6).
int qelnLevelForProfile(int profileIndex);
// The limits row a program version uses at a level.
int qelnLimitsRow(uint32_t version, int level);

} // namespace glimt::gpu3d
