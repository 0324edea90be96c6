/*
 * Gives text records the script code and rotation by which shaping later cuts its runs, and maps
 * script codes to OpenType tags and shapers. Both assigning passes read code points from the
 * records, so they belong before glyph mapping. They work by whole clusters and descend into
 * nested groups, which are resolved on their own.
 */
#include "text/fonts/layout/ScriptRuns.h"

#include "text/fonts/layout/UnicodeProperties.h"

namespace fontengine {

namespace {

// Used for codes without a tag of their own and for codes beyond the table.
constexpr uint32_t kDflt = makeTag('D', 'F', 'L', 'T');

// OpenType script tags of script codes 0..64; the Indic scripts use their newer tags.
constexpr uint32_t kScriptTags[65] = {
    kDflt, makeTag('a', 'r', 'a', 'b'), makeTag('a', 'r', 'm', 'n'), kDflt, makeTag('b', 'n', 'g', '2'),
    makeTag('b', 'o', 'p', 'o'), makeTag('b', 'r', 'a', 'i'), kDflt, kDflt, makeTag('c', 'a', 'n', 's'),
    makeTag('c', 'h', 'e', 'r'), kDflt, kDflt, makeTag('c', 'y', 'r', 'l'), makeTag('d', 'e', 'v', '2'),
    kDflt, makeTag('e', 't', 'h', 'i'), makeTag('g', 'e', 'o', 'r'), kDflt, kDflt,
    makeTag('g', 'r', 'e', 'k'), makeTag('g', 'j', 'r', '2'), makeTag('g', 'u', 'r', '2'), makeTag('h', 'a', 'n', 'g'),
    makeTag('h', 'a', 'n', 'i'), kDflt, makeTag('h', 'e', 'b', 'r'), makeTag('k', 'a', 'n', 'a'),
    makeTag('k', 'a', 'n', 'a'), kDflt, makeTag('k', 'a', 'n', 'a'), kDflt, makeTag('k', 'h', 'm', 'r'),
    makeTag('k', 'n', 'd', '2'), makeTag('l', 'a', 'o', ' '), makeTag('l', 'a', 't', 'n'), kDflt, kDflt,
    makeTag('m', 'l', 'm', '2'), makeTag('m', 'o', 'n', 'g'), makeTag('m', 'y', 'm', 'r'), kDflt,
    makeTag('o', 'g', 'a', 'm'), makeTag('o', 'r', 'y', '2'), kDflt, kDflt, kDflt, makeTag('r', 'u', 'n', 'r'),
    kDflt, makeTag('s', 'i', 'n', 'h'), kDflt, makeTag('s', 'y', 'r', 'c'), kDflt, kDflt, kDflt,
    makeTag('t', 'm', 'l', '2'), makeTag('t', 'e', 'l', '2'), kDflt, kDflt, makeTag('t', 'h', 'a', 'a'),
    makeTag('t', 'h', 'a', 'i'), makeTag('t', 'i', 'b', 't'), kDflt, kDflt, kDflt,
};

// The script of a cluster: its first character that is not common, or 254 when it is weak.
uint32_t clusterScript(const GlyphBuffer* buffer, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end; ++i) {
        if (!buffer->isText(i))
            continue;
        uint32_t script = uint32_t(unicodeScript(uint32_t(buffer->glyph(i))));
        // A cluster of a bracket or digit alone ends up as ScriptCommon, and the caller then
        // decides by context.
        if (script != ScriptCommon)
            return script;
    }
    return ScriptCommon;
}

} // namespace

uint32_t scriptTagForCode(uint32_t code)
{
    // ScriptCommon, being 254, lies past the table and gets the default tag.
    return code <= 64 ? kScriptTags[code] : kDflt;
}

// The result indexes the shaper table in Shapers.cpp. Scripts without a case of their own, such as
// Latin, use the default shaper.
ShaperIndex shaperIndexForScript(uint32_t code)
{
    switch (code) {
    case ScriptArab:
        return ShaperArabic;
    case ScriptHebr:
        return ShaperHebrew;
    case ScriptBeng:
    case ScriptDeva:
    case ScriptGujr:
    case ScriptGuru:
    case ScriptKnda:
    case ScriptMlym:
    case ScriptOrya:
    case ScriptSinh:
    case ScriptTaml:
    case ScriptTelu:
        return ShaperIndic;
    case ScriptKhmr:
        return ShaperKhmer;
    // Lao shares the Thai shaper, whose preparation splits the AM vowel of both scripts.
    case ScriptLaoo:
    case ScriptThai:
        return ShaperThai;
    case ScriptTibt:
        return ShaperTibetan;
    default:
        return ShaperDefault;
    }
}

// Weak clusters take the script of the strong one before them. In a bracket, a Cyrillic letter, a
// space and a Latin letter, the space becomes Cyrillic at once, and the bracket does after the
// loop, when the first strong script is known.
void assignScriptRuns(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    uint32_t current = ScriptCommon;
    uint32_t firstScript = ScriptCommon;
    // Stays at first when the text opens with a strong cluster, and the closing loop then has
    // nothing to do.
    int32_t leadingWeakEnd = first;
    int32_t i = first;
    while (i < end) {
        // A group neither inherits the surrounding script nor changes it, so text after the group
        // continues with the script from before it.
        if (buffer->kind(i) == KindGroup) {
            auto* group = static_cast<GlyphBuffer*>(buffer->record(i).payload);
            if (group)
                assignScriptRuns(group, 0, group->count());
            ++i;
            continue;
        }
        if (!buffer->isText(i)) {
            ++i;
            continue;
        }
        int32_t clusterEnd = buffer->nextClusterStart(i, end);
        uint32_t script = clusterScript(buffer, i, clusterEnd);
        if (script != ScriptCommon) {
            if (firstScript == ScriptCommon)
                firstScript = script;
            current = script;
        }
        if (current == ScriptCommon) {
            leadingWeakEnd = clusterEnd;
        } else {
            // All records of a cluster get one code. Shaping compares codes record by record and
            // would otherwise split the cluster between two runs.
            for (int32_t r = i; r < clusterEnd; ++r)
                buffer->setScriptCode(r, current);
        }
        i = clusterEnd;
    }
    // Leading weak clusters take the first strong script, or Latin when there is none.
    uint32_t leading = firstScript == ScriptCommon ? uint32_t(ScriptLatn) : firstScript;
    // The range may also span graphics and groups, which are left alone.
    for (int32_t r = first; r < leadingWeakEnd; ++r) {
        if (buffer->isText(r))
            buffer->setScriptCode(r, leading);
    }
}

// Replaces rotation 4, the automatic setting, by one of the two given rotations; records with
// another rotation keep it.
void assignVerticalRotation(GlyphBuffer* buffer, int32_t first, int32_t end, uint32_t wideRotation, uint32_t otherRotation)
{
    int32_t i = first;
    while (i < end) {
        if (buffer->kind(i) == KindGroup) {
            auto* group = static_cast<GlyphBuffer*>(buffer->record(i).payload);
            // Inside a group, automatic rotation resolves to 0 for wide and narrow characters
            // alike, whatever the outer line uses.
            if (group)
                assignVerticalRotation(group, 0, group->count(), 0, 0);
            ++i;
            continue;
        }
        int32_t clusterEnd = buffer->nextClusterStart(i, end);
        if (buffer->isText(i) && buffer->rotation(i) == 4) {
            // The first character decides for its cluster, so marks turn together with their base.
            // A Han ideograph is wide and gets wideRotation, a Latin A gets otherRotation.
            int width = unicodeEastAsianWidth(uint32_t(buffer->glyph(i)));
            uint32_t rotation = width == WidthF || width == WidthW ? wideRotation : otherRotation;
            // Clears the three rotation bits before setting them, and leaves the other flags as
            // they are.
            for (int32_t r = i; r < clusterEnd; ++r)
                buffer->record(r).flags = (buffer->record(r).flags & ~(7u << FlagRotationShift)) | ((rotation & 7) << FlagRotationShift);
        }
        i = clusterEnd;
    }
}

} // namespace fontengine
