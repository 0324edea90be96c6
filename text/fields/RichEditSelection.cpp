/*
 * Moves the caret and selection in response to commands, keys and the pointer, draws them, and
 * finds and opens links. Positions are indices into the whole text; findLine turns one into a line
 * and offset, and charIndexOf goes back. Caret moves, clicks and drags end in setSelection, which
 * clamps the range, remembers it and scrolls to the caret unless told not to. A special key goes
 * through kKeyBindings to a named command that calls back into the field. A press stores state
 * such as m_dragAnchor and m_selectionUnit, which later moves, the release and autoScrollToMouse
 * work from.
 */
#include "text/fields/RichEdit.h"
#include "text/fields/internal/TextChars.h"

#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace textfields {

namespace {

bool isSpaceOrHyphen(uint16_t c)
{
    return c == 32 || c == 45;
}

// The characters a word move to the right steps over after the word.
bool isBlankAfterWord(uint16_t c)
{
    return c == 32 || c == 9 || isLineEnd(c);
}

// Pointer moves of a tap that still count as a tap on a text link.
constexpr int32_t kLinkTapSlack = 4;
constexpr int64_t kAutoScrollStepMs = 100;

} // namespace

// Selection.

void RichEdit::setSelection(int64_t anchor, int64_t caret, uint32_t flags)
{
    // The range is clamped to the text, so callers may pass positions beyond either end. The
    // values as requested are still needed for the test on the saved selection.
    int64_t requestedAnchor = anchor;
    int64_t requestedCaret = caret;
    anchor = std::clamp<int64_t>(anchor, 0, m_textLength);
    caret = std::clamp<int64_t>(caret, 0, m_textLength);
    bool moved = caret != m_caret;
    if (anchor == m_anchor && !moved && !(flags & kForce))
        return;
    m_anchor = anchor;
    m_caret = caret;
    // A selection at 0..0 (focus loss) keeps the selection saved before it.
    if (std::min(requestedAnchor, m_textLength) > 0 || std::min(requestedCaret, m_textLength) > 0 || (flags & kForceSave)) {
        m_savedAnchor = anchor;
        m_savedCaret = caret;
    }
    int32_t caretLine = 0;
    int32_t caretOffset = 0;
    findLine(m_caret, caretLine, caretOffset);
    // m_caretX is the x that up and down moves aim for. moveLines sets m_keepCaretX beforehand, so
    // passing through a short line does not lose the column. The flag is used up here, and a call
    // without it records a new x.
    if (!m_keepCaretX && caretLine < lineCount())
        m_caretX = getCharX(caretLine, caretOffset, nullptr, false);
    m_keepCaretX = false;
    if (flags & kUpdateFormat)
        applySelectionFormat(moved || (flags & kForce));
    if (m_host && m_host->isFocus())
        m_host->selectionChanged();
    if (!(flags & kNoScroll)) {
        updateDeviceMatrix();
        scrollToCaret();
    }
}

// Copies the format of the text at the caret into m_currentChar, and from version 9 on the
// paragraph format too. When the position it settles on lies outside the text, the current formats
// stay.
void RichEdit::applySelectionFormat(bool moved)
{
    if (!moved)
        return;
    int version = getContentVersion();
    int32_t caretLine = 0;
    int32_t caretOffset = 0;
    findLine(m_caret, caretLine, caretOffset);
    int64_t position = m_caret;
    bool backOne = false;
    // From version 9 on the character before the caret decides when the caret is alone or being
    // dragged: a bare caret at 5 takes the format of character 4. At the start of a line the
    // character after it is used, so the line above has no say. Version 8 looks back only during a
    // drag, and older content does not.
    if (version >= 9)
        backOne = caretOffset > 0 && (m_anchor == m_caret || m_dragging);
    else if (version == 8)
        backOne = m_dragging;
    if (backOne)
        --position;
    if (position < 0 || position >= m_textLength)
        return;
    int32_t l = 0;
    int32_t offset = 0;
    findLine(position, l, offset);
    if (l >= lineCount() || offset >= line(l).count())
        return;
    const EChar& c = line(l).chars[static_cast<size_t>(offset)];
    // The formats in force before the first takeover are kept once; later caret moves must not
    // overwrite them while the flag is set.
    if (!m_formatSaved) {
        m_savedChar = m_currentChar;
        m_savedPara = m_currentPara;
        m_formatSaved = true;
    }
    if (const ECharFormat* format = getCharFormatAt(c.charFormat))
        m_currentChar = *format;
    if (version >= 9) {
        if (const EParaFormat* paragraph = getParaFormatAt(c.paraFormat))
            m_currentPara = *paragraph;
    }
}

void RichEdit::saveSelection()
{
    m_savedAnchor = m_anchor;
    m_savedCaret = m_caret;
}

// When both saved values are negative, the whole text is selected. kForce makes setSelection run
// in full even if the range equals the current one, and kNoScroll keeps the view where it is.
void RichEdit::restoreSelection()
{
    if (m_savedAnchor < 0 && m_savedCaret < 0)
        setSelection(0, m_textLength, kNoScroll | kForce);
    else
        setSelection(m_savedAnchor, m_savedCaret, kNoScroll | kForce);
}

void RichEdit::selectAll(bool noScroll)
{
    setSelection(0, m_textLength, noScroll ? kNoScroll : 0);
    if (!noScroll)
        setScrollH(0);
}

// Brings the caret's line into view first, then scrolls sideways in fields without word wrap.
// notifyScroll is called even if nothing moved; only a caret without a line returns before it.
void RichEdit::scrollToCaret()
{
    int32_t caretLine = 0;
    int32_t caretOffset = 0;
    findLine(m_caret, caretLine, caretOffset);
    if (caretLine >= lineCount())
        return;
    int32_t visible = getBottomScrollV();
    if (caretLine < m_scrollLine)
        m_scrollLine = caretLine;
    else if (caretLine >= m_scrollLine + visible)
        m_scrollLine = std::clamp(caretLine - visible + 1, 0, std::max(getMaxScrollV(), 0));
    if ((m_flags & kWordWrap) || m_textRect.isEmpty()) {
        notifyScroll();
        return;
    }
    int32_t xmin = m_textRect.xmin;
    int32_t xmax = m_textRect.xmax;
    int32_t width = xmax - xmin;
    if (getTextWidth() < width) {
        setScrollH(0);
        notifyScroll();
        return;
    }
    bool right = m_currentPara.align == EParaFormat::Right;
    double d = getCharX(caretLine, caretOffset, nullptr, false) - m_scrollH;
    int32_t step = std::max(16, width / 4);
    int32_t limit = right ? xmax - 1 : xmax - 4;
    if (m_autoSize != AutoSize::None && getContentVersion() >= 9)
        limit = xmax;
    int32_t scroll = m_scrollH;
    // Scrolling goes in whole steps of a quarter of the width, at least 16, so typing at the edge
    // does not shift the text with each character. With a width of 200, xmin 0 and the caret at
    // 230, the limit is 196 and the excess of 34 becomes one step of 50. A right-aligned paragraph
    // moves by the exact distance, and also scrolls back when the caret is short of the limit.
    if (d < xmin)
        scroll -= right ? static_cast<int32_t>(xmin - d) : step * static_cast<int32_t>(std::ceil((xmin - d) / step));
    else if (d < limit)
        scroll += right ? static_cast<int32_t>(d - limit) : 0;
    else
        scroll += right ? static_cast<int32_t>(d - limit) : step * static_cast<int32_t>(std::ceil((d - limit) / step));
    if (scroll != m_scrollH)
        setScrollH(scroll);
    notifyScroll();
}

// Word boundaries.

bool RichEdit::isWordBreakAt(int64_t position)
{
    // The position names the character before the possible break. Spaces, hyphens and line ends
    // count in each version, while the other characters depend on the version's break rule.
    if (position < 0 || position >= m_textLength)
        return false;
    uint16_t c = charAt(position);
    if (isLineEnd(c) || isSpaceOrHyphen(c))
        return true;
    int version = getContentVersion();
    uint16_t next = position + 1 < m_textLength ? charAt(position + 1) : 0;
    if (version <= 5)
        return canBreakBetweenLegacy(c, next, getFontLanguage());
    if (version <= 9)
        return canBreakBetween(c, next, getFontLanguage());
    // From version 10 on the following character has no say: 'a' is passed in its place, so a
    // character gives the same answer wherever it stands in the field.
    return canBreakBetween(c, 'a', getFontLanguage());
}

// Keeps a position from falling between the two halves of a surrogate pair, where an edit would
// tear one character apart. It goes past the pair when moving forward and before it otherwise.
int64_t RichEdit::moveOffPair(int64_t position, bool forward) const
{
    if (position <= 0 || position >= m_textLength)
        return position;
    if (isHighSurrogate(charAt(position - 1)) && isLowSurrogate(charAt(position)))
        return forward ? position + 1 : position - 1;
    return position;
}

// Walks back to the nearest break. In "foo bar", 5 gives 4, the character after the space. A
// position right after a break stays where it is.
int64_t RichEdit::wordStart(int64_t position)
{
    position = std::clamp<int64_t>(position, 0, m_textLength);
    while (position > 0 && !isWordBreakAt(position - 1))
        --position;
    return moveOffPair(position, false);
}

int64_t RichEdit::wordEnd(int64_t position)
{
    position = std::clamp<int64_t>(position, 0, m_textLength);
    while (position < m_textLength && !isWordBreakAt(position))
        ++position;
    // A break character other than a space or hyphen belongs to the word it closes, so the end
    // goes behind it. In "foo bar", 1 gives 3, whether the walk stopped at the space or already at
    // the letter before it.
    if (position < m_textLength && !isSpaceOrHyphen(charAt(position)))
        ++position;
    return moveOffPair(position, true);
}

// Skips the spaces and hyphens before the caret first, so from 4 in "foo bar" it goes to 0 and not
// just across the space.
int64_t RichEdit::wordStartBefore(int64_t position)
{
    position = std::clamp<int64_t>(position, 0, m_textLength);
    while (position > 0 && isSpaceOrHyphen(charAt(position - 1)))
        --position;
    // When the character before is itself a break, such as a line end, the walk below would stop
    // at once. Stepping over it makes the move advance.
    if (position > 0 && isWordBreakAt(position - 1))
        --position;
    while (position > 0 && !isWordBreakAt(position - 1))
        --position;
    return moveOffPair(position, false);
}

// Mirror of wordStartBefore: spaces and hyphens first, then the word, then a closing break
// character. From 3 in "foo bar" it gives 7.
int64_t RichEdit::wordEndAfter(int64_t position)
{
    position = std::clamp<int64_t>(position, 0, m_textLength);
    while (position < m_textLength && isSpaceOrHyphen(charAt(position)))
        ++position;
    while (position < m_textLength && !isWordBreakAt(position))
        ++position;
    if (position < m_textLength && !isSpaceOrHyphen(charAt(position)))
        ++position;
    return moveOffPair(position, true);
}

// Caret movement.

void RichEdit::collapseOrExtend(int64_t position, bool modify, bool keepAnchorInSelectionMode)
{
    // In interaction mode 1 the character, word, line and page moves extend the selection as if
    // modify were set. Moves to the start or end of a line pass false and collapse it.
    bool keepAnchor = modify || (keepAnchorInSelectionMode && m_interactionMode == 1);
    setSelection(keepAnchor ? m_anchor : position, position, kUpdateFormat);
}

// With a selection, a plain move by character does not step but collapses to the selection's end.
// A word move also runs over the blanks after the word, tabs and line ends included: with two
// spaces in "foo  bar" the caret goes from 0 to 5.
void RichEdit::moveRight(bool word, bool modify)
{
    if (!isSelectable())
        return;
    int64_t position;
    if (word) {
        position = wordEndAfter(m_caret);
        while (position < m_textLength && isBlankAfterWord(charAt(position)))
            ++position;
    } else if (m_anchor == m_caret || modify || m_interactionMode == 1) {
        position = moveOffPair(std::min(m_caret + 1, m_textLength), true);
    } else {
        position = selectionEnd();
    }
    collapseOrExtend(position, modify, true);
}

void RichEdit::moveLeft(bool word, bool modify)
{
    if (!isSelectable())
        return;
    int64_t position;
    if (word)
        position = wordStartBefore(m_caret);
    else if (m_anchor == m_caret || modify || m_interactionMode == 1)
        position = moveOffPair(std::max<int64_t>(m_caret - 1, 0), false);
    else
        position = selectionStart();
    collapseOrExtend(position, modify, true);
}

// Finds the offset on a line nearest to x by walking over the character edges. A closing line end
// is left out, because the offset behind it is already the start of the next line. Between edges
// at 10 and 20, an x of 14 gives the left offset and 15 the right one.
int32_t RichEdit::offsetNearX(int32_t lineIndex, double x)
{
    const ELine& l = line(lineIndex);
    int32_t last = l.count();
    if (last > 0 && isLineEnd(l.chars.back().code))
        --last;
    double previous = getCharX(lineIndex, 0, nullptr, false);
    if (x <= previous)
        return 0;
    for (int32_t offset = 1; offset <= last; ++offset) {
        double here = getCharX(lineIndex, offset, nullptr, false);
        if (here == x)
            return offset;
        // Past the middle of the character before: this offset is the nearer one.
        if (here > x)
            return x >= previous + (here - previous) / 2 ? offset : offset - 1;
        previous = here;
    }
    return last;
}

// Without clampToEdges the caret aims for m_caretX and does nothing when there is no such line.
// With it, as in page moves, the caret keeps its offset in characters and goes to the start or end
// of the text when the target lies beyond the lines.
void RichEdit::moveLines(int32_t delta, bool modify, bool clampToEdges)
{
    int32_t caretLine = 0;
    int32_t caretOffset = 0;
    findLine(m_caret, caretLine, caretOffset);
    caretLine = std::min(caretLine, lineCount() - 1);
    int32_t target = caretLine + delta;
    int64_t position;
    if (!clampToEdges) {
        if (target < 0 || target >= lineCount())
            return;
        position = charIndexOf(target, offsetNearX(target, m_caretX));
    } else if (target < 0) {
        position = 0;
    } else if (target >= lineCount()) {
        position = m_textLength;
    } else {
        int32_t length = line(target).count();
        if (length > 0 && isLineEnd(line(target).chars.back().code))
            --length;
        position = charIndexOf(target, std::min(caretOffset, length));
    }
    // Has to be set before the selection changes, because setSelection reads it to decide about
    // m_caretX.
    m_keepCaretX = !clampToEdges;
    collapseOrExtend(moveOffPair(position, delta > 0), modify, true);
}

void RichEdit::moveUp(bool modify)
{
    if (isSelectable())
        moveLines(-1, modify, false);
}

void RichEdit::moveDown(bool modify)
{
    if (isSelectable())
        moveLines(1, modify, false);
}

// The view moves a page first and the caret then follows by the same number of lines. In the other
// order, scrolling to the caret would already have moved the view.
void RichEdit::pageUp(bool modify)
{
    if (!isSelectable())
        return;
    int32_t visible = getBottomScrollV();
    m_scrollLine = std::max(0, std::min(getMaxScrollV(), m_scrollLine - visible));
    moveLines(-visible, modify, true);
}

void RichEdit::pageDown(bool modify)
{
    if (!isSelectable())
        return;
    int32_t visible = getBottomScrollV();
    m_scrollLine = std::max(0, std::min(getMaxScrollV(), m_scrollLine + visible));
    moveLines(visible, modify, true);
}

void RichEdit::moveToLineStart(bool wholeDocument, bool modify)
{
    if (!isSelectable())
        return;
    int32_t caretLine = 0;
    int32_t caretOffset = 0;
    findLine(m_caret, caretLine, caretOffset);
    int64_t position = wholeDocument ? 0 : charIndexOf(std::min(caretLine, lineCount() - 1), 0);
    collapseOrExtend(position, modify, false);
}

// Works on the line as wrapped, not on the paragraph, and stops before a closing line end.
void RichEdit::moveToLineEnd(bool wholeDocument, bool modify)
{
    if (!isSelectable())
        return;
    int64_t position = m_textLength;
    if (!wholeDocument) {
        int32_t caretLine = 0;
        int32_t caretOffset = 0;
        findLine(m_caret, caretLine, caretOffset);
        caretLine = std::min(caretLine, lineCount() - 1);
        int32_t length = line(caretLine).count();
        if (length > 0 && isLineEnd(line(caretLine).chars.back().code))
            --length;
        position = charIndexOf(caretLine, length);
    }
    collapseOrExtend(position, modify, false);
}

// Commands and keys.

namespace {

struct EditCommand {
    std::function<bool(const RichEdit&)> enabled;
    std::function<void(RichEdit&)> action;
};

bool editableTest(const RichEdit& field)
{
    return field.isEditable();
}

bool selectableTest(const RichEdit& field)
{
    return field.isSelectable();
}

using CommandTable = std::unordered_map<std::string, EditCommand>;

// Built on the first call and then shared between fields; the language runs the initialisation of
// a local static once, even with several threads. A name added twice keeps its first entry, as
// emplace does not replace.
const CommandTable& commandTable()
{
    static const CommandTable table = [] {
        CommandTable t;
        auto add = [&t](const char* name, bool (*test)(const RichEdit&), std::function<void(RichEdit&)> action) {
            t.emplace(name, EditCommand { test, std::move(action) });
        };
        add("InsertSpace", editableTest, [](RichEdit& f) { f.typeChar(32); });
        add("InsertNonBreakingSpace", editableTest, [](RichEdit& f) { f.typeChar(160); });
        // In a single-line field the command still counts as enabled and executeCommand still
        // returns true, but nothing is typed.
        add("InsertNewline", editableTest, [](RichEdit& f) {
            if (f.hasFlag(kMultiline))
                f.typeChar(10);
        });
        add("Clear", [](const RichEdit& f) { return f.canClear(); }, [](RichEdit& f) { f.deleteSelection(true); });
        // The insert mode lives in the editing globals, so toggling it in one field changes it for
        // other fields too.
        add("ToggleInsert", editableTest, [](RichEdit&) { editingGlobals().insertMode = !editingGlobals().insertMode; });
        add("Copy", [](const RichEdit& f) { return f.canCopy(); }, [](RichEdit& f) { f.copySelection(); });
        add("Cut", [](const RichEdit& f) { return f.canCut(); }, [](RichEdit& f) { f.cutSelection(); });
        add("Paste", [](const RichEdit& f) { return f.canPaste(); }, [](RichEdit& f) { f.paste(); });
        add("SelectAll", selectableTest, [](RichEdit& f) { f.selectAll(false); });
        add("ForwardDelete", editableTest, [](RichEdit& f) { f.deleteForward(); });
        add("BackwardDelete", editableTest, [](RichEdit& f) { f.deleteBackward(); });
        add("DeleteWordForward", editableTest, [](RichEdit& f) { f.deleteWordForward(); });
        add("DeleteWordBackward", editableTest, [](RichEdit& f) { f.deleteWordBackward(); });
        add("MoveLeft", selectableTest, [](RichEdit& f) { f.moveLeft(false, false); });
        add("MoveLeftAndModifySelection", selectableTest, [](RichEdit& f) { f.moveLeft(false, true); });
        add("MoveRight", selectableTest, [](RichEdit& f) { f.moveRight(false, false); });
        add("MoveRightAndModifySelection", selectableTest, [](RichEdit& f) { f.moveRight(false, true); });
        add("MoveWordLeft", selectableTest, [](RichEdit& f) { f.moveLeft(true, false); });
        add("MoveWordLeftAndModifySelection", selectableTest, [](RichEdit& f) { f.moveLeft(true, true); });
        add("MoveWordRight", selectableTest, [](RichEdit& f) { f.moveRight(true, false); });
        add("MoveWordRightAndModifySelection", selectableTest, [](RichEdit& f) { f.moveRight(true, true); });
        add("MoveUp", selectableTest, [](RichEdit& f) { f.moveUp(false); });
        add("MoveUpAndModifySelection", selectableTest, [](RichEdit& f) { f.moveUp(true); });
        add("MoveDown", selectableTest, [](RichEdit& f) { f.moveDown(false); });
        add("MoveDownAndModifySelection", selectableTest, [](RichEdit& f) { f.moveDown(true); });
        add("MoveUpByPageAndModifyCaret", selectableTest, [](RichEdit& f) { f.pageUp(false); });
        add("MovePageUpAndModifySelection", selectableTest, [](RichEdit& f) { f.pageUp(true); });
        add("MoveDownByPageAndModifyCaret", selectableTest, [](RichEdit& f) { f.pageDown(false); });
        add("MovePageDownAndModifySelection", selectableTest, [](RichEdit& f) { f.pageDown(true); });
        add("MoveToBeginningOfLine", selectableTest, [](RichEdit& f) { f.moveToLineStart(false, false); });
        add("MoveToBeginningOfLineAndModifySelection", selectableTest, [](RichEdit& f) { f.moveToLineStart(false, true); });
        add("MoveToEndOfLine", selectableTest, [](RichEdit& f) { f.moveToLineEnd(false, false); });
        add("MoveToEndOfLineAndModifySelection", selectableTest, [](RichEdit& f) { f.moveToLineEnd(false, true); });
        add("MoveToBeginningOfParagraph", selectableTest, [](RichEdit& f) {
            int64_t start = f.getFirstCharInParagraph(f.selectionAnchor());
            f.setSelection(start, start, RichEdit::kUpdateFormat);
        });
        add("MoveToBeginningOfParagraphAndModifySelection", selectableTest, [](RichEdit& f) {
            f.setSelection(f.getFirstCharInParagraph(f.selectionAnchor()), f.caret(), RichEdit::kUpdateFormat);
        });
        add("MoveToEndOfParagraph", selectableTest, [](RichEdit& f) {
            int64_t end = f.getParagraphEnd(f.caret());
            f.setSelection(end, end, RichEdit::kUpdateFormat);
        });
        add("MoveToEndOfParagraphAndModifySelection", selectableTest, [](RichEdit& f) {
            f.setSelection(f.selectionAnchor(), f.getParagraphEnd(f.caret()), RichEdit::kUpdateFormat);
        });
        // The step to the left comes first, so that repeating the command leaves the paragraph
        // start it has reached and goes on to the paragraph above. Each step passes its own
        // enabled test through executeCommand.
        add("MoveBackwardAndToBeginningOfParagraph", selectableTest, [](RichEdit& f) {
            f.executeCommand("MoveLeft");
            f.executeCommand("MoveToBeginningOfParagraph");
        });
        add("MoveBackwardAndToBeginningOfParagraphAndModifySelection", selectableTest, [](RichEdit& f) {
            f.executeCommand("MoveLeft");
            f.executeCommand("MoveToBeginningOfParagraphAndModifySelection");
        });
        add("MoveForwardAndToEndOfParagraph", selectableTest, [](RichEdit& f) {
            f.executeCommand("MoveRight");
            f.executeCommand("MoveToEndOfParagraph");
        });
        add("MoveForwardAndToEndOfParagraphAndModifySelection", selectableTest, [](RichEdit& f) {
            f.executeCommand("MoveRight");
            f.executeCommand("MoveToEndOfParagraphAndModifySelection");
        });
        add("MoveToBeginningOfDocument", selectableTest, [](RichEdit& f) { f.setSelection(0, 0, RichEdit::kUpdateFormat); });
        add("MoveToBeginningOfDocumentAndModifySelection", selectableTest,
            [](RichEdit& f) { f.setSelection(0, f.caret(), RichEdit::kUpdateFormat); });
        add("MoveToEndOfDocument", selectableTest,
            [](RichEdit& f) { f.setSelection(f.textLength(), f.textLength(), RichEdit::kUpdateFormat); });
        add("MoveToEndOfDocumentAndModifySelection", selectableTest,
            [](RichEdit& f) { f.setSelection(f.selectionAnchor(), f.textLength(), RichEdit::kUpdateFormat); });
        return t;
    }();
    return table;
}

// Modifier mask of a key binding: 1 control, 2 alternate, 4 shift, 8 command.
struct KeyBinding {
    uint16_t key;
    uint8_t mask;
    const char* command;
};

// The list is searched in order and the mask must match exactly: alternate with shift is 6, and a
// combination not listed does nothing. Command names must equal those in commandTable. The size
// has to follow the number of entries, since unfilled ones would hold a null command.
constexpr std::array<KeyBinding, 53> kKeyBindings { {
    { 32, 0, "InsertSpace" },
    { 32, 4, "InsertSpace" },
    { 13, 0, "InsertNewline" },
    { 7, 0, "Clear" },
    { 5, 0, "ToggleInsert" },
    { 9, 0, "Cut" },
    { 10, 0, "Copy" },
    { 11, 0, "Paste" },
    { 12, 0, "SelectAll" },
    { 6, 0, "ForwardDelete" },
    { 6, 4, "ForwardDelete" },
    { 8, 0, "BackwardDelete" },
    { 8, 4, "BackwardDelete" },
    { 1, 0, "MoveLeft" },
    { 1, 4, "MoveLeftAndModifySelection" },
    { 2, 0, "MoveRight" },
    { 2, 4, "MoveRightAndModifySelection" },
    { 14, 0, "MoveUp" },
    { 14, 4, "MoveUpAndModifySelection" },
    { 15, 0, "MoveDown" },
    { 15, 4, "MoveDownAndModifySelection" },
    { 16, 0, "MoveUpByPageAndModifyCaret" },
    { 16, 4, "MovePageUpAndModifySelection" },
    { 17, 0, "MoveDownByPageAndModifyCaret" },
    { 17, 4, "MovePageDownAndModifySelection" },
    { 32, 2, "InsertNonBreakingSpace" },
    { 32, 6, "InsertNonBreakingSpace" },
    { 6, 2, "DeleteWordForward" },
    { 8, 2, "DeleteWordBackward" },
    { 1, 2, "MoveWordLeft" },
    { 1, 6, "MoveWordLeftAndModifySelection" },
    { 2, 2, "MoveWordRight" },
    { 2, 6, "MoveWordRightAndModifySelection" },
    { 1, 8, "MoveToBeginningOfLine" },
    { 1, 12, "MoveToBeginningOfLineAndModifySelection" },
    { 2, 8, "MoveToEndOfLine" },
    { 2, 12, "MoveToEndOfLineAndModifySelection" },
    { 1, 1, "MoveToBeginningOfLine" },
    { 1, 5, "MoveToBeginningOfLineAndModifySelection" },
    { 2, 1, "MoveToEndOfLine" },
    { 2, 5, "MoveToEndOfLineAndModifySelection" },
    { 14, 2, "MoveBackwardAndToBeginningOfParagraph" },
    { 14, 6, "MoveToBeginningOfParagraphAndModifySelection" },
    { 15, 2, "MoveForwardAndToEndOfParagraph" },
    { 15, 6, "MoveToEndOfParagraphAndModifySelection" },
    { 14, 8, "MoveToBeginningOfDocument" },
    { 14, 12, "MoveToBeginningOfDocumentAndModifySelection" },
    { 15, 8, "MoveToEndOfDocument" },
    { 15, 12, "MoveToEndOfDocumentAndModifySelection" },
    { 3, 0, "MoveToBeginningOfDocument" },
    { 3, 4, "MoveToBeginningOfDocumentAndModifySelection" },
    { 4, 0, "MoveToEndOfDocument" },
    { 4, 4, "MoveToEndOfDocumentAndModifySelection" },
} };

} // namespace

// The result tells whether the action ran, not whether it changed anything. Unknown and disabled
// commands both give false.
bool RichEdit::executeCommand(const std::string& name)
{
    const CommandTable& table = commandTable();
    auto it = table.find(name);
    if (it == table.end() || !it->second.enabled(*this))
        return false;
    it->second.action(*this);
    return true;
}

bool RichEdit::handleKey(const EditKey& key)
{
    if (key.special) {
        uint8_t mask = static_cast<uint8_t>((key.control ? 1 : 0) | (key.alternate ? 2 : 0) | (key.shift ? 4 : 0)
            | (key.command ? 8 : 0));
        for (const KeyBinding& binding : kKeyBindings) {
            if (binding.key == key.code && binding.mask == mask)
                return executeCommand(binding.command);
        }
        return false;
    }
    // Other keys are typed as characters. With the command key held the character is not typed,
    // while control and alternate are not tested here.
    if (key.command || !isEditable())
        return false;
    typeChar(key.code);
    scrollToCaret();
    return true;
}

// The pointer.

int64_t RichEdit::hitPosition(int32_t x, int32_t y)
{
    int32_t l = 0;
    int32_t offset = 0;
    hitTestLine(x, y, l, offset, true, false);
    // A point that hits no line counts as the start of the text. A hit inside a surrogate pair
    // moves behind the pair.
    if (l < 0)
        return 0;
    return moveOffPair(charIndexOf(l, std::max(offset, 0)), true);
}

// Selects from the start of the unit around a to the end of the unit around b, where 0, 1 and 2
// mean characters, words and paragraphs. a must not lie after b. The caret goes to the b side, so
// extendDragSelection handles a backward drag by characters itself.
void RichEdit::selectUnits(int32_t unit, int64_t a, int64_t b)
{
    switch (unit) {
    case 2:
        setSelection(getFirstCharInParagraph(a), getParagraphEnd(b), 0);
        break;
    case 1:
        setSelection(wordStart(a), wordEnd(b), 0);
        break;
    case 0:
        setSelection(a, b, kNoScroll);
        break;
    default:
        break;
    }
}

// m_dragAnchor is the spot of the press, not an edge of the selection, so the unit under it stays
// selected in both directions. In "foo bar baz" after a double click at 5, dragging to 9 selects 4
// to 11, and dragging back to 1 selects 0 to 7.
void RichEdit::extendDragSelection(int64_t position)
{
    position = std::clamp<int64_t>(position, 0, m_textLength);
    m_dragEnd = position;
    if (position >= m_dragAnchor)
        selectUnits(m_selectionUnit, m_dragAnchor, position);
    else if (m_selectionUnit == 0)
        setSelection(m_dragAnchor, position, kNoScroll);
    else
        selectUnits(m_selectionUnit, position, m_dragAnchor);
}

bool RichEdit::handleMouse(int32_t x, int32_t y, EditMouse type, int32_t clickCount)
{
    // The unconverted point is kept because the link tests convert it to text coordinates
    // themselves; giving them the converted one would apply the matrix twice.
    int32_t rawX = x;
    int32_t rawY = y;
    if (usesEmbeddedFonts() && m_invertible) {
        foundation::SPOINT p = m_deviceToText.transformPoint({ x, y });
        x = p.x;
        y = p.y;
    }
    m_selectionRedraw = true;
    switch (type) {
    case EditMouse::Press:
        return mouseDown(x, y, rawX, rawY, clickCount);
    case EditMouse::Move:
        m_lastMousePoint = { x, y };
        mouseMove(x, y);
        return true;
    case EditMouse::Release:
        m_lastMousePoint = { x, y };
        return mouseUp(x, y, rawX, rawY);
    case EditMouse::Cancel:
        m_selectionRedraw = false;
        return false;
    }
    m_lastMousePoint = { x, y };
    return false;
}

// Sets up the state for later moves and the release, then acts by click count. The result tells
// whether the field took the press. When the host does not select with the pointer, a plain single
// press leaves the caret for the release to place.
bool RichEdit::mouseDown(int32_t x, int32_t y, int32_t rawX, int32_t rawY, int32_t clickCount)
{
    if (m_host)
        m_lastAutoScroll = m_host->milliseconds();
    m_pressPoint = { x, y };
    m_rawPressPoint = { rawX, rawY };
    m_lastDragPoint = { x, y };
    m_lastMousePoint = { x, y };
    m_clickInSelection = false;
    m_mouseTracking = true;
    bool pointerSelects = !m_host || m_host->selectsWithPointer();
    int64_t hit = hitPosition(x, y);
    // In interaction mode 1 a press starts a selection by characters even though the pointer does
    // not select otherwise.
    if (!pointerSelects && isSelectable() && m_interactionMode == 1 && !m_dragging) {
        m_selectionUnit = 0;
        m_dragAnchor = hit;
        m_dragging = true;
    }
    if (clickCount >= 3) {
        if (!isSelectable())
            return false;
        setSelection(getFirstCharInParagraph(hit), getParagraphEnd(hit), 0);
        if (m_anchor != m_caret) {
            m_dragAnchor = m_dragEnd = hit;
            m_selectionUnit = 2;
            m_dragging = true;
        }
        return true;
    }
    if (clickCount == 2) {
        if (!isSelectable())
            return false;
        if (m_anchor != m_caret && m_dragging)
            return true;
        // A password field is selected as a whole, so a double click does not show where words lie
        // in the masked text.
        if (m_flags & kPassword)
            setSelection(0, m_textLength, 0);
        else
            setSelection(wordStart(hit), wordEnd(hit), 0);
        m_selectionUnit = 1;
        m_dragAnchor = m_dragEnd = hit;
        m_dragging = true;
        return true;
    }
    // Multiple clicks have returned by now. In a field that is not selectable, the press is taken
    // only when it is on a link.
    std::string target;
    bool link = !getLinkAtPoint(rawX, rawY, target).empty();
    if (!isSelectable())
        return link;
    if (m_host && m_host->shiftKeyDown() && !link) {
        // The selection grows from its end away from the press.
        m_dragAnchor = hit < selectionStart() ? selectionEnd() : selectionStart();
        m_selectionUnit = 0;
        extendDragSelection(hit);
        m_dragging = true;
        return true;
    }
    // A press strictly inside the selection is left undecided: the selection stands, and mouseUp
    // collapses it if no drag came in between.
    if (m_anchor != m_caret && hit > selectionStart() && hit < selectionEnd() && !pointerSelects) {
        m_clickInSelection = true;
        return false;
    }
    if (isEditable() && hasComposition() && !m_composing) {
        // A press outside the composition commits it where it stands.
        if (hit < m_compositionStart || hit > m_compositionEnd) {
            std::u16string text = getTextRange(m_compositionStart, m_compositionEnd, 0);
            commitComposition(text);
        }
    }
    if (!pointerSelects) {
        // The caret waits for the release, because the gesture may still become a scroll or a
        // drag, and both clear this flag.
        m_caretOnRelease = true;
        return true;
    }
    m_selectionUnit = 0;
    m_dragAnchor = m_dragEnd = hit;
    m_dragging = true;
    setSelection(hit, hit, kNoScroll | kUpdateFormat);
    return true;
}

// A move either scrolls or extends the selection. It scrolls when the host does not select with
// the pointer and the interaction mode is not 1. A field that is not selectable scrolls under the
// same host setting, whatever the mode.
void RichEdit::mouseMove(int32_t x, int32_t y)
{
    bool pointerSelects = !m_host || m_host->selectsWithPointer();
    if (!isSelectable()) {
        if (!pointerSelects)
            touchScroll(x, y);
        return;
    }
    if (!m_dragging && !m_mouseTracking)
        return;
    if (!pointerSelects && m_interactionMode != 1) {
        touchScroll(x, y);
        return;
    }
    // The drag begins with the first move after a press and counts from the press point, not from
    // where the pointer is now.
    if (!m_dragging) {
        m_dragAnchor = hitPosition(m_pressPoint.x, m_pressPoint.y);
        m_dragging = true;
    }
    extendDragSelection(hitPosition(x, y));
    m_caretOnRelease = false;
}

void RichEdit::touchScroll(int32_t x, int32_t y)
{
    if (!m_mouseTracking)
        return;
    m_selectionRedraw = false;
    m_caretOnRelease = false;
    int32_t h = lineCount() > 0 ? getLineMetrics(0).height : 0;
    int32_t line = m_scrollLine;
    if (y > m_lastDragPoint.y + h) {
        --line;
        m_lastDragPoint.y = y;
    } else if (y < m_lastDragPoint.y - h) {
        ++line;
        m_lastDragPoint.y = y;
    }
    line = std::clamp(line, 0, std::max(getMaxScrollV(), 0));
    if (line != m_scrollLine) {
        int32_t delta = line - m_scrollLine;
        m_scrollLine = line;
        m_selectionRedraw = true;
        // The caret moves by as many lines as the view, so it does not pull the view back.
        if (isSelectable())
            moveLines(delta, false, true);
        notifyScroll();
        return;
    }
    if ((m_flags & kWordWrap) && !(m_flags & kScrollSetByScript))
        return;
    int32_t scroll = m_scrollH;
    if (x < m_lastDragPoint.x - 5) {
        scroll += 16;
        m_lastDragPoint.x = x;
    } else if (x > m_lastDragPoint.x + 5) {
        scroll -= 16;
        m_lastDragPoint.x = x;
    }
    scroll = std::clamp(scroll, 0, std::max(getMaxScrollH(), 0));
    if (scroll != m_scrollH) {
        m_scrollH = scroll;
        m_selectionRedraw = true;
        notifyScroll();
    }
}

bool RichEdit::mouseUp(int32_t x, int32_t y, int32_t rawX, int32_t rawY)
{
    bool pointerSelects = !m_host || m_host->selectsWithPointer();
    m_mouseTracking = false;
    std::string target;
    bool onImage = false;
    std::string url = getLinkAtPoint(rawX, rawY, target, &onImage);
    // An image's link opens however far the pointer went since the press, and ends the release
    // unless a selection is being dragged; a text link only for a tap.
    if (onImage) {
        openLink(url, target);
        if (!m_dragging)
            return true;
    } else if (!url.empty() && std::abs(rawX - m_rawPressPoint.x) <= kLinkTapSlack
        && std::abs(rawY - m_rawPressPoint.y) <= kLinkTapSlack) {
        m_dragging = false;
        openLink(url, target);
        return true;
    }
    int64_t hit = hitPosition(x, y);
    if (m_clickInSelection && !m_dragging && m_anchor != m_caret)
        setSelection(hit, hit, kNoScroll | kUpdateFormat);
    m_clickInSelection = false;
    if (!pointerSelects) {
        // Without a drag, a plain tap puts the caret here. A gesture that scrolled has cleared
        // m_caretOnRelease, so the selection stays and asks for no redraw.
        if (!isSelectable() || !m_dragging) {
            if (m_caretOnRelease) {
                m_selectionUnit = 0;
                m_dragAnchor = m_dragEnd = hit;
                setSelection(hit, hit, kUpdateFormat);
                m_caretOnRelease = false;
            } else {
                m_selectionRedraw = false;
            }
            m_dragging = false;
            return true;
        }
        // Returns with m_dragging still set, unlike the path below. mouseDown reads the flag, and
        // a double click then leaves a standing selection as it is.
        extendDragSelection(hit);
        return true;
    }
    m_dragging = false;
    return true;
}

// Relies on repeated calls while a drag is held outside the text area. A call makes at most one
// step, and the interval kAutoScrollStepMs limits the rate however often it is called.
void RichEdit::autoScrollToMouse()
{
    if (!isSelectable() || !m_dragging || m_textRect.isEmpty())
        return;
    const foundation::SPOINT& p = m_lastMousePoint;
    if (p.x >= m_textRect.xmin && p.x <= m_textRect.xmax && p.y >= m_textRect.ymin && p.y <= m_textRect.ymax)
        return;
    int64_t now = m_host ? m_host->milliseconds() : 0;
    if (now - m_lastAutoScroll < kAutoScrollStepMs)
        return;
    m_lastAutoScroll = now;
    // The caret step extends the selection by a line and may already scroll to the caret;
    // m_scrollLine then moves by one more and is held within its range.
    if (p.y < m_textRect.ymin && m_caret > 0 && m_scrollLine > 0) {
        moveLines(-1, true, false);
        m_scrollLine = std::max(m_scrollLine - 1, 0);
    } else if (p.y > m_textRect.ymax && m_caret < m_textLength && m_scrollLine < getMaxScrollV()) {
        moveLines(1, true, false);
        m_scrollLine = std::min(m_scrollLine + 1, getMaxScrollV());
    }
    if (!(m_flags & kWordWrap)) {
        int32_t step = std::max(16, (m_textRect.xmax - m_textRect.xmin) / 4);
        if (p.x > m_textRect.xmax)
            setScrollH(m_scrollH + step);
        else if (p.x < m_textRect.xmin)
            setScrollH(m_scrollH - step);
    }
    // Comes after the scrolling, so that the hit test sees the text now under the resting pointer.
    extendDragSelection(hitPosition(p.x, p.y));
    m_selectionRedraw = true;
    notifyScroll();
}

// Losing focus collapses the selection to 0..0 unless it is to stay visible, and ends a running
// drag. Gaining focus only resets the interaction mode; the saved selection is not brought back
// here.
void RichEdit::setFocus(bool focused)
{
    if (!focused) {
        if (m_host && m_host->hasScriptObject())
            saveSelection();
        if (!m_alwaysShowSelection) {
            // The saved range has to outlive the collapse, because restoreSelection goes by it.
            // kNoScroll leaves the text where it was.
            int64_t savedAnchor = m_savedAnchor;
            int64_t savedCaret = m_savedCaret;
            setSelection(0, 0, kNoScroll | kForce);
            m_savedAnchor = savedAnchor;
            m_savedCaret = savedCaret;
        }
        m_dragging = false;
        m_mouseTracking = false;
    }
    m_interactionMode = 0;
}

// Without focus, switching on brings the saved selection back, and switching off saves and
// collapses it. With focus the selection is drawn in either setting, so only the flag changes.
void RichEdit::setAlwaysShowSelection(bool on)
{
    if (on == m_alwaysShowSelection)
        return;
    m_alwaysShowSelection = on;
    if (m_host && m_host->isFocus())
        return;
    if (on) {
        restoreSelection();
    } else {
        saveSelection();
        int64_t savedAnchor = m_savedAnchor;
        int64_t savedCaret = m_savedCaret;
        setSelection(0, 0, kNoScroll | kForce);
        m_savedAnchor = savedAnchor;
        m_savedCaret = savedCaret;
    }
    if (m_host)
        m_host->markDirty();
}

void RichEdit::setTextInteractionMode(int32_t mode)
{
    if (!m_host || !m_host->hasScriptObject() || mode == m_interactionMode)
        return;
    m_interactionMode = mode;
    // Mode 1 counts as a running drag, so the next pointer move extends the selection from
    // m_dragAnchor without a new press.
    m_dragging = mode == 1;
}

// Drawing the selection.

void RichEdit::drawSelection(bool front)
{
    // Works in two passes: front false fills the highlight, front true draws the caret and the
    // underline of a composition.
    bool focused = m_host && m_host->isFocus();
    if (!focused && !m_alwaysShowSelection)
        return;
    int64_t start = selectionStart();
    int64_t end = selectionEnd();
    if (!front && start == end)
        return;
    if (front && start != end && !hasComposition())
        return;
    constexpr uint32_t kHighlight = 0xFFB4D5FE;
    int32_t top = m_textRect.ymin;
    int64_t lineStart = 0;
    for (int32_t i = 0; i < m_scrollLine && i < lineCount(); ++i)
        lineStart += line(i).count();
    for (int32_t i = m_scrollLine; i < lineCount() && top <= m_textRect.ymax; ++i) {
        LineMetrics metrics = getLineMetrics(i);
        int32_t count = line(i).count();
        int32_t bottom = top + metrics.ascent + metrics.descent;
        // Clamping to the line lets one range serve each line it crosses. On a line holding
        // characters 10 to 19, a selection from 5 to 12 gives offsets 0 and 2.
        auto xAt = [&](int64_t index) {
            int32_t offset = static_cast<int32_t>(std::clamp<int64_t>(index - lineStart, 0, count));
            return static_cast<int32_t>(getCharX(i, offset, nullptr, false)) - m_scrollH;
        };
        // A caret on the border of two lines belongs to the lower one, so it is drawn once. The
        // last line also takes the position behind its last character, as no line follows.
        bool caretHere = m_caret >= lineStart && (m_caret < lineStart + count || (i == lineCount() - 1));
        if (!front && end > lineStart && start < lineStart + count) {
            // The frame is drawn unclipped: the highlight keeps to the text rectangle itself.
            int32_t left = std::max(xAt(start), m_textRect.xmin);
            int32_t right = std::min(xAt(end), m_textRect.xmax);
            if (left < right)
                m_device->drawFrame({ left, right, top, std::min(bottom, m_textRect.ymax) }, 0, kHighlight, false, true);
        } else if (front) {
            if (hasComposition() && m_compositionEnd > lineStart && m_compositionStart < lineStart + count) {
                int32_t y = bottom - 1;
                m_device->drawLine(xAt(m_compositionStart), y, xAt(m_compositionEnd), y, m_currentChar.color);
            }
            if (start == end && caretHere && isEditable() && m_caretShown)
                m_device->drawLine(xAt(m_caret), top, xAt(m_caret), bottom, m_currentChar.color);
        }
        lineStart += count;
        top += metrics.height;
    }
}

bool RichEdit::caretRect(foundation::SRECT& rect)
{
    return positionRect(m_caret, rect);
}

// Gives the rectangle of a caret at an index, which is clamped to the text. Returns false and
// leaves rect alone for a field without lines and for a line above or below the view. A position
// scrolled out sideways still gives true.
bool RichEdit::positionRect(int64_t index, foundation::SRECT& rect)
{
    if (lineCount() == 0)
        return false;
    int32_t lineIndex = 0;
    int32_t offset = 0;
    findLine(std::clamp<int64_t>(index, 0, m_textLength), lineIndex, offset);
    if (lineIndex >= lineCount()) {
        lineIndex = lineCount() - 1;
        offset = line(lineIndex).count();
    }
    return lineOffsetRect(lineIndex, offset, rect);
}

bool RichEdit::lineOffsetRect(int32_t lineIndex, int32_t offset, foundation::SRECT& rect)
{
    if (lineIndex < m_scrollLine)
        return false;
    int32_t top = m_textRect.ymin;
    for (int32_t i = m_scrollLine; i < lineIndex; ++i) {
        top += getLineMetrics(i).height;
        if (top > m_textRect.ymax)
            return false;
    }
    LineMetrics metrics = getLineMetrics(lineIndex);
    int32_t x = static_cast<int32_t>(getCharX(lineIndex, offset, nullptr, false)) - m_scrollH;
    // One unit wide and at least one high, so it is not empty even when the line's metrics are
    // zero.
    rect = { x, x + 1, top, top + std::max(metrics.ascent + metrics.descent, 1) };
    // Fields that embed their fonts lay out in twips and reach the device through their matrix.
    if (usesEmbeddedFonts())
        rect = m_textToDevice.transformRect(rect);
    return true;
}

// Links.

bool RichEdit::linkPointInText(int32_t& x, int32_t& y) const
{
    // Only fields with kHtml set have links to find. x and y are converted in place, even when the
    // point turns out to lie outside the text, so a caller that still needs the device point
    // passes copies.
    if (!(m_flags & kHtml) || m_textRect.isEmpty())
        return false;
    if (usesEmbeddedFonts() && m_invertible) {
        foundation::SPOINT p = m_deviceToText.transformPoint({ x, y });
        x = p.x;
        y = p.y;
    }
    return x >= m_textRect.xmin && x <= m_textRect.xmax && y >= m_textRect.ymin && y <= m_textRect.ymax;
}

// Returns the index in the whole text of the link character at a device point, or -1. An image
// hides the text behind it, so a point on one gives -1 even if the image has no link.
int64_t RichEdit::linkCharAtPoint(int32_t x, int32_t y)
{
    if (!linkPointInText(x, y) || findImageTagAtPoint(x, y))
        return -1;
    int32_t l = 0;
    int32_t offset = 0;
    hitTestLine(x, y, l, offset, false, true);
    if (l < 0 || l >= lineCount() || offset < 0 || offset >= line(l).count())
        return -1;
    const ECharFormat* format = getCharFormatAt(line(l).chars[static_cast<size_t>(offset)].charFormat);
    if (!format || format->url.empty())
        return -1;
    int64_t index = offset;
    for (int32_t i = 0; i < l; ++i)
        index += line(i).count();
    return index;
}

// Returns an empty string where there is no link. onImage may be null and is set only for an image
// that has a URL, which mouseUp opens without testing for a tap.
std::string RichEdit::getLinkAtPoint(int32_t x, int32_t y, std::string& target, bool* onImage)
{
    target.clear();
    if (onImage)
        *onImage = false;
    int32_t textX = x;
    int32_t textY = y;
    if (!linkPointInText(textX, textY))
        return std::string();
    if (const ImageTag* image = findImageTagAtPoint(textX, textY)) {
        if (image->url.empty())
            return std::string();
        if (onImage)
            *onImage = true;
        target = image->target;
        return image->url;
    }
    // Takes x and y, not textX and textY, because linkCharAtPoint converts the point itself.
    int64_t index = linkCharAtPoint(x, y);
    if (index < 0)
        return std::string();
    int32_t l = 0;
    int32_t offset = 0;
    findLine(index, l, offset);
    // format is not null here, since linkCharAtPoint gives an index only after finding a format
    // with a URL at that character.
    const ECharFormat* format = getCharFormatAt(line(l).chars[static_cast<size_t>(offset)].charFormat);
    target = format->target;
    return format->url;
}

void RichEdit::openLink(const std::string& url, const std::string& target)
{
    if (!m_host)
        return;
    // Leading blanks are skipped and case is ignored for the scheme, so " Event:go" hands "go" to
    // the host. "event:" alone is just long enough and hands over an empty string. Other URLs go
    // on with their blanks unchanged.
    size_t start = url.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && url.size() - start >= 6) {
        std::string scheme = url.substr(start, 6);
        if (equalsNoCase(scheme.c_str(), "event:")) {
            m_host->dispatchLink(url.substr(start + 6));
            return;
        }
    }
    m_host->openURL(url, target.empty() ? "_self" : target);
}

} // namespace textfields
