// The natives of TextBlock, the justifiers and TabStop: a block's paragraph settings, its
// content, the invalidation of its lines when any of them changes, and the justification and
// tab settings it lays its lines out with.

#include "abc/playerlib.h"
#include "player/library/textengine/TextEngineSupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>

namespace pondrak::playerlib {

using api::display::ApiClass;
using player::ContentElementObject;
using player::EastAsianJustifierObject;
using player::FontDescriptionObject;
using player::GraphicElementObject;
using player::GroupElementObject;
using player::SpaceJustifierObject;
using player::TabStopObject;
using player::TextBlockObject;
using player::TextElementObject;
using player::TextJustifierObject;

namespace {

constexpr const char* kLineJustifications[] = { "unjustified", "allButLast", "allIncludingLast", "allButMandatoryBreak" };
constexpr const char* kJustificationStyles[] = { "pushInKinsoku", "pushOutOnly", "prioritizeLeastAdjustment" };
constexpr const char* kTabAlignments[] = { "start", "center", "end", "decimal" };
constexpr NameTable kLineJustificationNames { kLineJustifications, 4 };
constexpr NameTable kJustificationStyleNames { kJustificationStyles, 3 };
constexpr NameTable kTabAlignmentNames { kTabAlignments, 4 };

// The block takes six names of the shared baseline table and four of the shared rotation table.
// These limits are passed in place of the tables' own counts, which the element format uses for
// alignmentBaseline and textRotation.
constexpr int32_t kBaselineZeroCount = 6;
constexpr int32_t kLineRotationCount = 4;

TabStopObject* tabStopOfAtom(Atom value)
{
    // Gives null for an object of another type, which the callers rely on: copyTabStops turns such
    // an entry into null, and areOrderedTabStops refuses it.
    return dynamic_cast<TabStopObject*>(api::display::objectOfAtom(value));
}

TabStopObject* newTabStop(MethodEnv* env)
{
    Atom argv[1] = { nullObjectAtom };
    return static_cast<TabStopObject*>(api::display::objectOfAtom(textEngineClass(env, ApiClass::TabStop)->construct(0, argv)));
}

ObjectVectorObject* newTabStopVector(MethodEnv* env)
{
    // The element type is part of a vector's class, so the class for TabStop elements is obtained
    // from Vector first and then constructed without arguments, which yields an empty vector.
    auto* vectors = static_cast<VectorClass*>(builtinClassOf(env, BuiltinClassId::Vector));
    ClassClosure* stopVector = vectors->typedClass(textEngineClass(env, ApiClass::TabStop));
    Atom argv[1] = { stopVector->toAtom() };
    return static_cast<ObjectVectorObject*>(api::display::objectOfAtom(stopVector->construct(0, argv)));
}

// A vector of new copies of the stops; null for null. Entries that are not stops stay null.
ObjectVectorObject* copyTabStops(ObjectVectorObject* stops, MethodEnv* env)
{
    // Null stays null, so a block without stops reads back as null rather than as an empty vector.
    if (!stops)
        return nullptr;
    ObjectVectorObject* copy = newTabStopVector(env);
    for (uint32_t i = 0; i < stops->get_length(); ++i) {
        TabStopObject* stop = tabStopOfAtom(stops->elementAt(i));
        TabStopObject* made = nullptr;
        if (stop) {
            made = newTabStop(env);
            made->alignment = stop->alignment;
            made->position = stop->position;
            made->decimalAlignmentToken = stop->decimalAlignmentToken;
        }
        // The copy starts empty, and a vector accepts a write at the index equal to its length by
        // growing by one. That is why null entries are written too: skipping index 1 would put
        // index 2 past the end and fail.
        copy->setUintProperty(i, made ? made->toAtom() : nullObjectAtom);
    }
    return copy;
}

// Stops must be present and in order of position from 0; equal positions are allowed, NaN is not.
bool areOrderedTabStops(ObjectVectorObject* stops)
{
    double previous = 0;
    for (uint32_t i = 0; stops && i < stops->get_length(); ++i) {
        TabStopObject* stop = tabStopOfAtom(stops->elementAt(i));
        // The comparison is negated so that NaN, for which >= is false, is refused. Starting from
        // 0, the positions 0, 20, 20 pass, 20, 10 fail at the second stop, and -5 fails at once. A
        // null vector skips the loop and counts as ordered.
        if (!stop || !(stop->position >= previous))
            return false;
        previous = stop->position;
    }
    return true;
}

TextJustifierObject* cloneJustifier(TextJustifierObject* justifier, MethodEnv* env)
{
    if (!justifier)
        return nullptr;
    // Slots 1 and 2 are common to both kinds of justifier; slot 3 is filled in below, with a
    // boolean for one and a style name for the other. The justification goes in as a name because
    // the constructors take names, not codes.
    Atom argv[4] = { nullObjectAtom, justifier->locale ? justifier->locale->toAtom() : nullObjectAtom,
        nameOfCode(env, kLineJustificationNames, justifier->lineJustification)->toAtom() };
    if (auto* space = dynamic_cast<SpaceJustifierObject*>(justifier)) {
        argv[3] = space->letterSpacing ? trueAtom : falseAtom;
        auto* copy = static_cast<SpaceJustifierObject*>(
            api::display::objectOfAtom(textEngineClass(env, ApiClass::SpaceJustifier)->construct(3, argv)));
        // Written directly because the setters compare with the neighbouring spacings: setting
        // them one at a time against the copy's initial values could refuse a triple that is valid
        // as a whole.
        copy->minimumSpacing = space->minimumSpacing;
        copy->optimumSpacing = space->optimumSpacing;
        copy->maximumSpacing = space->maximumSpacing;
        return copy;
    }
    auto* eastAsian = dynamic_cast<EastAsianJustifierObject*>(justifier);
    // A justifier of neither kind gives null, which set_textJustifier turns into an invalid
    // parameter error.
    if (!eastAsian)
        return nullptr;
    argv[3] = nameOfCode(env, kJustificationStyleNames, eastAsian->justificationStyle)->toAtom();
    auto* copy = static_cast<EastAsianJustifierObject*>(
        api::display::objectOfAtom(textEngineClass(env, ApiClass::EastAsianJustifier)->construct(3, argv)));
    // The constructor has no argument for this setting, so it has to be carried over separately.
    copy->composeTrailingIdeographicSpaces = eastAsian->composeTrailingIdeographicSpaces;
    return copy;
}

TextJustifierObject* justifierForLocale(String* locale, MethodEnv* env)
{
    // This test also guards the two charAt calls below: a locale of one letter throws here.
    if (!locale || locale->length() < 2)
        throwInvalidParameter(env);
    bool eastAsian = false;
    char16_t first = char16_t(locale->charAt(0));
    char16_t second = char16_t(locale->charAt(1));
    // Compares the first two letters exactly, case included: "ja" and "ja-JP" select the East
    // Asian justifier, "JA" and "en" the space justifier.
    for (const char* prefix : { "zh", "ja", "ko" })
        eastAsian = eastAsian || (first == prefix[0] && second == prefix[1]);
    AvmCore* core = env->toplevel()->core();
    if (eastAsian) {
        Atom argv[4] = { nullObjectAtom, locale->toAtom(), core->internConstantStringLatin1("allButLast")->toAtom(),
            core->internConstantStringLatin1("pushInKinsoku")->toAtom() };
        return static_cast<TextJustifierObject*>(
            api::display::objectOfAtom(textEngineClass(env, ApiClass::EastAsianJustifier)->construct(3, argv)));
    }
    Atom argv[4]
        = { nullObjectAtom, locale->toAtom(), core->internConstantStringLatin1("unjustified")->toAtom(), falseAtom };
    return static_cast<TextJustifierObject*>(
        api::display::objectOfAtom(textEngineClass(env, ApiClass::SpaceJustifier)->construct(3, argv)));
}

void setJustifierLocale(TextJustifierObject* justifier, String* locale, MethodEnv* env)
{
    if (!locale)
        env->toplevel()->throwNullArgumentError("locale");
    if (locale->length() < 2)
        throwInvalidParameter(env);
    justifier->locale = env->toplevel()->core()->internString(locale);
}

} // namespace

// --- TextJustifier

Atom glimt_text_engine_TextJustifier_iinit(TextJustifierObject* receiver, String* locale, String* lineJustification, MethodEnv* env)
{
    // Compares the exact traits, so a direct instance of TextJustifier is refused, while an
    // instance of a subclass has traits of its own and goes on.
    if (receiver->traits() == textEngineClass(env, ApiClass::TextJustifier)->instanceTraits())
        env->toplevel()->throwArgumentError(kNotInstantiableError, "TextJustifier");
    setJustifierLocale(receiver, locale, env);
    glimt_text_engine_TextJustifier_set_lineJustification(receiver, lineJustification, env);
    return undefinedAtom;
}

String* glimt_text_engine_TextJustifier_get_lineJustification(TextJustifierObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kLineJustificationNames, receiver->lineJustification);
}

Atom glimt_text_engine_TextJustifier_set_lineJustification(TextJustifierObject* receiver, String* value, MethodEnv* env)
{
    receiver->lineJustification = checkedCode(env, value, kLineJustificationNames, 4, "lineJustification");
    return undefinedAtom;
}

TextJustifierObject* glimt_text_engine_TextJustifier_clone(TextJustifierObject* receiver, MethodEnv* env)
{
    return cloneJustifier(receiver, env);
}

TextJustifierObject* glimt_text_engine_TextJustifier_static_getJustifierForLocale(
    player::TextJustifierClass*, String* locale, MethodEnv* env)
{
    return justifierForLocale(locale, env);
}

// --- SpaceJustifier

Atom glimt_text_engine_SpaceJustifier_iinit(
    SpaceJustifierObject* receiver, String* locale, String* lineJustification, bool letterSpacing, MethodEnv* env)
{
    setJustifierLocale(receiver, locale, env);
    glimt_text_engine_TextJustifier_set_lineJustification(receiver, lineJustification, env);
    receiver->letterSpacing = letterSpacing;
    return undefinedAtom;
}

// The three spacings stay ordered: minimum <= optimum <= maximum, minimum at least 0.
Atom glimt_text_engine_SpaceJustifier_set_minimumSpacing(SpaceJustifierObject* receiver, double value, MethodEnv* env)
{
    // Lowering the three spacings may have to start here: going from 0.5, 1, 1.5 to 0.1, 0.2, 0.3,
    // setting the optimum first would throw because 0.2 is below the old minimum of 0.5.
    if (value < 0 || value > receiver->optimumSpacing)
        throwInvalidParameter(env);
    receiver->minimumSpacing = value;
    return undefinedAtom;
}

Atom glimt_text_engine_SpaceJustifier_set_optimumSpacing(SpaceJustifierObject* receiver, double value, MethodEnv* env)
{
    if (value < receiver->minimumSpacing || value > receiver->maximumSpacing)
        throwInvalidParameter(env);
    receiver->optimumSpacing = value;
    return undefinedAtom;
}

Atom glimt_text_engine_SpaceJustifier_set_maximumSpacing(SpaceJustifierObject* receiver, double value, MethodEnv* env)
{
    // Raising the spacings may have to start here: going from 0.5, 1, 1.5 to 2, 3, 4, set the
    // maximum, then the optimum, then the minimum. In the other direction a minimum of 2 would
    // exceed the old optimum of 1 and throw.
    if (value < receiver->optimumSpacing)
        throwInvalidParameter(env);
    receiver->maximumSpacing = value;
    return undefinedAtom;
}

// --- EastAsianJustifier

Atom glimt_text_engine_EastAsianJustifier_iinit(EastAsianJustifierObject* receiver, String* locale,
    String* lineJustification, String* justificationStyle, MethodEnv* env)
{
    setJustifierLocale(receiver, locale, env);
    glimt_text_engine_TextJustifier_set_lineJustification(receiver, lineJustification, env);
    glimt_text_engine_EastAsianJustifier_set_justificationStyle(receiver, justificationStyle, env);
    return undefinedAtom;
}

String* glimt_text_engine_EastAsianJustifier_get_justificationStyle(EastAsianJustifierObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kJustificationStyleNames, receiver->justificationStyle);
}

Atom glimt_text_engine_EastAsianJustifier_set_justificationStyle(
    EastAsianJustifierObject* receiver, String* value, MethodEnv* env)
{
    receiver->justificationStyle = checkedCode(env, value, kJustificationStyleNames, 3, "justificationStyle");
    return undefinedAtom;
}

// --- TabStop

Atom glimt_text_engine_TabStop_iinit(
    TabStopObject* receiver, String* alignment, double position, String* decimalAlignmentToken, MethodEnv* env)
{
    glimt_text_engine_TabStop_set_alignment(receiver, alignment, env);
    glimt_text_engine_TabStop_set_position(receiver, position, env);
    glimt_text_engine_TabStop_set_decimalAlignmentToken(receiver, decimalAlignmentToken, env);
    return undefinedAtom;
}

String* glimt_text_engine_TabStop_get_alignment(TabStopObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kTabAlignmentNames, receiver->alignment);
}

Atom glimt_text_engine_TabStop_set_alignment(TabStopObject* receiver, String* value, MethodEnv* env)
{
    receiver->alignment = checkedCode(env, value, kTabAlignmentNames, 4, "alignment");
    return undefinedAtom;
}

Atom glimt_text_engine_TabStop_set_position(TabStopObject* receiver, double value, MethodEnv* env)
{
    // A single stop is checked against 0 alone. Its order among other stops is tested when a
    // vector is given to a block, which then keeps copies, so moving the script's stop afterwards
    // does not upset the block's order.
    if (value < 0)
        throwInvalidParameter(env);
    receiver->position = value;
    return undefinedAtom;
}

Atom glimt_text_engine_TabStop_set_decimalAlignmentToken(TabStopObject* receiver, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwNullArgumentError("decimalAlignmentToken");
    receiver->decimalAlignmentToken = env->toplevel()->core()->internString(value);
    return undefinedAtom;
}

// --- TextBlock

Atom glimt_text_engine_TextBlock_iinit(TextBlockObject* receiver, ContentElementObject* content, ObjectVectorObject* tabStops,
    TextJustifierObject* textJustifier, String* lineRotation, String* baselineZero, int32_t bidiLevel,
    bool applyNonLinearFontScaling, FontDescriptionObject* baselineFontDescription, double baselineFontSize, MethodEnv* env)
{
    // Null content and null tab stops skip their setters and leave those fields as they were.
    if (content)
        glimt_text_engine_TextBlock_set_content(receiver, content, env);
    if (tabStops)
        glimt_text_engine_TextBlock_set_tabStops(receiver, tabStops, env);
    // The setter refuses null, so a default is chosen first: the justifier for "en", which is a
    // space justifier with "unjustified" and no letter spacing.
    glimt_text_engine_TextBlock_set_textJustifier(
        receiver, textJustifier ? textJustifier : justifierForLocale(env->toplevel()->core()->internConstantStringLatin1("en"), env), env);
    glimt_text_engine_TextBlock_set_lineRotation(receiver, lineRotation, env);
    if (baselineZero)
        glimt_text_engine_TextBlock_set_baselineZero(receiver, baselineZero, env);
    glimt_text_engine_TextBlock_set_bidiLevel(receiver, bidiLevel, env);
    receiver->applyNonLinearFontScaling = applyNonLinearFontScaling;
    // The font size is used together with a description: without one it is neither stored nor
    // checked.
    if (baselineFontDescription) {
        receiver->baselineFontDescription = baselineFontDescription;
        glimt_text_engine_TextBlock_set_baselineFontSize(receiver, baselineFontSize, env);
    }
    return undefinedAtom;
}

Atom glimt_text_engine_TextBlock_set_baselineFontSize(TextBlockObject* receiver, double value, MethodEnv* env)
{
    if (value < 0)
        throwInvalidParameter(env);
    receiver->baselineFontSize = value;
    return undefinedAtom;
}

String* glimt_text_engine_TextBlock_get_baselineZero(TextBlockObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kBaselineNames, receiver->baselineZero);
}

Atom glimt_text_engine_TextBlock_set_baselineZero(TextBlockObject* receiver, String* value, MethodEnv* env)
{
    receiver->baselineZero = checkedCode(env, value, kBaselineNames, kBaselineZeroCount, "baselineZero");
    return undefinedAtom;
}

// An element that is the content of another block is taken; it then refers to this block.
Atom glimt_text_engine_TextBlock_set_content(TextBlockObject* receiver, ContentElementObject* value, MethodEnv* env)
{
    // The three casts fail for null, so the test below has to ask for value first: null is allowed
    // and clears the content, while an element of another kind, or one that sits in a group, is
    // refused.
    bool usable = dynamic_cast<TextElementObject*>(value) || dynamic_cast<GraphicElementObject*>(value)
        || dynamic_cast<GroupElementObject*>(value);
    if (value && (!usable || value->groupElement))
        throwInvalidParameter(env);
    // The old content is detached before the new one is attached. In this order, setting the same
    // element again ends with its link to this block in place; the reverse order would clear it.
    if (receiver->content)
        receiver->content->setTextBlock(nullptr);
    receiver->content = value;
    if (value)
        value->setTextBlock(receiver);
    receiver->invalidateAllLines(true);
    return undefinedAtom;
}

Atom glimt_text_engine_TextBlock_set_bidiLevel(TextBlockObject* receiver, int32_t value, MethodEnv* env)
{
    if (value < 0)
        throwInvalidParameter(env);
    // In the Unicode bidirectional algorithm even levels run left to right and odd ones right to
    // left, so the parity stored here gives the paragraph's direction.
    receiver->bidiLevel = value;
    receiver->invalidateAllLines(true);
    return undefinedAtom;
}

TextJustifierObject* glimt_text_engine_TextBlock_get_textJustifier(TextBlockObject* receiver, MethodEnv* env)
{
    // The script gets a fresh clone at each read. Changing it has no effect on the block until it
    // is assigned back through the setter, which also invalidates the lines.
    return cloneJustifier(receiver->textJustifier, env);
}

// The block keeps a clone: later changes of the script's justifier do not reach its lines.
Atom glimt_text_engine_TextBlock_set_textJustifier(TextBlockObject* receiver, TextJustifierObject* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwNullArgumentError("textJustifier");
    TextJustifierObject* copy = cloneJustifier(value, env);
    if (!copy)
        throwInvalidParameter(env);
    receiver->textJustifier = copy;
    receiver->invalidateAllLines(true);
    return undefinedAtom;
}

String* glimt_text_engine_TextBlock_get_lineRotation(TextBlockObject* receiver, MethodEnv* env)
{
    // A stored code of 4 or more is handed on as -1 instead of being named as a rotation that the
    // setter would refuse.
    return nameOfCode(env, kRotationNames, receiver->lineRotation < kLineRotationCount ? receiver->lineRotation : -1);
}

Atom glimt_text_engine_TextBlock_set_lineRotation(TextBlockObject* receiver, String* value, MethodEnv* env)
{
    receiver->lineRotation = checkedCode(env, value, kRotationNames, kLineRotationCount, "lineRotation");
    receiver->invalidateAllLines(true);
    return undefinedAtom;
}

ObjectVectorObject* glimt_text_engine_TextBlock_get_tabStops(TextBlockObject* receiver, MethodEnv* env)
{
    // Editing the returned vector or its stops does not reach the block; the changed vector has to
    // be set again, which repeats the order check.
    return copyTabStops(receiver->tabStops, env);
}

Atom glimt_text_engine_TextBlock_set_tabStops(TextBlockObject* receiver, ObjectVectorObject* value, MethodEnv* env)
{
    if (!areOrderedTabStops(value))
        throwInvalidParameter(env);
    // Null passes the order check and is copied as null, which removes the stops. For a vector,
    // the check has already refused null entries, so the copy holds a stop at every index.
    receiver->tabStops = copyTabStops(value, env);
    receiver->invalidateAllLines(true);
    return undefinedAtom;
}

player::TextLineObject* glimt_text_engine_TextBlock_getTextLineAtCharIndex(TextBlockObject* receiver, int32_t charIndex, MethodEnv* env)
{
    // With content of length 5, the indexes 0 to 4 are accepted and 5 throws; content of length 0
    // refuses every index. Without content the range is not tested and the line lookup gives the
    // answer.
    if (receiver->content && (charIndex < 0 || charIndex >= receiver->content->textLength()))
        throwIndexOutOfBounds(env);
    return receiver->lineAtCharIndex(charIndex, false);
}

Atom glimt_text_engine_TextBlock_releaseLineCreationData(TextBlockObject* receiver, MethodEnv*)
{
    receiver->releaseCreationData();
    // The state is written after the release, so it ends as NoData whatever the release left in
    // it.
    receiver->creationState = player::TextLineCreationState::NoData;
    return undefinedAtom;
}

} // namespace pondrak::playerlib
