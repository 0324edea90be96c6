/*
 * Paints a rich edit field onto m_device: the frame first, then the text lines from m_scrollLine
 * downwards, cut into runs that share one character format. All device calls sit between begin()
 * and end(), and a clip set for the text is replaced by an empty rectangle before end(). The
 * selection is drawn in two passes, one before the text and one after it. Drawing also changes
 * state, since m_scrollLine is lowered when it exceeds the current maximum.
 */
#include "text/fields/RichEdit.h"
#include "text/fields/internal/TextChars.h"

#include <algorithm>

namespace textfields {

namespace {

bool positiveScaleOnly(foundation::MATRIX m)
{
    // The matrix is passed by value, so this conversion leaves the caller's copy untouched.
    m.convertToFloat();
    return m.floats.b == 0 && m.floats.c == 0 && m.floats.a > 0 && m.floats.d > 0;
}

} // namespace

void RichEdit::draw(const foundation::SRECT* deviceRect)
{
    int version = getContentVersion();
    bool embedded = usesEmbeddedFonts();
    // Without embedded fonts, a rotated, skewed, mirrored or zero-scaled field draws nothing,
    // frame included. Returning before begin() means no end() is owed.
    if (!embedded && !positiveScaleOnly(m_textToDevice))
        return;
    m_device->begin();
    if (m_flags & (kBorder | kBackground)) {
        foundation::SRECT frame = embedded ? m_bounds : deviceRect ? *deviceRect : m_textToDevice.transformRect(m_bounds);
        m_device->drawFrame(frame, m_borderColor, m_backgroundColor, m_flags & kBorder, m_flags & kBackground);
    }
    if ((m_flags & kTextHidden) || (!embedded && m_textRect.isEmpty())) {
        m_device->end();
        return;
    }
    bool clipped = !embedded || getMaxScrollH() > 0;
    if (clipped)
        m_device->setClip(m_textRect);
    // Content may have shrunk since the last scroll; the loop below starts at this index.
    m_scrollLine = std::min(m_scrollLine, getMaxScrollV());
    drawSelection(false);
    bool password = m_flags & kPassword;
    int32_t top = m_textRect.ymin;
    std::vector<uint16_t> units;
    for (int32_t i = m_scrollLine; i < lineCount(); ++i) {
        LineMetrics metrics = getLineMetrics(i);
        int32_t textBottom = top + metrics.ascent + metrics.descent;
        // The first visible line is exempt, so a line taller than the field still shows.
        if (i > m_scrollLine && textBottom > m_textRect.ymax)
            break;
        const ELine& l = line(i);
        const EParaFormat& paragraph = paragraphOf(i);
        bool justify = version >= 8 && paragraph.align == EParaFormat::Justify;
        bool firstOfParagraph = i == 0 || line(i - 1).endsParagraph() || line(i - 1).chars.empty();
        // The paragraph terminator counts as a character of the line but is not drawn.
        int32_t drawnCount = l.count() - (l.endsParagraph() ? 1 : 0);
        int32_t start = 0;
        bool firstRun = true;
        while (start < drawnCount) {
            const EChar& first = l.chars[static_cast<size_t>(start)];
            // In password mode a tab is masked like any other character instead of leaving a gap.
            bool tab = first.code == 9 && !password;
            int32_t end = start + 1;
            if (!tab) {
                // Justified text also breaks after each space, so every word gets its own x from
                // getCharX: "ab cd" becomes "ab " and "cd".
                while (end < drawnCount && l.chars[static_cast<size_t>(end)].charFormat == first.charFormat
                    && (password || l.chars[static_cast<size_t>(end)].code != 9)
                    && !(justify && l.chars[static_cast<size_t>(end - 1)].code == 32))
                    ++end;
            }
            const ECharFormat* format = getCharFormatAt(first.charFormat);
            // Declared outside the if so that format can point to it for the rest of this
            // iteration.
            ECharFormat fallback = m_currentChar;
            if (!format)
                format = &fallback;
            double x = getCharX(i, start, nullptr, false);
            if (firstRun && firstOfParagraph && paragraph.bullet) {
                uint16_t bullet = version <= 5 ? 149 : 8226;
                m_device->setFormat(*getCharFormatAt(l.chars[0].charFormat), version);
                m_device->drawRun(&bullet, 1, version >= 8 ? format->color : 0xFF000000u,
                    x - m_scrollH - twipsToDevice(360, false), top + metrics.ascent);
            }
            firstRun = false;
            if (!tab) {
                units.clear();
                for (int32_t k = start; k < end; ++k)
                    units.push_back(password ? uint16_t('*') : l.chars[static_cast<size_t>(k)].code);
                m_device->setFormat(*format, version);
                m_device->drawRun(units.data(), static_cast<int32_t>(units.size()), format->color, x - m_scrollH,
                    top + metrics.ascent);
                if (format->flags & kFormatUnderline) {
                    double runEnd = getCharX(i, end, nullptr, false);
                    // Half the descent below the baseline: with ascent 12 and descent 4, the
                    // underline is at top + 14.
                    int32_t y = top + metrics.ascent + metrics.descent / 2;
                    int32_t right = static_cast<int32_t>(std::min<double>(m_textRect.xmax, runEnd - m_scrollH));
                    m_device->drawLine(static_cast<int32_t>(x - m_scrollH), y, right, y, format->color);
                }
            }
            start = end;
        }
        top += metrics.height;
        if (top > m_textRect.ymax)
            break;
    }
    drawSelection(true);
    if (clipped)
        m_device->setClip(foundation::SRECT::empty());
    m_device->end();
}

} // namespace textfields
