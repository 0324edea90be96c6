// Class 113: legacy style sheets: marking new style sheet objects, and the three text parsers of the
// style sheet's script half (a CSS subset into selector objects, CSS font families into device font
// names, "#RRGGBB" colours).
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/TextFieldEngine.h"

#include <cctype>
#include <climits>
#include <string>
#include <vector>

namespace legacy {

namespace {

// The values are the ids script uses to reach this class. The three parsers must stay consecutive
// from kParseCSS to kParseColor, because styleSheetNatives prepares their argument with one range
// check over those ids.
enum StyleSheetMethod : int64_t {
    kConstructor = 0,
    kUpdate = 100,
    kParseCSS = 101,
    kParseFontFamily = 102,
    kParseColor = 103,
};

// Selectors past this many in one rule are read but get no object.
constexpr size_t kMaxSelectors = 16;

// Just these four characters count as white space. The answer does not depend on the locale, and a
// form feed or vertical tab is read as part of a name or value.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The CSS reader: a cursor over the text.
class CSSReader {
public:
    // The reader keeps a reference to the text, not a copy, so the string must outlive the reader;
    // the parseCSS case holds it in a local variable for that reason.
    CSSReader(const std::string& text, bool version8)
        : m_text(text)
        , m_version8(version8)
    {
    }

    // The selector objects by name, or false for malformed text.
    bool parse(CorePlayer* player, ScriptObject* result)
    {
        // Each turn reads one rule: the selector list, then the block. The end of the text is a
        // success only here, between rules, so an empty text or one with nothing but comments
        // gives true and no selectors. Once a rule has begun, running out of text is a failure.
        for (;;) {
            std::vector<ScriptObject*> selectors;
            skipSpaceAndComments();
            if (atEnd())
                return true;
            for (;;) {
                std::string name;
                // A name ends at white space, a comma or a brace. Descendant selectors are
                // therefore malformed: in "a b {" the name is "a", and the "b" after the space is
                // neither a comma nor a brace, so parse returns false.
                while (!atEnd() && !isSpace(peek()) && peek() != ',' && peek() != '{')
                    name += m_text[m_position++];
                if (atEnd())
                    return false;
                // Names past the limit are still consumed so that the cursor reaches the brace.
                // With 17 selectors, the declarations go to the first 16 only.
                if (selectors.size() < kMaxSelectors) {
                    ScriptObject* selector = player->newScriptObject(0);
                    ScriptAtom atom;
                    atom.initObject(selector);
                    // The object joins the result before its declarations are read, so a failure
                    // later in the text leaves a partly filled result, which the caller must drop.
                    // A selector that returns in a later rule gets a new object; the earlier one
                    // is not looked up or merged.
                    result->setVariableByName(name.c_str(), atom, 0);
                    selectors.push_back(selector);
                }
                skipSpaceAndComments();
                if (atEnd())
                    return false;
                // The delimiter is consumed here, so readDeclarations starts just after the brace.
                char c = m_text[m_position++];
                if (c == '{')
                    break;
                if (c != ',')
                    return false;
                skipSpaceAndComments();
            }
            if (!readDeclarations(player, selectors))
                return false;
        }
    }

private:
    bool atEnd() const { return m_position >= m_text.size(); }
    char peek() const { return m_text[m_position]; }
    void skipSpace()
    {
        while (!atEnd() && isSpace(peek()))
            ++m_position;
    }
    void skipSpaceAndComments()
    {
        for (;;) {
            skipSpace();
            // Comparing at the very end of the text is valid for std::string and finds no match; a
            // position past the end would throw, so no step may move the cursor beyond size().
            if (m_text.compare(m_position, 2, "/*") != 0)
                return;
            size_t close = m_text.find("*/", m_position + 2);
            m_position = close == std::string::npos ? m_text.size() : close + 2;
        }
    }
    // Drops a hyphen and raises the character after it: "font-size" becomes "fontSize". A hyphen
    // at the end has nothing to raise and stays, and in "a--b" the second hyphen is taken as the
    // raised character, which gives "a-b".
    static std::string camelCase(const std::string& name)
    {
        std::string result;
        for (size_t i = 0; i < name.size(); ++i) {
            if (name[i] == '-' && i + 1 < name.size()) {
                result += static_cast<char>(std::toupper(static_cast<unsigned char>(name[++i])));
                continue;
            }
            result += name[i];
        }
        return result;
    }
    // Reads declarations from just after the opening brace to just after the closing one and sets
    // each on all the rule's selector objects. False means the text ended or a colon was missing;
    // declarations read before that stay set.
    bool readDeclarations(CorePlayer* player, const std::vector<ScriptObject*>& selectors)
    {
        for (;;) {
            // Content from version 8 may have comments between declarations and an empty block.
            // Below 8 a slash or closing brace here begins a property name, so "a {}" fails
            // because no colon follows.
            if (m_version8)
                skipSpaceAndComments();
            else
                skipSpace();
            if (atEnd())
                return false;
            if (m_version8 && peek() == '}') {
                ++m_position;
                return true;
            }
            std::string name;
            while (!atEnd() && !isSpace(peek()) && peek() != ':')
                name += m_text[m_position++];
            skipSpace();
            if (atEnd() || peek() != ':')
                return false;
            ++m_position;
            skipSpace();
            if (atEnd())
                return false;
            std::string value;
            // A line break ends a value just as a semicolon does, so the last semicolon on a line
            // may be left out. Spaces before the end mark stay in the value: "color: red ;" stores
            // "red " with its space.
            while (!atEnd() && peek() != ';' && peek() != '\n' && peek() != '\r' && peek() != '}')
                value += m_text[m_position++];
            if (atEnd())
                return false;
            // Only the semicolon is consumed. A line break is left for skipSpace below, and a
            // closing brace must remain for the test that ends the block.
            if (peek() == ';')
                ++m_position;
            ScriptAtom text;
            text.initString(player, value.c_str(), player->calcContentVersion());
            std::string property = camelCase(name);
            for (ScriptObject* selector : selectors)
                selector->setVariableByName(property.c_str(), text, 0);
            skipSpace();
            // This is the one way a block ends below version 8: the brace has to follow a
            // declaration, with white space alone between them.
            if (!atEnd() && peek() == '}') {
                ++m_position;
                return true;
            }
        }
    }

    const std::string& m_text;
    bool m_version8;
    size_t m_position { 0 };
};

std::string lowerCase(std::string text)
{
    // The cast to unsigned char is required, since std::tolower is undefined for the negative
    // values a signed char can hold.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Splits the list at commas, swaps the three generic names for device font names and joins the
// rest with bare commas: "Arial, sans-serif" becomes "Arial,_sans". Empty items are dropped, so
// ",,Arial" gives "Arial", and a text with no items gives an empty string.
std::string mapFontFamilies(const std::string& text)
{
    std::vector<std::string> items;
    size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && isSpace(text[position]))
            ++position;
        std::string item;
        bool stop = false;
        if (position < text.size() && text[position] == '"') {
            size_t close = text.find('"', position + 1);
            // Commas inside quotes belong to the name. Without a closing quote the item runs to
            // the end of the text.
            item = text.substr(position + 1, close == std::string::npos ? std::string::npos : close - position - 1);
            position = close == std::string::npos ? text.size() : close + 1;
            while (position < text.size() && isSpace(text[position]))
                ++position;
            // Anything but a comma after a closing quote ends the list; the quoted item itself is
            // still kept.
            if (position < text.size() && text[position] != ',')
                stop = true;
        } else {
            size_t comma = text.find(',', position);
            // White space before the comma stays in an unquoted item, so "serif , Arial" holds
            // "serif " with a space, which does not match the generic name below.
            item = text.substr(position, comma == std::string::npos ? std::string::npos : comma - position);
            position = comma == std::string::npos ? text.size() : comma;
        }
        if (!item.empty()) {
            std::string lower = lowerCase(item);
            // Lower case serves the comparison only; a name that is not generic keeps its own
            // spelling. Quoted generic names are swapped too.
            items.push_back(lower == "sans-serif" ? "_sans" : lower == "serif" ? "_serif" : lower == "mono" ? "_typewriter" : item);
        }
        if (stop)
            break;
        // The position is on a comma here, or at the end of the text; stepping over the comma lets
        // the next turn start on a new item.
        if (position < text.size())
            ++position;
    }
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i)
        joined += (i ? "," : "") + items[i];
    return joined;
}

std::string argumentText(NativeCallInfo& call)
{
    char* raw = call.player->toCString(call.args[0]);
    std::string text = raw;
    // The buffer from toCString belongs to the caller and must go back through systemFree, which
    // is possible once the string has its own copy.
    grumel::systemFree(raw);
    return text;
}

// Every text field of every level's display list whose style sheet is the call's this object formats its
// text again. The walk keeps its own work list: a deep display list is no recursion.
void reapplyToFields(NativeCallInfo& call)
{
    ScriptObject* sheet = call.thisValue.getObject();
    // Only objects marked by the constructor case below can match, so an update on another object
    // costs no walk.
    if (!sheet || sheet->kind != kKindStyleSheet)
        return;
    std::vector<ScriptThread*> pending = call.player->levelTimelines();
    while (!pending.empty()) {
        ScriptThread* timeline = pending.back();
        pending.pop_back();
        ClipDisplayNode* node = timeline->displayNode();
        if (!node)
            continue;
        // Sheets are compared by identity: a field with a different sheet of equal content is left
        // alone.
        if (TextFieldEngine* field = node->textField(); field && field->styleSheet() == sheet) {
            field->reapplyStyleSheet();
            field->markChanged();
        }
        ClipDepthList* children = node->depthList();
        // Children are visited from the highest depth down, each step asking for the next one
        // below; a negative answer ends the loop. Without a child list the start value is -1, so
        // children is not dereferenced.
        for (int32_t depth = children ? children->highestDepthBelow(INT32_MAX) : -1; depth >= 0;
             depth = children->highestDepthBelow(depth)) {
            if (ScriptThread* child = children->childAtDepth(depth))
                pending.push_back(child);
        }
    }
}

} // namespace

void styleSheetNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // An object argument is turned into a string in place before the switch, so argumentText reads
    // a primitive.
    if (call.methodId >= kParseCSS && call.methodId <= kParseColor && call.argc >= 1)
        player->toStringIfObject(call.args[0]);
    switch (call.methodId) {
    case kConstructor: {
        ScriptObject* self = call.thisValue.getObject();
        // A call without new marks nothing, nor does one on an object that cannot take native
        // data.
        if (!call.construct || !self || !self->canAttachNativeData())
            return;
        self->kind = kKindStyleSheet;
        player->reportObjectToDebugger(self);
        return;
    }
    case kUpdate:
        reapplyToFields(call);
        return;
    case kParseCSS: {
        // Null is set first so that a missing argument and malformed text both answer null; only a
        // complete parse replaces it.
        call.result.setNull();
        if (call.argc < 1)
            return;
        std::string text = argumentText(call);
        ScriptObject* result = player->newScriptObject(0);
        CSSReader reader(text, player->calcContentVersion() >= 8);
        if (reader.parse(player, result))
            call.result.initObject(result);
        return;
    }
    case kParseFontFamily:
        call.result.setNull();
        // An argument with no usable family gives an empty string; null is left for a missing
        // argument.
        if (call.argc >= 1)
            call.result.initString(player, mapFontFamilies(argumentText(call)).c_str(), player->calcContentVersion());
        return;
    case kParseColor: {
        call.result.setNull();
        if (call.argc < 1)
            return;
        std::string text = argumentText(call);
        // Exactly seven characters are accepted, so the short form "#F80" gives null.
        if (text.size() != 7 || text[0] != '#')
            return;
        // Checking each digit keeps std::stoi from throwing on other characters and from accepting
        // forms it knows itself, such as the "0x" prefix in "#0x12AB".
        for (size_t i = 1; i < 7; ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(text[i])))
                return;
        }
        // Six digits reach at most 16777215, which fits an int. "#FF8000" gives 16744448.
        call.result.initInt(std::stoi(text.substr(1), nullptr, 16), player);
        return;
    }
    default:
        return;
    }
}

} // namespace legacy
