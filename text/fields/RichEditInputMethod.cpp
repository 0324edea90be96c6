// What an input method reads of the field it composes in: the text around the caret, the
// selection it may set and where the composed text stands on the screen.

#include "text/fields/RichEdit.h"

#include <algorithm>

namespace textfields {

namespace {

// A range an input method names, in the field's text: negative starts read from the start,
// negative or overlong ends to the end.
void clampInputMethodRange(int64_t length, int64_t& start, int64_t& end)
{
    start = std::clamp<int64_t>(start, 0, length);
    end = end < 0 ? length : std::min(end, length);
}

} // namespace

bool RichEdit::inputMethodText(int64_t start, int64_t end, std::u16string& text) const
{
    text.clear();
    if (!isNotPassword())
        return false;
    clampInputMethodRange(m_textLength, start, end);
    if (start >= end)
        return false;
    text.reserve(static_cast<size_t>(end - start));
    forEachChar(start, end, [&](int64_t, const EChar& c) { text.push_back(c.code == 13 ? u'\n' : char16_t(c.code)); });
    return true;
}

bool RichEdit::inputMethodSelect(int64_t anchor, int64_t active)
{
    if (!isEditable())
        return false;
    anchor = std::clamp<int64_t>(anchor, 0, m_textLength);
    active = std::clamp<int64_t>(active, 0, m_textLength);
    setSelection(anchor, active, kUpdateFormat);
    return true;
}

bool RichEdit::inputMethodBounds(int64_t start, int64_t end, foundation::SRECT& rect)
{
    clampInputMethodRange(m_textLength, start, end);
    if (!positionRect(start, rect))
        return false;
    if (end <= start)
        return true;
    // The range's part on the line of its start: up to its end, or to the end of that line's
    // text when it goes on below (a paragraph break has no width of its own).
    int32_t startLine = 0;
    int32_t startOffset = 0;
    int32_t endLine = 0;
    int32_t endOffset = 0;
    findLine(start, startLine, startOffset);
    findLine(end, endLine, endOffset);
    if (startLine >= lineCount())
        return true;
    if (endLine != startLine) {
        const ELine& first = line(startLine);
        endOffset = first.count() - (first.endsParagraph() ? 1 : 0);
    }
    foundation::SRECT last;
    if (endOffset <= startOffset || !lineOffsetRect(startLine, endOffset, last))
        return true;
    rect.xmin = std::min(rect.xmin, last.xmin);
    rect.xmax = std::max(rect.xmax, last.xmin);
    rect.ymin = std::min(rect.ymin, last.ymin);
    rect.ymax = std::max(rect.ymax, last.ymax);
    return true;
}

} // namespace textfields
