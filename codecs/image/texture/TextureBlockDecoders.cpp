/*
 * Turns DXT1, DXT5, ETC1, ETC2 and PVRTC blocks into packed 32-bit pixels. The DXT and ETC
 * decoders walk the block grid in row order, work out a palette or 16 colours for a block and
 * store through forEachPixel, which drops pixels outside the level. PVRTC goes pixel by pixel
 * instead, because each pixel blends colours from neighbouring blocks. Calls share nothing but the
 * pixel buffer: an AlphaOnly call keeps the colour already there, so it must follow the call that
 * writes the colour, and convertYCoCgAlpha expects a level that is already decoded.
 */
#include "codecs/image/texture/TextureBlockDecoders.h"

#include <algorithm>

namespace glimt::texture {

namespace {

// Plain ints, so that a sum can fall below 0 or pass 255 before clamp255 brings it back.
struct Rgba {
    int r, g, b, a;
};

// Nothing is masked here: each channel must already be within 0 to 255, or its bits would spill
// into the channels above it.
uint32_t pack(int r, int g, int b, int a)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

int clamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// A level narrower than a block still takes one whole block: sizes 1 to 7 give 1, size 12 gives 3.
uint32_t blocksAcross(uint32_t size)
{
    return std::max<uint32_t>(size / 4, 1);
}

// Calls fn(x, y, pixelIndex) for the pixels of block (bx, by) inside the level;
// pixelIndex is row-major within the block.
template<typename Fn>
void forEachPixel(uint32_t bx, uint32_t by, uint32_t width, uint32_t height, Fn fn)
{
    for (uint32_t py = 0; py < 4; ++py) {
        for (uint32_t px = 0; px < 4; ++px) {
            uint32_t x = bx * 4 + px, y = by * 4 + py;
            // Small levels are stored as full blocks, so a 2 x 2 level has 12 pixels with no place
            // in the buffer; writing them would hit other rows or run past its end.
            if (x < width && y < height)
                fn(x, y, py * 4 + px);
        }
    }
}

void dxtColourPalette(const uint8_t* block, Rgba palette[4])
{
    // Endpoints are little-endian 5:6:5 values with red in the top bits. They stay raw because
    // their order is compared below.
    uint32_t c0 = block[0] | (block[1] << 8);
    uint32_t c1 = block[2] | (block[3] << 8);
    auto expand = [](uint32_t c) {
        int r = int((c >> 11) & 31), g = int((c >> 5) & 63), b = int(c & 31);
        // Repeating a field's top bits in its empty low bits lets the largest value reach 255: red
        // 31 gives 248 | 7 = 255, where a bare shift would stop at 248.
        return Rgba { (r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255 };
    };
    palette[0] = expand(c0);
    palette[1] = expand(c1);
    const Rgba& a = palette[0];
    const Rgba& b = palette[1];
    // The order of the endpoints is the mode switch: c0 > c1 gives two blends at thirds, anything
    // else (equal values too) one midpoint and black. The + 1 rounds to nearest: 10 and 0 give (20
    // + 0 + 1) / 3 = 7.
    if (c0 > c1) {
        palette[2] = { (2 * a.r + b.r + 1) / 3, (2 * a.g + b.g + 1) / 3, (2 * a.b + b.b + 1) / 3, 255 };
        palette[3] = { (a.r + 2 * b.r + 1) / 3, (a.g + 2 * b.g + 1) / 3, (a.b + 2 * b.b + 1) / 3, 255 };
    } else {
        palette[2] = { (a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, 255 };
        palette[3] = { 0, 0, 0, 255 };
    }
}

void decodeDXTColourBlock(const uint8_t* block, uint32_t* pixels, uint32_t bx, uint32_t by, uint32_t width,
    uint32_t height, const int* alpha)
{
    Rgba palette[4];
    dxtColourPalette(block, palette);
    // Two bits per pixel, row-major from the lowest bits, so pixel 5 uses bits 10 and 11. The cast
    // on the last byte keeps its top bit from being shifted into the sign of an int.
    uint32_t indices = block[4] | (block[5] << 8) | (block[6] << 16) | (uint32_t(block[7]) << 24);
    forEachPixel(bx, by, width, height, [&](uint32_t x, uint32_t y, uint32_t i) {
        const Rgba& c = palette[(indices >> (2 * i)) & 3];
        // The palette's own alpha is ignored: alpha comes from the caller's 16 row-major values,
        // or is 255 when there are none.
        pixels[size_t(y) * width + x] = pack(c.r, c.g, c.b, alpha ? alpha[i] : 255);
    });
}

// A row is chosen per half block. A pixel's low index bit picks the small or large step and its
// high bit negates it, so only positive steps are stored.
const int etcModifiers[8][2] = { { 2, 8 }, { 5, 17 }, { 9, 29 }, { 13, 42 }, { 18, 60 }, { 24, 80 }, { 33, 106 }, { 47, 183 } };
// Offsets for the T and H modes of ETC2, looked up with a 3-bit index.
const int etcDistances[8] = { 3, 6, 11, 16, 23, 32, 41, 64 };
// The low four bits of an EAC block's second byte choose the row, a pixel's 3-bit index the
// column. Columns 0 to 3 lower the base value; 4 to 7 raise it or leave it unchanged.
const int eacModifiers[16][8] = {
    { -3, -6, -9, -15, 2, 5, 8, 14 }, { -3, -7, -10, -13, 2, 6, 9, 12 }, { -2, -5, -8, -13, 1, 4, 7, 12 },
    { -2, -4, -6, -13, 1, 3, 5, 12 }, { -3, -6, -8, -12, 2, 5, 7, 11 }, { -3, -7, -9, -11, 2, 6, 8, 10 },
    { -4, -7, -8, -11, 3, 6, 7, 10 }, { -3, -5, -8, -11, 2, 4, 7, 10 }, { -2, -6, -8, -10, 1, 5, 7, 9 },
    { -2, -5, -8, -10, 1, 4, 7, 9 }, { -2, -4, -8, -10, 1, 3, 7, 9 }, { -2, -5, -7, -10, 1, 4, 6, 9 },
    { -3, -4, -7, -10, 2, 3, 6, 9 }, { -1, -2, -3, -10, 0, 1, 2, 9 }, { -4, -6, -8, -9, 3, 5, 7, 8 },
    { -3, -5, -7, -9, 2, 4, 6, 8 },
};

// Reads a 3-bit field as two's complement: 3 stays 3, 4 becomes -4 and 7 becomes -1.
int signed3(int v)
{
    return v >= 4 ? v - 8 : v;
}

// These four widen a field to 8 bits by repeating its top bits, so 0 stays 0 and the largest value
// becomes 255. The argument must fit its field, which is why callers mask first.
int extend4(int v) { return (v << 4) | v; }
int extend5(int v) { return (v << 3) | (v >> 2); }
int extend6(int v) { return (v << 2) | (v >> 4); }
int extend7(int v) { return (v << 1) | (v >> 6); }

// The 2-bit index of pixel (px, py): most significant bits in bytes 4-5, least in bytes 6-7,
// column-major.
int etcPixelIndex(const uint8_t* block, uint32_t px, uint32_t py)
{
    uint32_t msbs = (block[4] << 8) | block[5];
    uint32_t lsbs = (block[6] << 8) | block[7];
    // Counting runs down the columns: pixel (2, 1) is bit 9 of both half-words.
    uint32_t bit = px * 4 + py;
    return int(((msbs >> bit) & 1) << 1 | ((lsbs >> bit) & 1));
}

// Decodes the 16 pixels of an ETC1 or ETC2 RGB block, row-major.
void decodeETCColours(const uint8_t* block, Rgba out[16], bool etc2)
{
    // These two bits keep this meaning only in the individual and differential modes; T, H and
    // planar blocks reuse the flip bit as data.
    bool differential = block[3] & 2;
    bool flip = block[3] & 1;
    Rgba base[2];
    if (etc2 && differential) {
        int r = (block[0] >> 3) + signed3(block[0] & 7);
        int g = (block[1] >> 3) + signed3(block[1] & 7);
        int b = (block[2] >> 3) + signed3(block[2] & 7);
        // ETC2 hides its extra modes in sums that a valid differential block can't have. Red is
        // tested first, then green, then blue, and the order matters: a T block may overflow in
        // green as well. With red 30 and delta 3 the sum 33 selects T mode.
        if (r < 0 || r > 31 || g < 0 || g > 31 || b < 0 || b > 31) {
            Rgba paint[4];
            if (r < 0 || r > 31) {
                // T mode.
                Rgba c1 { extend4(((block[0] >> 3) & 3) << 2 | (block[0] & 3)), extend4(block[1] >> 4), extend4(block[1] & 15), 255 };
                Rgba c2 { extend4(block[2] >> 4), extend4(block[2] & 15), extend4(block[3] >> 4), 255 };
                // The 3-bit distance index skips bit 1 of this byte, which is the differential
                // flag and is set in every block that gets here.
                int d = etcDistances[((block[3] >> 2) & 3) << 1 | (block[3] & 1)];
                paint[0] = c1;
                paint[1] = { clamp255(c2.r + d), clamp255(c2.g + d), clamp255(c2.b + d), 255 };
                paint[2] = c2;
                paint[3] = { clamp255(c2.r - d), clamp255(c2.g - d), clamp255(c2.b - d), 255 };
            } else if (g < 0 || g > 31) {
                // H mode.
                int r1 = (block[0] >> 3) & 15, g1 = ((block[0] & 7) << 1) | ((block[1] >> 4) & 1);
                int b1 = (block[1] & 8) | ((block[1] & 3) << 1) | (block[2] >> 7);
                int r2 = (block[2] >> 3) & 15, g2 = ((block[2] & 7) << 1) | (block[3] >> 7), b2 = (block[3] >> 3) & 15;
                // The lowest bit of the distance index isn't stored but follows from which packed
                // 12-bit colour is larger; equal colours count as 1. Swapping the colours thus
                // selects another distance.
                int order = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1 : 0;
                int d = etcDistances[((block[3] >> 2) & 1) << 2 | (block[3] & 1) << 1 | order];
                Rgba c1 { extend4(r1), extend4(g1), extend4(b1), 255 }, c2 { extend4(r2), extend4(g2), extend4(b2), 255 };
                paint[0] = { clamp255(c1.r + d), clamp255(c1.g + d), clamp255(c1.b + d), 255 };
                paint[1] = { clamp255(c1.r - d), clamp255(c1.g - d), clamp255(c1.b - d), 255 };
                paint[2] = { clamp255(c2.r + d), clamp255(c2.g + d), clamp255(c2.b + d), 255 };
                paint[3] = { clamp255(c2.r - d), clamp255(c2.g - d), clamp255(c2.b - d), 255 };
            } else {
                // Planar mode.
                int ro = extend6((block[0] >> 1) & 63);
                int go = extend7(((block[0] & 1) << 6) | ((block[1] >> 1) & 63));
                int bo = extend6(((block[1] & 1) << 5) | (block[2] & 0x18) | ((block[2] & 3) << 1) | (block[3] >> 7));
                int rh = extend6((((block[3] >> 2) & 31) << 1) | (block[3] & 1));
                int gh = extend7(block[4] >> 1);
                int bh = extend6(((block[4] & 1) << 5) | (block[5] >> 3));
                int rv = extend6(((block[5] & 7) << 3) | (block[6] >> 5));
                int gv = extend7(((block[6] & 31) << 2) | (block[7] >> 6));
                int bv = extend6(block[7] & 63);
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 4; ++x) {
                        // Steps are quarters of the difference, with + 2 to round. Extrapolation
                        // can leave the range: origin 255 with 0 on both other corners gives (-765
                        // - 765 + 1020 + 2) >> 2 = -127 at pixel (3, 3), clamped to 0.
                        out[y * 4 + x] = { clamp255((x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2),
                            clamp255((x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2),
                            clamp255((x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2), 255 };
                    }
                }
                return;
            }
            // T and H blocks share this step: the index picks a paint colour directly, with no
            // modifier and no half blocks.
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    out[y * 4 + x] = paint[etcPixelIndex(block, x, y)];
            return;
        }
    }
    if (differential) {
        int r = block[0] >> 3, g = block[1] >> 3, b = block[2] >> 3;
        base[0] = { extend5(r), extend5(g), extend5(b), 255 };
        // The mask wraps a sum that leaves five bits, which only ETC1 can bring here, and keeps
        // extend5 within its range. Base 10 with delta 7 (-1) gives 9.
        base[1] = { extend5((r + signed3(block[0] & 7)) & 31), extend5((g + signed3(block[1] & 7)) & 31),
            extend5((b + signed3(block[2] & 7)) & 31), 255 };
    } else {
        base[0] = { extend4(block[0] >> 4), extend4(block[1] >> 4), extend4(block[2] >> 4), 255 };
        base[1] = { extend4(block[0] & 15), extend4(block[1] & 15), extend4(block[2] & 15), 255 };
    }
    const int* tables[2] = { etcModifiers[block[3] >> 5], etcModifiers[(block[3] >> 2) & 7] };
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            // With flip the halves lie one above the other, without it side by side; each half has
            // its own base colour and modifier row.
            int sub = flip ? (y >= 2) : (x >= 2);
            int index = etcPixelIndex(block, x, y);
            int modifier = tables[sub][index & 1];
            if (index & 2)
                modifier = -modifier;
            const Rgba& c = base[sub];
            out[y * 4 + x] = { clamp255(c.r + modifier), clamp255(c.g + modifier), clamp255(c.b + modifier), 255 };
        }
    }
}

// The 16 alpha values of an EAC block, row-major.
void decodeEAC(const uint8_t* block, int out[16])
{
    int base = block[0];
    int multiplier = block[1] >> 4;
    const int* modifiers = eacModifiers[block[1] & 15];
    // The six index bytes are joined big-endian, so pixel 0 sits in the top three of 48 bits.
    uint64_t bits = 0;
    for (int i = 2; i < 8; ++i)
        bits = (bits << 8) | block[i];
    for (int i = 0; i < 16; ++i) {
        int index = int((bits >> (45 - 3 * i)) & 7);
        int x = i / 4, y = i % 4; // column-major
        // Base 100, multiplier 2 and modifier -15 give 70. A multiplier of 0 makes the whole block
        // equal to the base.
        out[y * 4 + x] = clamp255(base + multiplier * modifiers[index]);
    }
}

} // namespace

// The caller must provide across * down * 8 bytes, since no length is passed. Every pixel comes
// out opaque.
void decodeDXT1Blocks(const uint8_t* blocks, uint32_t* pixels, uint32_t width, uint32_t height)
{
    uint32_t across = blocksAcross(width), down = blocksAcross(height);
    for (uint32_t by = 0; by < down; ++by)
        for (uint32_t bx = 0; bx < across; ++bx)
            decodeDXTColourBlock(blocks + (size_t(by) * across + bx) * 8, pixels, bx, by, width, height, nullptr);
}

void decodeDXT5Blocks(const uint8_t* blocks, uint32_t* pixels, uint32_t width, uint32_t height)
{
    uint32_t across = blocksAcross(width), down = blocksAcross(height);
    for (uint32_t by = 0; by < down; ++by) {
        for (uint32_t bx = 0; bx < across; ++bx) {
            const uint8_t* block = blocks + (size_t(by) * across + bx) * 16;
            int a0 = block[0], a1 = block[1];
            int palette[8] = { a0, a1 };
            // As with the colours, endpoint order picks the mode: a0 > a1 gives six blends,
            // otherwise four blends plus exact 0 and 255. For 255 and 0 the first blend is (6 *
            // 255 + 0 + 3) / 7 = 219.
            if (a0 > a1) {
                for (int k = 1; k <= 6; ++k)
                    palette[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
            } else {
                for (int k = 1; k <= 4; ++k)
                    palette[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
                palette[6] = 0;
                palette[7] = 255;
            }
            // Bytes are joined from last to first, so pixel 0 ends up in the lowest three bits,
            // the reverse of decodeEAC.
            uint64_t bits = 0;
            for (int i = 7; i >= 2; --i)
                bits = (bits << 8) | block[i];
            int alpha[16];
            for (int i = 0; i < 16; ++i)
                alpha[i] = palette[(bits >> (3 * i)) & 7];
            decodeDXTColourBlock(block + 8, pixels, bx, by, width, height, alpha);
        }
    }
}

void decodeETC1Blocks(const uint8_t* blocks, uint32_t* pixels, uint32_t width, uint32_t height, BlockVariant variant)
{
    uint32_t across = blocksAcross(width), down = blocksAcross(height);
    for (uint32_t by = 0; by < down; ++by) {
        for (uint32_t bx = 0; bx < across; ++bx) {
            Rgba colours[16];
            decodeETCColours(blocks + (size_t(by) * across + bx) * 8, colours, false);
            forEachPixel(bx, by, width, height, [&](uint32_t x, uint32_t y, uint32_t i) {
                uint32_t& pixel = pixels[size_t(y) * width + x];
                // Only the top byte changes, so a Whole pass has to come before this one: run
                // afterwards, it would reset alpha to 255.
                if (variant == BlockVariant::AlphaOnly)
                    pixel = (pixel & 0x00FFFFFF) | (uint32_t(colours[i].r) << 24);
                else
                    pixel = pack(colours[i].r, colours[i].g, colours[i].b, 255);
            });
        }
    }
}

void decodeETC2Blocks(const uint8_t* blocks, uint32_t* pixels, uint32_t width, uint32_t height, bool withAlpha)
{
    uint32_t across = blocksAcross(width), down = blocksAcross(height);
    size_t blockSize = withAlpha ? 16 : 8;
    for (uint32_t by = 0; by < down; ++by) {
        for (uint32_t bx = 0; bx < across; ++bx) {
            const uint8_t* block = blocks + (size_t(by) * across + bx) * blockSize;
            int alpha[16];
            // Blocks without an alpha half stay opaque through this default.
            std::fill(alpha, alpha + 16, 255);
            if (withAlpha) {
                decodeEAC(block, alpha);
                block += 8;
            }
            Rgba colours[16];
            decodeETCColours(block, colours, true);
            forEachPixel(bx, by, width, height, [&](uint32_t x, uint32_t y, uint32_t i) {
                pixels[size_t(y) * width + x] = pack(colours[i].r, colours[i].g, colours[i].b, alpha[i]);
            });
        }
    }
}

// Interleaves the bits of y (even places) and x (odd places) up to the shorter side, then appends
// the longer side's remaining bits. In a 4 x 2 grid block (3, 1) gives 3 from the interleaving
// plus 1 << 2, so 7. Sides that aren't powers of two leave gaps: (2, 2) of 3 x 3 lands at 12.
uint32_t pvrtcTwiddle(uint32_t blocksWide, uint32_t blocksHigh, uint32_t x, uint32_t y)
{
    uint32_t minimum = std::min(blocksWide, blocksHigh);
    uint32_t rest = blocksHigh < blocksWide ? x : y;
    uint32_t twiddled = 0, bit = 1, shift = 0;
    for (uint32_t source = 1; source < minimum; source <<= 1, bit <<= 2, ++shift) {
        if (y & source)
            twiddled |= bit;
        if (x & source)
            twiddled |= bit << 1;
    }
    return twiddled | ((rest >> shift) << (2 * shift));
}

namespace {

// Colours of a PVRTC block: A from the low half-word (the mode bit at bit 0), B from the high.
void pvrtcColours(const uint8_t* block, Rgba& a, Rgba& b)
{
    uint32_t word = block[4] | (block[5] << 8) | (block[6] << 16) | (uint32_t(block[7]) << 24);
    auto widen = [](int value, int bits) {
        // Repeats the top bits of a short field to fill 8.
        int result = value << (8 - bits);
        // A 3-bit field needs two more copies: 5 gives 160 | 20 | 2 = 182.
        for (int filled = bits; filled < 8; filled += bits)
            result |= value << (8 - bits) >> filled;
        return result & 255;
    };
    uint32_t low = word & 0xFFFF, high = word >> 16;
    // The top bit of each half-word marks an opaque colour; without it three bits go to alpha and
    // the colour fields shrink. A has one blue bit fewer than B, as the mode bit takes its place.
    if (low & 0x8000)
        a = { widen(int((low >> 10) & 31), 5), widen(int((low >> 5) & 31), 5), widen(int((low >> 1) & 15), 4), 255 };
    else
        a = { widen(int((low >> 8) & 15), 4), widen(int((low >> 4) & 15), 4), widen(int((low >> 1) & 7), 3), widen(int((low >> 12) & 7), 3) };
    if (high & 0x8000)
        b = { widen(int((high >> 10) & 31), 5), widen(int((high >> 5) & 31), 5), widen(int(high & 31), 5), 255 };
    else
        b = { widen(int((high >> 8) & 15), 4), widen(int((high >> 4) & 15), 4), widen(int(high & 15), 4), widen(int((high >> 12) & 7), 3) };
}

} // namespace

void decodePVRTCBlocks(const uint8_t* blocks, uint32_t* pixels, uint32_t width, uint32_t height, BlockVariant variant,
    size_t dataSize)
{
    // Even a 4 x 4 level is stored as 2 x 2 blocks. The check below tries every position because
    // gaps in the twiddled order can put a block beyond across * down, and it returns before a
    // pixel is written.
    uint32_t across = std::max<uint32_t>(width, 8) / 4, down = std::max<uint32_t>(height, 8) / 4;
    // Every block of the level is read for its neighbours: the whole grid must lie in the data.
    for (uint32_t by = 0; by < down; ++by)
        for (uint32_t bx = 0; bx < across; ++bx)
            if ((size_t(pvrtcTwiddle(across, down, bx, by)) + 1) * 8 > dataSize)
                return;
    auto blockAt = [&](uint32_t bx, uint32_t by) { return blocks + size_t(pvrtcTwiddle(across, down, bx, by)) * 8; };
    // Block colours belong to the pixel at offset 2 in the block, hence the shift by two. For x =
    // 5 the first block is 0 with weight 3 of 4 on its neighbour; x = 6 takes block 1 alone.
    auto firstBlock = [](uint32_t position, uint32_t size) { return std::min(position < 2 ? 0 : position - 2, size - 1) / 4; };
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t by0 = firstBlock(y, height), by1 = std::min(by0 + 1, down - 1);
        int wy = int((y + 2) % 4);
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t bx0 = firstBlock(x, width), bx1 = std::min(bx0 + 1, across - 1);
            int wx = int((x + 2) % 4);
            Rgba a[4], b[4];
            pvrtcColours(blockAt(bx0, by0), a[0], b[0]);
            pvrtcColours(blockAt(bx1, by0), a[1], b[1]);
            pvrtcColours(blockAt(bx0, by1), a[2], b[2]);
            pvrtcColours(blockAt(bx1, by1), a[3], b[3]);
            // Bilinear weights in sixteenths.
            int w[4] = { (4 - wx) * (4 - wy), wx * (4 - wy), (4 - wx) * wy, wx * wy };
            auto blend = [&](const Rgba* c, int Rgba::*field) {
                return c[0].*field * w[0] + c[1].*field * w[1] + c[2].*field * w[2] + c[3].*field * w[3];
            };
            // Modulation comes from the block that holds the pixel, not from the four whose
            // colours are blended.
            const uint8_t* own = blockAt(x / 4 < across ? x / 4 : across - 1, y / 4 < down ? y / 4 : down - 1);
            uint32_t modulation = own[0] | (own[1] << 8) | (own[2] << 16) | (uint32_t(own[3]) << 24);
            int value = int((modulation >> (2 * ((y % 4) * 4 + x % 4))) & 3);
            bool punchThrough = own[4] & 1;
            // Weights of colour B in eighths. In punch-through mode values 1 and 2 both mean half,
            // and 2 also clears alpha below.
            static const int normalWeights[4] = { 0, 3, 5, 8 };
            static const int punchWeights[4] = { 0, 4, 4, 8 };
            int m = punchThrough ? punchWeights[value] : normalWeights[value];
            int channel[4];
            int Rgba::*fields[4] = { &Rgba::r, &Rgba::g, &Rgba::b, &Rgba::a };
            for (int k = 0; k < 4; ++k) {
                int colourA = blend(a, fields[k]), colourB = blend(b, fields[k]);
                // Weights of 16 and 8 multiply to 128, and + 64 rounds. With A = 100, B = 200 and
                // m = 3: (1600 * 5 + 3200 * 3 + 64) / 128 = 138.
                channel[k] = clamp255((colourA * (8 - m) + colourB * m + 64) / 128);
            }
            if (punchThrough && value == 2)
                channel[3] = 0;
            uint32_t& pixel = pixels[size_t(y) * width + x];
            if (variant == BlockVariant::AlphaOnly)
                pixel = (pixel & 0x00FFFFFF) | (uint32_t(channel[1]) << 24);
            else
                pixel = pack(channel[0], channel[1], channel[2], channel[3]);
        }
    }
}

// Works in place and moves the bytes to new roles, so it must run exactly once on a buffer.
void convertYCoCgAlpha(uint32_t* pixels, uint32_t width, uint32_t height)
{
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        uint32_t p = pixels[i];
        int b0 = int(p & 255), b1 = int((p >> 8) & 255), b2 = int((p >> 16) & 255), b3 = int(p >> 24);
        int luma = b3;
        // Both chroma values are centred on 128: the offsets add up to 256 in blue and cancel in
        // red. Luma 100, orange 148 and green 118 give red 130, green 90, blue 90.
        int blue = clamp255(luma - b2 - b1 + 256);
        int green = clamp255(luma + b1 - 128);
        int red = clamp255(luma + b2 - b1);
        pixels[i] = pack(red, green, blue, b0);
    }
}

} // namespace glimt::texture
