#include "text/fields/RestrictMap.h"
#include "text/fields/RichEdit.h"
#include "text/fields/TextEncoding.h"
#include "text/fields/internal/TextChars.h"

namespace textfields {

EditingGlobals& editingGlobals()
{
    static EditingGlobals globals;
    return globals;
}

namespace {

std::u16string restrictUnits(const std::string& restrict)
{
    return utf8ToUnitsLenient(restrict.c_str());
}

// The test typed text passes: the unit is allowed, or a letter whose other case is, or a line end.
bool restrictAccepts(const RestrictMap& map, uint16_t unit)
{
    return isLineEnd(unit) || map.isCharAvailable(unit, true);
}

} // namespace

// A field that embeds its fonts shows only what its font has glyphs for: a typed letter the font
// lacks is entered in its other case when the font has that one, and is otherwise left out, as is
// any other typed character without a glyph; text inserted otherwise keeps such characters from
// content version 6 on (older content leaves them out too). Line ends, tabs and other control
// characters are layout rather than glyphs and always pass; a surrogate pair is looked up, kept
// or left out as one character.
void RichEdit::keepEmbeddedGlyphs(std::vector<uint16_t>& units, bool typed)
{
    int version = getContentVersion();
    if (units.empty() || (!typed && version >= 6))
        return;
    m_device->begin();
    m_device->setFormat(m_currentChar, version);
    std::vector<uint16_t> kept;
    kept.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint16_t unit = units[i];
        bool pair = isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1]);
        uint32_t code = pair ? 0x10000 + ((unit - 0xD800u) << 10) + (units[i + 1] - 0xDC00u) : unit;
        if (unit < 0x20 || !m_device->lacksEmbeddedGlyph(code)) {
            kept.push_back(unit);
            if (pair)
                kept.push_back(units[++i]);
            continue;
        }
        bool letter = (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z');
        uint16_t otherCase = static_cast<uint16_t>(unit ^ 0x20);
        if (typed && letter && !m_device->lacksEmbeddedGlyph(otherCase))
            kept.push_back(otherCase);
        else if (pair)
            ++i;
    }
    m_device->end();
    units = std::move(kept);
}

std::vector<uint16_t> RichEdit::filterTyped(const uint16_t* units, int32_t count, bool typed)
{
    std::vector<uint16_t> out(units, units + count);
    if (usesEmbeddedFonts())
        keepEmbeddedGlyphs(out, typed);
    if (!typed || !m_hasRestrict)
        return out;
    RestrictMap map(restrictUnits(m_restrict), true);
    std::vector<uint16_t> kept;
    kept.reserve(out.size());
    for (uint16_t unit : out) {
        if (!restrictAccepts(map, unit))
            continue;
        // A letter allowed only in its other case is entered in that case.
        if (!map.isCharAvailable(unit, false) && !isLineEnd(unit))
            unit = static_cast<uint16_t>(unit >= 'a' ? unit - 32 : unit + 32);
        kept.push_back(unit);
    }
    return kept;
}

void RichEdit::limitTyped(std::vector<uint16_t>& units, int32_t lineIndex, int32_t offset, int32_t& replaced)
{
    const ELine& l = line(lineIndex);
    bool overwrite = !editingGlobals().insertMode;
    // Characters of the caret's line that overwriting may replace, before its break.
    int32_t available = l.count() - offset;
    if (available > 0 && isLineEnd(l.chars.back().code))
        --available;
    std::vector<uint16_t> out;
    replaced = 0;
    size_t start = 0;
    int64_t length = m_textLength;
    while (start < units.size()) {
        size_t end = start;
        while (end < units.size() && !isLineEnd(units[end]))
            ++end;
        if (end < units.size())
            ++end;
        std::vector<uint16_t> segment(units.begin() + static_cast<ptrdiff_t>(start), units.begin() + static_cast<ptrdiff_t>(end));
        start = end;
        // Units of the line the segment replaces, counting a pair as one character.
        auto replacedBy = [&](const std::vector<uint16_t>& text) {
            if (!overwrite)
                return 0;
            int32_t characters = 0;
            for (size_t i = 0; i < text.size(); ++i) {
                if (isLineEnd(text[i]) || (i > 0 && isLowSurrogate(text[i]) && isHighSurrogate(text[i - 1])))
                    continue;
                ++characters;
            }
            int32_t units = 0;
            for (int32_t k = replaced; k < available && characters > 0; --characters) {
                int32_t step = 1;
                if (isHighSurrogate(l.chars[static_cast<size_t>(offset + k)].code) && k + 1 < available
                    && isLowSurrogate(l.chars[static_cast<size_t>(offset + k + 1)].code))
                    step = 2;
                units += step;
                k += step;
            }
            return units;
        };
        int32_t taken = replacedBy(segment);
        if (m_maxChars > 0) {
            // Cutting the segment may replace fewer characters: shrink until it fits.
            // A text already longer than the maximum (untyped text may be) takes nothing.
            while (!segment.empty()) {
                int64_t room = m_maxChars - length + taken;
                if (static_cast<int64_t>(segment.size()) <= room)
                    break;
                segment.resize(static_cast<size_t>(std::max<int64_t>(room, 0)));
                if (segment.size() > 0 && isHighSurrogate(segment.back()))
                    segment.pop_back();
                taken = replacedBy(segment);
            }
        }
        if (segment.empty())
            break;
        length += static_cast<int64_t>(segment.size()) - taken;
        replaced += taken;
        out.insert(out.end(), segment.begin(), segment.end());
        // After a break the rest of the line moves on: overwriting goes on past what was replaced.
    }
    units = std::move(out);
}

bool RichEdit::passesRestrict(const uint16_t* units, int32_t count, bool check)
{
    if (!check)
        return true;
    if (getContentVersion() >= 9) {
        if (!m_hasRestrict || count <= 0)
            return true;
    } else if (!m_hasRestrict || m_restrict.empty() || count <= 0) {
        return true;
    }
    RestrictMap map(restrictUnits(m_restrict), true);
    for (int32_t i = 0; i < count; ++i) {
        if (!restrictAccepts(map, units[i]))
            return false;
    }
    return true;
}

void RichEdit::setRestrict(const std::string* text)
{
    if (!text) {
        m_hasRestrict = false;
        m_restrict.clear();
        return;
    }
    if (!text->empty()) {
        m_restrict = *text;
        m_hasRestrict = true;
        return;
    }
    if (getContentVersion() >= 9) {
        m_restrict.clear();
        m_hasRestrict = true;
        return;
    }
    // Older content empties an existing restriction and otherwise keeps what it had.
    if (m_hasRestrict)
        m_restrict.clear();
}

bool RichEdit::typeText(const std::u16string& text)
{
    if (!isEditable())
        return true;
    const uint16_t* units = reinterpret_cast<const uint16_t*>(text.data());
    if (getContentVersion() >= 6 && m_host && m_host->hasScriptObject()
        && m_host->dispatchTextInput(unitsToUTF8(units, text.size())))
        return false;
    if (getContentVersion() <= 5 && text.size() == 1 && text[0] == 0)
        return true;
    insertText(units, static_cast<int32_t>(text.size()), true);
    scrollToCaret();
    return true;
}

bool RichEdit::typeChar(uint16_t unit)
{
    return typeText(std::u16string(1, static_cast<char16_t>(unit)));
}

void RichEdit::deleteSelection(bool updateFormat)
{
    int64_t from = selectionStart();
    int64_t to = selectionEnd();
    if (from == to)
        return;
    deleteRange(from, to);
    setSelection(from, from, kNoScroll | (updateFormat ? kUpdateFormat : 0) | kForce);
    scrollToCaret();
}

void RichEdit::deleteForward()
{
    if (m_anchor != m_caret) {
        deleteSelection(true);
        return;
    }
    int64_t end = m_caret + 1;
    if (end < m_textLength && isHighSurrogate(charAt(m_caret)) && isLowSurrogate(charAt(end)))
        ++end;
    deleteRange(m_anchor, end);
    setSelection(m_caret, m_caret, kNoScroll | kUpdateFormat | kForce);
    scrollToCaret();
}

void RichEdit::deleteBackward()
{
    if (m_anchor != m_caret) {
        deleteSelection(true);
        return;
    }
    if (m_caret > 0) {
        int64_t start = m_caret - 1;
        if (start > 0 && isLowSurrogate(charAt(start)) && isHighSurrogate(charAt(start - 1)))
            --start;
        deleteRange(start, m_caret);
        setSelection(start, start, kNoScroll | kUpdateFormat | kForce);
    }
    scrollToCaret();
}

void RichEdit::deleteWordBackward()
{
    int64_t start = wordStartBefore(m_anchor);
    deleteRange(start, m_caret);
    setSelection(start, start, kNoScroll | kUpdateFormat | kForce);
    scrollToCaret();
}

void RichEdit::deleteWordForward()
{
    int64_t anchor = m_anchor;
    deleteRange(anchor, wordEndAfter(m_caret));
    setSelection(anchor, anchor, kNoScroll | kUpdateFormat | kForce);
    scrollToCaret();
}

void RichEdit::selectComposition()
{
    if (m_compositionStart < m_compositionEnd)
        setSelection(m_compositionStart, m_compositionEnd, kNoScroll | kUpdateFormat);
}

void RichEdit::setComposition(const std::u16string& text, int32_t start, int32_t end)
{
    if (!isEditable())
        return;
    m_composing = true;
    selectComposition();
    insertText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int32_t>(text.size()), false);
    m_compositionEnd = m_caret;
    m_compositionStart = std::max<int64_t>(m_caret - static_cast<int64_t>(text.size()), 0);
    setSelection(m_compositionStart + start, m_compositionStart + end, kNoScroll | kForce);
    m_composing = false;
}

void RichEdit::commitComposition(const std::u16string& text)
{
    m_composing = true;
    selectComposition();
    insertText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int32_t>(text.size()), true);
    m_compositionStart = m_compositionEnd = 0;
    setSelection(m_anchor, m_caret, kNoScroll | kForce);
    m_composing = false;
}

bool RichEdit::commitCompositionWithEvent(const std::u16string& text)
{
    if (!isEditable() || !hasComposition())
        return false;
    if (m_host && m_host->hasScriptObject()) {
        const uint16_t* units = reinterpret_cast<const uint16_t*>(text.data());
        if (m_host->dispatchTextInput(unitsToUTF8(units, text.size()))) {
            // A cancelled commit takes the composition away.
            commitComposition(std::u16string());
            return false;
        }
        commitComposition(text);
        m_host->dispatchChange();
        return true;
    }
    commitComposition(text);
    return true;
}

void RichEdit::copySelection()
{
    EditClipboard* clipboard = editingGlobals().clipboard;
    if (m_anchor == m_caret || !clipboard)
        return;
    std::u16string units = getTextRange(selectionStart(), selectionEnd(), 13);
    clipboard->setText(unitsToUTF8(reinterpret_cast<const uint16_t*>(units.data()), units.size()));
}

void RichEdit::cutSelection()
{
    if (!isEditable())
        return;
    copySelection();
    deleteSelection(true);
}

std::vector<uint16_t> RichEdit::clipboardUnits(const std::string& text)
{
    std::u16string decoded = utf8ToUnitsLenient(text.c_str());
    std::vector<uint16_t> units;
    units.reserve(decoded.size());
    bool multiline = m_flags & kMultiline;
    for (size_t i = 0; i < decoded.size(); ++i) {
        uint16_t c = decoded[i];
        if (!multiline && isLineEnd(c))
            continue;
        if (multiline && c == 13 && getContentVersion() >= 13 && (i + 1 >= decoded.size() || decoded[i + 1] != 10))
            c = 10;
        units.push_back(c);
    }
    return units;
}

bool RichEdit::paste()
{
    EditClipboard* clipboard = editingGlobals().clipboard;
    if (!isEditable() || !clipboard || !clipboard->hasText())
        return false;
    // The whole text is converted: the restrict set, the font's glyphs and a single line's
    // dropped line ends decide what counts towards the maximum length, which the insertion
    // then cuts to.
    std::vector<uint16_t> units = clipboardUnits(clipboard->text());
    if (m_host && m_host->hasScriptObject()
        && m_host->dispatchTextInput(unitsToUTF8(units.data(), units.size())))
        return false;
    insertText(units.data(), static_cast<int32_t>(units.size()), true);
    scrollToCaret();
    return true;
}

bool RichEdit::canCut() const
{
    return isNotPassword() && !(m_flags & kReadOnly) && !m_styleSheet && m_anchor != m_caret;
}

bool RichEdit::canCopy() const
{
    return isNotPassword() && m_anchor != m_caret;
}

bool RichEdit::canPaste() const
{
    EditClipboard* clipboard = editingGlobals().clipboard;
    return isEditable() && clipboard && clipboard->hasText();
}

bool RichEdit::canClear() const
{
    return m_anchor != m_caret && isEditable();
}

} // namespace textfields
