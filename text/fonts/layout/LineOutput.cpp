/*
 * Walks the items of a laid-out line in visual order and reports glyphs, graphics, groups and
 * atoms to a GlyphSink. walkLine drives the caller's sink directly, while buildGlyphProgram drives
 * a recording sink that stores the same calls as opcodes and operands, which runGlyphProgram later
 * replays into another sink. The recorder keeps a copy of the state that the replay will have and
 * writes only the differences, so the two must start from the same values and change them in the
 * same way after each opcode. Programs are reference counted and are freed with their arrays by
 * the last release.
 */
#include "text/fonts/layout/LineOutput.h"

#include "text/fonts/engine/OpenTypeLayout.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <new>

namespace fontengine {

namespace {

// A piece of text between two cluster boundaries with its horizontal edges: begin and end are text
// indices, and left, centre and right are positions on the line. The edges mean nothing until
// hasExtent is set by the first glyph box.
struct Atom {
    Fixed21_11 left;
    Fixed21_11 centre;
    Fixed21_11 right;
    int32_t begin;
    int32_t end;
    int32_t wordStartAtBegin;
    int32_t wordStartAtEnd;
    int32_t level;
    bool hasExtent;
};

// The walk of one buffer: visual order, positions, and atoms reported one step late so that
// neighbouring atoms can meet halfway across the gap between their glyph boxes.
class LineWalker {
public:
    LineWalker(GlyphBuffer* buffer, GlyphSink* sink, EngineStatus* status)
        : m_buffer(buffer)
        , m_sink(sink)
        , m_status(status)
    {
    }

    void walk(int32_t lineStart, int32_t contentEnd, int32_t lineEnd, Fixed21_11 origin)
    {
        // The flag is cleared on content as well as set on the trailing items, so a line walked
        // earlier with another contentEnd leaves no stale flags behind.
        for (int32_t i = lineStart; i < lineEnd; ++i) {
            if (i >= contentEnd)
                m_buffer->record(i).flags |= FlagReadParagraphDirection;
            else
                m_buffer->record(i).flags &= ~FlagReadParagraphDirection;
        }
        if (lineStart >= lineEnd)
            return;
        if (m_sink->boundary)
            m_sink->boundary(m_sink, 0);
        m_x = origin;
        bool rightToLeft = m_buffer->record(lineStart).flags & FlagParagraphRightToLeft;
        // In a right-to-left paragraph the trailing items hang out to the left of the origin. With
        // a trailing width of 300 and origin 0 the walk starts at -300, and the content again
        // begins at 0. The sum has to use the same terms by which emit moves the pen.
        if (rightToLeft) {
            Fixed21_11 trailing = 0;
            for (int32_t i = contentEnd; i < lineEnd; ++i)
                trailing += m_buffer->attrs(i).spaceBefore + m_buffer->record(i).advance + m_buffer->record(i).justificationExtra;
            m_x = origin - trailing;
            walkRange(contentEnd, lineEnd, 0);
            walkRange(lineStart, contentEnd, 0);
        } else {
            walkRange(lineStart, contentEnd, 0);
            walkRange(contentEnd, lineEnd, 0);
        }
        finishAtoms();
    }

private:
    // Even levels run forwards and odd ones backwards, and each run of deeper items is handed down
    // as a whole to the next level. Items 0 to 7 with levels 0 0 1 1 2 2 1 0 come out in the order
    // 0 1 6 4 5 3 2 7.
    void walkRange(int32_t a, int32_t b, uint32_t level)
    {
        // Bounds the recursion, which goes one call deeper for each level even where a run skips
        // levels.
        if (level > 127)
            return;
        if (!(level & 1)) {
            for (int32_t i = a; i < b;) {
                if (m_buffer->bidiLevelOf(i) > level) {
                    int32_t j = i;
                    while (j < b && m_buffer->bidiLevelOf(j) > level)
                        ++j;
                    walkRange(i, j, level + 1);
                    i = j;
                    continue;
                }
                emit(i, level);
                ++i;
            }
            return;
        }
        for (int32_t i = b - 1; i >= a;) {
            if (m_buffer->bidiLevelOf(i) > level) {
                int32_t j = i;
                while (j >= a && m_buffer->bidiLevelOf(j) > level)
                    --j;
                walkRange(j + 1, i + 1, level + 1);
                i = j;
                continue;
            }
            emit(i, level);
            --i;
        }
    }

    bool wantsAtoms() const { return m_sink->atom || m_sink->boundary; }

    void startAtom(const ClusterEntry& entry, uint32_t level)
    {
        // An item inside a cluster has no start entry, so it goes on widening the atom that is
        // already open.
        if (!(entry.word0 & ClusterStart))
            return;
        m_current = { 0, 0, 0, int32_t(entry.word0 & ClusterIndexMask), 0, (entry.word0 & ClusterWordStart) ? 1 : 0, 0, int32_t(level), false };
        m_open = true;
    }

    void widenAtom(Fixed21_11 left, Fixed21_11 right)
    {
        if (!m_open)
            return;
        // The first box replaces the zero edges instead of being merged with them; otherwise each
        // atom would reach back to position 0.
        if (!m_current.hasExtent) {
            m_current.left = left;
            m_current.right = right;
            m_current.hasExtent = true;
        } else {
            m_current.left = std::min(m_current.left, left);
            m_current.right = std::max(m_current.right, right);
        }
        m_current.centre = (m_current.left + m_current.right) / 2;
    }

    void report(const Atom& atom)
    {
        if (m_sink->atom)
            m_sink->atom(m_sink, atom.left, atom.centre, atom.right, atom.begin, atom.end, atom.wordStartAtBegin, atom.wordStartAtEnd, atom.level);
    }

    // Closes the current atom at a boundary entry: the pending atom and the current one meet at
    // the middle of the gap between them.
    void closeAtom(uint32_t word0)
    {
        if (!m_open)
            return;
        m_current.end = int32_t(word0 & ClusterIndexMask);
        m_current.wordStartAtEnd = (word0 & ClusterWordStart) ? 1 : 0;
        m_open = false;
        // An atom without a box, such as one whose item is still a KindCharacter, has no place of
        // its own. It waits in the queue until its neighbours' edges are known and is then
        // reported with zero width.
        if (!m_current.hasExtent) {
            m_queued[m_queuedCount < kQueue ? m_queuedCount++ : kQueue - 1] = m_current;
            return;
        }
        if (m_hasPending) {
            // With a pending right edge of 500 and a current left edge of 540, both become 520;
            // overlapping boxes are settled in the same way. The centres are left alone, so a
            // centre need not lie midway between the reported edges.
            Fixed21_11 middle = (m_pending.right + m_current.left) / 2;
            m_pending.right = middle;
            report(m_pending);
            for (int32_t q = 0; q < m_queuedCount; ++q) {
                m_queued[q].left = m_queued[q].right = m_queued[q].centre = middle;
                report(m_queued[q]);
            }
            m_queuedCount = 0;
            m_current.left = middle;
        }
        // The current atom is held back because its right edge depends on the atom that follows
        // it.
        m_pending = m_current;
        m_hasPending = true;
    }

    void flushPendingAtoms()
    {
        if (!m_hasPending)
            return;
        finishAtoms();
    }

    // Reports what is still held at the end of a walk or before a group. With no neighbour to
    // meet, the pending atom keeps its own right edge, and queued atoms collapse onto that edge,
    // or onto the pen position when nothing is pending.
    void finishAtoms()
    {
        if (m_hasPending)
            report(m_pending);
        for (int32_t q = 0; q < m_queuedCount; ++q) {
            Fixed21_11 edge = m_hasPending ? m_pending.right : m_x;
            m_queued[q].left = m_queued[q].right = m_queued[q].centre = edge;
            report(m_queued[q]);
        }
        m_queuedCount = 0;
        m_hasPending = false;
    }

    // Splits a ligature's atom at its carets: the font's GDEF carets when it has one per inner
    // component boundary, else equal parts of its box.
    void splitLigature(int32_t i, Fixed21_11 origin, Fixed21_11 left, Fixed21_11 right)
    {
        // The component array starts with the number of listed boundaries and a mask for the first
        // component, followed by a pair of cluster word and mask for each boundary. The set bits
        // of all masks add up to the number of parts, which is raised to at least one more than
        // the listed boundaries.
        const int32_t* components = m_buffer->components(i);
        int32_t listed = components[0];
        int32_t parts = std::popcount(uint32_t(components[1]));
        for (int32_t k = 0; k < listed; ++k)
            parts += std::popcount(uint32_t(components[3 + 2 * k]));
        parts = std::max(parts, listed + 1);
        parts = std::max(parts, 2);
        int32_t carets[16];
        int32_t caretCount = 0;
        SfntFont* font = m_buffer->font(i);
        if (font && parts - 1 <= 16) {
            // A status of its own keeps a failed caret lookup from failing the line; the code
            // falls back to equal parts instead.
            EngineStatus status = 0;
            caretCount = sfntGetLigatureCarets(&status, font, uint32_t(m_buffer->glyph(i)), carets, 16);
            if (status)
                caretCount = 0;
        }
        Fixed21_11 size = m_buffer->record(i).fontSize;
        int32_t unitsPerEm = font ? sfntGetUnitsPerEm(font) : 0;
        for (int32_t k = 0; k < listed; ++k) {
            Fixed21_11 caret;
            // Font carets count only when there is exactly one per inner boundary. They are in
            // design units from the glyph origin: caret 500 at size 24576 with 1000 units per em
            // lies 12288 after the origin. Otherwise a box from 0 to 900 in three parts is cut at
            // 300 and 600.
            if (caretCount == parts - 1 && unitsPerEm && k < caretCount)
                caret = origin + fixed11MulDiv(carets[k], size, unitsPerEm);
            else
                caret = left + int32_t(int64_t(right - left) * (k + 1) / parts);
            widenAtom(m_current.hasExtent ? m_current.left : left, caret);
            // Widening can only move the right edge outwards, so an atom that already reached past
            // the caret is pulled back to it here.
            m_current.right = caret;
            closeAtom(uint32_t(components[2 + 2 * k]));
            if (m_sink->boundary)
                m_sink->boundary(m_sink, 1);
            // ClusterStart is forced on because startAtom ignores entries without it. The level
            // can still be read from the closed atom, since closing does not clear it.
            startAtom({ uint32_t(components[2 + 2 * k]) | ClusterStart, 0 }, uint32_t(m_current.level));
            // Starting with no width at the caret makes both neighbours meet exactly there when
            // the next atom closes.
            widenAtom(caret, caret);
        }
        // The last component stays open, and emit closes it at the entry after the item.
        widenAtom(m_current.hasExtent ? m_current.left : left, right);
    }

    // Reports one item, moves the pen past it and closes the atom if a cluster boundary follows.
    // The atom has to be opened before the item widens it and closed only after the pen has moved.
    void emit(int32_t i, uint32_t level)
    {
        bool odd = level & 1;
        // Entry i lies before item i in text order and entry i + 1 after it. On odd levels the
        // later entry is met first when going from left to right, so the two swap roles here and
        // at the closing test below.
        startAtom(m_buffer->cluster(odd ? i + 1 : i), level);
        const GlyphRecord& record = m_buffer->record(i);
        const GlyphAttrs& attrs = m_buffer->attrs(i);
        Fixed21_11 origin = m_x + attrs.spaceBefore + attrs.xPlacement;
        Fixed21_11 y = m_y + attrs.yPlacement + attrs.verticalOffset;
        // The box starts before the item's leading space while the origin lies after it, so the
        // space belongs to this atom and not to the one on its left.
        Fixed21_11 boxLeft = m_x + attrs.xPlacement - attrs.leadingOffset;
        Fixed21_11 boxRight = origin + record.trailingOffset + record.justificationExtra;
        uint32_t rotation = m_buffer->rotation(i);
        uint32_t kind = m_buffer->kind(i);
        if (kind == KindCharacter) {
            // A character that was never shaped is an error, but the walk goes on and still moves
            // the pen by its advance.
            setFirstError(m_status, 0x01EA2203);
        } else if (kind == KindGroup) {
            // The atoms before the group are reported before the group's own, in visual order.
            flushPendingAtoms();
            widenAtom(boxLeft, boxRight);
            auto* group = static_cast<GlyphBuffer*>(record.payload);
            const auto* style = static_cast<const int32_t*>(record.fontOrMetrics);
            // The sink may move the group by returning another origin; without a groupBegin
            // callback the group stays where the line put it.
            Fixed21_11 groupOrigin = origin;
            if (m_sink->groupBegin)
                groupOrigin = m_sink->groupBegin(m_sink, 0, origin, y, rotation, style ? style[6] : 0, style ? style[7] : 0);
            if (group) {
                // The group's records are walked on their own, without atoms of the line's.
                LineWalker inner(group, m_sink, m_status);
                for (int32_t r = 0; r < group->count(); ++r)
                    group->record(r).flags &= ~FlagReadParagraphDirection;
                // Only the horizontal pen is passed on. The inner walker's vertical pen starts at
                // zero, so positions inside the group are relative to the group's y.
                inner.m_x = groupOrigin;
                inner.walkRange(0, group->count(), 0);
                inner.finishAtoms();
            }
            if (m_sink->groupEnd)
                m_sink->groupEnd(m_sink, 0);
        } else if (kind == KindGraphic) {
            widenAtom(boxLeft, boxRight);
            if (m_sink->graphic)
                m_sink->graphic(m_sink, uint32_t(record.glyph), record.element, origin, y, rotation);
        } else {
            if (m_sink->glyph)
                m_sink->glyph(m_sink, m_buffer->font(i), record.glyph, record.fontSize, record.element, origin, y, rotation);
            // Splitting only serves atoms and boundaries, so a sink that takes neither is spared
            // the caret lookup.
            if (m_buffer->componentCountOf(i) > 0 && wantsAtoms() && m_open)
                splitLigature(i, origin, boxLeft, boxRight);
            else
                widenAtom(boxLeft, boxRight);
        }
        m_x += attrs.spaceBefore + record.advance + record.justificationExtra;
        m_y += attrs.yAdvance;
        const ClusterEntry& right = m_buffer->cluster(odd ? i : i + 1);
        if (right.word0 & ClusterStart) {
            closeAtom(right.word0);
            if (m_sink->boundary)
                m_sink->boundary(m_sink, 0);
        }
    }

    static constexpr int32_t kQueue = 32;
    GlyphBuffer* m_buffer;
    GlyphSink* m_sink;
    EngineStatus* m_status;
    Fixed21_11 m_x { 0 };
    Fixed21_11 m_y { 0 };
    Atom m_current {};
    bool m_open { false };
    Atom m_pending {};
    bool m_hasPending { false };
    Atom m_queued[kQueue] {};
    int32_t m_queuedCount { 0 };
};

// The codes before OpGraphic set one value of the replay's state, and the later ones make calls or
// end the program. Every code from OpFirstShortGlyph upwards is itself a glyph number, so new
// opcodes go before it and reduce the number of glyphs that have a short form.
enum Opcode : uint8_t {
    OpEnd, OpFont, OpSize, OpY, OpRotation, OpElement, OpAtomLeft, OpAtomCentre, OpAtomRight, OpAtomBegin, OpAtomEnd, OpAtomFlags,
    OpGraphic, OpGroupBegin, OpGroupEnd, OpAtom, OpBoundary, OpLigatureBoundary, OpGlyph, OpFirstShortGlyph,
};

// The recording sink: writes an opcode only when the value it sets changes.
struct Recorder {
    // Must stay the first member: the callbacks get a pointer to it and cast that back to the
    // whole recorder.
    GlyphSink base;
    GlyphProgram* program;
    // The first error stays here and stops all further writing, so the callbacks need no checks of
    // their own.
    EngineStatus status;
    SfntFont* font;
    int32_t size, y, rotation;
    const void* element;
    Atom atom;
    // Set by a group's end: the next atom is the group's own.
    bool groupAtomNext;

    // Doubles an array of the program when it is full; a failure stops the recording.
    template<typename T>
    bool makeRoom(T*& array, uint32_t count, uint32_t& capacity, uint32_t minimum, int32_t code, uint32_t inBlock)
    {
        if (status)
            return false;
        if (count < capacity)
            return true;
        uint32_t grown = std::max<uint32_t>(capacity * 2, minimum);
        EngineAllocator* allocator = program->allocator;
        T* resized;
        // Memory inside the program's block was not allocated on its own and cannot be resized.
        // The old room stays unused in the block until the program is freed.
        if (program->arraysInBlock & inBlock) {
            // An array inside the program's own allocation moves out to one of its own.
            resized = static_cast<T*>(allocator->alloc(allocator, grown * sizeof(T)));
            if (resized && count)
                std::memcpy(resized, array, count * sizeof(T));
        } else {
            resized = static_cast<T*>(allocator->realloc(allocator, array, grown * sizeof(T)));
        }
        if (!resized) {
            setFirstError(&status, code);
            return false;
        }
        // Clearing the bit tells releaseGlyphProgram that the array now needs freeing by itself.
        // It happens only after success, so after a failed growth the program still describes its
        // old array correctly.
        program->arraysInBlock &= ~inBlock;
        array = resized;
        capacity = grown;
        return true;
    }
    void byte(uint8_t op)
    {
        if (makeRoom(program->opcodes, program->opcodeCount, program->opcodeCapacity, 64, 0x03742201, GlyphProgramOpcodesInBlock))
            program->opcodes[program->opcodeCount++] = op;
    }
    void operand(int64_t value)
    {
        if (makeRoom(program->operands, program->operandCount, program->operandCapacity, 16, 0x03A02201, GlyphProgramOperandsInBlock))
            program->operands[program->operandCount++] = value;
    }
    // Opcodes and operands are separate streams, so only the order of the operands among
    // themselves has to match the order in which the replay reads them.
    void set(int32_t& current, int32_t value, uint8_t op)
    {
        if (current == value)
            return;
        current = value;
        operand(value);
        byte(op);
    }
    void state(SfntFont* newFont, int32_t newSize, const void* newElement, int32_t newY, uint32_t newRotation)
    {
        if (newFont != font) {
            font = newFont;
            // The bare pointer goes into the stream and nothing here keeps the font alive, so it
            // has to outlive the program's use.
            operand(int64_t(reinterpret_cast<intptr_t>(newFont)));
            byte(OpFont);
        }
        set(size, newSize, OpSize);
        set(y, newY, OpY);
        set(rotation, int32_t(newRotation), OpRotation);
        if (newElement != element) {
            element = newElement;
            operand(int64_t(reinterpret_cast<intptr_t>(newElement)));
            byte(OpElement);
        }
    }
};

Recorder* recorder(GlyphSink* sink)
{
    return reinterpret_cast<Recorder*>(sink);
}

void recordGlyph(GlyphSink* sink, SfntFont* font, int32_t glyph, Fixed21_11 size, const void* element, Fixed21_11 x, Fixed21_11 y, uint32_t rotation)
{
    Recorder* r = recorder(sink);
    r->state(font, size, element, y, rotation);
    // Glyphs 0 to 236 fit into the opcode, as OpFirstShortGlyph is 19: glyph 50 becomes opcode 69
    // with x as its one operand. Larger or negative numbers take the long form with the glyph as
    // an extra operand.
    if (glyph >= 0 && glyph + OpFirstShortGlyph < 256) {
        r->operand(x);
        r->byte(uint8_t(OpFirstShortGlyph + glyph));
        return;
    }
    r->operand(glyph);
    r->operand(x);
    r->byte(OpGlyph);
}

void recordGraphic(GlyphSink* sink, uint32_t codePoint, const void* element, Fixed21_11 x, Fixed21_11 y, uint32_t rotation)
{
    Recorder* r = recorder(sink);
    // A graphic has no font or size, so the recorder's own values are passed back and no opcode is
    // written for them.
    r->state(r->font, r->size, element, y, rotation);
    r->operand(x);
    r->operand(codePoint);
    r->byte(OpGraphic);
}

Fixed21_11 recordGroupBegin(GlyphSink* sink, int32_t zero, Fixed21_11 x, Fixed21_11 y, uint32_t rotation, int32_t first, int32_t second)
{
    Recorder* r = recorder(sink);
    r->set(r->y, y, OpY);
    r->set(r->rotation, int32_t(rotation), OpRotation);
    r->operand(x);
    r->operand(first);
    r->operand(second);
    r->operand(zero);
    r->byte(OpGroupBegin);
    // The group keeps its place, and its content is recorded with final x positions.
    return x;
}

void recordGroupEnd(GlyphSink* sink, int32_t)
{
    recorder(sink)->byte(OpGroupEnd);
    recorder(sink)->groupAtomNext = true;
}

void recordBoundary(GlyphSink* sink, int32_t flag)
{
    recorder(sink)->byte(flag ? OpLigatureBoundary : OpBoundary);
}

void recordAtom(GlyphSink* sink, Fixed21_11 left, Fixed21_11 centre, Fixed21_11 right, int32_t begin, int32_t end, int32_t wordAtBegin,
    int32_t wordAtEnd, int32_t level)
{
    Recorder* r = recorder(sink);
    Atom& a = r->atom;
    // The recorder keeps the replay's state and writes only what differs from it.
    r->set(a.left, left, OpAtomLeft);
    // Setting the right edge also resets the centre to the midpoint, just as the replay does for
    // OpAtomRight. With edges 0 and 600, OpAtomCentre is written only when the true centre is not
    // 300, and for that the centre has to be compared last.
    if (right != a.right) {
        r->set(a.right, right, OpAtomRight);
        a.centre = (a.left + a.right) / 2;
    }
    r->set(a.centre, centre, OpAtomCentre);
    r->set(a.begin, begin, OpAtomBegin);
    r->set(a.end, end, OpAtomEnd);
    // The three values are packed a byte each: a word start at the beginning, none at the end and
    // level 1 give 65537.
    int32_t flags = (wordAtBegin & 0xFF) << 16 | (wordAtEnd & 0xFF) << 8 | (level & 0xFF);
    int32_t expected = (a.wordStartAtBegin & 0xFF) << 16 | (a.wordStartAtEnd & 0xFF) << 8 | (a.level & 0xFF);
    if (flags != expected) {
        r->operand(flags);
        r->byte(OpAtomFlags);
    }
    a.wordStartAtBegin = wordAtBegin;
    a.wordStartAtEnd = wordAtEnd;
    a.level = level;
    r->byte(OpAtom);
    // The atom that follows a group's end is recorded like the others but left out of the count.
    if (r->groupAtomNext)
        r->groupAtomNext = false;
    else
        ++r->program->atomCount;
    // After an atom the replay moves on: left := right, begin := end, end := end + 1.
    a.left = a.right;
    a.centre = a.right;
    a.wordStartAtBegin = a.wordStartAtEnd;
    // Neighbouring atoms of one text unit thus cost nothing for their range: after an atom from 4
    // to 5 the next is expected to run from 5 to 6.
    a.begin = a.end;
    a.end = a.end + 1;
}

// The starting state shared by the recorder and the replay. If one of them began differently, the
// first atoms would be replayed with wrong values, because unchanged values are never written.
Atom initialAtom()
{
    Atom atom {};
    atom.wordStartAtBegin = 1;
    return atom;
}

} // namespace

// Callbacks that the sink leaves null are skipped. An error met on the way does not stop the walk
// and is handed to the buffer at the end.
void walkLine(GlyphBuffer* buffer, int32_t lineStart, int32_t contentEnd, int32_t lineEnd, GlyphSink* sink)
{
    EngineStatus status = 0;
    LineWalker(buffer, sink, &status).walk(lineStart, contentEnd, lineEnd, 0);
    if (status)
        buffer->setStatus(status);
}

GlyphProgram* buildGlyphProgram(GlyphBuffer* buffer, int32_t lineStart, int32_t contentEnd, int32_t lineEnd, const void* owner)
{
    EngineAllocator* allocator = buffer->allocator();
    // Room for what a line of plain text takes (a glyph and an atom an item: up to four
    // operands and eight opcodes), so that most programs are recorded without growing, in the
    // record's allocation.
    uint32_t operandCapacity = 0;
    uint32_t opcodeCapacity = 0;
    // A line of 10 items gets room for 56 operands and 112 opcodes. An empty or very long line
    // starts without arrays, and makeRoom allocates them when the first value is written.
    if (lineEnd > lineStart && lineEnd - lineStart < (1 << 20)) {
        operandCapacity = 4 * uint32_t(lineEnd - lineStart) + 16;
        opcodeCapacity = 2 * operandCapacity;
    }
    // The header size is rounded up so that the operands after it are aligned for int64_t. The
    // opcodes are single bytes and can follow the operands directly.
    constexpr size_t kHeader = (sizeof(GlyphProgram) + alignof(int64_t) - 1) / alignof(int64_t) * alignof(int64_t);
    void* block = allocator->alloc(allocator, kHeader + operandCapacity * sizeof(int64_t) + opcodeCapacity);
    if (!block) {
        buffer->setStatus(0x04962201);
        return nullptr;
    }
    auto* program = new (block) GlyphProgram {};
    program->owner = owner;
    program->allocator = allocator;
    program->references = 1;
    if (operandCapacity) {
        program->operands = reinterpret_cast<int64_t*>(static_cast<uint8_t*>(block) + kHeader);
        program->opcodes = reinterpret_cast<uint8_t*>(program->operands + operandCapacity);
        program->operandCapacity = operandCapacity;
        program->opcodeCapacity = opcodeCapacity;
        program->arraysInBlock = GlyphProgramOpcodesInBlock | GlyphProgramOperandsInBlock;
    }
    // Null font, zero size, y and rotation and a null element are also what the replay starts
    // from.
    Recorder recorder { { recordGlyph, recordGraphic, recordGroupBegin, recordGroupEnd, recordBoundary, recordAtom }, program, 0, nullptr, 0,
        0, 0, nullptr, initialAtom(), false };
    EngineStatus status = 0;
    LineWalker(buffer, &recorder.base, &status).walk(lineStart, contentEnd, lineEnd, 0);
    recorder.byte(OpEnd);
    // Only a failed first allocation returns null. A later error is left in the buffer's status,
    // and the caller still gets the program with its one reference and has to release it.
    if (status || recorder.status)
        buffer->setStatus(status ? status : recorder.status);
    return program;
}

// Setting opcodes change local state, and the others pass that state on to the sink. Nothing in
// the program is written, so it can be replayed any number of times.
void runGlyphProgram(const GlyphProgram* program, GlyphSink* sink)
{
    SfntFont* font = nullptr;
    int32_t size = 0, y = 0;
    uint32_t rotation = 0;
    const void* element = nullptr;
    Atom atom = initialAtom();
    uint32_t operand = 0;
    // Reading past the last operand gives 0 instead of leaving the array.
    auto next = [&]() -> int64_t { return operand < program->operandCount ? program->operands[operand++] : 0; };
    for (uint32_t pc = 0; pc < program->opcodeCount; ++pc) {
        uint8_t op = program->opcodes[pc];
        switch (op) {
        case OpEnd:
            return;
        case OpFont:
            font = reinterpret_cast<SfntFont*>(intptr_t(next()));
            break;
        case OpSize:
            size = int32_t(next());
            break;
        case OpY:
            y = int32_t(next());
            break;
        case OpRotation:
            rotation = uint32_t(next());
            break;
        case OpElement:
            element = reinterpret_cast<const void*>(intptr_t(next()));
            break;
        case OpAtomLeft:
            atom.left = int32_t(next());
            break;
        case OpAtomCentre:
            atom.centre = int32_t(next());
            break;
        case OpAtomRight:
            atom.right = int32_t(next());
            atom.centre = (atom.left + atom.right) / 2;
            break;
        case OpAtomBegin:
            atom.begin = int32_t(next());
            break;
        case OpAtomEnd:
            atom.end = int32_t(next());
            break;
        case OpAtomFlags: {
            int32_t flags = int32_t(next());
            atom.wordStartAtBegin = (flags >> 16) & 0xFF;
            atom.wordStartAtEnd = (flags >> 8) & 0xFF;
            atom.level = flags & 0xFF;
            break;
        }
        case OpGraphic: {
            // Operands are read before the callback is tested, because a sink without that
            // callback must still consume them to keep the stream in step.
            Fixed21_11 x = int32_t(next());
            uint32_t codePoint = uint32_t(next());
            if (sink->graphic)
                sink->graphic(sink, codePoint, element, x, y, rotation);
            break;
        }
        case OpGroupBegin: {
            Fixed21_11 x = int32_t(next());
            int32_t first = int32_t(next());
            int32_t second = int32_t(next());
            int32_t zero = int32_t(next());
            // The origin that the sink returns is ignored, as the positions inside the group were
            // fixed during recording.
            if (sink->groupBegin)
                sink->groupBegin(sink, zero, x, y, rotation, first, second);
            break;
        }
        case OpGroupEnd:
            if (sink->groupEnd)
                sink->groupEnd(sink, 0);
            break;
        case OpAtom:
            if (sink->atom)
                sink->atom(sink, atom.left, atom.centre, atom.right, atom.begin, atom.end, atom.wordStartAtBegin, atom.wordStartAtEnd, atom.level);
            // These steps must match the end of recordAtom exactly; the midpoint of two equal
            // edges is the right edge that the recorder stores as its centre.
            atom.left = atom.right;
            atom.wordStartAtBegin = atom.wordStartAtEnd;
            atom.begin = atom.end;
            atom.end = atom.end + 1;
            atom.centre = (atom.left + atom.right) / 2;
            break;
        case OpBoundary:
        case OpLigatureBoundary:
            if (sink->boundary)
                sink->boundary(sink, op == OpLigatureBoundary ? 1 : 0);
            break;
        default: {
            // The long form reads the glyph first and then x, in the order recordGlyph wrote them.
            int32_t glyph = op == OpGlyph ? int32_t(next()) : op - OpFirstShortGlyph;
            Fixed21_11 x = int32_t(next());
            if (sink->glyph)
                sink->glyph(sink, font, glyph, size, element, x, y, rotation);
            break;
        }
        }
    }
}

// Relaxed order is enough for the increment, because the caller must already hold a reference that
// keeps the program alive. Null is passed through.
const GlyphProgram* retainGlyphProgram(const GlyphProgram* program)
{
    if (program)
        std::atomic_ref<uint32_t>(const_cast<GlyphProgram*>(program)->references).fetch_add(1, std::memory_order_relaxed);
    return program;
}

void releaseGlyphProgram(const GlyphProgram* program)
{
    if (!program)
        return;
    auto* held = const_cast<GlyphProgram*>(program);
    // Releasing and acquiring in one step makes the other holders' work on the program complete
    // before the last one frees it.
    if (std::atomic_ref<uint32_t>(held->references).fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    EngineAllocator* allocator = held->allocator;
    // An array still inside the block goes away with it, so only arrays that moved out are freed
    // separately. The block is freed last because the tests above read from it.
    if (!(held->arraysInBlock & GlyphProgramOpcodesInBlock))
        engineFree(allocator, held->opcodes);
    if (!(held->arraysInBlock & GlyphProgramOperandsInBlock))
        engineFree(allocator, held->operands);
    engineFree(allocator, held);
}

} // namespace fontengine
