/*
 * Turns laid-out lines into coordinates and back: where a character sits, which line or character
 * lies under a point, how large the text is and how far it can scroll. Lines are measured as runs,
 * getCharX adds up the run widths and the alignment shift, and findOffsetAtX searches over
 * getCharX, so hit tests and width queries rest on the same sums. Field bounds flow the other way:
 * setBounds marks them changed, updateDeviceMatrix derives the matrices and the text rectangle
 * from them, and setTextRect rewraps the lines and clamps the scroll position. Unless the field
 * embeds its fonts, the text rectangle is in device units, and m_deviceToText brings results back.
 * Content version checks select between differing layout rules, so a change to one branch affects
 * only the content of those versions.
 */
#include "text/fields/RichEdit.h"
#include "text/fields/internal/TextChars.h"

#include <algorithm>
#include <cmath>

namespace textfields {

namespace {

// An empty rectangle comes back unchanged. One too small for the inset becomes empty instead of
// inverted: a width of 60 with an inset of 40 gives edges 40 and 20, which have crossed. A width
// of exactly 80 survives with zero width.
foundation::SRECT insetRect(const foundation::SRECT& r, int32_t inset)
{
    if (r.isEmpty())
        return r;
    foundation::SRECT out { r.xmin + inset, r.xmax - inset, r.ymin + inset, r.ymax - inset };
    if (out.xmin > out.xmax || out.ymin > out.ymax)
        return foundation::SRECT::empty();
    return out;
}

// Compares the four linear components and leaves out the translation, which updateDeviceMatrix
// checks by itself. The matrices are taken by value because the conversions change them in place.
bool sameMatrix(foundation::MATRIX a, foundation::MATRIX b, bool floats)
{
    if (floats) {
        a.convertToFloat();
        b.convertToFloat();
        return a.floats.a == b.floats.a && a.floats.b == b.floats.b && a.floats.c == b.floats.c && a.floats.d == b.floats.d;
    }
    a.convertToFixed();
    b.convertToFixed();
    return a.fixed.a == b.fixed.a && a.fixed.b == b.fixed.b && a.fixed.c == b.fixed.c && a.fixed.d == b.fixed.d;
}

} // namespace

// Splits the line into stretches that can be measured in one call: a tab is a run of its own,
// other characters are grouped while their character format stays the same. The run counts add up
// to the line's length without its paragraph end, which getCharX relies on when it walks them.
void RichEdit::buildRuns(int32_t lineIndex, LineGeometry& geometry)
{
    ELine& l = *m_lines[static_cast<size_t>(lineIndex)];
    l.runs.clear();
    int32_t measured = l.count() - (l.endsParagraph() ? 1 : 0);
    // The pen starts at the indent because a tab's advance depends on where it begins. From
    // version 8 on a negative indent is held at the rectangle's left edge; older content may start
    // to the left of it.
    double pen;
    if (getContentVersion() >= 8)
        pen = std::min(m_textRect.xmin + std::max(0, geometry.startOffset + geometry.leftMargin), m_textRect.xmax);
    else
        pen = std::min(m_textRect.xmin + geometry.startOffset + geometry.leftMargin, m_textRect.xmax);
    m_device->begin();
    computeMetrics(m_currentChar);
    bool password = m_flags & kPassword;
    int32_t i = 0;
    while (i < measured) {
        const EChar& first = l.chars[static_cast<size_t>(i)];
        // In a password field a tab is measured like the other characters, so it neither forms its
        // own run nor ends one.
        if (first.code == 9 && !password) {
            // A format index out of range falls back to the first format, and a field with no
            // formats at all uses the current one.
            size_t formatIndex = first.charFormat < m_charFormats.size() ? first.charFormat : 0;
            ECharFormat* format = m_charFormats.empty() ? &m_currentChar : &m_charFormats[formatIndex];
            computeMetrics(*format);
            double advance = tabAdvance(*geometry.paragraph, *format, geometry.leftMargin, pen);
            l.runs.push_back({ 1, advance });
            pen += advance;
            ++i;
            continue;
        }
        int32_t j = i + 1;
        while (j < measured && l.chars[static_cast<size_t>(j)].charFormat == first.charFormat
            && (password || l.chars[static_cast<size_t>(j)].code != 9))
            ++j;
        // The unit after the run goes into the measurement as context; 0 stands for the end of the
        // measured text.
        uint16_t next = j < measured ? l.chars[static_cast<size_t>(j)].code : 0;
        double width = measureChars(lineIndex, i, j, next, pen);
        l.runs.push_back({ j - i, width });
        pen += width;
        i = j;
    }
    m_device->end();
    l.runsValid = true;
}

// Returns the x of the left edge of the character at offset, before horizontal scrolling is taken
// off, and optionally the x where the line ends. With raw set, the alignment shift is left out. An
// offset past the measured text, such as one behind the paragraph end, yields the end of the text.
double RichEdit::getCharX(int32_t lineIndex, int32_t offset, double* lineEnd, bool raw)
{
    if (lineIndex < 0 || lineIndex >= lineCount()) {
        if (lineEnd)
            *lineEnd = 0;
        return 0;
    }
    int version = getContentVersion();
    foundation::SRECT rect = m_textRect;
    if (rect.isEmpty())
        rect = version >= 9 ? foundation::SRECT { 0, 0, 0, 0 } : foundation::SRECT { 0, 0, 0, 0 };
    LineGeometry geometry = getLineGeometry(lineIndex);
    const ELine& l = line(lineIndex);
    double start;
    if (version >= 8)
        start = std::min(rect.xmin + std::max(0, geometry.startOffset + geometry.leftMargin), rect.xmax);
    else
        start = std::min(rect.xmin + geometry.startOffset + geometry.leftMargin, rect.xmax);
    // This shortcut needs raw, since even offset 0 moves when the line is aligned, and the line's
    // end is known only after the runs have been added up.
    if (offset <= 0 && !lineEnd && raw)
        return start;
    int32_t align = geometry.paragraph->align;
    int32_t measured = l.count() - (l.endsParagraph() ? 1 : 0);
    // The last line of the field counts as a paragraph's end too, so justification leaves it
    // unstretched.
    bool endsParagraph = l.endsParagraph() || lineIndex == lineCount() - 1;

    // The final run of spaces: alignment places the line without it.
    double trailingWidth = 0;
    int32_t trailingCount = 0;
    if (version >= 7 && align != EParaFormat::Left && !raw) {
        int32_t k = measured;
        while (k > 0 && (l.chars[static_cast<size_t>(k - 1)].code == 32 || l.chars[static_cast<size_t>(k - 1)].code == 160))
            --k;
        trailingCount = measured - k;
        if (trailingCount > 0)
            trailingWidth = measureLine(lineIndex, k, measured, true);
    }

    double pen = start;
    double answer = start;
    bool answered = offset <= 0;
    int32_t position = 0;
    int32_t spacesBefore = 0;
    int32_t spacesInLine = 0;
    bool countSpaces = version >= 8 && !raw && align == EParaFormat::Justify && !endsParagraph;
    for (const LineRun& run : l.runs) {
        if (countSpaces) {
            // A tab restarts the count, so justification spreads the free width over the spaces
            // after the line's last tab. An offset before that tab ends up with no spaces before
            // it and is not shifted.
            if (run.count == 1 && l.chars[static_cast<size_t>(position)].code == 9) {
                spacesBefore = 0;
                spacesInLine = 0;
            } else {
                for (int32_t k = position; k < position + run.count; ++k) {
                    if (l.chars[static_cast<size_t>(k)].code == 32) {
                        ++spacesInLine;
                        if (k < offset)
                            ++spacesBefore;
                    }
                }
            }
        }
        // Inside a run, the part up to the offset is measured afresh; on a run boundary the summed
        // widths already give the answer.
        if (!answered && offset > position && offset < position + run.count) {
            answer = pen + measureLine(lineIndex, position, offset, true);
            answered = true;
        }
        pen += run.width;
        position += run.count;
        if (!answered && offset == position) {
            answer = pen;
            answered = true;
        }
    }
    if (!answered)
        answer = pen;
    double end = pen;

    if (!raw) {
        double available = std::max(0.0, rect.xmax - start - geometry.rightMargin);
        double shift = 0;
        double e = end - start;
        if (align == EParaFormat::Right) {
            if (version >= 8)
                e -= trailingWidth;
            // With 2000 units available and a text width of 500, the shift is 1499: the line ends
            // one unit short of the right margin. Centring the same line shifts it by 750.
            shift = start + available - (start + e) - 1;
        } else if (align == EParaFormat::Center) {
            if (version >= 8)
                e -= trailingWidth;
            shift = std::floor((start + available - (start + e)) / 2);
        } else if (align == EParaFormat::Justify && version >= 8 && !endsParagraph) {
            e -= trailingWidth;
            int32_t spaces = spacesInLine - trailingCount;
            double free = start + available - (start + e);
            if (spaces > 0) {
                // Each position moves by its share of the free width: with 300 free, 3 spaces in
                // the line and 2 of them before the offset, the shift is 200. Positions inside the
                // trailing spaces have more spaces before them than are counted and take the full
                // 300.
                if (spacesBefore > spaces)
                    shift = free;
                else
                    shift = std::floor(free * spacesBefore / spaces);
            }
        }
        // A line wider than the room has a negative shift and stays at its start, so its beginning
        // is not pushed out of the rectangle on the left.
        if (shift > 0) {
            answer += shift;
            end += shift;
        }
    }
    if (lineEnd)
        *lineEnd = end;
    return answer;
}

// Binary search for the first offset whose x is not less than the given x; it depends on getCharX
// not decreasing along the line. With characters starting at 0, 100 and 200, x = 150 gives 2, so
// callers subtract one to get the character that covers the point. An x beyond the text gives the
// measured length, which excludes the paragraph end.
int32_t RichEdit::findOffsetAtX(int32_t lineIndex, double x, bool raw)
{
    if (lineIndex < 0 || lineIndex >= lineCount())
        return 0;
    const ELine& l = line(lineIndex);
    int32_t lo = 0;
    int32_t hi = l.count() - (l.endsParagraph() ? 1 : 0);
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        double mx = getCharX(lineIndex, mid, nullptr, raw);
        if (mx == x)
            return mid;
        if (mx < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Finds the line and offset for a point in the text rectangle's coordinates, first pulling the
// point into the rectangle. With nearest set, the offset is the closer edge of the character hit,
// otherwise the character itself. With strict set, a y below the last line reached gives -1 for
// both results instead of that line.
void RichEdit::hitTestLine(int32_t x, int32_t y, int32_t& lineIndex, int32_t& offset, bool nearest, bool strict)
{
    lineIndex = 0;
    offset = 0;
    if (lineCount() == 0)
        return;
    x = std::clamp(x, m_textRect.xmin, m_textRect.xmax);
    y = std::clamp(y, m_textRect.ymin, m_textRect.ymax);
    int32_t top = m_textRect.ymin;
    int32_t taken = -1;
    for (int32_t i = m_scrollLine; i < lineCount(); ++i) {
        int32_t height = getLineMetrics(i).height;
        if (y >= top && y < top + height) {
            taken = i;
            break;
        }
        // The walk ends at the last line or at the one that reaches the bottom of the rectangle,
        // since the lines after it are out of view.
        if (i == lineCount() - 1 || top + height >= m_textRect.ymax) {
            if (strict) {
                lineIndex = -1;
                offset = -1;
                return;
            }
            taken = i;
            break;
        }
        top += height;
    }
    // Reached when the scroll position lies beyond the last line, so the loop had nothing to walk.
    if (taken < 0)
        taken = lineCount() - 1;
    lineIndex = taken;
    int32_t r = findOffsetAtX(taken, x + m_scrollH, false);
    int32_t length = line(taken).count();
    if (r > 0 && r <= length) {
        if (!nearest) {
            offset = r - 1;
        } else {
            double a = getCharX(taken, r - 1, nullptr, false);
            double b = getCharX(taken, r, nullptr, false);
            // The edges are unscrolled while x is a view position, so the scroll is taken off the
            // midpoint: edges at 100 and 200 with a scroll of 50 split at 100.
            offset = x < (a + b) / 2 - m_scrollH ? r - 1 : r;
        }
    } else {
        offset = r;
    }
}

// Widest line, cached until the metrics are invalidated; -1 marks an empty cache. From version 7
// on the width runs from the line's own start, so indents and alignment shifts do not count; older
// content measures from the rectangle's left edge.
int32_t RichEdit::getTextWidth()
{
    if (m_cachedTextWidth != -1)
        return m_cachedTextWidth;
    int version = getContentVersion();
    double widest = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        double end = 0;
        double start = getCharX(i, 0, &end, false);
        double width = version >= 7 ? end - start : end - m_textRect.xmin;
        widest = std::max(widest, width);
    }
    m_cachedTextWidth = static_cast<int32_t>(widest);
    return m_cachedTextWidth;
}

int32_t RichEdit::getTextHeight()
{
    int32_t counted = lineCount();
    // An empty last line adds height only where the user can type on it; read-only and style sheet
    // fields leave it out, as getMaxScrollV does.
    if (counted > 1 && (!isEditable() || hasStyleSheet()) && line(counted - 1).chars.empty())
        --counted;
    if (counted <= 0)
        return 0;
    // With at most one character format and one paragraph format, the first line's height stands
    // for all of them, which saves measuring every line.
    bool uniform = m_charFormats.size() <= 1 && m_paraFormats.size() <= 1;
    int32_t height = 0;
    if (uniform) {
        height = counted * getLineMetrics(0).height;
        // From version 8 on the leading below the last line does not count: three lines of height
        // 300 with a leading of 40 make 860.
        if (counted > 1 && getContentVersion() >= 8)
            height -= getLineMetrics(0).leading;
        return height;
    }
    for (int32_t i = 0; i < counted; ++i)
        height += getLineMetrics(i).height;
    if (counted > 1 && getContentVersion() >= 8)
        height -= getLineMetrics(counted - 1).leading;
    return height;
}

// Nothing is laid out here. The flag makes the next updateDeviceMatrix derive the text rectangle
// anew even when the matrix itself has not changed.
void RichEdit::setBounds(const foundation::SRECT& bounds)
{
    m_bounds = bounds;
    m_boundsChanged = true;
    m_boundsValid = false;
}

void RichEdit::setAutoSize(AutoSize mode)
{
    m_autoSize = mode;
    invalidateMetrics();
}

// Returns the field's own rectangle by reference, refitted to the text first when auto-size is on.
// The result is kept until m_boundsValid is cleared, so calling this repeatedly is cheap, but a
// refit also resets both scroll positions.
foundation::SRECT& RichEdit::getBounds()
{
    if (m_autoSize == AutoSize::None)
        return m_bounds;
    // Must come before measuring, because a changed matrix or changed bounds can invalidate the
    // metrics and rewrap the lines.
    updateDeviceMatrix();
    if (m_boundsValid)
        return m_bounds;
    int version = getContentVersion();
    int32_t marginRoom = 0;
    if (version >= 8) {
        for (int32_t i = 0; i < lineCount(); ++i) {
            LineGeometry g = getLineGeometry(i);
            marginRoom = std::max(marginRoom, g.rightMargin + std::max(0, g.startOffset + g.leftMargin));
        }
    }
    foundation::SRECT extent { 0, marginRoom + getTextWidth(), 0, getTextHeight() };
    if (isEditable() && !hasStyleSheet()) {
        computeMetrics(m_currentChar);
        extent.xmax += m_currentChar.tabUnit / 2;
    }
    // Without embedded fonts the text was measured in device units, while m_bounds is in the
    // field's own units.
    if (!usesEmbeddedFonts() && m_invertible)
        extent = m_deviceToText.transformRect(extent);
    // Adds back the 40 units per side that updateDeviceMatrix takes off. A text 1000 wide gets
    // bounds of 1080, whose inset is 1000 again.
    if (!extent.isEmpty()) {
        extent.xmin -= 40;
        extent.xmax += 40;
        extent.ymin -= 40;
        extent.ymax += 40;
    }
    bool changed = false;
    // With word wrap the width is given and the text flows into it, so only the height is fitted.
    if (!(m_flags & kWordWrap) && !extent.isEmpty()) {
        int32_t width = extent.xmax - extent.xmin;
        // Italic text gets an extra quarter of the height, rounded up: a height of 10 adds 3.
        if (m_currentChar.flags & kFormatItalic)
            width += (extent.ymax - extent.ymin + 3) >> 2;
        // Each mode holds one place still: the right edge, the middle or the left edge. Centring
        // halves with integers, so a width of 301 around 500 becomes 350 to 650.
        foundation::SRECT old = m_bounds;
        if (m_autoSize == AutoSize::Right) {
            m_bounds.xmin = old.xmax - width;
        } else if (m_autoSize == AutoSize::Center) {
            int32_t mid = (old.xmin + old.xmax) / 2;
            m_bounds.xmin = mid - width / 2;
            m_bounds.xmax = mid + width / 2;
        } else {
            m_bounds.xmax = old.xmin + width;
        }
        changed = !(old == m_bounds);
    }
    if (!extent.isEmpty()) {
        int32_t ymax = m_bounds.ymin + (extent.ymax - extent.ymin);
        if (ymax != m_bounds.ymax) {
            m_bounds.ymax = ymax;
            changed = true;
        }
    }
    if (changed) {
        m_boundsChanged = true;
        // The text rectangle follows the new bounds at the next device update.
    }
    m_scrollLine = 0;
    m_scrollH = 0;
    m_boundsValid = true;
    if (changed)
        updateDeviceMatrix();
    return m_bounds;
}

// Brings the matrices, text rectangle and layout in step with the host and returns whether
// anything had to be updated. It does nothing without an owner, so pending bounds changes wait
// until there is one.
bool RichEdit::updateDeviceMatrix()
{
    if (!m_host || !m_host->hasOwner())
        return false;
    int version = getContentVersion();
    foundation::MATRIX next = m_host->ownerToDevice();
    bool translationChanged = next.tx != m_textToDevice.tx || next.ty != m_textToDevice.ty;
    bool floats = version >= 8 && m_host->usesVersion8Rules();
    // Changed bounds are handled like a changed scale, as both call for new metrics and a new text
    // rectangle.
    bool linearChanged = !sameMatrix(next, m_textToDevice, floats) || m_boundsChanged;
    if (!translationChanged && !linearChanged)
        return false;
    m_boundsChanged = false;
    if (linearChanged)
        invalidateMetrics();
    m_textToDevice = next;
    foundation::MATRIX inverse = next;
    inverse.convertToFloat();
    double a = inverse.floats.a;
    double b = inverse.floats.b;
    double c = inverse.floats.c;
    double d = inverse.floats.d;
    double det = a * d - b * c;
    // When the matrix cannot be inverted, m_deviceToText keeps its previous value, so users of it
    // must check m_invertible first.
    m_invertible = det != 0 && std::isfinite(det);
    if (m_invertible) {
        double ia = d / det;
        double ib = -b / det;
        double ic = -c / det;
        double id = a / det;
        // The inverse translation undoes the forward one after scaling: for a scale of 2 and a tx
        // of 100 it is -50, so device x 300 maps to 100.
        double tx = -(ia * next.tx + ic * next.ty);
        double ty = -(ib * next.tx + id * next.ty);
        m_deviceToText.setComponents(tx, ty, ia, ib, ic, id);
    }
    foundation::SRECT rect = insetRect(m_bounds, 40);
    if (!rect.isEmpty() && !usesEmbeddedFonts())
        rect = m_textToDevice.transformRect(rect);
    bool relaid = setTextRect(rect);
    // The rectangle can stay the same while the scale under the text changes; the lines then still
    // have to be wrapped with the new metrics.
    if (!relaid && linearChanged)
        wrapLines(0, 0);
    return true;
}

// Returns true when the lines were wrapped here, so that the caller does not do it again.
bool RichEdit::setTextRect(const foundation::SRECT& rect)
{
    bool wordWrap = m_flags & kWordWrap;
    bool sameSize = (rect.xmax - rect.xmin) == (m_textRect.xmax - m_textRect.xmin)
        && (rect.ymax - rect.ymin) == (m_textRect.ymax - m_textRect.ymin) && rect.isEmpty() == m_textRect.isEmpty();
    bool moved = rect.xmin != m_textRect.xmin || rect.ymin != m_textRect.ymin;
    if (sameSize && wordWrap == m_lastWordWrap && !moved)
        return false;
    bool wrapChanged = wordWrap != m_lastWordWrap;
    m_textRect = rect;
    m_lastWordWrap = wordWrap;
    bool relaid = false;
    // A rectangle that merely moved leaves the line breaks valid from version 8 on, and dropping
    // each line's cached state is enough. Content up to version 7 is wrapped again on a move as
    // well.
    if (!sameSize || wrapChanged || getContentVersion() <= 7) {
        invalidateMetrics();
        if (!m_images.empty())
            resetImagePlacement();
        wrapLines(0, 0);
        relaid = true;
    } else {
        for (auto& l : m_lines)
            l->invalidate();
    }
    // The new layout may have fewer lines or more room, so both scroll positions are brought back
    // within their limits. This has to follow the wrapping, which the limits are computed from.
    int32_t maxLine = getMaxScrollV();
    if (m_scrollLine != 0)
        m_scrollLine = std::min(m_scrollLine, maxLine);
    setScrollH(m_scrollH);
    if (!m_images.empty()) {
        placeTrailingImages();
        positionImages();
        // The clip follows the field's new size.
        for (auto& image : m_images) {
            FieldImage* object = image->displayObject.get();
            if (object && image->width != 0 && image->height != 0 && (object->isLibraryInstance() || object->isSized())) {
                object->removeMask();
                createImageMask(*image);
            }
        }
    }
    return relaid;
}

int32_t RichEdit::getMaxScrollV()
{
    if (lineCount() < 2)
        return 0;
    int version = getContentVersion();
    int32_t counted = lineCount();
    if ((!isEditable() || hasStyleSheet()) && line(counted - 1).chars.empty())
        --counted;
    int32_t room = m_textRect.isEmpty() ? 0 : m_textRect.ymax - m_textRect.ymin;
    LineMetrics last = getLineMetrics(counted - 1);
    // Starting at minus the last line's leading cancels the leading added for it below, as that
    // gap may hang over the bottom edge.
    int32_t accumulated = version >= 8 ? -std::max(last.leading, 0) : 0;
    int32_t top = counted - 1;
    for (int32_t k = counted - 1; k >= 0; --k) {
        LineMetrics m = getLineMetrics(k);
        int32_t need = accumulated + m.ascent + m.descent + (version >= 8 ? std::max(m.leading, 0) : 0);
        if (need > room)
            break;
        accumulated += m.height;
        top = k;
    }
    return std::min(top, lineCount() - 1);
}

void RichEdit::setScrollV(int32_t lineIndex)
{
    int32_t before = m_scrollLine;
    m_scrollLine = lineIndex == 0 ? 0 : std::clamp(lineIndex, 0, getMaxScrollV());
    if (m_scrollLine != before && !m_images.empty())
        positionImages();
}

void RichEdit::scrollVBy(int32_t delta)
{
    setScrollV(m_scrollLine + delta);
}

// Returns how many lines from the scroll position are fully visible, not a line index. A line's
// leading need not fit, and the result is at least 1 even when nothing fits.
int32_t RichEdit::getBottomScrollV()
{
    int32_t top = m_textRect.isEmpty() ? 0 : m_textRect.ymin;
    int32_t bottom = m_textRect.isEmpty() ? 0 : m_textRect.ymax;
    int32_t count = 0;
    for (int32_t i = m_scrollLine; i < lineCount(); ++i) {
        LineMetrics m = getLineMetrics(i);
        if (top + m.ascent + m.descent > bottom)
            break;
        ++count;
        top += m.height;
    }
    return std::max(count, 1);
}

int32_t RichEdit::getScrollTop()
{
    int32_t height = 0;
    for (int32_t i = 0; i < m_scrollLine && i < lineCount(); ++i)
        height += getLineMetrics(i).height;
    return height;
}

int32_t RichEdit::getMaxScrollH()
{
    if (m_flags & kWordWrap)
        return 0;
    int version = getContentVersion();
    int32_t xmin = m_textRect.isEmpty() ? 0 : m_textRect.xmin;
    int32_t xmax = m_textRect.isEmpty() ? 0 : m_textRect.xmax;
    if (m_textRect.isEmpty() && version < 9)
        xmin = 0;
    double widest = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        double end = 0;
        getCharX(i, 0, &end, false);
        widest = std::max(widest, end - xmin);
    }
    int32_t w = static_cast<int32_t>(widest);
    // An editable field can scroll past its text by a quarter of its width, at least 16 units. In
    // a rectangle from 0 to 4000, text 3500 wide can still scroll by 500.
    if (isEditable() && !hasStyleSheet())
        w += std::max(16, (xmax - xmin) / 4);
    return std::max(0, xmin + w - xmax);
}

// Fields that wrap or cannot be selected stay at 0 unless kScrollSetByScript is set. For a
// wrapping field that flag changes nothing, since getMaxScrollH gives 0 and the clamp follows it.
void RichEdit::setScrollH(int32_t value)
{
    bool allowed = !(m_flags & (kWordWrap | kNoSelect)) || (m_flags & kScrollSetByScript);
    if (value != 0 && allowed)
        m_scrollH = std::clamp(value, 0, getMaxScrollH());
    else
        m_scrollH = 0;
}

// Tells the host about scrolling when a position or a limit differs from what was last reported.
// The new state is stored before the calls below, so a nested call with the same state returns at
// once.
void RichEdit::notifyScroll()
{
    int32_t state[4] = { m_scrollLine, getMaxScrollV(), m_scrollH, getMaxScrollH() };
    if (std::equal(state, state + 4, m_reportedScroll))
        return;
    bool lineScrolled = state[0] != m_reportedScroll[0];
    std::copy(state, state + 4, m_reportedScroll);
    if (lineScrolled && !m_images.empty())
        positionImages();
    if (m_host)
        m_host->scrolled();
}

int32_t RichEdit::lineTop(int32_t lineIndex, bool fromScroll)
{
    int32_t top = m_textRect.isEmpty() ? 0 : m_textRect.ymin;
    for (int32_t i = fromScroll ? m_scrollLine : 0; i < lineIndex; ++i)
        top += getLineMetrics(i).height;
    return top;
}

// The outputs are left untouched when the line does not exist. From version 10 on a negative
// leading is reported by its size, so -2 comes out as 2.
bool RichEdit::getLineMetricsPixels(int32_t lineIndex, double& x, double& width, double& ascent, double& descent,
    double& height, double& leading)
{
    if (lineIndex < 0 || lineIndex >= lineCount())
        return false;
    LineMetrics m = getLineMetrics(lineIndex);
    ascent = textToPixels(m.ascent);
    descent = textToPixels(m.descent);
    height = textToPixels(m.height);
    leading = textToPixels(m.leading);
    if (m.leading < 0 && getContentVersion() >= 10)
        leading = -leading;
    double end = 0;
    double start = getCharX(lineIndex, 0, &end, false);
    x = textToPixels(start);
    width = textToPixels(end - start);
    return true;
}

// Box of one character in the field's units. With endEdge set it is a box without width at the
// character's left edge, and an index equal to the text length is then accepted too, for the place
// after the last character.
bool RichEdit::getCharBoundaries(int64_t index, foundation::SRECT& rect, bool endEdge)
{
    if (index < 0 || index > m_textLength || (index == m_textLength && !endEdge))
        return false;
    int32_t lineIndex = 0;
    int32_t offset = 0;
    findLine(index, lineIndex, offset);
    // The place after the last character may be found on a line past the end; it belongs to the
    // end of the last line.
    if (lineIndex >= lineCount()) {
        lineIndex = lineCount() - 1;
        offset = line(lineIndex).count();
    }
    int version = getContentVersion();
    if (lineIndex < m_scrollLine || lineIndex > m_scrollLine + getBottomScrollV())
        return false;
    int32_t top = lineTop(lineIndex, version >= 13);
    double x1 = getCharX(lineIndex, offset, nullptr, false);
    double x2 = endEdge ? x1 : getCharX(lineIndex, offset + 1, nullptr, false);
    // A character without width has no box; a paragraph end is one, as both its edges lie at the
    // end of the text.
    if (x1 == x2 && !endEdge)
        return false;
    LineMetrics m = getLineMetrics(lineIndex);
    foundation::SRECT box { static_cast<int32_t>(x1), static_cast<int32_t>(x2), top, top + m.ascent + m.descent };
    if (!usesEmbeddedFonts() && m_invertible) {
        foundation::SPOINT a = m_deviceToText.transformPoint({ box.xmin, box.ymin });
        foundation::SPOINT b = m_deviceToText.transformPoint({ box.xmax, box.ymax });
        box = { a.x, b.x, a.y, b.y };
    }
    if (m_record && version >= 9) {
        box.xmin += 40;
        box.xmax += 40;
        box.ymin += 40;
        box.ymax += 40;
    }
    rect = box;
    return true;
}

// Shared first step of the point queries: converts pixels to the rectangle's units and fills in
// the line, the count of characters before it and whether the point is inside the line's band or
// below it. True means a line was chosen, not that the point touches it, so callers test inBand or
// below.
bool RichEdit::lineAtPoint(double x, double y, bool withinRect, PointHit& hit)
{
    if (lineCount() == 0 || (withinRect && m_textRect.isEmpty()))
        return false;
    double dx = -1;
    double dy = -2;
    if (m_record && getContentVersion() >= 9) {
        dx = 1;
        dy = -1;
    }
    int32_t px = twipsToDevice(static_cast<int32_t>((x + dx) * 20), false);
    int32_t py = twipsToDevice(static_cast<int32_t>((y + dy) * 20), true);
    foundation::SRECT rect = m_textRect.isEmpty() ? foundation::SRECT { 0, 0, 0, 0 } : m_textRect;
    hit.x = rect.xmin + px;
    int32_t pointY = rect.ymin + py;
    if (withinRect && (hit.x < rect.xmin || hit.x > rect.xmax || py < 0 || pointY > rect.ymax))
        return false;
    int32_t top = rect.ymin;
    hit.before = 0;
    // Lines scrolled off the top still count, because the callers return indexes into the whole
    // text.
    for (int32_t i = 0; i < m_scrollLine; ++i)
        hit.before += line(i).count();
    for (int32_t i = m_scrollLine; i < lineCount(); ++i) {
        int32_t height = getLineMetrics(i).height;
        hit.inBand = pointY >= top && pointY < top + height;
        hit.below = pointY >= top + height;
        if (hit.inBand || i == lineCount() - 1 || (!m_textRect.isEmpty() && top + height >= m_textRect.ymax)) {
            hit.line = i;
            return true;
        }
        hit.before += line(i).count();
        top += height;
    }
    return false;
}

// Strict lookup: a point beside the text or outside the lines gives -1. With 10 characters before
// the line and character edges at 0, 100 and 200, x = 150 finds offset 2 and returns 11.
int32_t RichEdit::getCharIndexAtPoint(double x, double y)
{
    PointHit hit;
    if (!lineAtPoint(x, y, true, hit) || !hit.inBand)
        return -1;
    double end = 0;
    double start = getCharX(hit.line, 0, &end, false);
    if (hit.x < start || hit.x > end)
        return -1;
    int32_t r = findOffsetAtX(hit.line, hit.x, false);
    return static_cast<int32_t>(hit.before + (r > 0 ? r - 1 : r));
}

// Lenient counterpart of getCharIndexAtPoint: a point outside the rectangle is accepted, and one
// below the chosen line gives the index just after that line's characters.
int32_t RichEdit::getCharIndexNearestPoint(double x, double y)
{
    PointHit hit;
    if (!lineAtPoint(x, y, false, hit))
        return lineCount() == 0 ? 0 : static_cast<int32_t>(m_textLength);
    if (hit.below)
        return static_cast<int32_t>(hit.before + line(hit.line).count());
    int32_t r = findOffsetAtX(hit.line, hit.x, false);
    return static_cast<int32_t>(hit.before + (r > 0 ? r - 1 : r));
}

int32_t RichEdit::getLineIndexAtPoint(double x, double y)
{
    PointHit hit;
    if (!lineAtPoint(x, y, true, hit) || !hit.inBand)
        return -1;
    return hit.line;
}

int32_t RichEdit::getLineIndexOfChar(int64_t index) const
{
    if (index < 0 || index >= m_textLength)
        return -1;
    int32_t l = 0;
    int32_t offset = 0;
    findLine(index, l, offset);
    return l;
}

int64_t RichEdit::getLineOffset(int32_t lineIndex) const
{
    if (lineIndex < 0 || lineIndex >= lineCount())
        return -1;
    int64_t offset = 0;
    for (int32_t i = 0; i < lineIndex; ++i)
        offset += line(i).count();
    return offset;
}

// Passing -1 asks for the caret's line. A caret at the very end of the text may be found past the
// last line, hence the clamp. The length includes the line's break.
int32_t RichEdit::getLineLength(int32_t lineIndex) const
{
    if (lineIndex == -1) {
        int32_t l = 0;
        int32_t offset = 0;
        findLine(m_caret, l, offset);
        lineIndex = std::min(l, lineCount() - 1);
    }
    if (lineIndex < 0 || lineIndex >= lineCount())
        return -1;
    return line(lineIndex).count();
}

bool RichEdit::getLineText(int32_t lineIndex, std::u16string& out) const
{
    if (lineIndex < 0 || lineIndex >= lineCount())
        return false;
    const ELine& l = line(lineIndex);
    out.clear();
    int32_t n = l.count();
    // All line ends at the tail are dropped and replaced by a single 13, so "ab" followed by 13
    // and 10 comes out as "ab" and 13.
    while (n > 0 && isLineEnd(l.chars[static_cast<size_t>(n - 1)].code))
        --n;
    for (int32_t i = 0; i < n; ++i)
        out.push_back(l.chars[static_cast<size_t>(i)].code);
    if (n < l.count())
        out.push_back(13);
    return true;
}

// Steps back over wrapped lines until the line before ends a paragraph or is empty. An index equal
// to the text length is valid and belongs to the last line.
int64_t RichEdit::getFirstCharInParagraph(int64_t index) const
{
    if (index < 0 || index > m_textLength)
        return -1;
    int32_t l = 0;
    int32_t offset = 0;
    findLine(index, l, offset);
    if (l >= lineCount())
        l = lineCount() - 1;
    if (l < 0)
        return -1;
    if (l == 0)
        return 0;
    while (l > 0 && !line(l - 1).chars.empty() && !line(l - 1).endsParagraph())
        --l;
    return getLineOffset(l);
}

// Gives the index of the paragraph's closing break, or the text length when the last paragraph has
// none. For "ab", a break and "cd", index 0 gives 2 and index 4 gives 5.
int64_t RichEdit::getParagraphEnd(int64_t index) const
{
    if (index < 0 || index > m_textLength)
        return -1;
    int32_t l = 0;
    int32_t offset = 0;
    findLine(index, l, offset);
    int64_t start = getLineOffset(std::min(l, lineCount() - 1));
    for (int32_t i = std::min(l, lineCount() - 1); i < lineCount(); ++i) {
        const ELine& ln = line(i);
        if (ln.endsParagraph() || ln.chars.empty())
            return ln.chars.empty() ? start : start + ln.count() - 1;
        start += ln.count();
    }
    return m_textLength;
}

// Counts forward from index while the paragraph's start stays the same, so the closing break is
// included. Every step looks up the line again, which makes this slow for long paragraphs.
int64_t RichEdit::getParagraphLength(int64_t index) const
{
    if (index < 0 || index > m_textLength)
        return -1;
    int64_t start = getFirstCharInParagraph(index);
    if (start < 0)
        return -1;
    int64_t i = index;
    while (i < m_textLength && getFirstCharInParagraph(i) == start)
        ++i;
    return i - start;
}

// Copies the half-open range from start to end. A 10 becomes lineFeed, or stays 10 when lineFeed
// is 0, and a 13 is dropped, so a 13 and 10 pair yields one unit and the result can be shorter
// than the range.
std::u16string RichEdit::getTextRange(int64_t start, int64_t end, uint16_t lineFeed) const
{
    std::u16string out;
    int64_t index = 0;
    for (const auto& l : m_lines) {
        for (const EChar& c : l->chars) {
            if (index >= start && index < end) {
                if (c.code == 10)
                    out.push_back(lineFeed ? lineFeed : 10);
                else if (c.code != 13)
                    out.push_back(c.code);
            }
            ++index;
        }
    }
    return out;
}

// Splits the half-open range into stretches where both the character and the paragraph format stay
// the same. Line boundaries do not split a run, as the index counts on across them.
std::vector<std::pair<int64_t, int64_t>> RichEdit::getFormatRuns(int64_t start, int64_t end) const
{
    std::vector<std::pair<int64_t, int64_t>> runs;
    int64_t index = 0;
    int32_t lastChar = -1;
    int32_t lastPara = -1;
    for (const auto& l : m_lines) {
        for (const EChar& c : l->chars) {
            if (index >= start && index < end) {
                if (runs.empty() || c.charFormat != lastChar || c.paraFormat != lastPara)
                    runs.push_back({ index, index + 1 });
                else
                    runs.back().second = index + 1;
                lastChar = c.charFormat;
                lastPara = c.paraFormat;
            }
            ++index;
        }
    }
    return runs;
}

} // namespace textfields
