// The compiled methods of TextFormat: accessors over the record of its native half. A getter
// answers null while its property is unset; a setter given null (or undefined, for the
// untyped ones) unsets it.

#include "abc/playerlib.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/text/TextSupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <cmath>
#include <cstring>

namespace pondrak::playerlib {

using player::TextFormatClass;
using player::TextFormatObject;
using textfields::TextFormatRecord;

namespace {

// The position of a name in this table is the number kept in the record's align field: set_align
// stores the index that nameIndex finds, and get_align uses it to pick the name again. "center" is
// stored as 2 and reads back as "center". Reordering the names changes what the stored numbers
// mean, and a longer table needs the limit of 3 in get_align raised with it.
constexpr const char* kFormatAlignNames[] = { "left", "right", "center", "justify" };
// Indexed by the record's display number in the same way, with 0 to 2 as the named values.
// StyleSheetImpl::applyStyle hands that number on to its caller, so the order matters beyond the
// two accessors here.
constexpr const char* kFormatDisplayNames[] = { "block", "inline", "none" };

// Nearest integer, halves to even, wrapped into 32 bits as the script's int conversion does.
int32_t roundedFormatInt(double value)
{
    // 12.5 becomes 12 and 13.5 becomes 14. Rounding comes before the wrap, so a value past the
    // 32-bit range still gives an integer: 4294967297 ends up as 1. NaN and the infinities become
    // 0 under the script's conversion rules.
    return AvmCore::doubleToInt32(std::nearbyint(value));
}

// The bit decides, not the value, so a stored 0 is answered as 0 and stays distinct from an unset
// property. The caller must pass the bit and the field of the same property; nothing here ties the
// two together.
Atom formatIntOrNull(const TextFormatRecord& record, uint32_t bit, int32_t value)
{
    return record.isSet(bit) ? AvmCore::intToAtom(value) : nullObjectAtom;
}

// Gives the script three states: true, false and null. The record keeps the flag as a byte, and
// any nonzero byte reads as true.
Atom formatBooleanOrNull(const TextFormatRecord& record, uint32_t bit, uint8_t value)
{
    return record.isSet(bit) ? booleanAtom(value != 0) : nullObjectAtom;
}

// A set but empty text gives an empty string rather than null, because only the bit is tested. The
// null pointer is the String* counterpart of nullObjectAtom in the two helpers above.
String* formatTextOrNull(const TextFormatRecord& record, uint32_t bit, const std::u16string& value, MethodEnv* env)
{
    return record.isSet(bit) ? unitsString(env, value) : nullptr;
}

// Shared by the size, margin, indent and leading setters. The member pointer picks the field and
// the bit marks it as set, so both must name the same property.
void setFormatInt(TextFormatObject* receiver, uint32_t bit, int32_t TextFormatRecord::*field, Atom value, MethodEnv* env)
{
    TextFormatRecord& record = receiver->record();
    if (isNullOrUndefined(value)) {
        // Only the bit is cleared. The old number stays in the field, which is why readers have to
        // test the bit before they use the value.
        record.setBit(bit, false);
        return;
    }
    // The conversion may run script code, such as an object's valueOf, and that code may throw or
    // assign to this same format. It is finished before the record is written, so a throw leaves
    // the property as it was, and a nested assignment is overwritten by this one.
    int32_t converted = roundedFormatInt(env->toplevel()->core()->atomToNumber(value));
    receiver->record().*field = converted;
    receiver->record().setBit(bit, true);
}

// Same pattern as setFormatInt, for flags kept as a byte. Conversion follows script truthiness: 0,
// NaN and the empty string store 0, while a nonempty string such as "false" stores 1.
void setFormatBoolean(TextFormatObject* receiver, uint32_t bit, uint8_t TextFormatRecord::*field, Atom value, MethodEnv* env)
{
    TextFormatRecord& record = receiver->record();
    if (isNullOrUndefined(value)) {
        record.setBit(bit, false);
        return;
    }
    record.*field = env->toplevel()->core()->atomToBoolean(value) ? 1 : 0;
    record.setBit(bit, true);
}

// Takes a String* rather than an Atom, so null is the one value that unsets. An empty string is a
// value like any other and leaves the property set.
void setFormatText(TextFormatObject* receiver, uint32_t bit, std::u16string TextFormatRecord::*field, String* value)
{
    TextFormatRecord& record = receiver->record();
    if (!value) {
        record.setBit(bit, false);
        return;
    }
    // The record gets its own UTF-16 units, so it holds no reference to the script string and has
    // nothing for the collector to trace here.
    record.*field = unitsOf(value);
    record.setBit(bit, true);
}

} // namespace

void makeStyleSheetClass(ClassMaker& maker);

// TextFormat and the text classes beside it (the text field is made with the display classes).
void makeTextClasses(ClassMaker& maker)
{
    // The builtin Object class is passed as the base class. It is looked up once more below, after
    // the style sheet class has been made, for the remaining classes.
    maker.make(classIndex_glimt_text_TextFormat, builtinClassOf(maker.env(), BuiltinClassId::Object),
        api::display::ApiClass::TextFormat);
    makeStyleSheetClass(maker);
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    // The ApiClass value lets native code find the class later: the TextRenderer natives look up
    // CSMSettings by it to check the elements of a table. TextRenderer itself is made without one.
    maker.make(classIndex_glimt_text_CSMSettings, object, api::display::ApiClass::CSMSettings);
    maker.make(classIndex_glimt_text_TextRenderer, object);
    maker.make(classIndex_glimt_text_Font, object, api::display::ApiClass::Font);
    maker.make(classIndex_glimt_text_TextSnapshot, object, api::display::ApiClass::TextSnapshot);
}

// The three values go into the slots the class declares.
Atom glimt_text_CSMSettings_iinit(ScriptObject* receiver, double fontSize, double insideCutoff, double outsideCutoff,
    MethodEnv* env)
{
    // The property names have to match the slots of the script class and the names storeCsmTable
    // reads back when a table is handed to TextRenderer.
    setNumberProperty(receiver, "fontSize", fontSize, env);
    setNumberProperty(receiver, "insideCutoff", insideCutoff, env);
    setNumberProperty(receiver, "outsideCutoff", outsideCutoff, env);
    return undefinedAtom;
}

// Runs the arguments through the property setters, so construction follows the same conversion and
// null rules as later assignments: an argument of null leaves its property unset. Block indent,
// bullet, kerning, letter spacing, tab stops and display have no argument and keep the state the
// record was made with.
Atom glimt_text_TextFormat_iinit(TextFormatObject* receiver, String* font, Atom size, Atom color, Atom bold,
    Atom italic, Atom underline, String* url, String* target, String* align, Atom leftMargin, Atom rightMargin,
    Atom indent, Atom leading, MethodEnv* env)
{
    glimt_text_TextFormat_set_font(receiver, font, env);
    glimt_text_TextFormat_set_size(receiver, size, env);
    glimt_text_TextFormat_set_color(receiver, color, env);
    glimt_text_TextFormat_set_bold(receiver, bold, env);
    glimt_text_TextFormat_set_italic(receiver, italic, env);
    glimt_text_TextFormat_set_underline(receiver, underline, env);
    glimt_text_TextFormat_set_url(receiver, url, env);
    glimt_text_TextFormat_set_target(receiver, target, env);
    // An unknown alignment name throws here. The properties from font to target are already stored
    // by then, and the margins, indent and leading are not reached.
    glimt_text_TextFormat_set_align(receiver, align, env);
    glimt_text_TextFormat_set_leftMargin(receiver, leftMargin, env);
    glimt_text_TextFormat_set_rightMargin(receiver, rightMargin, env);
    glimt_text_TextFormat_set_indent(receiver, indent, env);
    glimt_text_TextFormat_set_leading(receiver, leading, env);
    return undefinedAtom;
}

String* glimt_text_TextFormat_get_font(TextFormatObject* receiver, MethodEnv* env)
{
    return formatTextOrNull(receiver->record(), TextFormatRecord::kFont, receiver->record().font, env);
}

// Does not go through setFormatText, since the record has its own setFont for storing a name.
Atom glimt_text_TextFormat_set_font(TextFormatObject* receiver, String* value, MethodEnv*)
{
    TextFormatRecord& record = receiver->record();
    if (!value) {
        record.setBit(TextFormatRecord::kFont, false);
        return undefinedAtom;
    }
    // This local owns the units whose address and length are passed to setFont, so it has to live
    // until that call returns.
    std::u16string units = unitsOf(value);
    record.setFont(units.data(), units.size());
    return undefinedAtom;
}

Atom glimt_text_TextFormat_get_size(TextFormatObject* receiver, MethodEnv*)
{
    return formatIntOrNull(receiver->record(), TextFormatRecord::kSize, receiver->record().size);
}

Atom glimt_text_TextFormat_set_size(TextFormatObject* receiver, Atom value, MethodEnv* env)
{
    setFormatInt(receiver, TextFormatRecord::kSize, &TextFormatRecord::size, value, env);
    return undefinedAtom;
}

Atom glimt_text_TextFormat_get_color(TextFormatObject* receiver, MethodEnv*)
{
    const TextFormatRecord& record = receiver->record();
    // Answered as an unsigned number: a stored 0xFFFFFFFF reads as 4294967295, where an int atom
    // would give -1.
    return record.isSet(TextFormatRecord::kColor) ? AvmCore::uintToAtom(record.color) : nullObjectAtom;
}

Atom glimt_text_TextFormat_set_color(TextFormatObject* receiver, Atom value, MethodEnv* env)
{
    TextFormatRecord& record = receiver->record();
    if (isNullOrUndefined(value)) {
        record.setBit(TextFormatRecord::kColor, false);
        return undefinedAtom;
    }
    // Colours follow the plain int conversion, without the rounding used for sizes: 2.7 gives 2.
    // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF, and no bits are masked off.
    // As in setFormatInt, the conversion may throw and therefore comes before the writes.
    uint32_t color = static_cast<uint32_t>(env->toplevel()->core()->atomToInt32(value));
    receiver->record().color = color;
    receiver->record().setBit(TextFormatRecord::kColor, true);
    return undefinedAtom;
}

Atom glimt_text_TextFormat_get_bold(TextFormatObject* receiver, MethodEnv*)
{
    return formatBooleanOrNull(receiver->record(), TextFormatRecord::kBold, receiver->record().bold);
}

Atom glimt_text_TextFormat_set_bold(TextFormatObject* receiver, Atom value, MethodEnv* env)
{
    setFormatBoolean(receiver, TextFormatRecord::kBold, &TextFormatRecord::bold, value, env);
    return undefinedAtom;
}

Atom glimt_text_TextFormat_get_italic(TextFormatObject* receiver, MethodEnv*)
{
    return formatBooleanOrNull(receiver->record(), TextFormatRecord::kItalic, receiver->record().italic);
}

Atom glimt_text_TextFormat_set_italic(TextFormatObject* receiver, Atom value, MethodEnv* env)
{
    setFormatBoolean(receiver, TextFormatRecord::kItalic, &TextFormatRecord::italic, value, env);
    return undefinedAtom;
}

Atom glimt_text_TextFormat_get_underline(TextFormatObject* receiver, MethodEnv*)
{
    return formatBooleanOrNull(receiver->record(), TextFormatRecord::kUnderline, receiver->record().underline);
}

Atom glimt_text_TextFormat_set_underline(TextFormatObject* receiver, Atom value, MethodEnv* env)
{
    setFormatBoolean(receiver, TextFormatRecord::kUnderline, &TextFormatRecord::underline, value, env);
    return undefinedAtom;
}

String* glimt_text_TextFormat_get_url(TextFormatObject* receiver, MethodEnv* env)
{
    return formatTextOrNull(receiver->record(), TextFormatRecord::kUrl, receiver->record().url, env);
}

Atom glimt_text_TextFormat_set_url(TextFormatObject* receiver, String* value, MethodEnv*)
{
    setFormatText(receiver, TextFormatRecord::kUrl, &TextFormatRecord::url, value);
    return undefinedAtom;
}

String* glimt_text_TextFormat_get_target(TextFormatObject* receiver, MethodEnv* env)
{
    return formatTextOrNull(receiver->record(), TextFormatRecord::kTarget, receiver->record().target, env);
}

Atom glimt_text_TextFormat_set_target(TextFormatObject* receiver, String* value, MethodEnv*)
{
    setFormatText(receiver, TextFormatRecord::kTarget, &TextFormatRecord::target, value);
    return undefinedAtom;
}

String* glimt_text_TextFormat_get_align(TextFormatObject* receiver, MethodEnv* env)
{
    const TextFormatRecord& record = receiver->record();
    // The range test guards the table lookup below: a number without a name is answered as null,
    // even with the bit set.
    if (!record.isSet(TextFormatRecord::kAlign) || record.align < 0 || record.align > 3)
        return nullptr;
    return env->toplevel()->core()->internConstantStringLatin1(kFormatAlignNames[record.align]);
}

Atom glimt_text_TextFormat_set_align(TextFormatObject* receiver, String* value, MethodEnv* env)
{
    if (!value) {
        receiver->record().setBit(TextFormatRecord::kAlign, false);
        return undefinedAtom;
    }
    // The comparison result is the number to store, for instance 3 for "justify". A name not in
    // the table gives a negative index and ends in the error below, before the record is touched,
    // so the previous alignment survives a failed assignment.
    int align = nameIndex(value, kFormatAlignNames);
    if (align < 0)
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, "align");
    receiver->record().align = align;
    receiver->record().setBit(TextFormatRecord::kAlign, true);
    return undefinedAtom;
}

Atom glimt_text_TextFormat_get_leftMargin(TextFormatObject* receiver, MethodEnv*)
{
    return formatIntOrNull(receiver->record(), TextFormatRecord::kLeftMargin, receiver->record().leftMargin);
}

Atom glimt_text_TextFormat_set_leftMargin(TextFormatObject* receiver, Atom value, MethodEnv* env)
{
    setFormatInt(receiver, TextFormatRecord::kLeftMargin, &TextFormatRecord::leftMargin, value, env);
    return undefinedAtom;
}

Atom glimt_text_TextFormat_get_rightMargin(TextFormatObject* receiver, MethodEnv*)
{
    return formatIntOrNull(receiver->record(), TextFormatRecord::kRightMargin, receiver->record().rightMargin);
}

Atom glimt_text_TextFormat_set_rightMargin(TextFormatObject* receiver, Atom value, MethodEnv* env)
{
    setFormatInt(receiver, TextFormatRecord::kRightMargin, &TextFormatRecord::rightMargin, value, env);
    return undefinedAtom;
}

Atom glimt_text_TextFormat_get_indent(TextFormatObject* receiver, MethodEnv*)
{
    return formatIntOrNull(receiver->record(), TextFormatRecord::kIndent, receiver->record().indent);
}

Atom glimt_text_TextFormat_set_indent(TextFormatObject* receiver, Atom value, MethodEnv* env)
{
    setFormatInt(receiver, TextFormatRecord::kIndent, &TextFormatRecord::indent, value, env);
    return undefinedAtom;
}

Atom glimt_text_TextFormat_get_blockIndent(TextFormatObject* receiver, MethodEnv*)
{
    return formatIntOrNull(receiver->record(), TextFormatRecord::kBlockIndent, receiver->record().blockIndent);
}

Atom glimt_text_TextFormat_set_blockIndent(TextFormatObject* receiver, Atom value, MethodEnv* env)
{
    setFormatInt(receiver, TextFormatRecord::kBlockIndent, &TextFormatRecord::blockIndent, value, env);
    return undefinedAtom;
}

Atom glimt_text_TextFormat_get_leading(TextFormatObject* receiver, MethodEnv*)
{
    return formatIntOrNull(receiver->record(), TextFormatRecord::kLeading, receiver->record().leading);
}

Atom glimt_text_TextFormat_set_leading(TextFormatObject* receiver, Atom value, MethodEnv* env)
{
    setFormatInt(receiver, TextFormatRecord::kLeading, &TextFormatRecord::leading, value, env);
    return undefinedAtom;
}

Atom glimt_text_TextFormat_get_bullet(TextFormatObject* receiver, MethodEnv*)
{
    return formatBooleanOrNull(receiver->record(), TextFormatRecord::kBullet, receiver->record().bullet);
}

Atom glimt_text_TextFormat_set_bullet(TextFormatObject* receiver, Atom value, MethodEnv* env)
{
    setFormatBoolean(receiver, TextFormatRecord::kBullet, &TextFormatRecord::bullet, value, env);
    return undefinedAtom;
}

Atom glimt_text_TextFormat_get_kerning(TextFormatObject* receiver, MethodEnv*)
{
    return formatBooleanOrNull(receiver->record(), TextFormatRecord::kKerning, receiver->record().kerning);
}

Atom glimt_text_TextFormat_set_kerning(TextFormatObject* receiver, Atom value, MethodEnv* env)
{
    setFormatBoolean(receiver, TextFormatRecord::kKerning, &TextFormatRecord::kerning, value, env);
    return undefinedAtom;
}

Atom glimt_text_TextFormat_get_letterSpacing(TextFormatObject* receiver, MethodEnv* env)
{
    const TextFormatRecord& record = receiver->record();
    if (!record.isSet(TextFormatRecord::kLetterSpacing))
        return nullObjectAtom;
    // Letter spacing stays a double from setter to getter, so 0.5 reads back as 0.5, where the
    // integer properties would have rounded it to 0.
    return env->toplevel()->core()->doubleToAtom(record.letterSpacing);
}

Atom glimt_text_TextFormat_set_letterSpacing(TextFormatObject* receiver, Atom value, MethodEnv* env)
{
    if (isNullOrUndefined(value)) {
        receiver->record().setBit(TextFormatRecord::kLetterSpacing, false);
        return undefinedAtom;
    }
    // Converted before the record changes, for the same reason as in setFormatInt: script code run
    // by the conversion may throw.
    double spacing = env->toplevel()->core()->atomToNumber(value);
    receiver->record().letterSpacing = spacing;
    receiver->record().setBit(TextFormatRecord::kLetterSpacing, true);
    return undefinedAtom;
}

ArrayObject* glimt_text_TextFormat_get_tabStops(TextFormatObject* receiver, MethodEnv* env)
{
    const TextFormatRecord& record = receiver->record();
    if (!record.isSet(TextFormatRecord::kTabStops))
        return nullptr;
    // A fresh array is built on every read. Changes a script makes to it do not reach the record
    // until the array is assigned to tabStops again.
    ArrayObject* stops = newScriptArray(env, static_cast<uint32_t>(record.tabStops.size()));
    for (size_t i = 0; i < record.tabStops.size(); ++i)
        stops->setUintProperty(static_cast<uint32_t>(i), AvmCore::intToAtom(record.tabStops[i]));
    return stops;
}

Atom glimt_text_TextFormat_set_tabStops(TextFormatObject* receiver, ArrayObject* value, MethodEnv* env)
{
    if (!value) {
        receiver->record().setBit(TextFormatRecord::kTabStops, false);
        return undefinedAtom;
    }
    // The length is read once and fixes the number of stops, even if script code run by the
    // conversions below resizes the array.
    uint32_t count = value->get_length();
    // An empty array empties the stored list and leaves the bit as it was.
    if (count == 0) {
        receiver->record().tabStops.clear();
        return undefinedAtom;
    }
    // Lengths of 2^30 and above are ignored without an error, and the current stops stay in place.
    // This keeps the two allocations of that many elements below from being attempted.
    if (count >= (1u << 30))
        return undefinedAtom;
    // The elements become numbers first, in a script array: a conversion may run script code
    // that throws, and nothing with a destructor may be alive then.
    AvmCore* core = env->toplevel()->core();
    ArrayObject* numbers = newScriptArray(env, count);
    for (uint32_t i = 0; i < count; ++i)
        numbers->setUintProperty(i, core->numberAtom(value->getUintProperty(i)));
    // From here on the elements are plain numbers, so reading them back runs no script code and
    // the vector can be destroyed normally. The loop reads from numbers and not from value, which
    // script code may have changed in the meantime. Stops of 10.5 and 20 are stored as 10 and 20.
    std::vector<int32_t> stops(count);
    for (uint32_t i = 0; i < count; ++i)
        stops[i] = roundedFormatInt(core->atomToNumber(numbers->getUintProperty(i)));
    receiver->record().setTabStops(stops.data(), stops.size());
    return undefinedAtom;
}

String* glimt_text_TextFormat_get_display(TextFormatObject* receiver, MethodEnv* env)
{
    // Display has no bit in the record: it holds a number at all times, and a number outside the
    // name table is what reads as null.
    int32_t display = receiver->record().display;
    if (display < 0 || display > 2)
        return nullptr;
    return env->toplevel()->core()->internConstantStringLatin1(kFormatDisplayNames[display]);
}

Atom glimt_text_TextFormat_set_display(TextFormatObject* receiver, String* value, MethodEnv* env)
{
    // Display cannot be unset, so null is an error here, unlike in the other setters.
    if (!value)
        env->toplevel()->throwNullArgumentError("display");
    int display = nameIndex(value, kFormatDisplayNames);
    // An unknown name is accepted and recorded as DisplayUnknown, where set_align would throw.
    // StyleSheetImpl::applyStyle later treats that value as a block.
    receiver->record().display = display < 0 ? TextFormatRecord::DisplayUnknown : display;
    return undefinedAtom;
}

} // namespace pondrak::playerlib
