// The natives of ElementFormat and FontDescription: value objects whose setters check and
// encode each property, and which become read only for good once an element or a format
// uses them.

#include "abc/playerlib.h"
#include "movie/SCharacter.h"
#include "player/library/GeomSupport.h"
#include "player/library/text/TextSupport.h"
#include "player/library/textengine/TextEngineSupport.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/ErrorCodes.h"
#include "text/fonts/engine/FontSource.h"
#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/system/FontEngineHost.h"
#include "text/fonts/system/FontManager.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"

#include <cmath>

namespace pondrak::playerlib {

using api::display::ApiClass;
using player::ElementFormatObject;
using player::FontDescriptionObject;

namespace {

// The position of a name in these tables is the number the object stores: "any" is kept as 2.
// Inserting or reordering names would change what stored codes mean.
constexpr const char* kBreakOpportunities[] = { "auto", "none", "any", "all" };
constexpr const char* kDigitCases[] = { "default", "lining", "oldStyle" };
constexpr const char* kDigitWidths[] = { "default", "proportional", "tabular" };
// Ligature levels are nested bit sets: code k stands for the classes of every level below it.
constexpr const char* kLigatureLevels[] = { "none", "minimum", nullptr, "common", nullptr, nullptr, nullptr, "uncommon",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "exotic" };
constexpr const char* kKernings[] = { "off", "on", "auto" };
constexpr const char* kTypographicCases[]
    = { "default", "title", "caps", "smallCaps", "uppercase", "lowercase", "capsAndSmallCaps" };
constexpr const char* kRenderingModes[] = { "cff", "normal" };
constexpr const char* kFontLookups[] = { "device", "embeddedCFF" };
// The order here and in the weight table matters beyond storage: isFontCompatible uses the codes
// as bits, so "normal" has to stay 0, and "italic" and "bold" 1.
constexpr const char* kFontPostures[] = { "normal", "italic" };
constexpr const char* kFontWeights[] = { "normal", "bold" };
constexpr const char* kCffHintings[] = { "none", "horizontalStem" };

// Each count is written by hand and must equal the length of its array. formatCode and
// descriptionCode pass it on as the limit of accepted codes, so a count too small would shut out
// the last names and one too large would reach past the array.
constexpr NameTable kBreakOpportunityNames { kBreakOpportunities, 4 };
constexpr NameTable kDigitCaseNames { kDigitCases, 3 };
constexpr NameTable kDigitWidthNames { kDigitWidths, 3 };
// The 16 includes the null gaps, not just the five names: "exotic" sits at index 15, the sum of
// the bits 1, 2, 4 and 8, and "uncommon" at 7.
constexpr NameTable kLigatureLevelNames { kLigatureLevels, 16 };
constexpr NameTable kKerningNames { kKernings, 3 };
constexpr NameTable kTypographicCaseNames { kTypographicCases, 7 };
constexpr NameTable kRenderingModeNames { kRenderingModes, 2 };
constexpr NameTable kFontLookupNames { kFontLookups, 2 };
constexpr NameTable kFontPostureNames { kFontPostures, 2 };
constexpr NameTable kFontWeightNames { kFontWeights, 2 };
constexpr NameTable kCffHintingNames { kCffHintings, 2 };

// Limits dominantBaseline to the first six entries of the shared baseline table, while
// alignmentBaseline accepts the whole table.
constexpr int32_t kDominantBaselineCount = 6;

// The lock test comes before any other: a locked format refuses even an invalid value.
void checkUnlocked(ElementFormatObject* format, MethodEnv* env)
{
    if (format->locked)
        throwTextEngineError(env, BuiltinClassId::IllegalOperationError, player::kElementFormatLockedError);
}

void checkUnlocked(FontDescriptionObject* description, MethodEnv* env)
{
    if (description->locked)
        throwTextEngineError(env, BuiltinClassId::IllegalOperationError, player::kFontDescriptionLockedError);
}

// Shared path of the format setters that accept a full name table. It returns the code instead of
// storing it, so when either check throws, the caller's assignment has not happened and the old
// value stays.
int32_t formatCode(ElementFormatObject* format, String* value, const NameTable& table, const char* property, MethodEnv* env)
{
    checkUnlocked(format, env);
    return checkedCode(env, value, table, table.count, property);
}

int32_t descriptionCode(
    FontDescriptionObject* description, String* value, const NameTable& table, const char* property, MethodEnv* env)
{
    checkUnlocked(description, env);
    return checkedCode(env, value, table, table.count, property);
}

// NaN makes an ordered comparison false, so a test such as value < 0 would let it through. Mapping
// it to 0 first gives the setters a number they can check; infinities and negative values pass
// unchanged.
double zeroForNaN(double value)
{
    return std::isnan(value) ? 0.0 : value;
}

// The font queries' style arguments: null throws 2007, a string outside the two 2008.
void checkStyleArguments(String* fontWeight, String* fontPosture, MethodEnv* env)
{
    // Both null tests come before either name is looked up, so a null fontPosture is reported even
    // if fontWeight holds an unknown string. With both null, fontWeight is the one named.
    if (!fontWeight)
        env->toplevel()->throwNullArgumentError("fontWeight");
    if (!fontPosture)
        env->toplevel()->throwNullArgumentError("fontPosture");
    checkedCode(env, fontWeight, kFontWeightNames, 2, "fontWeight");
    checkedCode(env, fontPosture, kFontPostureNames, 2, "fontPosture");
}

} // namespace

// --- FontDescription

Atom glimt_text_engine_FontDescription_iinit(FontDescriptionObject* receiver, String* fontName, String* fontWeight,
    String* fontPosture, String* fontLookup, String* renderingMode, String* cffHinting, MethodEnv* env)
{
    // Construction goes through the setters, so the arguments meet the same checks as later
    // assignments. The order decides which error the script sees: a null name is reported before a
    // bad weight.
    glimt_text_engine_FontDescription_set_fontName(receiver, fontName, env);
    glimt_text_engine_FontDescription_set_fontWeight(receiver, fontWeight, env);
    glimt_text_engine_FontDescription_set_fontPosture(receiver, fontPosture, env);
    glimt_text_engine_FontDescription_set_fontLookup(receiver, fontLookup, env);
    glimt_text_engine_FontDescription_set_renderingMode(receiver, renderingMode, env);
    glimt_text_engine_FontDescription_set_cffHinting(receiver, cffHinting, env);
    return undefinedAtom;
}

String* glimt_text_engine_FontDescription_get_renderingMode(FontDescriptionObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kRenderingModeNames, receiver->renderingMode);
}

Atom glimt_text_engine_FontDescription_set_renderingMode(FontDescriptionObject* receiver, String* value, MethodEnv* env)
{
    receiver->renderingMode = descriptionCode(receiver, value, kRenderingModeNames, "renderingMode", env);
    return undefinedAtom;
}

String* glimt_text_engine_FontDescription_get_fontLookup(FontDescriptionObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kFontLookupNames, receiver->fontLookup);
}

Atom glimt_text_engine_FontDescription_set_fontLookup(FontDescriptionObject* receiver, String* value, MethodEnv* env)
{
    receiver->fontLookup = uint8_t(descriptionCode(receiver, value, kFontLookupNames, "fontLookup", env));
    return undefinedAtom;
}

Atom glimt_text_engine_FontDescription_set_fontName(FontDescriptionObject* receiver, String* value, MethodEnv* env)
{
    // A font name has no table to be checked against, so the lock test is made here directly.
    // Whether such a font exists is not asked at this point; an unknown or empty name is stored as
    // it is.
    checkUnlocked(receiver, env);
    if (!value)
        env->toplevel()->throwNullArgumentError("fontName");
    receiver->fontName = value;
    return undefinedAtom;
}

String* glimt_text_engine_FontDescription_get_fontPosture(FontDescriptionObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kFontPostureNames, receiver->fontPosture);
}

Atom glimt_text_engine_FontDescription_set_fontPosture(FontDescriptionObject* receiver, String* value, MethodEnv* env)
{
    receiver->fontPosture = uint8_t(descriptionCode(receiver, value, kFontPostureNames, "fontPosture", env));
    return undefinedAtom;
}

String* glimt_text_engine_FontDescription_get_fontWeight(FontDescriptionObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kFontWeightNames, receiver->fontWeight);
}

Atom glimt_text_engine_FontDescription_set_fontWeight(FontDescriptionObject* receiver, String* value, MethodEnv* env)
{
    receiver->fontWeight = uint8_t(descriptionCode(receiver, value, kFontWeightNames, "fontWeight", env));
    return undefinedAtom;
}

String* glimt_text_engine_FontDescription_get_cffHinting(FontDescriptionObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kCffHintingNames, receiver->cffHinting);
}

Atom glimt_text_engine_FontDescription_set_cffHinting(FontDescriptionObject* receiver, String* value, MethodEnv* env)
{
    receiver->cffHinting = descriptionCode(receiver, value, kCffHintingNames, "cffHinting", env);
    return undefinedAtom;
}

// A lock is never removed: setting the flag of a locked description throws whatever the value.
Atom glimt_text_engine_FontDescription_set_locked(FontDescriptionObject* receiver, bool value, MethodEnv* env)
{
    checkUnlocked(receiver, env);
    receiver->locked = value;
    return undefinedAtom;
}

FontDescriptionObject* glimt_text_engine_FontDescription_clone(FontDescriptionObject* receiver, MethodEnv* env)
{
    // Slot 0 of argv is the receiver's place and is not counted, hence construct(0, argv) with an
    // array of one. The constructor runs with its default arguments, and the lines below overwrite
    // the results.
    Atom argv[1] = { nullObjectAtom };
    auto* copy = static_cast<FontDescriptionObject*>(
        api::display::objectOfAtom(textEngineClass(env, ApiClass::FontDescription)->construct(0, argv)));
    // The fields are copied directly, as codes, without going through names again. The lock is not
    // among them, so the clone of a locked description can be edited. A property added to the
    // class must be added here too, or clones will carry its default.
    copy->renderingMode = receiver->renderingMode;
    copy->fontLookup = receiver->fontLookup;
    copy->fontName = receiver->fontName;
    copy->fontPosture = receiver->fontPosture;
    copy->fontWeight = receiver->fontWeight;
    copy->cffHinting = receiver->cffHinting;
    return copy;
}

// Whether the calling movie embeds a compact font of that name in exactly that style whose font
// file opens; other styles of the name do not count.
bool glimt_text_engine_FontDescription_static_isFontCompatible(
    player::FontDescriptionClass*, String* fontName, String* fontWeight, String* fontPosture, MethodEnv* env)
{
    // This test comes before the style arguments are looked at, so a null or empty name answers
    // false even when fontWeight is null or invalid.
    if (!fontName || fontName->isEmpty())
        return false;
    checkStyleArguments(fontWeight, fontPosture, env);
    // Builds a two-bit style: bold sets bit 0, and italic, shifted left by one, sets bit 1. "bold"
    // with "italic" gives 1 | 2 = 3, "normal" with "italic" gives 2. The shift binds tighter than
    // the |, so it applies to the posture code alone.
    int32_t style = checkedCode(env, fontWeight, kFontWeightNames, 2, "fontWeight")
        | checkedCode(env, fontPosture, kFontPostureNames, 2, "fontPosture") << 1;
    movie::SCharacter* font = embeddedFont(env, utf8Of(fontName), style, FontTable::Compact);
    return font && font->getOutlineFont();
}

// Whether the device has a font of that family; the style arguments are checked, not used.
bool glimt_text_engine_FontDescription_static_isDeviceFontCompatible(
    player::FontDescriptionClass*, String* fontName, String* fontWeight, String* fontPosture, MethodEnv* env)
{
    // A null name throws here instead of answering false as in isFontCompatible. An empty name is
    // not singled out and goes on to the font lookup.
    if (!fontName)
        env->toplevel()->throwNullArgumentError("fontName");
    checkStyleArguments(fontWeight, fontPosture, env);
    fontengine::FontEngineHost& host = fontengine::FontEngineHost::instance();
    bool found = false;
    {
        // The name record below points into this buffer, so the buffer has to live until the font
        // source has been created. The inner block ends its life, and that of the engine guard,
        // before the function returns.
        StackUTF16String units(fontName);
        fontengine::FontEngineUseGuard guard;
        fontengine::EngineStatus status = 0;
        fontengine::FontNameRecord name { reinterpret_cast<const uint16_t*>(units.c_str()), uint32_t(units.length()), 0, 0 };
        // The source is created just to learn whether it can be: a null pointer means false, not
        // an error. A source that was created is destroyed at once, while the guard declared above
        // is still held.
        if (fontengine::FontSource* source = fontengine::systemFontSourceCreate(host.allocator(), &status, host.fontService(), name)) {
            found = true;
            source->destroy();
        }
    }
    return found;
}

// --- ElementFormat

Atom glimt_text_engine_ElementFormat_iinit(ElementFormatObject* receiver, FontDescriptionObject* fontDescription,
    double fontSize, uint32_t color, double alpha, String* textRotation, String* dominantBaseline,
    String* alignmentBaseline, double baselineShift, String* kerning, double trackingRight, double trackingLeft,
    String* locale, String* breakOpportunity, String* digitCase, String* digitWidth, String* ligatureLevel,
    String* typographicCase, MethodEnv* env)
{
    // set_fontDescription refuses null, so an omitted description is replaced by a default one
    // first. Cloning a format that has no description relies on this too.
    if (!fontDescription) {
        Atom argv[1] = { nullObjectAtom };
        fontDescription = static_cast<FontDescriptionObject*>(
            api::display::objectOfAtom(textEngineClass(env, ApiClass::FontDescription)->construct(0, argv)));
    }
    // This setter locks the description, the caller's own as well as the default made above. It
    // runs before the other arguments are checked, so the description stays locked even if a
    // negative fontSize then makes the constructor throw.
    glimt_text_engine_ElementFormat_set_fontDescription(receiver, fontDescription, env);
    glimt_text_engine_ElementFormat_set_fontSize(receiver, fontSize, env);
    glimt_text_engine_ElementFormat_set_color(receiver, color, env);
    glimt_text_engine_ElementFormat_set_alpha(receiver, alpha, env);
    glimt_text_engine_ElementFormat_set_textRotation(receiver, textRotation, env);
    glimt_text_engine_ElementFormat_set_dominantBaseline(receiver, dominantBaseline, env);
    glimt_text_engine_ElementFormat_set_alignmentBaseline(receiver, alignmentBaseline, env);
    glimt_text_engine_ElementFormat_set_baselineShift(receiver, baselineShift, env);
    glimt_text_engine_ElementFormat_set_kerning(receiver, kerning, env);
    glimt_text_engine_ElementFormat_set_trackingRight(receiver, trackingRight, env);
    glimt_text_engine_ElementFormat_set_trackingLeft(receiver, trackingLeft, env);
    glimt_text_engine_ElementFormat_set_locale(receiver, locale, env);
    glimt_text_engine_ElementFormat_set_breakOpportunity(receiver, breakOpportunity, env);
    glimt_text_engine_ElementFormat_set_digitCase(receiver, digitCase, env);
    glimt_text_engine_ElementFormat_set_digitWidth(receiver, digitWidth, env);
    glimt_text_engine_ElementFormat_set_ligatureLevel(receiver, ligatureLevel, env);
    glimt_text_engine_ElementFormat_set_typographicCase(receiver, typographicCase, env);
    return undefinedAtom;
}

String* glimt_text_engine_ElementFormat_get_alignmentBaseline(ElementFormatObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kBaselineNames, receiver->alignmentBaseline);
}

Atom glimt_text_engine_ElementFormat_set_alignmentBaseline(ElementFormatObject* receiver, String* value, MethodEnv* env)
{
    receiver->alignmentBaseline = formatCode(receiver, value, kBaselineNames, "alignmentBaseline", env);
    return undefinedAtom;
}

Atom glimt_text_engine_ElementFormat_set_alpha(ElementFormatObject* receiver, double value, MethodEnv* env)
{
    checkUnlocked(receiver, env);
    // An alpha out of range is clamped, not refused: 1.5 is stored as 1, -0.2 as 0 and NaN as 0.
    receiver->alpha = std::fmin(std::fmax(zeroForNaN(value), 0.0), 1.0);
    return undefinedAtom;
}

Atom glimt_text_engine_ElementFormat_set_baselineShift(ElementFormatObject* receiver, double value, MethodEnv* env)
{
    checkUnlocked(receiver, env);
    receiver->baselineShift = value;
    return undefinedAtom;
}

String* glimt_text_engine_ElementFormat_get_breakOpportunity(ElementFormatObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kBreakOpportunityNames, receiver->breakOpportunity);
}

Atom glimt_text_engine_ElementFormat_set_breakOpportunity(ElementFormatObject* receiver, String* value, MethodEnv* env)
{
    receiver->breakOpportunity = formatCode(receiver, value, kBreakOpportunityNames, "breakOpportunity", env);
    return undefinedAtom;
}

Atom glimt_text_engine_ElementFormat_set_color(ElementFormatObject* receiver, uint32_t value, MethodEnv* env)
{
    checkUnlocked(receiver, env);
    receiver->color = value;
    return undefinedAtom;
}

String* glimt_text_engine_ElementFormat_get_dominantBaseline(ElementFormatObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kBaselineNames, receiver->dominantBaseline);
}

Atom glimt_text_engine_ElementFormat_set_dominantBaseline(ElementFormatObject* receiver, String* value, MethodEnv* env)
{
    // formatCode would admit the whole baseline table, so this setter makes the lock test itself
    // and then passes the smaller limit.
    checkUnlocked(receiver, env);
    receiver->dominantBaseline = checkedCode(env, value, kBaselineNames, kDominantBaselineCount, "dominantBaseline");
    return undefinedAtom;
}

Atom glimt_text_engine_ElementFormat_set_fontDescription(
    ElementFormatObject* receiver, FontDescriptionObject* value, MethodEnv* env)
{
    checkUnlocked(receiver, env);
    if (!value)
        env->toplevel()->throwNullArgumentError("fontDescription");
    receiver->fontDescription = value;
    // The flag is written directly instead of through set_locked, which throws on a description
    // that is already locked; this lets several formats share one description. With the lock on,
    // the description's setters can no longer change the font under a format that uses it.
    value->locked = true;
    return undefinedAtom;
}

String* glimt_text_engine_ElementFormat_get_digitCase(ElementFormatObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kDigitCaseNames, receiver->digitCase);
}

Atom glimt_text_engine_ElementFormat_set_digitCase(ElementFormatObject* receiver, String* value, MethodEnv* env)
{
    receiver->digitCase = formatCode(receiver, value, kDigitCaseNames, "digitCase", env);
    return undefinedAtom;
}

String* glimt_text_engine_ElementFormat_get_digitWidth(ElementFormatObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kDigitWidthNames, receiver->digitWidth);
}

Atom glimt_text_engine_ElementFormat_set_digitWidth(ElementFormatObject* receiver, String* value, MethodEnv* env)
{
    receiver->digitWidth = formatCode(receiver, value, kDigitWidthNames, "digitWidth", env);
    return undefinedAtom;
}

String* glimt_text_engine_ElementFormat_get_ligatureLevel(ElementFormatObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kLigatureLevelNames, receiver->ligatureLevel);
}

Atom glimt_text_engine_ElementFormat_set_ligatureLevel(ElementFormatObject* receiver, String* value, MethodEnv* env)
{
    receiver->ligatureLevel = formatCode(receiver, value, kLigatureLevelNames, "ligatureLevel", env);
    return undefinedAtom;
}

Atom glimt_text_engine_ElementFormat_set_fontSize(ElementFormatObject* receiver, double value, MethodEnv* env)
{
    checkUnlocked(receiver, env);
    // NaN has to become 0 before the sign test, which it would otherwise pass. A size of 0 is
    // accepted; -1 throws and leaves the old size.
    value = zeroForNaN(value);
    if (value < 0)
        throwInvalidParameter(env);
    receiver->fontSize = value;
    return undefinedAtom;
}

String* glimt_text_engine_ElementFormat_get_kerning(ElementFormatObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kKerningNames, receiver->kerning);
}

Atom glimt_text_engine_ElementFormat_set_kerning(ElementFormatObject* receiver, String* value, MethodEnv* env)
{
    receiver->kerning = formatCode(receiver, value, kKerningNames, "kerning", env);
    return undefinedAtom;
}

Atom glimt_text_engine_ElementFormat_set_locale(ElementFormatObject* receiver, String* value, MethodEnv* env)
{
    checkUnlocked(receiver, env);
    if (!value)
        env->toplevel()->throwNullArgumentError("locale");
    receiver->locale = value;
    return undefinedAtom;
}

String* glimt_text_engine_ElementFormat_get_textRotation(ElementFormatObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kRotationNames, receiver->textRotation);
}

Atom glimt_text_engine_ElementFormat_set_textRotation(ElementFormatObject* receiver, String* value, MethodEnv* env)
{
    // Accepts the full rotation table; a text block's lineRotation uses the same table but stops
    // after its first four names.
    receiver->textRotation = formatCode(receiver, value, kRotationNames, "textRotation", env);
    return undefinedAtom;
}

Atom glimt_text_engine_ElementFormat_set_trackingRight(ElementFormatObject* receiver, double value, MethodEnv* env)
{
    checkUnlocked(receiver, env);
    // Unlike the font size, tracking may be negative, so there is no range test; NaN is the one
    // value that gets replaced.
    receiver->trackingRight = zeroForNaN(value);
    return undefinedAtom;
}

Atom glimt_text_engine_ElementFormat_set_trackingLeft(ElementFormatObject* receiver, double value, MethodEnv* env)
{
    checkUnlocked(receiver, env);
    receiver->trackingLeft = zeroForNaN(value);
    return undefinedAtom;
}

String* glimt_text_engine_ElementFormat_get_typographicCase(ElementFormatObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kTypographicCaseNames, receiver->typographicCase);
}

Atom glimt_text_engine_ElementFormat_set_typographicCase(ElementFormatObject* receiver, String* value, MethodEnv* env)
{
    receiver->typographicCase = formatCode(receiver, value, kTypographicCaseNames, "typographicCase", env);
    return undefinedAtom;
}

Atom glimt_text_engine_ElementFormat_set_locked(ElementFormatObject* receiver, bool value, MethodEnv* env)
{
    checkUnlocked(receiver, env);
    // Reached by unlocked formats alone, so this line can set the lock but not lift it. To vary a
    // locked format, a script has to clone it.
    receiver->locked = value;
    return undefinedAtom;
}

// A copy that is not locked, sharing the (locked) font description.
ElementFormatObject* glimt_text_engine_ElementFormat_clone(ElementFormatObject* receiver, MethodEnv* env)
{
    // The count given to construct is 1 because the receiver's slot 0 is not counted. Handing over
    // the existing description avoids building a default one. The constructor locks it again,
    // which is a plain write and does not throw on a locked description.
    Atom argv[2] = { nullObjectAtom, receiver->fontDescription ? receiver->fontDescription->toAtom() : nullObjectAtom };
    auto* copy = static_cast<ElementFormatObject*>(
        api::display::objectOfAtom(textEngineClass(env, ApiClass::ElementFormat)->construct(1, argv)));
    // The values are copied without the setters. Neither the lock nor fontDescription appears in
    // the list: the copy stays editable, and the constructor has already set the description. A
    // new property has to be added here, or clones would show its default.
    copy->alignmentBaseline = receiver->alignmentBaseline;
    copy->alpha = receiver->alpha;
    copy->baselineShift = receiver->baselineShift;
    copy->color = receiver->color;
    copy->dominantBaseline = receiver->dominantBaseline;
    copy->fontSize = receiver->fontSize;
    copy->locale = receiver->locale;
    copy->trackingRight = receiver->trackingRight;
    copy->trackingLeft = receiver->trackingLeft;
    copy->typographicCase = receiver->typographicCase;
    copy->breakOpportunity = receiver->breakOpportunity;
    copy->digitCase = receiver->digitCase;
    copy->digitWidth = receiver->digitWidth;
    copy->ligatureLevel = receiver->ligatureLevel;
    copy->kerning = receiver->kerning;
    copy->textRotation = receiver->textRotation;
    return copy;
}

// The measures of the format's font at its size, in script coordinates (y down, so positions
// above the baseline are negative). The sub- and superscript offsets and scales are fractions
// of the em; the rest scale with the font size.
ScriptObject* glimt_text_engine_ElementFormat_getFontMetrics(ElementFormatObject* receiver, MethodEnv* env)
{
    fontengine::EngineStatus status = 0;
    fontengine::SfntFont* font = resolveFont(receiver->fontDescription, env, &status);
    // Either sign of failure is enough, so a font that comes with a nonzero status is refused too.
    // A null font with status 0 still needs an error to report and is raised as ErrorOutOfMemory.
    if (!font || status)
        throwEngineStatus(env, status ? status : fontengine::ErrorOutOfMemory);
    int32_t unitsPerEm = fontengine::sfntGetUnitsPerEm(font);
    // The queries below return their results through pointers and are not tested for success, so
    // the variables start at 0: a measure that a query leaves unwritten then counts as 0 instead
    // of being undefined.
    int32_t strikeoutPosition = 0, strikeoutSize = 0, underlinePosition = 0, underlineThickness = 0;
    int32_t verticalBottom = 0, horizontalBottom = 0, verticalTop = 0, horizontalTop = 0;
    int32_t subscript[4] = {}, superscript[4] = {}, ascender = 0, descender = 0, lineGap = 0;
    fontengine::sfntGetStrikeout(font, &strikeoutPosition, &strikeoutSize);
    fontengine::sfntGetUnderline(font, &underlinePosition, &underlineThickness);
    fontengine::sfntGetIdeographicBounds(font, &verticalBottom, &horizontalBottom, &verticalTop, &horizontalTop);
    fontengine::sfntGetSubscript(font, &subscript[0], &subscript[1], &subscript[2], &subscript[3]);
    fontengine::sfntGetSuperscript(font, &superscript[0], &superscript[1], &superscript[2], &superscript[3]);
    fontengine::sfntGetLineMetrics(font, &ascender, &descender, &lineGap);
    // A face without a usable em (a damaged head table) measures nothing rather than dividing by 0.
    double em = unitsPerEm > 0 ? double(unitsPerEm) : 0;
    // Turns font units into fractions of the em: with 1000 units per em, 250 gives 0.25. For an em
    // of 0 it returns 0, so the metrics object is still built, with zeros.
    auto perEm = [em](double value) { return em > 0 ? value / em : 0.0; };
    double size = receiver->fontSize;
    // The numbers are x, y, width and height; x and width come from the vertical bounds, y and
    // height from the horizontal ones. With 1000 units per em, size 10, vertical bounds 0 to 1000
    // and horizontal bounds -120 to 880, the box is 0, -8.8, 10, 10. Widening to double before
    // subtracting keeps extreme bounds from overflowing int32_t.
    ScriptObject* emBox = newWithNumbers(env, ApiClass::Rectangle,
        { size * perEm(verticalBottom), -size * perEm(horizontalTop), size * perEm(double(verticalTop) - verticalBottom),
            size * perEm(double(horizontalTop) - horizontalBottom) });
    AvmCore* core = env->toplevel()->core();
    // The order must match the constructor's parameters after the box. Fonts measure y upward, so
    // positions change sign: an underline at -100 of 1000 units becomes +1.2 at size 12, below the
    // baseline. The subscript offset is not negated because fonts store it as a distance downward,
    // while the superscript offset is stored upward.
    const double values[9] = { -size * perEm(strikeoutPosition), size * perEm(strikeoutSize), -size * perEm(underlinePosition),
        size * perEm(underlineThickness), perEm(subscript[3]), perEm(subscript[1]), -perEm(superscript[3]), perEm(superscript[1]),
        size * perEm(lineGap) };
    // Eleven slots: the uncounted receiver, the box and nine numbers. Hence the loop fills indexes
    // 2 to 10, and construct is told 10.
    Atom argv[11] = { nullObjectAtom, emBox->toAtom() };
    for (int32_t i = 0; i < 9; ++i)
        argv[2 + i] = core->doubleToAtom(values[i]);
    return api::display::objectOfAtom(textEngineClass(env, ApiClass::FontMetrics)->construct(10, argv));
}

} // namespace pondrak::playerlib
