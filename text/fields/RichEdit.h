#pragma once

#include "foundation/geometry/Geometry.h"
#include "text/fields/EDevice.h"
#include "text/fields/FieldImages.h"
#include "text/fields/Formats.h"
#include "text/fields/RichEditHost.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace textfields {

// Edit-text flags: the low 16 bits are the record's flag word, the others are set at run time.
enum EditTextFlag : uint32_t {
    kHasFont = 0x1,
    kHasMaxLength = 0x2,
    kHasColor = 0x4,
    kReadOnly = 0x8,
    kPassword = 0x10,
    kMultiline = 0x20,
    kWordWrap = 0x40,
    kHasText = 0x80,
    kUseOutlines = 0x100,
    kHtml = 0x200,
    kWasStatic = 0x400,
    kBorder = 0x800,
    kNoSelect = 0x1000,
    kHasLayout = 0x2000,
    kAutoSize = 0x4000,
    kHasFontClass = 0x8000,
    kTextHidden = 0x20000,
    kScrollSetByScript = 0x80000,
    kRichClipboard = 0x100000,
    kBackground = 0x200000,
};

enum class AutoSize : int32_t { None = 0, Left = 1, Center = 2, Right = 3 };

// Special keys as a field reads them.
enum EditKeyId : uint16_t {
    kEditKeyLeft = 1,
    kEditKeyRight = 2,
    kEditKeyHome = 3,
    kEditKeyEnd = 4,
    kEditKeyInsert = 5,
    kEditKeyDelete = 6,
    kEditKeyClear = 7,
    kEditKeyBackspace = 8,
    kEditKeyCut = 9,
    kEditKeyCopy = 10,
    kEditKeyPaste = 11,
    kEditKeySelectAll = 12,
    kEditKeyEnter = 13,
    kEditKeyUp = 14,
    kEditKeyDown = 15,
    kEditKeyPageUp = 16,
    kEditKeyPageDown = 17,
    kEditKeySpace = 32,
};

// A key stroke: a special key's id or a character, and the modifiers held.
struct EditKey {
    uint16_t code { 0 };
    bool special { false };
    bool shift { false };
    bool control { false };
    bool alternate { false };
    bool command { false };
};

// What a pointer event is to a field.
enum class EditMouse : int32_t { Press = 0, Move = 1, Release = 2, Cancel = 3 };

// One character: a UTF-16 unit (a surrogate pair is two) and the indexes of its formats.
struct EChar {
    uint16_t code;
    uint16_t charFormat;
    uint16_t paraFormat;
};

// A run of the line geometry: characters sharing a format (or one tab) and their width.
struct LineRun {
    int32_t count;
    double width;
};

// One line. A line that ends a paragraph ends with 10 or 13; only the last line may be empty.
struct ELine {
    std::vector<EChar> chars;
    bool metricsValid { false };
    int32_t ascent { 0 };
    int32_t descent { 0 };
    int32_t leading { 0 };
    int32_t height { 0 };
    bool runsValid { false };
    std::vector<LineRun> runs;

    int32_t count() const { return static_cast<int32_t>(chars.size()); }
    bool endsParagraph() const { return !chars.empty() && (chars.back().code == 10 || chars.back().code == 13); }
    void invalidate()
    {
        metricsValid = false;
        runsValid = false;
        runs.clear();
    }
};

struct LineMetrics {
    int32_t ascent;
    int32_t descent;
    int32_t leading;
    int32_t height;
};

// Where a line's text starts: its paragraph format, the start offset (indent, block indent,
// bullet) and its margins, in text units.
struct LineGeometry {
    const EParaFormat* paragraph;
    int32_t startOffset;
    int32_t leftMargin;
    int32_t rightMargin;
};

// The engine behind a classic text field: lines of characters with indexes into tables of
// character and paragraph formats, the field's settings, and its measuring device.
class RichEdit {
public:
    static constexpr int32_t emptyCoordinate = foundation::SRECT::emptyValue;
    // Scratch fields and fields whose movie cannot be resolved.
    static constexpr int unresolvedContentVersion = 44;
    static constexpr size_t maxFormats = 65536;
    // Text of 127 pixels and more needs the running code's permission.
    static constexpr int32_t maxSmallTextTwips = 2540;

    // A field of an edit-text character: the record's bytes (may be null) and the character's
    // bounds in twips. The host is the owner's side; null makes a scratch field.
    RichEdit(std::unique_ptr<EDevice> device, RichEditHost* host, const uint8_t* record, int32_t recordLength,
        const foundation::SRECT& characterBounds);
    // A scratch field measuring with the given format.
    RichEdit(std::unique_ptr<EDevice> device, RichEditHost* host, const ECharFormat& format);
    ~RichEdit();
    RichEdit(const RichEdit&) = delete;
    RichEdit& operator=(const RichEdit&) = delete;

    // Settings.
    uint32_t flags() const { return m_flags; }
    void setFlags(uint32_t flags) { m_flags = flags; }
    bool hasFlag(uint32_t flag) const { return m_flags & flag; }
    bool usesEmbeddedFonts() const { return m_flags & kUseOutlines; }
    // Switches between the movie's outline fonts (laid out in twips) and device fonts (in
    // device pixels): the field is laid out again in its new units.
    void setUsesEmbeddedFonts(bool embedded);
    // Not read-only and without a style sheet.
    bool isEditable() const { return !(m_flags & kReadOnly) && !m_styleSheet; }
    bool isSelectable() const { return !(m_flags & kNoSelect); }
    bool isNotPassword() const { return !(m_flags & kPassword); }
    int32_t maxChars() const { return m_maxChars; }
    void setMaxChars(int32_t value) { m_maxChars = value; }
    const std::string& variableName() const { return m_variableName; }
    const std::string& initialText() const { return m_initialText; }
    bool hasInitialText() const { return m_hasInitialText; }
    uint32_t borderColor() const { return m_borderColor; }
    uint32_t backgroundColor() const { return m_backgroundColor; }
    void setBorderColor(uint32_t color) { m_borderColor = color; }
    void setBackgroundColor(uint32_t color) { m_backgroundColor = color; }
    bool condenseWhite() const { return m_condenseWhite; }
    void setCondenseWhite(bool on) { m_condenseWhite = on; }
    // A new sheet formats the field's HTML text (its text as HTML when it had no sheet) again;
    // without a sheet the text stays as it is.
    void setStyleSheet(StyleSheetStyles* sheet);
    // Parses the HTML text last set again with the sheet's styles (they changed).
    void reapplyStyleSheet();
    StyleSheetStyles* styleSheet() const { return m_styleSheet; }
    bool hasStyleSheet() const { return m_styleSheet != nullptr; }
    RichEditHost* host() const { return m_host; }
    EDevice& device() { return *m_device; }

    // Content version of the owner's movie, resolved once (44 while it is being resolved).
    int getContentVersion();

    // Lines and characters.
    int32_t lineCount() const { return static_cast<int32_t>(m_lines.size()); }
    const ELine& line(int32_t index) const { return *m_lines[static_cast<size_t>(index)]; }
    int64_t textLength() const { return m_textLength; }
    bool insertLine(int32_t index);
    void deleteLines(int32_t first, int32_t last);
    void insertChars(int32_t line, int32_t offset, const EChar* chars, int32_t count);
    void deleteChars(int32_t line, int32_t offset, int32_t count);
    // The line holding a character index and the offset in it.
    void findLine(int64_t index, int32_t& line, int32_t& offset) const;
    int64_t charIndexOf(int32_t line, int32_t offset) const;
    uint16_t charAt(int64_t index) const;
    // Visits (index, character) for each character of [begin, end), clamped to the text.
    template <typename Visit> void forEachChar(int64_t begin, int64_t end, Visit visit) const
    {
        begin = std::clamp<int64_t>(begin, 0, m_textLength);
        end = std::clamp<int64_t>(end, 0, m_textLength);
        if (begin >= end)
            return;
        int32_t lineIndex = 0;
        int32_t offset = 0;
        findLine(begin, lineIndex, offset);
        for (int64_t i = begin; i < end && lineIndex < lineCount(); ++lineIndex, offset = 0) {
            const ELine& l = line(lineIndex);
            for (; offset < l.count() && i < end; ++offset, ++i)
                visit(i, l.chars[static_cast<size_t>(offset)]);
        }
    }

    // Formats.
    int32_t internCharFormat(const ECharFormat& format);
    int32_t internParaFormat(const EParaFormat& format);
    size_t charFormatCount() const { return m_charFormats.size(); }
    size_t paraFormatCount() const { return m_paraFormats.size(); }
    const ECharFormat* getCharFormatAt(int32_t index) const;
    const EParaFormat* getParaFormatAt(int32_t index) const;
    ECharFormat& currentCharFormat() { return m_currentChar; }
    EParaFormat& currentParaFormat() { return m_currentPara; }
    ECharFormat& savedCharFormat() { return m_savedChar; }
    EParaFormat& savedParaFormat() { return m_savedPara; }
    void setDefaultFormatSet(bool on) { m_defaultFormatSet = on; }
    bool defaultFormatSet() const { return m_defaultFormatSet; }
    // The colour of the current format and of every format of the table.
    void setTextColor(uint32_t color);
    uint32_t textColor() const { return m_currentChar.color; }
    // Replaces the character format table's entries from index 'first' on (HTML import).
    void truncateCharFormats(size_t count);
    void setCharFormatIndex(int64_t index, int32_t charFormat);
    void setParaFormatIndex(int64_t index, int32_t paraFormat);

    // Units and metrics.
    int32_t twipsToDevice(int32_t value, bool vertical);
    double textToPixels(double length);
    LineMetrics getLineMetrics(int32_t line);
    void computeMetrics(ECharFormat& format);
    void invalidateMetrics();
    void resetLineInsets();

    // Layout.
    void wrapLines(int32_t first, int32_t keep);
    int32_t wrapParagraph(int32_t line, int32_t estimate);
    void wrapLineLegacy(int32_t line, int32_t estimate);
    void rewrapLegacy(int32_t first);
    double measureLine(int32_t line, int32_t from, int32_t to, bool widthOnly);
    int getFontLanguage();
    void setFontLanguage(int language) { m_fontLanguage = language; }

    // Geometry and scrolling (text units unless named).
    const foundation::SRECT& textRect() const { return m_textRect; }
    bool setTextRect(const foundation::SRECT& rect);
    foundation::SRECT& getBounds();
    foundation::SRECT& storedBounds() { return m_bounds; }
    void setBounds(const foundation::SRECT& bounds);
    bool updateDeviceMatrix();
    const foundation::MATRIX& textToDevice() const { return m_textToDevice; }
    const foundation::MATRIX& deviceToText() const { return m_deviceToText; }
    bool isDeviceMatrixInvertible() const { return m_invertible; }
    AutoSize autoSize() const { return m_autoSize; }
    void setAutoSize(AutoSize mode);
    LineGeometry getLineGeometry(int32_t line);
    double getCharX(int32_t line, int32_t offset, double* lineEnd, bool raw);
    int32_t findOffsetAtX(int32_t line, double x, bool raw);
    void hitTestLine(int32_t x, int32_t y, int32_t& line, int32_t& offset, bool nearest, bool strict);
    int32_t getTextWidth();
    int32_t getTextHeight();
    int32_t scrollV() const { return m_scrollLine; }
    int32_t scrollH() const { return m_scrollH; }
    int32_t getMaxScrollV();
    void setScrollV(int32_t line);
    void scrollVBy(int32_t delta);
    int32_t getBottomScrollV();
    int32_t getScrollTop();
    int32_t getMaxScrollH();
    void setScrollH(int32_t value);
    void notifyScroll();

    // Queries of the script text field (-1 out of range unless stated).
    bool getLineMetricsPixels(int32_t line, double& x, double& width, double& ascent, double& descent, double& height,
        double& leading);
    bool getCharBoundaries(int64_t index, foundation::SRECT& rect, bool endEdge);
    int32_t getCharIndexAtPoint(double x, double y);
    int32_t getCharIndexNearestPoint(double x, double y);
    int32_t getLineIndexAtPoint(double x, double y);
    int32_t getLineIndexOfChar(int64_t index) const;
    int64_t getLineOffset(int32_t line) const;
    int32_t getLineLength(int32_t line) const;
    // Null when the line does not exist.
    bool getLineText(int32_t line, std::u16string& out) const;
    int64_t getFirstCharInParagraph(int64_t index) const;
    int64_t getParagraphEnd(int64_t index) const;
    int64_t getParagraphLength(int64_t index) const;
    // [start, end) without CR, each LF replaced by 'lineFeed' when it is not 0.
    std::u16string getTextRange(int64_t start, int64_t end, uint16_t lineFeed) const;
    // Runs of one character format and one paragraph format over [start, end).
    std::vector<std::pair<int64_t, int64_t>> getFormatRuns(int64_t start, int64_t end) const;

    // Drawing: background, border and the visible lines through the device. For device fonts
    // deviceRect, when given, is where the frame goes (the offscreen path's area).
    void draw(const foundation::SRECT* deviceRect);

    // Content.
    bool setText(const std::string& text, bool asHtml);
    std::string getHTMLText();
    std::string exportHTML(int64_t from, int64_t to);
    std::string getPlainText(int64_t from, int64_t to, const char* newline);
    void insertEncodedText(const std::string& text, bool typed = false);
    // Replaces the selection with the units in the current formats. Typed text passes the
    // restrict set, the maximum length and the overwrite switch.
    void insertText(const uint16_t* units, int32_t count, bool typed = false);
    void deleteRange(int64_t from, int64_t to);
    // A change of the characters (insertion or deletion) counts one: callers compare counts to
    // learn whether the user changed the text.
    uint64_t changeCount() const { return m_changeCount; }
    void readRecordFormat(ECharFormat& format, EParaFormat* paragraph);

    // Editing (RichEditEditing.cpp).
    // One typed character; false when a "textInput" listener cancelled it.
    bool typeChar(uint16_t unit);
    // Typed text at once (an input method's commit); false when cancelled.
    bool typeText(const std::u16string& units);
    bool passesRestrict(const uint16_t* units, int32_t count, bool check);
    // A restrict text; null clears it (anything may be typed), empty allows nothing from
    // content version 9 on.
    void setRestrict(const std::string* text);
    const std::string* getRestrict() const { return m_hasRestrict ? &m_restrict : nullptr; }
    void deleteSelection(bool updateFormat);
    void deleteForward();
    void deleteBackward();
    void deleteWordForward();
    void deleteWordBackward();
    void setComposition(const std::u16string& text, int32_t start, int32_t end);
    void commitComposition(const std::u16string& text);
    bool commitCompositionWithEvent(const std::u16string& text);
    void selectComposition();
    void getCompositionRange(int64_t& start, int64_t& end) const
    {
        start = m_compositionStart;
        end = m_compositionEnd;
    }
    bool hasComposition() const { return m_compositionStart < m_compositionEnd; }
    void copySelection();
    void cutSelection();
    bool paste();
    bool canCut() const;
    bool canCopy() const;
    bool canPaste() const;
    bool canClear() const;

    // Selection, caret, keys and the pointer (RichEditSelection.cpp).
    enum SelectionFlag : uint32_t { kNoScroll = 1, kForceSave = 2, kUpdateFormat = 4, kForce = 8 };
    int64_t selectionAnchor() const { return m_anchor; }
    int64_t caret() const { return m_caret; }
    int64_t selectionStart() const { return std::min(m_anchor, m_caret); }
    int64_t selectionEnd() const { return std::max(m_anchor, m_caret); }
    void setSelection(int64_t anchor, int64_t caret, uint32_t flags = kNoScroll);
    int64_t savedAnchor() const { return m_savedAnchor; }
    int64_t savedCaret() const { return m_savedCaret; }
    void saveSelection();
    void restoreSelection();
    void selectAll(bool noScroll);
    void scrollToCaret();
    bool isWordBreakAt(int64_t position);
    int64_t wordStart(int64_t position);
    int64_t wordEnd(int64_t position);
    int64_t wordStartBefore(int64_t position);
    int64_t wordEndAfter(int64_t position);
    void moveLeft(bool word, bool modify);
    void moveRight(bool word, bool modify);
    void moveUp(bool modify);
    void moveDown(bool modify);
    void pageUp(bool modify);
    void pageDown(bool modify);
    void moveToLineStart(bool wholeDocument, bool modify);
    void moveToLineEnd(bool wholeDocument, bool modify);
    // Runs a named editing command when its test passes; false for an unknown or disabled one.
    bool executeCommand(const std::string& name);
    // True when the field used the key.
    bool handleKey(const EditKey& key);
    // A point in device units; click count for presses.
    bool handleMouse(int32_t x, int32_t y, EditMouse type, int32_t clickCount);
    // One step toward the pointer while a drag selection is outside the text (once a frame).
    void autoScrollToMouse();
    void setFocus(bool focused);
    bool alwaysShowSelection() const { return m_alwaysShowSelection; }
    void setAlwaysShowSelection(bool on);
    // The caret's rectangle in device units (one unit wide, its line's ascent and descent
    // high); false when its line lies outside the visible lines.
    bool caretRect(foundation::SRECT& rect);
    // The same rectangle for the caret standing at any character index (clamped to the text).
    bool positionRect(int64_t index, foundation::SRECT& rect);

    // What an input method reads of the field it composes in, and the selection it may set
    // (RichEditInputMethod.cpp). Indices are the UTF-16 units of the text; a negative start reads
    // from the text's start, a negative end or one past the text to its end.
    // The units of [start, end), paragraph breaks as line feeds so that indices stay the text's;
    // false for a password field (its text never leaves it) or an empty or inverted range.
    bool inputMethodText(int64_t start, int64_t end, std::u16string& text) const;
    // Selects from anchor to active (clamped to the text) and shows the caret; editable fields
    // only.
    bool inputMethodSelect(int64_t anchor, int64_t active);
    // The device rectangle of [start, end) on the line of its start (to that line's end when the
    // range goes on below), where the input method shows its candidates; an empty range gives
    // the caret's rectangle there. False when that line is scrolled out of view.
    bool inputMethodBounds(int64_t start, int64_t end, foundation::SRECT& rect);
    // The blinking caret's phase: a hidden caret is not drawn.
    void setCaretShown(bool shown) { m_caretShown = shown; }
    bool isCaretShown() const { return m_caretShown; }
    int32_t textInteractionMode() const { return m_interactionMode; }
    void setTextInteractionMode(int32_t mode);
    bool isDragging() const { return m_dragging; }
    // The link under a point in device units: its URL (empty when none) and target. An image
    // under the point hides the text below it and gives its own link; onImage tells which.
    std::string getLinkAtPoint(int32_t x, int32_t y, std::string& target, bool* onImage = nullptr);
    // The image whose box (its size and the space around it, beside the text on its side) holds
    // a point in text units, edges excluded; null when none does.
    const ImageTag* findImageTagAtPoint(int32_t x, int32_t y);
    // The index of the linked character under a point in device units, or -1 (an image over
    // the text hides it).
    int64_t linkCharAtPoint(int32_t x, int32_t y);
    void openLink(const std::string& url, const std::string& target);

    // The style sheet's link styles under the pointer (RichEditLinkStyle.cpp): the link under a
    // point in device units takes the sheet's "A:active" style while the button is down, else
    // its "A:hover" style; leaving it writes its characters back exactly as they were, so a
    // hover style never reaches the text's formats once the pointer has gone. True when the
    // field changed and needs drawing.
    enum class LinkState : int32_t { None = 0, Hover = 1, Active = 2 };
    bool updateLinkStyle(int32_t x, int32_t y, bool buttonDown);
    // The pointer left the field: the styled link, if any, is restored.
    bool clearLinkStyle();
    LinkState linkState() const { return m_linkState; }
    int64_t linkStart() const { return m_linkStart; }
    int64_t linkEnd() const { return m_linkEnd; }
    // The characters of [start, end) as they are, and written back from start.
    std::vector<EChar> copyChars(int64_t start, int64_t end) const;
    void restoreChars(int64_t start, const std::vector<EChar>& saved);

    // Images of the HTML text (RichEditImages.cpp), in the order of their tags.
    const std::vector<std::unique_ptr<ImageTag>>& images() const { return m_images; }
    bool hasImages() const { return !m_images.empty(); }
    // Images whose display objects the host did not make when the text was laid out (nothing made
    // them yet) are asked for again, and the lines are laid out around them. False when every
    // image had its object.
    bool loadMissingImages();
    // The image whose id is that name, or null.
    ImageTag* findImage(const std::string& id) const;
    // Places the images beside a line just settled: its characters kept, the line after it and
    // its index; initial places the first image beside line 0 before line 0 is laid out.
    void flowImages(int32_t charactersKept, int32_t nextLine, int32_t lineIndex, bool initial);
    // Places the images whose placeholders lie on the last text line or after it below the text.
    void placeTrailingImages();
    void positionImageX(ImageTag& image);
    // scrolledHeight 0 takes the height of the lines above the scroll line.
    void positionImageY(ImageTag& image, int32_t scrolledHeight);
    // Every image with a display object placed again (after layout, scrolling, a new rectangle).
    void positionImages();
    // Asks the host for the image's display object (none without a host).
    void loadImage(ImageTag& image);
    // A clip covering the field, for an image whose size is known.
    void createImageMask(ImageTag& image);
    // Images of placeholders in [from, to) go with their display objects; later ones move back.
    void adjustImageTagsForDeletion(int64_t from, int64_t to);
    // The running totals of the lines before the line.
    void relayoutImagesFrom(int32_t lineIndex);
    // Loaded content of an image arrived with its own size: the field takes the size (when the
    // tag gave none) and lays its lines out again. True when the host is to scale the content
    // to the size the tag gave.
    bool imageLoaded(ImageTag& image, int32_t naturalWidth, int32_t naturalHeight);

    // The first-set-pending flag: until the first setText, an unchanged text still counts.
    bool firstSetPending() const { return m_firstSetPending; }

private:
    // The caret's rectangle at an offset of a line (device units); false when the line is out of
    // view.
    bool lineOffsetRect(int32_t lineIndex, int32_t offset, foundation::SRECT& rect);
    // The line under a point in pixels of the field (moved by the pixel adjustment of its
    // kind), with the characters before it.
    struct PointHit {
        int32_t line { 0 };
        int64_t before { 0 };
        int32_t x { 0 };
        bool inBand { false };
        bool below { false };
    };
    bool lineAtPoint(double x, double y, bool withinRect, PointHit& hit);
    void rebuildCharFormatIndex();
    void initialize(const uint8_t* record, int32_t recordLength, const foundation::SRECT& bounds, const ECharFormat* format);
    const EParaFormat& paragraphOf(int32_t line) const;
    void lineMargins(int32_t line, const EParaFormat& paragraph, int32_t& left, int32_t& right) const;
    void lineLimits(int32_t line, int32_t& left, int32_t& right);
    void buildRuns(int32_t line, LineGeometry& geometry);
    double tabAdvance(const EParaFormat& paragraph, const ECharFormat& format, int32_t leftValue, double pen);
    double measureChars(int32_t line, int32_t from, int32_t to, uint16_t next, double pen);
    bool canBreakAt(int32_t line, int32_t index);
    bool canBreakPair(uint16_t c, uint16_t next, uint32_t charFormat);
    void splitLineAfter(int32_t line, int32_t keep);
    // Splits the line after each of its line ends but the last, copying each piece once.
    void splitAtLineEnds(int32_t line);
    void joinNextLine(int32_t line);
    bool paragraphEnd(int32_t& line, bool& stop);
    void flowAfterParagraphEnd(int32_t line);
    void flowLeadingImage(int32_t line);
    void importHTML(const std::string& text);
    void insertLineEnd(int depth, bool guarded);
    bool applyStyle(const std::string& name, bool isClass, int* display);
    std::u16string decodeText(const std::string& text);
    void encodeUnits(std::string& out, const uint16_t* units, size_t count);
    int32_t lineTop(int32_t line, bool fromScroll);
    void clampScroll();
    int32_t imageExtent(const ImageTag& image);
    void setImageInset(ImageTag& image, EParaFormat& paragraph, int32_t lineIndex);
    EParaFormat* paragraphForUpdate(int32_t lineIndex);
    foundation::SRECT imageBounds();
    // Every image waits to be placed again and the insets are cleared (before a full layout).
    void resetImagePlacement();
    void addImageTag(std::unique_ptr<ImageTag> image);
    // Editing and selection helpers.
    std::vector<uint16_t> filterTyped(const uint16_t* units, int32_t count, bool typed);
    // Leaves out of inserted text what the embedded font of the current format cannot show.
    void keepEmbeddedGlyphs(std::vector<uint16_t>& units, bool typed);
    // A change the composition did not make ends it: its range would no longer hold it.
    void forgetComposition()
    {
        if (!m_composing)
            m_compositionStart = m_compositionEnd = 0;
    }
    void limitTyped(std::vector<uint16_t>& units, int32_t line, int32_t offset, int32_t& replaced);
    std::vector<uint16_t> clipboardUnits(const std::string& text);
    void applySelectionFormat(bool moved);
    void collapseOrExtend(int64_t position, bool modify, bool keepAnchorInSelectionMode);
    int64_t moveOffPair(int64_t position, bool forward) const;
    int32_t offsetNearX(int32_t line, double x);
    void moveLines(int32_t delta, bool modify, bool clampToEdges);
    void selectUnits(int32_t unit, int64_t a, int64_t b);
    int64_t hitPosition(int32_t x, int32_t y);
    void extendDragSelection(int64_t position);
    bool mouseDown(int32_t x, int32_t y, int32_t rawX, int32_t rawY, int32_t clickCount);
    void mouseMove(int32_t x, int32_t y);
    bool mouseUp(int32_t x, int32_t y, int32_t rawX, int32_t rawY);
    void touchScroll(int32_t x, int32_t y);
    // The selection's highlight behind the text (front false), or the caret and the
    // composition's underline over it (front true), while the field shows its selection.
    void drawSelection(bool front);
    // A point in device units in text units; false when it lies outside the text rectangle,
    // where no link is.
    bool linkPointInText(int32_t& x, int32_t& y) const;
    // The styled link's characters written back and laid out again; the state stays.
    bool restoreLinkStyle();
    // The text changed under a styled link: its saved characters no longer fit and are dropped.
    void forgetLinkStyle()
    {
        m_linkState = LinkState::None;
        m_linkStart = m_linkEnd = -1;
        m_linkSaved.clear();
    }

    std::unique_ptr<EDevice> m_device;
    RichEditHost* m_host;
    StyleSheetStyles* m_styleSheet { nullptr };

    std::vector<std::unique_ptr<ELine>> m_lines;
    std::vector<ECharFormat> m_charFormats;
    std::vector<EParaFormat> m_paraFormats;
    // Table indexes by a hash of what equality compares: interning stays fast in large tables.
    std::unordered_multimap<size_t, int32_t> m_charFormatIndex;
    std::unordered_multimap<size_t, int32_t> m_paraFormatIndex;
    ECharFormat m_currentChar;
    ECharFormat m_savedChar;
    EParaFormat m_currentPara;
    EParaFormat m_savedPara;
    int64_t m_textLength { 0 };

    uint32_t m_flags { 0 };
    int32_t m_maxChars { 0 };
    std::string m_variableName;
    std::string m_initialText;
    bool m_hasInitialText { false };
    std::string m_htmlSource;
    uint32_t m_borderColor { 0xFF000000 };
    uint32_t m_backgroundColor { 0xFFFFFFFF };
    bool m_condenseWhite { false };
    bool m_defaultFormatSet { false };
    bool m_firstSetPending { true };
    bool m_importingHTML { false };
    bool m_importingPlainText { false };
    int m_contentVersion { 0 };
    int m_fontLanguage { -1 };
    const uint8_t* m_record { nullptr };
    int32_t m_recordLength { 0 };
    std::vector<uint8_t> m_recordCopy;

    foundation::SRECT m_textRect { foundation::SRECT::empty() };
    foundation::SRECT m_bounds { 0, 0, 0, 0 };
    bool m_boundsChanged { false };
    bool m_boundsValid { false };
    bool m_lastWordWrap { false };
    bool m_invertible { true };
    int32_t m_cachedTextWidth { -1 };
    AutoSize m_autoSize { AutoSize::None };
    foundation::MATRIX m_textToDevice {};
    foundation::MATRIX m_deviceToText {};
    int32_t m_scrollLine { 0 };
    int32_t m_scrollH { 0 };
    int32_t m_reportedScroll[4] { 0, 0, 0, 0 };

    int64_t m_anchor { 0 };
    int64_t m_caret { 0 };
    int64_t m_savedAnchor { 0 };
    int64_t m_savedCaret { 0 };
    uint64_t m_changeCount { 0 };

    std::vector<std::unique_ptr<ImageTag>> m_images;
    // Running totals of the line layout while images are flowed (text units).
    int32_t m_charactersLaidOut { 0 };
    int32_t m_heightLaidOut { 0 };

    std::string m_restrict;
    bool m_hasRestrict { false };
    int64_t m_compositionStart { 0 };
    int64_t m_compositionEnd { 0 };
    bool m_composing { false };

    // Pointer and caret state.
    int32_t m_selectionUnit { 0 };
    bool m_dragging { false };
    int64_t m_dragAnchor { 0 };
    int64_t m_dragEnd { 0 };
    bool m_mouseTracking { false };
    bool m_clickInSelection { false };
    bool m_caretOnRelease { false };
    foundation::SPOINT m_pressPoint { 0, 0 };
    foundation::SPOINT m_rawPressPoint { 0, 0 };
    foundation::SPOINT m_lastDragPoint { 0, 0 };
    foundation::SPOINT m_lastMousePoint { 0, 0 };
    double m_caretX { 0 };
    bool m_keepCaretX { false };
    bool m_formatSaved { false };
    int32_t m_interactionMode { 0 };
    bool m_selectionRedraw { false };
    bool m_alwaysShowSelection { false };
    bool m_caretShown { true };
    int64_t m_lastAutoScroll { 0 };

    // The link that carries the sheet's hover or active style, and its characters as they were.
    LinkState m_linkState { LinkState::None };
    int64_t m_linkStart { -1 };
    int64_t m_linkEnd { -1 };
    std::vector<EChar> m_linkSaved;
};

// Break rules: whether a line may end after c with next starting the following line (next
// is 0 at the end of the line).
bool canBreakBetween(uint16_t c, uint16_t next, int language);
bool canBreakBetweenLegacy(uint16_t c, uint16_t next, int language);
bool canBreakBetweenCodePage(uint16_t c, uint16_t next, bool doubleByteFont, bool doubleByteSystem);
bool canBreakBetweenUnicode(uint16_t c, uint16_t next);

} // namespace textfields
