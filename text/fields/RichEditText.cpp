/*
 * Converts between the text or markup a caller supplies and the field's stored lines of
 * characters, and edits those lines. setText clears the field and sends the new text either
 * straight to insertEncodedText or through importHTML, which turns tags into changes of
 * m_currentChar and m_currentPara; insertText then stamps those current formats on the characters
 * it stores. exportHTML and getPlainText walk the same lines in the other direction. The flags
 * m_importingHTML and m_importingPlainText tell insertText and deleteRange which wrapping and
 * selection work to leave to the importer. Much of the behaviour depends on the content version,
 * so each version test has to be kept when code is moved.
 */
#include "shared/xml/XMLTokenizer.h"
#include "text/fields/RichEdit.h"
#include "text/fields/internal/TextChars.h"
#include "text/fields/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace textfields {

namespace {

// Changes A to Z by adding 32 and leaves other bytes alone, so the bytes of a multi-byte character
// pass through intact.
std::string lowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return text;
}

// A decimal integer with an optional sign, as the whole text after leading white space.
bool readInteger(const char* text, int32_t& out)
{
    // A missing attribute arrives here as null; out keeps its old value on this and the next
    // failure, so callers can preset a default.
    if (!text)
        return false;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // No digits were consumed. Characters after the number are not looked at, so "12px" gives 12.
    if (end == text)
        return false;
    // long may be wider than 32 bits, so the value is clamped before the cast instead of wrapping
    // round.
    out = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
    return true;
}

// The order of the names must match the numbers that alignFromName returns, or alignment changes
// on a round trip through HTML. A number outside 0 to 3 gives null.
const char* alignName(int32_t align)
{
    static const char* const names[] = { "LEFT", "RIGHT", "CENTER", "JUSTIFY" };
    return align >= 0 && align <= 3 ? names[align] : nullptr;
}

int32_t alignFromName(const char* name)
{
    if (equalsNoCase(name, "left"))
        return 0;
    if (equalsNoCase(name, "right"))
        return 1;
    if (equalsNoCase(name, "center"))
        return 2;
    if (equalsNoCase(name, "justify"))
        return 3;
    // An unknown name counts as left.
    return 0;
}

// Entity names of the characters that HTML text escapes.
const char* entityFor(uint16_t c)
{
    // Gives the bare name; exportHTML adds the ampersand and semicolon. Null means that the
    // character is written as it is.
    switch (c) {
    case '&':
        return "amp";
    case '"':
        return "quot";
    case '\'':
        return "apos";
    case '<':
        return "lt";
    case '>':
        return "gt";
    case 0xA0:
        return "nbsp";
    default:
        return nullptr;
    }
}

// An attribute value in double quotes: the characters that would end or open markup are
// written as entities, so that the reader gets the value back.
void appendQuoted(std::string& out, const std::string& value)
{
    out += '"';
    // Works byte by byte. The escaped characters are ASCII, so the bytes of a longer UTF-8
    // sequence go through the default case unchanged. An apostrophe needs no entity because the
    // value stands in double quotes.
    for (char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    out += '"';
}

// The legacy number printer's form of letter spacing in pixels: integers bare, fractions with
// up to 15 significant digits.
std::string numberText(double value)
{
    // Below 1e15 a double holds whole numbers exactly and the digits fit the buffer easily. A
    // spacing of 40 twips arrives as 2.0 and prints "2"; 30 twips arrives as 1.5 and takes the
    // branch below.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return buffer;
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// One open element during HTML import. The two formats are those in force before the element
// changed anything, so closing it restores the surroundings.
struct StackEntry {
    std::string tag;
    ECharFormat character;
    EParaFormat paragraph;
    int display { 0 };
};

// These values are compared with the code that the style sheet returns through applyStyle, so the
// numbers must agree with it. Block is also what a new stack entry starts with.
constexpr int kDisplayBlock = 0;
constexpr int kDisplayInline = 1;
constexpr int kDisplayNone = 2;
constexpr int kDisplayOther = 3;

} // namespace

std::u16string RichEdit::decodeText(const std::string& text)
{
    // Up to version 5 text is in the system's code page, later in UTF-8. The lead byte test
    // reaches m_host only when doubleByte is true, which already implies a host.
    if (getContentVersion() <= 5) {
        bool doubleByte = m_host && m_host->isDoubleByteSystem();
        return codePageBytesToUnits(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
            [this, doubleByte](uint8_t b) { return doubleByte && m_host->isLeadByte(b); });
    }
    // Only the character pointer is passed on, so a NUL inside the text ends it here.
    return utf8ToUnitsLenient(text.c_str());
}

// Appends to out and does not clear it. Callers gather a whole run of units first, because a
// surrogate pair split over two calls could not be converted as one character.
void RichEdit::encodeUnits(std::string& out, const uint16_t* units, size_t count)
{
    if (getContentVersion() <= 5)
        out += unitsToCodePageBytes(units, count);
    else
        out += unitsToUTF8(units, count);
}

void RichEdit::insertEncodedText(const std::string& text, bool typed)
{
    // The count passed on is in 16-bit units, not bytes: a two-byte UTF-8 letter counts as one.
    // The local string keeps the units alive during the call.
    std::u16string units = decodeText(text);
    insertText(reinterpret_cast<const uint16_t*>(units.data()), static_cast<int32_t>(units.size()), typed);
}

// Replaces the selection with the given units in the current formats, then brings line ends,
// images, wrapping and selection up to date. The steps below an import flag are left to setText or
// importHTML.
void RichEdit::insertText(const uint16_t* units, int32_t count, bool typed)
{
    int version = getContentVersion();
    // Inserting nothing leaves the selection alone up to version 7; from version 8 it deletes the
    // selected text.
    if (count < 0 || (count == 0 && version <= 7))
        return;
    // The selection may run backwards: anchor 9 and caret 4 give the range 4 to 9.
    int64_t from = std::min(m_anchor, m_caret);
    int64_t to = std::max(m_anchor, m_caret);
    if (to > from)
        deleteRange(from, to);
    // deleteRange only clamps the two ends to the text length, so the selection is collapsed to
    // the insertion point here.
    m_anchor = m_caret = from;
    if (count == 0)
        return;
    std::vector<uint16_t> filtered = filterTyped(units, count, typed);
    int32_t lineIndex = 0;
    int32_t offset = 0;
    findLine(from, lineIndex, offset);
    // The position lies past the last line, as it can in a field without lines. A line is added so
    // that there is one to insert into.
    if (lineIndex >= lineCount()) {
        insertLine(lineCount());
        lineIndex = lineCount() - 1;
        offset = 0;
    }
    // Typed text keeps to the maximum length; in overwrite mode it replaces the characters
    // after the caret on its line (a surrogate pair as one, never the line's break).
    int32_t replaced = 0;
    if (typed && (m_maxChars > 0 || !editingGlobals().insertMode))
        limitTyped(filtered, lineIndex, offset, replaced);
    // Filtering or the length limit may leave nothing. The selection has already been deleted by
    // then.
    if (filtered.empty())
        return;
    // Overwritten characters go first, while offset still points at them; the new ones then enter
    // at the same offset.
    if (replaced > 0)
        deleteChars(lineIndex, offset, replaced);
    // Filtering may have dropped units, so everything from here on counts what is really inserted.
    count = static_cast<int32_t>(filtered.size());
    // Characters store small format numbers, not formats. One pair of numbers serves the whole
    // insertion.
    uint16_t charFormat = static_cast<uint16_t>(internCharFormat(m_currentChar));
    uint16_t paraFormat = static_cast<uint16_t>(internParaFormat(m_currentPara));
    std::vector<EChar> chars(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        chars[static_cast<size_t>(i)] = { filtered[static_cast<size_t>(i)], charFormat, paraFormat };
    insertChars(lineIndex, offset, chars.data(), count);
    // Images whose placeholders follow the insertion move with their characters.
    for (auto& image : m_images) {
        // Inserting 2 units at 5 moves an image at 5 to 7 and leaves one at 4 alone. importHTML
        // relies on this order when it registers a new image.
        if (image->position >= from)
            image->position = static_cast<int32_t>(std::min<int64_t>(image->position + int64_t(count), INT32_MAX));
    }
    ++m_changeCount;
    forgetComposition();
    forgetLinkStyle();
    // A line holds a line end only as its last character.
    splitAtLineEnds(lineIndex);
    // Text that ends in a paragraph end is followed by an empty line, which gives the caret a
    // place after the break. lastIsLineEnd in importHTML recognises that empty line.
    if (line(lineCount() - 1).endsParagraph())
        insertLine(lineCount());
    m_boundsValid = false;
    m_cachedTextWidth = -1;
    // During a plain text import setText puts the old selection back itself. During an HTML import
    // the caret must advance, since the next token is inserted there.
    if (!m_importingPlainText)
        m_anchor = m_caret = from + count;
    // From version 8 importHTML wraps all lines once at its end; wrapping after each token would
    // repeat that work.
    if (m_importingHTML && version >= 8)
        return;
    // Wrapping starts one line early because a change at the start of a line can alter where the
    // line above breaks.
    int32_t first = std::max(lineIndex - 1, 0);
    if (version <= 6)
        rewrapLegacy(first);
    if (!m_images.empty() && version >= 9) {
        // An image above the insertion may stand beside lines that move: all are placed anew.
        resetImagePlacement();
        wrapLines(0, 0);
    } else {
        wrapLines(first, 0);
    }
    // importHTML places trailing images itself once the whole text is in.
    if (!m_images.empty() && !m_importingHTML) {
        placeTrailingImages();
        if (m_host)
            m_host->markDirty();
    }
    if (!m_importingHTML && !m_importingPlainText)
        setSelection(from + count, from + count, kNoScroll | kUpdateFormat | kForce);
}

// Removes the characters from "from" up to but not including "to". Out-of-range ends are clamped,
// and an empty range changes nothing, not even the change count.
void RichEdit::deleteRange(int64_t from, int64_t to)
{
    from = std::max<int64_t>(from, 0);
    to = std::min(to, m_textLength);
    if (from >= to || m_lines.empty())
        return;
    ++m_changeCount;
    forgetComposition();
    forgetLinkStyle();
    m_boundsValid = false;
    m_cachedTextWidth = -1;
    // Image positions refer to the text before the deletion, so they are adjusted while the range
    // still means the same characters.
    adjustImageTagsForDeletion(from, to);
    int32_t firstLine = 0;
    int32_t firstOffset = 0;
    int32_t lastLine = 0;
    int32_t lastOffset = 0;
    findLine(from, firstLine, firstOffset);
    findLine(to, lastLine, lastOffset);
    // An end past the last line is turned into the end of the last line, so that the line access
    // below stays within range.
    if (lastLine >= lineCount()) {
        lastLine = lineCount() - 1;
        lastOffset = line(lastLine).count();
    }
    if (firstLine == lastLine) {
        deleteChars(firstLine, firstOffset, lastOffset - firstOffset);
    } else {
        deleteChars(lastLine, 0, lastOffset);
        deleteChars(firstLine, firstOffset, line(firstLine).count() - firstOffset);
        if (lastLine - firstLine > 1)
            deleteLines(firstLine + 1, lastLine - 1);
        joinNextLine(firstLine);
    }
    // The ends are clamped, not shifted with the text. A caller that needs the selection at the
    // gap, such as insertText, sets it afterwards.
    m_anchor = std::min(m_anchor, m_textLength);
    m_caret = std::min(m_caret, m_textLength);
    if (m_importingHTML && getContentVersion() >= 8)
        return;
    // The legacy wrapper is run for the line above as well, which may now take up words from
    // below. The minimum guards the index after lines have been joined.
    if (getContentVersion() <= 6) {
        if (firstLine > 0)
            rewrapLegacy(firstLine - 1);
        rewrapLegacy(std::min(firstLine, lineCount() - 1));
    } else {
        wrapLines(std::max(firstLine - 1, 0), 0);
    }
}

// Copies the stored range from "from" up to "to" as text without markup. Positions count each
// stored character, line ends included: in "ab", line feed, "cd" the range 1 to 4 gives "b", the
// newline string and "c".
std::string RichEdit::getPlainText(int64_t from, int64_t to, const char* newline)
{
    std::string out;
    std::u16string pending;
    int64_t index = 0;
    for (const auto& l : m_lines) {
        for (const EChar& c : l->chars) {
            if (index >= from && index < to) {
                if (c.code == 10) {
                    // The collected units must be written before the newline, or the two would
                    // change places.
                    encodeUnits(out, reinterpret_cast<const uint16_t*>(pending.data()), pending.size());
                    pending.clear();
                    out += newline ? newline : "\r";
                } else if (c.code != 13) {
                    pending.push_back(c.code);
                }
            }
            ++index;
        }
    }
    encodeUnits(out, reinterpret_cast<const uint16_t*>(pending.data()), pending.size());
    return out;
}

std::string RichEdit::getHTMLText()
{
    // With a style sheet the source is handed back as it was set. exportHTML writes resolved fonts
    // and no class names, so the link to the sheet would be lost.
    if (hasStyleSheet())
        return m_htmlSource;
    if (m_flags & kHtml)
        return exportHTML(0, m_textLength);
    return getPlainText(0, m_textLength, "\r");
}

// Replaces the whole text and returns true, or returns false when it leaves the text as it is.
// Selection and scroll position are kept as far as the new text allows.
bool RichEdit::setText(const std::string& text, bool asHtml)
{
    int version = getContentVersion();
    bool parseHtml;
    if (asHtml) {
        // An HTML import is still running, and a nested one would change the lines and formats it
        // is working on.
        if ((m_flags & kHtml) && m_importingHTML)
            return false;
        // HTML given to a field without the HTML flag and without a style sheet is taken as plain
        // text, tags included.
        parseHtml = (m_flags & kHtml) || hasStyleSheet();
    } else {
        parseHtml = hasStyleSheet();
    }
    bool unchanged = false;
    bool deviceUpdated = false;
    if (asHtml) {
        std::string current = getHTMLText();
        if (parseHtml) {
            unchanged = current == text;
        } else {
            unchanged = current.size() == text.size();
            for (size_t i = 0; unchanged && i < text.size(); ++i) {
                // Line feed and carriage return count as equal, because getHTMLText writes breaks
                // of plain text as carriage returns.
                char a = current[i] == '\n' ? '\r' : current[i];
                char b = text[i] == '\n' ? '\r' : text[i];
                unchanged = a == b;
            }
        }
        // The formats for the new text are prepared here: either the old link is dropped so that
        // the text does not inherit it, or the saved default formats are put back once.
        if (version <= 8 || !m_defaultFormatSet) {
            m_currentChar.url.clear();
        } else {
            m_currentChar = m_savedChar;
            m_currentPara = m_savedPara;
            m_defaultFormatSet = false;
        }
    } else if (m_anchor == 0 && m_caret == 0 && static_cast<int64_t>(text.size()) == m_textLength) {
        unchanged = getPlainText(0, m_textLength, "\r") == text;
    }
    if (unchanged) {
        bool moved = updateDeviceMatrix();
        deviceUpdated = true;
        // Equal text is still set again if the device matrix changed or if this is the first set.
        // deviceUpdated prevents a second matrix update further down.
        if (!moved && !m_firstSetPending)
            return false;
    }
    m_firstSetPending = false;
    if (hasStyleSheet())
        m_htmlSource = text;
    truncateCharFormats(1);
    if (!deviceUpdated)
        updateDeviceMatrix();
    // Deleting and inserting both move the selection, so the old ends are kept here and clamped to
    // the new length at the end.
    int64_t anchor = m_anchor;
    int64_t caret = m_caret;
    if (m_textLength > 0) {
        m_anchor = 0;
        m_caret = m_textLength;
        deleteRange(0, m_textLength);
        m_anchor = m_caret = 0;
    }
    // Every placeholder went with the text; an image left over would belong to no character.
    adjustImageTagsForDeletion(0, INT32_MAX);
    if (!parseHtml) {
        // Must stay set during the insertion, so that insertText leaves the selection alone; it is
        // cleared after the ends are restored.
        m_importingPlainText = true;
        std::string copy = text.substr(0, text.find('\0'));
        // Breaks are stored as line feeds. Each carriage return is replaced on its own, so a CR LF
        // pair becomes two line feeds.
        std::replace(copy.begin(), copy.end(), '\r', '\n');
        insertEncodedText(copy);
    } else {
        importHTML(text);
    }
    // The new text may be shorter than the old, which would leave the scroll position beyond its
    // end.
    m_scrollLine = std::clamp(m_scrollLine, 0, getMaxScrollV());
    setScrollH(m_scrollH);
    m_anchor = std::clamp<int64_t>(anchor, 0, m_textLength);
    m_caret = std::clamp<int64_t>(caret, 0, m_textLength);
    m_importingPlainText = false;
    m_boundsValid = false;
    return true;
}

// Merges a style into the current formats and reports whether one was found. On failure the
// display code is left untouched, so a class that is missing does not undo the code of the tag's
// own style.
bool RichEdit::applyStyle(const std::string& name, bool isClass, int* display)
{
    if (!m_styleSheet)
        return false;
    // Keys are lower case and classes start with a dot: class "Big" is looked up as ".big", and
    // "A:link" as "a:link".
    std::string key = lowerAscii(isClass ? "." + name : name);
    int code = m_styleSheet->applyStyle(key, m_currentChar, m_currentPara, getContentVersion());
    if (code < 0)
        return false;
    m_defaultFormatSet = false;
    if (display)
        *display = code;
    return true;
}

// Parses markup and inserts its text at the caret. The current formats are the parser's working
// state: an opening tag saves them on a stack and changes them, and the matching closing tag
// restores them.
void RichEdit::importHTML(const std::string& text)
{
    int version = getContentVersion();
    m_importingHTML = true;
    legacy::XMLTokenizer tokenizer;
    tokenizer.condenseWhite = m_condenseWhite;
    std::string source = text.substr(0, text.find('\0'));
    tokenizer.setText(source.c_str(), version, false, true, version == 6 || version == 7);
    // The import starts from the formats of the field's own record. Up to version 7 the record's
    // alignment is not used.
    if (m_host && m_host->hasOwner() && (m_record || version <= 7)) {
        readRecordFormat(m_currentChar, &m_currentPara);
        if (version <= 7)
            m_currentPara.align = EParaFormat::Left;
    }
    std::vector<StackEntry> stack;
    // Must run before a tag changes the current formats, since it saves them as they are for pop
    // to restore.
    auto push = [&](const std::string& tag) { stack.push_back({ tag, m_currentChar, m_currentPara, kDisplayBlock }); };
    auto pop = [&]() {
        if (stack.empty())
            return;
        m_currentChar = stack.back().character;
        m_currentPara = stack.back().paragraph;
        stack.pop_back();
    };
    // A closing tag counts only if its element is the innermost one; "+ 1" skips the slash. In
    // <b><i>x</b></i> the </b> is ignored, </i> closes the italic, and bold goes on.
    auto topIs = [&](const char* closing) {
        return !stack.empty() && equalsNoCase(stack.back().tag.c_str(), closing + 1);
    };
    auto topDisplay = [&]() { return stack.empty() ? kDisplayBlock : stack.back().display; };
    // Inserts a break unless the innermost element is hidden. A guarded break also needs a
    // multiline field from version 7 on.
    auto lineEnd = [&](bool guarded) {
        if (topDisplay() == kDisplayNone)
            return;
        if (guarded && !(version <= 6 || (m_flags & kMultiline)))
            return;
        uint16_t lf = 10;
        insertText(&lf, 1);
    };
    auto lastIsLineEnd = [&]() {
        const ELine& l = line(lineCount() - 1);
        if (!l.chars.empty())
            return isLineEnd(l.chars.back().code);
        // insertText adds an empty line after a closing paragraph end, so an empty last line means
        // a break came before it, unless it is the only line.
        return lineCount() > 1;
    };

    push("");
    // The format the next paragraph break will take. It follows the last closed font or span, so
    // that the break has the height of the text before it.
    ECharFormat paragraphEndFormat = m_currentChar;
    bool paragraphOpen = false;
    bool styled = false;
    bool noTextYet = true;
    legacy::XMLToken token;
    for (;;) {
        token.clear();
        // Any non-zero result ends the import, and what was inserted so far is kept.
        if (tokenizer.nextToken(token, legacy::kPlayerEntityTable) != 0)
            break;
        if (token.type == legacy::kXMLText) {
            noTextYet = false;
            if (topDisplay() == kDisplayNone)
                continue;
            const char* value = token.value ? token.value : "";
            if (version >= 8 && m_condenseWhite) {
                const ELine& l = line(lineCount() - 1);
                // White space at the start of a line or after other white space is dropped, so "a
                // " followed by " b" in another element gives "a b" with one space.
                bool afterWhite = l.chars.empty()
                    || l.chars.back().code == 9 || l.chars.back().code == 10 || l.chars.back().code == 13
                    || l.chars.back().code == 32;
                if (afterWhite) {
                    while (*value == 9 || *value == 10 || *value == 13 || *value == 32)
                        ++value;
                }
            }
            insertEncodedText(value);
            continue;
        }
        const char* name = token.value ? token.value : "";
        if (equalsNoCase(name, "p")) {
            push("p");
            // The body style is tried only if there is none for p. The class follows, so its
            // settings win over both.
            styled = applyStyle("p", false, &stack.back().display) || applyStyle("body", false, &stack.back().display);
            // The call stands before "|| styled" so that it runs even when a tag style was already
            // found.
            if (const char* cls = token.getAttribute("class"))
                styled = applyStyle(cls, true, &stack.back().display) || styled;
            if (const char* align = token.getAttribute("align"))
                m_currentPara.align = alignFromName(align);
            paragraphOpen = true;
        } else if (equalsNoCase(name, "/p")) {
            if (styled)
                paragraphEndFormat = m_currentChar;
            if (paragraphOpen) {
                m_currentChar = paragraphEndFormat;
                // The unnamed entry has block display, so lineEnd sees that instead of the
                // paragraph's own display, and the break is written even after a hidden paragraph.
                push("");
                lineEnd(true);
                pop();
            }
            // The paragraph is closed after its break, so the break still carries the paragraph's
            // alignment and margins.
            if (topIs("/p"))
                pop();
            paragraphOpen = false;
            styled = false;
        } else if (equalsNoCase(name, "br")) {
            lineEnd(true);
        } else if (equalsNoCase(name, "sbr")) {
            uint16_t cr = 13;
            insertText(&cr, 1);
        } else if (equalsNoCase(name, "a")) {
            push("a");
            // Styles go from general to specific: first the tag, then its class or, without one,
            // the link style.
            applyStyle("a", false, &stack.back().display);
            if (const char* cls = token.getAttribute("class"))
                applyStyle(cls, true, &stack.back().display);
            else
                applyStyle("A:link", false, &stack.back().display);
            if (const char* href = token.getAttribute("href"))
                m_currentChar.setURL(href, version >= 8);
            if (const char* target = token.getAttribute("target"))
                m_currentChar.setTarget(target);
        } else if (equalsNoCase(name, "font")) {
            push("font");
            if (const char* face = token.getAttribute("face"))
                m_currentChar.setFace(face, version);
            if (const char* color = token.getAttribute("color")) {
                // Only the # form is read: "#FF8000" becomes 0xFFFF8000 with full alpha. Without a
                // hex digit the colour stays as it was.
                if (color[0] == '#') {
                    char* end = nullptr;
                    unsigned long value = std::strtoul(color + 1, &end, 16);
                    if (end != color + 1)
                        m_currentChar.color = 0xFF000000u | static_cast<uint32_t>(value);
                }
            }
            int32_t size = 0;
            const char* sizeText = token.getAttribute("size");
            if (sizeText && readInteger(sizeText, size)) {
                // Sizes are held as negative twips. With a current size of -240, "14" gives 280
                // and is stored as -280; "+2" gives 40 + 240 = 280, and "-2" gives 200.
                int64_t twips = static_cast<int64_t>(size) * 20;
                const char* first = sizeText;
                // The number parser skips leading blanks, so the test for a sign has to skip them
                // too.
                while (*first == ' ')
                    ++first;
                if (*first == '+' || *first == '-')
                    twips += std::abs(static_cast<int64_t>(m_currentChar.size));
                bool large = m_host && m_host->allowsLargeText();
                // With a script VM the host's large text setting decides about the upper limit;
                // without one the limit holds up to version 11.
                if (m_host && m_host->hasScriptVM()) {
                    if (!large && twips >= maxSmallTextTwips)
                        twips = maxSmallTextTwips;
                } else if (version <= 11 && twips > maxSmallTextTwips - 1) {
                    twips = maxSmallTextTwips;
                }
                // The size stays at 20 twips or more, which also turns a zero or negative result
                // into a usable one.
                twips = std::clamp<int64_t>(twips, 20, INT32_MAX);
                m_currentChar.size = -static_cast<int32_t>(twips);
                m_currentChar.invalidateMetrics();
            }
            if (version >= 8) {
                double spacing = 0;
                if (token.getAttributeNumber("letterspacing", &spacing) && std::isfinite(spacing)) {
                    // "1.5" is stored as 30. The clamp keeps the rounded result within 32 bits.
                    m_currentChar.letterSpacing = static_cast<int32_t>(std::lrint(std::clamp(spacing * 20, -1e9, 1e9)));
                    m_currentChar.invalidateMetrics();
                }
                if (const char* kerning = token.getAttribute("kerning")) {
                    int32_t value = 0;
                    // "true" and any non-zero number turn kerning on and 0 turns it off; text that
                    // is neither leaves the flag as it was.
                    bool on = equalsNoCase(kerning, "true") || (readInteger(kerning, value) && value != 0);
                    if (on || readInteger(kerning, value))
                        m_currentChar.flags = on ? (m_currentChar.flags | kFormatKerning) : (m_currentChar.flags & ~kFormatKerning);
                    m_currentChar.invalidateMetrics();
                }
            }
        } else if (equalsNoCase(name, "b") || equalsNoCase(name, "i") || equalsNoCase(name, "u")) {
            push(lowerAscii(name));
            char c = static_cast<char>(name[0] | 0x20);
            m_currentChar.flags |= c == 'b' ? kFormatBold : c == 'i' ? kFormatItalic : kFormatUnderline;
        } else if (equalsNoCase(name, "/b") || equalsNoCase(name, "/i") || equalsNoCase(name, "/a")
            || equalsNoCase(name, "/u")) {
            if (topIs(name))
                pop();
        } else if (equalsNoCase(name, "/font") || equalsNoCase(name, "/span")) {
            // Taken before pop, so that a paragraph break right after the text gets this font and
            // not the outer one.
            paragraphEndFormat = m_currentChar;
            if (topIs(name))
                pop();
        } else if (equalsNoCase(name, "li")) {
            // A list item starts on its own line, but no empty line is added when the text is
            // empty or already ends in a break. This comes before the bullet is set, so the break
            // belongs to the previous paragraph.
            if (m_textLength > 0 && !lastIsLineEnd())
                lineEnd(true);
            push("li");
            styled = applyStyle("li", false, &stack.back().display);
            if (const char* cls = token.getAttribute("class"))
                styled = applyStyle(cls, true, &stack.back().display) || styled;
            m_currentPara.bullet = true;
        } else if (equalsNoCase(name, "/li")) {
            if (styled)
                paragraphEndFormat = m_currentChar;
            // The break is written before the pop and so carries the bullet.
            if (topIs("/li")) {
                lineEnd(true);
                pop();
            }
            styled = false;
        } else if (equalsNoCase(name, "textformat")) {
            push("textformat");
            static const char* const names[] = { "leftmargin", "rightmargin", "indent", "blockindent", "leading" };
            // The order must match the names above. A missing or unreadable attribute keeps the
            // inherited value; "10" is stored as 200.
            int32_t* fields[] = { &m_currentPara.leftMargin, &m_currentPara.rightMargin, &m_currentPara.indent,
                &m_currentPara.blockIndent, &m_currentPara.leading };
            for (int k = 0; k < 5; ++k) {
                int32_t value = 0;
                if (readInteger(token.getAttribute(names[k]), value))
                    *fields[k] = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(value) * 20, INT32_MIN, INT32_MAX));
            }
            if (const char* stops = token.getAttribute("tabstops"))
                m_currentPara.parseTabStops(stops);
        } else if (equalsNoCase(name, "/textformat")) {
            if (topIs(name))
                pop();
        } else if (equalsNoCase(name, "tab")) {
            uint16_t tab = 9;
            insertText(&tab, 1);
        } else if (equalsNoCase(name, "img")) {
            const char* src = token.getAttribute("src");
            // Without a source or the host's permission the tag leaves no trace, not even a
            // placeholder.
            if (version < 7 || !src || (m_host && !m_host->imagesAllowed()))
                continue;
            // The tag is rebuilt with fixed names and order and kept in the character format of
            // its placeholder. exportHTML writes this string back as it stands, so it must be
            // complete markup with escaped values.
            std::string image = "<IMG SRC=";
            appendQuoted(image, src);
            auto number = [&](const char* attribute, const char* upper) {
                int32_t value = 0;
                // Text that is no number drops the attribute, and a trailing unit is lost: "50%"
                // becomes "50".
                if (readInteger(token.getAttribute(attribute), value)) {
                    image += ' ';
                    image += upper;
                    image += '=';
                    appendQuoted(image, std::to_string(value));
                }
            };
            number("width", "WIDTH");
            number("height", "HEIGHT");
            auto textAttribute = [&](const char* attribute, const char* upper) {
                if (const char* value = token.getAttribute(attribute)) {
                    image += ' ';
                    image += upper;
                    image += '=';
                    appendQuoted(image, value);
                }
            };
            textAttribute("alt", "ALT");
            textAttribute("id", "ID");
            if (const char* align = token.getAttribute("align")) {
                image += " ALIGN=";
                appendQuoted(image, std::strcmp(align, "right") == 0 ? "right" : "left");
            }
            number("vspace", "VSPACE");
            number("hspace", "HSPACE");
            if (const char* check = token.getAttribute("checkpolicyfile")) {
                if (equalsNoCase(check, "true"))
                    image += " CHECKPOLICYFILE=\"true\"";
            }
            image += '>';
            auto tag = std::make_unique<ImageTag>();
            // The caret is where the placeholder will be inserted below, so this must be read
            // before the insertion.
            tag->position = static_cast<int32_t>(std::min<int64_t>(m_caret, INT32_MAX));
            tag->source = src;
            tag->first = noTextYet;
            tag->knownExtension = ImageTag::hasKnownExtension(tag->source);
            readInteger(token.getAttribute("width"), tag->width);
            readInteger(token.getAttribute("height"), tag->height);
            if (const char* alt = token.getAttribute("alt"))
                tag->alternativeText = alt;
            if (const char* id = token.getAttribute("id")) {
                tag->hasId = true;
                tag->id = id;
            }
            if (const char* align = token.getAttribute("align"))
                tag->align = std::strcmp(align, "right") == 0 ? ImageTag::Right : ImageTag::Left;
            readInteger(token.getAttribute("vspace"), tag->verticalSpace);
            readInteger(token.getAttribute("hspace"), tag->horizontalSpace);
            if (const char* check = token.getAttribute("checkpolicyfile"))
                tag->checkPolicyFile = equalsNoCase(check, "true");
            // An image inside a link takes over the link of the surrounding text.
            tag->url = m_currentChar.url;
            tag->target = m_currentChar.target;
            // The image text and the small size are meant for the placeholder alone; the pop after
            // the insertion takes them back.
            push("img");
            m_currentChar.imageText = image;
            m_currentChar.size = -40;
            m_currentChar.invalidateMetrics();
            uint16_t placeholder = 32;
            insertText(&placeholder, 1);
            pop();
            // Registered after the insertion on purpose: insertText shifts images at or behind the
            // insertion point and would move this one off its own placeholder.
            addImageTag(std::move(tag));
            noTextYet = false;
        } else if (equalsNoCase(name, "span")) {
            push("span");
            if (const char* cls = token.getAttribute("class"))
                applyStyle(cls, true, &stack.back().display);
        } else if (name[0] == '/') {
            // A closing tag that does not match the innermost element is ignored.
            if (!topIs(name))
                continue;
            int display = stack.back().display;
            if (display == kDisplayOther) {
                pop();
            } else if (display == kDisplayInline) {
                // An inline element ends without a break, but its format is kept for the
                // paragraph's next one.
                paragraphEndFormat = m_currentChar;
                pop();
            } else {
                if (styled)
                    paragraphEndFormat = m_currentChar;
                if (paragraphOpen) {
                    m_currentChar = paragraphEndFormat;
                    push("");
                    // This break is unguarded, so a block element from the style sheet ends its
                    // line even in a field that is not multiline.
                    lineEnd(false);
                    pop();
                }
                paragraphOpen = false;
                styled = false;
                pop();
            }
        } else {
            push(name);
            // A tag with its own style acts like a paragraph. One without is popped at once, so it
            // changes nothing, while its text is still imported.
            if (applyStyle(name, false, &stack.back().display)) {
                paragraphOpen = true;
                styled = true;
            } else {
                stack.back().display = kDisplayOther;
                pop();
            }
        }
    }
    // Makes up for the wrapping that insertText skipped from version 8 on; images are placed after
    // it, when the lines are final.
    if (version >= 8)
        wrapLines(0, 0);
    placeTrailingImages();
    m_importingHTML = false;
    // Entries of unclosed elements are dropped without restoring them, so the formats of those
    // elements remain the current ones.
    while (stack.size() > 1)
        stack.pop_back();
}

// Writes the range as markup by comparing each character's format number with the previous one and
// writing tags only where it changes. FONT tags may nest across changes, while link, bold, italic
// and underline are closed and reopened each time.
std::string RichEdit::exportHTML(int64_t from, int64_t to)
{
    int version = getContentVersion();
    std::string out;
    // Format numbers of the FONT tags still open, innermost last.
    std::vector<int32_t> fontStack;
    int32_t current = -1;
    bool paragraphOpen = false;
    bool listItem = false;
    bool textFormatOpen = false;
    bool paragraphStart = true;
    std::u16string pending;

    // Pending text has to be written before any tag or entity, or it would land behind it.
    auto flush = [&]() {
        encodeUnits(out, reinterpret_cast<const uint16_t*>(pending.data()), pending.size());
        pending.clear();
    };
    // Closes in the reverse of the order used when opening, which is A, B, I, U.
    auto closeInline = [&](int32_t index) {
        const ECharFormat* f = getCharFormatAt(index);
        if (!f)
            return;
        if (f->flags & kFormatUnderline)
            out += "</U>";
        if (f->flags & kFormatItalic)
            out += "</I>";
        if (f->flags & kFormatBold)
            out += "</B>";
        if (!f->url.empty())
            out += "</A>";
    };
    auto closeFonts = [&]() {
        for (size_t i = 0; i < fontStack.size(); ++i)
            out += "</FONT>";
        fontStack.clear();
    };
    auto faceOf = [&](const ECharFormat& f) { return f.faceFor(version); };

    int64_t index = 0;
    for (const auto& l : m_lines) {
        for (const EChar& c : l->chars) {
            if (index < from || index >= to) {
                ++index;
                continue;
            }
            ++index;
            // Tags are written when a paragraph's first character turns up, so a break at the end
            // of the range does not open an empty paragraph.
            if (paragraphStart) {
                flush();
                const EParaFormat* p = getParaFormatAt(c.paraFormat);
                EParaFormat fallback;
                if (!p)
                    p = &fallback;
                listItem = false;
                if (version >= 6) {
                    // TEXTFORMAT encloses the paragraph, so the previous one is closed here and
                    // the last one after the loop.
                    if (textFormatOpen)
                        out += "</TEXTFORMAT>";
                    textFormatOpen = false;
                    if (!p->isDefault()) {
                        out += "<TEXTFORMAT";
                        const std::pair<const char*, int32_t> values[] = { { "LEFTMARGIN", p->leftMargin },
                            { "RIGHTMARGIN", p->rightMargin }, { "INDENT", p->indent }, { "LEADING", p->leading },
                            { "BLOCKINDENT", p->blockIndent } };
                        for (const auto& [attribute, value] : values) {
                            if (value != 0) {
                                out += ' ';
                                out += attribute;
                                // Margins are stored in twentieths: 200 is written as "10".
                                out += "=\"" + std::to_string(value / 20) + "\"";
                            }
                        }
                        if (!p->tabStops.empty())
                            out += " TABSTOPS=\"" + p->writeTabStops() + "\"";
                        out += '>';
                        textFormatOpen = true;
                    }
                    // A list item takes the place of the P tag. Below version 6 this is skipped
                    // and bullets come out as ordinary paragraphs.
                    if (p->bullet) {
                        out += "<LI>";
                        listItem = true;
                    }
                }
                if (!listItem) {
                    out += "<P ALIGN=";
                    if (const char* a = alignName(p->align))
                        out += std::string("\"") + a + "\"";
                    out += '>';
                }
                paragraphOpen = true;
                paragraphStart = false;
            }
            if (c.charFormat != current) {
                flush();
                const ECharFormat* f = getCharFormatAt(c.charFormat);
                ECharFormat fallback;
                if (!f)
                    f = &fallback;
                // In order: face, size, colour, letter spacing, kerning. With no previous format
                // in the paragraph all five are written.
                bool changed[5] = { true, true, true, true, true };
                if (current >= 0) {
                    closeInline(current);
                    const ECharFormat* old = getCharFormatAt(current);
                    if (old) {
                        changed[0] = !equalsNoCase(faceOf(*old).c_str(), faceOf(*f).c_str());
                        changed[1] = old->size != f->size;
                        // Alpha is left out of the comparison, as it is not written either.
                        changed[2] = (old->color & 0xFFFFFF) != (f->color & 0xFFFFFF);
                        changed[3] = old->letterSpacing != f->letterSpacing;
                        changed[4] = (old->flags & kFormatKerning) != (f->flags & kFormatKerning);
                    }
                }
                bool any = changed[0] || changed[1] || changed[2] || changed[3] || changed[4];
                bool imageWritten = false;
                // The formats differ in something a FONT tag does not carry, such as bold or the
                // link, so no new FONT is opened.
                if (!any) {
                    if (version <= 7) {
                        out += f->imageText;
                        imageWritten = true;
                    }
                } else {
                    int32_t found = -1;
                    for (int32_t k = static_cast<int32_t>(fontStack.size()) - 1; k >= 0; --k) {
                        if (fontStack[static_cast<size_t>(k)] == c.charFormat) {
                            found = k;
                            break;
                        }
                    }
                    // The format is that of a FONT still open further out. For formats 1, 2, 1 the
                    // inner tag is closed and the outer one applies again, instead of a third
                    // being opened.
                    if (found >= 0) {
                        while (static_cast<int32_t>(fontStack.size()) - 1 > found) {
                            out += "</FONT>";
                            fontStack.pop_back();
                        }
                    } else {
                        if (fontStack.size() < 256)
                            fontStack.push_back(c.charFormat);
                        out += "<FONT";
                        if (changed[0]) {
                            out += " FACE=";
                            appendQuoted(out, faceOf(*f));
                        }
                        // The stored size is negative, so -240 is written as "12".
                        if (changed[1])
                            out += " SIZE=\"" + std::to_string(-f->size / 20) + "\"";
                        if (changed[2]) {
                            char color[16];
                            std::snprintf(color, sizeof color, "#%02X%02X%02X", (f->color >> 16) & 0xFF, (f->color >> 8) & 0xFF,
                                f->color & 0xFF);
                            out += std::string(" COLOR=\"") + color + "\"";
                        }
                        if (changed[3])
                            out += " LETTERSPACING=\"" + numberText(f->letterSpacing / 20.0) + "\"";
                        if (changed[4])
                            out += std::string(" KERNING=\"") + ((f->flags & kFormatKerning) ? "1" : "0") + "\"";
                        out += '>';
                    }
                }
                // Up to version 7 the image is written before the link opens, from version 8
                // inside it. imageWritten keeps it from appearing twice.
                if (version <= 7 && !imageWritten)
                    out += f->imageText;
                if (!f->url.empty()) {
                    out += "<A HREF=";
                    appendQuoted(out, f->url);
                    out += " TARGET=";
                    appendQuoted(out, f->target);
                    out += '>';
                }
                if (version >= 8)
                    out += f->imageText;
                if (f->flags & kFormatBold)
                    out += "<B>";
                if (f->flags & kFormatItalic)
                    out += "<I>";
                if (f->flags & kFormatUnderline)
                    out += "<U>";
                current = c.charFormat;
            }
            // A break is written as the closing tag and not as a character. Resetting current
            // makes the next paragraph write its full font again.
            if (isLineEnd(c.code)) {
                flush();
                closeInline(current);
                closeFonts();
                out += listItem ? "</LI>" : "</P>";
                paragraphOpen = false;
                current = -1;
                paragraphStart = true;
                continue;
            }
            if (const char* entity = entityFor(c.code)) {
                flush();
                out += '&';
                out += entity;
                out += ';';
                continue;
            }
            pending.push_back(c.code);
        }
    }
    // The range may end in the middle of a paragraph, so whatever is still open is closed from the
    // inside out.
    flush();
    if (current >= 0)
        closeInline(current);
    closeFonts();
    if (paragraphOpen)
        out += listItem ? "</LI>" : "</P>";
    if (textFormatOpen)
        out += "</TEXTFORMAT>";
    return out;
}

} // namespace textfields
