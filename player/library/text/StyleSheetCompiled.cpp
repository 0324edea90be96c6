// The compiled methods of StyleSheet over the CSS parsers of the text interface
// (api/text/classic/CssParser.h): the CSS objects a sheet was given (getStyle, styleNames),
// the TextFormats made of them (transform, kept in _styles), and TextField.styleSheet.

#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "api/text/classic/CssParser.h"
#include "movie/display/EditTextField.h"
#include "player/library/LibrarySupport.h"
#include "player/library/text/TextSupport.h"
#include "text/fields/TextEncoding.h"
#include "vm/core/ErrorCodes.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace pondrak::playerlib {

using player::StyleSheetClass;
using player::StyleSheetObject;
using player::TextFormatObject;
using textfields::TextFormatRecord;

namespace {

// The CSS properties a style turns into format properties, in the order they are read.
enum class CssProperty {
    Color,
    Display,
    FontFamily,
    FontSize,
    FontStyle,
    FontWeight,
    Kerning,
    Leading,
    LetterSpacing,
    MarginLeft,
    MarginRight,
    TextAlign,
    TextDecoration,
    TextIndent,
    Count,
};

constexpr const char* kCssPropertyNames[] = { "color", "display", "fontFamily", "fontSize", "fontStyle",
    "fontWeight", "kerning", "leading", "letterSpacing", "marginLeft", "marginRight", "textAlign", "textDecoration",
    "textIndent" };
static_assert(std::size(kCssPropertyNames) == size_t(CssProperty::Count));

constexpr const char* kCssAlignNames[] = { "left", "right", "center", "justify" };

std::string lowerCssName(std::string text)
{
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

Atom nameAtom(MethodEnv* env, const std::string& name)
{
    return env->toplevel()->core()->internStringUTF8(reinterpret_cast<const uint8_t*>(name.data()),
        static_cast<int32_t>(name.size()))->toAtom();
}

// A new plain object with the dynamic properties of the given one.
ScriptObject* copyObject(ScriptObject* source, MethodEnv* env)
{
    ScriptObject* copy = newPlainObject(env);
    for (int32_t index = source->nextNameIndex(0); index > 0; index = source->nextNameIndex(index))
        copy->setAtomProperty(source->nextName(index), source->nextValue(index));
    return copy;
}

// The number a CSS value starts with ("12px" is 12); NaN when it starts with none.
double cssNumber(const std::string& text)
{
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? std::nan("") : value;
}

void setNumber(TextFormatRecord& record, uint32_t bit, int32_t TextFormatRecord::*field, double value)
{
    if (std::isnan(value))
        return;
    record.*field = AvmCore::doubleToInt32(std::nearbyint(value));
    record.setBit(bit, true);
}

void setSwitch(TextFormatRecord& record, uint32_t bit, uint8_t TextFormatRecord::*field, const std::string& value,
    const char* on, const char* off)
{
    std::string lower = lowerCssName(value);
    if (lower != on && lower != off)
        return;
    record.*field = lower == on ? 1 : 0;
    record.setBit(bit, true);
}

// The format of a style from the texts of its CSS properties (empty where a property is absent).
void applyCssProperties(TextFormatRecord& record, const std::string (&values)[size_t(CssProperty::Count)])
{
    // Values keep the white space around them as written; keywords and numbers are read without it.
    std::string trimmed[size_t(CssProperty::Count)];
    for (size_t i = 0; i < size_t(CssProperty::Count); ++i) {
        size_t first = values[i].find_first_not_of(" \t\r\n");
        size_t last = values[i].find_last_not_of(" \t\r\n");
        trimmed[i] = first == std::string::npos ? std::string() : values[i].substr(first, last - first + 1);
    }
    auto value = [&trimmed](CssProperty property) -> const std::string& { return trimmed[size_t(property)]; };
    auto present = [&trimmed](CssProperty property) { return !trimmed[size_t(property)].empty(); };
    if (present(CssProperty::Color)) {
        record.color = apitext::parseCSSColor(value(CssProperty::Color));
        record.setBit(TextFormatRecord::kColor, true);
    }
    if (present(CssProperty::Display)) {
        std::string display = lowerCssName(value(CssProperty::Display));
        record.display = display == "inline" ? TextFormatRecord::DisplayInline
            : display == "none"              ? TextFormatRecord::DisplayNone
                                             : TextFormatRecord::DisplayBlock;
    }
    if (present(CssProperty::FontFamily)) {
        if (std::optional<std::string> names = apitext::parseCSSFontFamily(value(CssProperty::FontFamily))) {
            std::u16string units = textfields::utf8ToUnitsLenient(names->c_str());
            record.setFont(units.data(), units.size());
        }
    }
    setNumber(record, TextFormatRecord::kSize, &TextFormatRecord::size, cssNumber(value(CssProperty::FontSize)));
    setSwitch(record, TextFormatRecord::kItalic, &TextFormatRecord::italic, value(CssProperty::FontStyle), "italic", "normal");
    setSwitch(record, TextFormatRecord::kBold, &TextFormatRecord::bold, value(CssProperty::FontWeight), "bold", "normal");
    setSwitch(record, TextFormatRecord::kKerning, &TextFormatRecord::kerning, value(CssProperty::Kerning), "true", "false");
    setNumber(record, TextFormatRecord::kLeading, &TextFormatRecord::leading, cssNumber(value(CssProperty::Leading)));
    double spacing = cssNumber(value(CssProperty::LetterSpacing));
    if (!std::isnan(spacing)) {
        record.letterSpacing = spacing;
        record.setBit(TextFormatRecord::kLetterSpacing, true);
    }
    setNumber(record, TextFormatRecord::kLeftMargin, &TextFormatRecord::leftMargin, cssNumber(value(CssProperty::MarginLeft)));
    setNumber(record, TextFormatRecord::kRightMargin, &TextFormatRecord::rightMargin, cssNumber(value(CssProperty::MarginRight)));
    if (present(CssProperty::TextAlign)) {
        std::string align = lowerCssName(value(CssProperty::TextAlign));
        for (int i = 0; i < 4; ++i) {
            if (align == kCssAlignNames[i]) {
                record.align = i;
                record.setBit(TextFormatRecord::kAlign, true);
            }
        }
    }
    setSwitch(record, TextFormatRecord::kUnderline, &TextFormatRecord::underline, value(CssProperty::TextDecoration),
        "underline", "none");
    setNumber(record, TextFormatRecord::kIndent, &TextFormatRecord::indent, cssNumber(value(CssProperty::TextIndent)));
}

// A TextFormat of the style object's CSS properties.
TextFormatObject* formatOfStyle(ScriptObject* style, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // The properties are read and turned into strings first: either may run script code that
    // throws, and nothing with a destructor may be alive then.
    String* texts[size_t(CssProperty::Count)] = {};
    for (size_t i = 0; i < size_t(CssProperty::Count); ++i) {
        Atom value = style->getAtomProperty(core->internStringLatin1(kCssPropertyNames[i])->toAtom());
        texts[i] = isNullOrUndefined(value) ? nullptr : core->atomToString(value);
    }
    TextFormatObject* format = newTextFormat(env);
    std::string values[size_t(CssProperty::Count)];
    for (size_t i = 0; i < size_t(CssProperty::Count); ++i)
        values[i] = texts[i] ? utf8Of(texts[i]) : std::string();
    applyCssProperties(format->record(), values);
    return format;
}

// The sheet's tables, made on first use.
ScriptObject* cssObjectsOf(StyleSheetObject* sheet, MethodEnv* env)
{
    if (!sheet->cssObjects())
        sheet->setCssObjects(newPlainObject(env));
    return sheet->cssObjects();
}

ScriptObject* stylesOf(StyleSheetObject* sheet, MethodEnv* env)
{
    if (!sheet->styles())
        sheet->setStyles(newPlainObject(env));
    return sheet->styles();
}

// Stores (or, for null, removes) one style without telling the fields.
void storeStyle(StyleSheetObject* sheet, String* name, ScriptObject* style, MethodEnv* env)
{
    Atom key = nameAtom(env, lowerCssName(utf8Of(name)));
    if (!style) {
        cssObjectsOf(sheet, env)->deleteAtomProperty(key);
        stylesOf(sheet, env)->deleteAtomProperty(key);
        return;
    }
    ScriptObject* copy = copyObject(style, env);
    cssObjectsOf(sheet, env)->setAtomProperty(key, copy->toAtom());
    stylesOf(sheet, env)->setAtomProperty(key, formatOfStyle(copy, env)->toAtom());
}

// The parsed CSS as a script object: selectors to objects of their declarations.
ScriptObject* cssTableObject(const apitext::CssTable& table, MethodEnv* env)
{
    ScriptObject* result = newPlainObject(env);
    for (const auto& [selector, declarations] : table) {
        ScriptObject* style = newPlainObject(env);
        for (const auto& [property, value] : declarations)
            style->setAtomProperty(nameAtom(env, property), utf8String(env, value)->toAtom());
        result->setAtomProperty(nameAtom(env, selector), style->toAtom());
    }
    return result;
}

movie::EditTextField* styledFieldOf(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    return node ? node->editText() : nullptr;
}

} // namespace

void makeStyleSheetClass(ClassMaker& maker)
{
    maker.make(classIndex_glimt_text_StyleSheet, maker.made(classIndex_glimt_events_EventDispatcher),
        api::display::ApiClass::StyleSheet);
}

Atom glimt_text_StyleSheet_iinit(StyleSheetObject* receiver, MethodEnv* env)
{
    cssObjectsOf(receiver, env);
    stylesOf(receiver, env);
    return undefinedAtom;
}

ArrayObject* glimt_text_StyleSheet_get_styleNames(StyleSheetObject* receiver, MethodEnv* env)
{
    ScriptObject* css = cssObjectsOf(receiver, env);
    ArrayObject* names = newScriptArray(env);
    uint32_t count = 0;
    for (int32_t index = css->nextNameIndex(0); index > 0; index = css->nextNameIndex(index))
        names->setUintProperty(count++, css->nextName(index));
    return names;
}

Atom glimt_text_StyleSheet_getStyle(StyleSheetObject* receiver, String* styleName, MethodEnv* env)
{
    if (!styleName)
        env->toplevel()->throwNullArgumentError("styleName");
    Atom key = nameAtom(env, lowerCssName(utf8Of(styleName)));
    Atom style = cssObjectsOf(receiver, env)->getAtomProperty(key);
    ScriptObject* object = api::display::objectOfAtom(style);
    return object ? copyObject(object, env)->toAtom() : nullObjectAtom;
}

Atom glimt_text_StyleSheet_setStyle(StyleSheetObject* receiver, String* styleName, Atom styleObject, MethodEnv* env)
{
    if (!styleName)
        env->toplevel()->throwNullArgumentError("styleName");
    storeStyle(receiver, styleName, api::display::objectOfAtom(styleObject), env);
    receiver->refreshUsers();
    return undefinedAtom;
}

Atom glimt_text_StyleSheet_clear(StyleSheetObject* receiver, MethodEnv* env)
{
    receiver->setCssObjects(newPlainObject(env));
    receiver->setStyles(newPlainObject(env));
    receiver->refreshUsers();
    return undefinedAtom;
}

TextFormatObject* glimt_text_StyleSheet_transform(StyleSheetObject*, Atom formatObject, MethodEnv* env)
{
    ScriptObject* style = api::display::objectOfAtom(formatObject);
    return style ? formatOfStyle(style, env) : nullptr;
}

Atom glimt_text_StyleSheet_parseCSS(StyleSheetObject* receiver, String* CSSText, MethodEnv* env)
{
    if (!CSSText)
        return undefinedAtom;
    ScriptObject* parsed = nullptr;
    {
        std::optional<apitext::CssTable> table = apitext::parseCSS(utf8Of(CSSText));
        if (!table)
            return undefinedAtom;
        parsed = cssTableObject(*table, env);
    }
    for (int32_t index = parsed->nextNameIndex(0); index > 0; index = parsed->nextNameIndex(index)) {
        String* name = env->toplevel()->core()->atomToString(parsed->nextName(index));
        storeStyle(receiver, name, api::display::objectOfAtom(parsed->nextValue(index)), env);
    }
    receiver->refreshUsers();
    return undefinedAtom;
}

Atom glimt_text_StyleSheet_get_styles(StyleSheetObject* receiver, MethodEnv*)
{
    return receiver->styles() ? receiver->styles()->toAtom() : nullObjectAtom;
}

Atom glimt_text_StyleSheet_set_styles(StyleSheetObject* receiver, Atom value, MethodEnv* env)
{
    ScriptObject* table = api::display::objectOfAtom(value);
    if (!table)
        env->toplevel()->throwArgumentError(kIncorrectParameterTypeError, env->toplevel()->core()->intToString(0),
            env->toplevel()->core()->internConstantStringLatin1("Object"));
    receiver->setStyles(table);
    return undefinedAtom;
}

Atom glimt_text_StyleSheet_parseCSSInternal(StyleSheetObject*, String* cssText, MethodEnv* env)
{
    if (!cssText)
        return nullObjectAtom;
    std::optional<apitext::CssTable> table = apitext::parseCSS(utf8Of(cssText));
    return table ? cssTableObject(*table, env)->toAtom() : nullObjectAtom;
}

String* glimt_text_StyleSheet_parseCSSFontFamily(StyleSheetObject*, String* fontFamily, MethodEnv* env)
{
    if (!fontFamily)
        return nullptr;
    std::optional<std::string> names = apitext::parseCSSFontFamily(utf8Of(fontFamily));
    return names ? utf8String(env, *names) : nullptr;
}

uint32_t glimt_text_StyleSheet_parseColor(StyleSheetObject*, String* color, MethodEnv*)
{
    return color ? apitext::parseCSSColor(utf8Of(color)) : 0;
}

StyleSheetObject* glimt_text_TextField_get_styleSheet(ScriptObject* receiver, MethodEnv* env)
{
    movie::EditTextField* text = styledFieldOf(receiver, env);
    auto* holder = text ? static_cast<player::StyleSheetImpl*>(text->styleSheet()) : nullptr;
    return holder ? holder->sheet() : nullptr;
}

Atom glimt_text_TextField_set_styleSheet(ScriptObject* receiver, StyleSheetObject* value, MethodEnv* env)
{
    movie::EditTextField* text = styledFieldOf(receiver, env);
    if (!text)
        return undefinedAtom;
    text->setStyleSheet(value ? std::make_unique<player::StyleSheetImpl>(value, *text) : nullptr);
    return undefinedAtom;
}

} // namespace pondrak::playerlib
