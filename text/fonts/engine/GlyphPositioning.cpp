/*
 * Applies GPOS adjustments to a glyph buffer: single and pair value records, cursive joins and
 * mark attachment. Each apply function takes a context whose current glyph already has a coverage
 * index, looks for a partner where one is needed, lets the filter veto the match, and then reads
 * the subtable. Offsets are turned into positions from the start of the table before they are
 * read. Value records end in applyValueRecord and anchors in attachPositions, and both are skipped
 * once a read has failed.
 */
#include "text/fonts/engine/internal/LookupContext.h"

#include <bit>

namespace fontengine {

uint32_t valueRecordSize(uint32_t valueFormat)
{
    // Each of the low eight bits stands for one 2-byte field, device offsets included: format
    // 0x0005 has two bits set and takes 4 bytes.
    return 2 * uint32_t(std::popcount(valueFormat & 0xFF));
}

// Adds the placement and advance fields of a value record to an item; the device table
// offsets that follow them take room but are not read.
void applyValueRecord(TableStream* table, EngineStatus* status, GlyphBuffer* buffer, int32_t item, uint64_t record, uint32_t valueFormat)
{
    int32_t values[4] = {};
    uint64_t at = record;
    // Fields are packed in bit order and an absent one takes no room. With format 0x0005 the x
    // placement is at the record's start and the x advance 2 bytes on.
    for (int bit = 0; bit < 4; ++bit) {
        if (valueFormat & (1u << bit)) {
            values[bit] = table->readS16(status, at);
            at += 2;
        }
    }
    // A failed read gives 0, so a partly read record is dropped as a whole.
    if (*status || (!values[0] && !values[1] && !values[2] && !values[3]))
        return;
    buffer->addPlacement(item, values[0], values[1], values[2], values[3]);
}

void attachPositions(GlyphBuffer* buffer, int32_t first, int32_t x1, int32_t y1, int32_t second, int32_t x2, int32_t y2,
    bool cursive, bool rightToLeft)
{
    const GlyphAttrs& a = buffer->attrs(first);
    int32_t aX = a.xPlacement;
    int32_t aY = a.yPlacement;
    if (!cursive) {
        const GlyphAttrs& b = buffer->attrs(second);
        // Moves the second glyph so that its anchor falls on the first one's. With a base advance
        // of 600, x1 300, x2 100 and no placements, this gives 200; left to right, taking out 600
        // leaves -400, and the mark's anchor lands at 600 - 400 + 100 = 300.
        int32_t dx = (aX + x1) - (x2 + b.xPlacement);
        int32_t dy = (y1 - y2) + aY - b.yPlacement;
        // The mark's placement is relative to its own pen position: the advances between the
        // base and the mark are taken back out (or, right to left, added in).
        if ((buffer->bidiLevelOf(first) & 1) == 0) {
            for (int32_t i = first; i < second; ++i) {
                dx -= buffer->record(i).advance;
                dy -= buffer->attrs(i).yAdvance;
            }
        } else {
            // Right to left, a glyph's own advance lies between the pen and its origin, so the sum
            // leaves out the first item and takes in the second.
            for (int32_t i = first + 1; i <= second; ++i) {
                dx += buffer->record(i).advance;
                dy += buffer->attrs(i).yAdvance;
            }
        }
        buffer->setXPlacement(second, buffer->attrs(second).xPlacement + dx);
        buffer->setYPlacement(second, buffer->attrs(second).yPlacement + dy);
        buffer->record(second).flags2 &= ~Flag2AdvanceFromMetrics;
    } else if ((buffer->bidiLevelOf(first) & 1) == 0) {
        // The first glyph's advance now ends at its exit anchor, and the second is shifted so that
        // its entry anchor sits at the pen. With x1 500, x2 40 and a second advance of 600, the
        // first advances 500 and the second is placed at -40 and advances 560.
        buffer->record(first).advance = aX + x1;
        buffer->setYAdvance(first, y1 - aY);
        const GlyphAttrs& b = buffer->attrs(second);
        // Copied before the setters below replace them, since the new advances depend on the old
        // placements.
        int32_t bX = b.xPlacement;
        int32_t bY = b.yPlacement;
        int32_t bYAdvance = b.yAdvance;
        buffer->setXPlacement(second, -x2);
        buffer->setYPlacement(second, -y2);
        buffer->record(second).advance -= bX + x2;
        buffer->setYAdvance(second, bYAdvance - (bY + y2));
    } else {
        int32_t aYAdvance = a.yAdvance;
        // The mirror case: the first glyph loses the part before its exit anchor, and the second's
        // advance runs up to its entry anchor. With a first advance of 600, x1 50 and x2 520, the
        // first is placed at -50 and advances 550, and the second advances 520.
        buffer->setXPlacement(first, -x1);
        buffer->setYPlacement(first, -y1);
        buffer->record(first).advance -= aX + x1;
        buffer->setYAdvance(first, y1 - aY + aYAdvance);
        const GlyphAttrs& b = buffer->attrs(second);
        buffer->record(second).advance = b.xPlacement + x2;
        buffer->setYAdvance(second, b.yPlacement + y2);
    }
    // The rightToLeft argument decides just which glyph loses this flag; the geometry above
    // follows the bidi level of the first item.
    if (cursive)
        buffer->record(rightToLeft ? first : second).flags2 &= ~Flag2AdvanceFromMetrics;
    // Items skipped between the two are marked as well, but the first item is not.
    for (int32_t i = first + 1; i <= second; ++i)
        buffer->cluster(i).word1 |= ClusterAttached;
}

namespace {

void attachAnchors(LookupContext& context, int32_t first, uint64_t firstAnchor, int32_t second, uint64_t secondAnchor,
    bool cursive, bool rightToLeft)
{
    TableStream* table = context.table;
    EngineStatus* status = context.status;
    uint32_t firstFormat = table->readU16(status, firstAnchor);
    uint32_t secondFormat = table->readU16(status, secondAnchor);
    // Formats 1 to 3 all begin with format, x and y, which is as far as they are read; contour
    // points and device tables are not used. If a format read failed, its own code is kept.
    if (firstFormat < 1 || firstFormat > 3 || secondFormat < 1 || secondFormat > 3) {
        setFirstError(status, 0x052C1407);
        return;
    }
    int32_t x1 = table->readS16(status, firstAnchor + 2);
    int32_t y1 = table->readS16(status, firstAnchor + 4);
    int32_t x2 = table->readS16(status, secondAnchor + 2);
    int32_t y2 = table->readS16(status, secondAnchor + 4);
    if (*status)
        return;
    attachPositions(context.buffer, first, x1, y1, second, x2, y2, cursive, rightToLeft);
}

// The glyph a pair or cursive lookup works on with the current one: the next that the lookup
// flag does not ignore, once the filter has accepted the two; -1 when there is none.
int32_t pairPartner(LookupContext& context)
{
    int32_t second = nextUnignored(context, context.position, context.end);
    if (second < 0)
        return -1;
    int32_t positions[2] = { context.position, second };
    return askFilter(context, positions, 2) ? second : -1;
}

} // namespace

SubtableResult applySingleAdjustment(LookupContext& context, uint32_t format)
{
    TableStream* table = context.table;
    uint64_t subtable = context.subtable;
    uint32_t valueFormat = table->readU16(context.status, subtable + 4);
    int32_t position = context.position;
    if (!askFilter(context, &position, 1))
        return kNotApplied;
    // Format 1 has one record shared by all covered glyphs, format 2 an array indexed by coverage.
    // With 4-byte records, coverage index 3 is at subtable + 20.
    uint64_t record = format == 1 ? subtable + 6 : subtable + 8 + uint64_t(valueRecordSize(valueFormat)) * context.coverage;
    applyValueRecord(table, context.status, context.buffer, position, record, valueFormat);
    return { true, position + 1, 0 };
}

SubtableResult applyPairAdjustment(LookupContext& context, uint32_t format)
{
    TableStream* table = context.table;
    EngineStatus* status = context.status;
    uint64_t subtable = context.subtable;
    int32_t position = context.position;
    int32_t second = pairPartner(context);
    if (second < 0)
        return kNotApplied;
    uint32_t firstFormat = table->readU16(status, subtable + 4);
    uint32_t secondFormat = table->readU16(status, subtable + 6);
    uint32_t firstSize = valueRecordSize(firstFormat);
    uint32_t secondSize = valueRecordSize(secondFormat);
    uint32_t secondGlyph = uint16_t(context.buffer->glyph(second));
    uint64_t record = 0;
    if (format == 1) {
        uint32_t setOffset = table->readU16(status, subtable + 10 + 2 * uint64_t(context.coverage));
        if (!setOffset)
            return kNotApplied;
        uint64_t set = subtable + setOffset;
        uint32_t count = table->readU16(status, set);
        // Each pair record is the second glyph's id followed by both value records, so formats of
        // 2 and 0 bytes give a stride of 4.
        uint64_t stride = 2 + uint64_t(firstSize) + secondSize;
        // The status test ends the scan at the first failed read instead of running through the
        // rest of the count.
        for (uint32_t i = 0; i < count && !*status; ++i) {
            uint64_t at = set + 2 + stride * i;
            if (table->readU16(status, at) == secondGlyph) {
                record = at + 2;
                break;
            }
        }
        // Zero can mean "not found" because a matching record always lies beyond the subtable's
        // start.
        if (!record)
            return kNotApplied;
    } else {
        uint32_t classDef1 = table->readU16(status, subtable + 8);
        uint32_t classDef2 = table->readU16(status, subtable + 10);
        uint32_t class1Count = table->readU16(status, subtable + 12);
        uint32_t class2Count = table->readU16(status, subtable + 14);
        // With no class table, the glyph falls in class 0, which is a valid row or column of the
        // matrix.
        uint32_t class1 = classDef1 ? classOf(table, status, uint16_t(context.buffer->glyph(position)), uint32_t(subtable + classDef1)) : 0;
        uint32_t class2 = classDef2 ? classOf(table, status, secondGlyph, uint32_t(subtable + classDef2)) : 0;
        // Classes past the matrix have no record.
        if (class1 >= class1Count || class2 >= class2Count || *status)
            return kNotApplied;
        // The matrix is stored row by row by first class. With 2-byte records, 5 second classes,
        // class1 2 and class2 3, the index is 13 and the record is at subtable + 42.
        record = subtable + 16 + (uint64_t(firstSize) + secondSize) * (uint64_t(class1) * class2Count + class2);
    }
    if (firstFormat)
        applyValueRecord(table, status, context.buffer, position, record, firstFormat);
    if (secondFormat)
        applyValueRecord(table, status, context.buffer, second, record + firstSize, secondFormat);
    // If the second glyph has no value record of its own, the walk resumes on it, so it can be the
    // first of the next pair. Otherwise it is passed over.
    return { true, secondFormat ? second + 1 : second, 0 };
}

SubtableResult applyCursiveAttachment(LookupContext& context)
{
    TableStream* table = context.table;
    EngineStatus* status = context.status;
    uint64_t subtable = context.subtable;
    int32_t position = context.position;
    int32_t next = pairPartner(context);
    if (next < 0)
        return kNotApplied;
    uint32_t coverage = subtable + table->readU16(status, subtable + 2);
    uint32_t nextIndex = coverageIndex(table, status, uint16_t(context.buffer->glyph(next)), coverage);
    if (nextIndex == 0xFFFF)
        return kNotApplied;
    // Each covered glyph has an entry and an exit offset, 4 bytes together: index 2 has its entry
    // at 14 and its exit at 16. The current glyph's exit joins the next one's entry, and a zero
    // offset on either side means no join.
    uint32_t exitAnchor = table->readU16(status, subtable + 8 + 4 * uint64_t(context.coverage));
    uint32_t entryAnchor = table->readU16(status, subtable + 6 + 4 * uint64_t(nextIndex));
    if (exitAnchor && entryAnchor)
        attachAnchors(context, position, subtable + exitAnchor, next, subtable + entryAnchor, true, context.lookupFlag & 1);
    // Reported as not applied: the walk goes on with the next glyph, which may chain further.
    return kNotApplied;
}

SubtableResult applyMarkAttachment(LookupContext& context, uint32_t gposType)
{
    // 1 mark-to-base, 2 mark-to-ligature, 3 mark-to-mark (GPOS lookup types 4, 5 and 6).
    uint32_t lookupType = gposType - 3;
    TableStream* table = context.table;
    EngineStatus* status = context.status;
    GlyphBuffer* buffer = context.buffer;
    uint64_t subtable = context.subtable;
    int32_t position = context.position;

    int32_t base = -1;
    // Looks back for the nearest glyph that is not ignored, no further than the backtrack limit.
    // Mark-to-base and mark-to-ligature also step over marks, which needs GDEF classes;
    // mark-to-mark takes what it finds and leaves the decision to the coverage test.
    for (int32_t p = position - 1; p >= context.backtrackLimit && p >= 0; --p) {
        if (ignoresGlyph(context, p))
            continue;
        if (lookupType != 3 && context.gdef && glyphClass(context, uint16_t(buffer->glyph(p))) == GlyphClassMark)
            continue;
        base = p;
        break;
    }
    if (base < 0)
        return kNotApplied;
    uint32_t baseCoverage = subtable + table->readU16(status, subtable + 4);
    uint32_t baseIndex = coverageIndex(table, status, uint16_t(buffer->glyph(base)), baseCoverage);
    if (baseIndex == 0xFFFF)
        return kNotApplied;
    int32_t positions[2] = { base, position };
    if (!askFilter(context, positions, 2))
        return kNotApplied;
    // Two marks are stacked just when they belong to the same ligature component.
    if (lookupType == 3 && buffer->attrs(base).componentIndex != buffer->attrs(position).componentIndex)
        return kNotApplied;
    uint32_t classCount = table->readU16(status, subtable + 6);
    uint64_t markArray = subtable + table->readU16(status, subtable + 8);
    uint64_t baseArray = subtable + table->readU16(status, subtable + 10);
    // Mark records of 4 bytes, class then anchor offset, follow a 2-byte count: coverage index 3
    // has its class at 14 and its anchor at 16.
    uint32_t markClass = table->readU16(status, markArray + 2 + 4 * uint64_t(context.coverage));
    uint32_t markAnchor = table->readU16(status, markArray + 4 + 4 * uint64_t(context.coverage));
    // A class outside the anchor matrix has no anchor.
    if (markClass >= classCount || *status)
        return kNotApplied;
    uint64_t anchorTable = baseArray;
    uint32_t baseAnchor;
    if (lookupType == 2) {
        uint32_t attachOffset = table->readU16(status, baseArray + 2 + 2 * uint64_t(baseIndex));
        if (!attachOffset)
            return kNotApplied;
        anchorTable = baseArray + attachOffset;
        uint32_t component = buffer->attrs(position).componentIndex;
        uint32_t componentCount = table->readU16(status, anchorTable);
        // A component past the ligature's count uses the last one: component 3 of 2 becomes index
        // 1.
        if (component >= componentCount)
            component = componentCount ? componentCount - 1 : 0;
        // Rows are components and columns mark classes. With 3 classes, component 1 and class 2
        // give index 5, at byte 12 of the attach table.
        baseAnchor = table->readU16(status, anchorTable + 2 + 2 * (uint64_t(component) * classCount + markClass));
    } else {
        baseAnchor = table->readU16(status, baseArray + 2 + 2 * (uint64_t(baseIndex) * classCount + markClass));
    }
    // Base anchors are relative to anchorTable, which for a ligature is its own attach table. A
    // missing anchor on either side moves nothing, yet the lookup still counts as applied.
    if (baseAnchor && markAnchor)
        attachAnchors(context, base, anchorTable + baseAnchor, position, markArray + markAnchor, false, false);
    return { true, position + 1, 0 };
}

} // namespace fontengine
