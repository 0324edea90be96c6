/*
 * Breaks a field's text into lines and measures them against the text rectangle. The text is the
 * run of characters over the ELine objects in m_lines, so breaking moves characters between
 * neighbouring lines. wrapLines drives the work: from content version 8 on, wrapParagraph lays out
 * lines up to a paragraph end, while for older content wrapLineLegacy finishes one line per call.
 * Both take their edges from lineLimits, measure with measureLine, and leave line ends and the
 * joining of lines to paragraphEnd.
 */
#include "text/fields/RichEdit.h"
#include "text/fields/internal/TextChars.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace textfields {

// The answer is cached in m_fontLanguage, where a negative value means not worked out yet. It
// comes from the font named in the field's tag record and stays 1 when no such font is found.
// canBreakPair and isWordBreakAt pass it to the break rules.
int RichEdit::getFontLanguage()
{
    if (m_fontLanguage >= 0)
        return m_fontLanguage;
    int language = 1;
    if (m_host && m_host->hasOwner() && m_record) {
        // The record starts with a 16-bit flag word, low byte first: bytes 0x34 0x12 read as
        // 0x1234. A font id follows at bytes 2 and 3 in the same order, or a class name from byte
        // 2 up to a zero byte or the end of the record.
        uint16_t word = static_cast<uint16_t>(m_record[0] | (m_recordLength > 1 ? m_record[1] << 8 : 0));
        RecordFont font;
        bool found = false;
        if (word & kHasFont) {
            int id = m_recordLength > 3 ? (m_record[2] | m_record[3] << 8) : 0;
            found = id != 0 && m_host->findRecordFont(id, font);
        } else if ((word & kHasFontClass) && m_host->isBytecodeMovie()) {
            std::string name;
            for (int32_t i = 2; i < m_recordLength && m_record[i]; ++i)
                name += static_cast<char>(m_record[i]);
            found = m_host->findRecordFontClass(name, font);
        }
        if (found) {
            if (font.tagCode == 48 || font.tagCode == 75)
                language = getContentVersion() <= 5 ? ((font.styleFlags & 0x40) ? 2 : 1) : font.languageCode;
            else if (font.infoTagCode == 62)
                language = font.languageCode;
            else
                language = (font.styleFlags & 0x40) ? 2 : 1;
        }
    }
    m_fontLanguage = language;
    return language;
}

// The margins of a line in twips: an image beside the line widens the margin on its side.
void RichEdit::lineMargins(int32_t lineIndex, const EParaFormat& p, int32_t& left, int32_t& right) const
{
    // The insets are indexed by the line's number in the field, not within the paragraph. Only the
    // length of leftInsets is checked, so both lists must be equally long.
    left = p.leftMargin;
    right = p.rightMargin;
    if (m_images.empty() || lineIndex < 0 || static_cast<size_t>(lineIndex) >= p.leftInsets.size())
        return;
    uint16_t leftInset = p.leftInsets[static_cast<size_t>(lineIndex)];
    uint16_t rightInset = p.rightInsets[static_cast<size_t>(lineIndex)];
    // An inset replaces a smaller margin and is not added to it: margin 200 with inset 1500 gives
    // 1500. A zero inset is left out of the max, which would otherwise raise a negative margin to
    // 0.
    if (leftInset != 0)
        left = std::max<int32_t>(left, leftInset);
    if (rightInset != 0)
        right = std::max<int32_t>(right, rightInset);
}

// Gives the absolute x range a line may fill, in device units. Indent, block indent and bullet are
// not part of it: measureLine puts them into the starting pen, so the breakers can compare its end
// position with right.
void RichEdit::lineLimits(int32_t lineIndex, int32_t& left, int32_t& right)
{
    const EParaFormat& p = paragraphOf(lineIndex);
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    lineMargins(lineIndex, p, leftMargin, rightMargin);
    int32_t leftValue = twipsToDevice(leftMargin, false);
    int32_t rightValue = twipsToDevice(rightMargin, false);
    int32_t width = m_textRect.xmax - m_textRect.xmin;
    // Margins are cut to the rectangle's width, and right is not let fall below left. With a
    // rectangle from 0 to 100 and margins of 80 and 50, left is 80 and right is raised from 50 to
    // 80, a span of zero instead of a negative one.
    left = std::min(m_textRect.xmin + std::min(leftValue, width), m_textRect.xmax);
    right = std::max(m_textRect.xmax - std::min(rightValue, width), m_textRect.xmin);
    right = std::max(right, left);
}

LineGeometry RichEdit::getLineGeometry(int32_t lineIndex)
{
    const EParaFormat& p = paragraphOf(lineIndex);
    bool firstOfParagraph = lineIndex == 0 || line(lineIndex - 1).endsParagraph() || line(lineIndex - 1).chars.empty();
    int32_t start = (firstOfParagraph ? twipsToDevice(p.indent, false) : 0) + twipsToDevice(p.blockIndent, false)
        + (p.bullet ? twipsToDevice(720, false) : 0);
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    lineMargins(lineIndex, p, leftMargin, rightMargin);
    LineGeometry geometry { &p, start, twipsToDevice(leftMargin, false), twipsToDevice(rightMargin, false) };
    ELine& l = *m_lines[static_cast<size_t>(lineIndex)];
    if (!l.runsValid)
        buildRuns(lineIndex, geometry);
    return geometry;
}

// Returns how far a tab moves the pen, not where it lands. With explicit stops the first entry in
// list order beyond the pen wins, so the list must ascend to give the nearest one. Past the last
// stop a tab has no width.
double RichEdit::tabAdvance(const EParaFormat& paragraph, const ECharFormat& format, int32_t leftValue, double pen)
{
    if (!paragraph.tabStops.empty()) {
        for (int32_t stop : paragraph.tabStops) {
            // Stops are points, read from HTML without a bound: one beyond any field saturates
            // instead of wrapping to a negative position.
            int64_t twips = std::clamp<int64_t>(static_cast<int64_t>(stop) * 20, INT32_MIN, INT32_MAX);
            double position = m_textRect.xmin + leftValue + twipsToDevice(static_cast<int32_t>(twips), false);
            if (position > pen)
                return position - pen;
        }
        return 0;
    }
    int64_t unit = 4 * static_cast<int64_t>(format.tabUnit);
    if (unit <= 0)
        return 0;
    // Default stops are multiples of four tab units, counted from x 0. With a tabUnit of 12 the
    // unit is 48: a pen at 100 goes to 144, an advance of 44, and a pen exactly at 96 still moves
    // a full 48.
    double next = (std::floor(pen / static_cast<double>(unit)) + 1) * static_cast<double>(unit);
    return next - pen;
}

// The advance of characters from..to-1 of a line (masked in a password field), starting at
// pen, one device call per run of one format.
double RichEdit::measureChars(int32_t lineIndex, int32_t from, int32_t to, uint16_t next, double pen)
{
    const ELine& l = line(lineIndex);
    const EParaFormat& p = paragraphOf(lineIndex);
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    lineMargins(lineIndex, p, leftMargin, rightMargin);
    int32_t leftValue = twipsToDevice(leftMargin, false);
    bool password = m_flags & kPassword;
    int version = getContentVersion();
    double start = pen;
    std::vector<uint16_t> units;
    int32_t i = from;
    while (i < to) {
        const EChar& first = l.chars[static_cast<size_t>(i)];
        size_t formatIndex = first.charFormat < m_charFormats.size() ? first.charFormat : 0;
        ECharFormat* format = m_charFormats.empty() ? &m_currentChar : &m_charFormats[formatIndex];
        computeMetrics(*format);
        // A tab ends a run because its width depends on the pen reached so far. In a password
        // field it is masked and measured as an asterisk like the rest.
        if (first.code == 9 && !password) {
            pen += tabAdvance(p, *format, leftValue, pen);
            ++i;
            continue;
        }
        int32_t j = i;
        units.clear();
        while (j < to && l.chars[static_cast<size_t>(j)].charFormat == first.charFormat
            && (password || l.chars[static_cast<size_t>(j)].code != 9)) {
            units.push_back(password ? uint16_t('*') : l.chars[static_cast<size_t>(j)].code);
            ++j;
        }
        // The device also gets the character after the run, even one in another format or beyond
        // the range; 0 means nothing follows. A password field masks it too, so the real character
        // has no influence on the width.
        uint16_t after = j < to ? l.chars[static_cast<size_t>(j)].code : next;
        if (password && after)
            after = '*';
        m_device->setFormat(*format, version);
        pen += m_device->measureRun(units.data(), static_cast<int32_t>(units.size()), after, pen);
        i = j;
    }
    return pen - start;
}

// Has two results: with widthOnly the width of the characters from..to-1, otherwise the absolute x
// at their end, indents and margins included. The breakers compare the second with the right limit
// and then add or subtract the first.
double RichEdit::measureLine(int32_t lineIndex, int32_t from, int32_t to, bool widthOnly)
{
    m_device->begin();
    getLineMetrics(lineIndex);
    computeMetrics(m_currentChar);
    LineGeometry geometry = getLineGeometry(lineIndex);
    const ELine& l = line(lineIndex);
    // The line end that closes a paragraph is not measured, so the range is clamped to the
    // characters before it.
    int32_t measured = l.count() - (l.endsParagraph() ? 1 : 0);
    from = std::clamp(from, 0, measured);
    to = std::clamp(to, from, measured);
    double pen;
    // From version 8 on a negative indent cannot pull the line left of the text area. With xmin
    // 40, a start offset of -15 and a left margin of 5, the pen starts at 40, and in older content
    // at 30.
    if (getContentVersion() >= 8)
        pen = std::min(m_textRect.xmin + std::max(0, geometry.startOffset + geometry.leftMargin), m_textRect.xmax);
    else
        pen = std::min(m_textRect.xmin + geometry.startOffset + geometry.leftMargin, m_textRect.xmax);
    uint16_t next = to < measured ? l.chars[static_cast<size_t>(to)].code : 0;
    double start = pen;
    // Tabs advance to stops counted from the text area, so the characters before 'from' move
    // the pen too.
    if (from > 0)
        pen += measureChars(lineIndex, 0, from, l.chars[static_cast<size_t>(from)].code, pen);
    double first = pen;
    pen += measureChars(lineIndex, from, to, next, pen);
    m_device->end();
    if (widthOnly)
        return pen - (from > 0 ? first : start);
    return pen;
}

// Tells whether a line may end between c and next. The content version picks the rule: up to 5 by
// code page and the format's double-byte flag, 6 and 7 by the legacy rule, later by
// canBreakBetween. canBreakAt passes a next of 0 at the end of a line.
bool RichEdit::canBreakPair(uint16_t c, uint16_t next, uint32_t charFormat)
{
    int version = getContentVersion();
    if (version <= 5) {
        bool doubleByte = charFormat < m_charFormats.size() && (m_charFormats[charFormat].flags & kFormatDoubleByte);
        return canBreakBetweenCodePage(c, next, doubleByte, m_host && m_host->isDoubleByteSystem());
    }
    if (version <= 7)
        return canBreakBetweenLegacy(c, next, getFontLanguage());
    return canBreakBetween(c, next, getFontLanguage());
}

// Whether a line may end after character index of the line.
bool RichEdit::canBreakAt(int32_t lineIndex, int32_t index)
{
    const ELine& l = line(lineIndex);
    if (index < 0 || index >= l.count())
        return false;
    uint16_t next = index + 1 < l.count() ? l.chars[static_cast<size_t>(index + 1)].code : 0;
    return canBreakPair(l.chars[static_cast<size_t>(index)].code, next, l.chars[static_cast<size_t>(index)].charFormat);
}

// Moves the characters after 'keep' characters of the line to a new line below it.
void RichEdit::splitLineAfter(int32_t lineIndex, int32_t keep)
{
    ELine& l = *m_lines[static_cast<size_t>(lineIndex)];
    // The characters move only after the insertion worked, so a refused line loses no text. With
    // nothing to move, no empty line is made.
    if (keep >= l.count() || !insertLine(lineIndex + 1))
        return;
    ELine& next = *m_lines[static_cast<size_t>(lineIndex + 1)];
    next.chars.assign(l.chars.begin() + keep, l.chars.end());
    l.chars.resize(static_cast<size_t>(keep));
    l.invalidate();
    next.invalidate();
}

// Splitting a piece at a time would copy the rest of the line at every line end, which makes
// setting the text of a field of many lines quadratic.
void RichEdit::splitAtLineEnds(int32_t lineIndex)
{
    ELine& l = *m_lines[static_cast<size_t>(lineIndex)];
    std::vector<int32_t> pieceStarts;
    // A line end in last place only closes the line and starts no piece. For a, LF, b, LF, c the
    // starts are 2 and 4: the line keeps "a" with its LF, and the pieces are "b" with its LF and
    // "c".
    for (int32_t k = 0; k + 1 < l.count(); ++k) {
        if (isLineEnd(l.chars[static_cast<size_t>(k)].code))
            pieceStarts.push_back(k + 1);
    }
    if (pieceStarts.empty())
        return;
    std::vector<std::unique_ptr<ELine>> pieces;
    pieces.reserve(pieceStarts.size());
    for (size_t p = 0; p < pieceStarts.size(); ++p) {
        int32_t end = p + 1 < pieceStarts.size() ? pieceStarts[p + 1] : l.count();
        auto piece = std::make_unique<ELine>();
        piece->chars.assign(l.chars.begin() + pieceStarts[p], l.chars.begin() + end);
        pieces.push_back(std::move(piece));
    }
    l.chars.resize(static_cast<size_t>(pieceStarts.front()));
    l.invalidate();
    m_lines.insert(m_lines.begin() + lineIndex + 1, std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
}

void RichEdit::joinNextLine(int32_t lineIndex)
{
    ELine& l = *m_lines[static_cast<size_t>(lineIndex)];
    ELine& next = *m_lines[static_cast<size_t>(lineIndex + 1)];
    l.chars.insert(l.chars.end(), next.chars.begin(), next.chars.end());
    l.invalidate();
    m_lines.erase(m_lines.begin() + lineIndex + 1);
}

// The paragraph-end handling shared by the breakers. Splits after line ends in the middle of
// the line, joins the next line to a line that does not end its paragraph, and appends the
// empty last line after a final line end. Sets stop when the breaker is done with the line;
// otherwise 'line' is the line to handle again.
bool RichEdit::paragraphEnd(int32_t& lineIndex, bool& stop)
{
    ELine& l = *m_lines[static_cast<size_t>(lineIndex)];
    for (int32_t i = 0; i + 1 < l.count(); ++i) {
        if (isLineEnd(l.chars[static_cast<size_t>(i)].code)) {
            int32_t current = lineIndex;
            // Split after every line end; the rest of each piece moves down.
            for (;;) {
                ELine& piece = *m_lines[static_cast<size_t>(current)];
                int32_t at = -1;
                for (int32_t k = 0; k + 1 < piece.count(); ++k) {
                    if (isLineEnd(piece.chars[static_cast<size_t>(k)].code)) {
                        at = k;
                        break;
                    }
                }
                if (at < 0)
                    break;
                splitLineAfter(current, at + 1);
                ++current;
            }
            lineIndex = current;
            stop = false;
            return true;
        }
    }
    stop = true;
    // Text that closes with a line end has one more, empty line. It is added only below the last
    // line, so laying out again does not pile up empty lines.
    if (l.endsParagraph()) {
        if (lineIndex == lineCount() - 1)
            insertLine(lineIndex + 1);
        return true;
    }
    if (lineIndex < lineCount() - 1) {
        joinNextLine(lineIndex);
        stop = false;
        return true;
    }
    return true;
}

// Lays out the lines from first on and leaves the last keep lines alone. The field must hold at
// least one line, or the clamp of first has no valid range. The device's begin and end calls nest,
// because measureLine makes its own pair.
void RichEdit::wrapLines(int32_t first, int32_t keep)
{
    first = std::clamp(first, 0, lineCount() - 1);
    int version = getContentVersion();
    m_device->begin();
    if (!m_images.empty())
        relayoutImagesFrom(first);
    int32_t estimate = 0;
    const ELine& l = line(first);
    // The average character width only gives the breakers a first guess, which measuring corrects.
    // From version 8 on at most 100 characters are sampled. Without word wrap or with an empty
    // first line it stays 0, and the guess is then the end of the line.
    if ((m_flags & kWordWrap) && l.count() > 0) {
        int32_t n = version <= 7 ? l.count() : std::min(l.count(), 100);
        double w = measureLine(first, 0, n, true);
        estimate = m_device->averageCharWidth(w, n);
        if (estimate == 0)
            estimate = 1;
    }
    // The line count is read again on each pass, since wrapping adds and removes lines.
    // wrapParagraph returns the last line it finished; the legacy breaker finishes one line, and
    // the text it split off is the next pass's line.
    for (int32_t i = first; i < lineCount() - keep; ++i) {
        if (version >= 8)
            i = wrapParagraph(i, estimate);
        else
            wrapLineLegacy(i, estimate);
    }
    m_boundsValid = false;
    m_cachedTextWidth = -1;
    if (!m_images.empty())
        positionImages();
    m_device->end();
}

// After a line that ends its paragraph, the images flow beside the next one when it has text.
void RichEdit::flowAfterParagraphEnd(int32_t lineIndex)
{
    if (m_images.empty() || lineIndex + 1 >= lineCount() || !line(lineIndex).endsParagraph()
        || line(lineIndex + 1).chars.empty())
        return;
    flowImages(line(lineIndex).count(), lineIndex + 1, lineIndex, false);
}

// Before line 0 is laid out, an image that came before any text stands beside it.
void RichEdit::flowLeadingImage(int32_t lineIndex)
{
    if (lineIndex == 0 && !m_images.empty() && m_images.front()->first)
        flowImages(0, 0, 0, true);
}

// Each round guesses a break, shrinks or grows the line by measuring, moves the rest to a new line
// and goes on there. A line that fits without ending its paragraph is joined with the next one and
// tried again, which undoes earlier wraps. Returns the index of the last line it set.
int32_t RichEdit::wrapParagraph(int32_t lineIndex, int32_t estimate)
{
    int version = getContentVersion();
    while (lineIndex < lineCount()) {
        ELine& l = *m_lines[static_cast<size_t>(lineIndex)];
        int32_t count = l.count();
        // Whether or not the line wraps, an image before any text is placed beside line 0.
        flowLeadingImage(lineIndex);
        if (count >= 1 && (m_flags & kWordWrap) && !m_textRect.isEmpty()) {
            auto code = [&](int32_t i) -> uint16_t { return i < count ? l.chars[static_cast<size_t>(i)].code : 0; };
            int32_t m = 0;
            int32_t t = 0;
            lineLimits(lineIndex, m, t);
            int32_t end = count - 1;
            for (int32_t i = 0; i < count; ++i) {
                if (isLineEnd(code(i))) {
                    end = i;
                    break;
                }
            }
            int32_t available = t - m;
            int32_t u = end;
            // The guess is an index one below the number of average characters that fit: 300 units
            // at 7 each hold 42, so it is 41. A guess beyond the line becomes end.
            if (estimate >= 1 && available / estimate >= 1) {
                int32_t v = available / estimate;
                int32_t w = v == 1 ? 1 : v - 1;
                u = w < count ? w : end;
            }
            int32_t d = u;
            bool found = false;
            for (int32_t j = u; j >= 0; --j) {
                if (canBreakAt(lineIndex, j)) {
                    d = j;
                    found = true;
                    break;
                }
            }
            double e = measureLine(lineIndex, 0, std::min(count, d + 1), false);
            // e is the absolute x after character d. Its fraction is dropped, so text ending at
            // 100.9 still fits a limit of 100.
            if (t < static_cast<int32_t>(e)) {
                if (found) {
                    while (t < static_cast<int32_t>(e)) {
                        // Whole words go first: k moves back to the nearest break, and characters
                        // k to d come off the width. With no earlier break, the loop after this
                        // one removes single characters. It stops at d equal to 0, so a line keeps
                        // at least one character however narrow the field is.
                        int32_t k = d;
                        while (k >= 1 && !canBreakPair(code(k - 1), code(k), l.chars[static_cast<size_t>(k - 1)].charFormat))
                            --k;
                        if (k < 1)
                            break;
                        e -= measureLine(lineIndex, k, d + 1, true);
                        d = k - 1;
                    }
                }
                while (t < static_cast<int32_t>(e) && d >= 1) {
                    e -= measureLine(lineIndex, d, d + 1, true);
                    --d;
                }
            } else {
                double f = t;
                bool grew = false;
                while (e < f) {
                    int32_t hit = -1;
                    // The search looks no further ahead than one character for each unit left,
                    // which keeps the scan short in a long paragraph.
                    for (int32_t idx = d + 1; idx <= end && idx - d - 1 <= f - e; ++idx) {
                        if (canBreakAt(lineIndex, idx)) {
                            hit = idx;
                            break;
                        }
                    }
                    if (hit < 0)
                        break;
                    double w = measureLine(lineIndex, d + 1, hit + 1, true);
                    if (e + w > f)
                        break;
                    d = hit;
                    e += w;
                    grew = true;
                    if (e == f)
                        break;
                }
                if (d < end && f - e > end - d && e + measureLine(lineIndex, d + 1, end + 1, true) < f)
                    d = end;
                // From version 9 on, a stretch without a break fills the line character by
                // character instead of ending where the guess fell. The character that reaches the
                // limit is left out.
                if (version >= 9 && !found && !grew) {
                    for (int32_t idx = d + 1; idx <= end; ++idx) {
                        if (canBreakAt(lineIndex, idx))
                            break;
                        e += measureLine(lineIndex, idx, idx + 1, true);
                        if (e >= f)
                            break;
                        d = idx;
                    }
                }
            }
            // Spaces after the break stay on this line even beyond the limit, so the next line
            // does not start with them. A line end right behind them comes along instead of making
            // a line of its own.
            while (d + 1 < count && isTrailingSpace(code(d + 1)))
                ++d;
            if (d + 1 < count && isLineEnd(code(d + 1)))
                ++d;
            if (d + 1 < count) {
                if (!insertLine(lineIndex + 1))
                    return lineIndex;
                ELine& again = *m_lines[static_cast<size_t>(lineIndex)];
                ELine& next = *m_lines[static_cast<size_t>(lineIndex + 1)];
                next.chars.assign(again.chars.begin() + d + 1, again.chars.end());
                again.chars.resize(static_cast<size_t>(d + 1));
                again.invalidate();
                next.invalidate();
                flowImages(d + 1, lineIndex + 1, lineIndex, false);
                ++lineIndex;
                continue;
            }
        }
        bool stop = false;
        paragraphEnd(lineIndex, stop);
        if (stop) {
            flowAfterParagraphEnd(lineIndex);
            return lineIndex;
        }
    }
    return lineCount() - 1;
}

// Returns once the line is split or its paragraph ends; wrapLines comes back for the remainder.
// Widths are cut to whole units at each step, unlike in wrapParagraph, so the two can break the
// same text differently.
void RichEdit::wrapLineLegacy(int32_t lineIndex, int32_t estimate)
{
    while (lineIndex < lineCount()) {
        ELine& l = *m_lines[static_cast<size_t>(lineIndex)];
        int32_t count = l.count();
        flowLeadingImage(lineIndex);
        if (count > 0 && (m_flags & kWordWrap) && !m_textRect.isEmpty()) {
            auto code = [&](int32_t i) -> uint16_t { return i < count ? l.chars[static_cast<size_t>(i)].code : 0; };
            auto pairBreaks = [&](int32_t k) {
                return canBreakPair(code(k - 1), code(k), l.chars[static_cast<size_t>(k - 1)].charFormat);
            };
            int32_t m = 0;
            int32_t t = 0;
            lineLimits(lineIndex, m, t);
            int32_t i = count - 1;
            if (estimate >= 1 && (t - m) / estimate >= 1) {
                int32_t v = (t - m) / estimate;
                int32_t w = v == 1 ? 1 : v - 1;
                i = w < count ? w : count - 1;
            }
            if (i < count - 1 && code(i) != 32 && code(i + 1) == 32)
                ++i;
            int32_t last = i;
            bool found = false;
            for (int32_t j = 0; j <= i; ++j) {
                if (isLineEnd(code(j)))
                    found = true;
            }
            if (!found) {
                for (int32_t j = i; j >= 1; --j) {
                    if (pairBreaks(j)) {
                        last = j - 1;
                        found = true;
                        break;
                    }
                }
            }
            int32_t w = static_cast<int32_t>(measureLine(lineIndex, 0, last + 1, false));
            // Too wide: go back to the previous break when one was found, otherwise by one
            // character. last can reach -1 here, which is why it is raised to 0 below.
            while (w > t && last >= 0) {
                int32_t g = last - 1;
                if (found) {
                    for (int32_t k = last; k >= 1; --k) {
                        if (pairBreaks(k)) {
                            g = k - 1;
                            break;
                        }
                    }
                }
                w -= static_cast<int32_t>(measureLine(lineIndex, g + 1, last + 1, true));
                last = g;
            }
            while (w > 0 && w <= t && last < count - 1) {
                int32_t idx = last + 1;
                while (idx < count - 1 && !isLineEnd(code(idx)) && !pairBreaks(idx + 1))
                    ++idx;
                int32_t grown = w + static_cast<int32_t>(measureLine(lineIndex, last + 1, idx + 1, true));
                if (grown > t)
                    break;
                w = grown;
                last = idx;
            }
            int32_t g = std::max(last, 0);
            int32_t split = -1;
            if (g + 1 < count) {
                // One space or line feed after the last fitting character stays on this line. For
                // "ab cd" with room for "ab", g is 1 and split is 3, which leaves "cd" for the
                // next line.
                if (code(g + 1) == 32 || code(g + 1) == 10) {
                    split = std::min(g + 2, count);
                } else if (pairBreaks(g + 1)) {
                    split = g + 1;
                } else {
                    for (int32_t k = g; k >= 1; --k) {
                        if (pairBreaks(k)) {
                            split = k;
                            break;
                        }
                    }
                    // Without a break the line is cut after g. With g at 0 it is not split at all,
                    // and paragraphEnd takes over.
                    if (split < 0)
                        split = g == 0 ? -1 : g + 1;
                }
            }
            if (split > 0 && split < count) {
                int32_t before = lineCount();
                splitLineAfter(lineIndex, split);
                if (lineCount() > before)
                    flowImages(split, lineIndex + 1, lineIndex, false);
                return;
            }
        }
        bool stop = false;
        paragraphEnd(lineIndex, stop);
        if (stop) {
            flowAfterParagraphEnd(lineIndex);
            return;
        }
    }
}

// Breaks by the x of the characters instead of an estimate, and stops at the first paragraph end.
// The right edge comes from the paragraph's margin alone; image insets play no part.
void RichEdit::rewrapLegacy(int32_t first)
{
    int32_t lineIndex = std::max(first, 0);
    while (lineIndex < lineCount()) {
        ELine& l = *m_lines[static_cast<size_t>(lineIndex)];
        int32_t count = l.count();
        if (count > 0 && (m_flags & kWordWrap)) {
            const EParaFormat& p = paragraphOf(lineIndex);
            int32_t f = std::max(m_textRect.xmax - twipsToDevice(p.rightMargin, false), m_textRect.xmin);
            double end = 0;
            getCharX(lineIndex, count, &end, true);
            if (end >= f) {
                int32_t h = std::min(findOffsetAtX(lineIndex, f, true), count - 1);
                while (h > 0 && getCharX(lineIndex, h, nullptr, true) >= f)
                    --h;
                int32_t lineEnd = -1;
                for (int32_t k = 0; k <= h && k < count; ++k) {
                    if (isLineEnd(l.chars[static_cast<size_t>(k)].code)) {
                        lineEnd = k;
                        break;
                    }
                }
                if (lineEnd >= 0 && lineEnd + 1 < count) {
                    splitLineAfter(lineIndex, lineEnd + 1);
                    ++lineIndex;
                    continue;
                }
                // Takes the last break at or before h, or else cuts at h. A split below 2 is
                // refused, so a line cut here keeps at least two characters.
                int32_t split = h;
                for (int32_t n = h - 1; n >= 1; --n) {
                    if (canBreakPair(l.chars[static_cast<size_t>(n)].code, l.chars[static_cast<size_t>(n + 1)].code,
                            l.chars[static_cast<size_t>(n)].charFormat)) {
                        split = n + 1;
                        break;
                    }
                }
                if (split >= 2 && split < count) {
                    splitLineAfter(lineIndex, split);
                    ++lineIndex;
                    continue;
                }
            }
        }
        bool stop = false;
        paragraphEnd(lineIndex, stop);
        if (stop)
            return;
    }
}

} // namespace textfields
