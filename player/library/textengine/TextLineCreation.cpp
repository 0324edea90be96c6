// Making lines: a block's content turned into the layout engine's paragraph buffer once, then
// each line broken from it at the requested width, measured, recorded as a glyph program and
// linked into the block's chain of lines.

#include "abc/playerlib.h"
#include "movie/OutlineFont.h"
#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "player/globals/CTGlobals.h"
#include "player/library/textengine/TextBlockHyphens.h"
#include "player/library/textengine/TextEngineSupport.h"
#include "player/library/textengine/TextLineContent.h"
#include "shared/messages/PlayerErrors.h"
#include "text/fields/TextDevice.h"
#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/layout/JustifierRules.h"
#include "text/fonts/layout/LineLayout.h"
#include "text/fonts/layout/LineOutput.h"
#include "text/fonts/layout/OpenTypeFeatures.h"
#include "text/fonts/layout/ParagraphAnalysis.h"
#include "text/fonts/layout/ParagraphShaping.h"
#include "text/fonts/layout/ScriptRuns.h"
#include "text/fonts/layout/TextSegmentation.h"
#include "text/fonts/layout/UnicodeProperties.h"
#include "text/fonts/system/FontEngineHost.h"
#include "text/fonts/system/FontManager.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/library/Vector/VectorNatives.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace player {

using fontengine::EngineStatus;
using fontengine::Fixed21_11;
using fontengine::FontEngineHost;
using fontengine::GlyphBuffer;
using fontengine::SfntFont;

namespace {

// Set while a block constructs a line: scripts never make lines themselves.
bool s_blockMakesLine = false;

} // namespace

// A line's constructor code can ask this to tell a creation started by newLine, which raises the
// flag just around the construct call, from one started elsewhere.
bool TextLineObject::madeByBlock()
{
    return s_blockMakesLine;
}

void setBlockMakesLine(bool making)
{
    s_blockMakesLine = making;
}

// Converts pixels to 21.11 fixed point, 2048 units to a pixel, so 12 pixels become 24576. Anything
// outside plus or minus kMaxLineWidth is clamped before the multiplication, since converting a
// double that does not fit an int32_t is undefined.
int32_t toFixed(double pixels)
{
    // Scripts may store any number in a format or a block (NaN, infinities, sizes of a billion
    // pixels); the fixed point holds about a million pixels either way.
    if (std::isnan(pixels))
        return 0;
    return int32_t(std::clamp(pixels, -kMaxLineWidth, kMaxLineWidth) * 2048 + 0.5);
}

// Same conversion with the limit for sizes, shifts and boxes of single elements,
// kMaxElementPixels, applied before the line limit of toFixed.
int32_t toElementFixed(double pixels)
{
    if (std::isnan(pixels))
        return 0;
    return toFixed(std::clamp(pixels, -kMaxElementPixels, kMaxElementPixels));
}

namespace {

// The collector's kind for memory that script objects hold outside its heap.
constexpr int kTextEngineMemoryKind = 2;

// Counts the room allocated for operands and opcodes rather than the part in use, because that is
// what the program holds in memory. A line without a program counts as 0 bytes.
size_t glyphProgramBytes(const fontengine::GlyphProgram* program)
{
    if (!program)
        return 0;
    return sizeof(fontengine::GlyphProgram) + program->operandCapacity * sizeof(int64_t) + program->opcodeCapacity;
}

} // namespace

// Keeps the collector's count of outside memory in step with what the owner holds. The field
// passed as reported remembers the last figure given, and only the difference is signalled: going
// from 4096 to 1024 bytes signals 3072 freed. Each owner needs a field of its own, changed nowhere
// else, or the signals stop adding up.
void reportEngineMemory(pondrak::PlainObject* owner, size_t& reported, size_t bytes)
{
    if (bytes == reported)
        return;
    grumel::GC* gc = grumel::collectorOf(owner);
    if (bytes > reported)
        gc->signalDependentAllocation(bytes - reported, kTextEngineMemoryKind);
    else
        gc->signalDependentDeallocation(reported - bytes, kTextEngineMemoryKind);
    reported = bytes;
}

TextLineObject::~TextLineObject()
{
    if (program)
        fontengine::releaseGlyphProgram(program);
    // Takes back whatever fillLine reported for this line, so that the collector does not go on
    // counting a program that is gone.
    reportEngineMemory(this, reportedProgramBytes, 0);
}

// With notify false the caller has to mark the block's first invalid line dirty itself, as
// invalidateLines does once after its whole walk instead of once per line.
void TextLineObject::setValidity(int32_t value, bool notify)
{
    validity = value;
    // A Static line lets go of its block, so the notification below finds no block and is skipped
    // for it.
    if (value == Static)
        textBlock = nullptr;
    if (notify && textBlock)
        textBlock->markFirstInvalidLineDirty();
}

void setBlockMakesLine(bool making);

TextBlockObject::~TextBlockObject()
{
    releaseCreationData();
}

// Frees the paragraph buffer and what belongs to it, but leaves creationState alone: a caller that
// goes on using the block has to build a new buffer or set the state to NoData. Calling it twice
// is harmless, as the pointer is null and the reported size 0 after the first time.
void TextBlockObject::releaseCreationData()
{
    if (buffer)
        GlyphBuffer::destroy(buffer);
    buffer = nullptr;
    // The buffer's items point at faces that this list keeps alive, so the list is emptied after
    // the buffer is destroyed. Lines already made are not affected, as fillLine gave each its own
    // copy of the list.
    embeddedFonts.clear();
    reportEngineMemory(this, reportedBufferBytes, 0);
}

TextJustifierObject::~TextJustifierObject()
{
    // The rules are made on first use by rulesOf, so a justifier that never took part in a line
    // has none to destroy.
    if (rules)
        rules->destroy();
}

// Marks lines from first to the end of the chain, not just up to end. Without discard, the lines
// through end become Invalid and later ones that were Valid become PossiblyInvalid: with lines A B
// C D, first B and end C, A keeps its state, B and C are Invalid and D is PossiblyInvalid. With
// discard, all four become Invalid and the paragraph buffer counts as out of date.
void TextBlockObject::invalidateLines(TextLineObject* first, TextLineObject* end, bool discard)
{
    if (first && end) {
        // When the content itself changed, the walk starts one line early: the break that ended
        // the previous line was chosen with the old text after it.
        TextLineObject* line = discard && first->previousLine ? first->previousLine.get() : first;
        bool pastEnd = false;
        for (; line; line = line->nextLine) {
            // PossiblyInvalid means that the line's own text was not touched but its start may
            // have moved. createLine turns such lines back to Valid when a new line ends just
            // where the old one did.
            if (discard || !pastEnd)
                line->setValidity(TextLineObject::Invalid, false);
            else if (line->validity == TextLineObject::Valid || line->validity == TextLineObject::PossiblyInvalid)
                line->setValidity(TextLineObject::PossiblyInvalid, false);
            else
                line->setValidity(TextLineObject::Invalid, false);
            // Set after the line has been handled, so end itself still counts as inside the range.
            if (line == end)
                pastEnd = true;
        }
        markFirstInvalidLineDirty();
    }
    if (!discard)
        return;
    // The old buffer is not freed here. prepareLineCreation releases it when the next line or
    // boundary search needs data, and the NoData state is what makes it run. This happens even if
    // the block has no lines to mark.
    creationState = TextLineCreationState::NoData;
    textLineCreationResult = nullptr;
}

// Turns a range of characters into a range of lines. The last character is begin + count - 1, so 5
// characters from 10 look up 10 and 14; an empty range looks up begin alone. If no line holds
// begin, no line is marked; if none holds the last character, the range runs to the last line.
void TextBlockObject::invalidateRange(int32_t begin, int32_t count, bool discard)
{
    TextLineObject* first = lineAtCharIndex(begin, true);
    TextLineObject* end = lineAtCharIndex(count == 0 ? begin : begin + count - 1, true);
    invalidateLines(first, end ? end : lastLine.get(), discard);
}

// Finds the line by adding up raw lengths from the start of the chain, so it depends on the
// chain's lengths covering the text without gaps. With lines of 5 and 7 characters, index 4 is in
// the first and index 5 in the second. An index outside the content gives null; one inside it but
// past the lines made so far gives null when quiet and the last line otherwise.
TextLineObject* TextBlockObject::lineAtCharIndex(int32_t index, bool quiet) const
{
    if (!content || index < 0 || index >= content->textLength())
        return nullptr;
    int32_t sum = 0;
    for (TextLineObject* line = firstLine; line; line = line->nextLine) {
        sum += line->rawTextLength;
        if (index < sum)
            return line;
    }
    return quiet ? nullptr : lastLine.get();
}

// For changes of the content: everything from the line before the position onward is marked, and
// the buffer is rebuilt before the next line is made.
void TextBlockObject::invalidateFrom(int32_t position)
{
    invalidateLines(lineAtCharIndex(position, true), lastLine, true);
}

// The answer is cached until markFirstInvalidLineDirty is called, so code that changes a line's
// validity has to mark it or this goes on returning the old line. PossiblyInvalid and the other
// states that are not Valid count as invalid here.
TextLineObject* TextBlockObject::firstInvalid()
{
    if (firstInvalidLineDirty) {
        firstInvalidLineDirty = false;
        firstInvalidLine = nullptr;
        for (TextLineObject* line = firstLine; line; line = line->nextLine) {
            if (line->validity != TextLineObject::Valid) {
                firstInvalidLine = line;
                break;
            }
        }
    }
    return firstInvalidLine;
}

// The lines from first to last (in chain order, whichever way given) leave the chain; every
// line from first to the end becomes invalid. False when either is not in this block's chain.
bool TextBlockObject::releaseLines(TextLineObject* first, TextLineObject* last)
{
    // One walk finds both positions. It also proves that both lines belong to this block's chain
    // before anything is changed, so a refused call leaves the chain as it was.
    int32_t firstAt = -1, lastAt = -1, index = 0;
    for (TextLineObject* line = firstLine; line; line = line->nextLine, ++index) {
        if (line == first)
            firstAt = index;
        if (line == last)
            lastAt = index;
    }
    if (firstAt < 0 || lastAt < 0)
        return false;
    // Puts the pair into chain order, so that the loop below, which only goes forward, is sure to
    // meet last.
    if (lastAt < firstAt)
        std::swap(first, last);
    // The outer neighbours are read now because the loop clears the links that lead to them.
    TextLineObject* before = first->previousLine;
    TextLineObject* after = last->nextLine;
    bool inRange = true;
    for (TextLineObject* line = first; line;) {
        // Read before the links of this line are cleared, or the walk would stop at the first
        // released line.
        TextLineObject* next = line->nextLine;
        line->validity = TextLineObject::Invalid;
        if (inRange) {
            // Compared before inRange is changed, so last itself is still taken out. The lines
            // after it are marked Invalid but keep their block and their links.
            bool wasLast = line == last;
            line->textBlock = nullptr;
            line->previousLine = nullptr;
            line->nextLine = nullptr;
            inRange = !wasLast;
        }
        line = next;
    }
    // Closes the gap. The four cases are lines left on both sides, only before, only after, and
    // none, and the block's firstLine and lastLine move whenever the released range reached that
    // end.
    if (before && after) {
        before->nextLine = after;
        after->previousLine = before;
    } else if (before) {
        lastLine = before;
        before->nextLine = nullptr;
    } else if (after) {
        firstLine = after;
        after->previousLine = nullptr;
    } else {
        firstLine = nullptr;
        lastLine = nullptr;
    }
    return true;
}

} // namespace player

namespace pondrak::playerlib {

using api::display::ApiClass;
using fontengine::EngineStatus;
using fontengine::Fixed21_11;
using fontengine::FontEngineHost;
using fontengine::GlyphBuffer;
using fontengine::SfntFont;
using player::ContentElementObject;
using player::EastAsianJustifierObject;
using player::ElementFormatObject;
using player::FontDescriptionObject;
using player::GraphicElementObject;
using player::GroupElementObject;
using player::SpaceJustifierObject;
using player::TextBlockObject;
using player::TextElementObject;
using player::TextJustifierObject;
using player::TextLineObject;
using player::kMaxElementPixels;
using player::kUseDominantBaseline;
using player::toElementFixed;
using player::toFixed;

// Out of memory becomes Error 1000, any other engine failure Error 2161.
void throwEngineStatus(MethodEnv* env, EngineStatus status)
{
    int32_t number = FontEngineHost::scriptErrorFor(status);
    if (number == kOutOfMemoryError)
        env->toplevel()->throwMemoryError(kOutOfMemoryError);
    throwTextEngineError(env, BuiltinClassId::Error, number);
}

namespace {

// The entries of a comma-separated font name list: spaces (U+0020 only) around each dropped,
// empty entries skipped.
std::vector<std::string> textEngineFontEntries(String* names)
{
    // The names are split as UTF-8 bytes, which is sound because a comma or space byte cannot
    // occur inside a multi-byte character.
    StackUTF8String utf8(names);
    std::string list(utf8.c_str(), size_t(utf8.length()));
    std::vector<std::string> entries;
    size_t at = 0;
    // The comparison includes the size so that the text after the last comma is looked at even
    // when it is empty; the step past the size then ends the loop. " A B , ,C" gives "A B" and
    // "C": inner spaces stay and the blank entry is dropped.
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        std::string entry = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? list.size() + 1 : comma + 1;
        size_t first = entry.find_first_not_of(' ');
        size_t last = entry.find_last_not_of(' ');
        if (first != std::string::npos)
            entries.push_back(entry.substr(first, last - first + 1));
    }
    return entries;
}

// The first installed family of the entries (the generic names mapped to the machine's families).
SfntFont* findTextEngineDeviceFont(const std::vector<std::string>& entries, FontDescriptionObject* description)
{
    FontEngineHost& host = FontEngineHost::instance();
    if (!host.fontManager())
        return nullptr;
    for (const std::string& entry : entries) {
        std::string family = textfields::mapGenericFontName(entry);
        std::string resolved;
        // The font service is asked only about names that mapGenericFontName changed. A family
        // named outright is looked up as written.
        if (host.fontService() && family != entry && host.fontService()->substitute(family, resolved))
            family = resolved;
        std::u16string units(family.begin(), family.end());
        // The record points into units, which lives for this one turn of the loop, so the lookup
        // has to finish with it before the next entry.
        fontengine::FontNameRecord name { reinterpret_cast<const uint16_t*>(units.data()), uint32_t(units.size()),
            description->fontWeight, description->fontPosture };
        // A status for each lookup that is not passed on: a family that is not found simply leads
        // to the next entry, and resolveFont has the last resort.
        EngineStatus lookup = 0;
        if (SfntFont* font = host.fontManager()->findFont(&lookup, name))
            return font;
    }
    return nullptr;
}

// The first entry the calling movie embeds as a compact font whose file opens, in the asked
// style or the nearest other; kept in keep when given.
SfntFont* findTextEngineEmbeddedFont(const std::vector<std::string>& entries, FontDescriptionObject* description, MethodEnv* env,
    player::EmbeddedFontList* keep)
{
    // Embedded fonts are searched through the movie whose code is running, so the same font name
    // can resolve differently for two callers. Without a running movie nothing is found.
    const movie::ScriptPlayer* movie = env ? playerCore(env)->movieOfRunningCode() : nullptr;
    if (!movie)
        return nullptr;
    // Weight sets bit 0 and posture bit 1, so a description with both asks for style 3.
    int style = (description->fontWeight ? 1 : 0) | (description->fontPosture ? 2 : 0);
    for (const std::string& entry : entries) {
        movie::SCharacter* character = movie->findFontWithFallback(entry, style, false, true);
        SfntFont* face = character ? character->getOutlineFont() : nullptr;
        if (!face)
            continue;
        // The list shares ownership of the font, so the raw face stored in the items stays valid
        // as long as the list does. The check keeps a font used by many elements from being listed
        // more than once.
        if (keep && !embeddedFontOf(*keep, face))
            keep->push_back(character->outlineFont);
        return face;
    }
    return nullptr;
}

} // namespace

// Matches by face pointer and returns a borrowed pointer that is good only while keep holds the
// font. A face that did not come from an embedded font of this list gives null.
const movie::OutlineFont* embeddedFontOf(const player::EmbeddedFontList& keep, const SfntFont* face)
{
    for (const std::shared_ptr<movie::OutlineFont>& font : keep) {
        if (font && font->face == face)
            return font.get();
    }
    return nullptr;
}

// Looks through the description's names in order and falls back to the engine's notdef font, also
// when there is no description or no name. The status is passed only to that fallback, so a face
// found earlier leaves it untouched. A caller that puts the face into longer-lived data should
// pass keep, as applyElementFormat does with the block's list.
SfntFont* resolveFont(FontDescriptionObject* description, MethodEnv* env, EngineStatus* status, player::EmbeddedFontList* keep)
{
    if (description && description->fontName) {
        std::vector<std::string> entries = textEngineFontEntries(description->fontName);
        SfntFont* font = description->fontLookup == 1 ? findTextEngineEmbeddedFont(entries, description, env, keep)
                                                      : findTextEngineDeviceFont(entries, description);
        if (font)
            return font;
    }
    return FontEngineHost::instance().notdefFont(status);
}

// Recolours the glyphs taken from a fallback font, going into nested runs as well. It has to run
// before the glyph program is built, because the program takes over the items' element words.
void markFallbackGlyphs(GlyphBuffer* buffer, int32_t first, int32_t end, uint32_t rgb)
{
    // Any alpha in rgb is replaced by full opacity: 0x00FF00 becomes 0xFF00FF00.
    uint32_t color = 0xFF000000u | (rgb & 0xFFFFFF);
    for (int32_t i = first; i < end; ++i) {
        fontengine::GlyphRecord& record = buffer->record(i);
        uint32_t kind = buffer->kind(i);
        if (kind == fontengine::KindGroup) {
            if (auto* group = static_cast<GlyphBuffer*>(record.payload))
                markFallbackGlyphs(group, 0, group->count(), rgb);
        } else if (kind >= fontengine::KindGlyph && kind <= fontengine::KindSubstituteSpace
            && (record.flags & fontengine::FlagFallbackFont)) {
            // Both words have to change: the record holds the colour, but collectGlyph in
            // TextLineContent.cpp reads it from the element word.
            record.color = color;
            record.element = reinterpret_cast<const void*>(uintptr_t(color));
        }
    }
}

namespace {

// The layout engine's rules of the block's justifier, made on first use and kept with it.
fontengine::JustifierRules* rulesOf(TextJustifierObject* justifier, MethodEnv* env)
{
    // Rules made earlier are returned as they are, without reading the justifier's properties
    // again.
    if (justifier->rules)
        return justifier->rules;
    FontEngineHost& host = FontEngineHost::instance();
    const fontengine::LanguageEntry* language = nullptr;
    {
        // The block ends the temporary string before the throw further down, which leaves by a
        // jump and would not run its destructor.
        StackUTF8String locale(justifier->locale);
        language = fontengine::languageFromTag(locale.c_str(), size_t(locale.length()));
    }
    EngineStatus status = 0;
    if (auto* eastAsian = dynamic_cast<EastAsianJustifierObject*>(justifier)) {
        auto* rules = fontengine::EastAsianJustifierRules::create(host.allocator(), &status, language);
        if (rules) {
            rules->setStyle(fontengine::EastAsianJustifierRules::Style(eastAsian->justificationStyle));
            rules->setComposeTrailingIdeographicSpaces(eastAsian->composeTrailingIdeographicSpaces);
        }
        justifier->rules = rules;
    } else {
        // Whatever is not an East Asian justifier is taken to be a space justifier without a
        // check, so a third kind of justifier would need a branch of its own above.
        auto* space = static_cast<SpaceJustifierObject*>(justifier);
        auto* rules = fontengine::SpaceJustifierRules::create(host.allocator(), &status, language);
        if (rules) {
            // The three spacings go in as fixed point numbers, so a spacing of 0.5 is passed as
            // 1024.
            rules->setSpaceSpec(1, toFixed(space->minimumSpacing), toFixed(space->optimumSpacing), toFixed(space->maximumSpacing));
            if (space->letterSpacing)
                rules->setLetterSpacing();
        }
        justifier->rules = rules;
    }
    // If creation failed, the field is still null, so the next call tries again. A failure without
    // a status is reported as out of memory.
    if (!justifier->rules)
        throwEngineStatus(env, status ? status : fontengine::ErrorOutOfMemory);
    justifier->rules->setLineJustification(justifier->lineJustification);
    return justifier->rules;
}

} // namespace

// Replaces the ligature, break and kerning fields of one cluster entry and leaves the rest of
// word1 as it was. The position may equal the item count: prepareLineCreation writes the entry
// after the last item, and createLine reads it for a line that ends the paragraph.
void writeJoinAttributes(GlyphBuffer* buffer, int32_t position, const player::ElementFormatObject* format)
{
    fontengine::ClusterEntry& entry = buffer->cluster(position);
    entry.word1 = (entry.word1 & ~uint32_t(fontengine::ClusterLigatureMask | fontengine::ClusterBreakMask | fontengine::ClusterKerningMask))
        | (uint32_t(format->ligatureLevel) & fontengine::ClusterLigatureMask)
        | ((uint32_t(format->breakOpportunity) << fontengine::ClusterBreakShift) & fontengine::ClusterBreakMask)
        | ((uint32_t(format->kerning) << fontengine::ClusterKerningShift) & fontengine::ClusterKerningMask);
}

// Handles the cases that change the characters themselves, codes 4 to 6, which index the table
// from 0: code 5 picks entry 1, lowercase. Codes 0 to 3 were already stored as feature bits by
// writeElementFormat. Uppercasing can turn one character into two, so callers have to go on with
// the returned end and not their own.
int32_t applyCaseConversion(GlyphBuffer* buffer, int32_t first, int32_t end, const ElementFormatObject* format)
{
    static const int32_t kCaseModes[] = { fontengine::CaseUppercase, fontengine::CaseLowercase, fontengine::CaseCapsAndSmallCaps };
    if (format->typographicCase < 4 || format->typographicCase > 6)
        return end;
    return fontengine::applyTypographicCase(buffer, first, end, kCaseModes[format->typographicCase - 4]);
}

namespace {

// The bits of a text item's second flag word that carry its case feature (bits 2-4), title flag
// (bit 5), digit case (bits 6-7) and digit width (bits 8-9).
constexpr uint32_t kTypographicFlags2Mask = 0x3FCu;

} // namespace

namespace {

// The format's locale as the layout engine's language; a locale that names no language of the
// engine's table (or none at all) reads as "en".
const fontengine::LanguageEntry* languageOfFormat(ElementFormatObject* format)
{
    // The answer is kept in the format, so the locale is looked up once for all the elements that
    // share it.
    if (format->language)
        return format->language;
    // The engine's answer to an empty tag serves as the mark for "no language": an unknown locale
    // gives the same entry and is caught by the comparison below.
    const fontengine::LanguageEntry* none = fontengine::languageFromTag("", 0);
    const fontengine::LanguageEntry* language = none;
    if (format->locale) {
        StackUTF8String locale(format->locale);
        language = fontengine::languageFromTag(locale.c_str(), size_t(locale.length()));
    }
    if (language == none)
        language = fontengine::languageFromTag("en", 2);
    format->language = language;
    return language;
}

} // namespace

// Copies the format to every item of the range, whatever its kind, then adds font, language and
// feature bits to text items alone. It runs before the case conversion, which needs the language
// stored here.
void writeElementFormat(GlyphBuffer* buffer, int32_t first, int32_t end, ElementFormatObject* format, SfntFont* font)
{
    // Text items carry their language for case mapping, shaping and font fallback.
    void* language = const_cast<fontengine::LanguageEntry*>(languageOfFormat(format));
    FontDescriptionObject* description = format->fontDescription;
    // A size of 0 is read as 12. This also keeps the tracking divisions below from dividing by
    // zero.
    double size = format->fontSize == 0 ? 12.0 : format->fontSize;
    // The fraction is cut off: an alpha of 0.5 gives 127, and 1 gives 255.
    uint32_t alpha = uint32_t(format->alpha * 255);
    int32_t alignment = format->alignmentBaseline == kUseDominantBaseline ? format->dominantBaseline : format->alignmentBaseline;
    for (int32_t i = first; i < end; ++i) {
        fontengine::GlyphRecord& record = buffer->record(i);
        record.fontSize = toElementFixed(size);
        record.color = (alpha << 24) | (format->color & 0xFFFFFF);
        // The colour word also travels as the item's element: the glyph program keeps it for
        // the line's readers, and no script object is referenced from engine memory.
        record.element = reinterpret_cast<const void*>(uintptr_t(record.color));
        // A format without a font description gets 0 in all four fields.
        record.bold = description ? description->fontWeight : 0;
        record.italic = description ? description->fontPosture : 0;
        record.cffHinting = description ? description->cffHinting : 0;
        record.renderingMode = description ? description->renderingMode : 0;
        // The baseline word: the shift downward as fixed point upward, the alignment with
        // "useDominantBaseline" taken as the dominant one.
        buffer->setBaselineShift(i, -toElementFixed(format->baselineShift));
        buffer->setAlignmentBaseline(i, uint8_t(alignment));
        buffer->setDominantBaseline(i, uint8_t(format->dominantBaseline));
        // Tracking is stored relative to the font size: 3 pixels at size 12 are 0.25, stored as
        // 512. Clamping the pixels first keeps a huge value from dominating the quotient.
        buffer->setTrackingLeft(i, toFixed(std::clamp(format->trackingLeft, -kMaxElementPixels, kMaxElementPixels) / size));
        buffer->setTrackingRight(i, toFixed(std::clamp(format->trackingRight, -kMaxElementPixels, kMaxElementPixels) / size));
        // For a graphic the payload is its box, and for a nested run it is the inner buffer, so
        // the language must not be written over it.
        if (!buffer->isText(i))
            continue;
        buffer->setFont(i, font);
        record.payload = language;
        buffer->setRotation(i, uint32_t(format->textRotation));
        // The case feature (default, title, caps, small caps) and the digit settings the shaper
        // chooses features by; the other cases change the characters themselves.
        uint32_t caseCode = format->typographicCase <= 3 ? uint32_t(format->typographicCase) : 0;
        // The mask clears just bits 2 to 9, so the other flags of the word survive. Case 2, digit
        // case 1 and digit width 2 give 8 + 64 + 512, or 0x248.
        record.flags2 = (record.flags2 & ~kTypographicFlags2Mask) | caseCode << 2 | (uint32_t(format->digitCase) & 3) << 6
            | (uint32_t(format->digitWidth) & 3) << 8;
    }
}

namespace {

// Counts the groups around the element; the root of the content has depth 0.
int32_t groupDepth(const ContentElementObject* element)
{
    int32_t depth = 0;
    for (const ContentElementObject* at = element->groupElement; at; at = at->groupElement)
        ++depth;
    return depth;
}

// The innermost group that holds both elements, null when none does.
GroupElementObject* commonGroup(const ContentElementObject* a, const ContentElementObject* b)
{
    GroupElementObject* left = a->groupElement;
    GroupElementObject* right = b->groupElement;
    // The walk starts at the parents, whose depth is one less than the elements'. An element
    // without a group starts at null with depth -1, which makes the other side climb past its root
    // to null too.
    int32_t leftDepth = groupDepth(a) - 1, rightDepth = groupDepth(b) - 1;
    // Lifts the deeper side to the level of the other, so that the loop below can climb both
    // together and meet at the first shared group. For a in G2 inside G1 and b directly in G1,
    // left rises from G2 to G1 and the search is over.
    for (; leftDepth > rightDepth; --leftDepth)
        left = left->groupElement;
    for (; rightDepth > leftDepth; --rightDepth)
        right = right->groupElement;
    while (left != right) {
        left = left->groupElement;
        right = right->groupElement;
    }
    return left;
}

// The join attributes of [first, end) from the element's format; the boundary with the leaf
// before follows the innermost group holding both when it has a format, else that leaf.
void applyJoinAttributes(GlyphBuffer* buffer, int32_t first, int32_t end, ContentElementObject* element,
    ContentElementObject** previousLeaf)
{
    // The format must not be null; appendElement and appendGraphic both check it before they come
    // here.
    ElementFormatObject* format = element->elementFormat;
    for (int32_t position = first; position < end; ++position)
        writeJoinAttributes(buffer, position, format);
    // The entry at first describes the join with the leaf before, so it is overwritten after the
    // loop has given it this element's own values. An element that left no items has no such entry
    // to write.
    if (ContentElementObject* before = *previousLeaf; before && first < end) {
        GroupElementObject* common = commonGroup(before, element);
        ElementFormatObject* boundary = common && common->elementFormat ? common->elementFormat.get() : before->elementFormat.get();
        if (boundary)
            writeJoinAttributes(buffer, first, boundary);
    }
    *previousLeaf = element;
}

// The element's format on its items [first, end): attributes, font, the case of its characters
// and the joins; the items after first may grow or shrink with the case.
void applyElementFormat(TextBlockObject* block, GlyphBuffer* buffer, int32_t first, int32_t end, ContentElementObject* element,
    ContentElementObject** previousLeaf, MethodEnv* env)
{
    // The order matters: the font is resolved and the format written first, the case conversion
    // then works on complete items, and the joins come last because they need the end after the
    // conversion.
    ElementFormatObject* format = element->elementFormat;
    EngineStatus status = 0;
    // Passing the block's list keeps an embedded face alive for as long as the buffer's items
    // point at it.
    SfntFont* font = resolveFont(format->fontDescription, env, &status, &block->embeddedFonts);
    if (!font)
        throwEngineStatus(env, status);
    writeElementFormat(buffer, first, end, format, font);
    end = applyCaseConversion(buffer, first, end, format);
    if (buffer->status())
        throwEngineStatus(env, buffer->status());
    applyJoinAttributes(buffer, first, end, element, previousLeaf);
}

// An inline graphic: one graphic item with the element's box (left 0, right its width, top 0,
// bottom minus its height) in the element's own turn. The item's element word carries the
// graphic's number in the block's list and, above it, the format's alpha. A graphic element
// without a graphic adds nothing.
void appendGraphic(
    TextBlockObject* block, GlyphBuffer* buffer, GraphicElementObject* element, ContentElementObject** previousLeaf, MethodEnv* env)
{
    if (!element->graphic)
        return;
    if (!element->elementFormat)
        throwTextEngineError(env, BuiltinClassId::IllegalOperationError, player::kNullElementFormatError);
    // The list is made for the first graphic. prepareLineCreation drops it together with the old
    // buffer, because the numbers in the items are positions in this list.
    if (!block->graphics)
        block->graphics = newElementVector(env);
    uint32_t number = block->graphics->get_length();
    // The number shares one word with the alpha in the top byte, so a larger one would run into
    // the alpha bits. It is refused as if memory had run out.
    if (number > kGraphicNumberMask)
        throwEngineStatus(env, fontengine::ErrorOutOfMemory);
    block->graphics->setUintProperty(number, element->toAtom());
    int32_t item = buffer->count();
    const auto mark = uint16_t(player::kGraphicCharacter);
    // A single placeholder character makes the graphic an item like any other, with its own
    // position in the block's text, so lines, ranges and boundaries count it as one character.
    buffer->appendText(&mark, 0, 1, fontengine::utf16NextCodePoint, element->beginIndex());
    if (buffer->status())
        throwEngineStatus(env, buffer->status());
    // Taken from the buffer's own allocator because the item's payload takes it over below.
    auto* box = fontengine::engineAllocArray<int32_t>(buffer->allocator(), 4);
    if (!box)
        throwEngineStatus(env, fontengine::ErrorOutOfMemory);
    box[0] = 0;
    box[1] = toElementFixed(element->elementWidth);
    box[2] = 0;
    // Heights go downward from 0 while the engine's y grows upward, so a 20 pixel graphic has top
    // 0 and bottom -40960.
    box[3] = -toElementFixed(element->elementHeight);
    // The kind has to change before applyElementFormat runs. While the item still counted as text,
    // writeElementFormat would put the language into its payload, over the box.
    buffer->setKind(item, fontengine::KindGraphic);
    buffer->record(item).payload = box;
    buffer->setRotation(item, uint32_t(element->textRotation) & 3);
    applyElementFormat(block, buffer, item, item + 1, element, previousLeaf, env);
    uint32_t alpha = buffer->record(item).color >> 24;
    // Written last because writeElementFormat has just stored the colour in this word. With alpha
    // 1, graphic number 2 is stored as 0xFF000002.
    buffer->record(item).element = reinterpret_cast<const void*>(uintptr_t((alpha << 24) | number));
}

void computeLineBaselines(TextBlockObject* block, int32_t start, int32_t end, bool vertical, int32_t table[8], MethodEnv* env);

// A rotated element's items [first, buffer end) become one nested run in the element's turn,
// with the baselines of its own text, raised and lowered to take in its graphics, as metrics.
void wrapRotatedElement(TextBlockObject* block, GlyphBuffer* buffer, ContentElementObject* element, int32_t first, MethodEnv* env)
{
    int32_t end = buffer->count();
    // An upright element, or one that added nothing, stays as plain items in the surrounding run.
    if (element->textRotation == player::Rotate0 || end == first)
        return;
    int32_t table[8];
    computeLineBaselines(block, first, end, false, table, env);
    // The table so far covers text only. This loop widens ascent and descent with each graphic's
    // box, placed where its baselines put it, so the run's metrics also enclose graphics taller
    // than the text.
    for (int32_t i = first; i < end; ++i) {
        const auto* box = buffer->kind(i) == fontengine::KindGraphic ? static_cast<const int32_t*>(buffer->record(i).payload) : nullptr;
        if (!box)
            continue;
        int32_t left = box[0], right = box[1], top = box[2], bottom = box[3];
        // The graphic's own turn is applied to the copied box first, since a turned graphic needs
        // a different height; the stored box stays unturned.
        fontengine::rotateBox(buffer->rotation(i), &left, &right, &top, &bottom);
        const fontengine::GlyphAttrs& attrs = buffer->attrs(i);
        int32_t dominant = attrs.dominantBaseline;
        // How far the box is raised so that its dominant baseline lies at 0. For top 0 and bottom
        // -40960, values 2 and 3 raise it by 40960 so it stands on the line, 1 raises it by 20480
        // so it is centred, and 0 leaves it hanging below.
        int32_t position = dominant == 2 || dominant == 3 ? -bottom : dominant == 1 ? -(bottom + top) / 2 : dominant == 0 ? -top : 0;
        // An alignment past the six baselines of the table is read as entry 3, so entries 6 and 7,
        // which are extents and not baselines, are never used as one.
        position += attrs.baselineShift + table[attrs.alignmentBaseline < 6 ? attrs.alignmentBaseline : 3];
        // With y growing upward, the ascent is the largest top and the descent the smallest
        // bottom.
        table[6] = std::max(table[6], position + top);
        table[7] = std::min(table[7], position + bottom);
    }
    auto* metrics = fontengine::engineAllocArray<int32_t>(buffer->allocator(), 8);
    if (!metrics)
        throwEngineStatus(env, fontengine::ErrorOutOfMemory);
    // The local table ends with this call, so the run gets a copy on the engine's heap.
    std::memcpy(metrics, table, sizeof(table));
    buffer->makeGroup(first, end);
    if (buffer->status()) {
        // No item refers to the metrics yet, so they have to be freed here before the throw leaves
        // the function.
        fontengine::engineFree(buffer->allocator(), metrics);
        throwEngineStatus(env, buffer->status());
    }
    // After makeGroup the whole range is one item at first, so metrics and turn are set on that
    // item. The turn adds to those of the items inside: beginNestedRun in TextLineContent.cpp sums
    // them when the program is replayed.
    buffer->record(first).fontOrMetrics = metrics;
    buffer->setRotation(first, uint32_t(element->textRotation) & 3);
}

// Walks the content tree depth first and appends each leaf in reading order. previousLeaf travels
// through the whole walk, so that the first item of each leaf can settle its join with the leaf
// before, even across groups.
void appendElement(
    TextBlockObject* block, GlyphBuffer* buffer, ContentElementObject* element, ContentElementObject** previousLeaf, MethodEnv* env)
{
    // Comes before any work on the element, because the recursion below goes one level deeper for
    // each nested group.
    if (element)
        player::checkTreeDepth(element);
    int32_t first = buffer->count();
    if (auto* group = dynamic_cast<GroupElementObject*>(element)) {
        for (uint32_t i = 0; i < group->childCount(); ++i)
            appendElement(block, buffer, group->childAt(i), previousLeaf, env);
        // Runs after the children are in, so their own rotated runs already exist and end up
        // nested inside this one.
        wrapRotatedElement(block, buffer, group, first, env);
        return;
    }
    if (auto* graphic = dynamic_cast<GraphicElementObject*>(element)) {
        appendGraphic(block, buffer, graphic, previousLeaf, env);
        return;
    }
    auto* text = dynamic_cast<TextElementObject*>(element);
    // Reached for a null child as well as for an element of another kind, as every cast of null
    // gives null.
    if (!text)
        env->toplevel()->throwArgumentError(kIncorrectParameterTypeError);
    // Tested before the format, so an empty text without a format adds nothing and is not an
    // error.
    if (!text->text || text->text->isEmpty())
        return;
    if (!text->elementFormat)
        throwTextEngineError(env, BuiltinClassId::IllegalOperationError, player::kNullElementFormatError);
    {
        // Sixteen-bit text is read where the string keeps it (nothing here allocates from the
        // collector); eight-bit text is widened into a copy that ends before anything below may
        // throw past it.
        String* value = text->text;
        std::u16string widened;
        const char16_t* units = nullptr;
        if (value->is16Bit()) {
            units = value->utf16Chars();
        } else {
            widened.assign(value->latin1Chars(), value->latin1Chars() + value->length());
            units = widened.data();
        }
        int32_t length = value->length();
        // Noted for the whole block while the text is at hand. prepareLineCreation clears the flag
        // before each rebuild, so it describes the current content.
        if (std::find(units, units + length, u'\u00AD') != units + length)
            block->hasSoftHyphens = true;
        // The element's begin index is handed over so that items carry positions in the block's
        // text, not in the element's; positionOfItem reads them back.
        buffer->appendText(reinterpret_cast<const uint16_t*>(units), 0, length, fontengine::utf16NextCodePoint, text->beginIndex());
    }
    EngineStatus status = buffer->status();
    // This kind of failure means that the text itself is malformed, so the script gets the
    // surrogate error and not a general engine error.
    if (fontengine::errorKind(status) == fontengine::ErrorInvalidArgument)
        throwTextEngineError(env, BuiltinClassId::Error, player::kUnpairedSurrogateError);
    if (status)
        throwEngineStatus(env, status);
    applyElementFormat(block, buffer, first, buffer->count(), text, previousLeaf, env);
    wrapRotatedElement(block, buffer, text, first, env);
}

// Builds the buffer from the content from scratch. The caller moves creationState on only after
// this returns, so a throw halfway leaves NoData, and the next attempt starts by releasing the
// unfinished buffer.
void prepareLineCreation(TextBlockObject* block, MethodEnv* env)
{
    block->releaseCreationData();
    block->graphics = nullptr;
    block->hasSoftHyphens = false;
    FontEngineHost& host = FontEngineHost::instance();
    EngineStatus status = 0;
    block->buffer = GlyphBuffer::create(host.allocator(), &status, uint32_t(block->bidiLevel));
    if (!block->buffer)
        throwEngineStatus(env, status ? status : fontengine::ErrorOutOfMemory);
    // An item per character at the most (a surrogate pair is one): the paragraph is appended
    // into one allocation instead of a chain of copies of a growing one.
    if (block->content)
        block->buffer->reserve(block->content->textLength());
    ContentElementObject* previousLeaf = nullptr;
    appendElement(block, block->buffer, block->content, &previousLeaf, env);
    // The paragraph's end joins as its content's group decides, else as its last leaf.
    int32_t n = block->buffer->count();
    auto* group = dynamic_cast<GroupElementObject*>(block->content.get());
    if (group && group->elementFormat) {
        // A group with a format decides the joins at both outer edges of the paragraph, so entry 0
        // is rewritten over what the first leaf stored there.
        writeJoinAttributes(block->buffer, 0, group->elementFormat);
        writeJoinAttributes(block->buffer, n, group->elementFormat);
    } else if (previousLeaf && previousLeaf->elementFormat) {
        writeJoinAttributes(block->buffer, n, previousLeaf->elementFormat);
    }
    // Works on the whole paragraph at once and comes after all elements are in, since their texts
    // are read as one.
    fontengine::analyzeParagraph(block->buffer, 0, block->buffer->count());
    if (block->buffer->status())
        throwEngineStatus(env, block->buffer->status());
    size_t itemBytes = sizeof(fontengine::GlyphRecord) + sizeof(fontengine::ClusterEntry);
    // Reported once at the end from the capacity, when the appending is done, which saves a signal
    // to the collector for each growth on the way.
    player::reportEngineMemory(block, block->reportedBufferBytes, size_t(block->buffer->capacity()) * itemBytes);
}

// The line's baseline table: the largest font of the range at its size, the ascent and
// descent in entries 6 and 7.
// The font of the largest text of the items, nested runs searched too; the earlier of equals.
void largestFontInRange(const GlyphBuffer* buffer, int32_t start, int32_t end, SfntFont** font, Fixed21_11* size)
{
    // The size passed in is the mark to beat, so callers start it at 0. An equal size does not
    // replace the font found first, and nested runs compete against the same mark as the items
    // around them.
    for (int32_t i = start; i < end; ++i) {
        if (const GlyphBuffer* nested = buffer->group(i))
            largestFontInRange(nested, 0, nested->count(), font, size);
        else if (buffer->isText(i) && buffer->record(i).fontSize > *size) {
            *font = buffer->font(i);
            *size = buffer->record(i).fontSize;
        }
    }
}

// Fills entries 0 to 5 with baselines and 6 and 7 with ascent and descent, in fixed point with y
// growing upward. The block's baseline font wins when one is set; otherwise the largest text in
// the range decides.
void computeLineBaselines(TextBlockObject* block, int32_t start, int32_t end, bool vertical, int32_t table[8], MethodEnv* env)
{
    GlyphBuffer* buffer = block->buffer;
    SfntFont* font = nullptr;
    Fixed21_11 size = 0;
    EngineStatus status = 0;
    if (block->baselineFontDescription) {
        font = resolveFont(block->baselineFontDescription, env, &status);
        size = toElementFixed(block->baselineFontSize);
    } else {
        largestFontInRange(buffer, start, end, &font, &size);
    }
    // A range without text and without a baseline font finds no font and keeps this table of
    // zeros, as happens for a line of graphics alone.
    std::memset(table, 0, sizeof(int32_t) * 8);
    if (font)
        fontengine::computeBaselineTable(&status, font, size, uint32_t(block->baselineZero), vertical, table);
    if (status)
        throwEngineStatus(env, status);
    // The block's zero baseline picks which pair of the table bounds the line: values up to 2 use
    // entries 0 and 2, higher ones entries 4 and 5.
    bool ideographic = block->baselineZero <= 2;
    table[6] = ideographic ? table[0] : table[4];
    table[7] = ideographic ? table[2] : table[5];
}

// The text-block position of a buffer item; the end of the content past the last item.
int32_t positionOfItem(TextBlockObject* block, int32_t item)
{
    // The cluster after the last item does not stand for a character, so the end of the text is
    // answered from the content itself.
    if (item >= block->buffer->count())
        return block->content->textLength();
    return int32_t(GlyphBuffer::characterIndex(block->buffer->cluster(item).word0));
}

// The tab stops of the block for the line breaker, measured from the line's offset.
struct BlockTabStops : fontengine::TabStops {
    TextBlockObject* block;
    double lineOffset;
};

bool findTabStop(fontengine::TabStops* self, Fixed21_11 position, fontengine::TabStop* out)
{
    // Valid because createLine passes a BlockTabStops whose first part is the TabStops the engine
    // knows.
    auto* stops = static_cast<BlockTabStops*>(self);
    ObjectVectorObject* list = stops->block->tabStops;
    // Takes the first stop in list order that lies beyond the position, and does not look on for a
    // nearer one.
    for (uint32_t i = 0; list && i < list->get_length(); ++i) {
        auto* stop = dynamic_cast<player::TabStopObject*>(api::display::objectOfAtom(list->elementAt(i)));
        if (!stop)
            continue;
        // In pixels first: a stop and an offset far apart do not fit the fixed point's difference.
        Fixed21_11 inLine = toFixed(stop->position - stops->lineOffset);
        if (inLine <= position)
            continue;
        static const int32_t kAlignments[] = { fontengine::TabStart, fontengine::TabCenter, fontengine::TabEnd, fontengine::TabDecimal };
        out->position = inLine;
        out->alignment = kAlignments[stop->alignment & 3];
        out->decimalToken = nullptr;
        out->decimalLength = 0;
        return true;
    }
    // Past the block's own stops there is one every 48 pixels, counted from the block's edge and
    // not the line's. At 10 pixels in a line with offset 20, the block position is 30, the next
    // stop 48, and the result 28. Exactly on a stop the result is the next one, so a tab always
    // moves on.
    double pixels = std::floor((position / 2048.0 + stops->lineOffset) / 48) * 48 + 48 - stops->lineOffset;
    out->position = toFixed(pixels);
    out->alignment = fontengine::TabStart;
    out->decimalToken = nullptr;
    out->decimalLength = 0;
    return true;
}

// The flag that lets the line's constructor run is down again however the construction ends:
// a throw that left it up would let scripts make lines of their own.
TextLineObject* newLine(MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    player::setBlockMakesLine(true);
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::Transparent);
    // A throw inside the constructor comes back here with a value other than 0 and goes on to the
    // catch part below.
    if (setjmp(frame.jumpBuffer) == 0) {
        Atom argv[1] = { nullObjectAtom };
        auto* line = static_cast<TextLineObject*>(
            api::display::objectOfAtom(textEngineClass(env, ApiClass::TextLine)->construct(0, argv)));
        frame.endTry();
        player::setBlockMakesLine(false);
        return line;
    }
    frame.beginCatch();
    player::setBlockMakesLine(false);
    core->throwException(core->pendingException());
}

} // namespace

namespace {

// Validity, neighbours and positions of a line just broken from the buffer.
void fillLine(TextBlockObject* block, TextLineObject* line, TextLineObject* previous, TextLineObject* next, int32_t start,
    const fontengine::LineResult& result, double width, bool fitSomething, const int32_t baselines[8], MethodEnv* env)
{
    line->textBlock = block;
    line->previousLine = previous;
    line->nextLine = next;
    // Both directions of each link are written here, so createLine has to have cut the old links
    // of the two neighbours before.
    if (previous)
        previous->nextLine = line;
    if (next)
        next->previousLine = line;
    line->validity = TextLineObject::Valid;
    line->startItem = start;
    line->contentEndItem = result.contentEnd;
    line->endItem = result.lineEnd;
    line->fitSomething = fitSomething;
    // These positions come from the buffer, so they hold only as long as it does; that is why a
    // previous line has to be Valid before createLine starts from its endItem.
    line->textBlockBeginIndex = positionOfItem(block, start);
    // Measured to lineEnd and not contentEnd, so whatever the line consumes after its visible
    // content counts too. The raw lengths of the chain thus add up to the text, which
    // lineAtCharIndex needs.
    line->rawTextLength = positionOfItem(block, result.lineEnd) - line->textBlockBeginIndex;
    line->specifiedWidth = width;
    line->unjustifiedTextWidth = result.naturalWidth / 2048.0;
    line->textWidth = result.justifiedWidth / 2048.0;
    line->hasTabs = result.tabFlag != 0;
    std::memcpy(line->baselines, baselines, sizeof(line->baselines));
    line->lineRotation = block->lineRotation;
    // A line that is made again still holds the program of its former text.
    if (line->program)
        fontengine::releaseGlyphProgram(line->program);
    line->atoms.clear();
    const player::Configuration& configuration = playerCore(env)->corePlayer().globals().configuration();
    // Marked in the buffer before buildGlyphProgram reads it, or the colour would come too late
    // for this line.
    if (configuration.showFontFallback)
        markFallbackGlyphs(block->buffer, start, result.lineEnd, configuration.fontFallbackColor);
    // The line's own share of the fonts: its program may outlive the block's buffer, and its
    // glyphs still need the faces.
    line->embeddedFonts = block->embeddedFonts;
    line->program = fontengine::buildGlyphProgram(block->buffer, start, result.contentEnd, result.lineEnd, line);
    // Building the program can fail, and the line is then kept with no atoms.
    line->atomCount = line->program ? int32_t(line->program->atomCount) : 0;
    player::reportEngineMemory(line, line->reportedProgramBytes, player::glyphProgramBytes(line->program));
}

// Unlinks a line from its neighbours and its block.
void unlinkLine(TextLineObject* line)
{
    // Neighbours are changed only if they still point at this line. They are not joined to each
    // other, and the block's firstLine and lastLine stay as they are; releaseLines is the one that
    // closes gaps.
    if (line->previousLine && line->previousLine->nextLine.get() == line)
        line->previousLine->nextLine = nullptr;
    if (line->nextLine && line->nextLine->previousLine.get() == line)
        line->nextLine->previousLine = nullptr;
    line->previousLine = nullptr;
    line->nextLine = nullptr;
}

TextLineObject* createLine(TextBlockObject* block, TextLineObject* previous, double width, double lineOffset, bool fitSomething,
    TextLineObject* reuse, MethodEnv* env)
{
    // The rules come first, since both the break classes and the breaking itself depend on them,
    // and a failure here leaves the block untouched.
    fontengine::JustifierRules* rules = rulesOf(block->textJustifier, env);
    // The paragraph moves from NoData to Analyzed to Shaped, and each step is done once for all
    // its lines. The two tests are separate because findBoundary can leave the block at Analyzed.
    if (block->creationState == player::TextLineCreationState::NoData) {
        prepareLineCreation(block, env);
        block->creationState = player::TextLineCreationState::Analyzed;
    }
    GlyphBuffer* buffer = block->buffer;
    if (block->creationState == player::TextLineCreationState::Analyzed) {
        int32_t n = buffer->count();
        fontengine::classifyLineBreaks(buffer, 0, n, rules);
        // The turning of items is settled before shaping, which comes last and works on items
        // already classified and turned.
        fontengine::assignVerticalRotation(buffer, 0, n, block->lineRotation == player::Rotate90, 0);
        fontengine::shapeParagraph(buffer, 0, n, FontEngineHost::instance().fallbackTable(), 0);
        block->creationState = player::TextLineCreationState::Shaped;
    }
    if (buffer->status())
        throwEngineStatus(env, buffer->status());
    AvmCore* core = env->toplevel()->core();
    // Only recreation gets here, as createTextLine returns early for this width. The line is
    // emptied and taken from its block, so it does not go on showing its old text.
    if (reuse && width == 0 && !fitSomething) {
        if (player::TextLineContent* content = lineContentOf(reuse, env))
            content->clear();
        reuse->mirrorRegions = nullptr;
        unlinkLine(reuse);
        reuse->textBlock = nullptr;
        reuse->validity = TextLineObject::Invalid;
        block->textLineCreationResult = core->internConstantStringLatin1("insufficientWidth");
        return nullptr;
    }
    // The new line begins at the item where the previous one ended. That number has a meaning only
    // in the current buffer.
    int32_t start = previous ? previous->endItem : 0;
    int32_t count = buffer->count();
    if (start >= count) {
        block->textLineCreationResult = core->internConstantStringLatin1("complete");
        return nullptr;
    }
    BlockTabStops stops {};
    stops.findTabStop = findTabStop;
    stops.zeroGapGetsOnePixel = [](fontengine::TabStops*) { return false; };
    stops.block = block;
    stops.lineOffset = lineOffset;
    fontengine::LineResult result {};
    BlockSoftHyphenProvider hyphens(block, rules, env);
    fontengine::breakLine(buffer, start, count, toFixed(width), fitSomething, rules, &result, &stops, nullptr,
        hyphens.hasSoftHyphens() ? &hyphens : nullptr);
    if (buffer->status())
        throwEngineStatus(env, buffer->status());
    // Nothing fitted, not even one item. Stopping here leaves the chain of lines unchanged.
    if (result.lineEnd == start) {
        block->textLineCreationResult = core->internConstantStringLatin1("insufficientWidth");
        return nullptr;
    }
    int32_t baselines[8];
    bool vertical = block->lineRotation == player::Rotate90 || block->lineRotation == player::Rotate270;
    computeLineBaselines(block, start, result.lineEnd, vertical, baselines, env);
    // Moves the items onto the line's baselines inside the buffer, so it has to come before
    // fillLine records the glyph program.
    fontengine::alignBaselines(buffer, start, result.lineEnd, baselines);
    int32_t begin = positionOfItem(block, start);
    int32_t end = positionOfItem(block, result.lineEnd);
    // A line added after the last one (the usual way through a paragraph) has no line after it
    // and none to invalidate: the chain ends where it begins, and its walks are skipped.
    bool appended = previous ? previous == block->lastLine.get() && previous->textBlockBeginIndex + previous->rawTextLength == begin
                             : !block->firstLine;
    // The line that now holds the end of the new one stays after it; the ones between leave.
    TextLineObject* next = appended ? nullptr : block->lineAtCharIndex(end, true);
    // The line being made again cannot be its own successor.
    if (next == reuse)
        next = nullptr;
    // The characters that the chain held before next, counted while the old links still stand. The
    // sum is compared with the new state once the line is in place.
    int32_t before = 0;
    for (TextLineObject* line = block->firstLine; next && line && line != next; line = line->nextLine)
        before += line->rawTextLength;
    if (!appended)
        block->invalidateRange(begin, end - begin, false);
    TextLineObject* line = reuse;
    if (line)
        unlinkLine(line);
    else
        line = newLine(env);
    // Cuts the old links on both sides of the place for the new line, so that lines dropped from
    // between can no longer be reached from the chain. fillLine then joins previous, line and
    // next.
    if (previous && previous->nextLine)
        previous->nextLine->previousLine = nullptr;
    if (next && next->previousLine)
        next->previousLine->nextLine = nullptr;
    fillLine(block, line, previous, next, start, result, width, fitSomething, baselines, env);
    // The content copies the line's baselines, width, rotation and program, so it is told only
    // after fillLine has set them.
    if (player::TextLineContent* content = lineContentOf(line, env))
        content->showLine(*line);
    placeLineGraphics(line, true, env);
    collectMirrorRegions(line, positionOfItem(block, result.contentEnd), env);
    if (!previous)
        block->firstLine = line;
    if (!next) {
        block->lastLine = line;
    } else {
        // Adds up the text from the start through the new line, and notes whether every line on
        // the way is Valid.
        int32_t through = 0;
        bool allValid = true;
        for (TextLineObject* walk = block->firstLine; walk; walk = walk->nextLine) {
            through += walk->rawTextLength;
            allValid = allValid && walk->validity == TextLineObject::Valid;
            if (walk == line)
                break;
        }
        // Gives next the characters that the new line did not take, or takes back those it did.
        // With three lines of 10, a new second line of 7 ends at 17, inside the old second line,
        // which becomes next: before is 10, through 17, and its length goes from 10 to 3. With 13
        // the third line is next, before is 20, through 23, and its length becomes 7.
        if (through != before)
            next->rawTextLength += before - through;
        else if (allValid) {
            // The new line ends exactly where next already began, so the lines that were only in
            // doubt are right after all. The walk stops at the first line in any other state,
            // since the ones behind it may still move.
            for (TextLineObject* walk = next; walk && walk->validity == TextLineObject::PossiblyInvalid; walk = walk->nextLine)
                walk->validity = TextLineObject::Valid;
        }
    }
    // Comes after all changes of validity above, so that the next call of firstInvalid searches
    // the finished chain.
    block->markFirstInvalidLineDirty();
    // Reads the break field of the entry at the line's end, which for the last line is the one
    // past the last item. Value 1 marks a break that is reported as an emergency.
    uint32_t breakValue = (buffer->cluster(result.lineEnd).word1 & fontengine::ClusterBreakMask) >> fontengine::ClusterBreakShift;
    block->textLineCreationResult = core->internConstantStringLatin1(breakValue == 1 ? "emergency" : "success");
    return line;
}

} // namespace

namespace {

// Runs work under the engines' claim and an exception frame. What it throws goes to the trace
// only, except running out of memory, which goes on to the caller. False when it threw.
template <typename Work> bool runReported(MethodEnv* env, Work work)
{
    AvmCore* core = env->toplevel()->core();
    Exception* failed = nullptr;
    {
        // The claim ends here, before a rethrow could jump over its release.
        fontengine::FontEngineUseGuard guard;
        // The frame sits inside the guard's scope so that a throw from work lands here and the
        // claim is still released in the normal way.
        ExceptionFrame frame;
        frame.beginTry(core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            work();
            frame.endTry();
        } else {
            frame.beginCatch();
            failed = core->pendingException();
        }
    }
    // From here on the claim is released, so throwing on or calling into the player's trace is
    // possible.
    if (!failed)
        return true;
    auto* error = dynamic_cast<ErrorObject*>(api::display::objectOfAtom(failed->atom));
    // Anything thrown that is not an error object, or has another number, is written to the trace
    // and ends here.
    if (error && error->errorId() == kOutOfMemoryError)
        core->throwException(failed);
    String* text = core->atomToStringOrNull(failed->atom);
    playerCore(env)->traceLine(text ? player::PlayerAvmCore::utf8(text).c_str() : "");
    return false;
}

// A creation that fails answers null; the block keeps the state it reached.
TextLineObject* createCaught(TextBlockObject* block, TextLineObject* previous, double width, double lineOffset, bool fitSomething,
    TextLineObject* reuse, MethodEnv* env)
{
    TextLineObject* made = nullptr;
    // When work threw, made is not looked at, as it may not have been set.
    if (!runReported(env, [&] { made = createLine(block, previous, width, lineOffset, fitSomething, reuse, env); }))
        return nullptr;
    return made;
}

void checkCreationArguments(TextBlockObject* block, TextLineObject* previous, double width, bool fitSomething, MethodEnv* env)
{
    // The previous line must be Valid and belong to this block, because createLine uses its
    // endItem as an index into this block's buffer.
    if (previous && (previous->validity != TextLineObject::Valid || previous->textBlock.get() != block))
        env->toplevel()->throwArgumentError(kInvalidParameterError, "previousLine");
    // A width below 0 passes if something is to be fitted in any case, as the line then takes at
    // least something. The upper limit is the one toFixed clamps to, so a larger width is refused
    // here and not silently cut.
    if ((width < 0 && !fitSomething) || width > player::kMaxLineWidth)
        env->toplevel()->throwArgumentError(kInvalidParameterError, "width");
}

} // namespace

TextLineObject* glimt_text_engine_TextBlock_createTextLine(
    TextBlockObject* receiver, TextLineObject* previous, double width, double lineOffset, bool fitSomething, MethodEnv* env)
{
    // Without content the answer is null before any argument is checked.
    if (!receiver->content)
        return nullptr;
    checkCreationArguments(receiver, previous, width, fitSomething, env);
    if (width == 0 && !fitSomething)
        return nullptr;
    return createCaught(receiver, previous, width, lineOffset, fitSomething, nullptr, env);
}

TextLineObject* glimt_text_engine_TextBlock_recreateTextLine(TextBlockObject* receiver, TextLineObject* reuse,
    TextLineObject* previous, double width, double lineOffset, bool fitSomething, MethodEnv* env)
{
    if (!reuse)
        env->toplevel()->throwArgumentError(kInvalidParameterError, "textLine");
    // The line to be reused is taken out of its chain below, so it cannot also be the one to
    // continue from.
    if (previous && previous == reuse)
        env->toplevel()->throwArgumentError(kInvalidParameterError, "previousLine");
    checkCreationArguments(receiver, previous, width, fitSomething, env);
    // The line may belong to another block, so it is released from whichever holds it. This
    // happens before the creation, which can still fail; the line then stays out of that chain,
    // and the lines behind it stay Invalid.
    if (reuse->textBlock)
        reuse->textBlock->releaseLines(reuse, reuse);
    return createCaught(receiver, previous, width, lineOffset, fitSomething, reuse, env);
}

Atom glimt_text_engine_TextBlock_releaseLines(TextBlockObject* receiver, TextLineObject* firstLine, TextLineObject* lastLine, MethodEnv* env)
{
    if (!firstLine)
        env->toplevel()->throwNullArgumentError("firstLine");
    if (!lastLine)
        env->toplevel()->throwNullArgumentError("lastLine");
    // False means that one of the lines is not in this block's chain, and nothing has been
    // released in that case.
    if (!receiver->releaseLines(firstLine, lastLine))
        throwInvalidParameter(env);
    return undefinedAtom;
}

namespace {

int32_t findBoundary(TextBlockObject* block, int32_t index, bool next, bool word, MethodEnv* env)
{
    // The index has to name an existing character, for both directions: a text of 5 characters
    // accepts 0 to 4.
    if (index < 0 || !block->content || index >= block->content->textLength())
        throwIndexOutOfBounds(env);
    // Not quiet, so a position beyond the lines made so far is judged by the last line. A block
    // without lines has none to judge by and goes on.
    TextLineObject* line = block->lineAtCharIndex(index, false);
    if (line && line->validity != TextLineObject::Valid)
        throwTextEngineError(env, BuiltinClassId::IllegalOperationError, player::kTextLineInvalidError);
    // Boundaries need only the analysis, so the state stops at Analyzed and createLine does the
    // shaping later. If the preparation throws, the state stays NoData and the failure goes to the
    // trace.
    if (block->creationState == player::TextLineCreationState::NoData) {
        runReported(env, [&] {
            prepareLineCreation(block, env);
            block->creationState = player::TextLineCreationState::Analyzed;
        });
    }
    // Without data there is nothing to search: no boundary.
    int32_t found = -1;
    if (block->buffer)
        found = next ? block->buffer->nextBoundary(index, word) : block->buffer->previousBoundary(index, word);
    if (found < 0)
        env->toplevel()->throwArgumentError(kIndexOutOfBoundsError);
    return found;
}

} // namespace

// The four boundary functions differ only in the two flags they pass: the direction, and whether
// words or atoms are searched.
int32_t glimt_text_engine_TextBlock_findNextAtomBoundary(TextBlockObject* receiver, int32_t afterCharIndex, MethodEnv* env)
{
    return findBoundary(receiver, afterCharIndex, true, false, env);
}

int32_t glimt_text_engine_TextBlock_findPreviousAtomBoundary(TextBlockObject* receiver, int32_t beforeCharIndex, MethodEnv* env)
{
    return findBoundary(receiver, beforeCharIndex, false, false, env);
}

int32_t glimt_text_engine_TextBlock_findNextWordBoundary(TextBlockObject* receiver, int32_t afterCharIndex, MethodEnv* env)
{
    return findBoundary(receiver, afterCharIndex, true, true, env);
}

int32_t glimt_text_engine_TextBlock_findPreviousWordBoundary(TextBlockObject* receiver, int32_t beforeCharIndex, MethodEnv* env)
{
    return findBoundary(receiver, beforeCharIndex, false, true, env);
}

} // namespace pondrak::playerlib
