/*
 * Turns a script, language and list of feature tags into an ordered list of lookups and runs them
 * over a glyph buffer. The path is featureSelectionCreate, which gathers the features of one
 * language system, then lookupListCreate, which merges the requested ones into lookup order, then
 * applyLookups. Both intermediate objects last for one request and are freed by it, while glyph
 * classes and lookup digests are built on first use and stay with the font until layoutCacheFree.
 * The remaining functions answer single questions from the GDEF, BASE, GSUB and GPOS tables.
 * Errors travel in an EngineStatus, which also ends the table-walking loops early.
 */
#include "text/fonts/engine/OpenTypeLayout.h"

#include "text/fonts/engine/NameTable.h"
#include "text/fonts/layout/GlyphBuffer.h"

namespace fontengine {

// Returns an offset relative to the script list, or 0 if nothing matches. An exact match wins even
// when it comes after the default script, so the default is only remembered until the loop ends.
uint32_t findScript(TableStream* table, EngineStatus* status, uint32_t scriptListOffset, uint32_t scriptTag, bool defaultFallback)
{
    uint32_t count = table->readU16(status, scriptListOffset);
    uint32_t defaultOffset = 0;
    for (uint32_t i = 0; i < count && !*status; ++i) {
        // Records are 6 bytes after a 2-byte count, so record 2 starts 14 bytes into the list.
        uint64_t record = uint64_t(scriptListOffset) + 2 + 6 * i;
        uint32_t tag = table->readU32(status, record);
        uint32_t offset = table->readU16(status, record + 4);
        if (tag == scriptTag)
            return offset;
        if (tag == TagDFLT && !defaultOffset)
            defaultOffset = offset;
    }
    return defaultFallback ? defaultOffset : 0;
}

// Returns the first feature with the tag. A font may list several under one tag, one per language
// system, and this search does not tell them apart.
int32_t findFeature(TableStream* table, EngineStatus* status, uint32_t featureListOffset, uint32_t featureTag)
{
    uint32_t count = table->readU16(status, featureListOffset);
    for (uint32_t i = 0; i < count && !*status; ++i) {
        if (table->readU32(status, uint64_t(featureListOffset) + 2 + 6 * i) == featureTag)
            return int32_t(i);
    }
    return -1;
}

namespace {

// Stable insertion sort: the arrays are short and mostly in order already.
template<typename T, typename Less>
void insertionSort(T* values, uint32_t count, Less less)
{
    for (uint32_t i = 1; i < count; ++i) {
        T value = values[i];
        uint32_t j = i;
        // The comparison is strict, so equal elements never pass each other and the sort stays
        // stable.
        for (; j > 0 && less(value, values[j - 1]); --j)
            values[j] = values[j - 1];
        values[j] = value;
    }
}

// Reads the lookup indices of the feature at index into the entry; an index past the list
// leaves the entry empty.
bool readFeatureEntry(EngineAllocator* allocator, EngineStatus* status, TableStream* table, uint32_t featureList,
    uint32_t featureCount, uint32_t index, FeatureEntry* entry)
{
    *entry = {};
    // Only a failed allocation returns false; an empty or unreadable feature still counts as an
    // entry.
    if (index >= featureCount)
        return true;
    uint64_t record = uint64_t(featureList) + 2 + 6 * index;
    entry->tag = table->readU32(status, record);
    uint32_t featureOffset = table->readU16(status, record + 4);
    if (!featureOffset)
        return true;
    uint64_t feature = uint64_t(featureList) + featureOffset;
    uint32_t lookupCount = table->readU16(status, feature + 2);
    if (!lookupCount || *status)
        return true;
    // A count the table cannot hold is cut to what it can before it sizes the array.
    uint64_t room = table->length() > feature + 4 ? (table->length() - feature - 4) / 2 : 0;
    // With a table of 100 bytes and the feature at 80, room is (100 - 80 - 4) / 2 = 8, so a
    // claimed count of 500 becomes 8.
    if (lookupCount > room)
        lookupCount = uint32_t(room);
    if (!lookupCount)
        return true;
    entry->lookupIndices = engineAllocArray<uint16_t>(allocator, lookupCount);
    if (!entry->lookupIndices) {
        setFirstError(status, 0x009A1401);
        return false;
    }
    entry->lookupCount = uint16_t(lookupCount);
    for (uint32_t i = 0; i < lookupCount; ++i)
        entry->lookupIndices[i] = uint16_t(table->readU16(status, feature + 4 + 2 * i));
    // lookupListCreate skips its own sort when a single feature contributes, so it depends on this
    // order.
    insertionSort(entry->lookupIndices, lookupCount, [](uint16_t a, uint16_t b) { return a < b; });
    return true;
}

} // namespace

// Returns null only for a missing argument or when the selection itself cannot be allocated. Later
// failures return a partly filled selection with status set, so the caller must check status and
// still free the result.
FeatureSelection* featureSelectionCreate(EngineAllocator* allocator, EngineStatus* status, TableStream* table,
    uint32_t scriptTag, uint32_t languageTag, bool vertical)
{
    if (!allocator || !table) {
        setFirstError(status, 0x016D1403);
        return nullptr;
    }
    auto* selection = engineNew<FeatureSelection>(allocator);
    if (!selection) {
        setFirstError(status, 0x01741401);
        return nullptr;
    }
    *selection = { 0, scriptTag, languageTag, 0, nullptr, allocator };
    uint32_t scriptList = table->readU16(status, 4);
    uint32_t featureList = table->readU16(status, 6);
    selection->lookupListOffset = table->readU16(status, 8);
    uint32_t featureCount = table->readU16(status, featureList);

    // Falls back to the default script when the requested one is absent.
    uint32_t script = findScript(table, status, scriptList, scriptTag, true);
    uint32_t langSysCount = 0;
    uint64_t langSys = 0;
    if (script) {
        uint64_t scriptTable = uint64_t(scriptList) + script;
        // Starts from the script's default language system; a matching language record replaces
        // it, and an unknown language keeps it.
        uint32_t langSysOffset = table->readU16(status, scriptTable);
        if (languageTag != TagDflt) {
            uint32_t records = table->readU16(status, scriptTable + 2);
            for (uint32_t i = 0; i < records && !*status; ++i) {
                if (table->readU32(status, scriptTable + 4 + 6 * i) == languageTag) {
                    langSysOffset = table->readU16(status, scriptTable + 8 + 6 * i);
                    break;
                }
            }
        }
        if (langSysOffset) {
            langSys = scriptTable + langSysOffset;
            // The feature count is 4 bytes into the language system and the feature indices follow
            // at 6.
            langSysCount = table->readU16(status, langSys + 4);
        }
    }
    if (*status)
        return selection;

    bool hasVert = false;
    if (langSysCount) {
        selection->features = engineAllocArray<FeatureEntry>(allocator, langSysCount);
        if (!selection->features) {
            setFirstError(status, 0x01211401);
            return selection;
        }
        for (uint32_t i = 0; i < langSysCount && !*status; ++i) {
            uint32_t index = table->readU16(status, langSys + 6 + 2 * i);
            if (!readFeatureEntry(allocator, status, table, featureList, featureCount, index, &selection->features[i]))
                break;
            // Grows one entry at a time, so that after a failure featureSelectionFree visits only
            // entries that were filled in.
            selection->featureCount = uint16_t(i + 1);
            hasVert |= selection->features[i].tag == TagVert;
        }
    }
    if (!vertical || hasVert || *status)
        return selection;
    // A vertical run applies the font's 'vert' feature even when its language system omits it.
    int32_t vertIndex = findFeature(table, status, featureList, TagVert);
    if (vertIndex < 0)
        return selection;
    if (selection->featureCount == 0xFFFF) {
        setFirstError(status, 0x01511407);
        return selection;
    }
    // The array may still be null here, when the language system lists no features.
    auto* grown = static_cast<FeatureEntry*>(allocator->realloc(allocator, selection->features,
        sizeof(FeatureEntry) * (selection->featureCount + 1u)));
    if (!grown) {
        setFirstError(status, 0x01581401);
        return selection;
    }
    // Stored at once because the old pointer is no longer valid, whether or not reading the new
    // entry succeeds.
    selection->features = grown;
    if (readFeatureEntry(allocator, status, table, featureList, featureCount, uint32_t(vertIndex), &grown[selection->featureCount]))
        ++selection->featureCount;
    return selection;
}

void featureSelectionFree(FeatureSelection* selection)
{
    if (!selection)
        return;
    EngineAllocator* allocator = selection->allocator;
    for (uint32_t i = 0; i < selection->featureCount; ++i)
        engineFree(allocator, selection->features[i].lookupIndices);
    engineFree(allocator, selection->features);
    engineDelete(allocator, selection);
}

// Works in two passes: the first counts the lookups to size the pair array, the second fills it.
// Both must choose the same entries, the first with each tag, or the second would write past the
// array. An empty list, not null, is the result when nothing matches.
LookupList* lookupListCreate(EngineAllocator* allocator, EngineStatus* status, TableStream* table,
    const FeatureSelection* selection, const uint32_t* featureTags, uint32_t tagCount)
{
    if (!allocator || !selection) {
        setFirstError(status, 0x01B01403);
        return nullptr;
    }
    auto* list = engineNew<LookupList>(allocator);
    if (!list) {
        setFirstError(status, 0x01B71401);
        return nullptr;
    }
    *list = { 0, nullptr, nullptr, nullptr, allocator };
    struct Pair {
        uint32_t lookup;
        // The position in featureTags, not in the selection. Zero tags are skipped but still take
        // up a position, so the caller can map a lookup back to its own array.
        uint32_t feature;
    };
    uint32_t total = 0;
    for (uint32_t j = 0; j < tagCount; ++j) {
        if (!featureTags[j])
            continue;
        for (uint32_t f = 0; f < selection->featureCount; ++f) {
            if (selection->features[f].tag == featureTags[j]) {
                total += selection->features[f].lookupCount;
                break;
            }
        }
    }
    if (!total)
        return list;
    Pair* pairs = engineAllocArray<Pair>(allocator, total);
    if (!pairs) {
        setFirstError(status, 0x01DD1401);
        lookupListFree(list);
        return nullptr;
    }
    uint32_t count = 0;
    uint32_t contributing = 0;
    for (uint32_t j = 0; j < tagCount; ++j) {
        if (!featureTags[j])
            continue;
        for (uint32_t f = 0; f < selection->featureCount; ++f) {
            const FeatureEntry& entry = selection->features[f];
            if (entry.tag != featureTags[j])
                continue;
            if (entry.lookupCount)
                ++contributing;
            for (uint32_t k = 0; k < entry.lookupCount; ++k)
                pairs[count++] = { entry.lookupIndices[k], j };
            break;
        }
    }
    // Stable: lookups brought in by several features keep the order of those features.
    if (contributing > 1)
        insertionSort(pairs, count, [](const Pair& a, const Pair& b) { return a.lookup < b.lookup; });
    list->lookupOffsets = engineAllocArray<uint32_t>(allocator, count);
    list->featurePositions = engineAllocArray<uint32_t>(allocator, count);
    list->lookupIndices = engineAllocArray<uint16_t>(allocator, count);
    if (!list->lookupOffsets || !list->featurePositions || !list->lookupIndices) {
        setFirstError(status, 0x01FD1401);
        engineFree(allocator, pairs);
        lookupListFree(list);
        return nullptr;
    }
    for (uint32_t k = 0; k < count; ++k) {
        // A failed read here sets status but does not discard the list, so callers must test
        // status before using the offsets.
        uint32_t offset = table->readU16(status, uint64_t(selection->lookupListOffset) + 2 + 2 * pairs[k].lookup);
        list->lookupOffsets[k] = selection->lookupListOffset + offset;
        list->featurePositions[k] = pairs[k].feature;
        list->lookupIndices[k] = uint16_t(pairs[k].lookup);
    }
    list->count = count;
    engineFree(allocator, pairs);
    return list;
}

void lookupListFree(LookupList* list)
{
    if (!list)
        return;
    EngineAllocator* allocator = list->allocator;
    engineFree(allocator, list->lookupOffsets);
    engineFree(allocator, list->featurePositions);
    engineFree(allocator, list->lookupIndices);
    engineDelete(allocator, list);
}

int32_t lookupListHasLookups(EngineAllocator* allocator, EngineStatus* status, const LookupList* list)
{
    if (!allocator || !list) {
        setFirstError(status, 0x02231403);
        return 0;
    }
    return list->count ? 1 : 0;
}

// Returns the glyph's position within the coverage table, or 0xFFFF if it is not covered. Callers
// use the position to index arrays that run parallel to the coverage.
uint32_t coverageIndex(TableStream* table, EngineStatus* status, uint32_t glyph, uint32_t coverageOffset)
{
    uint32_t format = table->readU16(status, coverageOffset);
    uint32_t count = table->readU16(status, uint64_t(coverageOffset) + 2);
    uint64_t base = uint64_t(coverageOffset) + 4;
    if (format == 1) {
        uint32_t low = 0;
        uint32_t high = count;
        while (low < high && !*status) {
            uint32_t middle = (low + high) / 2;
            // Format 1 is a sorted glyph array, so the slot where the glyph is found is the
            // coverage index.
            uint32_t value = table->readU16(status, base + 2 * middle);
            if (value == glyph)
                return middle;
            if (value < glyph)
                low = middle + 1;
            else
                high = middle;
        }
        return 0xFFFF;
    }
    if (format == 2) {
        uint32_t low = 0;
        uint32_t high = count;
        while (low < high && !*status) {
            uint32_t middle = (low + high) / 2;
            // Format 2 holds sorted ranges, each with the index of its first glyph: in a range 20
            // to 30 that starts at index 5, glyph 23 gets 5 + 23 - 20 = 8.
            uint64_t range = base + 6 * middle;
            uint32_t first = table->readU16(status, range);
            uint32_t last = table->readU16(status, range + 2);
            if (glyph < first)
                high = middle;
            else if (glyph > last)
                low = middle + 1;
            else
                return (table->readU16(status, range + 4) + glyph - first) & 0xFFFF;
        }
        return 0xFFFF;
    }
    setFirstError(status, 0x02951404);
    return 0xFFFF;
}

// Glyphs the table does not list belong to class 0, so 0 is an ordinary answer and also the one
// returned on failure.
uint32_t classOf(TableStream* table, EngineStatus* status, uint32_t glyph, uint32_t classDefOffset)
{
    uint32_t format = table->readU16(status, classDefOffset);
    if (format == 1) {
        uint32_t first = table->readU16(status, uint64_t(classDefOffset) + 2);
        uint32_t count = table->readU16(status, uint64_t(classDefOffset) + 4);
        // The first test guarantees that the subtraction cannot wrap. With first 10 and count 4,
        // glyph 12 reads at 6 + 2 * 2 = 10 and glyph 14 is outside.
        if (glyph < first || glyph - first >= count)
            return 0;
        return table->readU16(status, uint64_t(classDefOffset) + 6 + 2 * (glyph - first));
    }
    if (format == 2) {
        uint32_t low = 0;
        uint32_t high = table->readU16(status, uint64_t(classDefOffset) + 2);
        while (low < high && !*status) {
            uint32_t middle = (low + high) / 2;
            uint64_t range = uint64_t(classDefOffset) + 4 + 6 * middle;
            uint32_t first = table->readU16(status, range);
            uint32_t last = table->readU16(status, range + 2);
            if (glyph < first)
                high = middle;
            else if (glyph > last)
                low = middle + 1;
            else
                return table->readU16(status, range + 4);
        }
        return 0;
    }
    setFirstError(status, 0x02C81404);
    return 0;
}

// Keeps only the first range of a format 2 class definition. Null is a normal result when there is
// no GDEF or its class definition is absent, empty or in another format.
GdefSummary* gdefSummaryCreate(EngineAllocator* allocator, EngineStatus* status, TableStream* gdef)
{
    if (!gdef)
        return nullptr;
    // Probing uses its own status, so an unreadable GDEF does not fail the request that asked for
    // the summary.
    EngineStatus local = 0;
    uint32_t classDef = gdef->readU16(&local, 4);
    if (!classDef || local || gdef->readU16(&local, classDef) != 2 || !gdef->readU16(&local, uint64_t(classDef) + 2) || local)
        return nullptr;
    auto* summary = engineNew<GdefSummary>(allocator);
    if (!summary) {
        setFirstError(status, 0x02E51401);
        return nullptr;
    }
    summary->allocator = allocator;
    summary->startGlyph = uint16_t(gdef->readU16(status, uint64_t(classDef) + 4));
    summary->endGlyph = uint16_t(gdef->readU16(status, uint64_t(classDef) + 6));
    summary->glyphClass = uint16_t(gdef->readU16(status, uint64_t(classDef) + 8));
    return summary;
}

void gdefSummaryFree(GdefSummary* summary)
{
    if (summary)
        engineDelete(summary->allocator, summary);
}

// Returns 1 when a coordinate record was found and 0 when the font has none for this script and
// baseline. An unknown record format also gives 1, with value 0 and an error in status, so the
// return value alone does not prove success.
int32_t baseCoordinate(EngineAllocator*, EngineStatus* status, TableStream* base, uint32_t scriptTag,
    uint32_t baselineTag, int32_t axis, int32_t* value)
{
    *value = 0;
    if (!base) {
        setFirstError(status, 0x001A0403);
        return 0;
    }
    if (base->readU16(status, 0) != 1) {
        setFirstError(status, 0x00210407);
        return 0;
    }
    // An axis of 0 selects the horizontal table; any other value selects the vertical one.
    uint32_t axisOffset = base->readU16(status, axis ? 6 : 4);
    if (!axisOffset || *status)
        return 0;
    uint32_t tagList = base->readU16(status, axisOffset);
    if (!tagList)
        return 0;
    uint64_t tags = uint64_t(axisOffset) + tagList;
    uint32_t tagCount = base->readU16(status, tags);
    // The count itself stands for "not found", since no valid index can equal it.
    uint32_t tagIndex = tagCount;
    for (uint32_t i = 0; i < tagCount && !*status; ++i) {
        if (base->readU32(status, tags + 2 + 4 * i) == baselineTag) {
            tagIndex = i;
            break;
        }
    }
    if (tagIndex == tagCount || *status)
        return 0;
    uint64_t scriptList = uint64_t(axisOffset) + base->readU16(status, uint64_t(axisOffset) + 2);
    uint32_t scriptCount = base->readU16(status, scriptList);
    uint32_t scriptOffset = 0;
    for (uint32_t i = 0; i < scriptCount && !*status; ++i) {
        uint32_t tag = base->readU32(status, scriptList + 2 + 6 * i);
        uint32_t offset = base->readU16(status, scriptList + 6 + 6 * i);
        // A request for the default script takes the first record, whatever its tag.
        if (scriptTag == TagDFLT || tag == scriptTag) {
            scriptOffset = offset;
            break;
        }
        // The default script is only a fallback, so the loop keeps looking for an exact match.
        if (tag == TagDFLT)
            scriptOffset = offset;
    }
    if (!scriptOffset || *status)
        return 0;
    uint64_t script = scriptList + scriptOffset;
    uint32_t valuesOffset = base->readU16(status, script);
    if (!valuesOffset)
        return 0;
    uint64_t values = script + valuesOffset;
    // Coordinates stand in the same order as the baseline tags, so the tag's index picks the
    // offset: index 2 reads at values + 8.
    uint32_t coordOffset = base->readU16(status, values + 4 + 2 * tagIndex);
    if (!coordOffset) {
        setFirstError(status, 0x00810407);
        return 0;
    }
    // Formats 1 to 3 all keep the coordinate right after the format number, so one read serves
    // them all and the extra data of formats 2 and 3 is not used.
    uint32_t format = base->readU16(status, values + coordOffset);
    if (format < 1 || format > 3) {
        setFirstError(status, 0x004F0407);
        return 1;
    }
    *value = base->readS16(status, values + coordOffset + 2);
    return 1;
}

// Marks the range in three 64-bit masks, each taking six bits of the glyph id at its own shift.
// Different glyphs can share a bit, so a digest can rule a glyph out but cannot prove it is
// present.
void GlyphDigest::addRange(uint32_t first, uint32_t last)
{
    for (int k = 0; k < 3; ++k) {
        uint32_t low = first >> shifts[k];
        uint32_t high = last >> shifts[k];
        // A span of 64 or more values touches every bit, so the mask is filled directly, which
        // also bounds the loop below.
        if (high - low >= 63) {
            masks[k] = ~uint64_t(0);
            continue;
        }
        // Bits wrap at 64: with a shift of 0, glyphs 60 to 66 set bits 60 to 63 and 0 to 2.
        for (uint32_t v = low; v <= high; ++v)
            masks[k] |= uint64_t(1) << (v & 63);
    }
}

namespace {

// Stands in whenever a digest cannot be computed. With every bit set it rules out no glyph, so the
// cost is speed and not correctness.
constexpr GlyphDigest kEverything { { ~uint64_t(0), ~uint64_t(0), ~uint64_t(0) } };

// Adds the glyphs of a coverage table; a table too long to walk cheaply lets everything in.
bool addCoverage(TableStream* table, EngineStatus* status, uint64_t coverage, GlyphDigest& digest)
{
    uint32_t format = table->readU16(status, coverage);
    uint32_t count = table->readU16(status, coverage + 2);
    // False tells computeDigest to give up on the whole lookup; a digest that left out some glyphs
    // would wrongly exclude them.
    if (*status || count > 4096 || (format != 1 && format != 2))
        return false;
    for (uint32_t i = 0; i < count && !*status; ++i) {
        if (format == 1)
            digest.add(table->readU16(status, coverage + 4 + 2 * uint64_t(i)));
        else
            digest.addRange(table->readU16(status, coverage + 4 + 6 * uint64_t(i)), table->readU16(status, coverage + 6 + 6 * uint64_t(i)));
    }
    return !*status;
}

// Unites the coverage tables of all subtables in a lookup, so the digest admits each glyph at
// which the lookup could begin to match. Uses its own status, and any read error yields
// kEverything.
GlyphDigest computeDigest(TableStream* table, bool substitution, uint32_t lookupIndex)
{
    EngineStatus status = 0;
    GlyphDigest digest {};
    uint32_t lookupList = table->readU16(&status, 8);
    uint64_t lookup = uint64_t(lookupList) + table->readU16(&status, uint64_t(lookupList) + 2 + 2 * uint64_t(lookupIndex));
    uint32_t lookupType = table->readU16(&status, lookup);
    uint32_t subtableCount = table->readU16(&status, lookup + 4);
    for (uint32_t s = 0; s < subtableCount && !status; ++s) {
        uint32_t offset = table->readU16(&status, lookup + 6 + 2 * uint64_t(s));
        if (!offset)
            continue;
        uint64_t subtable = lookup + offset;
        uint32_t type = lookupType;
        // Extension subtables, type 7 in GSUB and 9 in GPOS, hold the real type and a 32-bit
        // offset counted from the extension subtable itself. Both must be resolved before the
        // format is read.
        if (type == (substitution ? 7u : 9u)) {
            type = table->readU16(&status, subtable + 2);
            subtable += table->readU32(&status, subtable + 4);
        }
        uint32_t format = table->readU16(&status, subtable);
        bool contextual = substitution ? (type == 5 || type == 6) : (type == 7 || type == 8);
        bool chaining = substitution ? type == 6 : type == 8;
        uint64_t coverage;
        if (contextual && format == 3) {
            // Contextual format 3 has one coverage table per position instead of one at offset 2.
            // Only the first input position matters, because matching starts there. The chaining
            // form puts the backtrack array in front: with 2 backtrack glyphs the first input
            // offset is at 6 + 2 * 2 = 10.
            uint64_t firstInput = chaining ? subtable + 6 + 2 * uint64_t(table->readU16(&status, subtable + 2)) : subtable + 6;
            coverage = subtable + table->readU16(&status, firstInput);
        } else {
            coverage = subtable + table->readU16(&status, subtable + 2);
        }
        if (!addCoverage(table, &status, coverage, digest))
            return kEverything;
    }
    return status ? kEverything : digest;
}

} // namespace

namespace {

// Creates the cache on first use and may return null if allocation fails. The fields are not set
// here, so callers rely on engineAllocArray returning zeroed memory.
LayoutCache* layoutCache(SfntFont* font)
{
    if (!font->layoutCache)
        font->layoutCache = engineAllocArray<LayoutCache>(font->allocator, 1);
    return font->layoutCache;
}

} // namespace

// Expands the GDEF class definition into one byte per glyph, so a class can be had by plain
// indexing. The font owns the array, which lives until layoutCacheFree. Null means the classes are
// not available in this form.
const uint8_t* gdefGlyphClasses(SfntFont* font)
{
    LayoutCache* cache = font->gdefStream ? layoutCache(font) : nullptr;
    if (!cache)
        return nullptr;
    if (cache->glyphClassesTried)
        return cache->glyphClasses;
    // Set before the work starts, so a failed attempt is remembered and not repeated on later
    // calls.
    cache->glyphClassesTried = true;
    TableStream* gdef = font->gdefStream;
    EngineStatus status = 0;
    uint32_t classDef = gdef->readU16(&status, 4);
    if (!classDef || status)
        return nullptr;
    // The size covers every 16-bit glyph id, so ranges read from the table cannot index outside
    // it. Glyphs not listed keep the zero they were allocated with, which is class 0.
    uint8_t* classes = engineAllocArray<uint8_t>(font->allocator, 65536);
    if (!classes)
        return nullptr;
    uint32_t format = gdef->readU16(&status, classDef);
    if (format == 1) {
        uint32_t first = gdef->readU16(&status, uint64_t(classDef) + 2);
        uint32_t count = gdef->readU16(&status, uint64_t(classDef) + 4);
        for (uint32_t i = 0; i < count && first + i < 65536 && !status; ++i)
            classes[first + i] = uint8_t(std::min<uint32_t>(gdef->readU16(&status, uint64_t(classDef) + 6 + 2 * uint64_t(i)), 255));
    } else if (format == 2) {
        uint32_t count = gdef->readU16(&status, uint64_t(classDef) + 2);
        for (uint32_t i = 0; i < count && !status; ++i) {
            uint64_t range = uint64_t(classDef) + 4 + 6 * uint64_t(i);
            uint32_t start = gdef->readU16(&status, range);
            uint32_t end = gdef->readU16(&status, range + 2);
            // Capped so that a large class does not wrap when narrowed: 300 becomes 255, not 44.
            uint8_t value = uint8_t(std::min<uint32_t>(gdef->readU16(&status, range + 4), 255));
            // The counter is 32 bits wide so that a range ending at 65535 can finish; a 16-bit one
            // would wrap to 0 and loop forever.
            for (uint32_t g = start; g <= end; ++g)
                classes[g] = value;
        }
    } else {
        // Only marks failure, so that an unknown format takes the same cleanup path as a read
        // error.
        status = 1;
    }
    // A class definition the cache cannot hold faithfully is left to the table readers.
    if (status) {
        engineFree(font->allocator, classes);
        return nullptr;
    }
    cache->glyphClasses = classes;
    return classes;
}

// Returns the cached digest of one lookup and computes it on the first request. The pointer
// belongs to the font's cache and lives until layoutCacheFree. Null means there is no digest to
// test against, not that the lookup covers nothing.
const GlyphDigest* lookupDigest(SfntFont* font, bool substitution, uint32_t lookupIndex)
{
    TableStream* table = substitution ? font->gsubStream : font->gposStream;
    if (!table)
        return nullptr;
    EngineAllocator* allocator = font->allocator;
    LayoutCache* cache = layoutCache(font);
    if (!cache)
        return nullptr;
    int which = substitution ? 0 : 1;
    if (!cache->digests[which]) {
        EngineStatus status = 0;
        uint32_t count = table->readU16(&status, uint64_t(table->readU16(&status, 8)));
        if (status || !count)
            return nullptr;
        cache->digests[which] = engineAllocArray<GlyphDigest>(allocator, count);
        cache->ready[which] = engineAllocArray<uint8_t>(allocator, count);
        // The two arrays are kept or dropped together, so a non-null digests pointer implies that
        // ready can be used and that lookupCount was set.
        if (!cache->digests[which] || !cache->ready[which]) {
            engineFree(allocator, cache->digests[which]);
            engineFree(allocator, cache->ready[which]);
            cache->digests[which] = nullptr;
            cache->ready[which] = nullptr;
            return nullptr;
        }
        cache->lookupCount[which] = count;
    }
    if (lookupIndex >= cache->lookupCount[which])
        return nullptr;
    // A separate flag is needed because an all-zero digest is a valid result for a lookup without
    // covered glyphs.
    if (!cache->ready[which][lookupIndex]) {
        cache->digests[which][lookupIndex] = computeDigest(table, substitution, lookupIndex);
        cache->ready[which][lookupIndex] = 1;
    }
    return &cache->digests[which][lookupIndex];
}

// Ends the life of every pointer handed out by gdefGlyphClasses and lookupDigest. Clearing the
// font's pointer allows a second call, and lets a later query build the cache anew.
void layoutCacheFree(SfntFont* font)
{
    LayoutCache* cache = font->layoutCache;
    if (!cache)
        return;
    for (int which = 0; which < 2; ++which) {
        engineFree(font->allocator, cache->digests[which]);
        engineFree(font->allocator, cache->ready[which]);
    }
    engineFree(font->allocator, cache->glyphClasses);
    engineFree(font->allocator, cache);
    font->layoutCache = nullptr;
}

// Passes no default fallback, so a font that offers just the default script does not count as
// having the requested one.
bool sfntHasScript(EngineStatus* status, SfntFont* font, bool substitution, uint32_t scriptTag)
{
    TableStream* table = substitution ? font->gsubStream : font->gposStream;
    if (!table)
        return false;
    uint32_t scriptList = table->readU16(status, 4);
    return findScript(table, status, scriptList, scriptTag, false) != 0;
}

namespace {

// Decides whether featureSelectionCreate may add a 'vert' feature that the language system leaves
// out. That takes a GSUB request naming 'vert' and a font with glyphLocations set.
bool isVerticalRequest(SfntFont* font, uint32_t tableTag, const uint32_t* featureTags, uint32_t count)
{
    if (tableTag != TagGSUB || !count || !font->glyphLocations)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (featureTags[i] == TagVert)
            return true;
    }
    return false;
}

} // namespace

// Builds the same selection and list as sfntApplyFeatures and then discards them, so the answer
// agrees with what that call would find to run.
bool sfntHasFeatureLookups(SfntFont* font, EngineStatus* status, uint32_t tableTag, uint32_t scriptTag,
    uint32_t languageTag, const uint32_t* featureTags, uint32_t count)
{
    if ((tableTag != TagGSUB && tableTag != TagGPOS) || !count) {
        setFirstError(status, 0x03790603);
        return false;
    }
    TableStream* table = tableTag == TagGSUB ? font->gsubStream : font->gposStream;
    if (!table)
        return false;
    EngineAllocator* allocator = font->allocator;
    FeatureSelection* selection = featureSelectionCreate(allocator, status, table, scriptTag, languageTag,
        isVerticalRequest(font, tableTag, featureTags, count));
    // The list copies what it needs from the selection, and both free functions accept null, so
    // cleanup is the same on every path.
    LookupList* list = selection ? lookupListCreate(allocator, status, table, selection, featureTags, count) : nullptr;
    bool found = list && list->count;
    lookupListFree(list);
    featureSelectionFree(selection);
    return found;
}

// Any tag other than GSUB is treated as GPOS. If nothing can be applied, end is returned
// unchanged; otherwise the result is whatever applyLookups reports. Errors are collected locally
// and passed on through the buffer's status.
int32_t sfntApplyFeatures(SfntFont* font, uint32_t tableTag, uint32_t scriptTag, uint32_t languageTag,
    const uint32_t* featureTags, uint32_t count, GlyphBuffer* buffer, int32_t backtrackLimit, int32_t lookaheadLimit,
    int32_t start, int32_t end, LookupFilter* filter)
{
    bool substitution = tableTag == TagGSUB;
    TableStream* table = substitution ? font->gsubStream : font->gposStream;
    if (!table)
        return end;
    // Temporary objects come from the buffer's allocator, not the font's, and each is freed before
    // returning.
    EngineAllocator* allocator = buffer->allocator();
    EngineStatus status = 0;
    FeatureSelection* selection = featureSelectionCreate(allocator, &status, table, scriptTag, languageTag,
        isVerticalRequest(font, tableTag, featureTags, count));
    LookupList* list = selection && !status ? lookupListCreate(allocator, &status, table, selection, featureTags, count) : nullptr;
    int32_t result = end;
    if (list && list->count && !status) {
        GdefSummary* summary = gdefSummaryCreate(allocator, &status, font->gdefStream);
        // The name check is passed on for substitution only, and it receives the font as its
        // argument.
        result = applyLookups(allocator, &status, buffer, substitution ? TagGSUB : TagGPOS, table, font->gdefStream,
            summary, list, backtrackLimit, lookaheadLimit, start, end, filter, substitution ? sfntNameCheck : nullptr, font);
        gdefSummaryFree(summary);
    }
    lookupListFree(list);
    featureSelectionFree(selection);
    if (status)
        buffer->setStatus(status);
    return result;
}

// Returns the number of carets, 0 if the glyph has none, or -1 after an error. If the count
// exceeds capacity it is returned with nothing written, so a caller can ask with capacity 0 and
// then allocate.
int32_t sfntGetLigatureCarets(EngineStatus* status, SfntFont* font, uint32_t glyph, int32_t* values, int32_t capacity)
{
    TableStream* gdef = font->gdefStream;
    if (!gdef)
        return 0;
    uint32_t caretList = gdef->readU16(status, 8);
    if (!caretList || *status)
        return 0;
    uint32_t ligGlyphCount = gdef->readU16(status, uint64_t(caretList) + 2);
    if (!ligGlyphCount)
        return 0;
    // The coverage index selects the glyph's entry in the offset array that follows, and is
    // checked against that array's length in case the two disagree.
    uint32_t index = coverageIndex(gdef, status, glyph, caretList + gdef->readU16(status, caretList));
    if (index == 0xFFFF || index >= ligGlyphCount)
        return 0;
    uint64_t ligGlyph = uint64_t(caretList) + gdef->readU16(status, uint64_t(caretList) + 4 + 2 * index);
    int32_t caretCount = int32_t(gdef->readU16(status, ligGlyph));
    if (caretCount > capacity)
        return caretCount;
    for (int32_t i = 0; i < caretCount && !*status; ++i) {
        uint64_t caret = ligGlyph + gdef->readU16(status, ligGlyph + 2 + 2 * uint64_t(i));
        uint32_t format = gdef->readU16(status, caret);
        if (format == 2) {
            // Format 2 names a contour point instead of a coordinate, and no outline is at hand
            // here to resolve it. The error ends the loop and turns the result into -1.
            setFirstError(status, 0x08C01404);
            values[i] = 0;
        } else {
            values[i] = gdef->readS16(status, caret + 2);
        }
    }
    return *status ? -1 : caretCount;
}

} // namespace fontengine
