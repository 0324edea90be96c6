// Class 104: legacy TextField objects over the engine of a text field's node (its getter and setter
// properties, the text-format methods, removal and depth, replacing text, the rendering settings and
// filters), and the clip methods that create text fields and list device fonts.
#include "foundation/text/TextUtils.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/ClipSupport.h"
#include "legacy/natives/FilterNatives.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/TextFieldEngine.h"
#include "shared/textformat/TextFormatRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace legacy {

namespace {

// Ids 1 to 60 pair up: an odd id is a getter and the next even id its setter, and textFieldNatives
// chooses between getProperty and setProperty by that parity alone. A property that cannot be set
// still owns its even id, such as 4 after kMaxScroll, though it has no name here. Changing a
// number breaks the link with kPropertyNames.
enum TextFieldMethod : int64_t {
    kConstructor = 0,
    kScroll = 1,
    kSetScroll = 2,
    kMaxScroll = 3,
    kBorderColor = 5,
    kSetBorderColor = 6,
    kBackgroundColor = 7,
    kSetBackgroundColor = 8,
    kTextColor = 9,
    kSetTextColor = 10,
    kTabIndex = 11,
    kSetTabIndex = 12,
    kAutoSize = 13,
    kSetAutoSize = 14,
    kText = 15,
    kSetText = 16,
    kType = 17,
    kSetType = 18,
    kHtmlText = 19,
    kSetHtmlText = 20,
    kVariable = 21,
    kSetVariable = 22,
    kHScroll = 23,
    kSetHScroll = 24,
    kMaxHScroll = 25,
    kMaxChars = 27,
    kSetMaxChars = 28,
    kEmbedFonts = 29,
    kSetEmbedFonts = 30,
    kHtml = 31,
    kSetHtml = 32,
    kBorder = 33,
    kSetBorder = 34,
    kBackground = 35,
    kSetBackground = 36,
    kWordWrap = 37,
    kSetWordWrap = 38,
    kPassword = 39,
    kSetPassword = 40,
    kMultiline = 41,
    kSetMultiline = 42,
    kSelectable = 43,
    kSetSelectable = 44,
    kLength = 45,
    kBottomScroll = 47,
    kTextWidth = 49,
    kTextHeight = 51,
    kRestrict = 53,
    kSetRestrict = 54,
    kCondenseWhite = 55,
    kSetCondenseWhite = 56,
    kMouseWheelEnabled = 57,
    kSetMouseWheelEnabled = 58,
    kStyleSheet = 59,
    kSetStyleSheet = 60,
    kReplaceSel = 100,
    kGetTextFormat = 101,
    kSetTextFormat = 102,
    kRemoveTextField = 103,
    kGetNewTextFormat = 104,
    kSetNewTextFormat = 105,
    kGetDepth = 106,
    kReplaceText = 107,
    kCreateTextField = 200,
    kGetFontList = 201,
    kGridFitType = 300,
    kSetGridFitType = 301,
    kAntiAliasType = 302,
    kSetAntiAliasType = 303,
    kThickness = 304,
    kSetThickness = 305,
    kSharpness = 306,
    kSetSharpness = 307,
    kFilters = 308,
    kSetFilters = 309,
};

// The property names in getter-id order: getter 2i + 1, setter 2i + 2.
const char* const kPropertyNames[] = { "scroll", "maxscroll", "borderColor", "backgroundColor", "textColor", "tabIndex",
    "autoSize", "text", "type", "htmlText", "variable", "hscroll", "maxhscroll", "maxChars", "embedFonts", "html",
    "border", "background", "wordWrap", "password", "multiline", "selectable", "length", "bottomScroll", "textWidth",
    "textHeight", "restrict", "condenseWhite", "mouseWheelEnabled", "styleSheet" };

// The flag each Boolean property reads and writes.
struct FlagProperty {
    // The setter's id is not stored; setProperty takes it as getter + 1.
    int64_t getter;
    uint32_t flag;
};
// Only flags with the same sense as their property belong here. "selectable" and "type" rest on
// the negative flags kNotSelectable and kNotEditable, so the switches handle them instead.
const FlagProperty kFlagProperties[] = {
    { kEmbedFonts, TextFieldEngine::kEmbedFonts },
    { kHtml, TextFieldEngine::kHtml },
    { kBorder, TextFieldEngine::kBorder },
    { kBackground, TextFieldEngine::kBackground },
    { kWordWrap, TextFieldEngine::kWordWrap },
    { kPassword, TextFieldEngine::kPassword },
    { kMultiline, TextFieldEngine::kMultiline },
};

// In these three tables the index is the engine's own value, so the order must not change.
const char* const kAutoSizeNames[] = { "none", "left", "center", "right" };
const char* const kGridFitNames[] = { "none", "pixel", "subpixel" };
const char* const kAntiAliasNames[] = { "normal", "advanced" };

// Divides engine lengths into pixels and multiplies script pixels into twips: 15 pixels are 300
// twips.
constexpr int32_t kTwipsPerPixel = 20;

bool isStringValue(const ScriptAtom& value)
{
    return value.getType() == kTypeString || value.getType() == kTypeName;
}

// Object arguments become the primitives each method reads.
void prepareArguments(NativeCallInfo& call)
{
    // Conversion replaces the argument in place and runs before any handler, in argument order.
    // Both helpers skip an index past argc, so a short call is fine here and each handler checks
    // its own count.
    CorePlayer* player = call.player;
    auto number = [&](int32_t i) {
        if (i < call.argc)
            player->toNumberIfObject(call.args[i]);
    };
    auto text = [&](int32_t i) {
        if (i < call.argc)
            player->toStringIfObject(call.args[i]);
    };
    switch (call.methodId) {
    case kSetScroll:
    // This is the setter id of the read-only "maxscroll": an object argument is still converted,
    // although setProperty then ignores the call.
    case kMaxScroll + 1:
    case kSetBorderColor:
    case kSetBackgroundColor:
    case kSetTextColor:
    case kSetTabIndex:
    case kSetHScroll:
    case kSetMaxChars:
    case kSetThickness:
    case kSetSharpness:
        number(0);
        return;
    case kSetAutoSize:
    case kSetText:
    case kSetType:
    case kSetHtmlText:
    case kSetRestrict:
    case kReplaceSel:
    case kSetGridFitType:
    case kSetAntiAliasType:
        text(0);
        return;
    case kGetTextFormat:
        number(0);
        number(1);
        return;
    // With three arguments the first two are converted, with two only the first, and with one
    // none, because that one is the format object.
    case kSetTextFormat:
    case kSetNewTextFormat:
        // The indices come before the format, which is the last argument.
        for (int32_t i = 0; i + 1 < std::min(call.argc, 3); ++i)
            number(i);
        return;
    case kReplaceText:
        number(0);
        number(1);
        text(2);
        return;
    // Arguments 1 to 5 are the depth, position and size. The name, argument 0, is converted by
    // createTextField itself.
    case kCreateTextField:
        for (int32_t i = 1; i <= 5; ++i)
            number(i);
        return;
    default:
        return;
    }
}

// The first argument as an integer (0 without one).
int32_t integerArgument(NativeCallInfo& call)
{
    return call.argc >= 1 ? call.player->toInteger(call.args[0]) : 0;
}

// The top byte of the number is dropped and replaced by full opacity, so 0x12ABCDEF becomes
// 0xFFABCDEF. Without an argument the colour is opaque black.
uint32_t colorArgument(NativeCallInfo& call)
{
    return 0xFF000000u | (static_cast<uint32_t>(integerArgument(call)) & 0xFFFFFF);
}

// The text of a value in the engine's 8-bit form.
std::string textOf(CorePlayer* player, const ScriptAtom& value)
{
    // toCString hands over a buffer that must be freed with systemFree. A null buffer is read as
    // empty text.
    char* raw = player->toCString(value);
    std::string text = raw ? raw : "";
    grumel::systemFree(raw);
    return text;
}

void setUnitsResult(NativeCallInfo& call, const std::u16string& units, int version)
{
    call.result.initStringRep(foundation::GlimtString16::GlimtString16FromUTF16N(call.player,
        reinterpret_cast<const uint16_t*>(units.data()), static_cast<uint32_t>(units.size()), version));
}

std::u16string unitsOf(CorePlayer* player, const ScriptAtom& value)
{
    // This local must stay alive while the units are read, because the pointer below leads into
    // its buffer.
    foundation::GlimtString16 text = player->toStringRep(value);
    const uint16_t* units = text.rep()->getBuffer();
    size_t count = 0;
    // The count stops at the first zero unit, so text behind an embedded zero is not taken.
    while (units[count])
        ++count;
    return std::u16string(reinterpret_cast<const char16_t*>(units), count);
}

// The length of a vector mapped by a matrix, in twips.
double mappedLength(const foundation::MATRIX& m, double x, double y)
{
    // Only the four linear terms are used, since a translation does not change a length. With
    // scale 2 the vector (100, 0) gives 200; with a quarter turn it stays 100.
    double mappedX = m.getA() * x + m.getC() * y;
    double mappedY = m.getB() * x + m.getD() * y;
    return std::sqrt(mappedX * mappedX + mappedY * mappedY);
}

// A length of the field's text in twips as pixels of the device: the vector along the axis mapped by
// the device matrix (when the field has one), divided by 20 in integer arithmetic.
int32_t deviceLength(TextFieldEngine& field, int32_t twips, ClipDisplayNode::Axis axis)
{
    foundation::MATRIX toDevice;
    foundation::MATRIX inverse;
    // This is the answer for a field without a device matrix. Like the mapped length, it is never
    // negative.
    double length = std::abs(static_cast<double>(twips));
    if (field.deviceMatrix(&toDevice, &inverse))
        length = axis == ClipDisplayNode::X ? mappedLength(toDevice, twips, 0) : mappedLength(toDevice, 0, twips);
    // Written as a negated comparison so that NaN is caught too; casting NaN or a value beyond the
    // range to int32_t would be undefined. The limit comes back as 107374182 pixels.
    if (!(length < 2147483647.0))
        return 2147483647 / kTwipsPerPixel;
    // The length is cut to whole twips first and then divided, rounding down both times: 250 twips
    // at scale 2 are 500, giving 25, and 259 unscaled twips give 12.
    return static_cast<int32_t>(length) / kTwipsPerPixel;
}

// Horizontal scroll values: pixels of the field below content version 9, device pixels from 9.
int32_t hscrollValue(TextFieldEngine& field, int32_t value)
{
    // This branch keeps the sign of the value, while the device length from version 9 is never
    // negative.
    if (field.contentVersion() < 9)
        return value / kTwipsPerPixel;
    return deviceLength(field, value, ClipDisplayNode::X);
}

// Turns script pixels back into twips, the reverse of hscrollValue, with the same split at content
// version 9.
void setHScroll(NativeCallInfo& call, TextFieldEngine& field)
{
    int32_t value = integerArgument(call);
    if (field.contentVersion() < 9) {
        // The product is formed in 64 bits and clamped, so 200000000 pixels, 4000000000 twips,
        // become 2147483647 instead of wrapping.
        value = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(value) * kTwipsPerPixel, INT32_MIN, INT32_MAX));
    } else {
        foundation::MATRIX toDevice;
        foundation::MATRIX inverse;
        double length = static_cast<double>(value) * kTwipsPerPixel;
        bool deviceFonts = !(field.flags() & TextFieldEngine::kEmbedFonts);
        // The inverse matrix applies only when the field has a device matrix and uses device
        // fonts. At scale 2 a value of 30 is 600 device twips and becomes 300 in the field; with
        // embedded fonts it stays 600.
        if (field.deviceMatrix(&toDevice, &inverse) && deviceFonts)
            length = mappedLength(inverse, length, 0);
        else
            length = std::abs(length);
        // A length at or above the limit, or NaN, becomes the largest int32_t, which keeps the
        // cast defined.
        value = length < 2147483647.0 ? static_cast<int32_t>(length) : 2147483647;
    }
    field.setHScroll(value);
    // The flag records that script chose this scroll position. It is set directly because setFlag
    // would call markChanged by itself only when the flag is new.
    field.setFlags(field.flags() | TextFieldEngine::kHScrollSetByScript);
    field.markChanged();
}

void setFlag(TextFieldEngine& field, uint32_t flag, bool on)
{
    uint32_t flags = field.flags();
    uint32_t changed = on ? flags | flag : flags & ~flag;
    // Setting a flag to the value it already has does nothing, so the field is not marked as
    // changed and embedded fonts are not switched off twice.
    if (changed == flags)
        return;
    field.setFlags(changed);
    // Turning embedded fonts off also moves the field to device text. This comes after setFlags,
    // so the engine already holds the new flags.
    if (flag == TextFieldEngine::kEmbedFonts && !on)
        field.useDeviceText();
    field.markChanged();
}

// A Boolean selects "left" for true and "none" for false. Other values are compared by name
// without regard to case, and any unknown name gives "none".
int autoSizeOf(CorePlayer* player, const ScriptAtom& value)
{
    if (value.getType() == kTypeBoolean)
        return value.isTrue() ? 1 : 0;
    std::string text = textOf(player, value);
    for (int mode = 1; mode < 4; ++mode) {
        if (foundation::stringEqualsNoCase(text.c_str(), kAutoSizeNames[mode]))
            return mode;
    }
    return 0;
}

// The value's index in a table of exact names, or -1.
int nameIndex(CorePlayer* player, const ScriptAtom& value, const char* const* names, int count)
{
    // Case matters here, unlike in autoSizeOf: "Pixel" is not found and gives -1.
    std::string text = textOf(player, value);
    for (int i = 0; i < count; ++i) {
        if (text == names[i])
            return i;
    }
    return -1;
}

// Fills the call's result from the engine. Where a case sets nothing, as with no tab index or no
// style sheet, the result stays as the call brought it.
void getProperty(NativeCallInfo& call, TextFieldEngine& field, ClipDisplayNode& node)
{
    CorePlayer* player = call.player;
    int version = player->calcContentVersion();
    for (const FlagProperty& row : kFlagProperties) {
        if (row.getter == call.methodId) {
            call.result.initBoolean(field.flags() & row.flag);
            return;
        }
    }
    switch (call.methodId) {
    case kScroll:
        call.result.initInt(field.scrollLine() + 1, player);
        return;
    case kMaxScroll:
        call.result.initInt(field.maxScrollLine() + 1, player);
        return;
    case kBorderColor:
        // The opacity that colorArgument added is removed, so script reads back the 24-bit colour
        // it set.
        call.result.initNumber(player, field.borderColor() & 0xFFFFFF);
        return;
    case kBackgroundColor:
        call.result.initNumber(player, field.backgroundColor() & 0xFFFFFF);
        return;
    case kTextColor:
        call.result.initNumber(player, field.textColor() & 0xFFFFFF);
        return;
    case kTabIndex:
        // The value -1 marks a node without a tab index; setProperty stores it for null or
        // undefined.
        if (node.tabIndex() != -1)
            call.result.initInt(node.tabIndex(), player);
        return;
    case kAutoSize: {
        int mode = field.autoSize();
        // A mode outside the table reads as "none" instead of indexing past its end.
        call.result.initString(player, kAutoSizeNames[mode >= 0 && mode < 4 ? mode : 0], version);
        return;
    }
    case kText:
        setUnitsResult(call, field.text(), version);
        return;
    case kType:
        call.result.initString(player, field.flags() & TextFieldEngine::kNotEditable ? "dynamic" : "input", version);
        return;
    case kHtmlText:
        // The string is made with the field's content version, whereas the other strings here use
        // the version of the running code.
        call.result.initString(player, field.htmlText().c_str(), field.contentVersion());
        return;
    case kVariable: {
        std::string name = field.variableName();
        // A field bound to no variable has an empty name, which script sees as null.
        if (name.empty())
            call.result.setNull();
        else
            call.result.initString(player, name.c_str(), version);
        return;
    }
    case kHScroll:
        call.result.initInt(hscrollValue(field, field.hscroll()), player);
        return;
    case kMaxHScroll:
        call.result.initInt(hscrollValue(field, field.maxHScroll()), player);
        return;
    case kMaxChars:
        // Zero and null stand for each other: null sets 0, and 0 reads as null.
        if (field.maxChars() == 0)
            call.result.setNull();
        else
            call.result.initInt(field.maxChars(), player);
        return;
    case kSelectable:
        call.result.initBoolean(!(field.flags() & TextFieldEngine::kNotSelectable));
        return;
    case kLength:
        call.result.initInt(field.textLength(), player);
        return;
    case kBottomScroll:
        call.result.initInt(field.scrollLine() + std::max(field.visibleLineCount(), 1), player);
        return;
    case kTextWidth:
        call.result.initInt(deviceLength(field, field.textWidth(), ClipDisplayNode::X), player);
        return;
    case kTextHeight:
        call.result.initInt(deviceLength(field, field.textHeight(), ClipDisplayNode::Y), player);
        return;
    case kRestrict: {
        std::string text;
        // The return value separates a field without a restriction, which gives null, from one
        // with an empty restriction, which gives an empty string.
        if (field.restrictText(&text))
            call.result.initString(player, text.c_str(), version);
        else
            call.result.setNull();
        return;
    }
    case kCondenseWhite:
        call.result.initBoolean(field.condenseWhite());
        return;
    case kStyleSheet:
        if (ScriptObject* sheet = field.styleSheet())
            call.result.initObject(sheet);
        return;
    default:
        return;
    }
}

void setProperty(NativeCallInfo& call, TextFieldEngine& field, ClipDisplayNode& node)
{
    CorePlayer* player = call.player;
    for (const FlagProperty& row : kFlagProperties) {
        // Matches the setter id that follows each getter in the table. A call without an argument
        // leaves the flag alone but still ends here.
        if (row.getter + 1 == call.methodId) {
            if (call.argc >= 1)
                setFlag(field, row.flag, player->toBoolean(call.args[0]));
            return;
        }
    }
    // Stands in for a missing argument, so the setters below can read value without a test. Those
    // that check for null or undefined, such as tabIndex, maxChars and restrict, treat a call with
    // no argument as a reset.
    const ScriptAtom undefined;
    const ScriptAtom& value = call.argc >= 1 ? call.args[0] : undefined;
    switch (call.methodId) {
    case kSetScroll:
        field.setScrollLine(integerArgument(call) - 1);
        field.markChanged();
        return;
    case kSetBorderColor:
        field.setBorderColor(colorArgument(call));
        field.markChanged();
        return;
    case kSetBackgroundColor:
        field.setBackgroundColor(colorArgument(call));
        field.markChanged();
        return;
    case kSetTextColor:
        field.setTextColor(colorArgument(call));
        field.markChanged();
        return;
    case kSetTabIndex:
        node.setTabIndex(value.isUndefinedOrNull() ? -1 : player->toInteger(value));
        return;
    case kSetAutoSize:
        if (call.argc >= 1) {
            field.setAutoSize(autoSizeOf(player, value));
            field.markChanged();
        }
        return;
    case kSetText:
    case kSetHtmlText:
        if (call.argc >= 1) {
            // The bound variable is written after the text is set. Without that step, the next
            // native call on the field would run updateFromVariable and bring the variable's old
            // value back.
            field.setText(textOf(player, value), call.methodId == kSetHtmlText);
            field.markChanged();
            field.updateVariableFromText();
        }
        return;
    case kSetType:
        if (call.argc >= 1) {
            // The name is matched without regard to case, and a word other than these two leaves
            // the type as it is.
            std::string type = textOf(player, value);
            if (foundation::stringEqualsNoCase(type.c_str(), "dynamic"))
                setFlag(field, TextFieldEngine::kNotEditable, true);
            else if (foundation::stringEqualsNoCase(type.c_str(), "input"))
                setFlag(field, TextFieldEngine::kNotEditable, false);
        }
        return;
    case kSetVariable: {
        if (call.argc < 1)
            return;
        std::string name = value.isUndefinedOrNull() ? std::string() : textOf(player, value);
        // Unbinding with null, undefined or an empty text works for every field. Binding to a name
        // needs a field that supports variables; otherwise an error is raised and the old name
        // stays.
        if (!name.empty() && !field.bindsVariables()) {
            player->raiseNotImplemented("TextField.variable");
            return;
        }
        field.setVariableName(name);
        return;
    }
    case kSetHScroll:
        setHScroll(call, field);
        return;
    case kSetMaxChars:
        field.setMaxChars(value.isUndefinedOrNull() ? 0 : player->toInteger(value));
        return;
    case kSetSelectable:
        // The flag is the negative of the property, so the Boolean is inverted, as it is in
        // getProperty.
        if (call.argc >= 1)
            setFlag(field, TextFieldEngine::kNotSelectable, !player->toBoolean(value));
        return;
    case kSetRestrict:
        // A null pointer lifts the restriction, while an empty string is passed on as a
        // restriction of its own.
        if (value.isUndefinedOrNull()) {
            field.setRestrict(nullptr);
        } else {
            std::string text = textOf(player, value);
            field.setRestrict(&text);
        }
        return;
    case kSetCondenseWhite:
        field.setCondenseWhite(player->toBoolean(value));
        return;
    case kSetStyleSheet:
        // A value that is not an object removes the sheet. While a sheet is set, setTextFormat,
        // replaceText and replaceSel do nothing.
        field.setStyleSheet(value.getType() == kTypeObject ? value.getObject() : nullptr);
        field.markChanged();
        return;
    default:
        // maxscroll, maxhscroll, length, bottomScroll, textWidth, textHeight and mouseWheelEnabled
        // cannot be set.
        return;
    }
}

// The format argument of setTextFormat and setNewTextFormat, with the range it applies to.
void setTextFormat(NativeCallInfo& call, TextFieldEngine& field)
{
    CorePlayer* player = call.player;
    // A style sheet owns the formatting, so script formats are ignored while one is set.
    if (call.argc < 1 || field.styleSheet())
        return;
    // Arguments past the third are ignored, and the format is the last one counted: argument 0, 1
    // or 2.
    int32_t count = std::min(call.argc, 3);
    ScriptObject* format = call.args[count - 1].getObject();
    // The kind is checked before the cast below, because only an object of this kind holds a
    // TextFormatRecord as its native data.
    if (!format || format->kind != kKindTextFormat || !format->nativeData())
        return;
    const auto& record = *static_cast<const TextFormatRecord*>(format->nativeData());
    // The pair -1, -1 means the default format for new text. In setTextFormat, (f) covers 0 to the
    // text length, (3, f) covers 3 to 4 and (2, 5, f) covers 2 to 5. setNewTextFormat(f) keeps the
    // pair.
    int32_t begin = -1;
    int32_t end = -1;
    if (count == 3) {
        begin = player->toInteger(call.args[0]);
        end = player->toInteger(call.args[1]);
    } else if (count == 2) {
        begin = player->toInteger(call.args[0]);
        end = begin + 1;
    } else if (call.methodId == kSetTextFormat) {
        begin = 0;
        end = field.textLength();
    }
    // Explicit indices of -1 and -1 also land here. The default format does not touch existing
    // text, so the field is not marked as changed.
    if (begin == -1 && end == -1) {
        field.applyDefaultFormat(record);
        return;
    }
    field.applyFormat(record, begin, end);
    if (begin != 0 || end != 0)
        field.deviceMatrix(nullptr, nullptr);
    field.markChanged();
}

void getTextFormat(NativeCallInfo& call, TextFieldEngine& field)
{
    CorePlayer* player = call.player;
    auto* record = new TextFormatRecord(player);
    if (call.methodId == kGetNewTextFormat) {
        field.readDefaultFormat(*record);
    } else {
        // The end is exclusive. Without arguments the range is the whole text, one index covers a
        // single character (4 gives 4 to 5), and two are used as given.
        int32_t begin = 0;
        int32_t end = field.textLength();
        if (call.argc >= 1) {
            begin = player->toInteger(call.args[0]);
            end = call.argc >= 2 ? player->toInteger(call.args[1]) : begin + 1;
        }
        field.gatherFormat(*record, begin, end);
    }
    call.result.initObject(newTextFormatObject(player, record));
}

// Replaces a range by borrowing the field's selection. The bound variable is not updated here;
// textFieldNatives does that after the call.
void replaceText(NativeCallInfo& call, TextFieldEngine& field)
{
    CorePlayer* player = call.player;
    if (call.argc < 3 || field.styleSheet())
        return;
    int32_t begin = player->toInteger(call.args[0]);
    int32_t end = player->toInteger(call.args[1]);
    // Negative and reversed ranges are refused. Equal indices pass and insert the text at that
    // point without removing any.
    if (begin < 0 || end < begin)
        return;
    int32_t anchor = 0;
    int32_t caret = 0;
    // The user's selection is saved before it is moved and restored after the replacement. It goes
    // back with the lower position first, so a selection made backwards loses its direction.
    field.selection(&anchor, &caret);
    field.setSelection(begin, end);
    field.replaceSelection(unitsOf(player, call.args[2]));
    field.setSelection(std::min(anchor, caret), std::max(anchor, caret));
    field.markChanged();
}

void textRenderingSetting(NativeCallInfo& call, TextFieldEngine& field)
{
    CorePlayer* player = call.player;
    switch (call.methodId) {
    case kGridFitType: {
        int type = field.gridFitType();
        // A type outside the table leaves the result unset instead of reading past the names.
        if (type >= 0 && type < 3)
            call.result.initString(player, kGridFitNames[type], player->calcContentVersion());
        return;
    }
    case kAntiAliasType: {
        int type = field.antiAliasType();
        if (type >= 0 && type < 2)
            call.result.initString(player, kAntiAliasNames[type], player->calcContentVersion());
        return;
    }
    case kSetGridFitType:
    case kSetAntiAliasType: {
        if (call.argc < 1)
            return;
        bool grid = call.methodId == kSetGridFitType;
        // Names must match exactly, including case. An unknown name gives -1, and the setting is
        // then kept.
        int type = grid ? nameIndex(player, call.args[0], kGridFitNames, 3) : nameIndex(player, call.args[0], kAntiAliasNames, 2);
        // Setting the current value again is ignored, which avoids marking the field as changed
        // for nothing.
        if (type < 0 || type == (grid ? field.gridFitType() : field.antiAliasType()))
            return;
        if (grid)
            field.setGridFitType(type);
        else
            field.setAntiAliasType(type);
        field.markChanged();
        return;
    }
    case kThickness:
        call.result.initNumber(player, field.thickness());
        return;
    case kSharpness:
        call.result.initNumber(player, field.sharpness());
        return;
    case kSetThickness:
    case kSetSharpness: {
        if (call.argc < 1)
            return;
        double value = player->toNumber(call.args[0]);
        bool thickness = call.methodId == kSetThickness;
        // From content version 9 thickness is held within -200 to 200 and sharpness within -400 to
        // 400, so a thickness of 500 becomes 200. Older content keeps the value it passed, and NaN
        // goes through in either case.
        if (field.contentVersion() >= 9 && !std::isnan(value)) {
            double limit = thickness ? 200 : 400;
            value = std::clamp(value, -limit, limit);
        }
        if (thickness)
            field.setThickness(static_cast<float>(value));
        else
            field.setSharpness(static_cast<float>(value));
        field.markChanged();
        return;
    }
    default:
        return;
    }
}

// The object of the call's this value: a text field's object reaches a native as a clip reference.
ScriptObject* thisObject(NativeCallInfo& call)
{
    if (call.thisValue.getType() == kTypeClip)
        return call.player->toScriptObject(call.thisValue);
    return call.thisValue.getObject();
}

// Turns a plain object into a text field object: it installs the properties on the prototype if
// they are missing, marks the kind that thisField asks for, and gives the object its listener
// list.
void construct(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // A field's object is its clip object, so it may carry no native data of another class.
    ScriptObject* self = thisObject(call);
    if (!self || self->kind != kKindObject || self->nativeData())
        return;
    if (ScriptObject* prototype = self->prototypeField()) {
        foundation::StringRep16* first = player->intern(kPropertyNames[0]).getStringRep();
        // The first name stands for the whole set. If the prototype already has "scroll", none of
        // the properties are added, so later fields skip this work.
        if (!prototype->findVariable(first, player->rootCaseRule())) {
            // The index yields both ids: "text" is entry 7, so its getter is 15 and its setter 16,
            // matching kText and kSetText. A name added or moved in the table shifts every id
            // after it.
            for (size_t i = 0; i < std::size(kPropertyNames); ++i) {
                ScriptAtom getter;
                ScriptAtom setter;
                player->makeNativeFunction(104, static_cast<uint32_t>(2 * i + 1), false, &getter);
                player->makeNativeFunction(104, static_cast<uint32_t>(2 * i + 2), false, &setter);
                prototype->addProperty(player->intern(kPropertyNames[i]).getStringRep(), getter, setter, 0);
            }
        }
    }
    // An object whose clip is gone stays as it is.
    if (self->isCleared())
        return;
    self->kind = kKindTextField;
    ScriptObject* listeners = player->newScriptArray(0);
    // The field is the first listener in its own list, stored as the clip reference the call came
    // with.
    listeners->setElement(0, call.thisValue);
    ScriptAtom listenersAtom;
    listenersAtom.initObject(listeners);
    // The list is hidden from enumeration and protected from deletion by script.
    self->setVariableByName("_listeners", listenersAtom, kVarDontEnum | kVarDontDelete);
    player->reportObjectToDebugger(self);
}

void createTextField(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // All six arguments are required: name, depth, x, y, width and height.
    if (call.argc < 6)
        return;
    ScriptAtom name = player->toName(call.args[0]);
    ScriptThread* timeline = thisTimeline(call);
    ClipDisplayNode* node = timeline ? timeline->displayNode() : nullptr;
    if (name.getType() != kTypeName || !node)
        return;
    ClipDepthList* children = node->depthList();
    if (!children || !children->placesTextFields()) {
        player->raiseNotImplemented("MovieClip.createTextField");
        return;
    }
    // The sum is formed in 64 bits so that a large script depth cannot wrap; one that ends above
    // INT32_MAX creates nothing. kGetDepth subtracts the same offset, so script reads back the
    // depth it passed.
    int64_t depth = static_cast<int64_t>(player->toInteger(call.args[1])) + kDepthOffset;
    if (depth > INT32_MAX)
        return;
    // The numbers are read before the field is placed, in the order x, y, width, height.
    int32_t values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = player->toInteger(call.args[2 + i]);
    char* instanceName = name.copyText();
    ScriptThread* made = children->placeTextField(instanceName, static_cast<int32_t>(depth));
    // copyText returned a buffer that is owned here; it is freed after placement, whether or not a
    // field was made.
    grumel::systemFree(instanceName);
    ClipDisplayNode* madeNode = made ? made->displayNode() : nullptr;
    TextFieldEngine* field = madeNode ? madeNode->textField() : nullptr;
    if (!field)
        return;
    auto twips = [](int32_t pixels) {
        // Multiplying in 64 bits and clamping keeps a huge pixel value at the int32_t limit
        // instead of letting it overflow.
        int64_t value = static_cast<int64_t>(pixels) * kTwipsPerPixel;
        return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    };
    // A field made by script starts as "dynamic", since this flag is what the type property reads.
    field->setFlags(field->flags() | TextFieldEngine::kNotEditable);
    // The bounds start at the field's own origin and hold just the size; the position goes into
    // the node's translation below.
    field->setBounds({ 0, twips(values[2]), 0, twips(values[3]) });
    madeNode->setTranslation(ClipDisplayNode::X, twips(values[0]));
    madeNode->setTranslation(ClipDisplayNode::Y, twips(values[1]));
    madeNode->markDirty();
    // Only content from version 8 receives the new field as the result; older content must reach
    // it by name.
    if (player->calcContentVersion() >= 8)
        setClipResult(call, made);
}

void getFontList(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* array = player->newScriptArray(0);
    // When enumeration is not allowed, script still gets an array, just an empty one, so it cannot
    // fail on a missing result.
    if (player->deviceFontEnumerationAllowed()) {
        std::vector<std::string> names;
        if (!player->listDeviceFontNames(&names)) {
            player->raiseNotImplemented("TextField.getFontList");
            return;
        }
        // Counts only the names that are kept, so skipping an empty name or one starting with a
        // dot leaves no hole in the array.
        int32_t index = 0;
        for (const std::string& name : names) {
            if (name.empty() || name[0] == '.')
                continue;
            ScriptAtom text;
            text.initString(player, name.c_str(), 6);
            array->setElement(index++, text);
        }
    }
    ScriptAtom arrayAtom;
    arrayAtom.initObject(array);
    ScriptAtom sortField;
    sortField.initString(player, "fontName", player->calcContentVersion());
    // Case-insensitive: the option bit of sortOn.
    player->operandStack().push(player->newNumberAtom(1));
    // Arguments are pushed last first, so the field name goes on top of the option and sortOn
    // takes it as its first argument.
    player->operandStack().push(sortField);
    player->callMethodForResult(array, player->intern("sortOn"), 2, false);
    // The result is the array itself, whatever sortOn returned.
    call.result = arrayAtom;
}

// The text field engine of the call's this value: a kind-2 object whose node has one.
TextFieldEngine* thisField(NativeCallInfo& call, ClipDisplayNode** nodeOut, ScriptThread** timelineOut)
{
    ScriptThread* timeline = thisTimeline(call);
    ScriptObject* self = thisObject(call);
    // The kind is set by construct, so an object that did not pass through it is refused even if
    // its node has an engine.
    if (!timeline || !self || self->kind != kKindTextField)
        return nullptr;
    ClipDisplayNode* node = timeline->displayNode();
    TextFieldEngine* field = node ? node->textField() : nullptr;
    *nodeOut = node;
    *timelineOut = timeline;
    // May be null when the node has no engine. The two outputs are then already written or still
    // null, so callers must test this value before using them.
    return field;
}

} // namespace

void textFieldNatives(NativeCallInfo& call)
{
    // Must come first: the handlers below read their arguments as primitives.
    prepareArguments(call);
    // Creating a field and listing fonts do not act on an existing field, so they are handled
    // before thisField would turn them away. The constructor is too, because its object does not
    // have the text field kind yet.
    if (call.methodId == kCreateTextField) {
        createTextField(call);
        return;
    }
    if (call.methodId == kGetFontList) {
        getFontList(call);
        return;
    }
    if (call.methodId == kConstructor) {
        if (call.construct)
            construct(call);
        return;
    }
    ClipDisplayNode* node = nullptr;
    ScriptThread* timeline = nullptr;
    TextFieldEngine* field = thisField(call, &node, &timeline);
    if (!field)
        return;
    // A bound variable may have changed since the last call, so its value is pulled in before any
    // getter or edit looks at the text. The methods that change the text write it back with
    // updateVariableFromText.
    if (!field->variableName().empty())
        field->updateFromVariable();
    int64_t id = call.methodId;
    if (id >= kScroll && id <= kSetStyleSheet) {
        // Relies on the id pairing of TextFieldMethod: 15 reads the text and 16 sets it.
        if (id % 2 == 1)
            getProperty(call, *field, *node);
        else
            setProperty(call, *field, *node);
        return;
    }
    switch (id) {
    case kReplaceSel:
        // Ignored while a style sheet is set, like replaceText. The variable is updated last so
        // that it receives the edited text.
        if (call.argc >= 1 && !field->styleSheet()) {
            field->replaceSelection(unitsOf(call.player, call.args[0]));
            field->markChanged();
            field->updateVariableFromText();
        }
        return;
    case kGetTextFormat:
    case kGetNewTextFormat:
        getTextFormat(call, *field);
        return;
    case kSetTextFormat:
    case kSetNewTextFormat:
        setTextFormat(call, *field);
        return;
    case kRemoveTextField:
        removeScriptPlacedClip(call, timeline, "TextField.removeTextField");
        return;
    case kGetDepth:
        // Undoes the offset createTextField added, so a field placed at script depth 5 reports 5.
        call.result.initInt(node->depth() - kDepthOffset, call.player);
        return;
    case kReplaceText:
        replaceText(call, *field);
        // Runs even when replaceText returned early; the text is then unchanged since the variable
        // was last read.
        field->updateVariableFromText();
        return;
    case kFilters:
        getNodeFilters(call, node);
        return;
    case kSetFilters:
        setNodeFilters(call, node);
        return;
    default:
        // Covers 300 to 307, the four rendering settings with their setters. The filter ids 308
        // and 309 lie above this range and have their own cases.
        if (id >= kGridFitType && id <= kSetSharpness)
            textRenderingSetting(call, *field);
        return;
    }
}

} // namespace legacy
