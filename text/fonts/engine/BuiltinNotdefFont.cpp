/*
 * Assembles a complete OpenType font with CFF outlines in memory, holding a single glyph, the
 * notdef box. Small byte writers feed the charstring and the CFF table, which join the other
 * tables behind a table directory. The result is built on first use, kept for the life of the
 * process and offered to the engine as an ordinary memory font source. Offsets, counts and lengths
 * are tied together across the tables, so a change to one usually needs a matching change
 * elsewhere.
 */
#include "text/fonts/engine/FontSource.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace fontengine {

namespace {

using Bytes = std::vector<uint8_t>;

// Appends big-endian and keeps just the low 16 bits. put32 relies on that cut for its second half,
// and negative metrics arrive as masked two's complement.
void put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void put32(Bytes& b, uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v);
}

// A Type 2 / DICT integer operand.
void number(Bytes& b, int32_t v)
{
    // Small values take one byte, with 0 stored as 139. The two-byte forms reach as far as 1131
    // either way: 500 becomes 248, 136 and -500 becomes 252, 136. Values beyond that must not be
    // passed in.
    if (v >= -107 && v <= 107) {
        b.push_back(uint8_t(v + 139));
    } else if (v >= 108 && v <= 1131) {
        b.push_back(uint8_t(247 + (v - 108) / 256));
        b.push_back(uint8_t((v - 108) % 256));
    } else {
        b.push_back(uint8_t(251 + (-v - 108) / 256));
        b.push_back(uint8_t((-v - 108) % 256));
    }
}

// Operands come before their operator, as both DICT data and charstrings require.
void numbers(Bytes& b, std::initializer_list<int32_t> values, std::initializer_list<uint8_t> op)
{
    for (int32_t v : values)
        number(b, v);
    b.insert(b.end(), op);
}

// Writes a CFF INDEX: count, offset size, one more offset than there are elements, then the data.
// Offsets start at 1, so a lone "NotDef" gets offsets 1 and 7. They are one byte wide, which
// limits the data of one INDEX to 254 bytes.
Bytes index(const std::vector<Bytes>& elements)
{
    Bytes b;
    put16(b, uint32_t(elements.size()));
    // An empty INDEX is just its two-byte count.
    if (elements.empty())
        return b;
    b.push_back(1);
    uint32_t offset = 1;
    b.push_back(uint8_t(offset));
    for (const Bytes& e : elements) {
        offset += uint32_t(e.size());
        b.push_back(uint8_t(offset));
    }
    for (const Bytes& e : elements)
        b.insert(b.end(), e.begin(), e.end());
    return b;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The notdef box: a 500 x 700 rectangle with four triangular counters pointing at its centre.
Bytes notdefCharstring()
{
    Bytes c;
    // Moves are relative to the last point drawn, not to the start of a contour, so altering one
    // contour shifts those after it. The box ends at (0, 0), which is why the next move of (420,
    // 650) lands on that very point.
    numbers(c, { 500, 0 }, { 21 }); // rmoveto to (500, 0)
    numbers(c, { 700, -500, -700 }, { 7 }); // vlineto, hlineto, vlineto: up, left, down
    numbers(c, { 420, 650 }, { 21 }); // top counter from (420, 650)
    // Runs from (420, 650) to (250, 395) to (80, 650). The counters turn clockwise while the box
    // turns counterclockwise; with equal directions a nonzero fill would cover them.
    numbers(c, { -170, -255, -170, 255 }, { 5 });
    numbers(c, { 370, -555 }, { 21 }); // right counter from (450, 95)
    numbers(c, { -170, 255, 170, 255 }, { 5 });
    numbers(c, { -370, -555 }, { 21 }); // bottom counter from (80, 50)
    numbers(c, { 170, 255, 170, -255 }, { 5 });
    numbers(c, { -370, 555 }, { 21 }); // left counter from (50, 605)
    numbers(c, { 170, -255, -170, -255 }, { 5 });
    c.push_back(14);
    return c;
}

Bytes notdefCff(size_t wantedLength)
{
    Bytes privateDict;
    numbers(privateDict, { 0, 0 }, { 6 }); // BlueValues 0 0
    numbers(privateDict, { 500 }, { 20 }); // defaultWidthX
    Bytes charStrings = index({ notdefCharstring() });
    // The notice string is the one free length: it pads the table to its fixed size.
    std::string notice = "Notdef box: a filled rectangle with four counters";
    // Each pass lengthens the notice by one space and rebuilds everything, since offsets move with
    // it. The first pass gives 208 bytes, so a wanted length of 217 takes nine spaces. A table
    // already long enough is returned as it is.
    for (;;) {
        // Custom strings are numbered from 391 after the standard ones, so this order fixes the
        // numbers 391 to 394 used in the top DICT.
        Bytes strings = index({ text("1.000"), text(notice), text("NotDef"), text("Normal") });
        Bytes head = { 1, 0, 4, 1 };
        Bytes names = index({ text("NotDef") });
        auto topDict = [&](uint32_t charStringsOffset, uint32_t privateOffset) {
            Bytes t;
            numbers(t, { 391 }, { 0 }); // version
            numbers(t, { 392 }, { 1 }); // Notice
            numbers(t, { 393 }, { 2 }); // FullName
            numbers(t, { 393 }, { 3 }); // FamilyName
            numbers(t, { 394 }, { 4 }); // Weight
            numbers(t, { 0, 0, 500, 700 }, { 5 }); // FontBBox
            numbers(t, { 0 }, { 15 }); // charset: the predefined charset 0
            // Both offsets use the fixed three-byte form (28 plus 16 bits). The DICT then has the
            // same size for any offset, so it can be measured with zeros before the real offsets
            // are known.
            t.push_back(28);
            put16(t, charStringsOffset);
            t.push_back(17);
            number(t, int32_t(privateDict.size()));
            t.push_back(28);
            put16(t, privateOffset);
            t.push_back(18);
            return t;
        };
        // The final 2 stands for the empty global subroutine INDEX. This sum must follow the order
        // in which the parts are joined below.
        size_t before = head.size() + names.size() + index({ topDict(0, 0) }).size() + strings.size() + 2;
        uint32_t charStringsOffset = uint32_t(before);
        uint32_t privateOffset = uint32_t(before + charStrings.size());
        Bytes cff = head;
        for (const Bytes& part : { names, index({ topDict(charStringsOffset, privateOffset) }), strings, Bytes { 0, 0 }, charStrings, privateDict })
            cff.insert(cff.end(), part.begin(), part.end());
        if (cff.size() >= wantedLength)
            return cff;
        notice += " ";
    }
}

struct Table {
    const char* tag;
    Bytes data;
};

std::vector<uint8_t> buildNotdefFont()
{
    Bytes os2;
    for (uint32_t v : { 3u, 500u, 400u, 5u, 8u, 650u, 600u, 0u, 75u, 650u, 600u, 0u, 350u, 50u, 237u, 0u })
        put16(os2, v);
    const uint8_t panose[10] = { 0, 0, 5, 0, 0, 0, 0, 0, 0, 0 };
    os2.insert(os2.end(), panose, panose + 10);
    os2.insert(os2.end(), 16, 0);
    for (char c : std::string("GLMT"))
        os2.push_back(uint8_t(c));
    for (uint32_t v : { 64u, 0xFFFFu, 0xFFFFu, 678u, uint32_t(-322) & 0xFFFF, 200u, 1000u, 0u })
        put16(os2, v);
    put32(os2, 1);
    put32(os2, 0);
    for (uint32_t v : { 395u, 615u, 0u, 32u, 0u })
        put16(os2, v);

    Bytes vorg;
    for (uint32_t v : { 1u, 0u, 700u, 0u })
        put16(vorg, v);

    Bytes cmap;
    for (uint32_t v : { 0u, 1u, 3u, 1u })
        put16(cmap, v);
    put32(cmap, 12);
    // A format 4 subtable with just the closing segment 0xFFFF. Its delta of 1 wraps that code to
    // glyph 0, and other codes match no segment, so they too end at notdef.
    for (uint32_t v : { 4u, 24u, 0u, 2u, 2u, 0u, 0u, 0xFFFFu, 0u, 0xFFFFu, 1u, 0u })
        put16(cmap, v);

    Bytes head;
    put32(head, 0x00010000);
    put32(head, 0x00010041);
    put32(head, 0);
    put32(head, 0x5F0F3CF5);
    put16(head, 3);
    put16(head, 1000);
    head.insert(head.end(), 16, 0);
    for (uint32_t v : { 0u, 0u, 500u, 700u, 0u, 3u, 2u, 0u, 0u })
        put16(head, v);

    auto metricsHeader = [](uint32_t version, std::initializer_list<uint32_t> values) {
        Bytes b;
        put32(b, version);
        for (uint32_t v : values)
            put16(b, v);
        return b;
    };
    // The last value of both headers is the number of full metrics, 1, matching the single entry
    // in hmtx and vmtx.
    Bytes hhea = metricsHeader(0x00010000, { 678, uint32_t(-322) & 0xFFFF, 200, 500, 0, 0, 500, 1, 0, 0, 0, 0, 0, 0, 0, 1 });
    Bytes vhea = metricsHeader(0x00011000, { 500, uint32_t(-500) & 0xFFFF, 1000, 700, 0, 0, 700, 0, 1, 0, 0, 0, 0, 0, 0, 1 });
    Bytes hmtx;
    put16(hmtx, 500);
    put16(hmtx, 0);
    Bytes vmtx;
    put16(vmtx, 700);
    put16(vmtx, 0);
    Bytes maxp;
    // Version 0.5 of maxp, the form for CFF outlines, ends after the glyph count.
    put32(maxp, 0x00005000);
    put16(maxp, 1);
    Bytes post;
    put32(post, 0x00030000);
    put32(post, 0);
    put16(post, uint32_t(-75) & 0xFFFF);
    put16(post, 50);
    post.insert(post.end(), 20, 0);

    // The directory must be sorted by tag in byte order, so capitals precede lower case. The CFF
    // tag needs its trailing space to fill four bytes.
    const std::array<Table, 11> tables { Table { "CFF ", notdefCff(217) }, Table { "OS/2", os2 }, Table { "VORG", vorg },
        Table { "cmap", cmap }, Table { "head", head }, Table { "hhea", hhea }, Table { "hmtx", hmtx },
        Table { "maxp", maxp }, Table { "post", post }, Table { "vhea", vhea }, Table { "vmtx", vmtx } };
    Bytes file;
    put32(file, makeTag('O', 'T', 'T', 'O'));
    put16(file, uint32_t(tables.size()));
    // Search values for 11 tables: 8 is the largest power of two that fits, so 8 * 16 = 128, log2
    // of 8 = 3, and 176 - 128 = 48. They have to change with the table count.
    put16(file, 128);
    put16(file, 3);
    put16(file, 48);
    uint32_t offset = uint32_t(12 + 16 * tables.size());
    for (const Table& t : tables) {
        put32(file, makeTag(t.tag[0], t.tag[1], t.tag[2], t.tag[3]));
        put32(file, 0);
        put32(file, offset);
        put32(file, uint32_t(t.data.size()));
        // The directory records the true length while the offset advances to a multiple of four:
        // 217 bytes of CFF at 188 put the next table at 408. The data loop must pad in the same
        // way.
        offset += uint32_t((t.data.size() + 3) & ~size_t(3));
    }
    for (const Table& t : tables) {
        file.insert(file.end(), t.data.begin(), t.data.end());
        if (&t != &tables.back())
            file.insert(file.end(), ((t.data.size() + 3) & ~size_t(3)) - t.data.size(), 0);
    }
    return file;
}

} // namespace

const std::vector<uint8_t>& builtinNotdefFontData()
{
    // Initialised once, on the first call, so the bytes keep one address for sources created
    // later.
    static const std::vector<uint8_t> data = buildNotdefFont();
    return data;
}

FontSource* builtinNotdefSourceCreate(EngineAllocator* allocator, EngineStatus* status)
{
    // An earlier error is left in place and nothing is created.
    if (status && *status)
        return nullptr;
    const std::vector<uint8_t>& data = builtinNotdefFontData();
    return memorySourceCreate(allocator, status, data.data(), data.size(), 0, nullptr);
}

} // namespace fontengine
