// The compiled methods of TextField: the field's text, flags, colours and scrolling, read and
// written on the text field engine of its display node (movie::EditTextField). A field a
// timeline placed keeps the engine its edit-text node was given; a field made by script
// gives its node one, dynamic, HTML, 100 x 100 pixels.

#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "movie/SCharacter.h"
#include "movie/display/EditTextField.h"
#include "shared/movieformat/MovieTags.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/text/TextSupport.h"
#include "text/fields/TextEncoding.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace pondrak::playerlib {

using textfields::AutoSize;
using textfields::RichEdit;

namespace {

// The way from a script object to its edit text: script object, display node, edit text. Null
// comes back when the object has no node or the node carries no edit text, and callers treat both
// cases alike, so a method called on such a field gives a default value or does nothing.
movie::EditTextField* editTextOf(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    return node ? node->editText() : nullptr;
}

// Goes one step further than editTextOf, to the engine that holds the text, flags and selection.
// The pointer refers to an object inside the edit text, so callers borrow it for the length of one
// call and must test it for null.
RichEdit* fieldOf(ScriptObject* receiver, MethodEnv* env)
{
    movie::EditTextField* text = editTextOf(receiver, env);
    return text ? &text->field() : nullptr;
}

// Setters call this after they have altered the engine, which has no link to the node's dirty
// state in this code. A new setter with a visible effect needs the same call; without a node it
// does nothing.
void changed(ScriptObject* receiver, MethodEnv* env)
{
    if (movie::SObject* node = nodeOf(receiver, env))
        node->markDirty(movie::SObject::changedFlag);
}

// Sets the text, plain or HTML; a null value is TypeError 2007 naming "text".
void setContent(ScriptObject* receiver, String* value, bool html, MethodEnv* env)
{
    // The null test comes before the field lookup, so a null value raises the error even on an
    // object that has no field.
    if (!value)
        env->toplevel()->throwNullArgumentError("text");
    RichEdit* field = fieldOf(receiver, env);
    if (!field)
        return;
    // The result is carried out of the inner block so that the converted string is already
    // released when the node is marked.
    bool set = false;
    {
        StackUTF8String text(value);
        // The length is passed along with the pointer, so a zero character inside the text does
        // not cut it short.
        set = field->setText(std::string(text.c_str(), static_cast<size_t>(text.length())), html);
    }
    // The node is marked only when the engine reports that it took the text.
    if (set)
        changed(receiver, env);
}

// Reads as on only when all the bits of the mask are set. Without a field it gives false, and the
// getters built on it inherit that: type then reads "input" and selectable, which is inverted,
// reads true.
bool flag(ScriptObject* receiver, uint32_t mask, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field && (field->flags() & mask) == mask;
}

// The Boolean setters: a change of the bits marks the node; the word-wrap bit lays out again.
void setFlag(ScriptObject* receiver, uint32_t mask, bool value, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // Leaves when the flag already has the wanted state, so assigning the same value again costs
    // neither a layout nor a redraw.
    if (!field || ((field->flags() & mask) == mask) == value)
        return;
    // Only the bits of the mask change. With flags 0x5 and mask 0x2, true gives 0x7; with flags
    // 0x7 and the same mask, false gives 0x5 again.
    field->setFlags(value ? field->flags() | mask : field->flags() & ~mask);
    // Multiline counts here as well as word wrap, since both decide where lines break. The other
    // flags go straight to marking the node.
    if (mask & (textfields::kWordWrap | textfields::kMultiline)) {
        // The measurements are invalidated before wrapping, so that the lines are not built from
        // those made under the old flag.
        field->invalidateMetrics();
        field->wrapLines(0, 0);
    }
    changed(receiver, env);
}

// Text units to pixels of the field's device transform.
double unitsToPixels(RichEdit& field, int32_t units)
{
    // The conversion depends on the device matrix, so the matrix is brought up to date first;
    // otherwise the result could follow an earlier transform of the field.
    field.updateDeviceMatrix();
    return field.textToPixels(units);
}

// The position of a name is the numeric value of the AutoSize mode it stands for. The getter and
// setter of autoSize both index by it, so the order must match the enum.
constexpr const char* kAutoSizeNames[] = { "none", "left", "center", "right" };

// The range of getTextFormat and setTextFormat: RangeError 2006 unless beginIndex is -1 or a
// character and endIndex is -1 or 1 .. length. Both -1 mean the whole text, endIndex -1 alone
// the one character at beginIndex.
void formatRange(RichEdit& field, int32_t beginIndex, int32_t endIndex, int64_t& begin, int64_t& end, MethodEnv* env)
{
    // Held in 64 bits like the two results, so the comparisons below do not depend on the text
    // fitting a 32-bit length.
    int64_t length = field.textLength();
    // For a text of 5 characters, beginIndex may be -1 to 4 and endIndex -1 or 1 to 5. In an empty
    // text the only pair accepted is -1, -1, because 0 is not below the length.
    bool valid = beginIndex >= -1 && beginIndex < length && (endIndex == -1 || (endIndex > 0 && endIndex <= length));
    if (!valid)
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    begin = beginIndex;
    end = endIndex;
    // With 5 characters, -1, -1 becomes 0 to 5, and 2, -1 becomes 2 to 3. A pair such as 1, 4
    // passes through unchanged; end is the index after the last character.
    if (beginIndex == -1 && endIndex == -1) {
        begin = 0;
        end = length;
    } else if (endIndex == -1) {
        // Widened before the addition, so the largest 32-bit index cannot overflow.
        end = int64_t(beginIndex) + 1;
    }
}

// The field a format is set on: null format is TypeError 2007, a field whose text a style
// sheet formats IllegalOperationError 2009.
RichEdit* formatTarget(ScriptObject* receiver, player::TextFormatObject* format, MethodEnv* env)
{
    // Tested before the field, so a null format is an error even where there is no field to set it
    // on.
    if (!format)
        env->toplevel()->throwNullArgumentError("format");
    RichEdit* field = fieldOf(receiver, env);
    if (field && field->hasStyleSheet())
        env->toplevel()->throwIllegalOperationError(player::kStyleSheetFieldError);
    // May be null, which the callers take as nothing to do. The style sheet test has already been
    // passed when a field is returned.
    return field;
}

} // namespace

Atom glimt_text_TextField_iinit(ScriptObject* receiver, MethodEnv* env)
{
    api::display::DisplayTree tree(eventsOf(env));
    // The display object is set up before its node is asked for, and without a node the
    // constructor ends here, leaving the methods to their no-field defaults.
    tree.initDisplayObject(receiver);
    movie::SObject* node = tree.nodeOf(receiver);
    if (!node)
        return undefinedAtom;
    // Must be read before createEditText below, since afterwards the node has an edit text in
    // either case and a placed field could no longer be told from a scripted one.
    bool scriptMade = !node->editText();
    movie::EditTextField* text = node->createEditText();
    if (!text)
        return undefinedAtom;
    RichEdit& field = text->field();
    if (scriptMade) {
        // The read-only bit is what makes the type "dynamic" rather than "input". A placed field
        // skips this block and so keeps its own type and bounds.
        field.setFlags(field.flags() | textfields::kReadOnly);
        // Bounds are in twips, 20 to a pixel, in the order xmin, xmax, ymin, ymax: 2000 / 20 gives
        // 100 pixels each way.
        field.setBounds({ 0, 2000, 0, 2000 });
    }
    // Set for placed fields too, not just for those made by script.
    field.setFlags(field.flags() | textfields::kHtml);
    field.updateDeviceMatrix();
    changed(receiver, env);
    return undefinedAtom;
}

String* glimt_text_TextField_get_text(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    if (!field)
        return nullptr;
    // The same whole range as getRawText reads; the two differ only in the last argument of
    // getTextRange.
    return unitsString(env, field->getTextRange(0, field->textLength(), 13));
}

Atom glimt_text_TextField_set_text(ScriptObject* receiver, String* value, MethodEnv* env)
{
    // Shares setContent with the htmlText setter; the flag alone decides whether markup is parsed
    // or kept as literal characters.
    setContent(receiver, value, false, env);
    return undefinedAtom;
}

String* glimt_text_TextField_get_htmlText(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // The engine hands its HTML over as UTF-8, unlike the plain text getters, which work in UTF-16
    // units, hence the different string helper.
    return field ? utf8String(env, field->getHTMLText()) : nullptr;
}

Atom glimt_text_TextField_set_htmlText(ScriptObject* receiver, String* value, MethodEnv* env)
{
    setContent(receiver, value, true, env);
    return undefinedAtom;
}

Atom glimt_text_TextField_appendText(ScriptObject* receiver, String* newText, MethodEnv* env)
{
    if (!newText)
        env->toplevel()->throwNullArgumentError("newText");
    RichEdit* field = fieldOf(receiver, env);
    if (!field)
        return undefinedAtom;
    {
        StackUTF16String units(newText);
        int64_t end = field->textLength();
        // Insertion works at the selection, so an empty selection is placed after the last
        // character first. The former selection is not put back, unlike in replaceText.
        field->setSelection(end, end);
        std::u16string copy(units.c_str(), static_cast<size_t>(units.length()));
        // Works on a copy, so the script's string stays as it was. Each carriage return is swapped
        // one for one, so "a\rb" goes in as "a\nb" and the length does not change.
        std::replace(copy.begin(), copy.end(), u'\r', u'\n');
        field->insertText(reinterpret_cast<const uint16_t*>(copy.data()), static_cast<int32_t>(copy.size()));
    }
    changed(receiver, env);
    return undefinedAtom;
}

String* glimt_text_TextField_getRawText(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field ? unitsString(env, field->getTextRange(0, field->textLength(), 0)) : nullptr;
}

// Counts UTF-16 units as the engine stores them, and gives 0 for an object without a field.
int32_t glimt_text_TextField_get_length(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field ? static_cast<int32_t>(field->textLength()) : 0;
}

String* glimt_text_TextField_get_type(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->internConstantStringLatin1(flag(receiver, textfields::kReadOnly, env) ? "dynamic" : "input");
}

Atom glimt_text_TextField_set_type(ScriptObject* receiver, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwNullArgumentError("type");
    // Stays -1 until a name matches. The comparison is exact, so "Input" is refused like any
    // unknown name.
    int kind = -1;
    {
        StackUTF8String name(value);
        if (std::strcmp(name.c_str(), "dynamic") == 0)
            kind = 0;
        else if (std::strcmp(name.c_str(), "input") == 0)
            kind = 1;
    }
    // Thrown after the block that holds the converted name has ended, so its buffer is already
    // released.
    if (kind < 0)
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, "type");
    // "dynamic" turns the read-only bit on and "input" turns it off. setFlag skips the redraw when
    // the type is unchanged.
    setFlag(receiver, textfields::kReadOnly, kind == 0, env);
    return undefinedAtom;
}

String* glimt_text_TextField_get_autoSize(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    int mode = field ? static_cast<int>(field->autoSize()) : 0;
    // A mode outside 1 to 3 falls back to index 0, "none", which keeps the lookup inside the
    // table.
    return env->toplevel()->core()->internConstantStringLatin1(kAutoSizeNames[mode >= 1 && mode <= 3 ? mode : 0]);
}

Atom glimt_text_TextField_set_autoSize(ScriptObject* receiver, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwNullArgumentError("autoSize");
    int mode = -1;
    {
        StackUTF8String name(value);
        // The second condition ends the search at the first match, so mode holds the index of that
        // name: "center" gives 2.
        for (int i = 0; i < 4 && mode < 0; ++i) {
            if (std::strcmp(name.c_str(), kAutoSizeNames[i]) == 0)
                mode = i;
        }
    }
    if (mode < 0)
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, "autoSize");
    RichEdit* field = fieldOf(receiver, env);
    // Compared first so that assigning the current mode again does not disturb the field or its
    // node.
    if (field && static_cast<int>(field->autoSize()) != mode) {
        field->setAutoSize(static_cast<AutoSize>(mode));
        changed(receiver, env);
    }
    return undefinedAtom;
}

bool glimt_text_TextField_get_background(ScriptObject* receiver, MethodEnv* env)
{
    return flag(receiver, textfields::kBackground, env);
}

Atom glimt_text_TextField_set_background(ScriptObject* receiver, bool value, MethodEnv* env)
{
    setFlag(receiver, textfields::kBackground, value, env);
    return undefinedAtom;
}

uint32_t glimt_text_TextField_get_backgroundColor(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // The engine's colour carries alpha in the top byte, which script does not see. Without a
    // field the answer is white, while the border and text colours answer black.
    return field ? field->backgroundColor() & 0xFFFFFF : 0xFFFFFF;
}

Atom glimt_text_TextField_set_backgroundColor(ScriptObject* receiver, uint32_t value, MethodEnv* env)
{
    if (RichEdit* field = fieldOf(receiver, env)) {
        // Forces the colour opaque whatever the top byte of the value was: 0x12FF8800 is stored as
        // 0xFFFF8800 and read back as 0xFF8800.
        field->setBackgroundColor(value | 0xFF000000u);
        changed(receiver, env);
    }
    return undefinedAtom;
}

bool glimt_text_TextField_get_border(ScriptObject* receiver, MethodEnv* env)
{
    return flag(receiver, textfields::kBorder, env);
}

Atom glimt_text_TextField_set_border(ScriptObject* receiver, bool value, MethodEnv* env)
{
    setFlag(receiver, textfields::kBorder, value, env);
    return undefinedAtom;
}

uint32_t glimt_text_TextField_get_borderColor(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field ? field->borderColor() & 0xFFFFFF : 0;
}

Atom glimt_text_TextField_set_borderColor(ScriptObject* receiver, uint32_t value, MethodEnv* env)
{
    if (RichEdit* field = fieldOf(receiver, env)) {
        // The top byte is overwritten with full alpha, as for the background; whether the border
        // is drawn is the separate border flag.
        field->setBorderColor(value | 0xFF000000u);
        changed(receiver, env);
    }
    return undefinedAtom;
}

uint32_t glimt_text_TextField_get_textColor(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field ? field->textColor() & 0xFFFFFF : 0;
}

Atom glimt_text_TextField_set_textColor(ScriptObject* receiver, uint32_t value, MethodEnv* env)
{
    if (RichEdit* field = fieldOf(receiver, env)) {
        // Goes to the engine's text colour with full alpha. The node is marked even if the colour
        // is the same, as no comparison is made.
        field->setTextColor(value | 0xFF000000u);
        changed(receiver, env);
    }
    return undefinedAtom;
}

bool glimt_text_TextField_get_multiline(ScriptObject* receiver, MethodEnv* env)
{
    return flag(receiver, textfields::kMultiline, env);
}

Atom glimt_text_TextField_set_multiline(ScriptObject* receiver, bool value, MethodEnv* env)
{
    // A change also wraps the lines again, through setFlag.
    setFlag(receiver, textfields::kMultiline, value, env);
    return undefinedAtom;
}

bool glimt_text_TextField_get_wordWrap(ScriptObject* receiver, MethodEnv* env)
{
    return flag(receiver, textfields::kWordWrap, env);
}

Atom glimt_text_TextField_set_wordWrap(ScriptObject* receiver, bool value, MethodEnv* env)
{
    setFlag(receiver, textfields::kWordWrap, value, env);
    return undefinedAtom;
}

bool glimt_text_TextField_get_selectable(ScriptObject* receiver, MethodEnv* env)
{
    // The engine stores the opposite, a no-select bit, so the getter and the setter each invert.
    // Both inversions must stay in step.
    return !flag(receiver, textfields::kNoSelect, env);
}

Atom glimt_text_TextField_set_selectable(ScriptObject* receiver, bool value, MethodEnv* env)
{
    setFlag(receiver, textfields::kNoSelect, !value, env);
    return undefinedAtom;
}

bool glimt_text_TextField_get_displayAsPassword(ScriptObject* receiver, MethodEnv* env)
{
    return flag(receiver, textfields::kPassword, env);
}

Atom glimt_text_TextField_set_displayAsPassword(ScriptObject* receiver, bool value, MethodEnv* env)
{
    // Changes a flag only; the stored characters are untouched, and get_text does not consult it.
    setFlag(receiver, textfields::kPassword, value, env);
    return undefinedAtom;
}

bool glimt_text_TextField_get_embedFonts(ScriptObject* receiver, MethodEnv* env)
{
    return flag(receiver, textfields::kUseOutlines, env);
}

Atom glimt_text_TextField_set_embedFonts(ScriptObject* receiver, bool value, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // Uses the engine's own pair of calls for embedded fonts rather than setFlag, and likewise
    // does nothing when the value is unchanged.
    if (field && field->usesEmbeddedFonts() != value) {
        field->setUsesEmbeddedFonts(value);
        changed(receiver, env);
    }
    return undefinedAtom;
}

bool glimt_text_TextField_get_condenseWhite(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field && field->condenseWhite();
}

Atom glimt_text_TextField_set_condenseWhite(ScriptObject* receiver, bool value, MethodEnv* env)
{
    if (RichEdit* field = fieldOf(receiver, env))
        field->setCondenseWhite(value);
    return undefinedAtom;
}

int32_t glimt_text_TextField_get_maxChars(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field ? field->maxChars() : 0;
}

Atom glimt_text_TextField_set_maxChars(ScriptObject* receiver, int32_t value, MethodEnv* env)
{
    if (RichEdit* field = fieldOf(receiver, env))
        field->setMaxChars(value);
    return undefinedAtom;
}

double glimt_text_TextField_get_textWidth(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    if (!field)
        return 0;
    // The width comes in the engine's text units and becomes pixels through the device matrix, so
    // the matrix must be current before the conversion.
    field->updateDeviceMatrix();
    return field->textToPixels(field->getTextWidth());
}

double glimt_text_TextField_get_textHeight(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    if (!field)
        return 0;
    field->updateDeviceMatrix();
    return field->textToPixels(field->getTextHeight());
}

int32_t glimt_text_TextField_get_numLines(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field ? field->lineCount() : 0;
}

int32_t glimt_text_TextField_get_scrollV(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // Script counts lines from 1 and the engine from 0, so an unscrolled field reads 1, which is
    // also the answer without a field.
    return field ? field->scrollV() + 1 : 1;
}

Atom glimt_text_TextField_set_scrollV(ScriptObject* receiver, int32_t value, MethodEnv* env)
{
    if (RichEdit* field = fieldOf(receiver, env)) {
        field->setScrollV(value - 1);
        changed(receiver, env);
    }
    return undefinedAtom;
}

int32_t glimt_text_TextField_get_maxScrollV(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // Shifted by one like scrollV, so the two can be compared directly; a text that cannot scroll,
    // with an engine maximum of 0, gives 1.
    return field ? field->getMaxScrollV() + 1 : 1;
}

int32_t glimt_text_TextField_get_bottomScrollV(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field ? field->scrollV() + field->getBottomScrollV() : 1;
}

int32_t glimt_text_TextField_get_scrollH(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // The cast drops the fraction, so 12.7 pixels reads as 12.
    return field ? static_cast<int32_t>(unitsToPixels(*field, field->scrollH())) : 0;
}

Atom glimt_text_TextField_set_scrollH(ScriptObject* receiver, int32_t value, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    if (!field)
        return undefinedAtom;
    // Marks the position as chosen by script, and is set even if the scroll value turns out the
    // same.
    field->setFlags(field->flags() | textfields::kScrollSetByScript);
    field->updateDeviceMatrix();
    // Pixels become twips and then device units: 15 pixels are 300 twips. The conversion needs the
    // matrix updated just above.
    field->setScrollH(field->twipsToDevice(value * 20, false));
    changed(receiver, env);
    return undefinedAtom;
}

int32_t glimt_text_TextField_get_maxScrollH(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field ? static_cast<int32_t>(unitsToPixels(*field, field->getMaxScrollH())) : 0;
}

String* glimt_text_TextField_getLineText(ScriptObject* receiver, int32_t lineIndex, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    std::u16string text;
    // A missing field and a line index the engine rejects end in the same RangeError, so the text
    // below is used only after a successful read.
    bool found = field && field->getLineText(lineIndex, text);
    if (!found)
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    return unitsString(env, text);
}

int32_t glimt_text_TextField_getLineLength(ScriptObject* receiver, int32_t lineIndex, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // A negative length is the sign for no such line, so an empty line with length 0 is still a
    // valid answer.
    int32_t length = field ? field->getLineLength(lineIndex) : -1;
    if (length < 0)
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    return length;
}

int32_t glimt_text_TextField_getLineOffset(ScriptObject* receiver, int32_t lineIndex, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // The same -1 convention as getLineLength, kept in 64 bits until the test is done.
    int64_t offset = field ? field->getLineOffset(lineIndex) : -1;
    if (offset < 0)
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    return static_cast<int32_t>(offset);
}

// The line's x and width, height, ascent, descent and leading in pixels, as a new
// TextLineMetrics; RangeError 2006 for a line the field does not have.
Atom glimt_text_TextField_getLineMetrics(ScriptObject* receiver, int32_t lineIndex, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    double x = 0, width = 0, ascent = 0, descent = 0, height = 0, leading = 0;
    if (field)
        field->updateDeviceMatrix();
    if (!field || !field->getLineMetricsPixels(lineIndex, x, width, ascent, descent, height, leading))
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    // The constructor takes height before ascent and descent, while the engine call above fills it
    // after them; the two orders must not be mixed up, as all six are plain doubles.
    return newWithNumbers(env, api::display::ApiClass::TextLineMetrics, { x, width, height, ascent, descent, leading })
        ->toAtom();
}

int32_t glimt_text_TextField_getLineIndexOfChar(ScriptObject* receiver, int32_t charIndex, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // Unlike the methods that take a line index, this one does not throw: the engine's answer is
    // returned as it is, and -1 stands for no field.
    return field ? field->getLineIndexOfChar(charIndex) : -1;
}

int32_t glimt_text_TextField_getFirstCharInParagraph(ScriptObject* receiver, int32_t charIndex, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field ? static_cast<int32_t>(field->getFirstCharInParagraph(charIndex)) : -1;
}

int32_t glimt_text_TextField_getParagraphLength(ScriptObject* receiver, int32_t charIndex, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field ? static_cast<int32_t>(field->getParagraphLength(charIndex)) : -1;
}

int32_t glimt_text_TextField_getCharIndexAtPoint(ScriptObject* receiver, double x, double y, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    if (!field)
        return -1;
    // Hit tests depend on the device matrix just as the measurements do, so it is refreshed before
    // the point is looked up.
    field->updateDeviceMatrix();
    return field->getCharIndexAtPoint(x, y);
}

int32_t glimt_text_TextField_getLineIndexAtPoint(ScriptObject* receiver, double x, double y, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    if (!field)
        return -1;
    field->updateDeviceMatrix();
    return field->getLineIndexAtPoint(x, y);
}

// The twips box of the character as a Rectangle in pixels; null for a character with no
// visible box (out of range, on a line scrolled out of view, or of no width).
Atom glimt_text_TextField_getCharBoundaries(ScriptObject* receiver, int32_t charIndex, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    if (!field)
        return nullObjectAtom;
    // The matrix has to be current before the engine works out the box.
    field->updateDeviceMatrix();
    foundation::SRECT box {};
    if (!field->getCharBoundaries(charIndex, box, false))
        return nullObjectAtom;
    // Twips to pixels, with edges turned into a size: xmin 40 and xmax 240 give x 2 and width 10.
    // Dividing by 20.0 keeps fractions, so 30 twips are 1.5 pixels.
    return newWithNumbers(env, api::display::ApiClass::Rectangle,
        { box.xmin / 20.0, box.ymin / 20.0, (box.xmax - box.xmin) / 20.0, (box.ymax - box.ymin) / 20.0 })
        ->toAtom();
}

int32_t glimt_text_TextField_getCharIndexNearestPoint(ScriptObject* receiver, double x, double y, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // Answers 0 without a field, where getCharIndexAtPoint answers -1.
    if (!field)
        return 0;
    field->updateDeviceMatrix();
    return field->getCharIndexNearestPoint(x, y);
}

// The runs of characters sharing one character and paragraph format between the two
// indexes (clamped to the text), each a TextRun holding a TextFormat of its run.
ArrayObject* glimt_text_TextField_getTextRuns(ScriptObject* receiver, int32_t beginIndex, int32_t endIndex, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // In a text of 10 characters, -3 and 20 become 0 and 10.
    int64_t begin = std::max<int64_t>(beginIndex, 0);
    int64_t end = std::min<int64_t>(endIndex, field ? field->textLength() : 0);
    // Tested after clamping, so a start past the text fails too: 12 and 20 in 10 characters become
    // 12 and 10. Equal ends are allowed.
    if (begin > end)
    {
        AvmCore* core = env->toplevel()->core();
        env->toplevel()->throwArgumentError(kIncorrectParameterTypeError, core->internConstantStringLatin1("0"),
            core->internConstantStringLatin1("TextField"));
    }
    // Created before the field test, so a caller gets an empty array, not null, when there is no
    // field.
    ArrayObject* runs = newScriptArray(env);
    if (!field)
        return runs;
    ClassClosure* runClass = eventsOf(env).apiClass(api::display::ApiClass::TextRun);
    uint32_t index = 0;
    for (auto [runBegin, runEnd] : field->getFormatRuns(begin, end)) {
        player::TextFormatObject* format = newTextFormat(env);
        // The format is filled from exactly the run's range, in which the characters share one
        // format.
        format->record().fillFromRange(*field, runBegin, runEnd);
        // The first slot is the receiver's place, so the count of 3 passed to construct covers
        // just the begin index, the end index and the format.
        Atom argv[] = { nullObjectAtom, AvmCore::intToAtom(int32_t(runBegin)), AvmCore::intToAtom(int32_t(runEnd)),
            format->toAtom() };
        runs->setUintProperty(index++, runClass->construct(3, argv));
    }
    return runs;
}

bool glimt_text_TextField_get_useRichTextClipboard(ScriptObject* receiver, MethodEnv* env)
{
    return flag(receiver, textfields::kRichClipboard, env);
}

// Only copy and paste read the bit, so setting it redraws nothing.
Atom glimt_text_TextField_set_useRichTextClipboard(ScriptObject* receiver, bool value, MethodEnv* env)
{
    if (RichEdit* field = fieldOf(receiver, env))
        field->setFlags(value ? field->flags() | textfields::kRichClipboard : field->flags() & ~textfields::kRichClipboard);
    return undefinedAtom;
}

String* glimt_text_TextField_get_textInteractionMode(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    int32_t mode = field ? field->textInteractionMode() : 0;
    // A mode with no name gives null instead of a guess; 0, also used when there is no field, is
    // "normal".
    if (mode != 0 && mode != 1)
        return nullptr;
    return env->toplevel()->core()->internConstantStringLatin1(mode == 1 ? "selection" : "normal");
}

Atom glimt_text_TextField_replaceText(ScriptObject* receiver, int32_t beginIndex, int32_t endIndex, String* newText,
    MethodEnv* env)
{
    if (!newText)
        env->toplevel()->throwNullArgumentError("text");
    RichEdit* field = fieldOf(receiver, env);
    if (!field)
        return undefinedAtom;
    // A field whose text a style sheet formats refuses it, whatever the range.
    if (field->hasStyleSheet())
        env->toplevel()->throwIllegalOperationError(player::kStyleSheetFieldError);
    // An inverted or negative range is ignored silently, and equal indexes are accepted, which
    // inserts without removing anything.
    if (endIndex < beginIndex || beginIndex < 0 || endIndex < 0)
        return undefinedAtom;
    // Saved because the replacement is done by moving the selection onto the range, which would
    // otherwise lose the user's own.
    int64_t anchor = field->selectionAnchor();
    int64_t caret = field->caret();
    {
        StackUTF16String units(newText);
        field->setSelection(beginIndex, endIndex);
        field->insertText(reinterpret_cast<const uint16_t*>(units.c_str()), units.length());
    }
    // The lower index goes first, so a selection made backwards, with anchor 7 and caret 3, is put
    // back as 3 to 7.
    field->setSelection(std::min(anchor, caret), std::max(anchor, caret));
    changed(receiver, env);
    return undefinedAtom;
}

// The characters typing may enter: null when any may; a null value lifts the restriction.
String* glimt_text_TextField_get_restrict(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    const std::string* restrict = field ? field->getRestrict() : nullptr;
    return restrict ? utf8String(env, *restrict) : nullptr;
}

Atom glimt_text_TextField_set_restrict(ScriptObject* receiver, String* value, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    if (!field)
        return undefinedAtom;
    if (!value) {
        // For the engine a null pointer means no restriction, which is what the getter reports as
        // null.
        field->setRestrict(nullptr);
        return undefinedAtom;
    }
    std::string restrict = utf8Of(value);
    field->setRestrict(&restrict);
    return undefinedAtom;
}

bool glimt_text_TextField_get_alwaysShowSelection(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field && field->alwaysShowSelection();
}

// An unfocused field shows its remembered selection while the flag is on, and keeps it
// hidden (remembered, the live one collapsed) while it is off.
Atom glimt_text_TextField_set_alwaysShowSelection(ScriptObject* receiver, bool value, MethodEnv* env)
{
    if (RichEdit* field = fieldOf(receiver, env))
        field->setAlwaysShowSelection(value);
    return undefinedAtom;
}

// The selection's text becomes the value, as though pasted without the clipboard's checks;
// a field whose text a style sheet formats refuses it.
Atom glimt_text_TextField_replaceSelectedText(ScriptObject* receiver, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwNullArgumentError("text");
    RichEdit* field = fieldOf(receiver, env);
    if (!field)
        return undefinedAtom;
    if (field->hasStyleSheet())
        env->toplevel()->throwIllegalOperationError(player::kStyleSheetFieldError);
    {
        StackUTF16String units(value);
        // No range is set first: insertText acts on the current selection, the same behaviour that
        // replaceText and appendText use by placing the selection themselves.
        field->insertText(reinterpret_cast<const uint16_t*>(units.c_str()), units.length());
    }
    changed(receiver, env);
    return undefinedAtom;
}

Atom glimt_text_TextField_setSelection(ScriptObject* receiver, int32_t beginIndex, int32_t endIndex, MethodEnv* env)
{
    if (RichEdit* field = fieldOf(receiver, env))
        field->setSelection(beginIndex, endIndex);
    return undefinedAtom;
}

int32_t glimt_text_TextField_get_selectionBeginIndex(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // The anchor is where the selection started and the caret its moving end, so either may be the
    // lower. With anchor 7 and caret 3 this gives 3, and the end index gives 7.
    return field ? static_cast<int32_t>(std::min(field->selectionAnchor(), field->caret())) : 0;
}

int32_t glimt_text_TextField_get_selectionEndIndex(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    return field ? static_cast<int32_t>(std::max(field->selectionAnchor(), field->caret())) : 0;
}

int32_t glimt_text_TextField_get_caretIndex(ScriptObject* receiver, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    // The moving end of the selection, so it equals the begin index after a backwards selection
    // and the end index after a forwards one.
    return field ? static_cast<int32_t>(field->caret()) : 0;
}

player::TextFormatObject* glimt_text_TextField_get_defaultTextFormat(ScriptObject* receiver, MethodEnv* env)
{
    // A new object on each call, so changing it does not affect the field until it is assigned
    // back. Without a field it is returned as newly made.
    player::TextFormatObject* format = newTextFormat(env);
    if (RichEdit* field = fieldOf(receiver, env))
        format->record().fillFromDefault(*field);
    return format;
}

Atom glimt_text_TextField_set_defaultTextFormat(ScriptObject* receiver, player::TextFormatObject* format, MethodEnv* env)
{
    RichEdit* field = formatTarget(receiver, format, env);
    if (!field)
        return undefinedAtom;
    // Sets the field's default format and does not apply the format to a range, which is the work
    // of setTextFormat.
    format->record().applyAsDefault(*field);
    changed(receiver, env);
    return undefinedAtom;
}

player::TextFormatObject* glimt_text_TextField_getTextFormat(
    ScriptObject* receiver, int32_t beginIndex, int32_t endIndex, MethodEnv* env)
{
    RichEdit* field = fieldOf(receiver, env);
    int64_t begin = 0;
    int64_t end = 0;
    // Checked only when there is a field, and before the format object is made, so a bad range
    // creates nothing.
    if (field)
        formatRange(*field, beginIndex, endIndex, begin, end, env);
    player::TextFormatObject* format = newTextFormat(env);
    if (field)
        format->record().fillFromRange(*field, begin, end);
    return format;
}

Atom glimt_text_TextField_setTextFormat(
    ScriptObject* receiver, player::TextFormatObject* format, int32_t beginIndex, int32_t endIndex, MethodEnv* env)
{
    // Null format and style sheet errors are raised here, before the range is examined, so they
    // win over a RangeError.
    RichEdit* field = formatTarget(receiver, format, env);
    if (!field)
        return undefinedAtom;
    int64_t begin = 0;
    int64_t end = 0;
    formatRange(*field, beginIndex, endIndex, begin, end, env);
    format->record().applyToRange(*field, begin, end);
    changed(receiver, env);
    int32_t maxScroll = field->getMaxScrollV();
    if (field->scrollV() != 0 && maxScroll < field->scrollV())
        field->setScrollV(maxScroll);
    return undefinedAtom;
}

String* glimt_text_TextField_get_antiAliasType(ScriptObject* receiver, MethodEnv* env)
{
    movie::EditTextField* text = editTextOf(receiver, env);
    // Asks for the type in effect, which may be decided by more than the stored setting, so the
    // value read need not be the one last assigned.
    bool advanced = text && text->effectiveAntiAliasType() == 1;
    return env->toplevel()->core()->internConstantStringLatin1(advanced ? "advanced" : "normal");
}

// Any string but "advanced" is normal; the field lays its lines out again.
Atom glimt_text_TextField_set_antiAliasType(ScriptObject* receiver, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwNullArgumentError("antiAliasType");
    movie::EditTextField* text = editTextOf(receiver, env);
    if (!text)
        return undefinedAtom;
    // Written to the edit text's settings, not to the engine, which is why this method starts from
    // editTextOf.
    text->textSettings().antiAliasType = utf8Of(value) == "advanced" ? 1 : 0;
    changed(receiver, env);
    // Anti-aliasing can affect glyph measurements, so the old ones are invalidated before the
    // lines are wrapped.
    text->field().invalidateMetrics();
    text->field().wrapLines(0, 0);
    return undefinedAtom;
}

// The index of a name is the number kept as gridFitType, so reordering the names would change the
// meaning of stored settings.
constexpr const char* kGridFitNames[] = { "none", "pixel", "subpixel" };

String* glimt_text_TextField_get_gridFitType(ScriptObject* receiver, MethodEnv* env)
{
    movie::EditTextField* text = editTextOf(receiver, env);
    int32_t type = text ? text->textSettings().effectiveGridFitType() : 0;
    // Only 1 and 2 have names of their own here; other values read as "none" and keep the index in
    // the table.
    return env->toplevel()->core()->internConstantStringLatin1(kGridFitNames[type == 1 || type == 2 ? type : 0]);
}

// Any string but "pixel" or "subpixel" is none; the field lays its lines out again.
Atom glimt_text_TextField_set_gridFitType(ScriptObject* receiver, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwNullArgumentError("gridFitType");
    movie::EditTextField* text = editTextOf(receiver, env);
    if (!text)
        return undefinedAtom;
    // nameIndex is negative for an unknown name, and the maximum with 0 turns that into "none".
    text->textSettings().gridFitType = std::max(nameIndex(value, kGridFitNames), 0);
    changed(receiver, env);
    text->field().invalidateMetrics();
    text->field().wrapLines(0, 0);
    return undefinedAtom;
}

double glimt_text_TextField_get_thickness(ScriptObject* receiver, MethodEnv* env)
{
    movie::EditTextField* text = editTextOf(receiver, env);
    return text ? text->textSettings().thickness : 0;
}

Atom glimt_text_TextField_set_thickness(ScriptObject* receiver, double value, MethodEnv* env)
{
    if (movie::EditTextField* text = editTextOf(receiver, env)) {
        // NaN compares false both ways and is kept as the clamp leaves it.
        text->textSettings().thickness = static_cast<float>(std::clamp(value, -200.0, 200.0));
        changed(receiver, env);
    }
    return undefinedAtom;
}

double glimt_text_TextField_get_sharpness(ScriptObject* receiver, MethodEnv* env)
{
    movie::EditTextField* text = editTextOf(receiver, env);
    return text ? text->textSettings().sharpness : 0;
}

Atom glimt_text_TextField_set_sharpness(ScriptObject* receiver, double value, MethodEnv* env)
{
    if (movie::EditTextField* text = editTextOf(receiver, env)) {
        // Values outside the range are pulled to its nearest end: 500 is stored as 400 and -500 as
        // -400.
        text->textSettings().sharpness = static_cast<float>(std::clamp(value, -400.0, 400.0));
        changed(receiver, env);
    }
    return undefinedAtom;
}

// The display object of the field's image named id: the first child of the field's node with
// that name (images are named by their id attribute), else null.
ScriptObject* glimt_text_TextField_getImageReference(ScriptObject* receiver, String* id, MethodEnv* env)
{
    if (!id)
        env->toplevel()->throwNullArgumentError("name");
    movie::SObject* node = nodeOf(receiver, env);
    // A node without an edit text is turned away, so the children of other kinds of display object
    // are not searched.
    if (!node || !node->editText())
        return nullptr;
    std::string name = utf8Of(id);
    // Walks the direct children in sibling order and does not descend into them, so with duplicate
    // names the first one wins.
    for (movie::SObject* child = node->firstChild(); child; child = child->nextSibling()) {
        // hasName is asked first, so the name is read only from children that have one.
        if (child->hasName() && child->name() == name)
            return api::display::DisplayNodes::objectOf(child);
    }
    return nullptr;
}

// Whether the calling movie embeds a classic font of that name in exactly that style: the fonts
// that carry a font file serve the text engine, not classic fields.
bool glimt_text_TextField_static_isFontCompatible(ClassClosure*, String* fontName, String* fontStyle, MethodEnv* env)
{
    if (!fontName || fontName->isEmpty())
        return false;
    static const char* const styles[] = { "regular", "bold", "italic", "boldItalic" };
    // A null style and an unknown one both count as index 0, "regular". The index, 0 to 3, is the
    // style number that the font lookup takes.
    int32_t style = fontStyle ? std::max(nameIndex(fontStyle, styles), 0) : 0;
    std::string name = utf8Of(fontName);
    if (name.empty())
        return false;
    movie::SCharacter* font = embeddedFont(env, name, style, FontTable::Classic);
    // A match that came from a DefineFont4 tag is refused even though its name and style fit; no
    // match at all also gives false.
    return font && font->tagCode != movie::MovieTag::DefineFont4;
}

} // namespace pondrak::playerlib
