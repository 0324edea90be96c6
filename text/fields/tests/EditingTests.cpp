#include "text/fields/RestrictMap.h"
#include "text/fields/tests/FieldTestSupport.h"

#include <gtest/gtest.h>

namespace textfields {
namespace {

using testing::FixedDevice;
using testing::TestHost;

// A host that records the events a field sends and can cancel "textInput".
class EditingHost : public TestHost {
public:
    bool scriptObject { true };
    bool cancelTextInput { false };
    bool pointerSelects { true };
    std::vector<std::string> events;

    bool hasScriptObject() const override { return scriptObject; }
    bool dispatchTextInput(const std::string& text) override
    {
        events.push_back("textInput:" + text);
        return cancelTextInput;
    }
    void dispatchChange() override { events.push_back("change"); }
    void dispatchLink(const std::string& text) override { events.push_back("link:" + text); }
    void openURL(const std::string& url, const std::string& target) override { events.push_back("url:" + url + "@" + target); }
    bool selectsWithPointer() const override { return pointerSelects; }
};

class MemoryClipboard : public EditClipboard {
public:
    std::string held;
    bool has { false };
    bool hasText() override { return has; }
    std::string text() override { return held; }
    void setText(const std::string& text) override
    {
        held = text;
        has = true;
    }
};

// Installs a clipboard and the insert mode for one test and puts the process state back.
class EditingGlobalsScope {
public:
    explicit EditingGlobalsScope(EditClipboard* clipboard, bool insertMode = true)
        : m_saved(editingGlobals())
    {
        editingGlobals().clipboard = clipboard;
        editingGlobals().insertMode = insertMode;
    }
    ~EditingGlobalsScope() { editingGlobals() = m_saved; }

private:
    EditingGlobals m_saved;
};

// The text with line feeds as '\n' and carriage returns as '\r'; other non-ASCII units as '?'.
std::string fieldText(const RichEdit& field)
{
    std::string out;
    for (int32_t i = 0; i < field.lineCount(); ++i) {
        for (const EChar& c : field.line(i).chars)
            out += c.code == 10 ? '\n' : c.code == 13 ? '\r' : c.code < 128 ? static_cast<char>(c.code) : '?';
    }
    return out;
}

std::u16string units(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p; ++p)
        out.push_back(static_cast<unsigned char>(*p));
    return out;
}

std::unique_ptr<RichEdit> editField(EditingHost& host, uint32_t flags = kMultiline, int32_t width = 40000, int32_t height = 2000)
{
    FixedDevice* device = nullptr;
    return testing::makeField(host, device, flags, width, height);
}

TEST(RestrictMap, SyntaxAllowsTheListedCharacters)
{
    struct Case {
        const char* restrict;
        bool enabled;
        const char* allowed;
        const char* refused;
    };
    const Case cases[] = {
        { "", false, "aZ0-^", "" },
        { "", true, "", "aZ0-^" },
        { "abc", true, "abc", "dABC" },
        { "^abc", true, "dxyzABC0", "abc" },
        { "^", true, "abc0^", "" },
        { "A-Z", true, "AMZ", "a@[" },
        { "^0-9", true, "a-Z", "059" },
        { "A-Z^Q", true, "APR", "Qq" },
        { "a-z^aeiou", true, "bcdz", "aeiou" },
        // A backward range sets nothing; its first character stands on its own.
        { "z-a", true, "z", "am" },
        { "a-c-e", true, "abce\x01" "0", "f" },
        { "\\-x", true, "-x", "w" },
        { "\\^", true, "^", "a" },
        { "\\\\-x", true, "\\]ax", "[y" },
        { "-9", true, "\x01 09", ":a" },
    };
    for (const Case& c : cases) {
        RestrictMap map(units(c.restrict), c.enabled);
        for (const char* p = c.allowed; *p; ++p)
            EXPECT_TRUE(map.isCharAvailable(static_cast<uint8_t>(*p), false)) << c.restrict << " allows " << *p;
        for (const char* p = c.refused; *p; ++p)
            EXPECT_FALSE(map.isCharAvailable(static_cast<uint8_t>(*p), false)) << c.restrict << " refuses " << *p;
    }
}

TEST(RestrictMap, RangeToTheLastUnitAndIgnoringCase)
{
    std::u16string toEnd = u"\uFFF0-\uFFFF";
    RestrictMap map(toEnd, true);
    EXPECT_TRUE(map.isCharAvailable(0xFFFF, false));
    EXPECT_TRUE(map.isCharAvailable(0xFFF0, false));
    EXPECT_FALSE(map.isCharAvailable(0, false));

    RestrictMap lower(u"a", true);
    EXPECT_TRUE(lower.isCharAvailable('A', true));
    EXPECT_FALSE(lower.isCharAvailable('A', false));
    RestrictMap upper(u"A", true);
    EXPECT_TRUE(upper.isCharAvailable('a', true));
    // Only the Latin letters fold.
    RestrictMap accented(u"\u00E9", true);
    EXPECT_FALSE(accented.isCharAvailable(0xC9, true));
}

TEST(TextFieldEditing, TypedInsertionKeepsRestrictMaximumAndOverwrite)
{
    struct Case {
        const char* name;
        const char* text;
        int64_t anchor;
        int64_t caret;
        const char* restrict; // null: none
        int32_t maxChars;
        bool overwrite;
        int version;
        const char* typed;
        const char* expected;
        int64_t expectedCaret;
    };
    const Case cases[] = {
        { "plain", "abc", 1, 1, nullptr, 0, false, 10, "xy", "axybc", 3 },
        { "replaces the selection", "abcdef", 1, 4, nullptr, 0, false, 10, "Z", "aZef", 2 },
        { "digits refuse letters", "", 0, 0, "0-9", 0, false, 10, "a1b2", "12", 2 },
        { "capitals take the other case", "", 0, 0, "A-Z", 0, false, 10, "ab", "AB", 2 },
        { "line ends pass any set", "", 0, 0, "0-9", 0, false, 10, "1\n2", "1\n2", 3 },
        { "empty restrict blocks typing", "x", 1, 1, "", 0, false, 10, "ab", "x", 1 },
        { "empty restrict of old content", "x", 1, 1, "", 0, false, 8, "ab", "xab", 3 },
        { "maximum lets one more in", "abcd", 4, 4, nullptr, 5, false, 10, "xyz", "abcdx", 5 },
        { "maximum reached", "abcde", 2, 2, nullptr, 5, false, 10, "x", "abcde", 2 },
        { "selection makes room", "abcde", 1, 3, nullptr, 5, false, 10, "xyz", "axyde", 3 },
        { "overwrite replaces the next", "abcd", 1, 1, nullptr, 0, true, 10, "X", "aXcd", 2 },
        { "overwrite at the end inserts", "ab", 2, 2, nullptr, 0, true, 10, "XY", "abXY", 4 },
        { "overwrite stops at the break", "ab\ncd", 1, 1, nullptr, 0, true, 10, "XYZ", "aXYZ\ncd", 4 },
        { "overwrite within the maximum", "abc", 2, 2, nullptr, 4, true, 10, "XYZ", "abXY", 4 },
        { "a text past the maximum takes nothing", "abcdef", 2, 2, nullptr, 3, true, 10, "X", "abcdef", 2 },
    };
    for (const Case& c : cases) {
        EditingGlobalsScope scope(nullptr, !c.overwrite);
        EditingHost host;
        host.version = c.version;
        auto field = editField(host);
        field->setText(c.text, false);
        if (c.restrict) {
            std::string restrict = c.restrict;
            field->setRestrict(&restrict);
        }
        field->setMaxChars(c.maxChars);
        field->setSelection(c.anchor, c.caret);
        std::u16string typed = units(c.typed);
        field->insertText(reinterpret_cast<const uint16_t*>(typed.data()), static_cast<int32_t>(typed.size()), true);
        std::string expected = c.expected;
        EXPECT_EQ(fieldText(*field), expected) << c.name;
        EXPECT_EQ(field->caret(), c.expectedCaret) << c.name;
        EXPECT_EQ(field->selectionAnchor(), c.expectedCaret) << c.name;
    }
}

// A field that embeds its fonts takes only characters its font can show: typed letters fall
// back to their other case, anything else without a glyph is left out (a surrogate pair whole);
// inserted text that was not typed keeps such characters from content version 6. Line ends and
// tabs are no glyphs and always pass; the restrict set applies to what the font let through. A
// field of device fonts never asks.
TEST(TextFieldEditing, InsertionKeepsToTheEmbeddedFontsGlyphs)
{
    struct Case {
        const char* name;
        uint32_t flags;
        std::u32string glyphs;
        int version;
        const char* restrict; // null: none
        bool typed;
        std::u16string inserted;
        std::u16string expected;
    };
    constexpr uint32_t kEmbedded = kMultiline | kUseOutlines;
    const Case cases[] = {
        { "letters take the case the font has", kEmbedded, U"ABC", 10, nullptr, true, u"abd", u"AB" },
        { "other characters are left out", kEmbedded, U"0123456789", 10, nullptr, true, u"1x2!", u"12" },
        { "line ends and tabs pass", kEmbedded, U"ab", 10, nullptr, true, u"a\nb\tc", u"a\nb\t" },
        { "untyped text keeps them", kEmbedded, U"ab", 10, nullptr, false, u"aBc", u"aBc" },
        { "untyped text of old content loses them", kEmbedded, U"ab", 5, nullptr, false, u"aBc", u"a" },
        { "a pair the font has", kEmbedded, U"a\U0001F600", 10, nullptr, true, u"a\U0001F600", u"a\U0001F600" },
        { "a pair the font lacks goes whole", kEmbedded, U"ab", 10, nullptr, true, u"a\U0001F600b", u"ab" },
        { "restrict after the font", kEmbedded, U"ABCabc", 10, "A-Z", true, u"aDb", u"AB" },
        { "device fonts never ask", kMultiline, U"ab", 10, nullptr, true, u"xyz", u"xyz" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingHost host;
        host.version = c.version;
        FixedDevice* device = nullptr;
        auto field = testing::makeField(host, device, c.flags, 40000, 2000);
        device->embeddedGlyphs = c.glyphs;
        if (c.restrict) {
            std::string restrict = c.restrict;
            field->setRestrict(&restrict);
        }
        field->insertText(reinterpret_cast<const uint16_t*>(c.inserted.data()), static_cast<int32_t>(c.inserted.size()), c.typed);
        std::u16string text = field->getTextRange(0, field->textLength(), 10);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(field->caret(), static_cast<int64_t>(c.expected.size()));
    }
}

TEST(TextFieldEditing, OverwriteReplacesASurrogatePairAsOneCharacter)
{
    EditingGlobalsScope scope(nullptr, false);
    EditingHost host;
    auto field = editField(host);
    std::u16string text = u"a\U0001F600b";
    field->insertText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int32_t>(text.size()), false);
    field->setSelection(1, 1);
    uint16_t x = 'X';
    field->insertText(&x, 1, true);
    EXPECT_EQ(fieldText(*field), "aXb");
}

TEST(TextFieldEditing, RestrictGetterAndAcceptance)
{
    EditingHost host;
    auto field = editField(host);
    EXPECT_EQ(field->getRestrict(), nullptr);
    std::string digits = "0-9";
    field->setRestrict(&digits);
    ASSERT_NE(field->getRestrict(), nullptr);
    EXPECT_EQ(*field->getRestrict(), "0-9");
    const uint16_t good[] = { '1', 13, 10 };
    const uint16_t bad[] = { '1', 'a' };
    EXPECT_TRUE(field->passesRestrict(good, 3, true));
    EXPECT_FALSE(field->passesRestrict(bad, 2, true));
    EXPECT_TRUE(field->passesRestrict(bad, 2, false));
    field->setRestrict(nullptr);
    EXPECT_EQ(field->getRestrict(), nullptr);
    EXPECT_TRUE(field->passesRestrict(bad, 2, true));
}

// Commands over a field of text with the selection [anchor, caret).
TEST(TextFieldEditing, CommandsChangeTextAndSelection)
{
    struct Case {
        const char* text;
        int64_t anchor;
        int64_t caret;
        uint32_t flags;
        const char* command;
        bool result;
        const char* expected;
        int64_t expectedAnchor;
        int64_t expectedCaret;
    };
    constexpr uint32_t ml = kMultiline;
    const Case cases[] = {
        { "abc", 1, 1, ml, "InsertSpace", true, "a bc", 2, 2 },
        { "abc", 1, 1, ml, "InsertNonBreakingSpace", true, "a?bc", 2, 2 },
        { "abc", 1, 1, ml, "InsertNewline", true, "a\nbc", 2, 2 },
        { "abc", 1, 1, 0, "InsertNewline", true, "abc", 1, 1 },
        { "abc", 1, 1, ml | kReadOnly, "InsertSpace", false, "abc", 1, 1 },
        { "abcd", 1, 3, ml, "Clear", true, "ad", 1, 1 },
        { "abcd", 1, 1, ml, "Clear", false, "abcd", 1, 1 },
        { "abcd", 1, 3, ml | kReadOnly, "Clear", false, "abcd", 1, 3 },
        { "abcd", 0, 0, ml, "SelectAll", true, "abcd", 0, 4 },
        { "abcd", 0, 0, ml | kNoSelect, "SelectAll", false, "abcd", 0, 0 },
        { "abcd", 2, 2, ml, "ForwardDelete", true, "abd", 2, 2 },
        { "abcd", 4, 4, ml, "ForwardDelete", true, "abcd", 4, 4 },
        { "abcd", 2, 2, ml, "BackwardDelete", true, "acd", 1, 1 },
        { "abcd", 0, 0, ml, "BackwardDelete", true, "abcd", 0, 0 },
        { "abcd", 1, 3, ml, "BackwardDelete", true, "ad", 1, 1 },
        { "one two three", 7, 7, ml, "DeleteWordBackward", true, "one  three", 4, 4 },
        { "one two three", 4, 4, ml, "DeleteWordForward", true, "one  three", 4, 4 },
        { "one two", 7, 7, ml, "DeleteWordBackward", true, "one ", 4, 4 },
        { "abcd", 2, 2, ml, "MoveLeft", true, "abcd", 1, 1 },
        { "abcd", 1, 3, ml, "MoveLeft", true, "abcd", 1, 1 },
        { "abcd", 0, 0, ml, "MoveLeft", true, "abcd", 0, 0 },
        { "abcd", 2, 2, ml, "MoveLeftAndModifySelection", true, "abcd", 2, 1 },
        { "abcd", 2, 2, ml, "MoveRight", true, "abcd", 3, 3 },
        { "abcd", 1, 3, ml, "MoveRight", true, "abcd", 3, 3 },
        { "abcd", 4, 4, ml, "MoveRight", true, "abcd", 4, 4 },
        { "abcd", 2, 2, ml, "MoveRightAndModifySelection", true, "abcd", 2, 3 },
        { "abcd", 2, 2, ml | kNoSelect, "MoveRight", false, "abcd", 2, 2 },
        { "one two three", 9, 9, ml, "MoveWordLeft", true, "one two three", 8, 8 },
        { "one two three", 8, 8, ml, "MoveWordLeft", true, "one two three", 4, 4 },
        { "one two three", 8, 8, ml, "MoveWordLeftAndModifySelection", true, "one two three", 8, 4 },
        { "one two three", 0, 0, ml, "MoveWordRight", true, "one two three", 4, 4 },
        { "one two three", 5, 5, ml, "MoveWordRight", true, "one two three", 8, 8 },
        { "one two three", 0, 0, ml, "MoveWordRightAndModifySelection", true, "one two three", 0, 4 },
        { "ab\ncd\nef", 4, 4, ml, "MoveUp", true, "ab\ncd\nef", 1, 1 },
        { "ab\ncd\nef", 1, 1, ml, "MoveUp", true, "ab\ncd\nef", 1, 1 },
        { "ab\ncd\nef", 4, 4, ml, "MoveDown", true, "ab\ncd\nef", 7, 7 },
        { "ab\ncd\nef", 7, 7, ml, "MoveDown", true, "ab\ncd\nef", 7, 7 },
        { "ab\ncd\nef", 4, 4, ml, "MoveUpAndModifySelection", true, "ab\ncd\nef", 4, 1 },
        { "ab\ncd\nef", 4, 4, ml, "MoveDownAndModifySelection", true, "ab\ncd\nef", 4, 7 },
        { "ab\ncd\nef", 4, 4, ml, "MoveToBeginningOfLine", true, "ab\ncd\nef", 3, 3 },
        { "ab\ncd\nef", 4, 4, ml, "MoveToBeginningOfLineAndModifySelection", true, "ab\ncd\nef", 4, 3 },
        { "ab\ncd\nef", 3, 3, ml, "MoveToEndOfLine", true, "ab\ncd\nef", 5, 5 },
        { "ab\ncd\nef", 3, 3, ml, "MoveToEndOfLineAndModifySelection", true, "ab\ncd\nef", 3, 5 },
        { "ab\ncd\nef", 4, 4, ml, "MoveToBeginningOfParagraph", true, "ab\ncd\nef", 3, 3 },
        { "ab\ncd\nef", 4, 5, ml, "MoveToBeginningOfParagraphAndModifySelection", true, "ab\ncd\nef", 3, 5 },
        { "ab\ncd\nef", 3, 3, ml, "MoveToEndOfParagraph", true, "ab\ncd\nef", 5, 5 },
        { "ab\ncd\nef", 3, 3, ml, "MoveToEndOfParagraphAndModifySelection", true, "ab\ncd\nef", 3, 5 },
        { "ab\ncd\nef", 3, 3, ml, "MoveBackwardAndToBeginningOfParagraph", true, "ab\ncd\nef", 0, 0 },
        { "ab\ncd\nef", 3, 3, ml, "MoveForwardAndToEndOfParagraph", true, "ab\ncd\nef", 5, 5 },
        { "ab\ncd\nef", 4, 4, ml, "MoveToBeginningOfDocument", true, "ab\ncd\nef", 0, 0 },
        { "ab\ncd\nef", 4, 5, ml, "MoveToBeginningOfDocumentAndModifySelection", true, "ab\ncd\nef", 0, 5 },
        { "ab\ncd\nef", 4, 4, ml, "MoveToEndOfDocument", true, "ab\ncd\nef", 8, 8 },
        { "ab\ncd\nef", 4, 5, ml, "MoveToEndOfDocumentAndModifySelection", true, "ab\ncd\nef", 4, 8 },
        { "abcd", 1, 3, ml, "Copy", true, "abcd", 1, 3 },
        { "abcd", 1, 3, ml | kPassword, "Copy", false, "abcd", 1, 3 },
        { "abcd", 1, 3, ml, "Cut", true, "ad", 1, 1 },
        { "abcd", 1, 3, ml | kPassword, "Cut", false, "abcd", 1, 3 },
        { "abcd", 1, 1, ml, "Paste", false, "abcd", 1, 1 },
        { "abcd", 1, 1, ml, "NoSuchCommand", false, "abcd", 1, 1 },
    };
    for (const Case& c : cases) {
        EditingGlobalsScope scope(nullptr);
        EditingHost host;
        auto field = editField(host, c.flags);
        field->setText(c.text, false);
        field->setSelection(c.anchor, c.caret);
        EXPECT_EQ(field->executeCommand(c.command), c.result) << c.command << " on " << c.text;
        EXPECT_EQ(fieldText(*field), c.expected) << c.command << " on " << c.text;
        EXPECT_EQ(field->selectionAnchor(), c.expectedAnchor) << c.command << " on " << c.text;
        EXPECT_EQ(field->caret(), c.expectedCaret) << c.command << " on " << c.text;
    }
}

TEST(TextFieldEditing, ToggleInsertFlipsTheProcessSwitch)
{
    EditingGlobalsScope scope(nullptr);
    EditingHost host;
    auto field = editField(host);
    field->setText("abc", false);
    field->setSelection(0, 0);
    EXPECT_TRUE(field->executeCommand("ToggleInsert"));
    EXPECT_FALSE(editingGlobals().insertMode);
    field->typeChar('X');
    EXPECT_EQ(fieldText(*field), "Xbc");
    EXPECT_TRUE(field->executeCommand("ToggleInsert"));
    field->typeChar('Y');
    EXPECT_EQ(fieldText(*field), "XYbc");
}

TEST(TextFieldEditing, CaretNeverSplitsASurrogatePair)
{
    EditingHost host;
    auto field = editField(host);
    std::u16string text = u"a\U0001F600b";
    field->insertText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int32_t>(text.size()), false);
    field->setSelection(1, 1);
    field->executeCommand("MoveRight");
    EXPECT_EQ(field->caret(), 3);
    field->executeCommand("MoveLeft");
    EXPECT_EQ(field->caret(), 1);
    field->executeCommand("ForwardDelete");
    EXPECT_EQ(fieldText(*field), "ab");
    field->insertText(reinterpret_cast<const uint16_t*>(text.data() + 1), 2, false);
    EXPECT_EQ(field->caret(), 3);
    field->executeCommand("BackwardDelete");
    EXPECT_EQ(fieldText(*field), "ab");
    EXPECT_EQ(field->caret(), 1);
}

TEST(TextFieldEditing, VerticalMovesKeepTheirColumn)
{
    EditingHost host;
    auto field = editField(host);
    field->setText("abcdef\nab\nabcdef", false);
    field->setSelection(5, 5);
    field->executeCommand("MoveDown");
    EXPECT_EQ(field->caret(), 9); // the end of the short line
    field->executeCommand("MoveDown");
    EXPECT_EQ(field->caret(), 15); // back in the fifth column
}

TEST(TextFieldEditing, WordBoundaries)
{
    struct Case {
        const char* text;
        int64_t position;
        int64_t start;
        int64_t end;
        int64_t startBefore;
        int64_t endAfter;
    };
    const Case cases[] = {
        { "one two three", 5, 4, 7, 4, 7 },
        { "one two three", 4, 4, 7, 0, 7 },
        { "one two three", 0, 0, 3, 0, 3 },
        { "one two three", 13, 8, 13, 8, 13 },
        { "well-known fact", 2, 0, 4, 0, 4 },
        { "a\nb", 1, 0, 2, 0, 2 },
    };
    for (const Case& c : cases) {
        EditingHost host;
        auto field = editField(host);
        field->setText(c.text, false);
        EXPECT_EQ(field->wordStart(c.position), c.start) << c.text << " at " << c.position;
        EXPECT_EQ(field->wordEnd(c.position), c.end) << c.text << " at " << c.position;
        EXPECT_EQ(field->wordStartBefore(c.position), c.startBefore) << c.text << " at " << c.position;
        EXPECT_EQ(field->wordEndAfter(c.position), c.endAfter) << c.text << " at " << c.position;
    }
}

TEST(TextFieldEditing, KeysRunTheirBindings)
{
    struct Case {
        EditKey key;
        const char* expected;
        int64_t anchor;
        int64_t caret;
        bool used;
    };
    const Case cases[] = {
        { { kEditKeyLeft, true }, "abcd", 1, 1, true },
        { { kEditKeyLeft, true, true }, "abcd", 2, 1, true },
        { { kEditKeyLeft, true, false, false, true }, "abcd", 0, 0, true },
        { { kEditKeyRight, true, false, true }, "abcd", 4, 4, true },
        { { kEditKeyRight, true, true, true }, "abcd", 2, 4, true },
        { { kEditKeyHome, true }, "abcd", 0, 0, true },
        { { kEditKeyEnd, true, true }, "abcd", 2, 4, true },
        { { kEditKeyBackspace, true }, "acd", 1, 1, true },
        { { kEditKeyDelete, true }, "abd", 2, 2, true },
        { { kEditKeySelectAll, true }, "abcd", 0, 4, true },
        { { 'x' }, "abxcd", 3, 3, true },
        { { 'x', false, false, false, false, true }, "abcd", 2, 2, false },
        { { kEditKeyLeft, true, false, true, true, true }, "abcd", 2, 2, false },
    };
    for (const Case& c : cases) {
        EditingGlobalsScope scope(nullptr);
        EditingHost host;
        auto field = editField(host);
        field->setText("abcd", false);
        field->setSelection(2, 2);
        EXPECT_EQ(field->handleKey(c.key), c.used) << c.key.code;
        EXPECT_EQ(fieldText(*field), c.expected) << c.key.code;
        EXPECT_EQ(field->selectionAnchor(), c.anchor) << c.key.code;
        EXPECT_EQ(field->caret(), c.caret) << c.key.code;
    }
}

TEST(TextFieldEditing, TypingAsksTextInputFirst)
{
    EditingHost host;
    auto field = editField(host);
    field->setText("ab", false);
    field->setSelection(2, 2);
    EXPECT_TRUE(field->typeChar(0xE9));
    EXPECT_EQ(host.events, std::vector<std::string>({ "textInput:\xC3\xA9" }));
    host.cancelTextInput = true;
    EXPECT_FALSE(field->typeChar('c'));
    EXPECT_EQ(fieldText(*field), "ab?");
    // A field that cannot be edited takes nothing and asks nobody.
    host.events.clear();
    field->setFlags(field->flags() | kReadOnly);
    EXPECT_TRUE(field->typeChar('d'));
    EXPECT_TRUE(host.events.empty());
}

TEST(TextFieldEditing, ClipboardCopiesCutsAndPastes)
{
    MemoryClipboard clipboard;
    EditingGlobalsScope scope(&clipboard);
    EditingHost host;
    auto field = editField(host, kMultiline, 40000);
    field->setText("one\ntwo", false);
    field->setSelection(2, 5);
    EXPECT_TRUE(field->canCopy());
    EXPECT_TRUE(field->executeCommand("Copy"));
    EXPECT_EQ(clipboard.held, "e\rt");
    EXPECT_TRUE(field->executeCommand("Cut"));
    EXPECT_EQ(fieldText(*field), "onwo");
    field->setSelection(4, 4);
    EXPECT_TRUE(field->canPaste());
    EXPECT_TRUE(field->executeCommand("Paste"));
    EXPECT_EQ(fieldText(*field), "onwoe\rt");
    EXPECT_EQ(host.events.back(), "textInput:e\rt");

    struct Case {
        const char* name;
        uint32_t flags;
        int version;
        int32_t maxChars;
        bool cancel;
        const char* clip;
        const char* expected;
    };
    const Case cases[] = {
        { "single line drops line ends", 0, 10, 0, false, "a\r\nb", "ab" },
        { "multiline of version 13 makes CR a line feed", kMultiline, 13, 0, false, "a\rb\r\nc", "a\nb\r\nc" },
        { "maximum cuts the paste", kMultiline, 10, 2, false, "xyz", "xy" },
        { "a cancelled textInput keeps it out", kMultiline, 10, 0, true, "xyz", "" },
        { "read-only takes nothing", kMultiline | kReadOnly, 10, 0, false, "xyz", "" },
    };
    for (const Case& c : cases) {
        EditingHost caseHost;
        caseHost.version = c.version;
        caseHost.cancelTextInput = c.cancel;
        auto pasted = editField(caseHost, c.flags);
        pasted->setMaxChars(c.maxChars);
        clipboard.setText(c.clip);
        pasted->paste();
        EXPECT_EQ(fieldText(*pasted), c.expected) << c.name;
    }
}

// A paste counts towards the maximum length only what the field takes: characters the restrict
// set refuses, however many come first, leave room for those it allows. A paste of ten
// megabytes is cut to the maximum.
TEST(TextFieldEditing, PastesAreCutToTheMaximumAfterFiltering)
{
    MemoryClipboard clipboard;
    EditingGlobalsScope scope(&clipboard);
    struct Case {
        const char* name;
        const char* restrict; // null: none
        int32_t maxChars;
        std::string clip;
        std::string expected;
    };
    const Case cases[] = {
        { "refused letters before digits", "0-9", 3, std::string(100, 'x') + "123456", "123" },
        { "ten megabytes", nullptr, 5, std::string(10 << 20, 'a'), "aaaaa" },
        { "a megabyte of bytes that are no UTF-8", "a-z", 4, std::string(1 << 20, '\xFF') + "abcdef", "abcd" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingHost host;
        auto field = editField(host, kMultiline);
        if (c.restrict) {
            std::string restrict = c.restrict;
            field->setRestrict(&restrict);
        }
        field->setMaxChars(c.maxChars);
        clipboard.setText(c.clip);
        EXPECT_TRUE(field->paste());
        EXPECT_EQ(fieldText(*field), c.expected);
    }
}

TEST(TextFieldEditing, EditMenuQueries)
{
    MemoryClipboard clipboard;
    EditingGlobalsScope scope(&clipboard);
    struct Case {
        uint32_t flags;
        bool selection;
        bool clipboardText;
        bool cut, copy, paste, clear;
    };
    const Case cases[] = {
        { 0, true, true, true, true, true, true },
        { 0, false, false, false, false, false, false },
        { kPassword, true, true, false, false, true, true },
        { kReadOnly, true, true, false, true, false, false },
    };
    for (const Case& c : cases) {
        EditingHost host;
        auto field = editField(host, c.flags);
        field->setText("abc", false);
        field->setSelection(0, c.selection ? 2 : 0);
        clipboard.has = c.clipboardText;
        EXPECT_EQ(field->canCut(), c.cut) << c.flags;
        EXPECT_EQ(field->canCopy(), c.copy) << c.flags;
        EXPECT_EQ(field->canPaste(), c.paste) << c.flags;
        EXPECT_EQ(field->canClear(), c.clear) << c.flags;
    }
}

TEST(TextFieldEditing, CompositionsShowThenCommit)
{
    EditingHost host;
    auto field = editField(host);
    field->setText("ab", false);
    field->setSelection(1, 1);
    field->setComposition(u"ni", 2, 2);
    EXPECT_EQ(fieldText(*field), "anib");
    int64_t start = 0;
    int64_t end = 0;
    field->getCompositionRange(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(field->caret(), 3);
    field->setComposition(u"\u65E5", 1, 1);
    EXPECT_EQ(fieldText(*field), "a?b");
    EXPECT_TRUE(field->commitCompositionWithEvent(u"\u65E5\u672C"));
    EXPECT_EQ(fieldText(*field), "a??b");
    EXPECT_FALSE(field->hasComposition());
    EXPECT_EQ(host.events, std::vector<std::string>({ "textInput:\xE6\x97\xA5\xE6\x9C\xAC", "change" }));
    EXPECT_EQ(field->caret(), 3);

    // An edit that is not the composition's own ends it.
    field->setComposition(u"xy", 2, 2);
    EXPECT_TRUE(field->hasComposition());
    field->setSelection(0, 1);
    field->executeCommand("Cut");
    EXPECT_FALSE(field->hasComposition());
    EXPECT_EQ(fieldText(*field), "??xyb");
    field->setSelection(2, 4);
    field->executeCommand("Clear");

    // Cancelled, the composition goes away and nothing is committed.
    host.cancelTextInput = true;
    field->setComposition(u"xy", 2, 2);
    EXPECT_FALSE(field->commitCompositionWithEvent(u"xy"));
    EXPECT_EQ(fieldText(*field), "??b");
}

TEST(TextFieldEditing, PointerSelectsByCharacterWordAndParagraph)
{
    EditingHost host;
    auto field = editField(host, kMultiline, 40000, 4000);
    field->setText("one two\nthree", false);
    const foundation::SRECT& rect = field->textRect();
    int32_t y = rect.ymin + 10;
    auto xOf = [&](int32_t offset) { return rect.xmin + offset * 100 + 10; };
    // A press collapses the selection at the nearest edge; a drag extends it.
    field->handleMouse(xOf(1), y, EditMouse::Press, 1);
    EXPECT_EQ(field->caret(), 1);
    field->handleMouse(xOf(5), y, EditMouse::Move, 0);
    EXPECT_EQ(field->selectionAnchor(), 1);
    EXPECT_EQ(field->caret(), 5);
    field->handleMouse(xOf(5), y, EditMouse::Release, 0);
    EXPECT_FALSE(field->isDragging());
    // Double-click selects the word (with the line end after it), triple-click the paragraph.
    field->handleMouse(xOf(5), y, EditMouse::Press, 2);
    EXPECT_EQ(field->selectionStart(), 4);
    EXPECT_EQ(field->selectionEnd(), 8);
    field->handleMouse(xOf(5), y, EditMouse::Release, 0);
    field->handleMouse(xOf(5), y, EditMouse::Press, 3);
    EXPECT_EQ(field->selectionStart(), 0);
    EXPECT_EQ(field->selectionEnd(), 7);
    field->handleMouse(xOf(5), y, EditMouse::Release, 0);

    // Without pointer selection a tap places the caret on release only.
    host.pointerSelects = false;
    field->setSelection(0, 0);
    field->handleMouse(xOf(2), y, EditMouse::Press, 1);
    EXPECT_EQ(field->caret(), 0);
    field->handleMouse(xOf(2), y, EditMouse::Release, 0);
    EXPECT_EQ(field->caret(), 2);
}

TEST(TextFieldEditing, PasswordDoubleClickSelectsEverything)
{
    EditingHost host;
    auto field = editField(host, kPassword);
    field->setText("one two", false);
    const foundation::SRECT& rect = field->textRect();
    field->handleMouse(rect.xmin + 110, rect.ymin + 10, EditMouse::Press, 2);
    EXPECT_EQ(field->selectionStart(), 0);
    EXPECT_EQ(field->selectionEnd(), 7);
}

TEST(TextFieldEditing, LinksDispatchEventsOrOpenUrls)
{
    struct Case {
        const char* html;
        int32_t moved;
        const char* expected;
    };
    const Case cases[] = {
        { "<a href=\"event:hello\">link</a>", 0, "link:hello" },
        { "<a href=\"  EVENT:x y\">link</a>", 2, "link:x y" },
        { "<a href=\"http://example.org/\" target=\"_blank\">link</a>", 0, "url:http://example.org/@_blank" },
        { "<a href=\"http://example.org/\">link</a>", 0, "url:http://example.org/@_self" },
        { "<a href=\"event:far\">link</a>", 5, "" },
    };
    for (const Case& c : cases) {
        EditingHost host;
        auto field = editField(host, kHtml | kMultiline);
        field->setText(c.html, true);
        const foundation::SRECT& rect = field->textRect();
        int32_t x = rect.xmin + 150;
        int32_t y = rect.ymin + 10;
        field->handleMouse(x, y, EditMouse::Press, 1);
        field->handleMouse(x + c.moved, y, EditMouse::Release, 0);
        std::string got = host.events.empty() ? "" : host.events.back();
        EXPECT_EQ(got, c.expected) << c.html;
    }
}

TEST(TextFieldEditing, FocusLossKeepsTheSavedSelection)
{
    EditingHost host;
    auto field = editField(host);
    field->setText("abcdef", false);
    field->setSelection(1, 4);
    field->setFocus(false);
    EXPECT_EQ(field->caret(), 0);
    EXPECT_EQ(field->savedAnchor(), 1);
    EXPECT_EQ(field->savedCaret(), 4);
    // 0..0 does not overwrite what was saved.
    field->setSelection(0, 0);
    EXPECT_EQ(field->savedCaret(), 4);
    field->setAlwaysShowSelection(true);
    EXPECT_EQ(field->selectionAnchor(), 1);
    EXPECT_EQ(field->caret(), 4);
}

} // namespace
} // namespace textfields

namespace textfields {
namespace {

// What an input method reads: the text of a range with its indices kept (a paragraph break as
// a line feed), never a password field's; the selection it sets, clamped; the rectangle of a
// range on the line of its start, where its candidates go.
TEST(TextFieldEditing, InputMethodsReadTheTextAndSetTheSelection)
{
    EditingHost host;
    auto field = editField(host);
    field->setText("ab\rcd", false);
    struct TextCase {
        int64_t start, end;
        bool read;
        std::u16string text;
    };
    const TextCase texts[] = {
        { 0, -1, true, u"ab\ncd" },
        { -5, 2, true, u"ab" },
        { 1, 4, true, u"b\nc" },
        { 3, 99, true, u"cd" },
        { 2, 2, false, u"" },
        { 4, 1, false, u"" },
        { 5, -1, false, u"" },
    };
    for (const TextCase& c : texts) {
        std::u16string text = u"stale";
        EXPECT_EQ(field->inputMethodText(c.start, c.end, text), c.read) << c.start << " " << c.end;
        EXPECT_EQ(text, c.text) << c.start << " " << c.end;
    }

    struct SelectCase {
        int64_t anchor, active;
        int64_t expectedAnchor, expectedCaret;
    };
    const SelectCase selections[] = { { 4, 1, 4, 1 }, { -3, 99, 0, 5 }, { 2, 2, 2, 2 } };
    for (const SelectCase& c : selections) {
        EXPECT_TRUE(field->inputMethodSelect(c.anchor, c.active));
        EXPECT_EQ(field->selectionAnchor(), c.expectedAnchor) << c.anchor << " " << c.active;
        EXPECT_EQ(field->caret(), c.expectedCaret) << c.anchor << " " << c.active;
    }

    // A password field keeps its text from the input method; a read-only one its selection.
    auto password = editField(host, kPassword);
    password->setText("secret", false);
    std::u16string text;
    EXPECT_FALSE(password->inputMethodText(0, -1, text));
    EXPECT_TRUE(text.empty());
    auto readOnly = editField(host, kReadOnly);
    readOnly->setText("fixed", false);
    EXPECT_FALSE(readOnly->inputMethodSelect(0, 3));
    EXPECT_EQ(readOnly->selectionEnd(), 0);
}

TEST(TextFieldEditing, InputMethodBoundsCoverTheRangeOnItsFirstLine)
{
    TestHost host;
    FixedDevice* device = nullptr;
    auto field = testing::makeField(host, device, kMultiline, 4000, 400);
    field->setText("ab\rcd\ref", false);
    int32_t lineHeight = field->getLineMetrics(0).height;
    struct Case {
        const char* name;
        int64_t start, end;
        int32_t scrollLine;
        bool visible;
        foundation::SRECT rect;
    };
    // Characters advance 100 units from the text rectangle's left edge at 40.
    const Case cases[] = {
        { "an empty range is the caret there", 0, 0, 0, true, { 40, 41, 40, 240 } },
        { "a word", 0, 2, 0, true, { 40, 240, 40, 240 } },
        { "on to the next line: to the first line's end", 1, 4, 0, true, { 140, 240, 40, 240 } },
        { "the second line", 3, 5, 0, true, { 40, 240, 40 + lineHeight, 240 + lineHeight } },
        { "negative ends: the whole text from its start", -1, -1, 0, true, { 40, 240, 40, 240 } },
        { "an inverted range is its start", 4, 1, 0, true, { 140, 141, 40 + lineHeight, 240 + lineHeight } },
        { "a line below the text rectangle", 6, 8, 0, false, {} },
        { "a line scrolled above", 0, 2, 1, false, {} },
        { "the scroll line is the first shown", 3, 4, 1, true, { 40, 140, 40, 240 } },
    };
    for (const Case& c : cases) {
        field->setScrollV(c.scrollLine);
        foundation::SRECT rect {};
        EXPECT_EQ(field->inputMethodBounds(c.start, c.end, rect), c.visible) << c.name;
        if (!c.visible)
            continue;
        EXPECT_EQ(rect.xmin, c.rect.xmin) << c.name;
        EXPECT_EQ(rect.xmax, c.rect.xmax) << c.name;
        EXPECT_EQ(rect.ymin, c.rect.ymin) << c.name;
        EXPECT_EQ(rect.ymax, c.rect.ymax) << c.name;
    }
}

} // namespace
} // namespace textfields
