// Class 110: legacy TextFormat objects, each over a TextFormatRecord: the constructor, the getter and
// setter properties with their set-bits, and getTextExtent.
#include "foundation/text/GlimtString16.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/TextFieldEngine.h"
#include "shared/textformat/TextFormatRecord.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace legacy {

namespace {

// These values are used just to pick a case in setProperty and getProperty. Native ids come from a
// row's position in kProperties, so the order of the enum itself carries no meaning.
enum class Property : uint8_t {
    Font, Size, Color, Url, Target, Bold, Italic, Underline, Align, LeftMargin, RightMargin, Indent, Leading,
    BlockIndent, TabStops, Bullet, Display, Kerning, LetterSpacing,
};

// The properties in getter-id order (getter 2i + 1, setter 2i + 2), with their set-bits.
struct PropertyRow {
    const char* name;
    Property property;
    // Tested and changed in record.flags. A row with 0 here has no set-bit, so or-ing it in
    // changes nothing and a test against it is false; display is such a row and is handled apart.
    uint32_t setBit;
};
// The row index fixes the native ids, so moving or inserting a row renumbers the ones after it.
// Kerning, for example, is row 17 and owns getter 35 and setter 36.
const PropertyRow kProperties[] = {
    { "font", Property::Font, TextFormatRecord::kFont },
    { "size", Property::Size, TextFormatRecord::kSize },
    { "color", Property::Color, TextFormatRecord::kColor },
    { "url", Property::Url, TextFormatRecord::kUrl },
    { "target", Property::Target, TextFormatRecord::kTarget },
    { "bold", Property::Bold, TextFormatRecord::kBold },
    { "italic", Property::Italic, TextFormatRecord::kItalic },
    { "underline", Property::Underline, TextFormatRecord::kUnderline },
    { "align", Property::Align, TextFormatRecord::kAlign },
    { "leftMargin", Property::LeftMargin, TextFormatRecord::kLeftMargin },
    { "rightMargin", Property::RightMargin, TextFormatRecord::kRightMargin },
    { "indent", Property::Indent, TextFormatRecord::kIndent },
    { "leading", Property::Leading, TextFormatRecord::kLeading },
    { "blockIndent", Property::BlockIndent, TextFormatRecord::kBlockIndent },
    { "tabStops", Property::TabStops, TextFormatRecord::kTabStops },
    { "bullet", Property::Bullet, TextFormatRecord::kBullet },
    { "display", Property::Display, 0 },
    { "kerning", Property::Kerning, TextFormatRecord::kKerning },
    { "letterSpacing", Property::LetterSpacing, TextFormatRecord::kLetterSpacing },
};
// Has to stay above the property ids. The 19 rows use 1 to 38, and a table of 22 rows would reach
// 44 and collide with it.
constexpr int64_t kGetTextExtent = 43;
// Indexed by record.align, so the order must match the stored values.
const char* const kAlignNames[] = { "left", "right", "center", "justify" };
// Indexed by record.display; the order must match the 0, 1 and 2 that the display setter stores.
const char* const kDisplayNames[] = { "block", "inline", "none" };

// Finalizer installed by makeTextFormat. It ends the record's life with delete, so a record given
// to makeTextFormat must come from new.
void freeRecord(ScriptObject*, void* data)
{
    delete static_cast<TextFormatRecord*>(data);
}

// The kind test has to come before the cast, because native data is an untyped pointer and just
// this kind is known to hold a TextFormatRecord. Callers take nullptr as a sign to leave the call
// without a result.
TextFormatRecord* recordOf(const ScriptAtom& value)
{
    ScriptObject* object = value.getObject();
    if (!object || object->kind != kKindTextFormat)
        return nullptr;
    return static_cast<TextFormatRecord*>(object->nativeData());
}

// A size-like number: an integer below content version 8, the nearest integer from 8.
int32_t sizeValue(CorePlayer* player, const ScriptAtom& value)
{
    if (player->calcContentVersion() < 8)
        return player->toInteger(value);
    double number = player->toNumber(value);
    // The range test keeps lrint's result within int32_t. NaN becomes 0, while infinities and
    // larger magnitudes are left to the player's own integer conversion.
    if (!std::isfinite(number) || std::fabs(number) > 2147483647.0)
        return std::isnan(number) ? 0 : player->toInteger(value);
    // In the default rounding mode lrint takes halves to the even neighbour, so 12.5 gives 12 and
    // 13.5 gives 14.
    return static_cast<int32_t>(std::lrint(number));
}

foundation::StringRep16* textRep(CorePlayer* player, const ScriptAtom& value)
{
    return player->toStringRep(value).rep();
}

void setFont(CorePlayer* player, TextFormatRecord& record, const ScriptAtom& value)
{
    // The string is held in a local so that its buffer stays alive while setFontName reads it.
    foundation::GlimtString16 text = player->toStringRep(value);
    record.setFontName(text.rep()->getBuffer());
}

// Sets no flag itself, and neither do its two callers, so the align set-bit is left to
// setAlignByName.
void setAlign(CorePlayer* player, TextFormatRecord& record, const ScriptAtom& value)
{
    char* text = player->toCString(value);
    record.setAlignByName(text);
    // The buffer from toCString belongs to the caller and is released with systemFree, here and at
    // the other uses in these natives.
    grumel::systemFree(text);
}

void setTabStops(CorePlayer* player, TextFormatRecord& record, const ScriptAtom& value)
{
    // A value that is not an object is ignored: the stops and the set-bit both stay as they were.
    ScriptObject* array = value.getType() == kTypeObject ? value.getObject() : nullptr;
    if (!array)
        return;
    int32_t length = array->getLength();
    if (length < 1) {
        // An empty array must not change whether the property counts as set, so the bit is saved
        // before the call and put back after it.
        uint32_t wasSet = record.flags & TextFormatRecord::kTabStops;
        record.setTabStops(nullptr, 0);
        record.flags = (record.flags & ~TextFormatRecord::kTabStops) | wasSet;
        return;
    }
    // Stops past the last element present are holes, however large a script set the length.
    int32_t count = array->presentLength();
    // The converted stops are collected here first, so the record is not touched until each
    // element has been converted.
    std::vector<int32_t> stops(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom element;
        array->getElement(i, &element);
        stops[static_cast<size_t>(i)] = sizeValue(player, element);
    }
    record.setTabStops(stops.data(), count);
    record.flags |= TextFormatRecord::kTabStops;
}

// Stores one assigned value and marks it as set. The value is a mutable reference because the
// IfObject calls turn an object into a primitive in place, and the conversions after them then
// work on that primitive.
void setProperty(CorePlayer* player, TextFormatRecord& record, const PropertyRow& row, ScriptAtom& value)
{
    bool clearing = value.isUndefinedOrNull();
    // Assigning null or undefined clears just the set-bit. The old value stays in the record but
    // reads back as null, since getProperty looks at the bit first. Align and display go on to
    // their text conversion instead.
    if (clearing && row.property != Property::Align && row.property != Property::Display) {
        record.flags &= ~row.setBit;
        return;
    }
    switch (row.property) {
    case Property::Font:
        player->toStringIfObject(value);
        setFont(player, record, value);
        break;
    case Property::Size:
        player->toNumberIfObject(value);
        record.size = sizeValue(player, value);
        break;
    case Property::Color:
        player->toNumberIfObject(value);
        record.color = static_cast<uint32_t>(player->toInteger(value));
        break;
    case Property::Url:
    case Property::Target:
        player->toStringIfObject(value);
        (row.property == Property::Url ? record.url : record.target) = textRep(player, value);
        break;
    case Property::Bold:
        record.bold = player->toBoolean(value);
        break;
    case Property::Italic:
        record.italic = player->toBoolean(value);
        break;
    case Property::Underline:
        record.underline = player->toBoolean(value);
        break;
    case Property::Bullet:
        record.bullet = player->toBoolean(value);
        break;
    case Property::Kerning:
        record.kerning = player->toBoolean(value);
        break;
    case Property::Align:
        player->toStringIfObject(value);
        setAlign(player, record, value);
        return;
    // Margins are clamped at zero, so assigning -5 stores 0. The indents and leading below keep
    // their sign.
    case Property::LeftMargin:
    case Property::RightMargin:
        player->toNumberIfObject(value);
        (row.property == Property::LeftMargin ? record.leftMargin : record.rightMargin)
            = std::max(sizeValue(player, value), 0);
        break;
    case Property::Indent:
    case Property::Leading:
    case Property::BlockIndent:
        player->toNumberIfObject(value);
        (row.property == Property::Indent ? record.indent
                : row.property == Property::Leading ? record.leading
                                                    : record.blockIndent)
            = sizeValue(player, value);
        break;
    case Property::TabStops:
        // Returns past the shared flag update, because setTabStops decides by itself whether the
        // bit changes.
        setTabStops(player, record, value);
        return;
    case Property::Display: {
        player->toStringIfObject(value);
        char* text = player->toCString(value);
        // The comparison is case-sensitive, and text other than "inline" and "none" falls back to
        // 0, which reads as "block".
        record.display = std::strcmp(text, "inline") == 0 ? 1 : std::strcmp(text, "none") == 0 ? 2 : 0;
        grumel::systemFree(text);
        return;
    }
    case Property::LetterSpacing:
        player->toNumberIfObject(value);
        record.letterSpacing = player->toNumber(value);
        break;
    }
    // Reached by the cases that end in break. Align, tabStops and display return earlier and so
    // skip it.
    record.flags |= row.setBit;
}

void getProperty(NativeCallInfo& call, const TextFormatRecord& record, const PropertyRow& row)
{
    CorePlayer* player = call.player;
    int version = player->calcContentVersion();
    // Must come before the set-bit test: display's bit is 0, so that test would answer null each
    // time. A stored value outside 0 to 2 reads as "block".
    if (row.property == Property::Display) {
        call.result.initString(player, kDisplayNames[record.display >= 0 && record.display < 3 ? record.display : 0], version);
        return;
    }
    // The flag, not the field, decides whether a property has a value. The field may still hold
    // what was there before the property was cleared.
    if (!(record.flags & row.setBit)) {
        call.result.setNull();
        return;
    }
    switch (row.property) {
    case Property::Font:
        call.result.initStringRep(foundation::GlimtString16(record.font));
        return;
    case Property::Url:
        call.result.initStringRep(foundation::GlimtString16(record.url));
        return;
    case Property::Target:
        call.result.initStringRep(foundation::GlimtString16(record.target));
        return;
    case Property::Size:
        call.result.initInt(record.size, player);
        return;
    case Property::Color:
        call.result.initNumber(player, record.color);
        return;
    case Property::Bold:
        call.result.initBoolean(record.bold);
        return;
    case Property::Italic:
        call.result.initBoolean(record.italic);
        return;
    case Property::Underline:
        call.result.initBoolean(record.underline);
        return;
    case Property::Bullet:
        call.result.initBoolean(record.bullet);
        return;
    case Property::Kerning:
        call.result.initBoolean(record.kerning);
        return;
    case Property::Align:
        // A value past the four names leaves the call's result untouched.
        if (record.align < 4)
            call.result.initString(player, kAlignNames[record.align], version);
        return;
    case Property::LeftMargin:
        call.result.initInt(record.leftMargin, player);
        return;
    case Property::RightMargin:
        call.result.initInt(record.rightMargin, player);
        return;
    case Property::Indent:
        call.result.initInt(record.indent, player);
        return;
    case Property::Leading:
        call.result.initInt(record.leading, player);
        return;
    case Property::BlockIndent:
        call.result.initInt(record.blockIndent, player);
        return;
    case Property::TabStops: {
        // Each read builds a new array, so a script that edits the returned array does not change
        // the format until it assigns the array back.
        ScriptObject* array = player->newScriptArray(0);
        for (int32_t i = 0; i < record.tabStopCount; ++i)
            array->setElement(i, player->newNumberAtom(record.tabStops[i]));
        call.result.initObject(array);
        return;
    }
    case Property::LetterSpacing:
        call.result.initNumber(player, record.letterSpacing);
        return;
    // Already answered at the top; the case is here so that the switch covers the whole enum.
    case Property::Display:
        return;
    }
}

// Makes the object a TextFormat over the record: kind 18, the properties on its prototype (once), its
// own getTextExtent, the record as native data with its finalizer.
void makeTextFormat(CorePlayer* player, ScriptObject* self, TextFormatRecord* record)
{
    self->kind = kKindTextFormat;
    // The accessors go on the prototype the object has at this moment, so its class must be
    // applied beforehand. An object without one still gets its record and getTextExtent.
    if (ScriptObject* prototype = self->prototypeField()) {
        bool version8 = player->calcContentVersion() >= 8;
        foundation::StringRep16* first = player->intern(kProperties[0].name).getStringRep();
        // The first property stands for the whole table: if "font" is found on the prototype, no
        // row is added.
        if (!prototype->findVariable(first, player->rootCaseRule())) {
            for (size_t i = 0; i < std::size(kProperties); ++i) {
                // Kerning and letterSpacing are left out below content version 8. The ids are
                // computed from the table index, so skipping rows does not shift the others.
                if (!version8 && (kProperties[i].property == Property::Kerning || kProperties[i].property == Property::LetterSpacing))
                    continue;
                ScriptAtom getter;
                ScriptAtom setter;
                player->makeNativeFunction(110, static_cast<uint32_t>(2 * i + 1), false, &getter);
                player->makeNativeFunction(110, static_cast<uint32_t>(2 * i + 2), false, &setter);
                prototype->addProperty(player->intern(kProperties[i].name).getStringRep(), getter, setter, 0);
            }
        }
    }
    ScriptAtom extent;
    player->makeNativeFunction(110, kGetTextExtent, false, &extent);
    self->setVariableByName("getTextExtent", extent, 0);
    // Ownership passes to the object here; from now on the finalizer frees the record and the
    // caller must not.
    self->setNativeData(record);
    self->setNativeDataFinalizer(freeRecord);
}

// Fills a new record from up to 15 positional arguments and attaches it to the object being
// constructed.
void construct(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    // Just a plain object under construction is accepted. Since makeTextFormat changes the kind,
    // running this again on a finished format does nothing and cannot replace its record.
    if (!call.construct || !self || self->kind != kKindObject || !self->canAttachNativeData())
        return;
    // Object arguments are converted in one pass, in argument order, before the record is created.
    // Font, url, target and align (0, 6, 7, 8) become strings; size, color, the margins, indent,
    // leading and letterSpacing (1, 2, 9 to 13) become numbers. The booleans at 3 to 5 and 14 need
    // no such step.
    for (int32_t i = 0; i < call.argc && i < 15; ++i) {
        if (i == 0 || i == 6 || i == 7 || i == 8)
            player->toStringIfObject(call.args[i]);
        else if (i == 1 || i == 2 || (i >= 9 && i <= 13))
            player->toNumberIfObject(call.args[i]);
    }
    auto* record = new TextFormatRecord(player);
    // A missing, null or undefined argument leaves its set-bit clear. With the arguments (null,
    // 12), font reads back as null and size as 12.
    auto counts = [&](int32_t i) { return i < call.argc && !call.args[i].isUndefinedOrNull(); };
    if (counts(0)) {
        setFont(player, *record, call.args[0]);
        record->flags |= TextFormatRecord::kFont;
    }
    // Uses the plain integer conversion at each content version, without the rounding of sizeValue
    // or the clamping that the margin setters apply.
    auto integer = [&](int32_t i, int32_t* field, uint32_t bit) {
        if (counts(i)) {
            *field = player->toInteger(call.args[i]);
            record->flags |= bit;
        }
    };
    auto boolean = [&](int32_t i, uint8_t* field, uint32_t bit) {
        if (counts(i)) {
            *field = player->toBoolean(call.args[i]);
            record->flags |= bit;
        }
    };
    integer(1, &record->size, TextFormatRecord::kSize);
    if (counts(2)) {
        record->color = static_cast<uint32_t>(player->toInteger(call.args[2]));
        record->flags |= TextFormatRecord::kColor;
    }
    boolean(3, &record->bold, TextFormatRecord::kBold);
    boolean(4, &record->italic, TextFormatRecord::kItalic);
    boolean(5, &record->underline, TextFormatRecord::kUnderline);
    if (counts(6)) {
        record->url = textRep(player, call.args[6]);
        record->flags |= TextFormatRecord::kUrl;
    }
    if (counts(7)) {
        record->target = textRep(player, call.args[7]);
        record->flags |= TextFormatRecord::kTarget;
    }
    if (counts(8))
        setAlign(player, *record, call.args[8]);
    integer(9, &record->leftMargin, TextFormatRecord::kLeftMargin);
    integer(10, &record->rightMargin, TextFormatRecord::kRightMargin);
    integer(11, &record->indent, TextFormatRecord::kIndent);
    integer(12, &record->leading, TextFormatRecord::kLeading);
    // Stored as a floating-point number, so fractions survive, unlike the integer lengths above.
    // Neither this nor kerning depends on the content version here, although their accessors do.
    if (counts(13)) {
        record->letterSpacing = player->toNumber(call.args[13]);
        record->flags |= TextFormatRecord::kLetterSpacing;
    }
    boolean(14, &record->kerning, TextFormatRecord::kKerning);
    makeTextFormat(player, self, record);
    player->reportObjectToDebugger(self);
}

// What getTextExtent measures, in pixels (below content version 7 in the field's twips).
struct TextExtent {
    double width { 0 };
    double height { 0 };
    double ascent { 0 };
    double descent { 0 };
};

// A length of the field along the axis as device pixels: mapped by the field's device matrix when
// it has one, divided by 20; truncated to an integer for content version 7.
double devicePixels(TextFieldEngine& field, int32_t twips, bool vertical, int version)
{
    foundation::MATRIX toDevice;
    // deviceMatrix fills in both directions; just the forward one is used here.
    foundation::MATRIX inverse;
    double length = std::fabs(static_cast<double>(twips));
    if (field.deviceMatrix(&toDevice, &inverse)) {
        // Maps the vector (twips, 0) or (0, twips) and takes its length, so a rotated field still
        // gives a positive length. With A = 2 and B = 0, a width of 400 twips becomes 800 and then
        // 40 pixels; without a matrix it is 20.
        double x = vertical ? toDevice.getC() * twips : toDevice.getA() * twips;
        double y = vertical ? toDevice.getD() * twips : toDevice.getB() * twips;
        length = std::sqrt(x * x + y * y);
    }
    double pixels = length / 20;
    // Truncation comes last, after scaling: 410 unscaled twips are 20.5 pixels, which version 7
    // sees as 20.
    return version < 8 ? std::trunc(pixels) : pixels;
}

// Measures the text in a temporary text field placed under the calling timeline at the topmost
// depth, formatted by the record, and takes the field away again. False when the display list
// places no text fields (reported as not built); a timeline without a display node measures 0.
bool measureText(NativeCallInfo& call, const TextFormatRecord& record, const std::string& text, int32_t width,
    TextExtent* out)
{
    constexpr int32_t kMetricsDepth = 0x7EFFFFF0;
    CorePlayer* player = call.player;
    int version = player->calcContentVersion();
    ClipDisplayNode* node = call.target ? call.target->displayNode() : nullptr;
    ClipDepthList* children = node ? node->depthList() : nullptr;
    // Returning true with the extent still zero lets the caller build a normal result object.
    if (!children)
        return true;
    if (!children->placesTextFields()) {
        player->raiseNotImplemented("TextFormat.getTextExtent");
        return false;
    }
    ScriptThread* made = children->placeTextField("tempMetrics", kMetricsDepth);
    ClipDisplayNode* madeNode = made ? made->displayNode() : nullptr;
    TextFieldEngine* field = madeNode ? madeNode->textField() : nullptr;
    if (field) {
        // Pixels become twips, so a width of 100 gives 2000. The limit of 107374182 is applied
        // before the multiplication, because a larger width times 20 would overflow int32_t.
        // Without a positive width the box is a nominal 20 twips and word wrap is not switched on.
        field->setBounds({ 0, width > 0 ? std::min(width, 0x7FFFFFFF / 20) * 20 : 20, 0, 2000 });
        // The default format has to be in place before defaultFormatMetrics is asked for ascent
        // and descent below. The record is applied a second time after setText, over the full
        // length of the text.
        field->applyDefaultFormat(record);
        if (width > 0)
            field->setFlags(field->flags() | TextFieldEngine::kWordWrap);
        field->setText(text, false);
        field->applyFormat(record, 0, field->textLength());
        int32_t ascent = 0;
        int32_t descent = 0;
        field->defaultFormatMetrics(&ascent, &descent);
        // Ascent and descent are not copied for these versions; getTextExtent does not publish
        // them there either.
        if (version < 7) {
            // Older content reads the engine's twips as they are.
            out->width = field->textWidth();
            out->height = field->textHeight();
        } else {
            out->width = devicePixels(*field, field->textWidth(), false, version);
            out->height = devicePixels(*field, field->textHeight(), true, version);
            out->ascent = devicePixels(*field, ascent, true, version);
            out->descent = devicePixels(*field, descent, true, version);
        }
    }
    // Stands outside the field test, so a placed child is removed even if it turned out to have no
    // text field. The measurements must be read before this point.
    if (made)
        children->removeChild(made);
    return true;
}

// Converts the arguments, measures the text against the record and returns the numbers as
// properties of a new plain object.
void getTextExtent(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    TextFormatRecord* record = recordOf(call.thisValue);
    // Without text or a TextFormat as this, the call ends with its result left as it was.
    if (call.argc < 1 || call.args[0].isUndefinedOrNull() || !record)
        return;
    player->toStringIfObject(call.args[0]);
    if (call.argc >= 2)
        player->toNumberIfObject(call.args[1]);
    int32_t width = call.argc >= 2 ? player->toInteger(call.args[1]) : 0;
    int version = player->calcContentVersion();
    TextExtent extent;
    char* raw = player->toCString(call.args[0]);
    // Copying the text and freeing the buffer at once means the early return below has nothing to
    // release.
    std::string text = raw ? raw : "";
    grumel::systemFree(raw);
    // Empty text skips the temporary field and still produces an object, with zero sizes. A false
    // from measureText ends the call without a result object.
    if (!text.empty() && !measureText(call, *record, text, width, &extent))
        return;
    ScriptObject* result = player->newScriptObject(0);
    auto set = [&](const char* name, double value) {
        // Content up to version 7 gets whole numbers; later versions keep the fraction.
        result->setVariableByName(name, player->newNumberAtom(version <= 7 ? std::trunc(value) : value), 0);
    };
    set("width", extent.width);
    set("height", extent.height);
    // A width given by the script is reported as the field width; otherwise it is the measured
    // width plus 4. Text 50 wide gives 54 with no width argument and 100 with a width of 100. A
    // measured size of zero stays zero and gets no addition.
    if (version >= 7) {
        set("textFieldWidth", extent.width == 0 ? 0 : width != 0 ? width : extent.width + 4);
        set("textFieldHeight", extent.height == 0 ? 0 : extent.height + 4);
        set("ascent", extent.ascent);
        set("descent", extent.descent);
    }
    call.result.initObject(result);
}

} // namespace

// Wraps a record in a script object for native callers and takes ownership of it, so the record
// must have been made with new. The class is applied first because makeTextFormat installs the
// accessors on whatever prototype the object then has.
ScriptObject* newTextFormatObject(CorePlayer* player, TextFormatRecord* record)
{
    ScriptObject* object = player->newScriptObject(0);
    player->applyGlobalClassByName(object, "TextFormat", false);
    makeTextFormat(player, object, record);
    player->reportObjectToDebugger(object);
    return object;
}

// Entry point for the class's native ids: 0 constructs, 43 measures, and 1 to 38 are the property
// accessors.
void textFormatNatives(NativeCallInfo& call)
{
    if (call.methodId == 0) {
        construct(call);
        return;
    }
    if (call.methodId == kGetTextExtent) {
        getTextExtent(call);
        return;
    }
    TextFormatRecord* record = recordOf(call.thisValue);
    // The bounds test protects the table lookup below; ids outside 1 to 38 are ignored, as is a
    // this value that is not a TextFormat.
    if (!record || call.methodId < 1 || call.methodId > 2 * static_cast<int64_t>(std::size(kProperties)))
        return;
    // Both ids of a pair land on the same row: 35 and 36 give (34 / 2) and (35 / 2), both 17,
    // which is kerning. The odd id is the getter.
    const PropertyRow& row = kProperties[(call.methodId - 1) / 2];
    if (call.methodId % 2 == 1) {
        getProperty(call, *record, row);
        return;
    }
    // A setter called without an argument changes nothing, which differs from passing undefined,
    // since that clears most properties.
    if (call.argc >= 1)
        setProperty(call.player, *record, row, call.args[0]);
}

} // namespace legacy
