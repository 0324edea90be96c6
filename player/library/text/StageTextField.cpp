/*
 * Backs a stage text with an in-process rich edit field rather than a native control. Setters
 * store each property and push it into the field, with font, colour and alignment going through
 * applyFormat, which sets the text again. The field works in twips, so pixel sizes are multiplied
 * by 20 on the way in and its host scales them back. Keys, compositions and commits count only
 * between beginEditing and endEditing; typed and committed text must pass acceptsEdit before it is
 * inserted. The callback hears of focus, text and view port changes after the field has been
 * updated.
 */
#include "player/library/text/StageTextField.h"

#include "text/fields/RestrictMap.h"
#include "text/fields/TextDevice.h"
#include "text/fields/TextEncoding.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace player {

// The bounds are fixed, so a new name needs a larger bound here and in the class; a bound larger
// than its list would leave null pointers at the end.
const char* const StageTextNames::returnKeyLabels[5] = { "default", "done", "go", "next", "search" };
const char* const StageTextNames::textAligns[6] = { "left", "right", "center", "justify", "start", "end" };
const char* const StageTextNames::softKeyboardTypes[8]
    = { "default", "punctuation", "url", "number", "contact", "email", "phone", "decimalpad" };
const char* const StageTextNames::autoCapitalizations[4] = { "none", "word", "sentence", "all" };

// Returns 0 for a usable rectangle, otherwise the error code. For example, x 8000 with width 200
// gives a right edge of 8200, past 8191, hence 2006.
int32_t checkStageTextViewPort(double x, double y, double width, double height)
{
    constexpr int32_t kInvalid = 2004;
    constexpr int32_t kOutOfBounds = 2006;
    // This has to come first: NaN compares false with everything, so it would slip through the
    // range tests below.
    for (double value : { x, y, width, height }) {
        if (!std::isfinite(value))
            return kInvalid;
    }
    double right = x + width;
    double bottom = y + height;
    if (y > 8191 || x < -8192 || x > 8191 || y < -8192 || right > 8191 || bottom > 8191)
        return kOutOfBounds;
    // updateViewPort and layOut read this value as "no view port", so a real rectangle may not
    // have an edge equal to it.
    for (double edge : { x, y, right, bottom }) {
        if (edge == kStageTextUnset)
            return kInvalid;
    }
    // Catches negative sizes: x 10 with width -5 puts the right edge at 5. A zero width or height
    // passes.
    if (y > bottom || x > right)
        return kInvalid;
    return 0;
}

// The field's view of its owner: stage pixels are the field's device pixels (twips / 20).
class FieldStageText::FieldHost final : public textfields::RichEditHost {
public:
    int contentVersion() const override { return textfields::RichEdit::unresolvedContentVersion; }
    bool allowsLargeText() const override { return true; }
    foundation::MATRIX ownerToDevice() const override
    {
        foundation::MATRIX m;
        m.setScaleFloat(1.0f / 20, 1.0f / 20);
        return m;
    }
    bool isFocus() const override { return focused; }

    // beginEditing and endEditing write this before calling setFocus, so a field that asks isFocus
    // during that call gets the new state.
    bool focused { false };
};

namespace {

constexpr int32_t kTwipsPerPixel = 20;
// The largest font, in pixels, a field lays out.
constexpr int32_t kMaxFontPixels = 0x7FFF;

// The edit-text flags of a stage text's field.
uint32_t fieldFlags(bool multiline, bool password)
{
    // The set is built whole from both arguments, so a caller changing one property must pass the
    // current value of the other as well.
    uint32_t flags = textfields::kHasFont | textfields::kHasColor;
    if (multiline)
        flags |= textfields::kMultiline | textfields::kWordWrap;
    if (password)
        flags |= textfields::kPassword;
    return flags;
}

int32_t paragraphAlign(int32_t code)
{
    // End is right and Start falls to the default, whatever the direction of the text. Codes
    // without a case also lay out from the left.
    switch (static_cast<StageTextAlign>(code)) {
    case StageTextAlign::Right:
    case StageTextAlign::End:
        return textfields::EParaFormat::Right;
    case StageTextAlign::Center:
        return textfields::EParaFormat::Center;
    default:
        // Justified text is laid out from the left, as the native views do.
        return textfields::EParaFormat::Left;
    }
}

} // namespace

FieldStageText::FieldStageText(StageTextCallback* callback, bool multiline)
    : m_callback(callback)
    , m_multiline(multiline)
    , m_host(std::make_unique<FieldHost>())
{
    auto device = std::make_unique<textfields::TextDevice>();
    // The field takes ownership of the device on the next line; this bare pointer is kept for
    // drawViewPort and is valid only while the field lives.
    m_device = device.get();
    m_field = std::make_unique<textfields::RichEdit>(std::move(device), m_host.get(), nullptr, 0,
        foundation::SRECT { 0, 0, 0, 0 });
    m_field->setFlags(fieldFlags(multiline, false));
    m_field->updateDeviceMatrix();
    applyFormat();
}

// Defined here because deleting m_host needs the complete FieldHost, which only this file has.
FieldStageText::~FieldStageText() = default;

// Counts UTF-16 units, so a surrogate pair is two.
int64_t FieldStageText::length() const
{
    return m_field->textLength();
}

// Every character takes the current family, size, colour, style and alignment: the text is
// set again over the new formats, keeping the selection.
void FieldStageText::applyFormat()
{
    std::string family = m_fontFamily && !m_fontFamily->empty() ? *m_fontFamily : "_sans";
    uint32_t flags = (m_bold ? textfields::kFormatBold : 0) | (m_italic ? textfields::kFormatItalic : 0);
    // While it draws for another density the font grows with it, so glyphs are drawn at the
    // bitmap's resolution rather than stretched.
    double pixels = std::clamp(double(m_fontSize) * m_drawScale, 0.0, double(kMaxFontPixels));
    // Size 12 at draw scale 2 is 24 pixels, so 480 twips, passed below as -480. The clamp above
    // keeps the product at 655340 or less, well inside int32_t.
    int32_t heightTwips = int32_t(std::lround(pixels * kTwipsPerPixel));
    int version = m_field->getContentVersion();
    m_field->currentCharFormat().setFont(family, -heightTwips, flags, m_color, version);
    m_field->currentParaFormat().align = paragraphAlign(m_textAlign);
    // Copied only after both current formats are set, or the saved ones would keep the previous
    // look.
    m_field->savedCharFormat() = m_field->currentCharFormat();
    m_field->savedParaFormat() = m_field->currentParaFormat();
    m_field->setDefaultFormatSet(true);
    // Read before the text is replaced. Anchor and caret are kept apart rather than as start and
    // end, so a selection made backwards keeps its direction.
    int64_t anchor = m_field->selectionAnchor();
    int64_t caret = m_field->caret();
    std::u16string units = text();
    m_field->setText(textfields::unitsToUTF8(reinterpret_cast<const uint16_t*>(units.data()), units.size()), false);
    m_field->invalidateMetrics();
    m_field->setSelection(std::min(anchor, length()), std::min(caret, length()));
}

void FieldStageText::setInteractionDisabled(bool disabled)
{
    m_interactionDisabled = disabled;
    if (disabled)
        endEditing();
}

bool FieldStageText::drawViewPort(uint32_t* pixels, int32_t width, int32_t height, int32_t stride, double scale)
{
    // Keeps width and height times 20 within int32_t in setBounds below. Testing !(scale > 0)
    // rather than scale <= 0 also turns away NaN.
    constexpr int32_t kMaxSide = INT32_MAX / kTwipsPerPixel;
    if (!pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || !(scale > 0))
        return false;
    // At scale 1 the field already has the right format, which saves setting the whole text twice.
    bool scaled = scale != 1;
    if (scaled) {
        m_drawScale = scale;
        applyFormat();
    }
    m_field->setBounds({ 0, width * kTwipsPerPixel, 0, height * kTwipsPerPixel });
    m_field->updateDeviceMatrix();
    textfields::TextCanvas canvas { pixels, width, height, stride, 0, 0 };
    m_device->attachCanvas(&canvas);
    m_field->draw(nullptr);
    // The canvas is a local, so the device must let go of it before this function returns.
    m_device->attachCanvas(nullptr);
    // Puts back the unscaled font, then the view port's own bounds, since this drawing changed
    // both and later edits work on the same field.
    if (scaled) {
        m_drawScale = 1;
        applyFormat();
    }
    layOut();
    return true;
}

void FieldStageText::setText(const std::u16string& text)
{
    // Text set here skips acceptsEdit, so m_maxChars is not applied, and no textChanged is sent.
    // The caret ends up after the text.
    std::u16string units = text;
    // A single line holds no tabs: each becomes a space, as the native single-line view does.
    if (!m_multiline)
        std::replace(units.begin(), units.end(), u'\t', u' ');
    m_field->setText(textfields::unitsToUTF8(reinterpret_cast<const uint16_t*>(units.data()), units.size()), false);
    m_field->setSelection(length(), length());
}

std::u16string FieldStageText::text() const
{
    // The field ends its paragraphs with carriage returns; scripts see line feeds.
    std::u16string units;
    units.reserve(size_t(length()));
    for (int64_t i = 0; i < length(); ++i) {
        uint16_t unit = m_field->charAt(i);
        units.push_back(unit == 13 ? u'\n' : char16_t(unit));
    }
    return units;
}

void FieldStageText::setFontFamily(const std::optional<std::string>& family)
{
    m_fontFamily = family;
    applyFormat();
}

void FieldStageText::setFontSize(int32_t size)
{
    m_fontSize = size;
    applyFormat();
}

void FieldStageText::setColor(uint32_t argb)
{
    m_color = argb;
    applyFormat();
}

void FieldStageText::setBold(bool on)
{
    m_bold = on;
    applyFormat();
}

void FieldStageText::setItalic(bool on)
{
    m_italic = on;
    applyFormat();
}

void FieldStageText::setDisplayAsPassword(bool on)
{
    m_password = on;
    m_field->setFlags(fieldFlags(m_multiline, on));
    m_field->invalidateMetrics();
}

void FieldStageText::setRestrict(const std::optional<std::string>& restrict)
{
    // Kept here for acceptsEdit as well as handed to the field. No value becomes a null pointer,
    // while an empty string still counts as a value.
    m_restrict = restrict;
    m_field->setRestrict(restrict ? &*restrict : nullptr);
}

void FieldStageText::setTextAlign(int32_t code)
{
    m_textAlign = code;
    applyFormat();
}

void FieldStageText::addToStage()
{
    m_onStage = true;
    // Applies the rectangle stored earlier, so a view port given while off the stage takes effect
    // now.
    updateViewPort(true, m_viewPort);
}

void FieldStageText::removeFromStage()
{
    // Comes first, so the focus callback runs while m_onStage is still true.
    endEditing();
    m_onStage = false;
}

void FieldStageText::setEditable(bool on)
{
    m_editable = on;
    if (!on)
        endEditing();
}

void FieldStageText::updateViewPort(bool onStage, const foundation::SRECT& rect)
{
    // Stored even when off the stage, for addToStage to use later; only the layout and the
    // callback are held back.
    m_viewPort = rect;
    if (!onStage || rect.xmin == kStageTextUnset)
        return;
    layOut();
    if (m_callback)
        m_callback->viewPortApplied();
}

void FieldStageText::layOut()
{
    if (m_viewPort.xmin == kStageTextUnset)
        return;
    // Only the size reaches the field, whose origin stays at 0: xmin 10 and xmax 110 give bounds
    // from 0 to 2000 twips.
    m_field->setBounds({ 0, (m_viewPort.xmax - m_viewPort.xmin) * kTwipsPerPixel, 0,
        (m_viewPort.ymax - m_viewPort.ymin) * kTwipsPerPixel });
    m_field->updateDeviceMatrix();
    m_field->invalidateMetrics();
}

void FieldStageText::beginEditing()
{
    if (m_editing || !editable())
        return;
    m_editing = true;
    m_host->focused = true;
    m_field->setFocus(true);
    // Editing starts with the caret after the text.
    m_field->setSelection(length(), length());
    if (m_callback)
        m_callback->focusChanged(true);
}

void FieldStageText::endEditing()
{
    if (!m_editing)
        return;
    // The state is cleared before the callback, so a listener that calls endEditing again returns
    // at the first test. A waiting half pair is dropped too, so it cannot join a unit typed in a
    // later session.
    m_editing = false;
    m_host->focused = false;
    m_field->setFocus(false);
    m_pendingSurrogate = 0;
    if (m_callback)
        m_callback->focusChanged(false);
}

// A single line answers no selection; a multi-line text clamps both ends into the text (a
// negative end counts as past it) and selects between them.
void FieldStageText::selectRange(int32_t from, int32_t to)
{
    uint32_t n = static_cast<uint32_t>(length());
    // The cast makes a negative end huge, so min brings it to n. With 5 units, from -1 and to 2
    // become 5 and 2, then are ordered as 2 to 5.
    uint32_t a = std::min(static_cast<uint32_t>(from), n);
    uint32_t b = std::min(static_cast<uint32_t>(to), n);
    uint32_t lo = std::min(a, b);
    uint32_t hi = std::max(a, b);
    if (m_multiline) {
        m_field->setSelection(lo, hi);
        return;
    }
    // The one range a single line honours is its whole, non-empty text; other ranges leave the
    // selection as it is.
    if (n != 0 && lo == 0 && hi == n)
        m_field->selectAll(true);
}

int32_t FieldStageText::selectionStart() const
{
    return m_multiline ? static_cast<int32_t>(m_field->selectionStart()) : -1;
}

int32_t FieldStageText::selectionEnd() const
{
    return m_multiline ? static_cast<int32_t>(m_field->selectionEnd()) : -1;
}

bool FieldStageText::acceptsEdit(const std::u16string& units) const
{
    // The limit applies to the length after the selection is replaced. With a maximum of 10, a
    // full text and 3 units selected, inserting 3 is accepted and inserting 4 is refused whole. An
    // edit that does not grow the text passes even when it is already over the limit, and a
    // maximum of 0 or less means none.
    int64_t replaced = m_field->selectionEnd() - m_field->selectionStart();
    int64_t growth = static_cast<int64_t>(units.size()) - replaced;
    if (m_maxChars > 0 && growth >= 1 && length() + growth > m_maxChars)
        return false;
    if (units.empty() || !m_restrict)
        return true;
    textfields::RestrictMap map(textfields::utf8ToUnitsLenient(m_restrict->c_str()), true);
    // Tested unit by unit, so both halves of a pair must be allowed, and one refused unit rejects
    // the whole insertion.
    return std::all_of(units.begin(), units.end(), [&](char16_t unit) { return map.isCharAvailable(unit, false); });
}

void FieldStageText::reportChangeSince(uint64_t changes)
{
    // Callers read the counter before their edit, so a refused edit sends nothing and several
    // changes in one step send a single textChanged.
    if (m_field->changeCount() != changes && m_callback)
        m_callback->textChanged();
}

void FieldStageText::insertAccepted(const std::u16string& units)
{
    if (!acceptsEdit(units))
        return;
    m_field->insertText(reinterpret_cast<const uint16_t*>(units.data()), static_cast<int32_t>(units.size()));
    m_field->scrollToCaret();
}

bool FieldStageText::typeUnits(const std::u16string& units)
{
    uint64_t before = m_field->changeCount();
    insertAccepted(units);
    reportChangeSince(before);
    // True even when the text was refused: the key counts as used either way.
    return true;
}

bool FieldStageText::keyPress(const textfields::EditKey& key)
{
    if (!m_editing)
        return false;
    if (key.special && key.code == textfields::kEditKeyEnter && !m_multiline) {
        // Return on a single line is a key for the script; unless a listener prevents it,
        // editing ends.
        input::GlimtKey enter(13, true, false, false, false, false, false, 0);
        bool prevented = m_callback && m_callback->keyEvent(enter, true);
        // The call stands left of the || so that the second event is sent even if the first was
        // prevented; preventing either one keeps editing open.
        prevented = (m_callback && m_callback->keyEvent(enter, false)) || prevented;
        if (!prevented)
            endEditing();
        return true;
    }
    if (!m_editable || m_interactionDisabled)
        return false;
    if (key.special && key.code == textfields::kEditKeyEnter)
        return typeUnits(u"\r");
    if (!key.special && !key.command) {
        char16_t unit = static_cast<char16_t>(key.code);
        // The two halves of a pair arrive as two keys and go in as one edit.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Nothing is inserted yet. U+1F600 arrives as D83D, held here, then DE00, and the two
            // go in together, so the limit sees one edit of two units. A second high half replaces
            // the first.
            m_pendingSurrogate = unit;
            return true;
        }
        std::u16string units;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // A low half with nothing waiting is swallowed, so typing does not put a lone half
            // into the text.
            if (!m_pendingSurrogate)
                return true;
            units = { char16_t(m_pendingSurrogate), unit };
        } else {
            units = { unit };
        }
        m_pendingSurrogate = 0;
        return typeUnits(units);
    }
    // Any other key, such as a command, breaks up a waiting pair.
    m_pendingSurrogate = 0;
    uint64_t before = m_field->changeCount();
    bool used = m_field->handleKey(key);
    reportChangeSince(before);
    return used;
}

bool FieldStageText::composition(const std::u16string& text, int32_t start, int32_t end)
{
    if (!m_editing || !editable())
        return false;
    // Empty text is meaningful only when there is a composition for it to clear.
    if (text.empty() && !m_field->hasComposition())
        return false;
    auto within = [&](int32_t at) { return std::clamp<int32_t>(at, 0, static_cast<int32_t>(text.size())); };
    int32_t from = within(start);
    // The end is never before the start: for 3 units, start 5 and end 1 both become 3. The limit
    // and the restriction are not checked here but in commit.
    m_field->setComposition(text, from, std::max(from, within(end)));
    return true;
}

bool FieldStageText::commit(const std::u16string& text)
{
    if (!m_editing || !editable())
        return false;
    // Taken before the composition is removed, so removal and insertion are reported together.
    uint64_t before = m_field->changeCount();
    if (m_field->hasComposition()) {
        // The composition gives way to the commit, which then passes the checks as typed text.
        int64_t start = 0;
        int64_t end = 0;
        // The range has to be read while the composition still exists. Emptying it and collapsing
        // the selection to its start means acceptsEdit no longer counts the composed units; if the
        // commit is then refused, they stay removed.
        m_field->getCompositionRange(start, end);
        m_field->commitComposition(u"");
        m_field->setSelection(start, start);
    }
    insertAccepted(text);
    reportChangeSince(before);
    return true;
}

} // namespace player
