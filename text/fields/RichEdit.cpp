/*
 * Builds a text field from an edit-text record or a plain format and keeps its core data: lines of
 * characters, the two format tables they index, and cached measurements. Characters carry 16-bit
 * indexes, so formats are interned and table entries keep their positions. Edits keep the text
 * length in step, and character edits mark their line for measuring again; getLineMetrics then
 * fills the caches on demand through the device. A change that touches the whole character table,
 * such as another font kind or colour, refreshes the caches or the hash index as a whole.
 */
#include "text/fields/RichEdit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace textfields {

namespace {

// Reads an edit-text record little-endian; past its end every value reads as zero.
class RecordReader {
public:
    RecordReader(const uint8_t* data, int32_t length)
        : m_data(data)
        , m_length(data ? std::max(length, 0) : 0)
    {
    }
    uint8_t u8() { return m_pos < m_length ? m_data[m_pos++] : (m_pos++, 0); }
    uint16_t u16()
    {
        // The low byte needs its own statement: the operands of | have no fixed order of
        // evaluation.
        uint16_t low = u8();
        return static_cast<uint16_t>(low | (u8() << 8));
    }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    // Stops at a zero byte or the end of the record and steps over the terminator, so the next
    // read starts on the following field.
    std::string string()
    {
        std::string out;
        while (m_pos < m_length && m_data[m_pos])
            out += static_cast<char>(m_data[m_pos++]);
        ++m_pos;
        return out;
    }
    bool atEnd() const { return m_pos >= m_length; }

private:
    const uint8_t* m_data;
    int32_t m_length;
    int32_t m_pos { 0 };
};

constexpr const char* kDefaultFace = "Times New Roman";

} // namespace

RichEdit::RichEdit(std::unique_ptr<EDevice> device, RichEditHost* host, const uint8_t* record, int32_t recordLength,
    const foundation::SRECT& characterBounds)
    : m_device(std::move(device))
    , m_host(host)
{
    initialize(record, recordLength, characterBounds, nullptr);
}

RichEdit::RichEdit(std::unique_ptr<EDevice> device, RichEditHost* host, const ECharFormat& format)
    : m_device(std::move(device))
    , m_host(host)
{
    initialize(nullptr, 0, { 0, 0, 0, 0 }, &format);
}

RichEdit::~RichEdit() = default;

// Walks the record's optional fields in their stored order. A field this method has no use for
// must still be read, since each later one is found only by the position the earlier reads leave.
void RichEdit::initialize(const uint8_t* record, int32_t recordLength, const foundation::SRECT& bounds, const ECharFormat* format)
{
    m_device->setOwner(this);
    if (record && recordLength > 0) {
        // readRecordFormat can parse the record again later, so the bytes are copied; m_record
        // points into the copy, which must not be resized afterwards.
        m_recordCopy.assign(record, record + recordLength);
        m_record = m_recordCopy.data();
        m_recordLength = recordLength;
    }
    bool scriptForm = format != nullptr;
    if (scriptForm) {
        if (getContentVersion() <= 7 || !(m_host && m_host->usesVersion8Rules())) {
            m_textToDevice.setScaleFixed(3276, 3276);
            m_deviceToText.setScaleFixed(20 << 16, 20 << 16);
        } else {
            m_textToDevice.setScaleFloat(0.05f, 0.05f);
            m_deviceToText.setScaleFloat(20.0f, 20.0f);
        }
    } else {
        m_textToDevice.setScaleFixed(0x10000, 0x10000);
        m_deviceToText.setScaleFixed(0x10000, 0x10000);
    }

    RecordReader reader(m_record, m_recordLength);
    uint16_t word = reader.u16();
    // A bordered record also gets the background switched on, a flag above the record's 16 bits.
    m_flags = word | ((word & kBorder) ? static_cast<uint32_t>(kBackground) : 0u);
    if (word & kAutoSize)
        m_autoSize = AutoSize::Left;
    // Font and colour are skipped here and read by readRecordFormat, whose conditions must stay
    // the same as these.
    if (word & kHasFont) {
        reader.u16();
        reader.u16();
    } else if ((word & kHasFontClass) && (!m_host || m_host->isBytecodeMovie())) {
        reader.string();
        reader.u16();
    }
    if (word & kHasColor) {
        for (int i = 0; i < 4; ++i)
            reader.u8();
    }
    m_maxChars = (word & kHasMaxLength) ? reader.u16() : 0;
    if (word & kHasLayout) {
        uint8_t align = reader.u8();
        // An HTML field ignores the stored alignment, but its byte has been consumed either way.
        if (!(word & kHtml))
            m_currentPara.align = align;
        m_currentPara.leftMargin = reader.u16();
        m_currentPara.rightMargin = reader.u16();
        m_currentPara.indent = reader.s16();
        m_currentPara.leading = reader.s16();
    }
    if (m_record)
        m_variableName = reader.string();
    if (word & kHasText) {
        m_initialText = reader.string();
        m_hasInitialText = true;
    }

    if (m_host && m_host->hasOwner()) {
        m_textRect = bounds;
        m_bounds = bounds;
    }
    // The first device update installs the text rectangle whatever the transform.
    m_boundsChanged = true;
    if (scriptForm) {
        m_savedChar = *format;
        m_currentChar = *format;
    } else {
        // m_flags must be set by now: the HTML bit in it decides which font styles are taken. The
        // paragraph values were read above, so none are asked for.
        readRecordFormat(m_currentChar, nullptr);
    }
    // A field has at least one line from here on; findLine and charIndexOf use the last line
    // without checking that there is one.
    m_lines.push_back(std::make_unique<ELine>());
}

int RichEdit::getContentVersion()
{
    if (m_contentVersion)
        return m_contentVersion;
    // The fallback is stored before the host is asked, so a host that calls back into this method
    // gets 44 instead of endless recursion.
    m_contentVersion = unresolvedContentVersion;
    int version = m_host ? m_host->contentVersion() : unresolvedContentVersion;
    m_contentVersion = version;
    return version;
}

void RichEdit::readRecordFormat(ECharFormat& format, EParaFormat* paragraph)
{
    int version = getContentVersion();
    format.url.clear();
    format.target.clear();
    RecordReader reader(m_record, m_recordLength);
    uint16_t word = reader.u16();
    int fontId = -1;
    std::string fontClass;
    int32_t height = 0;
    bool byClass = false;
    if (word & kHasFont) {
        fontId = reader.u16();
        height = reader.u16();
    } else if ((word & kHasFontClass) && (!m_host || m_host->isBytecodeMovie())) {
        fontClass = reader.string();
        height = reader.u16();
        byClass = true;
    }
    uint32_t color = 0xFF000000;
    if (word & kHasColor) {
        uint32_t r = reader.u8();
        uint32_t g = reader.u8();
        uint32_t b = reader.u8();
        uint32_t a = reader.u8();
        // Bytes 10, 20, 30, FF in hex become 0xFF102030.
        color = a << 24 | r << 16 | g << 8 | b;
    }
    if (word & kHasMaxLength)
        reader.u16();
    if (paragraph && version >= 8 && (word & kHasLayout)) {
        paragraph->align = reader.u8();
        paragraph->leftMargin = reader.u16();
        paragraph->rightMargin = reader.u16();
        paragraph->indent = reader.s16();
        paragraph->leading = reader.s16();
    }

    RecordFont font;
    bool found = false;
    if (m_host && fontId >= 0)
        found = m_host->findRecordFont(fontId, font);
    else if (m_host && byClass)
        found = m_host->findRecordFontClass(fontClass, font);
    if (!found) {
        // When the record names no font, -240 stands for 240 twips, which is 12 points.
        if (fontId < 0 && !byClass) {
            format.setFont(kDefaultFace, -240, 0, color, version);
            return;
        }
        // A record naming a font the movie does not have keeps the record's size and colour.
        format.setFont(kDefaultFace, -height, 0, color, version);
        return;
    }
    bool html = m_flags & kHtml;
    if (font.tagCode == 48 || font.tagCode == 75) {
        format.setFont(font.name, -height, font.styleFlags & (html ? 0x40u : 0x43u), color, version);
    } else if (font.tagCode == 91) {
        // Face, flags and letter spacing stay as the caller passed them.
        format.size = -height;
        format.color = color;
        format.invalidateMetrics();
    } else {
        // Here the two style bits sit one place higher. Without HTML, styleFlags 0x24 gives (0x24
        // >> 1) & 3 = 2, italic, and its high nibble 2 adds double byte: 0x42.
        uint32_t flags = html ? 0 : (static_cast<uint32_t>(font.styleFlags >> 1) & 3);
        if ((font.styleFlags & 0xF0) == 0x20)
            flags |= kFormatDoubleByte;
        format.setFont(font.name, -height, flags, color, version);
    }
}

// The new line is empty, so the text length is unchanged. The caller has to fill it unless it is
// the last line.
bool RichEdit::insertLine(int32_t index)
{
    index = std::clamp(index, 0, lineCount());
    m_lines.insert(m_lines.begin() + index, std::make_unique<ELine>());
    return true;
}

void RichEdit::deleteLines(int32_t first, int32_t last)
{
    first = std::max(first, 0);
    last = std::min(last, lineCount() - 1);
    if (last < first)
        return;
    for (int32_t i = first; i <= last; ++i)
        m_textLength -= m_lines[static_cast<size_t>(i)]->count();
    m_lines.erase(m_lines.begin() + first, m_lines.begin() + last + 1);
    if (m_lines.empty())
        m_lines.push_back(std::make_unique<ELine>());
}

// lineIndex must exist, and chars must not point into the same line, since the vector may move its
// storage while inserting.
void RichEdit::insertChars(int32_t lineIndex, int32_t offset, const EChar* chars, int32_t count)
{
    if (count <= 0)
        return;
    ELine& l = *m_lines[static_cast<size_t>(lineIndex)];
    offset = std::clamp(offset, 0, l.count());
    l.chars.insert(l.chars.begin() + offset, chars, chars + count);
    m_textLength += count;
    l.invalidate();
}

// An offset outside the line is ignored here, where insertChars clamps it. A line emptied this way
// stays in the list.
void RichEdit::deleteChars(int32_t lineIndex, int32_t offset, int32_t count)
{
    ELine& l = *m_lines[static_cast<size_t>(lineIndex)];
    if (offset < 0 || count <= 0 || offset >= l.count())
        return;
    count = std::min(count, l.count() - offset);
    l.chars.erase(l.chars.begin() + offset, l.chars.begin() + offset + count);
    m_textLength -= count;
    l.invalidate();
}

void RichEdit::findLine(int64_t index, int32_t& lineIndex, int32_t& offset) const
{
    int64_t start = 0;
    for (int32_t i = 0; i < lineCount(); ++i) {
        int32_t n = line(i).count();
        if (index < start + n) {
            lineIndex = i;
            offset = static_cast<int32_t>(std::max<int64_t>(index - start, 0));
            return;
        }
        start += n;
    }
    int32_t last = lineCount() - 1;
    const ELine& l = line(last);
    // After a final paragraph end the position belongs to a line that does not exist yet:
    // lineIndex equals lineCount(), so callers must test it before using it.
    if (l.endsParagraph()) {
        lineIndex = last + 1;
        offset = 0;
        return;
    }
    lineIndex = last;
    offset = l.count();
}

int64_t RichEdit::charIndexOf(int32_t lineIndex, int32_t offset) const
{
    if (lineIndex < 0)
        return 0;
    lineIndex = std::min(lineIndex, lineCount() - 1);
    const ELine& l = line(lineIndex);
    // A position after the closing line end belongs to the next line, so "ab" plus a line feed
    // allows offsets 0 to 2.
    int32_t limit = l.count() - (l.endsParagraph() ? 1 : 0);
    int64_t index = std::clamp(offset, 0, std::max(limit, 0));
    for (int32_t i = 0; i < lineIndex; ++i)
        index += line(i).count();
    return index;
}

uint16_t RichEdit::charAt(int64_t index) const
{
    int32_t l = 0;
    int32_t offset = 0;
    findLine(index, l, offset);
    if (l >= lineCount() || offset >= line(l).count())
        return 0;
    return line(l).chars[static_cast<size_t>(offset)].code;
}

int32_t RichEdit::internCharFormat(const ECharFormat& format)
{
    size_t key = format.hash();
    int32_t found = -1;
    auto [first, last] = m_charFormatIndex.equal_range(key);
    for (auto it = first; it != last; ++it) {
        // setTextColor can make two entries equal; taking the lowest index gives one answer
        // whatever order the multimap yields.
        if (m_charFormats[static_cast<size_t>(it->second)].equals(format) && (found < 0 || it->second < found))
            found = it->second;
    }
    if (found >= 0)
        return found;
    // Characters hold 16-bit indexes: a field that runs out of them reuses the first format
    // that lays out alike, else the first one, rather than index past the table.
    if (m_charFormats.size() >= maxFormats) {
        for (size_t i = 0; i < m_charFormats.size(); ++i) {
            if (m_charFormats[i].equalsForLayout(format))
                return static_cast<int32_t>(i);
        }
        return 0;
    }
    m_charFormats.push_back(format);
    int32_t index = static_cast<int32_t>(m_charFormats.size() - 1);
    m_charFormatIndex.emplace(key, index);
    return index;
}

int32_t RichEdit::internParaFormat(const EParaFormat& format)
{
    size_t key = format.hash();
    int32_t found = -1;
    auto [first, last] = m_paraFormatIndex.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (m_paraFormats[static_cast<size_t>(it->second)].equals(format) && (found < 0 || it->second < found))
            found = it->second;
    }
    if (found >= 0)
        return found;
    // A full table gives entry 0, without the search for a similar format that characters get.
    if (m_paraFormats.size() >= maxFormats)
        return 0;
    m_paraFormats.push_back(format);
    int32_t index = static_cast<int32_t>(m_paraFormats.size() - 1);
    m_paraFormatIndex.emplace(key, index);
    return index;
}

const ECharFormat* RichEdit::getCharFormatAt(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_charFormats.size() ? &m_charFormats[static_cast<size_t>(index)]
                                                                             : nullptr;
}

const EParaFormat* RichEdit::getParaFormatAt(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_paraFormats.size() ? &m_paraFormats[static_cast<size_t>(index)]
                                                                             : nullptr;
}

void RichEdit::setTextColor(uint32_t color)
{
    m_currentChar.color = color;
    for (ECharFormat& format : m_charFormats)
        format.color = color;
    // Colour is part of the hash, so the old keys no longer match; positions stay, and with them
    // the characters' indexes.
    rebuildCharFormatIndex();
}

void RichEdit::truncateCharFormats(size_t count)
{
    // Shrinks but never grows. Characters still holding an index at or above count have no format
    // until the table refills or they get another index, and getLineMetrics skips them.
    if (m_charFormats.size() > count)
        m_charFormats.resize(count);
    rebuildCharFormatIndex();
}

void RichEdit::rebuildCharFormatIndex()
{
    m_charFormatIndex.clear();
    for (size_t i = 0; i < m_charFormats.size(); ++i)
        m_charFormatIndex.emplace(m_charFormats[i].hash(), static_cast<int32_t>(i));
}

void RichEdit::setCharFormatIndex(int64_t index, int32_t charFormat)
{
    int32_t l = 0;
    int32_t offset = 0;
    findLine(index, l, offset);
    if (l >= lineCount() || offset >= line(l).count())
        return;
    // The cast fits interned indexes because the table stops at 65536 entries, making 65535 the
    // highest.
    m_lines[static_cast<size_t>(l)]->chars[static_cast<size_t>(offset)].charFormat = static_cast<uint16_t>(charFormat);
    m_lines[static_cast<size_t>(l)]->invalidate();
}

void RichEdit::setParaFormatIndex(int64_t index, int32_t paraFormat)
{
    int32_t l = 0;
    int32_t offset = 0;
    findLine(index, l, offset);
    if (l >= lineCount() || offset >= line(l).count())
        return;
    m_lines[static_cast<size_t>(l)]->chars[static_cast<size_t>(offset)].paraFormat = static_cast<uint16_t>(paraFormat);
    m_lines[static_cast<size_t>(l)]->invalidate();
}

int32_t RichEdit::twipsToDevice(int32_t value, bool vertical)
{
    if (value == 0 || usesEmbeddedFonts())
        return value;
    bool floatRules = getContentVersion() >= 8 && m_host && m_host->usesVersion8Rules();
    if (floatRules || value < 1 || value > 65534) {
        m_textToDevice.convertToFloat();
        float scale = vertical ? m_textToDevice.floats.d : m_textToDevice.floats.a;
        return static_cast<int32_t>(std::lrintf(scale * static_cast<float>(value)));
    }
    m_textToDevice.convertToFixed();
    int64_t scale = vertical ? m_textToDevice.fixed.d : m_textToDevice.fixed.a;
    int64_t low = static_cast<int16_t>(value & 0xFFFF);
    // The division cuts off the fraction: 240 twips at scale 3276 give 786240 / 65536 = 11, where
    // the float path rounds 0.05 * 240 to 12.
    return static_cast<int32_t>(scale * low / 65536);
}

double RichEdit::textToPixels(double length)
{
    if (!usesEmbeddedFonts() && m_invertible) {
        // A copy is converted, which leaves m_deviceToText in its own form. At a plain scale of
        // 20, a length of 12 becomes 240 twips and then 12 pixels.
        foundation::MATRIX inverse = m_deviceToText;
        inverse.convertToFloat();
        double x = inverse.floats.a * length;
        double y = inverse.floats.b * length;
        return std::sqrt(x * x + y * y) / 20.0;
    }
    return std::fabs(length) / 20.0;
}

// The first character speaks for the whole line. The reference points into the format table or at
// the current format, so it must not be kept while formats are added.
const EParaFormat& RichEdit::paragraphOf(int32_t lineIndex) const
{
    const ELine& l = line(lineIndex);
    if (l.chars.empty())
        return m_currentPara;
    const EParaFormat* p = getParaFormatAt(l.chars[0].paraFormat);
    return p ? *p : m_currentPara;
}

void RichEdit::computeMetrics(ECharFormat& format)
{
    if (format.metricsValid())
        return;
    m_device->setFormat(format, getContentVersion());
    FontMetrics metrics = m_device->metrics();
    format.ascent = metrics.ascent;
    format.descent = metrics.descent;
    format.tabUnit = metrics.tabUnit;
    // This bit stays out of the hash, so a measured table entry keeps its index key.
    format.flags |= kFormatMetricsValid;
}

LineMetrics RichEdit::getLineMetrics(int32_t lineIndex)
{
    ELine& l = *m_lines[static_cast<size_t>(lineIndex)];
    if (l.metricsValid)
        return { l.ascent, l.descent, l.leading, l.height };
    m_device->begin();
    // Measured ahead of the loop because a line without usable formats falls back on these values.
    computeMetrics(m_currentChar);
    l.leading = twipsToDevice(paragraphOf(lineIndex).leading, true);
    int32_t ascent = -1;
    int32_t descent = -1;
    int32_t lastFormat = -1;
    for (const EChar& c : l.chars) {
        if (c.charFormat == lastFormat)
            continue;
        lastFormat = c.charFormat;
        if (static_cast<size_t>(c.charFormat) >= m_charFormats.size())
            continue;
        ECharFormat& format = m_charFormats[c.charFormat];
        computeMetrics(format);
        ascent = std::max(ascent, format.ascent);
        descent = std::max(descent, format.descent);
    }
    if (ascent < 0) {
        ascent = m_currentChar.ascent;
        descent = m_currentChar.descent;
    }
    l.ascent = ascent;
    l.descent = descent;
    l.height = ascent + descent + l.leading;
    // Ascent 10, descent 3 and leading -15 add up to -2, which version 8 and later raise to 0 and
    // earlier versions keep.
    if (getContentVersion() >= 8 && l.height < 0)
        l.height = 0;
    l.metricsValid = true;
    m_device->end();
    return { l.ascent, l.descent, l.leading, l.height };
}

void RichEdit::setUsesEmbeddedFonts(bool embedded)
{
    if (usesEmbeddedFonts() == embedded)
        return;
    m_flags = embedded ? m_flags | kUseOutlines : m_flags & ~kUseOutlines;
    // The text rectangle changes units too: the device transform is applied again.
    m_boundsChanged = true;
    // Old measurements are in the old units and must go before any wrapping reads them.
    invalidateMetrics();
    if (!updateDeviceMatrix())
        wrapLines(0, 0);
}

void RichEdit::invalidateMetrics()
{
    m_currentChar.invalidateMetrics();
    for (ECharFormat& format : m_charFormats)
        format.invalidateMetrics();
    for (auto& l : m_lines)
        l->invalidate();
    m_boundsValid = false;
    m_cachedTextWidth = -1;
}

std::unique_ptr<FieldImage> RichEditHost::loadImage(ImageTag&)
{
    return nullptr;
}

// Writing to formats inside the table needs no index rebuild here, since the hash leaves the
// insets out.
void RichEdit::resetLineInsets()
{
    for (EParaFormat& p : m_paraFormats)
        p.setLineCount(1);
}

void RichEdit::setStyleSheet(StyleSheetStyles* sheet)
{
    // The link under the pointer loses its sheet's style first: a field whose sheet goes keeps
    // its text as the sheet made it, never a hover style.
    restoreLinkStyle();
    forgetLinkStyle();
    // The HTML is taken from the text when a sheet arrives at a field without one; replacing a
    // sheet starts from m_htmlSource, not from text the previous sheet styled.
    if (sheet && !m_styleSheet)
        m_htmlSource = getHTMLText();
    // The field keeps a bare pointer and does not own the sheet, which must stay alive while it is
    // set.
    m_styleSheet = sheet;
    reapplyStyleSheet();
}

void RichEdit::reapplyStyleSheet()
{
    if (!m_styleSheet)
        return;
    // The same text counts as new: the styles, not the text, changed.
    std::string source = m_htmlSource;
    m_firstSetPending = true;
    // source is a copy, so setText can overwrite m_htmlSource without changing the text it was
    // given.
    setText(source, true);
}

} // namespace textfields
