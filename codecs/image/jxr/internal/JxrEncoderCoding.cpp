// The encoder's macroblock entropy coding: DC, LP and HP bands with block patterns and
// flexbits, into the packets of the tile being coded.
#include "codecs/image/jxr/JxrStream.h"
#include "codecs/image/jxr/internal/JxrEncoder.h"
#include "codecs/image/jxr/internal/JxrTransform.h"

#include <algorithm>
#include <cstdlib>

namespace glimt::jxr {

// mby counts macroblock rows of the picture and y the rows within the tile row, so y == 0 marks
// the row that opens the packets and resets the adaptive state. For each tile column, m_state is
// pointed at that tile's state before any band writer runs, because the writers find their models
// through it. An error from writeMacroblockDC ends the row at once and leaves the packets partly
// written.
int32_t JxrEncoder::codeRow(uint32_t mby, uint32_t y)
{
    const JxrImage& image = m_image;
    bool frequency = image.headerFlags1 & 0x40;
    bool lowpass = image.bandsPresent != kEncodedBandDCOnly;
    bool highpass = image.bandsPresent < 2;
    bool flexbits = image.bandsPresent == 0;
    // In frequency order the values 0 and 4 both give four packets, 1 gives three and 3 gives one;
    // in spatial order a single packet carries all bands. finishTileRow derives the same count,
    // and the two must stay equal or packets would be left open or closed without a start code.
    int packets = frequency ? (image.bandsPresentForIndex == 4 ? 4 : 4 - image.bandsPresentForIndex) : 1;
    int planes = m_alpha ? 2 : 1;
    for (uint32_t column = 0; column < image.tileColumns; ++column) {
        JxrEncoderTile& tile = m_tiles[column];
        m_state = tile.state;
        JxrBitWriter& dcPacket = tile.packets[0];
        JxrBitWriter& lpPacket = frequency ? tile.packets[1] : dcPacket;
        JxrBitWriter& hpPacket = frequency ? tile.packets[2] : dcPacket;
        JxrBitWriter* flexbitsPacket = flexbits ? (frequency ? &tile.packets[3] : &dcPacket) : nullptr;
        if (y == 0) {
            // Each packet opens with the start code; the one carrying flexbits with the trim.
            for (int packet = 0; packet < packets; ++packet) {
                tile.packets[size_t(packet)].putBits(0x00000100, 32);
                if ((!frequency || packet == 3) && (image.headerFlags2 & 0x10))
                    tile.packets[size_t(packet)].putBits(image.trimFlexbits, 4);
            }
        }
        // tileColumnWidths holds the widths of all columns first and then, from index tileColumns
        // on, the macroblock column each one starts at.
        uint32_t x0 = image.tileColumnWidths[image.tileColumns + column], width = image.tileColumnWidths[column];
        size_t within = 0;
        const JxrTileQuantiserSets* own = tileQuantisersOf(0, x0, mby, within);
        if (own && y == 0) {
            // The tile's quantisers follow the start codes (and the trim), band by band.
            uint32_t index = uint32_t(own - image.tileQuantisers.data());
            writeTileQuantisers(dcPacket, index, 0);
            if (lowpass)
                writeTileQuantisers(lpPacket, index, 1);
            if (highpass)
                writeTileQuantisers(hpPacket, index, 2);
        }
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t mbx = x0 + x;
            if (own) {
                // The macroblock's sets among several, ahead of its bands.
                if (lowpass && own->lp.size() > 1)
                    writeQPIndex(lpPacket, lpSetOf(0, mbx, mby), uint32_t(own->lp.size()));
                if (highpass && own->hp.size() > 1 && !own->hpUsesLP)
                    writeQPIndex(hpPacket, hpSetOf(0, mbx, mby), uint32_t(own->hp.size()));
            }
            // Each plane writes DC, LP and HP before the next plane starts. In spatial order all
            // of it shares one packet, so this nesting is the layout of the stream.
            for (int plane = 0; plane < planes; ++plane) {
                JxrCodingState& state = m_state[plane];
                // The DC state is reset inside writeMacroblockDC at the tile's first macroblock,
                // while the LP and HP states are reset here, just before the first use of each.
                if (int32_t result = writeMacroblockDC(dcPacket, plane, mbx, mby, x, y))
                    return result;
                if (lowpass) {
                    if (x == 0 && y == 0)
                        state.resetLP();
                    // The totals steer the exchanges made in scanLevels. They restart at x = 0,
                    // 16, 32 and so on, ahead of the macroblock, so that it already counts from
                    // the fresh totals.
                    if (x % 16 == 0)
                        state.lpScan.resetTotals();
                    writeMacroblockLP(lpPacket, plane, mbx, mby, x, y);
                }
                if (highpass) {
                    if (x == 0 && y == 0)
                        state.resetHP();
                    if (x % 16 == 0) {
                        state.hpHorizontal.resetTotals();
                        state.hpVertical.resetTotals();
                    }
                    writeMacroblockHP(hpPacket, flexbitsPacket, plane, mbx, mby, x, y);
                }
            }
            // The code tables adapt after the macroblocks at x = 0, 16, 32 and so on and after the
            // last one of the tile: with a width of 20 that is after 0, 16 and 19. This has to
            // follow the coding of both planes, as the macroblock itself is written with the
            // tables from before the change.
            if (x % 16 == 0 || x + 1 == width) {
                for (int plane = 0; plane < planes; ++plane) {
                    m_state[plane].adaptDC();
                    m_state[plane].adaptLP();
                    uint8_t format = plane == 0 ? image.internalColorFormat : uint8_t(JxrInternalYOnly);
                    bool yuv = format == JxrInternalYUV420 || format == JxrInternalYUV422 || format == JxrInternalYUV444;
                    m_state[plane].adaptHP(yuv);
                }
            }
        }
    }
    return 0;
}

// Closes the packets of the tile row and hands them on, tile column by tile column and, within a
// tile, band by band. ends receives the running end position of each packet, counted in the
// codestream with out and in m_collected without it. A failure returns -6 with the packets before
// it already handed on.
int32_t JxrEncoder::finishTileRow(JxrStream* out, std::vector<uint64_t>& ends)
{
    const JxrImage& image = m_image;
    bool frequency = image.headerFlags1 & 0x40;
    int packets = frequency ? (image.bandsPresentForIndex == 4 ? 4 : 4 - image.bandsPresentForIndex) : 1;
    for (JxrEncoderTile& tile : m_tiles) {
        for (int packet = 0; packet < packets; ++packet) {
            JxrBitWriter& writer = tile.packets[size_t(packet)];
            // The packet is finished before failed() and size() are asked, so that what finishing
            // does to the writer is covered by both.
            writer.finishPacket();
            if (writer.failed())
                return -6;
            if (out) {
                // appendBytes takes its length as a signed 32-bit number, so a larger packet is
                // refused before the cast could change its size.
                if (writer.size() > 0x7FFFFFFE || !out->appendBytes(writer.data(), int32_t(writer.size())))
                    return -6;
                out->flushBits();
                ends.push_back(uint64_t(out->byteCount()));
            } else {
                m_collected.insert(m_collected.end(), writer.data(), writer.data() + writer.size());
                ends.push_back(m_collected.size());
            }
            // The writers are kept for the next tile row, whose first row opens new packets in
            // them.
            writer.clear();
        }
    }
    return 0;
}

// Writes a magnitude of at least 2: writeMacroblockDC adds 1 to a non-zero value and
// writeRunLevels calls this just for magnitudes above 1. A smaller value would wrap around in the
// subtraction of 2 below. Values up to 17 take a symbol and up to two extra bits: 7 is symbol 3,
// whose range starts at 6, with the extra bits 01.
void JxrEncoder::writeAbsLevel(JxrBitWriter& out, JxrAdaptiveVlc& record, uint32_t value)
{
    static const uint32_t firsts[6] = { 2, 3, 4, 6, 10, 14 };
    static const int extraBits[6] = { 0, 0, 1, 2, 2, 2 };
    // The symbol of each value below 18 (whose range of extra bits holds it); 6 above.
    static const uint8_t symbols[18] = { 6, 6, 0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5 };
    int symbol = value < 18 ? symbols[value] : 6;
    if (symbol < 6) {
        // The code and its extra bits in one field.
        encodeAdaptive(out, record, JxrVlcKind::AbsLevel, symbol, value - firsts[symbol], extraBits[symbol]);
        return;
    }
    encodeAdaptive(out, record, JxrVlcKind::AbsLevel, symbol);
    // From 18 on, symbol 6 is followed by the position of the top bit of value - 2 and then by the
    // bits below it. For 40 the rest is 38, the length 5, the length field 5 - 4 = 1, and the last
    // field 38 - 32 = 6 in five bits.
    uint32_t rest = value - 2;
    int length = 31;
    while (!(rest >> length))
        --length;
    // The four-bit field holds lengths 4 to 18 as 0 to 14. Its value 15 leads to a two-bit field
    // for 19 to 21, whose value 3 in turn leads to a three-bit field that has room for 22 to 29.
    if (length <= 18) {
        out.putBits(uint32_t(length - 4), 4);
    } else if (length <= 21) {
        out.putBits(15, 4);
        out.putBits(uint32_t(length - 19), 2);
    } else {
        out.putBits(15, 4);
        out.putBits(3, 2);
        out.putBits(uint32_t(length - 22), 3);
    }
    // The top bit is known from the length and is left out.
    out.putBits(rest - (1u << length), length);
}

// Codes the DC residual of each channel against the neighbours within the tile. A residual is
// split at the model bits: the high part goes through the adaptive level code, the low bits are
// sent raw, and the sign comes last. With 3 model bits, -21 has the high part 2, sent as level 3,
// then the low bits 101 and the sign bit 1.
int32_t JxrEncoder::writeMacroblockDC(JxrBitWriter& out, int plane, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y)
{
    JxrCodingState& state = m_state[plane];
    int channels = plane == 0 ? m_image.channels : 1;
    uint8_t format = plane == 0 ? m_image.internalColorFormat : uint8_t(JxrInternalYOnly);
    if (x == 0 && y == 0)
        state.resetDC();
    JxrPrediction mode = predictionOf(plane, mbx, mby, x, y);
    int32_t residual[16];
    for (int c = 0; c < channels; ++c) {
        bool subsampled = c > 0 && (format == JxrInternalYUV420 || format == JxrInternalYUV422);
        // x and y count from the corner of the tile, so prediction does not reach into another
        // tile, and a missing neighbour counts as 0.
        int32_t l = x > 0 ? coefficientsOf(plane, c, mbx - 1, mby)[0] : 0;
        int32_t t = y > 0 ? coefficientsOf(plane, c, mbx, mby - 1)[0] : 0;
        residual[c] = coefficientsOf(plane, c, mbx, mby)[0] - dcPredictor(mode, l, t, subsampled);
    }
    bool yuv = format == JxrInternalYUV420 || format == JxrInternalYUV422 || format == JxrInternalYUV444;
    auto high = [&](int c) {
        int bits = c == 0 ? state.dcModelBits[0] : state.dcModelBits[1];
        return uint32_t(std::llabs(int64_t(residual[c]))) >> bits;
    };
    // The level code appears just when the high part is not 0, which the reader knows from the
    // flag written earlier. The sign is left out for a residual of 0, after its low bits have
    // shown it to be 0.
    auto writeValue = [&](int c, int record) {
        int bits = c == 0 ? state.dcModelBits[0] : state.dcModelBits[1];
        uint32_t magnitude = uint32_t(std::llabs(int64_t(residual[c])));
        if (magnitude >> bits)
            writeAbsLevel(out, state.dcLevel[record], (magnitude >> bits) + 1);
        out.putBits(magnitude & ((1u << bits) - 1), bits);
        if (residual[c] != 0)
            out.putBit(residual[c] < 0 ? 1 : 0);
    };
    int lumaCount = 0, chromaCount = 0;
    // YUV formats send the three flags as one joint symbol ahead of all values, which is why
    // exactly three channels are required. The other formats put each channel's flag directly
    // before its value.
    if (yuv) {
        if (channels != 3)
            return -5;
        int flags = 0;
        for (int c = 0; c < 3; ++c)
            flags |= high(c) ? 1 << c : 0;
        writeDCYUVFlags(out, flags);
        for (int c = 0; c < 3; ++c)
            writeValue(c, c == 0 ? 0 : 1);
        lumaCount = flags & 1;
        chromaCount = ((flags >> 1) & 1) + ((flags >> 2) & 1);
    } else {
        for (int c = 0; c < channels; ++c) {
            bool nonZero = high(c) != 0;
            out.putBit(nonZero ? 1 : 0);
            writeValue(c, 0);
            if (nonZero)
                (c == 0 ? lumaCount : chromaCount)++;
        }
    }
    // The model bits for the next macroblock follow from how many high parts were not 0. This has
    // to come last, since high and writeValue read the bits that are changed here.
    updateModel(format, channels, state.dcModelBits, state.dcModelState, 0, lumaCount, chromaCount);
    return 0;
}

// Two macroblock rows are kept, chosen by the parity of mby, so just the current row and the one
// above can be asked for. The row above has to stay in place until the current one is coded,
// because DC and LP prediction read it.
const int32_t* JxrEncoder::coefficientsOf(int plane, int channel, uint32_t mbx, uint32_t mby) const
{
    return &channelOf(plane, channel).coefficients[(size_t(mby % 2) * m_mbColumns + mbx) * 16];
}

// Collects the DC values of the left, top and top left macroblocks, with 0 for those outside the
// tile, and lets chooseDCPrediction decide. The DC and the LP writer each call this for the same
// macroblock and get the same answer, since coding changes none of the coefficients.
JxrPrediction JxrEncoder::predictionOf(int plane, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y) const
{
    int channels = plane == 0 ? m_image.channels : 1;
    uint8_t format = plane == 0 ? m_image.internalColorFormat : uint8_t(JxrInternalYOnly);
    int32_t left[3] = {}, top[3] = {}, topLeft[3] = {};
    for (int c = 0; c < channels && c < 3; ++c) {
        if (x > 0)
            left[c] = coefficientsOf(plane, c, mbx - 1, mby)[0];
        if (y > 0)
            top[c] = coefficientsOf(plane, c, mbx, mby - 1)[0];
        if (x > 0 && y > 0)
            topLeft[c] = coefficientsOf(plane, c, mbx - 1, mby - 1)[0];
    }
    return chooseDCPrediction(format, channels, x, y, left, top, topLeft);
}

namespace {


// Splits a value into the level the run-level code carries and the low bits sent raw.
void splitValue(int32_t value, int bits, int32_t& level, uint32_t& low)
{
    // The magnitude is taken in 64 bits because the most negative 32-bit value has no positive
    // counterpart in 32 bits. With 2 bits, -13 becomes level -3 and low 1. With the same bits, -1
    // becomes level 0 and low 1: the level has lost the sign, and writeRefinement sends it
    // instead.
    uint32_t magnitude = uint32_t(std::llabs(int64_t(value)));
    level = int32_t(magnitude >> bits);
    if (value < 0)
        level = -level;
    low = bits ? magnitude & ((1u << bits) - 1) : 0;
}

// The run-level pairs of a block's non-zero levels in scan order, the scan counting each.
// Every position is written and counted only when its level is not 0, without a branch on the
// level; the count and exchange are JxrScan::place's, whose exchange can only follow a count.
[[gnu::always_inline]] inline int scanLevels(JxrScan& scan, const int32_t* levels, JxrRunLevel* pairs)
{
    int count = 0;
    for (int position = 1; position <= 15; ++position) {
        int i = position - 1;
        // The value is fetched before the exchange below, which touches just this place and the
        // one before it. Both have been visited by then, so a change of order affects later blocks
        // while this block still sees each coefficient once.
        int32_t value = levels[scan.order[i]];
        bool coded = value != 0;
        // The entry is written even for a level of 0 and is then overwritten by the next position,
        // as count has not moved. At the last position count is at most 14, so 15 entries are
        // enough.
        pairs[count] = { position, value };
        count += int(coded);
        scan.totals[i] += int(coded);
        // The conditions are joined with & and so are all evaluated, which is why the index of the
        // place before is held at 0 for i = 0. If place 3 rises from 5 to 6 while place 2 stands
        // at 5, the two trade places and counts.
        if (coded & (i > 0) & (scan.totals[i] > scan.totals[i > 0 ? i - 1 : 0])) {
            std::swap(scan.totals[i], scan.totals[i - 1]);
            std::swap(scan.order[i], scan.order[i - 1]);
        }
    }
    return count;
}

void writeRefinement(JxrBitWriter& out, int32_t level, uint32_t low, int bits, bool negative)
{
    // The refinement bits, and after them the sign of a value they alone make, in one field.
    bool signed_ = level == 0 && low != 0;
    // A level other than 0 has had its sign sent with its run-level symbol. For level 0, low 1 and
    // 2 bits, a negative value goes out as 011: the two refinement bits and then the sign.
    out.putBits((low << int(signed_)) | uint32_t(signed_ && negative), bits + int(signed_));
}

// The values 0, 1 and 2 become the codes 1, 01 and 00.
void writeValue012(JxrBitWriter& out, uint32_t value)
{
    if (value == 0)
        out.putBit(1);
    else
        out.putBits(value == 1 ? 1 : 0, 2);
}

// Tells which bits of a four-bit mask are set when the reader already knows how many. Counts of 0
// and 4 leave nothing to tell. For a count of 1 the set bit is named, and for 3 the clear one:
// 1011 is sent as 2.
void writeQuadrantRefinement(JxrBitWriter& out, uint32_t mask)
{
    int count = __builtin_popcount(mask & 15);
    if (count == 1) {
        out.putBits(uint32_t(__builtin_ctz(mask)), 2);
    } else if (count == 3) {
        out.putBits(uint32_t(__builtin_ctz(~mask & 15)), 2);
    } else if (count == 2) {
        // Two set bits allow six masks. The first two take the codes 00 and 01 and the other four
        // take 100 to 111, so mask 9 at index 3 is sent as 101. The search compares the whole
        // mask, so it must have no bits above the lowest four.
        static const uint8_t pairs[6] = { 3, 5, 6, 9, 10, 12 };
        int i = 0;
        while (pairs[i] != mask)
            ++i;
        if (i < 2)
            out.putBits(uint32_t(i), 2);
        else
            out.putBits(uint32_t(4 + i - 2), 3);
    }
}

} // namespace

// Writes a run of zeros from 1 to maxRun, where maxRun is the longest run that the positions left
// in the block allow. With a maxRun of 1 or less there is nothing to choose, and nothing is
// written.
void JxrEncoder::writeRun(JxrBitWriter& out, int run, int maxRun)
{
    if (maxRun <= 1)
        return;
    if (maxRun <= 4) {
        // Short ranges use a unary code whose last value needs no closing 1: with a maxRun of 4,
        // run 3 is 001 and run 4 is 000.
        for (int i = 1; i < run; ++i)
            out.putBit(0);
        if (run < maxRun)
            out.putBit(1);
        return;
    }
    static const struct { uint8_t code; uint8_t length; } prefixes[5] = { { 1, 1 }, { 1, 2 }, { 1, 3 }, { 0, 4 }, { 1, 4 } };
    // The prefix is the last one whose base does not exceed the run; the distance from that base
    // follows in the number of bits that runCode gives for it.
    int prefix = 4;
    while (prefix > 0 && run < runCode(maxRun, prefix).base)
        --prefix;
    out.putBits(prefixes[prefix].code, prefixes[prefix].length);
    out.putBits(uint32_t(run - runCode(maxRun, prefix).base), runCode(maxRun, prefix).bits);
}

// Codes the pairs of one block and needs at least one, as pairs[0] is read unconditionally. Each
// symbol also tells what follows its pair: 0 for nothing, 1 for a pair at the next position, 2 for
// a gap whose run is written before the next symbol. For the pairs (1, 3) and (4, -1) with start
// 1, the first symbol is 1 + 2 + 8 = 11, then come level 3, a run of 2 out of at most 13, and
// symbol 0 with sign 1.
void JxrEncoder::writeRunLevels(JxrBitWriter& out, JxrAdaptiveVlc& first, JxrAdaptiveVlc* index, JxrAdaptiveVlc* level,
    int start, const JxrRunLevel* pairs, int count)
{
    auto nextKind = [&](int i) { return i + 1 >= count ? 0 : pairs[i + 1].position == pairs[i].position + 1 ? 1 : 2; };
    int next = nextKind(0);
    bool zeroRun = pairs[0].position == start;
    uint32_t magnitude = uint32_t(std::llabs(int64_t(pairs[0].level)));
    int symbol = (zeroRun ? 1 : 0) | (magnitude > 1 ? 2 : 0) | (next << 2);
    // Each symbol's code and the sign after it go out as one field.
    encodeAdaptive(out, first, JxrVlcKind::FirstIndex, symbol, pairs[0].level < 0 ? 1 : 0, 1);
    // The context is 1 as long as the pairs have followed each other without a gap from the start
    // position. Once it has dropped to 0 it stays there for the rest of the block.
    int context = zeroRun && next == 1;
    if (magnitude > 1)
        writeAbsLevel(out, level[context], magnitude);
    if (!zeroRun)
        writeRun(out, pairs[0].position - start, 15 - start);
    for (int i = 1; i < count; ++i) {
        int position = pairs[i].position, previous = pairs[i - 1].position;
        // next still describes the step from the previous pair to this one here, so the run has to
        // be written before next is worked out again.
        if (next == 2)
            writeRun(out, position - previous - 1, 15 - (previous + 1));
        next = nextKind(i);
        magnitude = uint32_t(std::llabs(int64_t(pairs[i].level)));
        symbol = (magnitude > 1 ? 1 : 0) | (next << 1);
        uint32_t sign = pairs[i].level < 0 ? 1 : 0;
        // After position 14 there can be no gap, just the end or position 15, so four symbols
        // remain and have fixed codes. At position 15 nothing can follow, and one bit for a
        // magnitude above 1 is enough. Neither case goes through the adaptive tables.
        if (position == 14) {
            static const struct { uint8_t code; uint8_t length; } fixed[4] = { { 0, 1 }, { 6, 3 }, { 2, 2 }, { 7, 3 } };
            out.putBits((uint32_t(fixed[symbol].code) << 1) | sign, fixed[symbol].length + 1);
        } else if (position == 15) {
            out.putBits((uint32_t(symbol & 1) << 1) | sign, 2);
        } else {
            encodeAdaptive(out, index[context], JxrVlcKind::Index, symbol, sign, 1);
        }
        // The symbol above was coded with the context from before this pair, while its level uses
        // the updated one. The order of these lines is therefore part of the format.
        context = context && next == 1;
        if (magnitude > 1)
            writeAbsLevel(out, level[context], magnitude);
    }
}

// Codes the 15 LP coefficients of each channel in steps: predict, split at the model bits, write
// the pattern of channels that have levels, then the run-levels and refinement bits. Value 0 of
// each channel is the DC and is skipped throughout.
void JxrEncoder::writeMacroblockLP(JxrBitWriter& out, int plane, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y)
{
    JxrCodingState& state = m_state[plane];
    int channels = plane == 0 ? m_image.channels : 1;
    uint8_t format = plane == 0 ? m_image.internalColorFormat : uint8_t(JxrInternalYOnly);
    JxrPrediction dcMode = predictionOf(plane, mbx, mby, x, y);
    bool subsampled = format == JxrInternalYUV420 || format == JxrInternalYUV422;
    bool yuv = subsampled || format == JxrInternalYUV444;
    // The residuals after the LP prediction, which follows the DC's from the left or the top
    // when that neighbour uses the same LP quantiser set.
    uint32_t set = lpSetOf(plane, mbx, mby);
    JxrPrediction mode = JxrPrediction::None;
    if (dcMode == JxrPrediction::Left && lpSetOf(plane, mbx - 1, mby) == set)
        mode = JxrPrediction::Left;
    else if (dcMode == JxrPrediction::Top && lpSetOf(plane, mbx, mby - 1) == set)
        mode = JxrPrediction::Top;
    int32_t residual[16][16];
    for (int c = 0; c < channels; ++c) {
        const int32_t* values = coefficientsOf(plane, c, mbx, mby);
        std::copy(values, values + 16, residual[c]);
        const int32_t* left = x > 0 ? coefficientsOf(plane, c, mbx - 1, mby) : nullptr;
        const int32_t* top = y > 0 ? coefficientsOf(plane, c, mbx, mby - 1) : nullptr;
        int32_t* r = residual[c];
        // Prediction from the left takes the coefficients at 4, 8 and 12 and prediction from the
        // top those at 1, 2 and 3. Subsampled chroma has fewer LP values and uses the places
        // handled in the branches below.
        if (!(subsampled && c > 0)) {
            if (mode == JxrPrediction::Left)
                r[4] -= left[4], r[8] -= left[8], r[12] -= left[12];
            else if (mode == JxrPrediction::Top)
                r[1] -= top[1], r[2] -= top[2], r[3] -= top[3];
        } else if (format == JxrInternalYUV420) {
            if (mode == JxrPrediction::Left)
                r[2] -= left[2];
            else if (mode == JxrPrediction::Top)
                r[1] -= top[1];
        } else {
            if (mode == JxrPrediction::Left) {
                r[4] -= left[4], r[2] -= left[2], r[6] -= left[6];
            } else if (mode == JxrPrediction::Top) {
                r[4] -= top[4];
                r[1] -= top[5];
                // This prediction stays inside the macroblock, so it is made whenever the DC came
                // from the top, even if a different LP set rules out the prediction from above. It
                // uses the unpredicted values[1], since r[1] has already been reduced by then.
                r[5] -= values[1];
            } else if (dcMode == JxrPrediction::Top) {
                r[5] -= values[1];
            }
        }
    }
    int32_t levels[16][16] = {};
    uint32_t lows[16][16] = {};
    for (int c = 0; c < channels; ++c) {
        int bits = state.lpModelBits[c == 0 ? 0 : 1];
        for (int i = 1; i < 16; ++i)
            splitValue(residual[c][i], bits, levels[c][i], lows[c][i]);
    }
    // One bit per channel, except that the two subsampled chroma channels share the second bit
    // because they are coded as one block. All 15 places are looked at, so places a subsampled
    // channel does not use must hold 0; otherwise the bit could be set with no pair to write.
    uint32_t pattern = 0;
    for (int c = 0; c < channels; ++c) {
        bool any = false;
        for (int i = 1; i < 16; ++i)
            any |= levels[c][i] != 0;
        if (any)
            pattern |= subsampled && c > 0 ? 2u : 1u << c;
    }
    if (!yuv) {
        for (int c = 0; c < channels; ++c)
            out.putBit((pattern >> c) & 1);
    } else {
        uint32_t full = format == JxrInternalYUV444 ? 7 : 3;
        int bits = format == JxrInternalYUV444 ? 3 : 2;
        // Two counters follow how often the pattern was empty or full: each falls by 3 on a hit
        // and rises by 1 otherwise, within -8 to 7. While neither case stands out, the pattern is
        // sent raw. Otherwise the likelier of the two gets the single bit 0.
        if (state.cbpZeroCounter > 0 && state.cbpFullCounter >= 0) {
            out.putBits(pattern, bits);
        } else {
            // When the full pattern is the likelier one, its complement is coded. In 4:4:4 pattern
            // 7 then becomes value 0, and pattern 6 becomes value 1, sent as 100.
            uint32_t value = state.cbpFullCounter < state.cbpZeroCounter ? full - pattern : pattern;
            if (bits == 2) {
                static const struct { uint8_t code; uint8_t length; } codes[4] = { { 0, 1 }, { 2, 2 }, { 6, 3 }, { 7, 3 } };
                out.putBits(codes[value].code, codes[value].length);
            } else if (value == 0) {
                out.putBit(0);
            } else if (value == 1) {
                out.putBits(4, 3);
            } else {
                out.putBits(8 | value, 4);
            }
        }
        auto clamp = [](int32_t v) { return v < -8 ? -8 : v > 7 ? 7 : v; };
        // The counters change after the pattern is written, as the choice of code above must rest
        // on earlier macroblocks alone.
        state.cbpZeroCounter = clamp(state.cbpZeroCounter + (pattern == 0 ? -3 : 1));
        state.cbpFullCounter = clamp(state.cbpFullCounter + (pattern == full ? -3 : 1));
    }
    int counts[2] = { 0, 0 };
    JxrRunLevel pairs[16];
    for (int c = 0; c < channels; ++c) {
        if (subsampled && c > 0)
            break;
        int cls = c == 0 ? 0 : 1;
        if (pattern & (1u << c)) {
            // All channels share one scan, and scanLevels may reorder it, so the order of the
            // channels matters: a later channel is scanned in the order an earlier one left
            // behind.
            int count = scanLevels(state.lpScan, levels[c], pairs);
            writeRunLevels(out, state.lpFirstIndex[cls], state.lpIndex[cls], state.lpLevel, 1, pairs, count);
            counts[cls] += count;
        }
        int bits = state.lpModelBits[cls];
        // Refinement bits follow for the whole channel even if its pattern bit is 0, since small
        // values may still have low bits. With 0 model bits there is nothing to refine.
        for (int i = 0; bits && i < 15; ++i) {
            int k = refinementOrder[i];
            writeRefinement(out, levels[c][k], lows[c][k], bits, residual[c][k] < 0);
        }
    }
    if (subsampled && channels >= 3) {
        bool is420 = format == JxrInternalYUV420;
        int valuesPerChannel = is420 ? 3 : 7;
        const uint8_t* interleave = is420 ? chroma420Order : chroma422Interleave;
        const uint8_t* order = is420 ? chroma420Order : chroma422Order;
        if (pattern & 2) {
            // The chroma values alternate between the two channels and are placed so that the last
            // lands on position 15, which the end-of-block codes in writeRunLevels depend on: 10 +
            // 6 values for 4:2:0 and 2 + 14 values for 4:2:2. In 4:2:0 the second value of the
            // second chroma channel is j = 3 and takes position 13.
            int start = is420 ? 10 : 2;
            int count = 0;
            for (int j = 0; j < 2 * valuesPerChannel; ++j) {
                int32_t level = levels[(j & 1) ? 2 : 1][interleave[j >> 1]];
                if (level)
                    pairs[count++] = { start + j, level };
            }
            writeRunLevels(out, state.lpFirstIndex[1], state.lpIndex[1], state.lpLevel, start, pairs, count);
            counts[1] += count;
        }
        int bits = state.lpModelBits[1];
        for (int i = 0; bits && i < valuesPerChannel; ++i) {
            for (int c = 1; c <= 2; ++c)
                writeRefinement(out, levels[c][order[i]], lows[c][order[i]], bits, residual[c][order[i]] < 0);
        }
    }
    updateModel(format, channels, state.lpModelBits, state.lpModelState, 1, counts[0], counts[1]);
}

// Writes which blocks carry HP levels, in three steps: how many quadrants are active and which,
// then a mask of the first channel's four blocks for each active quadrant, then the chroma blocks
// there. With YUV, chroma makes a quadrant active too; YUVK and N-component pictures run the steps
// once per channel.
void JxrEncoder::writeBlockPatterns(JxrBitWriter& out, int plane, const uint32_t* coded)
{
    JxrCodingState& state = m_state[plane];
    int channels = plane == 0 ? m_image.channels : 1;
    uint8_t format = plane == 0 ? m_image.internalColorFormat : uint8_t(JxrInternalYOnly);
    bool yuv = format == JxrInternalYUV420 || format == JxrInternalYUV422 || format == JxrInternalYUV444;
    int groups = format == JxrInternalYUVK || format == JxrInternalNComponent ? channels : 1;
    static const uint8_t upper[4] = { 0, 1, 4, 5 };
    // Gives a chroma channel's blocks that lie in quadrant q: four bits in 4:4:4, one in 4:2:0. In
    // 4:2:2 the blocks lie two across and four down, so quadrant 2 takes bits 4 and 6, one above
    // the other.
    auto chromaIn = [&](int c, uint32_t q) -> uint32_t {
        if (format == JxrInternalYUV444)
            return (coded[c] >> (4 * q)) & 15;
        if (format == JxrInternalYUV422)
            return ((coded[c] >> upper[q]) & 1) | (((coded[c] >> (upper[q] + 2)) & 1) << 1);
        return (coded[c] >> q) & 1;
    };
    for (int group = 0; group < groups; ++group) {
        uint32_t quadrants = 0;
        for (uint32_t q = 0; q < 4; ++q) {
            bool active = (coded[group] >> (4 * q)) & 15;
            if (yuv)
                active = active || chromaIn(1, q) || chromaIn(2, q);
            quadrants |= active ? 1u << q : 0;
        }
        encodeAdaptive(out, state.cbpQuadrants, JxrVlcKind::NumBlockCBP, __builtin_popcount(quadrants));
        writeQuadrantRefinement(out, quadrants);
        for (uint32_t q = 0; q < 4; ++q) {
            if (!(quadrants & (1u << q)))
                continue;
            uint32_t mask = (coded[group] >> (4 * q)) & 15;
            int code = 0;
            while (quadrantMasks[code] != mask)
                ++code;
            int cls = code == 0 ? 0 : code == 1 ? 5 : code < 4 ? 2 : code < 8 ? 1 : code < 12 ? 3 : 4;
            uint32_t chroma = yuv ? (chromaIn(1, q) ? 1u : 0u) | (chromaIn(2, q) ? 2u : 0u) : 0;
            // Without chroma, classes 1 to 5 are symbols 0 to 4. With chroma, classes 0 to 2 are
            // symbols 5 to 7, and symbol 8 covers classes 3 to 5, which a further value from 0 to
            // 2 tells apart.
            int symbol = !chroma ? cls - 1 : cls < 3 ? cls + 5 : 8;
            encodeAdaptive(out, state.cbpBlocks, yuv ? JxrVlcKind::QuadrantPatternYUV : JxrVlcKind::QuadrantPattern, symbol);
            if (chroma)
                writeValue012(out, chroma - 1);
            if (symbol == 8)
                writeValue012(out, uint32_t(cls - 3));
            // Within its class the mask is sent as its distance from the first code of the class.
            out.putBits(uint32_t(code - quadrantCodeOffset[cls]), quadrantCodeBits[cls]);
            for (int c = 1; c <= 2; ++c) {
                // The channel numbers 1 and 2 are also their bits in chroma, which makes this test
                // work.
                if (!(chroma & uint32_t(c)))
                    continue;
                uint32_t bits = chromaIn(c, q);
                // Here at least one block is known to be set. 4:4:4 sends the count from 1 to 4
                // and then which ones, 4:2:2 sends the values 1 to 3 less 1, and for 4:2:0 the
                // chroma bit has already said it all.
                if (format == JxrInternalYUV444) {
                    static const struct { uint8_t code; uint8_t length; } counts[4] = { { 1, 1 }, { 1, 2 }, { 0, 3 }, { 1, 3 } };
                    int count = __builtin_popcount(bits);
                    out.putBits(counts[count - 1].code, counts[count - 1].length);
                    writeQuadrantRefinement(out, bits);
                } else if (format == JxrInternalYUV422) {
                    writeValue012(out, bits - 1);
                }
            }
        }
    }
}

void JxrEncoder::writeBlockFlexbits(JxrBitWriter& out, const int32_t* levels, const int32_t* fine, int bits)
{
    if (bits <= 0)
        return;
    // The fields of several coefficients (each at most 16 bits with its sign) go out together,
    // up to 32 bits at a time, as writeRefinement writes them one by one.
    uint32_t gathered = 0;
    int count = 0;
    for (int k : refinementOrder) {
        uint32_t low = uint32_t(std::abs(fine[k]));
        // The kept bits decide about the sign after trimming: a coefficient with level 0 whose
        // kept bits are all 0 sends none and is rebuilt as a zero residual.
        bool signed_ = levels[k] == 0 && low != 0;
        int length = bits + int(signed_);
        // With 3 bits and no signs, ten coefficients fill 30 bits, and the eleventh first sends
        // them off.
        if (count + length > 32) {
            out.putBits(gathered, count);
            gathered = 0;
            count = 0;
        }
        gathered = (gathered << length) | (low << int(signed_)) | uint32_t(signed_ && fine[k] < 0);
        count += length;
    }
    out.putBits(gathered, count);
}

// Works in two passes. The first computes levels, refinement values and block patterns for all
// channels, because writeBlockPatterns puts the patterns of all channels ahead of the first block.
// The second writes the blocks from m_levels and m_fine.
void JxrEncoder::writeMacroblockHP(JxrBitWriter& out, JxrBitWriter* flexbits, int plane, uint32_t mbx, uint32_t mby,
    uint32_t x, uint32_t y)
{
    JxrCodingState& state = m_state[plane];
    const JxrImage& image = planeRecord(plane);
    int channels = image.channels;
    uint8_t format = image.internalColorFormat;
    // The direction is derived from the coefficients of three channels; a plane with fewer repeats
    // its first one, so that all three pointers are valid.
    const int32_t* lowpass[3];
    for (int c = 0; c < 3; ++c)
        lowpass[c] = coefficientsOf(plane, c < channels ? c : 0, mbx, mby);
    uint32_t direction = chooseHPDirection(format, lowpass);
    int trim = m_image.trimFlexbits;
    bool fineCoded = m_image.bandsPresent == 0;
    // The flexbits of the macroblock use the model bits it starts with.
    int flexbitsModel[2] = { state.hpModelBits[0], state.hpModelBits[1] };
    // Two rows of patterns are kept. The row above is found with mby + 1, which has the same
    // parity as mby - 1 but does not wrap at row 0.
    size_t patternRow = size_t(mby % 2) * m_mbColumns, patternAbove = size_t((mby + 1) % 2) * m_mbColumns;
    // Levels and flexbits of every block, predicted from the neighbouring block as the decoder
    // will have rebuilt it (trimmed or dropped flexbits change it).
    uint32_t actual[16] = {}, coded[16] = {};
    for (int c = 0; c < channels; ++c) {
        int blocks = blocksPerMacroblock(format, c);
        int wide = blocks == 16 ? 4 : 2;
        int modelBits = state.hpModelBits[c == 0 ? 0 : 1];
        int fineBits = fineCoded ? modelBits - trim : 0;
        const JxrEncoderChannel& source = channelOf(plane, c);
        const int32_t* values = &source.highpass[(size_t(mby % keptHighpassRows) * m_mbColumns + mbx) * 256];
        // The next macroblock's values are asked for now: the row's values were written a while
        // ago and have left the nearer caches.
        if (mbx + 1 < m_mbColumns) {
            for (int line = 0; line < 256; line += 16)
                __builtin_prefetch(values + 256 + line);
        }
        // The alpha plane takes the slot after the last colour channel, as in channelOf, and the
        // second pass has to use the same index.
        int32_t* levels = &m_levels[size_t(plane == 0 ? c : m_image.channels) * 256];
        int32_t* fine = &m_fine[size_t(plane == 0 ? c : m_image.channels) * 256];
        int32_t rebuilt[256];
        bool blockHasLevels[16] = {};
        uint32_t lowMask = modelBits ? (1u << modelBits) - 1 : 0;
        uint32_t keptMask = fineBits > 0 ? lowMask : 0;
        for (int b = 0; b < blocks; ++b) {
            // The first row (predicted from above) or column (from the left) of the block takes
            // the neighbour's rebuilt coefficients as its prediction; the rest predict 0.
            // The prediction as four rows of lanes made in registers (values stored one by one
            // and loaded as lanes would wait for the stores).
            JxrLanes predicted[4] = {};
            // Direction 0 predicts from the left and 1 from above. Both stay inside the macroblock
            // and read blocks with a lower number, which the ascending loop has already rebuilt.
            if (direction == 0 && (b & (wide - 1)) != 0) {
                const int32_t* left = rebuilt + (b - 1) * 16;
                predicted[1] = JxrLanes { left[4], 0, 0, 0 };
                predicted[2] = JxrLanes { left[8], 0, 0, 0 };
                predicted[3] = JxrLanes { left[12], 0, 0, 0 };
            } else if (direction == 1 && b >= wide) {
                const int32_t* above = rebuilt + (b - wide) * 16;
                predicted[0] = JxrLanes { 0, above[1], above[2], above[3] };
            }
            const int32_t* blockValues = values + b * 16;
            int32_t* blockLevels = levels + b * 16;
            int32_t* blockFine = fine + b * 16;
            int32_t* blockRebuilt = rebuilt + b * 16;
            // As splitValue: the magnitude's high bits are the level, its low bits the
            // refinement, of which the trimmed bits are dropped. Four values at a time, in
            // unsigned arithmetic with the sign as a mask (0 or all ones); the magnitude of
            // any 32-bit value fits. Value 0 of a block (its DC, held as 0) gives level 0.
            JxrUnsignedLanes anyLevel = {};
            for (int k = 0; k < 16; k += 4) {
                // With 3 model bits and a trim of 1, a residual of -13 has level 1 and low bits 5,
                // of which 2 is kept. The stored level is -1, the refinement -2, and the rebuilt
                // value -(8 + 4) = -12 plus the prediction. The next block predicts from that
                // value and not from the input, so the loss does not add up from block to block.
                JxrLanes r = loadLanes(blockValues + k) - predicted[k / 4];
                auto sign = JxrUnsignedLanes(r >> 31);
                JxrUnsignedLanes magnitude = (JxrUnsignedLanes(r) ^ sign) - sign;
                JxrUnsignedLanes level = magnitude >> modelBits;
                JxrUnsignedLanes kept = (magnitude & keptMask) >> trim;
                anyLevel |= level;
                storeLanes(blockLevels + k, JxrLanes((level ^ sign) - sign));
                storeLanes(blockFine + k, JxrLanes((kept ^ sign) - sign));
                JxrUnsignedLanes rebuiltMagnitude = (level << modelBits) + (kept << trim);
                storeLanes(blockRebuilt + k, JxrLanes(((rebuiltMagnitude ^ sign) - sign) + JxrUnsignedLanes(predicted[k / 4])));
            }
            blockHasLevels[b] = (anyLevel[0] | anyLevel[1] | anyLevel[2] | anyLevel[3]) != 0;
        }
        // Bit i of the pattern stands for the i-th block in coding order, not for its place in
        // m_levels. The writing pass maps i to b in the same way.
        for (int i = 0; i < blocks; ++i)
            actual[c] |= blockHasLevels[blocks == 16 ? highpassBlockOrder[i] : i] ? 1u << i : 0;
        int cls = c == 0 ? 0 : 1;
        // The shift brings the block next to this macroblock's first one down to bit 0: in
        // channels two blocks wide that is bit 1 of the left macroblock, or the first block of the
        // bottom row, bit 2 or 6, of the one above. At the corner of a tile there is no neighbour,
        // and 1 is used.
        uint32_t neighbour = 1;
        if (x > 0)
            neighbour = m_patterns[plane][(patternRow + mbx - 1) * 16 + size_t(c)] >> (blocks == 16 ? 5 : 1);
        else if (y > 0)
            neighbour = m_patterns[plane][(patternAbove + mbx) * 16 + size_t(c)] >> (blocks == 16 ? 10 : blocks == 8 ? 6 : 2);
        coded[c] = unpredictBlockPattern(actual[c], state.cbpState[cls], blocks, neighbour);
        // The actual pattern is stored, not the coded one, because the macroblocks to the right
        // and below predict from it.
        m_patterns[plane][(patternRow + mbx) * 16 + size_t(c)] = uint16_t(actual[c]);
        // The count is scaled to 16 blocks so that all formats feed the model alike: 3 of 4 blocks
        // in 4:2:0 count as 12. This follows the use of cbpState above, and the chroma channels
        // share one class, so the second sees what the first changed.
        state.updateBlockPatternModel(cls, __builtin_popcount(actual[c]) * (16 / blocks));
    }
    writeBlockPatterns(out, plane, coded);
    JxrScan& scan = direction == 1 ? state.hpVertical : state.hpHorizontal;
    int counts[2] = { 0, 0 };
    JxrRunLevel pairs[16];
    // Flexbits follow each block in the same packet when the stream is in spatial order.
    bool inlineFlexbits = flexbits == &out;
    for (int c = 0; c < channels; ++c) {
        int cls = c == 0 ? 0 : 1;
        int blocks = blocksPerMacroblock(format, c);
        int modelBits = state.hpModelBits[cls];
        const int32_t* levelsOfChannel = &m_levels[size_t(plane == 0 ? c : m_image.channels) * 256];
        const int32_t* fineOfChannel = &m_fine[size_t(plane == 0 ? c : m_image.channels) * 256];
        for (int i = 0; i < blocks; ++i) {
            int b = blocks == 16 ? highpassBlockOrder[i] : i;
            const int32_t* levels = levelsOfChannel + size_t(b) * 16;
            // A set bit promises at least one level, which writeRunLevels needs. Flexbits are
            // written for blocks without levels too, since those may still have small values.
            if (actual[c] & (1u << i)) {
                int count = scanLevels(scan, levels, pairs);
                writeRunLevels(out, state.hpFirstIndex[cls], state.hpIndex[cls], state.hpLevel, 1, pairs, count);
                counts[cls] += count;
            }
            if (inlineFlexbits)
                writeBlockFlexbits(out, levels, fineOfChannel + size_t(b) * 16, modelBits - trim);
        }
    }
    if (flexbits && !inlineFlexbits) {
        for (int c = 0; c < channels; ++c) {
            int blocks = blocksPerMacroblock(format, c);
            const int32_t* levelsOfChannel = &m_levels[size_t(plane == 0 ? c : m_image.channels) * 256];
            const int32_t* fineOfChannel = &m_fine[size_t(plane == 0 ? c : m_image.channels) * 256];
            for (int i = 0; i < blocks; ++i) {
                size_t b = size_t(blocks == 16 ? highpassBlockOrder[i] : i);
                writeBlockFlexbits(*flexbits, levelsOfChannel + b * 16, fineOfChannel + b * 16,
                    flexbitsModel[c == 0 ? 0 : 1] - trim);
            }
        }
    }
    // This sets the model bits for the next macroblock and comes after all writing, since both
    // passes must split and write with the same bits.
    updateModel(format, channels, state.hpModelBits, state.hpModelState, 2, counts[0], counts[1]);
}

} // namespace glimt::jxr

namespace glimt::jxr {

// Returns -5 for tile quantisers that do not fit the tile grid and 0 otherwise, including when
// there are none. The lookups below index the vectors without tests of their own and rely on what
// is established here.
int32_t JxrEncoder::checkTileQuantisers() const
{
    const JxrImage& image = m_image;
    const std::vector<JxrTileQuantiserSets>& tiles = image.tileQuantisers;
    if (tiles.empty())
        return 0;
    if (tiles.size() != size_t(image.tileColumns) * image.tileRows)
        return -5;
    for (uint32_t row = 0; row < image.tileRows; ++row) {
        for (uint32_t column = 0; column < image.tileColumns; ++column) {
            const JxrTileQuantiserSets& tile = tiles[size_t(row) * image.tileColumns + column];
            size_t macroblocks = size_t(image.tileColumnWidths[column]) * image.tileRowHeights[row];
            for (const auto& [sets, indices] : { std::pair(&tile.lp, &tile.lpIndices), std::pair(&tile.hp, &tile.hpIndices) }) {
                // At most 16 sets are allowed because writeTileQuantisers sends the count less 1
                // in four bits.
                if (sets->empty() || sets->size() > 16)
                    return -5;
                // An empty index list means that all macroblocks of the tile use set 0; otherwise
                // there is one index per macroblock, row by row.
                if (!indices->empty() && indices->size() != macroblocks)
                    return -5;
                for (uint8_t index : *indices) {
                    if (index >= sets->size())
                        return -5;
                }
            }
        }
    }
    return 0;
}

// Finds the tile that holds a macroblock and the macroblock's place within it, counted row by row.
// It returns null, with within untouched, for the alpha plane and for pictures without tile
// quantisers.
const JxrTileQuantiserSets* JxrEncoder::tileQuantisersOf(int plane, uint32_t mbx, uint32_t mby, size_t& within) const
{
    const JxrImage& image = m_image;
    if (plane != 0 || image.tileQuantisers.empty())
        return nullptr;
    const uint32_t* columnStarts = image.tileColumnWidths + image.tileColumns;
    const uint32_t* rowStarts = image.tileRowHeights + image.tileRows;
    // upper_bound finds the first column that starts after mbx, and the one before it holds the
    // macroblock. With starts 0, 10 and 20, mbx 10 gives 2 - 1 = 1. The starts have to ascend from
    // 0, or the subtraction could wrap.
    uint32_t column = uint32_t(std::upper_bound(columnStarts, columnStarts + image.tileColumns, mbx) - columnStarts) - 1;
    uint32_t row = uint32_t(std::upper_bound(rowStarts, rowStarts + image.tileRows, mby) - rowStarts) - 1;
    within = size_t(mby - rowStarts[row]) * image.tileColumnWidths[column] + (mbx - columnStarts[column]);
    return &image.tileQuantisers[size_t(row) * image.tileColumns + column];
}

// Without tile quantisers the answer is 0 for all macroblocks, so the comparison of sets in
// writeMacroblockLP then never holds back a prediction.
uint32_t JxrEncoder::lpSetOf(int plane, uint32_t mbx, uint32_t mby) const
{
    size_t within = 0;
    const JxrTileQuantiserSets* tile = tileQuantisersOf(plane, mbx, mby, within);
    return tile && !tile->lpIndices.empty() ? tile->lpIndices[within] : 0;
}

uint32_t JxrEncoder::hpSetOf(int plane, uint32_t mbx, uint32_t mby) const
{
    size_t within = 0;
    const JxrTileQuantiserSets* tile = tileQuantisersOf(plane, mbx, mby, within);
    return tile && !tile->hpIndices.empty() ? tile->hpIndices[within] : 0;
}

void JxrEncoder::macroblockQPs(int plane, int channel, uint32_t mbx, uint32_t mby, uint8_t qps[3], int& hpShift) const
{
    size_t within = 0;
    hpShift = 1;
    if (const JxrTileQuantiserSets* tile = tileQuantisersOf(plane, mbx, mby, within)) {
        qps[0] = tile->dc;
        qps[1] = tile->lp[tile->lpIndices.empty() ? 0 : tile->lpIndices[within]];
        qps[2] = tile->hp[tile->hpIndices.empty() ? 0 : tile->hpIndices[within]];
        // HP sets taken over from the LP band keep its steps: no luma shift for chroma.
        if (tile->hpUsesLP && channel > 0)
            hpShift = 0;
        return;
    }
    const JxrImage& image = planeRecord(plane);
    qps[0] = image.qpDC[channel];
    qps[1] = image.qpLP[channel][0];
    qps[2] = image.qpHP[channel][0];
}

// tile counts row by row through the tile grid. The DC band has one set and no flag; LP and HP
// start with a flag that, when set, ends the header of the band there.
void JxrEncoder::writeTileQuantisers(JxrBitWriter& out, uint32_t tile, int band) const
{
    // One index for every channel: the uniform component mode (none for a single channel).
    auto writeSet = [&](uint8_t qp) {
        if (m_image.channels > 1)
            out.putBits(0, 2);
        out.putBits(qp, 8);
    };
    const JxrTileQuantiserSets& sets = m_image.tileQuantisers[tile];
    if (band == 0) {
        writeSet(sets.dc);
        return;
    }
    // USE_DC_QP_FLAG (USE_LP_QP_FLAG): the band before's quantisers, or the tile's own sets.
    const std::vector<uint8_t>& list = band == 1 ? sets.lp : sets.hp;
    bool fromBandBefore = band == 1 ? sets.lpUsesDC : sets.hpUsesLP;
    out.putBit(fromBandBefore);
    if (fromBandBefore)
        return;
    out.putBits(uint32_t(list.size() - 1), 4);
    for (uint8_t qp : list)
        writeSet(qp);
}

// Set 0 costs a single 0 bit. Any other index is a 1 followed by index - 1 in just enough bits for
// the number of sets: with 5 sets, index 3 is written as 1 and then 10. At 16 sets, the indices 1
// to 15 fit in four bits.
void JxrEncoder::writeQPIndex(JxrBitWriter& out, uint32_t index, uint32_t sets)
{
    if (index == 0) {
        out.putBit(0);
        return;
    }
    out.putBit(1);
    out.putBits(index - 1, sets <= 3 ? 1 : sets <= 5 ? 2 : sets <= 9 ? 3 : 4);
}

} // namespace glimt::jxr
