#include "movie/display/LegacyTextFieldEngine.h"

#include "foundation/text/GlimtString16.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "shared/textformat/TextFormatRecord.h"
#include "movie/display/EditTextField.h"
#include "text/fields/Formats.h"
#include "text/fields/RichEdit.h"
#include "text/fields/TextEncoding.h"
#include "text/fields/TextFormatRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace movie {

// The style sheet of a field formatted by a legacy StyleSheet object: the object is held counted
// while the field uses it, and its styles are the TextFormat objects of its own "_styles" member.
class LegacyStyleSheet final : public textfields::StyleSheetStyles {
public:
    explicit LegacyStyleSheet(legacy::ScriptObject* sheet, bool allowsLargeText)
        : m_allowsLargeText(allowsLargeText)
    {
        legacy::ScriptAtom atom;
        atom.initObject(sheet);
        m_sheet.set(atom);
    }

    legacy::ScriptObject* object() const { return m_sheet.getObject(); }
    void release() { m_sheet.set(legacy::ScriptAtom()); }

    int applyStyle(const std::string& key, textfields::ECharFormat& character, textfields::EParaFormat& paragraph,
        int contentVersion) override
    {
        const legacy::TextFormatRecord* style = find(key);
        if (!style)
            return -1;
        textfields::TextFormatRecord record;
        LegacyTextFieldEngine::toFieldRecord(*style, record);
        record.applyToCharFormat(character, contentVersion, m_allowsLargeText);
        record.applyToParaFormat(paragraph);
        return record.display == textfields::TextFormatRecord::DisplayUnknown ? textfields::TextFormatRecord::DisplayBlock
                                                                             : record.display;
    }

private:
    // The record of the named style: the sheet's own "_styles" object (no prototype walk) must hold a
    // TextFormat object under the name.
    const legacy::TextFormatRecord* find(const std::string& key) const
    {
        legacy::ScriptObject* sheet = m_sheet.getObject();
        if (!sheet || sheet->kind != legacy::kKindStyleSheet)
            return nullptr;
        legacy::ScriptVariable* styles = sheet->findVariableByName("_styles");
        legacy::ScriptObject* table = styles ? styles->value.getObject() : nullptr;
        legacy::ScriptVariable* entry = table ? table->findVariableByName(key.c_str()) : nullptr;
        legacy::ScriptObject* format = entry ? entry->value.getObject() : nullptr;
        if (!format || format->kind != legacy::kKindTextFormat)
            return nullptr;
        return static_cast<const legacy::TextFormatRecord*>(format->nativeData());
    }

    legacy::RCScriptAtom m_sheet;
    bool m_allowsLargeText;
};

namespace {

std::u16string unitsOf(foundation::StringRep16* rep)
{
    if (!rep)
        return {};
    const uint16_t* units = rep->getBuffer();
    return std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(rep->length()));
}

foundation::StringRep16* repOf(foundation::String16Host* player, const std::u16string& units)
{
    return foundation::GlimtString16::GlimtString16FromUTF16N(player, reinterpret_cast<const uint16_t*>(units.data()),
        static_cast<uint32_t>(units.size()), 8)
        .rep();
}

int32_t saturated(double value)
{
    if (!(value < 2147483647.0))
        return std::isnan(value) ? 0 : std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// The settings the legacy engine's format records and the text fields' keep alike, copied
// either way.
template <typename From, typename To> void copySharedSettings(const From& from, To& to)
{
    to.size = from.size;
    to.color = from.color;
    to.bold = from.bold;
    to.italic = from.italic;
    to.underline = from.underline;
    to.leftMargin = from.leftMargin;
    to.rightMargin = from.rightMargin;
    to.indent = from.indent;
    to.blockIndent = from.blockIndent;
    to.leading = from.leading;
    to.bullet = from.bullet;
    to.display = from.display;
    to.kerning = from.kerning;
    to.letterSpacing = from.letterSpacing;
}

} // namespace

LegacyTextFieldEngine::LegacyTextFieldEngine(EditTextField& text, legacy::CorePlayer* engine,
    legacy::ScriptThread* timeline)
    : m_text(text)
    , m_engine(engine)
    , m_timeline(timeline)
    , m_variable(text.field().variableName())
    , m_firstSyncPending(!m_variable.empty())
{
}

LegacyTextFieldEngine::~LegacyTextFieldEngine() = default;

void LegacyTextFieldEngine::releaseStyleSheet()
{
    if (m_styleSheet && m_text.styleSheet() == m_styleSheet)
        m_styleSheet->release();
}

void LegacyTextFieldEngine::toFieldRecord(const legacy::TextFormatRecord& from, textfields::TextFormatRecord& to)
{
    to.flags = from.flags;
    to.font = unitsOf(from.font);
    to.url = unitsOf(from.url);
    to.target = unitsOf(from.target);
    to.tabStops.assign(from.tabStops, from.tabStops + std::max(from.tabStopCount, 0));
    copySharedSettings(from, to);
    to.align = static_cast<int32_t>(from.align);
}

void LegacyTextFieldEngine::toLegacyRecord(const textfields::TextFormatRecord& from, legacy::TextFormatRecord& to)
{
    to.font = repOf(to.player, from.font);
    to.url = repOf(to.player, from.url);
    to.target = repOf(to.player, from.target);
    to.setTabStops(from.tabStops.data(), static_cast<int32_t>(from.tabStops.size()));
    to.flags = from.flags;
    copySharedSettings(from, to);
    to.align = static_cast<uint32_t>(std::max(from.align, 0));
}

int LegacyTextFieldEngine::contentVersion() const
{
    return m_text.contentVersion();
}

uint32_t LegacyTextFieldEngine::flags() const
{
    return m_text.field().flags();
}

void LegacyTextFieldEngine::setFlags(uint32_t flags)
{
    textfields::RichEdit& field = m_text.field();
    uint32_t changed = field.flags() ^ flags;
    if (changed & textfields::kUseOutlines)
        field.setUsesEmbeddedFonts(flags & textfields::kUseOutlines);
    field.setFlags(flags);
    if (changed & (textfields::kWordWrap | textfields::kMultiline))
        relayout();
}

void LegacyTextFieldEngine::relayout()
{
    m_text.field().invalidateMetrics();
    m_text.field().wrapLines(0, 0);
}

int32_t LegacyTextFieldEngine::textLength() const
{
    return static_cast<int32_t>(std::min<int64_t>(m_text.field().textLength(), std::numeric_limits<int32_t>::max()));
}

std::u16string LegacyTextFieldEngine::text() const
{
    textfields::RichEdit& field = m_text.field();
    return field.getTextRange(0, field.textLength(), 13);
}

std::string LegacyTextFieldEngine::htmlText()
{
    return m_text.field().getHTMLText();
}

void LegacyTextFieldEngine::setText(const std::string& text, bool html)
{
    m_text.field().setText(text, html);
}

void LegacyTextFieldEngine::replaceSelection(const std::u16string& units)
{
    m_text.field().insertText(reinterpret_cast<const uint16_t*>(units.data()), static_cast<int32_t>(units.size()));
}

void LegacyTextFieldEngine::selection(int32_t* anchor, int32_t* caret) const
{
    *anchor = static_cast<int32_t>(m_text.field().selectionAnchor());
    *caret = static_cast<int32_t>(m_text.field().caret());
}

void LegacyTextFieldEngine::setSelection(int32_t anchor, int32_t caret)
{
    m_text.field().setSelection(anchor, caret);
}

int32_t LegacyTextFieldEngine::scrollLine()
{
    return m_text.field().scrollV();
}

void LegacyTextFieldEngine::setScrollLine(int32_t line)
{
    m_text.field().setScrollV(line);
}

int32_t LegacyTextFieldEngine::maxScrollLine()
{
    return m_text.field().getMaxScrollV();
}

int32_t LegacyTextFieldEngine::visibleLineCount()
{
    return m_text.field().getBottomScrollV();
}

int32_t LegacyTextFieldEngine::hscroll()
{
    return unitsToTwips(m_text.field().scrollH());
}

void LegacyTextFieldEngine::setHScroll(int32_t value)
{
    textfields::RichEdit& field = m_text.field();
    field.updateDeviceMatrix();
    field.setScrollH(field.twipsToDevice(value, false));
}

int32_t LegacyTextFieldEngine::maxHScroll()
{
    return unitsToTwips(m_text.field().getMaxScrollH());
}

int32_t LegacyTextFieldEngine::unitsToTwips(int32_t units)
{
    textfields::RichEdit& field = m_text.field();
    field.updateDeviceMatrix();
    return saturated(std::lround(field.textToPixels(units) * 20));
}

int32_t LegacyTextFieldEngine::textWidth()
{
    return unitsToTwips(m_text.field().getTextWidth());
}

int32_t LegacyTextFieldEngine::textHeight()
{
    return unitsToTwips(m_text.field().getTextHeight());
}

bool LegacyTextFieldEngine::deviceMatrix(foundation::MATRIX* toDevice, foundation::MATRIX* inverse)
{
    // The field's transform ends in device pixels; the natives measure in twips of the device.
    constexpr double kTwipsPerPixel = 20;
    textfields::RichEdit& field = m_text.field();
    field.updateDeviceMatrix();
    if (!field.isDeviceMatrixInvertible())
        return false;
    const foundation::MATRIX& m = field.textToDevice();
    const foundation::MATRIX& back = field.deviceToText();
    if (toDevice) {
        *toDevice = m;
        toDevice->convertToFloat();
        toDevice->setComponents(m.tx * kTwipsPerPixel, m.ty * kTwipsPerPixel, m.getA() * kTwipsPerPixel,
            m.getB() * kTwipsPerPixel, m.getC() * kTwipsPerPixel, m.getD() * kTwipsPerPixel);
    }
    if (inverse) {
        *inverse = back;
        inverse->convertToFloat();
        inverse->setComponents(back.tx, back.ty, back.getA() / kTwipsPerPixel, back.getB() / kTwipsPerPixel,
            back.getC() / kTwipsPerPixel, back.getD() / kTwipsPerPixel);
    }
    return true;
}

uint32_t LegacyTextFieldEngine::borderColor() const
{
    return m_text.field().borderColor();
}

void LegacyTextFieldEngine::setBorderColor(uint32_t color)
{
    m_text.field().setBorderColor(color);
}

uint32_t LegacyTextFieldEngine::backgroundColor() const
{
    return m_text.field().backgroundColor();
}

void LegacyTextFieldEngine::setBackgroundColor(uint32_t color)
{
    m_text.field().setBackgroundColor(color);
}

uint32_t LegacyTextFieldEngine::textColor() const
{
    return m_text.field().textColor();
}

void LegacyTextFieldEngine::setTextColor(uint32_t color)
{
    m_text.field().setTextColor(color);
}

int LegacyTextFieldEngine::autoSize() const
{
    return static_cast<int>(m_text.field().autoSize());
}

void LegacyTextFieldEngine::setAutoSize(int mode)
{
    m_text.field().setAutoSize(static_cast<textfields::AutoSize>(std::clamp(mode, 0, 3)));
}

std::string LegacyTextFieldEngine::variableName() const
{
    return m_variable;
}

void LegacyTextFieldEngine::setVariableName(const std::string& name)
{
    // A new name binds anew: the field takes the new variable's value at once.
    m_variable = name;
    m_firstSyncPending = !name.empty();
    m_lastSynced.clear();
    updateFromVariable();
}

legacy::ScriptAtom LegacyTextFieldEngine::variableNameAtom()
{
    legacy::ScriptAtom name;
    name.initString(m_engine, m_variable.c_str(), contentVersion());
    return name;
}

bool LegacyTextFieldEngine::readVariable(std::string* text)
{
    legacy::ScriptObject* start = m_engine->timelineObject(m_timeline);
    legacy::ScriptAtom value;
    if (!start || !m_engine->getVariableByPath(start, variableNameAtom(), &value) || value.getType() == legacy::kTypeUndefined)
        return false;
    char* raw = m_engine->toCString(value);
    *text = raw ? raw : "";
    grumel::systemFree(raw);
    return true;
}

void LegacyTextFieldEngine::writeVariable(const std::string& text)
{
    legacy::ScriptObject* start = m_engine->timelineObject(m_timeline);
    if (!start)
        return;
    legacy::ScriptAtom value;
    value.initString(m_engine, text.c_str(), contentVersion());
    m_lastSynced = text;
    m_textAtSync = text;
    m_engine->setVariableByPath(start, variableNameAtom(), value);
}

std::string LegacyTextFieldEngine::variableText()
{
    return (flags() & kHtml) ? htmlText() : plainText();
}

std::string LegacyTextFieldEngine::plainText() const
{
    std::u16string units = text();
    return textfields::unitsToUTF8(reinterpret_cast<const uint16_t*>(units.data()), units.size());
}

void LegacyTextFieldEngine::updateFromVariable()
{
    if (m_syncBusy || m_variable.empty() || !bindsVariables())
        return;
    m_syncBusy = true;
    bool first = std::exchange(m_firstSyncPending, false);
    bool html = (flags() & kHtml) != 0;
    std::string value;
    if (readVariable(&value)) {
        // The first update takes the value; later ones take it only when it changed since. Else
        // text typed into the field since the last update goes to the variable.
        if (first || value != m_lastSynced) {
            m_lastSynced = value;
            setText(value, html);
            markChanged();
            m_textAtSync = variableText();
        } else if (m_text.field().isEditable()) {
            if (std::string typed = variableText(); typed != m_textAtSync)
                writeVariable(typed);
        }
    } else if (first) {
        // A variable without a value takes the field's text.
        writeVariable(variableText());
    }
    m_syncBusy = false;
}

void LegacyTextFieldEngine::updateVariableFromText()
{
    if (m_syncBusy || m_variable.empty() || !bindsVariables())
        return;
    m_syncBusy = true;
    writeVariable(variableText());
    m_syncBusy = false;
}

int32_t LegacyTextFieldEngine::maxChars() const
{
    return m_text.field().maxChars();
}

void LegacyTextFieldEngine::setMaxChars(int32_t count)
{
    m_text.field().setMaxChars(std::max(count, 0));
}

bool LegacyTextFieldEngine::restrictText(std::string* text) const
{
    const std::string* restriction = m_text.field().getRestrict();
    if (!restriction)
        return false;
    *text = *restriction;
    return true;
}

void LegacyTextFieldEngine::setRestrict(const std::string* text)
{
    m_text.field().setRestrict(text);
}

bool LegacyTextFieldEngine::condenseWhite() const
{
    return m_text.field().condenseWhite();
}

void LegacyTextFieldEngine::setCondenseWhite(bool on)
{
    m_text.field().setCondenseWhite(on);
}

legacy::ScriptObject* LegacyTextFieldEngine::styleSheet() const
{
    if (!m_styleSheet || m_text.styleSheet() != m_styleSheet)
        return nullptr;
    return m_styleSheet->object();
}

void LegacyTextFieldEngine::setStyleSheet(legacy::ScriptObject* sheet)
{
    if (sheet == styleSheet())
        return;
    std::unique_ptr<LegacyStyleSheet> styles;
    if (sheet)
        styles = std::make_unique<LegacyStyleSheet>(sheet, m_text.allowsLargeText());
    m_styleSheet = styles.get();
    m_text.setStyleSheet(std::move(styles));
}

void LegacyTextFieldEngine::reapplyStyleSheet()
{
    m_text.field().reapplyStyleSheet();
}

void LegacyTextFieldEngine::gatherFormat(legacy::TextFormatRecord& record, int32_t begin, int32_t end)
{
    textfields::TextFormatRecord gathered;
    gathered.fillFromRange(m_text.field(), begin, end);
    toLegacyRecord(gathered, record);
}

void LegacyTextFieldEngine::readDefaultFormat(legacy::TextFormatRecord& record)
{
    textfields::TextFormatRecord gathered;
    gathered.fillFromDefault(m_text.field());
    toLegacyRecord(gathered, record);
}

void LegacyTextFieldEngine::applyFormat(const legacy::TextFormatRecord& record, int32_t begin, int32_t end)
{
    textfields::TextFormatRecord applied;
    toFieldRecord(record, applied);
    applied.applyToRange(m_text.field(), begin, end);
}

void LegacyTextFieldEngine::applyDefaultFormat(const legacy::TextFormatRecord& record)
{
    textfields::TextFormatRecord applied;
    toFieldRecord(record, applied);
    applied.applyAsDefault(m_text.field());
}

void LegacyTextFieldEngine::defaultFormatMetrics(int32_t* ascent, int32_t* descent)
{
    textfields::RichEdit& field = m_text.field();
    field.updateDeviceMatrix();
    textfields::ECharFormat& format = field.currentCharFormat();
    field.computeMetrics(format);
    *ascent = unitsToTwips(format.ascent);
    *descent = unitsToTwips(format.descent);
}

int LegacyTextFieldEngine::gridFitType() const
{
    return m_text.textSettings().effectiveGridFitType();
}

void LegacyTextFieldEngine::setGridFitType(int type)
{
    m_text.textSettings().gridFitType = type;
    relayout();
}

int LegacyTextFieldEngine::antiAliasType() const
{
    return m_text.effectiveAntiAliasType();
}

void LegacyTextFieldEngine::setAntiAliasType(int type)
{
    m_text.textSettings().antiAliasType = type;
    relayout();
}

float LegacyTextFieldEngine::thickness() const
{
    return m_text.textSettings().thickness;
}

void LegacyTextFieldEngine::setThickness(float value)
{
    m_text.textSettings().thickness = value;
}

float LegacyTextFieldEngine::sharpness() const
{
    return m_text.textSettings().sharpness;
}

void LegacyTextFieldEngine::setSharpness(float value)
{
    m_text.textSettings().sharpness = value;
}

void LegacyTextFieldEngine::setBounds(const foundation::SRECT& bounds)
{
    m_text.field().setBounds(bounds);
    m_text.field().updateDeviceMatrix();
}

void LegacyTextFieldEngine::markChanged()
{
    m_text.markDirty();
}

} // namespace movie
