#include "codecs/video/internal/SparkBlockLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace glimt::video::spark {

// The code tables are those of H.263 baseline; the symbol numbering is this decoder's.
const CodeTable& intraMcbpcCodes()
{
    static const CodeTable table { 0,
        { "1", "001", "010", "011", "0001", "000001", "000010", "000011", "000000001" } };
    return table;
}

const CodeTable& interMcbpcCodes()
{
    static const CodeTable table { 0,
        { "1", "0011", "0010", "000101", "011", "0000111", "0000110", "000000101", "010", "0000101", "0000100",
            "00000101", "00011", "00000100", "00000011", "0000011", "000100", "000000100", "000000011",
            "000000010", "000000001" } };
    return table;
}

const CodeTable& cbpyCodes()
{
    static const CodeTable table { 0,
        { "0011", "00101", "00100", "1001", "00011", "0111", "000010", "1011", "00010", "000011", "0101", "1010",
            "0100", "1000", "0110", "11" } };
    return table;
}

namespace {

// Magnitude code words of a vector difference in half samples, 0..32; a sign bit follows all but 0.
std::string mvdMagnitudeCode(int32_t magnitude)
{
    static const char* const shortCodes[] = { "1", "01", "001", "0001", "000011", "0000101", "0000100", "0000011",
        "000001011", "000001010", "000001001" };
    if (magnitude <= 10)
        return shortCodes[magnitude];
    auto binary = [](int32_t value, int length) {
        std::string text;
        for (int bit = length - 1; bit >= 0; --bit)
            text += (value >> bit) & 1 ? '1' : '0';
        return text;
    };
    if (magnitude <= 24)
        return binary(17 - (magnitude - 11), 10);
    if (magnitude <= 30)
        return binary(7 - (magnitude - 25), 11);
    return binary(3 - (magnitude - 31), 12);
}

} // namespace

const CodeTable& mvdCodes()
{
    static const std::vector<std::string> strings = [] {
        std::vector<std::string> codes;
        for (int32_t value = -32; value < 32; ++value) {
            int32_t magnitude = std::abs(value);
            codes.push_back(mvdMagnitudeCode(magnitude) + (value == 0 ? "" : value < 0 ? "1" : "0"));
        }
        return codes;
    }();
    static const CodeTable table = [] {
        CodeTable codes { -32, {} };
        for (const std::string& code : strings)
            codes.codes.push_back(code.c_str());
        return codes;
    }();
    return table;
}

namespace {

// The (LAST, RUN, LEVEL) events in code order: for each LAST and RUN the largest LEVEL with a
// code word of its own.
struct RunLevels {
    int32_t last;
    int32_t run;
    int32_t levels;
};
const RunLevels eventRuns[] = {
    { 0, 0, 12 }, { 0, 1, 6 }, { 0, 2, 4 }, { 0, 3, 3 }, { 0, 4, 3 }, { 0, 5, 3 }, { 0, 6, 3 }, { 0, 7, 2 },
    { 0, 8, 2 }, { 0, 9, 2 }, { 0, 10, 2 }, { 0, 11, 1 }, { 0, 12, 1 }, { 0, 13, 1 }, { 0, 14, 1 }, { 0, 15, 1 },
    { 0, 16, 1 }, { 0, 17, 1 }, { 0, 18, 1 }, { 0, 19, 1 }, { 0, 20, 1 }, { 0, 21, 1 }, { 0, 22, 1 }, { 0, 23, 1 },
    { 0, 24, 1 }, { 0, 25, 1 }, { 0, 26, 1 }, { 1, 0, 3 }, { 1, 1, 2 },
};

struct EventTable {
    int8_t run[102];
    int8_t level[102];
};

const EventTable& events()
{
    static const EventTable table = [] {
        EventTable built {};
        int index = 0;
        for (const RunLevels& entry : eventRuns) {
            for (int32_t level = 1; level <= entry.levels; ++level, ++index) {
                built.run[index] = static_cast<int8_t>(entry.run);
                built.level[index] = static_cast<int8_t>(level);
            }
        }
        for (int32_t run = 2; run <= 40; ++run, ++index) {
            built.run[index] = static_cast<int8_t>(run);
            built.level[index] = 1;
        }
        return built;
    }();
    return table;
}

} // namespace

const CodeTable& tcoefCodes()
{
    static const CodeTable table { 0,
        { "10", "1111", "010101", "0010111", "00011111", "000100101", "000100100", "0000100001", "0000100000",
            "00000000111", "00000000110", "00000100000", "110", "010100", "00011110", "0000001111", "00000100001",
            "000001010000", "1110", "00011101", "0000001110", "000001010001", "01101", "000100011", "0000001101",
            "01100", "000100010", "000001010010", "01011", "0000001100", "000001010011", "010011", "0000001011",
            "000001010100", "010010", "0000001010", "010001", "0000001001", "010000", "0000001000", "0010110",
            "000001010101", "0010101", "0010100", "00011100", "00011011", "000100001", "000100000", "000011111",
            "000011110", "000011101", "000011100", "000011011", "000011010", "00000100010", "00000100011",
            "000001010110", "000001010111", "0111", "000011001", "00000000101", "001111", "00000000100", "001110",
            "001101", "001100", "0010011", "0010010", "0010001", "0010000", "00011010", "00011001", "00011000",
            "00010111", "00010110", "00010101", "00010100", "00010011", "000011000", "000010111", "000010110",
            "000010101", "000010100", "000010011", "000010010", "000010001", "0000000111", "0000000110",
            "0000000101", "0000000100", "00000100100", "00000100101", "00000100110", "00000100111",
            "000001011000", "000001011001", "000001011010", "000001011011", "000001011100", "000001011101",
            "000001011110", "000001011111", "0000011" } };
    return table;
}

CoefficientCodes::CoefficientCodes()
    : codes(size_t(1) << bits)
{
    const CodeTable& table = tcoefCodes();
    for (int32_t symbol = 0; symbol <= tcoefEscape; ++symbol) {
        const char* code = table.codes[size_t(symbol - table.firstSymbol)];
        int32_t length = static_cast<int32_t>(std::strlen(code));
        if (length > bits)
            continue;
        int32_t prefix = 0;
        for (int32_t k = 0; k < length; ++k)
            prefix = prefix << 1 | (code[k] - '0');
        Code entry { 0, 0, escapeRun, 0 };
        if (symbol != tcoefEscape)
            entry = { uint8_t(length + 1), uint8_t(symbol > 57 ? 1 : 0), uint8_t(events().run[symbol]), uint8_t(events().level[symbol]) };
        for (int32_t fill = 0; fill < 1 << (bits - length); ++fill)
            codes[size_t(prefix << (bits - length) | fill)] = entry;
    }
}

CodeTree::CodeTree(const CodeTable& table)
{
    m_levels.emplace_back();
    int32_t symbol = table.firstSymbol;
    for (const char* code : table.codes) {
        int32_t length = static_cast<int32_t>(std::strlen(code));
        int32_t level = 0;
        int32_t consumed = 0;
        // Descend through the code's leading whole bytes.
        while (length - consumed > 8) {
            int32_t index = 0;
            for (int k = 0; k < 8; ++k)
                index = index << 1 | (code[consumed + k] - '0');
            if (m_levels[level][index].next < 0) {
                m_levels[level][index].next = static_cast<int32_t>(m_levels.size());
                m_levels.emplace_back();
            }
            level = m_levels[level][index].next;
            consumed += 8;
        }
        int32_t tail = length - consumed;
        int32_t prefix = 0;
        for (int k = 0; k < tail; ++k)
            prefix = prefix << 1 | (code[consumed + k] - '0');
        for (int32_t fill = 0; fill < 1 << (8 - tail); ++fill) {
            Entry& entry = m_levels[level][prefix << (8 - tail) | fill];
            entry.symbol = symbol;
            entry.length = length;
        }
        ++symbol;
    }
    // The flat table spans the longest code up to 12 bits (4096 entries).
    for (const char* code : table.codes)
        m_flatBits = std::max(m_flatBits, std::min(static_cast<int32_t>(std::strlen(code)), 12));
    m_flat.assign(size_t(1) << m_flatBits, FlatEntry {});
    symbol = table.firstSymbol;
    for (const char* code : table.codes) {
        int32_t length = static_cast<int32_t>(std::strlen(code));
        if (length <= m_flatBits) {
            int32_t prefix = 0;
            for (int32_t k = 0; k < length; ++k)
                prefix = prefix << 1 | (code[k] - '0');
            for (int32_t fill = 0; fill < 1 << (m_flatBits - length); ++fill)
                m_flat[size_t(prefix << (m_flatBits - length) | fill)] = { static_cast<int16_t>(symbol), static_cast<int16_t>(length) };
        }
        ++symbol;
    }
}

int32_t CodeTree::decodeByLevels(SparkBitstream& reader, uint32_t bits) const
{
    int32_t level = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const Entry& entry = m_levels[level][(bits >> shift) & 0xFF];
        if (entry.next >= 0 && entry.length == 0) {
            level = entry.next;
            continue;
        }
        if (entry.length == 0) {
            // Zeros read past the end of the data are no code word: the picture was cut short.
            bool pastTheEnd = reader.remainingBits() < 32 - shift;
            reader.fail(pastTheEnd ? 4 : 12);
            return -1;
        }
        if (entry.length > reader.remainingBits()) {
            reader.fail(4);
            return -1;
        }
        reader.skip(entry.length);
        return entry.symbol;
    }
    reader.fail(12);
    return -1;
}

namespace {

std::mutex s_treeLock;
CodeTrees* s_trees = nullptr;
int32_t s_treeReferences = 0;
// Counts the trees built: references to freed trees are not dropped from newer ones.
uint32_t s_treeGeneration = 0;

int32_t releaseLocked()
{
    if (s_treeReferences <= 0)
        return s_treeReferences;
    if (--s_treeReferences == 0) {
        delete s_trees;
        s_trees = nullptr;
    }
    return s_treeReferences;
}

} // namespace

const CodeTrees* acquireCodeTrees(uint32_t& generation)
{
    std::lock_guard<std::mutex> guard(s_treeLock);
    if (!s_trees) {
        s_trees = new (std::nothrow) CodeTrees { CodeTree(intraMcbpcCodes()), CodeTree(interMcbpcCodes()),
            CodeTree(cbpyCodes()), CodeTree(mvdCodes()), CodeTree(tcoefCodes()) };
        if (!s_trees)
            return nullptr;
        s_treeReferences = 0;
        ++s_treeGeneration;
    }
    ++s_treeReferences;
    generation = s_treeGeneration;
    return s_trees;
}

int32_t releaseCodeTrees(uint32_t generation)
{
    std::lock_guard<std::mutex> guard(s_treeLock);
    if (generation != s_treeGeneration || !s_trees)
        return s_treeReferences;
    return releaseLocked();
}

int32_t releaseCurrentCodeTrees()
{
    std::lock_guard<std::mutex> guard(s_treeLock);
    return releaseLocked();
}

const CodeTrees* currentCodeTrees(uint32_t generation)
{
    std::lock_guard<std::mutex> guard(s_treeLock);
    return generation == s_treeGeneration ? s_trees : nullptr;
}

CoefficientEvent decodeCoefficientEvent(SparkBitstream& reader, const CodeTrees& trees, int32_t version)
{
    int32_t symbol = trees.tcoef.decode(reader);
    if (symbol < 0)
        return { true, 0, 0 };
    if (symbol != tcoefEscape) {
        int32_t level = events().level[symbol];
        bool negative = reader.readBit();
        return { symbol > 57, events().run[symbol], negative ? -level : level };
    }
    // Version 0 escapes as H.263 (8-bit level); version 1 chooses a 7-bit or an 11-bit level.
    int32_t levelBits = 8;
    if (version == 1)
        levelBits = reader.readBit() ? 11 : 7;
    bool last = reader.readBit();
    int32_t run = static_cast<int32_t>(reader.readBits(6));
    int32_t raw = static_cast<int32_t>(reader.readBits(levelBits));
    int32_t level = raw >= 1 << (levelBits - 1) ? raw - (1 << levelBits) : raw;
    return { last, run, level };
}

int32_t tcoefSymbolOf(bool last, int32_t run, int32_t level)
{
    // The inverse of the event table, built once: (LAST, RUN, LEVEL) to its symbol.
    static const std::vector<int16_t> symbols = [] {
        std::vector<int16_t> built(2 * 64 * 13, -1);
        for (int32_t symbol = 0; symbol < tcoefEscape; ++symbol) {
            int32_t isLast = symbol > 57 ? 1 : 0;
            built[(isLast * 64 + events().run[symbol]) * 13 + events().level[symbol]] = int16_t(symbol);
        }
        return built;
    }();
    if (run < 0 || run > 63 || level < 1 || level > 12)
        return -1;
    return symbols[((last ? 1 : 0) * 64 + run) * 13 + level];
}

const int16_t* dequantisationRow(int32_t quant)
{
    static const std::vector<int16_t> table = [] {
        std::vector<int16_t> built(32 * 2048);
        for (int32_t q = 1; q <= 31; ++q) {
            for (int32_t level = -1024; level < 1024; ++level) {
                int32_t value = 0;
                if (level) {
                    int32_t magnitude = q * (2 * std::abs(level) + 1) - (q % 2 == 0 ? 1 : 0);
                    value = std::clamp(level < 0 ? -magnitude : magnitude, -2048, 2047);
                }
                built[q * 2048 + level + 1024] = static_cast<int16_t>(value);
            }
        }
        return built;
    }();
    return table.data() + quant * 2048;
}

const int16_t* quantisationRow(int32_t quant)
{
    static const std::vector<int16_t> table = [] {
        std::vector<int16_t> built(32 * 4096);
        for (int32_t q = 1; q <= 31; ++q) {
            for (int32_t c = -2048; c < 2048; ++c) {
                int32_t magnitude = (std::abs(c) - q / 2) / (2 * q);
                built[q * 4096 + c + 2048] = static_cast<int16_t>(std::clamp(c < 0 ? -magnitude : magnitude, -1024, 1023));
            }
        }
        return built;
    }();
    return table.data() + quant * 4096;
}

namespace {

// Division by 2 x QUANT of a magnitude up to 2048 as a 16-bit multiply-high and a shift:
// multiplier = ceil(2^(16 + shift) / divisor) with 2^shift < divisor, whose error stays below
// one divisor-th for every magnitude below 2^15.
struct QuantiserDivision {
    int16_t half;
    uint16_t multiplier;
    int32_t shift;
};

const QuantiserDivision& quantiserDivision(int32_t quant)
{
    static const std::array<QuantiserDivision, 32> divisions = [] {
        std::array<QuantiserDivision, 32> built {};
        for (int32_t q = 1; q <= 31; ++q) {
            int32_t divisor = 2 * q;
            int32_t shift = 0;
            while ((2 << shift) < divisor)
                ++shift;
            uint32_t multiplier = ((uint32_t(1) << (16 + shift)) + uint32_t(divisor) - 1) / uint32_t(divisor);
            built[size_t(q)] = { int16_t(q / 2), uint16_t(multiplier), shift };
        }
        return built;
    }();
    return divisions[size_t(quant)];
}

} // namespace

uint64_t quantiseBlock(const int16_t* terms, int32_t quant, int16_t* levels)
{
    uint64_t mask = 0;
#if defined(__SSE2__)
    const QuantiserDivision& division = quantiserDivision(quant);
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowest = _mm_set1_epi16(-2048);
    const __m128i highest = _mm_set1_epi16(2047);
    const __m128i half = _mm_set1_epi16(division.half);
    const __m128i multiplier = _mm_set1_epi16(int16_t(division.multiplier));
    const __m128i shift = _mm_cvtsi32_si128(division.shift);
    auto quantiseRow = [&](int32_t row) {
        __m128i term = _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms + row * 8));
        term = _mm_min_epi16(_mm_max_epi16(term, lowest), highest);
        __m128i sign = _mm_srai_epi16(term, 15);
        __m128i magnitude = _mm_subs_epu16(_mm_max_epi16(term, _mm_sub_epi16(zero, term)), half);
        __m128i level = _mm_srl_epi16(_mm_mulhi_epu16(magnitude, multiplier), shift);
        level = _mm_sub_epi16(_mm_xor_si128(level, sign), sign);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + row * 8), level);
        return _mm_cmpeq_epi16(level, zero);
    };
    for (int32_t row = 0; row < 8; row += 2) {
        __m128i zeros = _mm_packs_epi16(quantiseRow(row), quantiseRow(row + 1));
        mask |= uint64_t(uint32_t(~_mm_movemask_epi8(zeros)) & 0xFFFF) << (row * 8);
    }
#else
    const int16_t* quantise = quantisationRow(quant);
    for (int32_t i = 0; i < 64; ++i) {
        levels[i] = quantise[std::clamp<int32_t>(terms[i], -2048, 2047) + 2048];
        if (levels[i])
            mask |= uint64_t(1) << i;
    }
#endif
    return mask;
}

void dequantiseBlock(const int16_t* levels, int32_t quant, int32_t* coefficients)
{
#if defined(__SSE2__)
    // A magnitude past 1024 / QUANT + 1 already dequantises beyond 2048, where every value
    // clamps: the cap keeps the products within 16 bits.
    const __m128i zero = _mm_setzero_si128();
    const __m128i cap = _mm_set1_epi16(int16_t(1024 / quant + 1));
    const __m128i step = _mm_set1_epi16(int16_t(quant));
    const __m128i evenStep = _mm_set1_epi16(int16_t(quant % 2 == 0 ? 1 : 0));
    const __m128i one = _mm_set1_epi16(1);
    const __m128i highest = _mm_set1_epi16(2047);
    for (int32_t row = 0; row < 8; ++row) {
        __m128i level = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + row * 8));
        __m128i sign = _mm_srai_epi16(level, 15);
        __m128i magnitude = _mm_min_epi16(_mm_max_epi16(level, _mm_sub_epi16(zero, level)), cap);
        __m128i value = _mm_sub_epi16(_mm_mullo_epi16(_mm_add_epi16(_mm_add_epi16(magnitude, magnitude), one), step), evenStep);
        // 2047 for positive levels, 2048 for negative ones, then the sign.
        value = _mm_min_epi16(value, _mm_sub_epi16(highest, sign));
        value = _mm_sub_epi16(_mm_xor_si128(value, sign), sign);
        value = _mm_andnot_si128(_mm_cmpeq_epi16(level, zero), value);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + row * 8), _mm_srai_epi32(_mm_unpacklo_epi16(value, value), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + row * 8 + 4), _mm_srai_epi32(_mm_unpackhi_epi16(value, value), 16));
    }
#else
    const int16_t* dequantise = dequantisationRow(quant);
    for (int32_t i = 0; i < 64; ++i)
        coefficients[i] = dequantise[std::clamp<int32_t>(levels[i], -1024, 1023) + 1024];
#endif
}

const uint8_t zigzag[64] = { 0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34,
    27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45,
    38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63 };

const uint8_t deblockingStrength[32] = { 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10,
    10, 11, 11, 11, 12, 12, 12 };

namespace {

constexpr int constBits = 13;
constexpr int pass1Bits = 2;
constexpr int32_t fix0_298631336 = 2446;
constexpr int32_t fix0_390180644 = 3196;
constexpr int32_t fix0_541196100 = 4433;
constexpr int32_t fix0_765366865 = 6270;
constexpr int32_t fix0_899976223 = 7373;
constexpr int32_t fix1_175875602 = 9633;
constexpr int32_t fix1_501321110 = 12299;
constexpr int32_t fix1_847759065 = 15137;
constexpr int32_t fix1_961570560 = 16069;
constexpr int32_t fix2_053119869 = 16819;
constexpr int32_t fix2_562915447 = 20995;
constexpr int32_t fix3_072711026 = 25172;

int32_t descale(int32_t value, int bits) { return (value + (int32_t(1) << (bits - 1))) >> bits; }

// One eight-point pass of the islow inverse transform (Loeffler, Ligtenberg and Moschytz). Its
// sums are kept in 64 bits: a dense block of coefficients near the dequantised limits (which a
// stream can make) takes the second pass's sums past 32 bits. The 16-bit vector passes take
// every block within their reach; this one serves the rest.
void idctPass(const int32_t* in, int step, int32_t* out, int outStep, int bits)
{
    auto descaled = [bits](int64_t value) { return int32_t((value + (int64_t(1) << (bits - 1))) >> bits); };
    int64_t z2 = in[2 * step];
    int64_t z3 = in[6 * step];
    int64_t z1 = (z2 + z3) * fix0_541196100;
    int64_t tmp2 = z1 - z3 * fix1_847759065;
    int64_t tmp3 = z1 + z2 * fix0_765366865;
    int64_t tmp0 = (int64_t(in[0]) + in[4 * step]) * (int64_t(1) << constBits);
    int64_t tmp1 = (int64_t(in[0]) - in[4 * step]) * (int64_t(1) << constBits);
    int64_t tmp10 = tmp0 + tmp3;
    int64_t tmp13 = tmp0 - tmp3;
    int64_t tmp11 = tmp1 + tmp2;
    int64_t tmp12 = tmp1 - tmp2;

    tmp0 = in[7 * step];
    tmp1 = in[5 * step];
    tmp2 = in[3 * step];
    tmp3 = in[1 * step];
    z1 = tmp0 + tmp3;
    z2 = tmp1 + tmp2;
    z3 = tmp0 + tmp2;
    int64_t z4 = tmp1 + tmp3;
    int64_t z5 = (z3 + z4) * fix1_175875602;
    tmp0 *= fix0_298631336;
    tmp1 *= fix2_053119869;
    tmp2 *= fix3_072711026;
    tmp3 *= fix1_501321110;
    z1 *= -fix0_899976223;
    z2 *= -fix2_562915447;
    z3 = z3 * -fix1_961570560 + z5;
    z4 = z4 * -fix0_390180644 + z5;
    tmp0 += z1 + z3;
    tmp1 += z2 + z4;
    tmp2 += z2 + z3;
    tmp3 += z1 + z4;

    out[0] = descaled(tmp10 + tmp3);
    out[7 * outStep] = descaled(tmp10 - tmp3);
    out[1 * outStep] = descaled(tmp11 + tmp2);
    out[6 * outStep] = descaled(tmp11 - tmp2);
    out[2 * outStep] = descaled(tmp12 + tmp1);
    out[5 * outStep] = descaled(tmp12 - tmp1);
    out[3 * outStep] = descaled(tmp13 + tmp0);
    out[4 * outStep] = descaled(tmp13 - tmp0);
}

// An eight-point pass of a transform as a matrix: output j is descale(sum of weight[j][k] *
// input[k], shift[j]) (shift 0: the sum itself), for each of the two passes.
struct TransformWeights {
    int16_t weights[2][8][8];
    int shifts[2][8];
    // Each pair of weights (2p, 2p + 1) of an output as one 32-bit word, as the 16-bit multiply
    // and add takes them, four times over.
    alignas(16) int32_t pairs[2][8][4][4];

    void pairUp()
    {
        for (int pass = 0; pass < 2; ++pass) {
            for (int j = 0; j < 8; ++j) {
                for (int p = 0; p < 4; ++p) {
                    uint32_t pair = uint32_t(uint16_t(weights[pass][j][2 * p])) | uint32_t(uint16_t(weights[pass][j][2 * p + 1])) << 16;
                    std::fill_n(pairs[pass][j][p], 4, int32_t(pair));
                }
            }
        }
    }
};

#if defined(__SSE2__)
// Eight rows of eight 16-bit values turned about the diagonal.
void transpose8x8(__m128i* rows)
{
    __m128i a0 = _mm_unpacklo_epi16(rows[0], rows[1]);
    __m128i a1 = _mm_unpackhi_epi16(rows[0], rows[1]);
    __m128i a2 = _mm_unpacklo_epi16(rows[2], rows[3]);
    __m128i a3 = _mm_unpackhi_epi16(rows[2], rows[3]);
    __m128i a4 = _mm_unpacklo_epi16(rows[4], rows[5]);
    __m128i a5 = _mm_unpackhi_epi16(rows[4], rows[5]);
    __m128i a6 = _mm_unpacklo_epi16(rows[6], rows[7]);
    __m128i a7 = _mm_unpackhi_epi16(rows[6], rows[7]);
    __m128i b0 = _mm_unpacklo_epi32(a0, a2);
    __m128i b1 = _mm_unpackhi_epi32(a0, a2);
    __m128i b2 = _mm_unpacklo_epi32(a1, a3);
    __m128i b3 = _mm_unpackhi_epi32(a1, a3);
    __m128i b4 = _mm_unpacklo_epi32(a4, a6);
    __m128i b5 = _mm_unpackhi_epi32(a4, a6);
    __m128i b6 = _mm_unpacklo_epi32(a5, a7);
    __m128i b7 = _mm_unpackhi_epi32(a5, a7);
    rows[0] = _mm_unpacklo_epi64(b0, b4);
    rows[1] = _mm_unpackhi_epi64(b0, b4);
    rows[2] = _mm_unpacklo_epi64(b1, b5);
    rows[3] = _mm_unpackhi_epi64(b1, b5);
    rows[4] = _mm_unpacklo_epi64(b2, b6);
    rows[5] = _mm_unpackhi_epi64(b2, b6);
    rows[6] = _mm_unpacklo_epi64(b3, b7);
    rows[7] = _mm_unpackhi_epi64(b3, b7);
}

// Both halves of a pass's 32-bit sums shifted right by the pass's shift, rounding half up.
inline void roundShift(__m128i& low, __m128i& high, int shift)
{
    if (!shift)
        return;
    __m128i half = _mm_set1_epi32(int32_t(1) << (shift - 1));
    __m128i count = _mm_cvtsi32_si128(shift);
    low = _mm_sra_epi32(_mm_add_epi32(low, half), count);
    high = _mm_sra_epi32(_mm_add_epi32(high, half), count);
}

#endif

// The inverse transform's weights, read off idctPass as the forward ones are off fdctPass (its
// shortcut for columns and rows without AC terms gives what the full pass gives), and the
// largest sum of a column's absolute coefficients the 16-bit passes take: no output of the first
// pass then passes 16 bits, and no sum of the second passes 32. Outputs j and 7 - j weigh the
// even inputs alike and the odd ones with opposite signs (the butterflies' last step), so the
// passes sum the even and the odd inputs of outputs 0..3 apart, as pairs (0, 2), (4, 6) and
// (1, 3), (5, 7) for the 16-bit multiply-add, and take output 7 - j as their difference.
struct InverseWeights {
    int16_t weights[8][8] {};
    alignas(16) int32_t even[4][2][4] {};
    alignas(16) int32_t odd[4][2][4] {};
    int32_t largestColumn { 0 };
};

constexpr int inverseFirstShift = constBits - pass1Bits;
constexpr int inverseSecondShift = constBits + pass1Bits + 3;

const InverseWeights& inverseWeights()
{
    static const InverseWeights built = [] {
        InverseWeights w;
        int32_t largestWeight = 0;
        int64_t widestRow = 0;
        for (int k = 0; k < 8; ++k) {
            int32_t unit[8] = {};
            unit[k] = int32_t(1) << inverseFirstShift;
            int32_t out[8];
            idctPass(unit, 1, out, 1, inverseFirstShift);
            for (int j = 0; j < 8; ++j) {
                largestWeight = std::max(largestWeight, std::abs(out[j]));
                w.weights[j][k] = int16_t(out[j]);
            }
        }
        bool mirrored = true;
        for (int j = 0; j < 8; ++j) {
            int64_t row = 0;
            for (int k = 0; k < 8; ++k) {
                row += std::abs(int32_t(w.weights[j][k]));
                mirrored = mirrored && w.weights[7 - j][k] == (k % 2 ? -w.weights[j][k] : w.weights[j][k]);
            }
            widestRow = std::max(widestRow, row);
        }
        auto pair = [&w](int j, int first, int second) {
            return int32_t(uint32_t(uint16_t(w.weights[j][first])) | uint32_t(uint16_t(w.weights[j][second])) << 16);
        };
        for (int j = 0; j < 4; ++j) {
            std::fill_n(w.even[j][0], 4, pair(j, 0, 2));
            std::fill_n(w.even[j][1], 4, pair(j, 4, 6));
            std::fill_n(w.odd[j][0], 4, pair(j, 1, 3));
            std::fill_n(w.odd[j][1], 4, pair(j, 5, 7));
        }
        int64_t secondPass = widestRow * 32767 + (int64_t(1) << (inverseSecondShift - 1));
        // Weights without the mirror leave every block to the butterflies.
        if (mirrored && largestWeight <= 32767 && secondPass <= INT32_MAX)
            w.largestColumn = int32_t((int64_t(32767) * 2048 - 1024) / largestWeight);
        return w;
    }();
    return built;
}

#if defined(__SSE2__)
// One pass down eight columns of 16-bit inputs: output row j, rounded and shifted and saturated
// to 16 bits. With upperZero, inputs 4..7 are zero and their products are left out.
template<int shift, bool upperZero>
void inversePassColumns(const __m128i* in, const InverseWeights& w, __m128i* out)
{
    const __m128i evenLow0 = _mm_unpacklo_epi16(in[0], in[2]), evenHigh0 = _mm_unpackhi_epi16(in[0], in[2]);
    const __m128i oddLow0 = _mm_unpacklo_epi16(in[1], in[3]), oddHigh0 = _mm_unpackhi_epi16(in[1], in[3]);
    __m128i evenLow1 = evenLow0, evenHigh1 = evenHigh0, oddLow1 = oddLow0, oddHigh1 = oddHigh0;
    if (!upperZero) {
        evenLow1 = _mm_unpacklo_epi16(in[4], in[6]);
        evenHigh1 = _mm_unpackhi_epi16(in[4], in[6]);
        oddLow1 = _mm_unpacklo_epi16(in[5], in[7]);
        oddHigh1 = _mm_unpackhi_epi16(in[5], in[7]);
    }
    const __m128i half = _mm_set1_epi32(int32_t(1) << (shift - 1));
    for (int j = 0; j < 4; ++j) {
        const __m128i* even = reinterpret_cast<const __m128i*>(w.even[j]);
        const __m128i* odd = reinterpret_cast<const __m128i*>(w.odd[j]);
        __m128i eLow = _mm_add_epi32(_mm_madd_epi16(evenLow0, even[0]), half);
        __m128i eHigh = _mm_add_epi32(_mm_madd_epi16(evenHigh0, even[0]), half);
        __m128i oLow = _mm_madd_epi16(oddLow0, odd[0]);
        __m128i oHigh = _mm_madd_epi16(oddHigh0, odd[0]);
        if (!upperZero) {
            eLow = _mm_add_epi32(eLow, _mm_madd_epi16(evenLow1, even[1]));
            eHigh = _mm_add_epi32(eHigh, _mm_madd_epi16(evenHigh1, even[1]));
            oLow = _mm_add_epi32(oLow, _mm_madd_epi16(oddLow1, odd[1]));
            oHigh = _mm_add_epi32(oHigh, _mm_madd_epi16(oddHigh1, odd[1]));
        }
        out[j] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(eLow, oLow), shift), _mm_srai_epi32(_mm_add_epi32(eHigh, oHigh), shift));
        out[7 - j] = _mm_packs_epi32(_mm_srai_epi32(_mm_sub_epi32(eLow, oLow), shift), _mm_srai_epi32(_mm_sub_epi32(eHigh, oHigh), shift));
    }
}

// The inverse transform in 16-bit passes down eight columns at once when the coefficients are
// within their reach: the result's rows, saturated to 16 bits (as the scalar paths clamp
// further). False, with nothing done, otherwise. A block with DC alone is its rounded eighth
// everywhere, as the passes give it; coefficient rows or columns 4..7 all zero leave out their
// products in the first or the second pass.
bool inverseTransformRows(const int32_t* coefficients, __m128i* result)
{
    const InverseWeights& w = inverseWeights();
    // Every column's sum of absolute values within the limit (a coefficient past 16 bits
    // saturates there, and so does the sum, both past it).
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    __m128i rows[8];
    for (int row = 0; row < 8; ++row) {
        rows[row] = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + row * 8)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + row * 8 + 4)));
        sums = _mm_adds_epu16(sums, _mm_max_epi16(rows[row], _mm_sub_epi16(zero, rows[row])));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(sums, _mm_set1_epi16(int16_t(w.largestColumn))), zero)) != 0xFFFF)
        return false;
    __m128i upperRows = _mm_or_si128(_mm_or_si128(rows[4], rows[5]), _mm_or_si128(rows[6], rows[7]));
    __m128i allRows = _mm_or_si128(_mm_or_si128(_mm_or_si128(rows[1], rows[2]), rows[3]), upperRows);
    bool upperRowsZero = _mm_movemask_epi8(_mm_cmpeq_epi16(upperRows, zero)) == 0xFFFF;
    int columnsZero = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(allRows, rows[0]), zero));
    if ((columnsZero & 0xFFFC) == 0xFFFC && _mm_movemask_epi8(_mm_cmpeq_epi16(allRows, zero)) == 0xFFFF) {
        int32_t dc = int32_t(int16_t(_mm_cvtsi128_si32(rows[0])));
        __m128i value = _mm_set1_epi16(int16_t((dc + 4) >> 3));
        std::fill_n(result, 8, value);
        return true;
    }
    // Columns first: the pass down the coefficient rows gives the columns' terms by row.
    __m128i work[8];
    if (upperRowsZero)
        inversePassColumns<inverseFirstShift, true>(rows, w, work);
    else
        inversePassColumns<inverseFirstShift, false>(rows, w, work);
    transpose8x8(work);
    if ((columnsZero & 0xFF00) == 0xFF00)
        inversePassColumns<inverseSecondShift, true>(work, w, result);
    else
        inversePassColumns<inverseSecondShift, false>(work, w, result);
    transpose8x8(result);
    return true;
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GLIMT_WIDE_TRANSFORM 1
// The inverse transform's passes with 64-byte vectors: a block's rows as two vectors of 16-bit
// values (rows 0..3 and 4..7, a row in each 128-bit lane). A pass multiplies word pairs of two
// input rows (0 and 2, 4 and 6, 1 and 3, 5 and 7, interleaved by a permute) by the weights of
// two outputs at once, and a permute of its 16-bit results turns the block about its diagonal
// for the next pass, as the 16-byte passes' transposes do.
struct WideInverseWeights {
    // [even pair 0 / 1, odd pair 0 / 1][outputs 0 and 1, outputs 2 and 3]: eight copies of each
    // output's pair of weights.
    alignas(64) int32_t even[2][2][16];
    alignas(64) int32_t odd[2][2][16];
    // The interleaves of input rows (0, 2), (4, 6), (1, 3), (5, 7), each column's two words
    // together, twice over.
    alignas(64) int16_t interleave[4][32];
    // The result's rows as the pass leaves them (0, 1, 2, 3 in the first vector; 5, 4, 7, 6 in
    // the second) turned about the diagonal: rows 0..3 and 4..7 of the transposed block.
    alignas(64) int16_t turn[2][32];
};

const WideInverseWeights& wideInverseWeights()
{
    static const WideInverseWeights built = [] {
        const InverseWeights& w = inverseWeights();
        WideInverseWeights wide {};
        auto pair = [&w](int j, int first, int second) {
            return int32_t(uint32_t(uint16_t(w.weights[j][first])) | uint32_t(uint16_t(w.weights[j][second])) << 16);
        };
        for (int half = 0; half < 2; ++half) {
            for (int outputs = 0; outputs < 2; ++outputs) {
                for (int n = 0; n < 16; ++n) {
                    int j = outputs * 2 + n / 8;
                    wide.even[half][outputs][n] = pair(j, 4 * half, 4 * half + 2);
                    wide.odd[half][outputs][n] = pair(j, 4 * half + 1, 4 * half + 3);
                }
            }
        }
        const int rowPairs[4][2] = { { 0, 2 }, { 4, 6 }, { 1, 3 }, { 5, 7 } };
        // Row r, column c is word r * 8 + c of the first vector (rows 0..3) or 32 + (r - 4) * 8 + c.
        auto wordOf = [](int row, int column) { return int16_t(row < 4 ? row * 8 + column : 32 + (row - 4) * 8 + column); };
        for (int k = 0; k < 4; ++k) {
            for (int n = 0; n < 32; ++n)
                wide.interleave[k][n] = wordOf(rowPairs[k][n % 2], (n % 16) / 2);
        }
        // Where the pass leaves result row k: lanes 0..3 of the first vector hold rows 0..3, the
        // second's lanes rows 5, 4, 7, 6.
        const int laneOfRow[8] = { 0, 1, 2, 3, 5, 4, 7, 6 };
        for (int half = 0; half < 2; ++half) {
            for (int n = 0; n < 32; ++n) {
                int row = half * 4 + n / 8;
                int column = n % 8;
                // Transposed (row, column) is the result's (column, row).
                wide.turn[half][n] = int16_t(laneOfRow[column] * 8 + row);
            }
        }
        return wide;
    }();
    return built;
}

#define GLIMT_WIDE __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

// One pass down the eight columns of first (rows 0..3) and second (rows 4..7), rounded, shifted
// and saturated to 16 bits, left turned about the diagonal in the same two vectors. With
// upperZero, rows 4..7 are zero and their products are left out.
template<int shift, bool upperZero>
GLIMT_WIDE void inversePassWide(__m512i& first, __m512i& second, const WideInverseWeights& w)
{
    const __m512i half = _mm512_set1_epi32(int32_t(1) << (shift - 1));
    __m512i even02 = _mm512_permutex2var_epi16(first, _mm512_load_si512(w.interleave[0]), second);
    __m512i odd13 = _mm512_permutex2var_epi16(first, _mm512_load_si512(w.interleave[2]), second);
    __m512i e01 = _mm512_add_epi32(_mm512_madd_epi16(even02, _mm512_load_si512(w.even[0][0])), half);
    __m512i e23 = _mm512_add_epi32(_mm512_madd_epi16(even02, _mm512_load_si512(w.even[0][1])), half);
    __m512i o01 = _mm512_madd_epi16(odd13, _mm512_load_si512(w.odd[0][0]));
    __m512i o23 = _mm512_madd_epi16(odd13, _mm512_load_si512(w.odd[0][1]));
    if (!upperZero) {
        __m512i even46 = _mm512_permutex2var_epi16(first, _mm512_load_si512(w.interleave[1]), second);
        __m512i odd57 = _mm512_permutex2var_epi16(first, _mm512_load_si512(w.interleave[3]), second);
        e01 = _mm512_add_epi32(e01, _mm512_madd_epi16(even46, _mm512_load_si512(w.even[1][0])));
        e23 = _mm512_add_epi32(e23, _mm512_madd_epi16(even46, _mm512_load_si512(w.even[1][1])));
        o01 = _mm512_add_epi32(o01, _mm512_madd_epi16(odd57, _mm512_load_si512(w.odd[1][0])));
        o23 = _mm512_add_epi32(o23, _mm512_madd_epi16(odd57, _mm512_load_si512(w.odd[1][1])));
    }
    // Outputs 0, 1 and 2, 3 as the sums, 7, 6 and 5, 4 as the differences.
    __m256i rows01 = _mm512_cvtsepi32_epi16(_mm512_srai_epi32(_mm512_add_epi32(e01, o01), shift));
    __m256i rows23 = _mm512_cvtsepi32_epi16(_mm512_srai_epi32(_mm512_add_epi32(e23, o23), shift));
    __m256i rows76 = _mm512_cvtsepi32_epi16(_mm512_srai_epi32(_mm512_sub_epi32(e01, o01), shift));
    __m256i rows54 = _mm512_cvtsepi32_epi16(_mm512_srai_epi32(_mm512_sub_epi32(e23, o23), shift));
    __m512i upper = _mm512_inserti64x4(_mm512_castsi256_si512(rows01), rows23, 1);
    __m512i lower = _mm512_inserti64x4(_mm512_castsi256_si512(rows54), rows76, 1);
    first = _mm512_permutex2var_epi16(upper, _mm512_load_si512(w.turn[0]), lower);
    second = _mm512_permutex2var_epi16(upper, _mm512_load_si512(w.turn[1]), lower);
}

// inverseTransformRows with 64-byte vectors: the same rows, or false with nothing done.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) bool inverseTransformRowsWide(const int32_t* coefficients, __m128i* result)
{
    const InverseWeights& weights = inverseWeights();
    const WideInverseWeights& w = wideInverseWeights();
    __m256i rows[4];
    for (int pair = 0; pair < 4; ++pair)
        rows[pair] = _mm512_cvtsepi32_epi16(_mm512_loadu_si512(coefficients + pair * 16));
    __m512i first = _mm512_inserti64x4(_mm512_castsi256_si512(rows[0]), rows[1], 1);
    __m512i second = _mm512_inserti64x4(_mm512_castsi256_si512(rows[2]), rows[3], 1);
    // Every column's sum of absolute values within the limit, in saturating sums (a coefficient
    // past 16 bits saturates there, and so does the sum, both past it).
    __m512i sums = _mm512_adds_epu16(_mm512_abs_epi16(first), _mm512_abs_epi16(second));
    sums = _mm512_adds_epu16(sums, _mm512_shuffle_i64x2(sums, sums, _MM_SHUFFLE(2, 3, 0, 1)));
    sums = _mm512_adds_epu16(sums, _mm512_shuffle_i64x2(sums, sums, _MM_SHUFFLE(1, 0, 3, 2)));
    if (_mm512_cmpgt_epu16_mask(sums, _mm512_set1_epi16(int16_t(weights.largestColumn))))
        return false;
    uint32_t upperRows = _mm512_test_epi16_mask(first, first);
    uint32_t lowerRows = _mm512_test_epi16_mask(second, second);
    if (!(upperRows & ~1u) && !lowerRows) {
        int32_t dc = int32_t(int16_t(_mm_cvtsi128_si32(_mm512_castsi512_si128(first))));
        std::fill_n(result, 8, _mm_set1_epi16(int16_t((dc + 4) >> 3)));
        return true;
    }
    uint32_t columns = upperRows | lowerRows;
    columns = (columns | columns >> 8 | columns >> 16 | columns >> 24) & 0xFF;
    if (!lowerRows)
        inversePassWide<inverseFirstShift, true>(first, second, w);
    else
        inversePassWide<inverseFirstShift, false>(first, second, w);
    if (!(columns & 0xF0))
        inversePassWide<inverseSecondShift, true>(first, second, w);
    else
        inversePassWide<inverseSecondShift, false>(first, second, w);
    // Rows 0..3 are the lanes of first and rows 4..7 those of second, in order.
    _mm512_storeu_si512(result, first);
    _mm512_storeu_si512(result + 4, second);
    return true;
}

#undef GLIMT_WIDE
#endif

// The inverse transform's rows in 16-bit vectors, with 64-byte vectors where asked and the
// processor has them; false where the coefficients are past their reach.
#if defined(__SSE2__)
bool inverseTransformRowsWith(const int32_t* coefficients, __m128i* result, bool wideVectors)
{
#if defined(GLIMT_WIDE_TRANSFORM)
    static const bool available = hasWideVectors();
    if (wideVectors && available)
        return inverseTransformRowsWide(coefficients, result);
#else
    (void)wideVectors;
#endif
    return inverseTransformRows(coefficients, result);
}
#endif

// Columns keep two extra fraction bits; rows remove them with the transform's 1/8.
void inverseTransform(const int32_t* coefficients, int32_t* result)
{
    int32_t work[64];
    for (int column = 0; column < 8; ++column) {
        int32_t in[8];
        bool acZero = true;
        for (int row = 0; row < 8; ++row) {
            in[row] = coefficients[row * 8 + column];
            acZero = acZero && (row == 0 || in[row] == 0);
        }
        if (acZero) {
            for (int row = 0; row < 8; ++row)
                work[row * 8 + column] = in[0] << pass1Bits;
            continue;
        }
        idctPass(in, 1, work + column, 8, constBits - pass1Bits);
    }
    for (int row = 0; row < 8; ++row) {
        const int32_t* in = work + row * 8;
        bool acZero = std::all_of(in + 1, in + 8, [](int32_t value) { return value == 0; });
        if (acZero) {
            std::fill_n(result + row * 8, 8, descale(in[0], pass1Bits + 3));
            continue;
        }
        idctPass(in, 1, result + row * 8, 1, constBits + pass1Bits + 3);
    }
}

// The width of an escaped level whose escape code word begins bits, and the escape's length.
inline int32_t escapeLevelBits(uint32_t bits, int32_t version)
{
    if (version != 1)
        return 8;
    return (bits >> (31 - CoefficientCodes::escapeLength)) & 1 ? 11 : 7;
}

inline int32_t escapeBits(uint32_t bits, int32_t version)
{
    return CoefficientCodes::escapeLength + (version == 1 ? 1 : 0) + 1 + 6 + escapeLevelBits(bits, version);
}

// The events of one block into its coefficients from position start, with the raster positions
// written added to written as bits; false when a run passes the block's end (or the data fail).
bool decodeCoefficients(SparkBitstream& reader, const CodeTrees& trees, int32_t version, int32_t quant,
    int32_t* coefficients, int32_t start, uint64_t& written)
{
    const int16_t* dequant = dequantisationRow(quant);
    const CoefficientCodes::Code* codes = trees.events.codes.data();
    // The bit position in a register through the run of events, given back to the reader before
    // each return and each event the tree decodes.
    int64_t bit = reader.position();
    const int64_t totalBits = reader.totalBits();
    int32_t position = start;
    for (;;) {
        // Most events by one lookup, their sign bit the one after the code word; the tree takes
        // escapes, long code words and those the data cut short.
        uint32_t bits = reader.peek32At(bit);
        const CoefficientCodes::Code& code = codes[bits >> (32 - CoefficientCodes::bits)];
        CoefficientEvent event;
        if (code.length && code.length <= totalBits - bit) {
            bool negative = (bits >> (32 - code.length)) & 1;
            bit += code.length;
            event = { code.last != 0, code.run, negative ? -int32_t(code.level) : int32_t(code.level) };
        } else if (code.run == CoefficientCodes::escapeRun
            && escapeBits(bits, version) <= totalBits - bit) {
            // An escape's fields all lie within the same 32 bits: version 0 an 8-bit level,
            // version 1 a bit choosing a 7-bit or an 11-bit one; then LAST, RUN, LEVEL.
            int32_t levelBits = escapeLevelBits(bits, version);
            uint32_t rest = bits << (CoefficientCodes::escapeLength + (version == 1 ? 1 : 0));
            int32_t raw = static_cast<int32_t>((rest << 7) >> (32 - levelBits));
            event = { (rest >> 31) != 0, static_cast<int32_t>((rest >> 25) & 63),
                raw >= 1 << (levelBits - 1) ? raw - (1 << levelBits) : raw };
            bit += escapeBits(bits, version);
        } else {
            reader.seek(bit);
            event = decodeCoefficientEvent(reader, trees, version);
            if (reader.hasError())
                return false;
            bit = reader.position();
        }
        position += event.run;
        if (position > 63) {
            reader.seek(bit);
            return false;
        }
        coefficients[zigzag[position]] = dequant[std::clamp(event.level, -1024, 1023) + 1024];
        written |= uint64_t(1) << zigzag[position];
        ++position;
        if (event.last) {
            reader.seek(bit);
            return true;
        }
    }
}

} // namespace

void inverseTransformScalar(const int32_t* coefficients, int32_t* result)
{
    inverseTransform(coefficients, result);
}

void inverseTransformToPixels(const int32_t* coefficients, uint8_t* destination, int32_t stride)
{
    inverseTransformToPixels(coefficients, destination, stride, true);
}

void inverseTransformToResiduals(const int32_t* coefficients, int16_t* residual, int32_t stride)
{
    inverseTransformToResiduals(coefficients, residual, stride, true);
}

void inverseTransformToPixels(const int32_t* coefficients, uint8_t* destination, int32_t stride, bool wideVectors)
{
    (void)wideVectors;
#if defined(__SSE2__)
    __m128i rows[8];
    if (inverseTransformRowsWith(coefficients, rows, wideVectors)) {
        for (int row = 0; row < 8; ++row)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + row * stride), _mm_packus_epi16(rows[row], rows[row]));
        return;
    }
#endif
    int32_t result[64];
    inverseTransform(coefficients, result);
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column)
            destination[row * stride + column] = static_cast<uint8_t>(std::clamp<int32_t>(result[row * 8 + column], 0, 255));
    }
}

void inverseTransformToResiduals(const int32_t* coefficients, int16_t* residual, int32_t stride, bool wideVectors)
{
    (void)wideVectors;
#if defined(__SSE2__)
    __m128i rows[8];
    if (inverseTransformRowsWith(coefficients, rows, wideVectors)) {
        for (int row = 0; row < 8; ++row)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(residual + row * stride), rows[row]);
        return;
    }
#endif
    int32_t result[64];
    inverseTransform(coefficients, result);
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column)
            residual[row * stride + column] = static_cast<int16_t>(std::clamp<int32_t>(result[row * 8 + column], -32768, 32767));
    }
}

namespace {

// One pass of the forward transform over eight values step apart; terms 0 and 4 scaled by
// evenScale (a shift left when positive, a rounded shift right when negative), the others
// descaled by oddBits.
void fdctPass(const int32_t* in, int step, int32_t* out, int outStep, int evenShift, int oddBits)
{
    int32_t tmp0 = in[0] + in[7 * step];
    int32_t tmp7 = in[0] - in[7 * step];
    int32_t tmp1 = in[step] + in[6 * step];
    int32_t tmp6 = in[step] - in[6 * step];
    int32_t tmp2 = in[2 * step] + in[5 * step];
    int32_t tmp5 = in[2 * step] - in[5 * step];
    int32_t tmp3 = in[3 * step] + in[4 * step];
    int32_t tmp4 = in[3 * step] - in[4 * step];
    int32_t tmp10 = tmp0 + tmp3;
    int32_t tmp13 = tmp0 - tmp3;
    int32_t tmp11 = tmp1 + tmp2;
    int32_t tmp12 = tmp1 - tmp2;
    auto even = [&](int32_t value) { return evenShift >= 0 ? value * (1 << evenShift) : descale(value, -evenShift); };
    out[0] = even(tmp10 + tmp11);
    out[4 * outStep] = even(tmp10 - tmp11);
    int32_t z1 = (tmp12 + tmp13) * fix0_541196100;
    out[2 * outStep] = descale(z1 + tmp13 * fix0_765366865, oddBits);
    out[6 * outStep] = descale(z1 - tmp12 * fix1_847759065, oddBits);
    z1 = tmp4 + tmp7;
    int32_t z2 = tmp5 + tmp6;
    int32_t z3 = tmp4 + tmp6;
    int32_t z4 = tmp5 + tmp7;
    int32_t z5 = (z3 + z4) * fix1_175875602;
    tmp4 *= fix0_298631336;
    tmp5 *= fix2_053119869;
    tmp6 *= fix3_072711026;
    tmp7 *= fix1_501321110;
    z1 *= -fix0_899976223;
    z2 *= -fix2_562915447;
    z3 = z3 * -fix1_961570560 + z5;
    z4 = z4 * -fix0_390180644 + z5;
    out[7 * outStep] = descale(tmp4 + z1 + z3, oddBits);
    out[5 * outStep] = descale(tmp5 + z2 + z4, oddBits);
    out[3 * outStep] = descale(tmp6 + z2 + z3, oddBits);
    out[outStep] = descale(tmp7 + z1 + z4, oddBits);
}

} // namespace

namespace {

// The forward transform's weights: the butterflies of fdctPass are linear up to their final
// descaling, so they are read off by passing each unit input scaled by the odd terms' shift
// through it; both passes share them and differ only in their shifts (the first pass keeps the
// even terms times 4).
const TransformWeights& forwardWeights()
{
    static const TransformWeights built = [] {
        TransformWeights w {};
        constexpr int oddFirst = constBits - pass1Bits;
        for (int k = 0; k < 8; ++k) {
            int32_t unit[8] = {};
            unit[k] = int32_t(1) << oddFirst;
            int32_t out[8];
            fdctPass(unit, 1, out, 1, pass1Bits, oddFirst);
            for (int j = 0; j < 8; ++j) {
                bool even = j % 4 == 0;
                int32_t linear = even ? out[j] >> (oddFirst + pass1Bits) : out[j];
                w.weights[0][j][k] = int16_t(even ? linear << pass1Bits : linear);
                w.weights[1][j][k] = int16_t(linear);
            }
        }
        for (int j = 0; j < 8; ++j) {
            bool even = j % 4 == 0;
            w.shifts[0][j] = even ? 0 : oddFirst;
            w.shifts[1][j] = even ? pass1Bits + 3 : constBits + pass1Bits + 3;
        }
        w.pairUp();
        return w;
    }();
    return built;
}


} // namespace

#if defined(__SSE2__)
namespace {

// The forward weights folded by the transform's symmetry: the even outputs weigh in[k] and
// in[7 - k] alike, the odd ones with opposite signs, so each output is four weights on the sums
// (even) or differences (odd) of the mirrored inputs: two 16-bit multiply-adds a half.
struct FoldedForwardWeights {
    alignas(16) int32_t pairs[2][8][2][4];
};

const FoldedForwardWeights& foldedForwardWeights()
{
    static const FoldedForwardWeights built = [] {
        const TransformWeights& w = forwardWeights();
        FoldedForwardWeights folded {};
        for (int pass = 0; pass < 2; ++pass) {
            for (int j = 0; j < 8; ++j) {
                for (int m = 0; m < 2; ++m) {
                    uint32_t pair = uint32_t(uint16_t(w.weights[pass][j][2 * m])) | uint32_t(uint16_t(w.weights[pass][j][2 * m + 1])) << 16;
                    std::fill_n(folded.pairs[pass][j][m], 4, int32_t(pair));
                }
            }
        }
        return folded;
    }();
    return built;
}

// One folded pass down eight columns of 16-bit inputs with the forward weights: output row j as
// 32-bit values of columns 0..3 (low) and 4..7 (high), each descale(sum of weight[j][k] *
// input[k], shift[j]).
template<typename Out>
void forwardPassColumns(const __m128i* in, int pass, Out out)
{
    const TransformWeights& w = forwardWeights();
    const FoldedForwardWeights& folded = foldedForwardWeights();
    __m128i sums[4];
    __m128i differences[4];
    for (int k = 0; k < 4; ++k) {
        sums[k] = _mm_add_epi16(in[k], in[7 - k]);
        differences[k] = _mm_sub_epi16(in[k], in[7 - k]);
    }
    const __m128i evenLow[2] = { _mm_unpacklo_epi16(sums[0], sums[1]), _mm_unpacklo_epi16(sums[2], sums[3]) };
    const __m128i evenHigh[2] = { _mm_unpackhi_epi16(sums[0], sums[1]), _mm_unpackhi_epi16(sums[2], sums[3]) };
    const __m128i oddLow[2] = { _mm_unpacklo_epi16(differences[0], differences[1]), _mm_unpacklo_epi16(differences[2], differences[3]) };
    const __m128i oddHigh[2] = { _mm_unpackhi_epi16(differences[0], differences[1]), _mm_unpackhi_epi16(differences[2], differences[3]) };
    for (int j = 0; j < 8; ++j) {
        const __m128i* pairs = reinterpret_cast<const __m128i*>(folded.pairs[pass][j]);
        const __m128i* low = j % 2 ? oddLow : evenLow;
        const __m128i* high = j % 2 ? oddHigh : evenHigh;
        __m128i sumLow = _mm_add_epi32(_mm_madd_epi16(low[0], pairs[0]), _mm_madd_epi16(low[1], pairs[1]));
        __m128i sumHigh = _mm_add_epi32(_mm_madd_epi16(high[0], pairs[0]), _mm_madd_epi16(high[1], pairs[1]));
        roundShift(sumLow, sumHigh, w.shifts[pass][j]);
        out(j, sumLow, sumHigh);
    }
}

// Rows keep two extra fraction bits; the columns take them off and scale the result to the
// orthonormal transform the inverse expects (an eighth of the reference's output). Samples and
// differences of 8-bit values, and the rows' terms, fit in 16 bits, and so do the sums of two
// mirrored ones; the passes multiply them by the 16-bit weights into 32-bit sums. The rows are
// turned into columns so that each pass runs down eight columns at once.
template<typename Out>
void forwardTransformRows(__m128i* rows, Out out)
{
    transpose8x8(rows);
    __m128i terms[8];
    forwardPassColumns(rows, 0, [&](int j, __m128i low, __m128i high) { terms[j] = _mm_packs_epi32(low, high); });
    transpose8x8(terms);
    forwardPassColumns(terms, 1, out);
}

} // namespace
#endif

void forwardTransform(const int32_t* samples, int32_t* coefficients)
{
#if defined(__SSE2__)
    __m128i rows[8];
    for (int row = 0; row < 8; ++row)
        rows[row] = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + row * 8)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + row * 8 + 4)));
    forwardTransformRows(rows, [&](int j, __m128i low, __m128i high) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + j * 8), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(coefficients + j * 8 + 4), high);
    });
#else
    forwardTransformScalar(samples, coefficients);
#endif
}

void forwardTransformPixels(const uint8_t* source, int32_t sourceStride, const uint8_t* prediction, int32_t predictionStride,
    int16_t* terms)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i rows[8];
    for (int row = 0; row < 8; ++row) {
        rows[row] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + row * sourceStride)), zero);
        if (prediction) {
            __m128i predicted = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(prediction + row * predictionStride));
            rows[row] = _mm_sub_epi16(rows[row], _mm_unpacklo_epi8(predicted, zero));
        }
    }
    forwardTransformRows(rows, [&](int j, __m128i low, __m128i high) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(terms + j * 8), _mm_packs_epi32(low, high));
    });
#else
    int32_t samples[64];
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            samples[row * 8 + column] = source[row * sourceStride + column]
                - (prediction ? prediction[row * predictionStride + column] : 0);
        }
    }
    int32_t coefficients[64];
    forwardTransformScalar(samples, coefficients);
    for (int i = 0; i < 64; ++i)
        terms[i] = int16_t(std::clamp(coefficients[i], -32768, 32767));
#endif
}

int32_t zeroTermsEnergy(int32_t threshold)
{
    // Term (i, j) is the second pass's output i over the first pass's outputs j of the block's
    // rows: each pass rounds its sums, shifted right, to the nearest (an error of at most a
    // half), and the first pass's errors reach the term through the second pass's weights.
    const TransformWeights& w = forwardWeights();
    long double lengthProduct = 0;
    long double rounding = 0;
    for (int i = 0; i < 8; ++i) {
        long double second = 0;
        long double secondMagnitude = 0;
        for (int y = 0; y < 8; ++y) {
            second += (long double)w.weights[1][i][y] * w.weights[1][i][y];
            secondMagnitude += std::abs(w.weights[1][i][y]);
        }
        for (int j = 0; j < 8; ++j) {
            long double first = 0;
            for (int k = 0; k < 8; ++k)
                first += (long double)w.weights[0][j][k] * w.weights[0][j][k];
            long double scale = std::ldexp(1.0L, w.shifts[0][j] + w.shifts[1][i]);
            lengthProduct = std::max(lengthProduct, std::sqrt(first * second) / scale);
            long double firstError = w.shifts[0][j] ? secondMagnitude / 2 : 0;
            rounding = std::max(rounding, firstError / std::ldexp(1.0L, w.shifts[1][i]) + 0.5L);
        }
    }
    long double room = threshold - rounding;
    if (room <= 0)
        return -1;
    // A part in a million to spare for the arithmetic here: the energy comes out a little
    // smaller than the bound allows, never larger.
    long double energy = room * room / (lengthProduct * lengthProduct) * (1 - 1e-6L);
    return int32_t(std::min<long double>(std::ceil(energy) - 1, INT32_MAX));
}

void forwardTransformScalar(const int32_t* samples, int32_t* coefficients)
{
    int32_t rows[64];
    for (int row = 0; row < 8; ++row)
        fdctPass(samples + row * 8, 1, rows + row * 8, 1, pass1Bits, constBits - pass1Bits);
    for (int column = 0; column < 8; ++column)
        fdctPass(rows + column, 8, coefficients + column, 8, -(pass1Bits + 3), constBits + pass1Bits + 3);
}

namespace {

// A block's coefficients cleared with sixteen vector stores written out: the compiler makes a
// clearing loop (or an initialised array) a string store, whose start-up costs more than the
// 256 bytes.
#if defined(__SSE2__)
template<size_t... k>
inline void clearCoefficients(int32_t* coefficients, std::index_sequence<k...>)
{
    (_mm_store_si128(reinterpret_cast<__m128i*>(coefficients + 4 * k), _mm_setzero_si128()), ...);
}

inline void clearCoefficients(int32_t* coefficients)
{
    clearCoefficients(coefficients, std::make_index_sequence<16>());
}
#else
inline void clearCoefficients(int32_t* coefficients)
{
    std::fill_n(coefficients, 64, 0);
}
#endif

} // namespace

void decodeIntraBlock(bool coded, SparkBitstream& reader, const CodeTrees& trees, int32_t version, int32_t quant,
    uint8_t* destination, int32_t stride)
{
    int32_t dc = static_cast<int32_t>(reader.readBits(8));
    if (dc == 255)
        dc = 128;
    if (!coded) {
        for (int row = 0; row < 8; ++row)
            std::memset(destination + row * stride, dc, 8);
        return;
    }
    alignas(16) int32_t coefficients[64];
    clearCoefficients(coefficients);
    coefficients[0] = dc * 8;
    // A block whose events run past its end is abandoned: the picture keeps its samples there.
    uint64_t written = 0;
    if (!decodeCoefficients(reader, trees, version, quant, coefficients, 1, written))
        return;
    inverseTransformToPixels(coefficients, destination, stride);
}

bool decodeInterBlock(SparkBitstream& reader, const CodeTrees& trees, int32_t version, int32_t quant,
    int16_t* residual, int32_t stride)
{
    alignas(16) int32_t coefficients[64];
    clearCoefficients(coefficients);
    uint64_t written = 0;
    if (!decodeCoefficients(reader, trees, version, quant, coefficients, 0, written)) {
        for (int row = 0; row < 8; ++row)
            std::fill_n(residual + row * stride, 8, int16_t(0));
        return false;
    }
    // DC alone (the commonest inter block) is its rounded eighth everywhere, as the transform
    // gives it.
    if (written == 1) {
        int16_t value = static_cast<int16_t>((coefficients[0] + 4) >> 3);
        for (int row = 0; row < 8; ++row)
            std::fill_n(residual + row * stride, 8, value);
        return true;
    }
    inverseTransformToResiduals(coefficients, residual, stride);
    return true;
}

namespace {

int32_t median(int32_t a, int32_t b, int32_t c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

} // namespace

int32_t wrapVector(int32_t value)
{
    if (value >= 32)
        return value - 64;
    if (value < -32)
        return value + 64;
    return value;
}

MotionVector predictVector(const std::vector<MacroblockVectors>& vectors, int32_t column, int32_t row, int32_t columns,
    int32_t block)
{
    const MotionVector zero;
    const MacroblockVectors& own = vectors[row * columns + column];
    const MacroblockVectors* left = column > 0 ? &vectors[row * columns + column - 1] : nullptr;
    const MacroblockVectors* above = row > 0 ? &vectors[(row - 1) * columns + column] : nullptr;
    const MacroblockVectors* aboveRight = row > 0 && column + 1 < columns ? &vectors[(row - 1) * columns + column + 1] : nullptr;
    MotionVector mv1, mv2, mv3;
    switch (block) {
    case 0:
        mv1 = left ? (*left)[1] : zero;
        mv2 = above ? (*above)[2] : zero;
        mv3 = aboveRight ? (*aboveRight)[2] : zero;
        break;
    case 1:
        mv1 = own[0];
        mv2 = above ? (*above)[3] : zero;
        mv3 = aboveRight ? (*aboveRight)[2] : zero;
        break;
    case 2:
        mv1 = left ? (*left)[3] : zero;
        mv2 = own[0];
        mv3 = own[1];
        break;
    default:
        mv1 = own[2];
        mv2 = own[0];
        mv3 = own[1];
        break;
    }
    // The whole picture is one group of blocks: its first row predicts from the left only.
    if (row == 0 && block < 2) {
        mv2 = mv1;
        mv3 = mv1;
    }
    return { median(mv1.x, mv2.x, mv3.x), median(mv1.y, mv2.y, mv3.y) };
}

void decodeMotionVectors(SparkBitstream& reader, const CodeTrees& trees, std::vector<MacroblockVectors>& vectors,
    int32_t column, int32_t row, int32_t columns, bool fourVectors)
{
    MacroblockVectors& own = vectors[row * columns + column];
    int32_t blocks = fourVectors ? 4 : 1;
    for (int32_t block = 0; block < blocks; ++block) {
        MotionVector difference;
        difference.x = trees.mvd.decode(reader);
        difference.y = trees.mvd.decode(reader);
        if (reader.hasError())
            return;
        MotionVector predicted = predictVector(vectors, column, row, columns, block);
        MotionVector vector { wrapVector(predicted.x + difference.x), wrapVector(predicted.y + difference.y) };
        if (fourVectors)
            own[block] = vector;
        else
            own.fill(vector);
    }
}

int32_t chromaVectorComponent(int32_t luma)
{
    int32_t magnitude = std::abs(luma);
    int32_t chroma = (magnitude >> 1) | (magnitude % 4 != 0 ? 1 : 0);
    return luma < 0 ? -chroma : chroma;
}

int32_t fourVectorChromaComponent(int32_t sum)
{
    static const int32_t rounding[16] = { 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2 };
    int32_t magnitude = std::abs(sum);
    int32_t chroma = 2 * (magnitude / 16) + rounding[magnitude % 16];
    return sum < 0 ? -chroma : chroma;
}

namespace {

// The samples a prediction row holds: eight, sixteen, or eight from each of two planes (the
// chroma blocks of a macroblock, predicted with one vector).
enum class RowLayout { Eight, Sixteen, TwoEights };

template<RowLayout layout>
constexpr int32_t rowWidth = layout == RowLayout::Eight ? 8 : 16;

#if defined(__SSE2__)
template<RowLayout layout>
inline __m128i loadRow(const uint8_t* at, const uint8_t* second)
{
    if (layout == RowLayout::Sixteen)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    if (layout == RowLayout::Eight)
        return first;
    return _mm_unpacklo_epi64(first, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second)));
}

template<RowLayout layout>
inline void storeRow(uint8_t* at, uint8_t* second, __m128i value)
{
    if (layout == RowLayout::Sixteen) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
        return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), value);
    if (layout == RowLayout::TwoEights)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(second), _mm_unpackhi_epi64(value, value));
}

// The prediction of a row from a (and second, for two planes; each already moved by the
// vector's whole samples), the half-sample interpolation chosen at compile time: halves as
// rounded byte averages; the centre of four as the average of the two rows' averages, less one
// where that rounded up twice (the averages' sum odd and one of the pairs odd), which is
// (a + b + c + d + 2) >> 2 exactly.
template<bool halfX, bool halfY, RowLayout layout>
inline __m128i predictRow(const uint8_t* a, const uint8_t* second, ptrdiff_t stride)
{
    __m128i value = loadRow<layout>(a, second);
    if (halfX && halfY) {
        __m128i right = loadRow<layout>(a + 1, second + 1);
        __m128i below = loadRow<layout>(a + stride, second + stride);
        __m128i diagonal = loadRow<layout>(a + stride + 1, second + stride + 1);
        __m128i top = _mm_avg_epu8(value, right);
        __m128i bottom = _mm_avg_epu8(below, diagonal);
        __m128i pairsOdd = _mm_or_si128(_mm_xor_si128(value, right), _mm_xor_si128(below, diagonal));
        __m128i twice = _mm_and_si128(_mm_and_si128(_mm_xor_si128(top, bottom), pairsOdd), _mm_set1_epi8(1));
        return _mm_sub_epi8(_mm_avg_epu8(top, bottom), twice);
    }
    if (halfX)
        return _mm_avg_epu8(value, loadRow<layout>(a + 1, second + 1));
    if (halfY)
        return _mm_avg_epu8(value, loadRow<layout>(a + stride, second + stride));
    return value;
}
#endif

// Where a prediction reads, writes and takes its residual: the first eight samples of each row
// from source into destination with residual, the second eight (of a row of sixteen or of the
// second plane) from their own pointers; coded has bit 1 where the first eight take the
// residual and bit 2 where the second do (no residual at all when residual is null).
struct PredictionRows {
    const uint8_t* source;
    const uint8_t* secondSource;
    uint8_t* destination;
    uint8_t* secondDestination;
    int32_t stride;
    const int16_t* residual;
    const int16_t* secondResidual;
    int32_t residualStride;
    uint32_t coded;
};

// Eight rows predicted plus the coded residual, added with saturation, which packing clamps to
// 0..255 as the sum would be.
template<bool halfX, bool halfY, RowLayout layout>
void predictPixels(const PredictionRows& p)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstMask = p.coded & 1 ? _mm_set1_epi16(-1) : zero;
    const __m128i secondMask = p.coded & 2 ? _mm_set1_epi16(-1) : zero;
    for (int32_t row = 0; row < 8; ++row) {
        ptrdiff_t offset = static_cast<ptrdiff_t>(row) * p.stride;
        __m128i value = predictRow<halfX, halfY, layout>(p.source + offset, p.secondSource + offset, p.stride);
        if (p.residual) {
            __m128i low = _mm_adds_epi16(_mm_unpacklo_epi8(value, zero),
                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.residual + row * p.residualStride)), firstMask));
            __m128i high = zero;
            if (layout != RowLayout::Eight) {
                high = _mm_adds_epi16(_mm_unpackhi_epi8(value, zero),
                    _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.secondResidual + row * p.residualStride)),
                        secondMask));
            }
            value = _mm_packus_epi16(low, high);
        }
        storeRow<layout>(p.destination + offset, p.secondDestination + offset, value);
    }
#else
    for (int32_t row = 0; row < 8; ++row) {
        for (int32_t column = 0; column < rowWidth<layout>; ++column) {
            bool second = column >= 8;
            int32_t at = column % 8;
            const uint8_t* a = (second ? p.secondSource : p.source) + static_cast<ptrdiff_t>(row) * p.stride;
            const uint8_t* c = a + p.stride;
            int32_t value;
            if (halfX && halfY)
                value = (a[at] + a[at + 1] + c[at] + c[at + 1] + 2) >> 2;
            else if (halfX)
                value = (a[at] + a[at + 1] + 1) >> 1;
            else if (halfY)
                value = (a[at] + c[at] + 1) >> 1;
            else
                value = a[at];
            if (p.residual && (p.coded & (second ? 2 : 1)))
                value = std::clamp(value + (second ? p.secondResidual : p.residual)[row * p.residualStride + at], 0, 255);
            (second ? p.secondDestination : p.destination)[static_cast<ptrdiff_t>(row) * p.stride + at] = static_cast<uint8_t>(value);
        }
    }
#endif
}

// Eight rows predicted with the vector (vx, vy) in half samples: source pointers at the block,
// moved here by the vector's whole samples.
template<RowLayout layout>
void predictBlock(PredictionRows p, int32_t vx, int32_t vy)
{
    ptrdiff_t move = static_cast<ptrdiff_t>(vy >> 1) * p.stride + (vx >> 1);
    p.source += move;
    p.secondSource += move;
    switch ((vx & 1) | (vy & 1) << 1) {
    case 0:
        return predictPixels<false, false, layout>(p);
    case 1:
        return predictPixels<true, false, layout>(p);
    case 2:
        return predictPixels<false, true, layout>(p);
    default:
        return predictPixels<true, true, layout>(p);
    }
}

} // namespace

void compensateMacroblock(const MacroblockVectors& vectors, bool fourVectors, int32_t x, int32_t y,
    const PlaneSet& reference, const PlaneSet& destination, const int16_t* residual, int32_t lumaStride,
    int32_t chromaStride, uint32_t codedMask)
{
    if (fourVectors) {
        static const uint32_t lumaBits[4] = { 8, 4, 2, 1 };
        for (int block = 0; block < 4; ++block) {
            ptrdiff_t offset = static_cast<ptrdiff_t>(y + 8 * (block >> 1)) * lumaStride + x + 8 * (block & 1);
            const int16_t* blockResidual
                = codedMask & lumaBits[block] ? residual + (block >> 1) * 8 * 16 + (block & 1) * 8 : nullptr;
            predictBlock<RowLayout::Eight>({ reference.y + offset, reference.y + offset, destination.y + offset,
                                               destination.y + offset, lumaStride, blockResidual, blockResidual, 16, 1 },
                vectors[block].x, vectors[block].y);
        }
    } else {
        // The macroblock's halves of eight rows, sixteen samples a row, with the residual of the
        // blocks coded in each.
        for (int half = 0; half < 2; ++half) {
            ptrdiff_t offset = static_cast<ptrdiff_t>(y + 8 * half) * lumaStride + x;
            uint32_t bits = (codedMask >> (2 - 2 * half)) & 3;
            uint32_t coded = (bits >> 1 | bits << 1) & 3;
            const int16_t* halfResidual = coded ? residual + half * 8 * 16 : nullptr;
            predictBlock<RowLayout::Sixteen>({ reference.y + offset, reference.y + offset + 8, destination.y + offset,
                                                 destination.y + offset + 8, lumaStride, halfResidual,
                                                 halfResidual ? halfResidual + 8 : nullptr, 16, coded },
                vectors[0].x, vectors[0].y);
        }
    }
    int32_t cx;
    int32_t cy;
    if (fourVectors) {
        cx = fourVectorChromaComponent(vectors[0].x + vectors[1].x + vectors[2].x + vectors[3].x);
        cy = fourVectorChromaComponent(vectors[0].y + vectors[1].y + vectors[2].y + vectors[3].y);
    } else {
        cx = chromaVectorComponent(vectors[0].x);
        cy = chromaVectorComponent(vectors[0].y);
    }
    // Both chroma blocks at once, U in the first eight samples of each row and V in the second.
    ptrdiff_t chromaOffset = static_cast<ptrdiff_t>(y / 2) * chromaStride + x / 2;
    uint32_t chromaCoded = (codedMask & 0x20 ? 1u : 0u) | (codedMask & 0x10 ? 2u : 0u);
    predictBlock<RowLayout::TwoEights>({ reference.u + chromaOffset, reference.v + chromaOffset, destination.u + chromaOffset,
                                           destination.v + chromaOffset, chromaStride, chromaCoded ? residual + 256 : nullptr,
                                           chromaCoded ? residual + 320 : nullptr, 8, chromaCoded },
        cx, cy);
}

void copyMacroblock(const PlaneSet& reference, const PlaneSet& destination, int32_t x, int32_t y, int32_t lumaStride,
    int32_t chromaStride)
{
    for (int32_t row = 0; row < 16; ++row) {
        ptrdiff_t offset = static_cast<ptrdiff_t>(y + row) * lumaStride + x;
        std::memcpy(destination.y + offset, reference.y + offset, 16);
    }
    for (int32_t row = 0; row < 8; ++row) {
        ptrdiff_t offset = static_cast<ptrdiff_t>(y / 2 + row) * chromaStride + x / 2;
        std::memcpy(destination.u + offset, reference.u + offset, 8);
        std::memcpy(destination.v + offset, reference.v + offset, 8);
    }
}

void padPlane(uint8_t* plane, int32_t width, int32_t height, int32_t stride)
{
    constexpr int32_t border = 16;
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* line = plane + static_cast<ptrdiff_t>(row) * stride;
        std::memset(line - border, line[0], border);
        std::memset(line + width, line[width - 1], border);
    }
    uint8_t* first = plane - border;
    uint8_t* last = plane + static_cast<ptrdiff_t>(height - 1) * stride - border;
    for (int32_t row = 1; row <= border; ++row) {
        std::memcpy(first - static_cast<ptrdiff_t>(row) * stride, first, width + 2 * border);
        std::memcpy(last + static_cast<ptrdiff_t>(row) * stride, last, width + 2 * border);
    }
}

namespace {

inline void filterLine(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, int32_t strength)
{
    int32_t t = (*a - *d) + 4 * (*c - *b);
    int32_t m = std::abs(t) >> 3;
    int32_t f = m - strength >= 1 ? 2 * (m - strength) : 0;
    int32_t d1 = f < m ? m - f : 0;
    if (!d1)
        return;
    int32_t outer = *a - *d;
    int32_t d2 = std::min(d1 >> 1, std::abs(outer) >> 2);
    if (outer < 0)
        d2 = -d2;
    int32_t signedD1 = t < 0 ? -d1 : d1;
    *b = static_cast<uint8_t>(std::clamp(*b + signedD1, 0, 255));
    *c = static_cast<uint8_t>(std::clamp(*c - signedD1, 0, 255));
    *a = static_cast<uint8_t>(*a - d2);
    *d = static_cast<uint8_t>(*d + d2);
}

} // namespace

void filterEdgeLine(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, int32_t strength)
{
    filterLine(a, b, c, d, strength);
}

namespace {

#if defined(__SSE2__)

#define GLIMT_INLINE inline __attribute__((always_inline))

GLIMT_INLINE __m128i magnitude16(__m128i value)
{
    return _mm_max_epi16(value, _mm_sub_epi16(_mm_setzero_si128(), value));
}

// value where sign is negative, else value itself.
GLIMT_INLINE __m128i withSign16(__m128i value, __m128i sign)
{
    __m128i negative = _mm_cmplt_epi16(sign, _mm_setzero_si128());
    return _mm_sub_epi16(_mm_xor_si128(value, negative), negative);
}

// `filterLine` on eight lines at once, each sample in a 16-bit lane: the same arithmetic, a line
// whose step comes to 0 left as it is.
GLIMT_INLINE void filterLines16(__m128i& a, __m128i& b, __m128i& c, __m128i& d, __m128i strength)
{
    __m128i outer = _mm_sub_epi16(a, d);
    __m128i t = _mm_add_epi16(outer, _mm_slli_epi16(_mm_sub_epi16(c, b), 2));
    __m128i m = _mm_srai_epi16(magnitude16(t), 3);
    __m128i excess = _mm_sub_epi16(m, strength);
    __m128i f = _mm_and_si128(_mm_cmpgt_epi16(excess, _mm_setzero_si128()), _mm_add_epi16(excess, excess));
    __m128i d1 = _mm_and_si128(_mm_cmpgt_epi16(m, f), _mm_sub_epi16(m, f));
    __m128i d2 = withSign16(_mm_min_epi16(_mm_srai_epi16(d1, 1), _mm_srai_epi16(magnitude16(outer), 2)), outer);
    __m128i signedD1 = withSign16(d1, t);
    b = _mm_add_epi16(b, signedD1);
    c = _mm_sub_epi16(c, signedD1);
    a = _mm_sub_epi16(a, d2);
    d = _mm_add_epi16(d, d2);
}

// Sixteen lines, one per byte of the four vectors of samples a, b | c, d; the packs limit b and c
// to 0..255 as the line filter does (a and d never leave it).
GLIMT_INLINE void filterLines8(__m128i& a, __m128i& b, __m128i& c, __m128i& d, int32_t strength)
{
    __m128i level = _mm_set1_epi16(static_cast<int16_t>(strength));
    const __m128i zero = _mm_setzero_si128();
    __m128i la = _mm_unpacklo_epi8(a, zero), lb = _mm_unpacklo_epi8(b, zero);
    __m128i lc = _mm_unpacklo_epi8(c, zero), ld = _mm_unpacklo_epi8(d, zero);
    __m128i ha = _mm_unpackhi_epi8(a, zero), hb = _mm_unpackhi_epi8(b, zero);
    __m128i hc = _mm_unpackhi_epi8(c, zero), hd = _mm_unpackhi_epi8(d, zero);
    filterLines16(la, lb, lc, ld, level);
    filterLines16(ha, hb, hc, hd, level);
    a = _mm_packus_epi16(la, ha);
    b = _mm_packus_epi16(lb, hb);
    c = _mm_packus_epi16(lc, hc);
    d = _mm_packus_epi16(ld, hd);
}

GLIMT_INLINE __m128i load32(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, 4);
    return _mm_cvtsi32_si128(static_cast<int>(word));
}

GLIMT_INLINE void store32(uint8_t* at, __m128i value)
{
    uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(value));
    std::memcpy(at, &word, 4);
}

// The lines of a horizontal edge: rows edge - 2 to edge + 1 of sixteen columns of first (a luma
// edge, whole), or of eight columns of first and eight of second (the two chroma planes).
GLIMT_INLINE void filterRows(uint8_t* first, uint8_t* second, ptrdiff_t stride, bool whole, int32_t strength)
{
    __m128i lines[4];
    for (int k = 0; k < 4; ++k) {
        ptrdiff_t offset = (k - 2) * stride;
        lines[k] = whole ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + offset))
                         : _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + offset)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(second + offset)));
    }
    filterLines8(lines[0], lines[1], lines[2], lines[3], strength);
    for (int k = 0; k < 4; ++k) {
        ptrdiff_t offset = (k - 2) * stride;
        if (whole) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(first + offset), lines[k]);
            continue;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(first + offset), lines[k]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(second + offset), _mm_unpackhi_epi64(lines[k], lines[k]));
    }
}

// The lines of a vertical edge: columns edge - 2 to edge + 1 of sixteen rows, the first eight
// from first and the others from second (a luma edge's two halves, or the two chroma planes),
// transposed into four vectors of samples, filtered, and transposed back.
GLIMT_INLINE void filterColumns(uint8_t* first, uint8_t* second, ptrdiff_t stride, int32_t strength)
{
    __m128i x[4];
    for (int group = 0; group < 4; ++group) {
        uint8_t* base = (group < 2 ? first : second) - 2 + (group % 2) * 4 * stride;
        __m128i r0 = load32(base), r1 = load32(base + stride), r2 = load32(base + 2 * stride),
                r3 = load32(base + 3 * stride);
        x[group] = _mm_unpacklo_epi64(_mm_unpacklo_epi32(r0, r1), _mm_unpacklo_epi32(r2, r3));
    }
    // Rows r and r + 4 side by side, then r, r + 2, r + 4, r + 6, then each column in row order.
    __m128i t0 = _mm_unpacklo_epi8(x[0], x[1]), t1 = _mm_unpackhi_epi8(x[0], x[1]);
    __m128i t2 = _mm_unpacklo_epi8(x[2], x[3]), t3 = _mm_unpackhi_epi8(x[2], x[3]);
    __m128i u0 = _mm_unpacklo_epi8(t0, t1), u1 = _mm_unpackhi_epi8(t0, t1);
    __m128i u2 = _mm_unpacklo_epi8(t2, t3), u3 = _mm_unpackhi_epi8(t2, t3);
    __m128i v0 = _mm_unpacklo_epi8(u0, u1), v1 = _mm_unpackhi_epi8(u0, u1);
    __m128i v2 = _mm_unpacklo_epi8(u2, u3), v3 = _mm_unpackhi_epi8(u2, u3);
    __m128i a = _mm_unpacklo_epi64(v0, v2), b = _mm_unpackhi_epi64(v0, v2);
    __m128i c = _mm_unpacklo_epi64(v1, v3), d = _mm_unpackhi_epi64(v1, v3);
    filterLines8(a, b, c, d, strength);
    __m128i p0 = _mm_unpacklo_epi8(a, b), p1 = _mm_unpackhi_epi8(a, b);
    __m128i q0 = _mm_unpacklo_epi8(c, d), q1 = _mm_unpackhi_epi8(c, d);
    __m128i rowsOf[4] = { _mm_unpacklo_epi16(p0, q0), _mm_unpackhi_epi16(p0, q0), _mm_unpacklo_epi16(p1, q1),
        _mm_unpackhi_epi16(p1, q1) };
    for (int group = 0; group < 4; ++group) {
        uint8_t* base = (group < 2 ? first : second) - 2 + (group % 2) * 4 * stride;
        __m128i words = rowsOf[group];
        store32(base, words);
        store32(base + stride, _mm_srli_si128(words, 4));
        store32(base + 2 * stride, _mm_srli_si128(words, 8));
        store32(base + 3 * stride, _mm_srli_si128(words, 12));
    }
}

#undef GLIMT_INLINE

#endif

enum class EdgeDirection { Horizontal, Vertical };
enum class EdgePlanes { Luma, Chroma };

// A luma edge of sixteen lines, or the chroma edges of both planes (eight lines each): across
// rows when the edge is horizontal, across columns when it is vertical.
void filterEdges(
    uint8_t* first, uint8_t* second, ptrdiff_t stride, EdgeDirection direction, EdgePlanes planes, int32_t strength)
{
    if (!strength)
        return;
    bool horizontal = direction == EdgeDirection::Horizontal;
    bool luma = planes == EdgePlanes::Luma;
#if defined(__SSE2__)
    if (horizontal)
        filterRows(first, second, stride, luma, strength);
    else
        filterColumns(first, second, stride, strength);
#else
    int32_t length = luma ? 16 : 8;
    for (uint8_t* edge : { first, second }) {
        for (int32_t k = 0; k < length; ++k) {
            uint8_t* c = edge + (horizontal ? k : k * stride);
            ptrdiff_t across = horizontal ? stride : 1;
            filterLine(c - 2 * across, c - across, c, c + across, strength);
        }
        if (luma)
            break;
    }
#endif
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GLIMT_WIDE_DEBLOCKING 1
#define GLIMT_WIDE __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

// The byte permutes of the wide vertical filter. A row is read 64 bytes from column 6 on: its
// bytes 8e .. 8e + 3 are the lines (a, b | c, d) of the edge at column 8e + 8, e = 0..7 (four luma
// macroblocks' inner and right edges, or the right edges of eight chroma blocks). Four rows are
// filtered at once, their 32 lines as the words n = 8r + e (row r, edge e).
struct WideColumnPermutes {
    // Rows 0 and 1 (or 2 and 3) into one vector: row r's 32 bytes of lines at 32r, edge e's four
    // samples at 4e.
    alignas(64) uint8_t gather[64];
    // From the two gathered vectors: a of the 32 lines then b, and c then d.
    alignas(64) uint8_t samplesAB[64];
    alignas(64) uint8_t samplesCD[64];
    // Back from the packed results (a, b from the first vector, c, d from the second) into each
    // of the four rows, at the bytes the filter changes.
    alignas(64) uint8_t scatter[4][64];
    uint64_t changed { 0 };
};

const WideColumnPermutes& wideColumnPermutes()
{
    static const WideColumnPermutes built = [] {
        WideColumnPermutes w {};
        for (int j = 0; j < 64; ++j)
            w.gather[j] = uint8_t((j >= 32 ? 64 : 0) + 8 * ((j % 32) / 4) + j % 4);
        // Sample t of line n = 8r + e, in the gathered vectors (rows 2 and 3 in the second).
        auto source = [](int t, int n) { return uint8_t((n >= 16 ? 64 : 0) + (n % 16 / 8) * 32 + (n % 8) * 4 + t); };
        for (int n = 0; n < 32; ++n) {
            w.samplesAB[n] = source(0, n);
            w.samplesAB[32 + n] = source(1, n);
            w.samplesCD[n] = source(2, n);
            w.samplesCD[32 + n] = source(3, n);
        }
        // The pack of the words of a and b puts a's word n at byte (n / 8) * 16 + n % 8 and b's
        // 8 bytes further; so do c and d in the second vector.
        for (int r = 0; r < 4; ++r) {
            for (int j = 0; j < 64; ++j) {
                int e = j / 8, t = j % 8;
                if (t > 3)
                    continue;
                int n = 8 * r + e;
                w.scatter[r][j] = uint8_t((t >= 2 ? 64 : 0) + (n / 8) * 16 + (t % 2) * 8 + n % 8);
                if (r == 0)
                    w.changed |= uint64_t(1) << j;
            }
        }
        return w;
    }();
    return built;
}

GLIMT_WIDE __m512i loadWide(const uint8_t* at)
{
    return _mm512_loadu_si512(at);
}

// The strengths of the macroblocks from of (count of them, the others 0) spread over 32 words:
// word n takes macroblock index[n]'s.
GLIMT_WIDE __m512i spreadStrengths(const int16_t* of, int32_t count, const int16_t* index)
{
    __mmask32 present = count >= 32 ? ~__mmask32(0) : (__mmask32(1) << count) - 1;
    return _mm512_permutexvar_epi16(_mm512_load_si512(index), _mm512_maskz_loadu_epi16(present, of));
}

// Which macroblock of a step each strength word takes: a luma or chroma step's vertical edges
// (word 8r + e: edge e of row r), and the low and high halves of the horizontal edges' lanes
// (luma: lane L is macroblock L; chroma: its first eight columns macroblock 2L, the others 2L + 1).
struct WideStrengthIndexes {
    alignas(64) int16_t lumaColumns[32];
    alignas(64) int16_t chromaColumns[32];
    alignas(64) int16_t lumaRows[32];
    alignas(64) int16_t chromaLow[32];
    alignas(64) int16_t chromaHigh[32];
};

const WideStrengthIndexes& wideStrengthIndexes()
{
    static const WideStrengthIndexes built = [] {
        WideStrengthIndexes w {};
        for (int n = 0; n < 32; ++n) {
            w.lumaColumns[n] = int16_t((n % 8 + 1) / 2);
            w.chromaColumns[n] = int16_t(n % 8 + 1);
            w.lumaRows[n] = int16_t(n / 8);
            w.chromaLow[n] = int16_t(2 * (n / 8));
            w.chromaHigh[n] = int16_t(2 * (n / 8) + 1);
        }
        return w;
    }();
    return built;
}

GLIMT_WIDE __m512i withSign16Wide(__m512i value, __m512i sign)
{
    return _mm512_mask_sub_epi16(value, _mm512_movepi16_mask(sign), _mm512_setzero_si512(), value);
}

// `filterLine` on 32 lines at once, as filterLines16 runs it on eight.
GLIMT_WIDE void filterLinesWide(__m512i& a, __m512i& b, __m512i& c, __m512i& d, __m512i strength)
{
    const __m512i zero = _mm512_setzero_si512();
    __m512i outer = _mm512_sub_epi16(a, d);
    __m512i t = _mm512_add_epi16(outer, _mm512_slli_epi16(_mm512_sub_epi16(c, b), 2));
    __m512i m = _mm512_srai_epi16(_mm512_abs_epi16(t), 3);
    __m512i excess = _mm512_sub_epi16(m, strength);
    __m512i f = _mm512_maskz_add_epi16(_mm512_cmpgt_epi16_mask(excess, zero), excess, excess);
    __m512i d1 = _mm512_maskz_sub_epi16(_mm512_cmpgt_epi16_mask(m, f), m, f);
    __m512i d2 = withSign16Wide(_mm512_min_epi16(_mm512_srai_epi16(d1, 1), _mm512_srai_epi16(_mm512_abs_epi16(outer), 2)), outer);
    __m512i signedD1 = withSign16Wide(d1, t);
    b = _mm512_add_epi16(b, signedD1);
    c = _mm512_sub_epi16(c, signedD1);
    a = _mm512_sub_epi16(a, d2);
    d = _mm512_add_epi16(d, d2);
}

// The eight vertical edges of four rows read 64 bytes a row from at (column 6 of a step, the
// bytes lanes has), with the edges' strengths (word n = 8r + e has edge e's; 0 filters nothing).
// The bytes not filtered are written back as they were.
GLIMT_WIDE void filterFourRowsWide(uint8_t* at, ptrdiff_t stride, __mmask64 lanes, __m512i strength, const WideColumnPermutes& w)
{
    // Unrolled, so that the rows stay in registers.
    __m512i rows[4];
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r)
        rows[r] = _mm512_maskz_loadu_epi8(lanes, at + r * stride);
    __m512i gather = loadWide(w.gather);
    __m512i upper = _mm512_permutex2var_epi8(rows[0], gather, rows[1]);
    __m512i lower = _mm512_permutex2var_epi8(rows[2], gather, rows[3]);
    __m512i ab = _mm512_permutex2var_epi8(upper, loadWide(w.samplesAB), lower);
    __m512i cd = _mm512_permutex2var_epi8(upper, loadWide(w.samplesCD), lower);
    __m512i a = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(ab));
    __m512i b = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(ab, 1));
    __m512i c = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(cd));
    __m512i d = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(cd, 1));
    filterLinesWide(a, b, c, d, strength);
    // The packs limit b and c to 0..255 as the line filter does.
    __m512i packedAB = _mm512_packus_epi16(a, b);
    __m512i packedCD = _mm512_packus_epi16(c, d);
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) {
        __m512i v = _mm512_mask_blend_epi8(
            w.changed, rows[r], _mm512_permutex2var_epi8(packedAB, loadWide(w.scatter[r]), packedCD));
        _mm512_mask_storeu_epi8(at + r * stride, lanes, v);
    }
}

// The vertical edges of a row of macroblocks, four luma or eight chroma macroblocks a step: each
// luma macroblock's edges at columns 8 and 16 with its own strength and its right neighbour's,
// each chroma block's right edge with its right neighbour's (own: the row's strengths; the
// picture's right border has none).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void filterMacroblockColumnsWide(const PlaneSet& picture,
    int32_t lumaStride, int32_t chromaStride, int32_t columns, int32_t row, const int16_t* own)
{
    const WideColumnPermutes& w = wideColumnPermutes();
    const WideStrengthIndexes& indexes = wideStrengthIndexes();
    const __m512i zero = _mm512_setzero_si512();
    // The bytes of a step's rows within the picture, from column 6 of the step on.
    auto within = [](int32_t width) {
        int32_t count = std::min(64, width - 6);
        return count == 64 ? ~__mmask64(0) : (__mmask64(1) << count) - 1;
    };
    for (int32_t column = 0; column < columns; column += 4) {
        // Its right neighbour's strength is the fifth macroblock's.
        __m512i strength = spreadStrengths(own + column, std::min(5, columns - column), indexes.lumaColumns);
        if (!_mm512_cmpneq_epi16_mask(strength, zero))
            continue;
        __mmask64 lanes = within(16 * (columns - column));
        uint8_t* luma = picture.y + static_cast<ptrdiff_t>(row * 16) * lumaStride + column * 16 + 6;
        for (int32_t r = 0; r < 16; r += 4)
            filterFourRowsWide(luma + r * lumaStride, lumaStride, lanes, strength, w);
    }
    for (int32_t column = 0; column < columns; column += 8) {
        __m512i strength = spreadStrengths(own + column, std::min(9, columns - column), indexes.chromaColumns);
        if (!_mm512_cmpneq_epi16_mask(strength, zero))
            continue;
        __mmask64 lanes = within(8 * (columns - column));
        ptrdiff_t chroma = static_cast<ptrdiff_t>(row * 8) * chromaStride + column * 8 + 6;
        for (uint8_t* plane : { picture.u, picture.v }) {
            for (int32_t r = 0; r < 8; r += 4)
                filterFourRowsWide(plane + chroma + r * chromaStride, chromaStride, lanes, strength, w);
        }
    }
}

// The lines across a horizontal edge (rows -2..1 from at) of the 64 columns whose bytes lanes
// has; each 16-byte lane's first eight columns take the strength words of lowStrength, its last
// eight those of highStrength.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void filterRowsWide(uint8_t* at, ptrdiff_t stride, __mmask64 lanes,
    __m512i lowStrength, __m512i highStrength)
{
    const __m512i zero = _mm512_setzero_si512();
    // Unrolled, so that the lines stay in registers.
    __m512i lines[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
        lines[k] = _mm512_maskz_loadu_epi8(lanes, at + (k - 2) * stride);
    __m512i low[4], high[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        low[k] = _mm512_unpacklo_epi8(lines[k], zero);
        high[k] = _mm512_unpackhi_epi8(lines[k], zero);
    }
    filterLinesWide(low[0], low[1], low[2], low[3], lowStrength);
    filterLinesWide(high[0], high[1], high[2], high[3], highStrength);
    // The packs limit b and c to 0..255 as the line filter does.
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
        _mm512_mask_storeu_epi8(at + (k - 2) * stride, lanes, _mm512_packus_epi16(low[k], high[k]));
}

// The horizontal edges of a row of macroblocks, four luma or eight chroma macroblocks a step:
// its luma edge at row 8 with each macroblock's strength, and unless it is the last row the
// edges at its foot (luma row 16, chroma row 8) with the strengths of the macroblocks below (own
// and below: the strengths of the row and of the one below, null for none).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void filterMacroblockRowWide(const PlaneSet& picture, int32_t lumaStride,
    int32_t chromaStride, int32_t columns, int32_t row, const int16_t* own, const int16_t* below)
{
    const WideStrengthIndexes& indexes = wideStrengthIndexes();
    for (int32_t column = 0; column < columns; column += 4) {
        int32_t count = std::min(4, columns - column);
        __mmask64 lanes = count == 4 ? ~__mmask64(0) : (__mmask64(1) << (16 * count)) - 1;
        uint8_t* luma = picture.y + static_cast<ptrdiff_t>(row * 16) * lumaStride + column * 16;
        __m512i strength = spreadStrengths(own + column, count, indexes.lumaRows);
        filterRowsWide(luma + 8 * lumaStride, lumaStride, lanes, strength, strength);
        if (!below)
            continue;
        strength = spreadStrengths(below + column, count, indexes.lumaRows);
        filterRowsWide(luma + 16 * lumaStride, lumaStride, lanes, strength, strength);
    }
    if (!below)
        return;
    for (int32_t column = 0; column < columns; column += 8) {
        int32_t count = std::min(8, columns - column);
        __mmask64 lanes = count == 8 ? ~__mmask64(0) : (__mmask64(1) << (8 * count)) - 1;
        ptrdiff_t chroma = static_cast<ptrdiff_t>(row * 8 + 8) * chromaStride + column * 8;
        __m512i lowStrength = spreadStrengths(below + column, count, indexes.chromaLow);
        __m512i highStrength = spreadStrengths(below + column, count, indexes.chromaHigh);
        filterRowsWide(picture.u + chroma, chromaStride, lanes, lowStrength, highStrength);
        filterRowsWide(picture.v + chroma, chromaStride, lanes, lowStrength, highStrength);
    }
}

#undef GLIMT_WIDE
#endif

} // namespace

void deblockPicture(const PlaneSet& picture, int32_t lumaStride, int32_t chromaStride, int32_t codedWidth,
    int32_t codedHeight, const int32_t* macroblockQuant)
{
    deblockPicture(picture, lumaStride, chromaStride, codedWidth, codedHeight, macroblockQuant, true, nullptr);
}

void deblockPicture(const PlaneSet& picture, int32_t lumaStride, int32_t chromaStride, int32_t codedWidth,
    int32_t codedHeight, const int32_t* macroblockQuant, bool wideVectors, const PlaneSet* source)
{
    int32_t columns = codedWidth / 16;
    int32_t rows = codedHeight / 16;
    auto strengthAt = [&](int32_t column, int32_t row) {
        return static_cast<int32_t>(deblockingStrength[std::clamp(macroblockQuant[row * columns + column], 0, 31)]);
    };
#if defined(GLIMT_WIDE_DEBLOCKING)
    static const bool available = hasWideVectors();
    wideVectors = wideVectors && available;
#else
    wideVectors = false;
#endif
    // The wide filters take each macroblock's strength as a word, spread over their lanes.
    std::vector<int16_t> strengths;
    if (wideVectors) {
        strengths.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
        for (size_t k = 0; k < strengths.size(); ++k)
            strengths[k] = static_cast<int16_t>(deblockingStrength[std::clamp(macroblockQuant[k], 0, 31)]);
    }
    auto copyRow = [&](int32_t row) {
        if (!source || row >= rows)
            return;
        for (int32_t line = row * 16; line < row * 16 + 16; ++line) {
            ptrdiff_t offset = static_cast<ptrdiff_t>(line) * lumaStride;
            std::memcpy(picture.y + offset, source->y + offset, static_cast<size_t>(codedWidth));
        }
        for (int32_t line = row * 8; line < row * 8 + 8; ++line) {
            ptrdiff_t offset = static_cast<ptrdiff_t>(line) * chromaStride;
            std::memcpy(picture.u + offset, source->u + offset, static_cast<size_t>(codedWidth / 2));
            std::memcpy(picture.v + offset, source->v + offset, static_cast<size_t>(codedWidth / 2));
        }
    };
    // Row by row: the horizontal edges within a row and at its foot (which reach the next row's
    // first two lines, copied just before), then the row's vertical edges. No vertical edge
    // shares a line with another, and each row's lines have had every horizontal edge that
    // reaches them by then, so that this gives what every horizontal edge of the picture and then
    // every vertical one give, with the rows still in the cache.
    copyRow(0);
    for (int32_t row = 0; row < rows; ++row) {
        copyRow(row + 1);
#if defined(GLIMT_WIDE_DEBLOCKING)
        if (wideVectors) {
            filterMacroblockRowWide(picture, lumaStride, chromaStride, columns, row, strengths.data() + row * columns,
                row + 1 < rows ? strengths.data() + (row + 1) * columns : nullptr);
        }
#endif
        for (int32_t column = 0; column < columns && !wideVectors; ++column) {
            uint8_t* luma = picture.y + static_cast<ptrdiff_t>(row * 16) * lumaStride + column * 16;
            filterEdges(luma + 8 * lumaStride, luma + 8 * lumaStride + 8, lumaStride, EdgeDirection::Horizontal,
                EdgePlanes::Luma, strengthAt(column, row));
            if (row + 1 == rows)
                continue;
            int32_t below = strengthAt(column, row + 1);
            filterEdges(luma + 16 * lumaStride, luma + 16 * lumaStride + 8, lumaStride, EdgeDirection::Horizontal,
                EdgePlanes::Luma, below);
            ptrdiff_t chroma = static_cast<ptrdiff_t>(row * 8 + 8) * chromaStride + column * 8;
            filterEdges(picture.u + chroma, picture.v + chroma, chromaStride, EdgeDirection::Horizontal,
                EdgePlanes::Chroma, below);
        }
#if defined(GLIMT_WIDE_DEBLOCKING)
        if (wideVectors)
            filterMacroblockColumnsWide(picture, lumaStride, chromaStride, columns, row, strengths.data() + row * columns);
#endif
        for (int32_t column = 0; column < columns && !wideVectors; ++column) {
            uint8_t* luma = picture.y + static_cast<ptrdiff_t>(row * 16) * lumaStride + column * 16;
            int32_t own = strengthAt(column, row);
            int32_t right = column + 1 < columns ? strengthAt(column + 1, row) : 0;
            filterEdges(luma + 8, luma + 8 + 8 * lumaStride, lumaStride, EdgeDirection::Vertical, EdgePlanes::Luma, own);
            filterEdges(luma + 16, luma + 16 + 8 * lumaStride, lumaStride, EdgeDirection::Vertical, EdgePlanes::Luma, right);
            if (column + 1 == columns)
                continue;
            ptrdiff_t chroma = static_cast<ptrdiff_t>(row * 8) * chromaStride + column * 8 + 8;
            filterEdges(picture.u + chroma, picture.v + chroma, chromaStride, EdgeDirection::Vertical,
                EdgePlanes::Chroma, right);
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {

// The lowest of the first eight 32-bit lanes that lanes has (INT32_MAX for none).
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline int32_t lowestOfEight(__m512i values,
    __mmask16 lanes)
{
    const __mmask16 all = 0xFFFF;
    __m512i v = _mm512_mask_mov_epi32(_mm512_maskz_set1_epi32(all, INT32_MAX), lanes, values);
    v = _mm512_maskz_min_epi32(all, v, _mm512_maskz_shuffle_i32x4(all, v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm512_maskz_min_epi32(all, v, _mm512_maskz_shuffle_epi32(all, v, _MM_PERM_BADC));
    v = _mm512_maskz_min_epi32(all, v, _mm512_maskz_shuffle_epi32(all, v, _MM_PERM_CDAB));
    return _mm512_cvtsi512_si32(v);
}

// The grid's sums are kept as 16-bit words, one per source dword (the 128-bit lane) and corner
// (the word in the lane): word k of lane d sums the differences of the source row's samples
// 4d .. 4d + 3 from the reference row's 4d + k .. 4d + k + 3. A corner's sum over sixteen rows
// is at most 16 x 16 x 255 = 65280, so that even the four lanes' total fits a word.

// The eight corners' sums (the words of all four lanes added) as the first eight words.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __m512i gridRowWords(__m512i sums)
{
    const __mmask16 all = 0xFFFF;
    __m512i pairs = _mm512_add_epi16(sums, _mm512_maskz_shuffle_i32x4(all, sums, sums, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm512_add_epi16(pairs, _mm512_maskz_shuffle_i32x4(all, pairs, pairs, _MM_SHUFFLE(1, 0, 3, 2)));
}

// The eight corners' sums in the first eight 32-bit lanes.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __m512i gridRowSums(__m512i sums)
{
    return _mm512_maskz_cvtepu16_epi32(0xFF, _mm512_maskz_extracti64x4_epi64(0xF, gridRowWords(sums), 0));
}

// The corners among lanes whose sums so far are below limit, compared as words: a limit past
// the largest word is one that every sum is below.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __mmask32 cornersBelow(__m512i sums, __mmask32 lanes,
    int32_t limit)
{
    __m512i bound = _mm512_maskz_set1_epi16(~__mmask32(0), int16_t(std::clamp(limit, 0, 0xFFFF)));
    return _mm512_mask_cmplt_epu16_mask(lanes, gridRowWords(sums), bound);
}

// The eight corners' sums over their left eight columns (the first two lanes' words added) in the
// first eight 32-bit lanes, and over their right eight columns (the last two lanes') in the others.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __m512i gridQuarterHalves(__m512i sums)
{
    const __mmask16 all = 0xFFFF;
    __m512i pairs = _mm512_add_epi16(sums, _mm512_maskz_shuffle_i32x4(all, sums, sums, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm512_maskz_cvtepu16_epi32(all, _mm512_maskz_extracti64x4_epi64(0xF, _mm512_maskz_shuffle_i32x4(all, pairs, pairs, _MM_SHUFFLE(2, 0, 2, 0)), 0));
}

// The quarters of the eight corners of a grid row from the sums over its upper eight rows and
// over all sixteen: each corner's four (upper left, upper right, lower left, lower right) side by
// side. The left quarters are the first two lanes' words, the right ones the last two's.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline void storeGridQuarters(__m512i upper, __m512i whole,
    int32_t* out)
{
    const __mmask16 all = 0xFFFF;
    __m512i upperHalves = gridQuarterHalves(upper);
    __m512i lowerHalves = gridQuarterHalves(_mm512_sub_epi16(whole, upper));
    const __m512i firstCorners = _mm512_setr_epi32(0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
    const __m512i lastCorners = _mm512_setr_epi32(4, 12, 20, 28, 5, 13, 21, 29, 6, 14, 22, 30, 7, 15, 23, 31);
    _mm512_storeu_si512(out, _mm512_maskz_permutex2var_epi32(all, upperHalves, firstCorners, lowerHalves));
    _mm512_storeu_si512(out + 16, _mm512_maskz_permutex2var_epi32(all, upperHalves, lastCorners, lowerHalves));
}

// Reference rows from .. end - 1 from corner, each lane d holding the row's samples 4d ..
// 4d + 15; returns end.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline int32_t shiftGridRows(const uint8_t* corner,
    int32_t stride, int32_t from, int32_t end, __m512i spread, __m512i* shifted)
{
    const __mmask64 allBytes = ~__mmask64(0);
    for (int32_t row = from; row < end; ++row) {
        // Only the first 28 bytes are read by the permute.
        const uint8_t* line = corner + ptrdiff_t(row) * stride;
        __m512i window = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(line)));
        shifted[row] = _mm512_maskz_permutexvar_epi8(allBytes, spread, window);
    }
    return end;
}

// With 64-byte vectors the sums of a source row at all eight corners come from one instruction,
// the double-block sum of absolute differences: lane d compares the source row's dword d (held
// four times over) with the reference's dwords d, d + 1, d + 1, d + 2 (selector 0x94) at the
// offsets 0..3 and 4..7. Each reference row the grid reads is spread into the lanes once and then
// serves every grid row that reaches it.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t searchGridWide(const uint8_t* source, int32_t sourceStride,
    const uint8_t* corner, int32_t stride, int32_t rows, uint64_t allowed, int32_t limit, int32_t& lowest, int32_t* costs,
    int32_t* quarters, uint32_t quarterRows)
{
    // Bytes 4d .. 4d + 15 of the row in lane d.
    struct Spread {
        alignas(64) uint8_t bytes[64];
    };
    static const Spread spread = [] {
        Spread built {};
        for (int32_t lane = 0; lane < 4; ++lane) {
            for (int32_t i = 0; i < 16; ++i)
                built.bytes[lane * 16 + i] = uint8_t(4 * lane + i);
        }
        return built;
    }();
    constexpr int32_t kGridRows = 8;
    constexpr int32_t kShiftedRows = kGridRows + 15;
    constexpr int kDwordSelector = 0x94;
    // The masked forms with every lane set: the plain ones start from an undefined vector,
    // which the compiler takes for an uninitialised read.
    const __mmask16 all = 0xFFFF;
    const __m512i rowSpread = _mm512_load_si512(spread.bytes);
    const __m512i dwordSpread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    __m512i shifted[kShiftedRows];
    // The rows spread so far: at first those that the grid rows' upper eight rows reach, the
    // rest once a grid row gets past its first look (most do not).
    int32_t shiftedRows = shiftGridRows(corner, stride, 0, rows + 7, rowSpread, shifted);
    __m512i held[16];
    for (int32_t row = 0; row < 16; ++row) {
        __m512i line = _mm512_maskz_broadcast_i32x4(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + ptrdiff_t(row) * sourceStride)));
        held[row] = _mm512_maskz_permutexvar_epi32(all, dwordSpread, line);
    }
    // Per column, the lowest allowed cost so far and the first row that has it.
    __m512i columnLowest = _mm512_maskz_set1_epi32(all, INT32_MAX);
    __m512i columnRow = _mm512_setzero_si512();
    // A corner can be chosen only below the limit and below the lowest of the rows before it
    // (the first of equal costs is kept).
    int32_t bound = limit;
    for (int32_t y = 0; y < rows; ++y) {
        // The sums over the upper eight rows and then over all sixteen; the rows' loops are
        // unrolled so that the sums and the held rows stay in registers.
        __m512i sums = _mm512_setzero_si512();
#pragma GCC unroll 8
        for (int32_t row = 0; row < 8; ++row)
            sums = _mm512_add_epi16(sums, _mm512_dbsad_epu8(held[row], shifted[y + row], kDwordSelector));
        __m512i upper = sums;
        // A grid row none of whose allowed corners comes below the bound over its first rows
        // cannot come below it at all: its other rows are left out unless its costs or quarters
        // are asked for. The sums are looked at after eight rows and again after twelve, where
        // most rows that got past the first look lose.
        __mmask16 rowAllowed = __mmask16((allowed >> (8 * y)) & 0xFF);
        bool mayStop = !costs && !(quarterRows >> y & 1);
        if (mayStop && !cornersBelow(sums, rowAllowed, bound))
            continue;
        if (shiftedRows < y + 16)
            shiftedRows = shiftGridRows(corner, stride, shiftedRows, y + 16, rowSpread, shifted);
#pragma GCC unroll 4
        for (int32_t row = 8; row < 12; ++row)
            sums = _mm512_add_epi16(sums, _mm512_dbsad_epu8(held[row], shifted[y + row], kDwordSelector));
        if (mayStop && !cornersBelow(sums, rowAllowed, bound))
            continue;
#pragma GCC unroll 4
        for (int32_t row = 12; row < 16; ++row)
            sums = _mm512_add_epi16(sums, _mm512_dbsad_epu8(held[row], shifted[y + row], kDwordSelector));
        if (quarters && (quarterRows >> y & 1))
            storeGridQuarters(upper, sums, quarters + y * 32);
        // The eight corners' sums in column order: one store per row, which the search's reading
        // of the row can take straight from the store.
        __m512i row = gridRowSums(sums);
        if (costs)
            _mm512_mask_storeu_epi32(costs + y * 8, 0xFF, row);
        __mmask16 lower = _mm512_mask_cmplt_epi32_mask(rowAllowed, row, columnLowest);
        columnLowest = _mm512_mask_mov_epi32(columnLowest, lower, row);
        columnRow = _mm512_mask_mov_epi32(columnRow, lower, _mm512_maskz_set1_epi32(all, y));
        if (lower)
            bound = std::min(bound, lowestOfEight(row, lower));
    }
    // The lowest of the columns, and of the columns that have it the first position.
    lowest = lowestOfEight(columnLowest, 0xFF);
    __mmask16 holders = _mm512_mask_cmpeq_epi32_mask(0xFF, columnLowest, _mm512_maskz_set1_epi32(all, lowest));
    const __m512i columnIndex = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0);
    __m512i positions = _mm512_maskz_add_epi32(all, _mm512_maskz_slli_epi32(all, columnRow, 3), columnIndex);
    return lowestOfEight(positions, holders);
}

// Each row of the four neighbours in the plane of both comes from two rows of it by one permute,
// and the four in the other planes from a row of the horizontal plane and two of the vertical
// one; a row of either plane is read once for the two source rows it serves. Once none of the
// neighbours inside is below the limit after eight or twelve rows the rest is left out.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void halfSampleCostsWide(const uint8_t* source, int32_t sourceStride,
    const uint8_t* horizontal, const uint8_t* vertical, const uint8_t* both, int32_t stride, uint32_t inside, int32_t limit,
    int32_t* costs)
{
    // Lanes of the plane of both: neighbours 0, 2 (upper row at cx - 1 and cx), 5, 7 (lower row);
    // of the others: 3, 4 (horizontal at cx - 1 and cx), 1, 6 (vertical, upper and lower).
    struct Spreads {
        alignas(64) uint8_t bytes[2][64];
    };
    static const Spreads spreads = [] {
        Spreads built {};
        static const uint8_t starts[2][4] = { { 0, 1, 32, 33 }, { 0, 1, 32, 48 } };
        for (int32_t form = 0; form < 2; ++form) {
            for (int32_t lane = 0; lane < 4; ++lane) {
                for (int32_t i = 0; i < 16; ++i)
                    built.bytes[form][lane * 16 + i] = uint8_t(starts[form][lane] + i);
            }
        }
        return built;
    }();
    static constexpr int32_t kBothLanes[4] = { 0, 2, 5, 7 };
    static constexpr int32_t kOtherLanes[4] = { 3, 4, 1, 6 };
    const __mmask16 all = 0xFFFF;
    const __mmask64 allBytes = ~__mmask64(0);
    const __m512i bothSpread = _mm512_load_si512(spreads.bytes[0]);
    const __m512i otherSpread = _mm512_load_si512(spreads.bytes[1]);
    // The neighbours that count, as the 64-bit lanes that hold their sums.
    __mmask8 bothInside = 0;
    __mmask8 otherInside = 0;
    for (int32_t lane = 0; lane < 4; ++lane) {
        bothInside |= __mmask8((inside >> kBothLanes[lane] & 1) << (2 * lane));
        otherInside |= __mmask8((inside >> kOtherLanes[lane] & 1) << (2 * lane));
    }
    const __m512i bound = _mm512_maskz_set1_epi64(0xFF, limit);
    __m256i bothUpper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(both));
    __m128i verticalUpper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vertical));
    __m512i bothTotal = _mm512_setzero_si512();
    __m512i otherTotal = _mm512_setzero_si512();
#pragma GCC unroll 16
    for (int32_t row = 0; row < 16; ++row) {
        if (row == 8 || row == 12) {
            __m512i bothSums = _mm512_add_epi64(bothTotal, _mm512_maskz_shuffle_epi32(all, bothTotal, _MM_PERM_BADC));
            __m512i otherSums = _mm512_add_epi64(otherTotal, _mm512_maskz_shuffle_epi32(all, otherTotal, _MM_PERM_BADC));
            if (!_mm512_mask_cmplt_epi64_mask(bothInside, bothSums, bound) && !_mm512_mask_cmplt_epi64_mask(otherInside, otherSums, bound))
                break;
        }
        ptrdiff_t offset = ptrdiff_t(row) * stride;
        __m512i held = _mm512_maskz_broadcast_i32x4(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + ptrdiff_t(row) * sourceStride)));
        __m256i bothLower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(both + offset + stride));
        __m512i bothRows = _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(bothUpper), bothLower, 1);
        bothTotal = _mm512_add_epi64(bothTotal, _mm512_sad_epu8(_mm512_maskz_permutexvar_epi8(allBytes, bothSpread, bothRows), held));
        bothUpper = bothLower;
        __m128i verticalLower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(vertical + offset + stride));
        __m512i otherRows = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(horizontal + offset)));
        otherRows = _mm512_maskz_inserti32x4(all, otherRows, verticalUpper, 2);
        otherRows = _mm512_maskz_inserti32x4(all, otherRows, verticalLower, 3);
        otherTotal = _mm512_add_epi64(otherTotal, _mm512_sad_epu8(_mm512_maskz_permutexvar_epi8(allBytes, otherSpread, otherRows), held));
        verticalUpper = verticalLower;
    }
    alignas(64) int64_t bothSums[8];
    alignas(64) int64_t otherSums[8];
    _mm512_store_si512(bothSums, bothTotal);
    _mm512_store_si512(otherSums, otherTotal);
    for (int32_t lane = 0; lane < 4; ++lane) {
        costs[kBothLanes[lane]] = int32_t(bothSums[2 * lane] + bothSums[2 * lane + 1]);
        costs[kOtherLanes[lane]] = int32_t(otherSums[2 * lane] + otherSums[2 * lane + 1]);
    }
}

} // namespace

bool hasWideVectors()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
}

SearchGrid wideSearchGrid() { return hasWideVectors() ? searchGridWide : nullptr; }
HalfSampleCosts wideHalfSampleCosts() { return hasWideVectors() ? halfSampleCostsWide : nullptr; }
#else
bool hasWideVectors() { return false; }
SearchGrid wideSearchGrid() { return nullptr; }
HalfSampleCosts wideHalfSampleCosts() { return nullptr; }
#endif

} // namespace glimt::video::spark
