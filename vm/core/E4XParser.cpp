/*
 * Turns XML source text into a tree of E4X nodes. A pull parser hands out one piece at a time
 * through next(), refilling one tag record with a kind, a text and name/value pairs. parseE4XTree
 * loops on it, resolves prefixes and links the nodes, with open marking the element that takes new
 * children. Failures travel as negative codes out of the parser, and as an E4XError with a null
 * result out of the tree builder. Given a default namespace, the result is a wrapper element, from
 * which selectE4XDocumentNode can pick the one document node.
 */
#include "vm/core/E4XParser.h"

#include "vm/core/AvmCore.h"
#include "vm/core/E4XNode.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"

#include <cstring>
#include <string>
#include <vector>

namespace pondrak {

namespace {

constexpr uint32_t kKeepNulFlag = 0x80;
constexpr uint32_t kStrictEndTagFlag = 0x4000;
constexpr int32_t kInternedTextLimit = 32;

bool isSpaceUnit(uint32_t unit)
{
    return unit == 9 || unit == 10 || unit == 13 || unit == 32;
}

// Whether a decoded name holds a character that would have ended it had it been written as
// itself (a space or '>'; '=' in an attribute's name, a closing '/' in a tag's): a character
// reference stood for it, and the name could not be written back as it was read.
bool holdsNameDelimiter(String* name, bool attribute)
{
    // The scan runs on the decoded name: "a&#32;b" passes the tag scanner as one name and only
    // here shows its space.
    int32_t length = name->length();
    for (int32_t i = 0; i < length; i++) {
        uint32_t unit = name->charAt(i);
        if (isSpaceUnit(unit) || unit == '>' || (attribute && unit == '='))
            return true;
    }
    return !attribute && length && name->charAt(length - 1) == '/';
}

// Answers -1 for a unit that is no digit in the base. Letters count only in base 16, so 'a' gives
// 10 there and -1 in base 10.
int32_t digitValueInBase(uint32_t unit, int32_t base)
{
    int32_t value = -1;
    if (unit >= '0' && unit <= '9')
        value = int32_t(unit - '0');
    else if (base == 16 && unit >= 'a' && unit <= 'f')
        value = int32_t(unit - 'a' + 10);
    else if (base == 16 && unit >= 'A' && unit <= 'F')
        value = int32_t(unit - 'A' + 10);
    return value < base ? value : -1;
}

// The code unit of a named reference, or -1 for a name this parser does not know.
int32_t namedReference(const String* source, int32_t start, int32_t end)
{
    static const struct {
        const char* name;
        int32_t unit;
    } names[]
        = { { "amp", 0x26 }, { "quot", 0x22 }, { "apos", 0x27 }, { "lt", 0x3C }, { "gt", 0x3E }, { "nbsp", 0xA0 } };
    // The length must agree as well as the characters, so a name that merely begins like a known
    // one does not match.
    int32_t length = end - start;
    for (const auto& entry : names) {
        if (int32_t(std::strlen(entry.name)) == length && source->matchesLatin1(entry.name, length, start))
            return entry.unit;
    }
    return -1;
}

// The value of a numeric reference body ("#65", "#x41"), or -1 when it is not one.
int32_t numericReference(const String* source, int32_t start, int32_t end)
{
    // At least "#" and one more unit are needed, so "&#;" is not a reference.
    if (end - start < 2 || source->charAt(start) != '#')
        return -1;
    int32_t base = 10;
    int32_t digits = start + 1;
    // Only a lower-case x followed by at least one unit selects base 16. For "#x" alone the base
    // stays 10, and the x then fails as a digit.
    if (source->charAt(digits) == 'x' && end - digits >= 2) {
        base = 16;
        digits++;
    }
    int32_t value = 0;
    for (int32_t i = digits; i < end; i++) {
        int32_t digit = digitValueInBase(source->charAt(i), base);
        if (digit < 0)
            return -1;
        // "#x41" gives 4, then 4 * 16 + 1 = 65.
        value = value * base + digit;
        // The result must fit one 16-bit code unit. Testing after each digit also keeps the sum
        // from overflowing: it is at most 0xFFFF * 16 + 15 before the test.
        if (value > 0xFFFF)
            return -1;
    }
    return value;
}

// Cuts white space at both ends. Text with nothing to cut comes back as the same string, and text
// of white space alone becomes the empty string.
String* trimmed(AvmCore* core, String* text)
{
    int32_t start = 0;
    int32_t end = text->length();
    while (start < end && isSpaceUnit(text->charAt(start)))
        start++;
    while (end > start && isSpaceUnit(text->charAt(end - 1)))
        end--;
    if (start == 0 && end == text->length())
        return text;
    if (start == end)
        return core->emptyString();
    return text->substring(start, end);
}

} // namespace

bool E4XTag::nextAttribute(uint32_t& index, String*& name, String*& value) const
{
    // Names and values lie alternately in one flat list, so a pair needs both index and index + 1
    // in range. The caller starts with index 0 and may set it back to 0 for another pass. At the
    // end, index, name and value are left as they were.
    if (index + 1 >= attributes.length())
        return false;
    name = attributes.get(index);
    value = attributes.get(index + 1);
    index += 2;
    return true;
}

E4XParser::E4XParser(AvmCore* core, String* source)
    : m_core(core)
    , m_source(source)
    , m_length(source->length())
{
    // Unless the flag is set, the source ends at its first NUL: "ab", NUL, "cd" is parsed as "ab"
    // with length 2. The string and m_length are cut together, because the scans take their bound
    // from m_length.
    if (!(core->currentCompatibilityFlags() & kKeepNulFlag)) {
        int32_t nul = source->indexOfCharCode(0, 0, m_length);
        if (nul >= 0) {
            m_source = nul ? source->substring(0, nul) : core->emptyString();
            m_length = nul;
        }
    }
}

int32_t E4XParser::errorForCode(int32_t code)
{
    // Maps the failure codes of next() to error numbers; -6 from readTag falls to the default. The
    // end-of-source code -1 would land there too, so callers must test for it first.
    switch (code) {
    case -2:
        return kUnterminatedCDataError;
    case -3:
        return kUnterminatedXMLDeclarationError;
    case -4:
        return kUnterminatedDoctypeError;
    case -5:
        return kUnterminatedCommentError;
    case -8:
        return kUnterminatedAttributeError;
    case -11:
        return kUnterminatedProcessingInstructionError;
    default:
        return kMalformedElementError;
    }
}

uint32_t E4XParser::at(int32_t index) const
{
    return m_source->charAt(index);
}

bool E4XParser::isSpace(int32_t index) const
{
    return isSpaceUnit(at(index));
}

// Answers m_length when only white space is left, so callers compare the result with m_length
// before they read a unit there.
int32_t E4XParser::skipSpace(int32_t index) const
{
    while (index < m_length && isSpace(index))
        index++;
    return index;
}

int32_t E4XParser::find(const char* text, int32_t from) const
{
    if (from > m_length)
        return -1;
    return m_source->indexOfLatin1(text, int32_t(std::strlen(text)), from, m_length);
}

// Replaces references in [start, end) by the characters they stand for. An unknown reference stays
// as written, so "a&lt;b&foo;" becomes "a<b&foo;". With intern set the result is an interned
// string, as used for tag and attribute names.
String* E4XParser::decode(int32_t start, int32_t end, bool intern)
{
    if (start >= end)
        return m_core->emptyString();
    // Without an ampersand there is nothing to replace, and the range is taken straight from the
    // source without the buffer below.
    int32_t amp = m_source->indexOfCharCode('&', start, end);
    if (amp < 0)
        return intern ? m_core->internSubstring(m_source, start, end) : m_source->substring(start, end);
    std::u16string out;
    // The source length is enough room: a reference takes at least four units, as in "&lt;", and
    // yields one.
    out.reserve(size_t(end - start));
    auto copy = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i < to; i++)
            out.push_back(char16_t(at(i)));
    };
    int32_t cursor = start;
    while (amp >= 0) {
        copy(cursor, amp);
        int32_t semicolon = m_source->indexOfCharCode(';', amp + 1, end);
        if (semicolon < 0) {
            // With no semicolon left, the rest is plain text. The part before the ampersand is
            // already copied, so the cursor moves up to it and the copy after the loop does not
            // repeat that part.
            cursor = amp;
            break;
        }
        int32_t bodyStart = amp + 1;
        int32_t value = numericReference(m_source, bodyStart, semicolon);
        // The known names have two to four letters, so other lengths skip the table.
        if (value < 0 && semicolon - bodyStart >= 2 && semicolon - bodyStart <= 4)
            value = namedReference(m_source, bodyStart, semicolon);
        if (value >= 0)
            out.push_back(char16_t(value));
        else
            copy(amp, semicolon + 1);
        cursor = semicolon + 1;
        amp = cursor < end ? m_source->indexOfCharCode('&', cursor, end) : -1;
    }
    copy(cursor, end);
    if (intern)
        return m_core->internStringUTF16(out.data(), int32_t(out.size()));
    return m_core->newStringUTF16(out.data(), int32_t(out.size()));
}

// Reads one piece from m_position. 0 means the tag is filled, -1 that the source is used up, and
// other negative codes name a failure. After a failure m_position has not moved past the bad
// markup, so another call would meet it again; the caller has to stop.
int32_t E4XParser::next(E4XTag& tag)
{
    tag.text = nullptr;
    tag.kind = E4XTag::None;
    tag.empty = false;
    tag.attributes.clear();
    if (m_position >= m_length)
        return -1;
    // White space before any piece is skipped here, so text made only of literal white space gives
    // no piece at all.
    if (m_ignoreWhitespace) {
        m_position = skipSpace(m_position);
        if (m_position >= m_length)
            return -1;
    }
    int32_t start = m_position;
    if (at(start) != '<') {
        // The current unit is known not to be '<', so the search starts one further on. Text
        // without a later '<' runs to the end of the source.
        int32_t end = m_position + 1 < m_length ? m_source->indexOfCharCode('<', start + 1, m_length) : -1;
        if (end < 0)
            end = m_length;
        String* text = decode(start, end, false);
        // Trimming follows decoding, so white space written as a character reference at either end
        // is cut too, and the text can end up empty.
        if (m_ignoreWhitespace && m_trimText)
            text = trimmed(m_core, text);
        tag.text = text;
        tag.kind = E4XTag::Text;
        m_position = end;
        return 0;
    }

    // Handles the forms that end at a fixed closing text. The content is taken raw, so "&lt;"
    // inside CDATA or a comment stays four characters. For "<!--x-->" at 0 the body starts at 4,
    // the close is found at 5 and the position becomes 8.
    auto body = [&](int32_t kind, int32_t bodyStart, const char* close, int32_t failure) {
        int32_t end = find(close, bodyStart);
        if (end < 0)
            return failure;
        tag.kind = kind;
        tag.text = m_source->substring(bodyStart, end);
        m_position = end + int32_t(std::strlen(close));
        return 0;
    };

    // Must come before the "<?" test, which would also match. The space is part of the pattern, so
    // "<?xml-stylesheet" still counts as a processing instruction.
    if (m_source->matchesLatin1IgnoreCase("<?xml ", 6, start)) {
        int32_t end = find("?>", start + 6);
        if (end < 0)
            return -3;
        tag.kind = E4XTag::Declaration;
        tag.text = m_source->substring(start + 2, end);
        m_position = end + 2;
        return 0;
    }
    if (m_source->matchesLatin1IgnoreCase("<!DOCTYPE", 9, start)) {
        int32_t depth = 0;
        // Starting after the opening '<' keeps it out of depth. In "<!DOCTYPE a [<!ELEMENT b
        // ANY>]>" the inner declaration takes depth to 1 and back to 0, and the last '>' then ends
        // the DOCTYPE.
        for (int32_t i = start + 1; i < m_length; i++) {
            uint32_t unit = at(i);
            if (unit == '<') {
                depth++;
            } else if (unit == '>') {
                if (depth == 0) {
                    tag.kind = E4XTag::Doctype;
                    tag.text = m_source->substring(start, i + 1);
                    m_position = i + 1;
                    return 0;
                }
                depth--;
            }
        }
        return -4;
    }
    if (m_source->matchesLatin1IgnoreCase("<![CDATA[", 9, start))
        return body(E4XTag::CData, start + 9, "]]>", -2);
    if (m_source->matchesLatin1("<?", 2, start))
        return body(E4XTag::ProcessingInstruction, start + 2, "?>", -11);
    if (m_source->matchesLatin1("<!--", 4, start))
        return body(E4XTag::Comment, start + 4, "-->", -5);
    return readTag(tag);
}

// Reads a start, end or empty-element tag. An end tag keeps its slash as the first character of
// the name, "</b>" giving "/b", and the tree builder tells it apart by that. m_position is written
// only on success.
int32_t E4XParser::readTag(E4XTag& tag)
{
    constexpr int32_t kMalformed = -6;
    int32_t i = m_position + 1;
    int32_t nameStart = i;
    while (i < m_length) {
        uint32_t unit = at(i);
        // A slash ends the name only directly before '>'. Otherwise it belongs to the name, which
        // is what lets the leading slash of an end tag through.
        if (unit == '>' || isSpaceUnit(unit) || (unit == '/' && i + 1 < m_length && at(i + 1) == '>'))
            break;
        i++;
    }
    // The name may not be empty, so callers can read its first character.
    if (i >= m_length || i == nameStart)
        return kMalformed;
    tag.kind = E4XTag::Tag;
    tag.text = decode(nameStart, i, true);
    if (holdsNameDelimiter(tag.text, false))
        return kMalformed;
    i = skipSpace(i);
    if (i >= m_length)
        return kMalformed;
    // On each pass i is below m_length and stands on a unit that is not white space; the skips
    // before the loop and at its end see to that.
    for (;;) {
        uint32_t unit = at(i);
        if (unit == '/' && i + 1 < m_length && at(i + 1) == '>') {
            tag.empty = true;
            m_position = i + 2;
            return 0;
        }
        if (unit == '>') {
            m_position = i + 1;
            return 0;
        }
        // An '=' here would mean an attribute with an empty name. With it ruled out, the scan
        // below takes at least one unit.
        if (unit == '=')
            return kMalformed;
        int32_t attributeStart = i;
        while (i < m_length && at(i) != '=' && at(i) != '>' && !isSpace(i))
            i++;
        if (i >= m_length)
            return kMalformed;
        String* name = decode(attributeStart, i, true);
        if (holdsNameDelimiter(name, true))
            return kMalformed;
        i = skipSpace(i);
        if (i >= m_length || at(i) != '=')
            return kMalformed;
        i = skipSpace(i + 1);
        if (i >= m_length || (at(i) != '"' && at(i) != '\''))
            return kMalformed;
        uint32_t quote = at(i);
        int32_t valueStart = ++i;
        // Only the quote that opened the value closes it, so the other kind may occur inside, as
        // may '>'. A literal '<' or the end of the source fails with -8.
        while (i < m_length && at(i) != quote) {
            if (at(i) == '<')
                return -8;
            i++;
        }
        if (i >= m_length)
            return -8;
        String* value = decode(valueStart, i, false);
        // Name and value are added together, which keeps the list even in length as nextAttribute
        // needs.
        tag.attributes.add(name);
        tag.attributes.add(value);
        i = skipSpace(i + 1);
        if (i >= m_length)
            return kMalformed;
    }
}

namespace {

// Accepts "xmlns" alone or followed by a colon, in any letter case. "xmlnsfoo" is an ordinary
// attribute.
bool isXmlnsName(String* name)
{
    return name->length() >= 5 && name->matchesLatin1IgnoreCase("xmlns", 5, 0)
        && (name->length() == 5 || name->charAt(5) == ':');
}

// Two attributes clash when local name and namespace URI agree, whatever their prefixes: with p
// and q both bound to "u", p:x and q:x are duplicates. Local names are compared as pointers, so
// localName must be interned. A null namespace equals one with an empty URI.
bool sameAttributeName(const E4XNode* a, String* localName, Namespace* ns)
{
    if (a->localName() != localName)
        return false;
    Namespace* other = a->nameNamespace(nullptr);
    if (!other || !ns)
        return (other ? other->uri()->isEmpty() : true) && (ns ? ns->uri()->isEmpty() : true);
    return other->kind() == ns->kind() && String::equalsNullSafe(other->uri(), ns->uri());
}

// Declarations first, so that attribute prefixes resolve against this tag's own
// namespaces, then the other attributes in source order.
bool applyTagAttributes(
    AvmCore* core, E4XElement* element, const E4XTag& tag, std::vector<const E4XNode*>& declaring, E4XError& error)
{
    element->clearAttributesAndNamespaces();
    uint32_t index = 0;
    String* name = nullptr;
    String* value = nullptr;
    uint32_t others = 0;
    // First pass: "xmlns" binds the empty prefix and "xmlns:p" binds "p", the text from index 6
    // on. "xmlns:" with nothing after the colon is an error. Other attributes are only counted, so
    // that a tag without them skips the second pass.
    while (tag.nextAttribute(index, name, value)) {
        if (!isXmlnsName(name)) {
            others++;
            continue;
        }
        Atom prefix = core->emptyString()->toAtom();
        if (name->length() > 5) {
            if (name->length() == 6) {
                error.set(kInvalidQNameError, name);
                return false;
            }
            prefix = core->internSubstring(name, 6, name->length())->toAtom();
        }
        Namespace* ns = core->newNamespaceFromPrefixAndURI(prefix, value->toAtom(), Namespace::Public);
        element->addInScopeNamespace(core, ns);
    }
    // Entered once, and before the second pass, so that the lookups there find this element's own
    // declarations.
    if (element->namespaceCount())
        declaring.push_back(element);
    if (!others)
        return true;
    index = 0;
    while (tag.nextAttribute(index, name, value)) {
        if (isXmlnsName(name))
            continue;
        String* localName = name;
        Namespace* ns = nullptr;
        String* unbound = nullptr;
        if (int32_t code = resolveE4XPrefix(core, element, localName, true, ns, unbound, &declaring)) {
            error.set(code, code == kUnboundPrefixError ? unbound : name, localName);
            return false;
        }
        // Interning has to come before the comparison below, which relies on pointer equality.
        localName = core->internString(localName);
        for (uint32_t i = 0; i < element->attributeCount(); i++) {
            if (sameAttributeName(element->attributeAt(i), localName, ns)) {
                error.set(kDuplicateAttributeError, localName, tag.text);
                return false;
            }
        }
        E4XNode* attribute = E4XAttribute::create(core->gc(), value);
        attribute->setParent(element);
        attribute->setQName(core, localName, ns);
        element->addAttribute(attribute);
    }
    return true;
}

// Whether the end tag's text (after "/") closes the open element.
bool endTagMatches(AvmCore* core, E4XNode* open, String* text, Namespace* scopeDefault)
{
    String* local = open->localName();
    Namespace* ns = open->nameNamespace(core->publicNamespace());
    String* expected = local;
    if (ns && ns->hasPrefix()) {
        String* prefix = static_cast<String*>(atomPointer(ns->prefix()));
        expected = core->concatStrings(core->concatStrings(prefix, core->internConstantStringLatin1(":")), local);
    }
    if (expected && text->equals(expected))
        return true;
    // No default namespace counts as the empty URI.
    String* defaultUri = scopeDefault ? scopeDefault->uri() : core->emptyString();
    bool inDefault = ns && String::equalsNullSafe(ns->uri(), defaultUri);
    bool sameLocal = local && text->equals(local);
    // Under this flag the bare local name is the one other spelling accepted, and only for an
    // element whose namespace URI is the default one.
    if (core->currentCompatibilityFlags() & kStrictEndTagFlag)
        return sameLocal && inDefault;
    return !(!sameLocal && inDefault);
}

} // namespace

// Answers null with error set on a failure, but also null without an error when there is no
// default namespace and the source yields no node. A caller has to look at both.
E4XNode* parseE4XTree(AvmCore* core, String* source, Namespace* defaultNs, const E4XSettings& settings, E4XError& error)
{
    grumel::GC* gc = core->gc();
    error = E4XError();
    // The sampler sees the parse as a frame named "XML" when it knows that name. Nothing
    // below throws, so the guard always pops what it pushed.
    struct PseudoFrame {
        AvmCore* core;
        bool pushed;
        ~PseudoFrame()
        {
            if (pushed)
                core->popPseudoFrame();
        }
    } frame { core, core->pushPseudoFrame("XML") };
    E4XParser parser(core, source);
    parser.setIgnoreWhitespace(settings.ignoreWhitespace);
    // This has an effect only together with ignoreWhitespace, since next() tests both settings.
    parser.setTrimText(true);

    E4XNode* root = nullptr;
    E4XNode* open = nullptr;
    // The open elements that declare namespaces, outermost first. The tree holds them;
    // this is only an index for prefix lookups.
    std::vector<const E4XNode*> declaring;
    auto closeScope = [&](const E4XNode* element) {
        // An element without declarations was not entered, so the last entry is compared before it
        // is removed. Elements close innermost first, so an entered one is last when its turn
        // comes.
        if (!declaring.empty() && declaring.back() == element)
            declaring.pop_back();
    };
    if (defaultNs) {
        // The wrapper declares the default namespace under the empty prefix, so unprefixed element
        // names below it can resolve to that namespace. It is both root and open, which lets
        // several top-level nodes stand side by side as its children.
        E4XElement* wrapper = E4XElement::create(gc);
        Namespace* ns = core->internNamespace(
            core->newNamespaceFromPrefixAndURI(core->emptyString()->toAtom(), defaultNs->uri()->toAtom(), 0));
        wrapper->addInScopeNamespace(core, ns);
        wrapper->setQName(core, core->internConstantStringLatin1("parent"), ns);
        declaring.push_back(wrapper);
        root = open = wrapper;
    }

    // A node arriving when the first top-level node was a leaf or an empty element has
    // nowhere to go: that is markup after the root.
    auto attach = [&](E4XNode* node) {
        if (!root) {
            root = node;
            return true;
        }
        if (!open) {
            error.set(kMarkupAfterRootError);
            return false;
        }
        open->appendChild(node);
        return true;
    };

    E4XTag tag(gc);
    for (;;) {
        int32_t code = parser.next(tag);
        if (code == -1)
            break;
        if (code < 0) {
            error.set(E4XParser::errorForCode(code));
            return nullptr;
        }
        switch (tag.kind) {
        case E4XTag::Tag: {
            if (tag.text->charAt(0) == '/') {
                if (!open) {
                    error.set(kMarkupAfterRootError);
                    return nullptr;
                }
                String* text = tag.text->substring(1, tag.text->length());
                if (!endTagMatches(core, open, text, defaultNs)) {
                    // A mismatch inside the root reports the element still open; at the root
                    // itself it counts as stray markup.
                    if (open == root)
                        error.set(kMarkupAfterRootError);
                    else
                        error.set(kUnterminatedElementError, open->localName(), open->localName());
                    return nullptr;
                }
                if (open == root) {
                    // Here the open element is the wrapper, which no tag in the source opened, so
                    // no end tag may close it.
                    if (defaultNs) {
                        error.set(kMarkupAfterRootError);
                        return nullptr;
                    }
                } else {
                    // The scope is closed while open still names the ending element; after the
                    // step to the parent the comparison would miss it.
                    closeScope(open);
                    open = open->parent();
                }
                break;
            }
            E4XElement* element = E4XElement::create(gc);
            // Attaching comes before open changes, or the element would become its own child. It
            // also puts the element in the tree before declaring takes a plain pointer to it.
            if (!attach(element))
                return nullptr;
            if (!tag.empty)
                open = element;
            // Attributes go before the element's own name, because a tag may declare the prefix it
            // uses, as in <p:a xmlns:p="u">.
            if (!applyTagAttributes(core, element, tag, declaring, error))
                return nullptr;
            String* localName = tag.text;
            Namespace* ns = nullptr;
            String* unbound = nullptr;
            if (int32_t failure = resolveE4XPrefix(core, element, localName, false, ns, unbound, &declaring)) {
                error.set(failure, failure == kUnboundPrefixError ? unbound : tag.text, localName);
                return nullptr;
            }
            element->setQName(core, localName, ns);
            // No end tag will come for an empty element. Left in the index, its declarations would
            // be visible to the siblings that follow.
            if (tag.empty)
                closeScope(element);
            break;
        }
        case E4XTag::Text: {
            String* text = tag.text;
            // Short texts, up to 31 units, are interned so that equal ones share a string; longer
            // ones are kept as they are.
            if (text->length() < kInternedTextLimit)
                text = core->internString(text);
            if (!attach(E4XText::create(gc, text)))
                return nullptr;
            break;
        }
        case E4XTag::CData:
            if (!attach(E4XCData::create(gc, tag.text)))
                return nullptr;
            break;
        case E4XTag::Comment:
            // Left out before attach, so an ignored comment neither becomes the root nor counts as
            // markup after it.
            if (settings.ignoreComments)
                break;
            if (!attach(E4XComment::create(gc, tag.text)))
                return nullptr;
            break;
        case E4XTag::ProcessingInstruction: {
            if (settings.ignoreProcessingInstructions)
                break;
            String* body = tag.text;
            // The first space splits target from value, and the whole run of white space is
            // dropped: "go  now" has its space at 2 and its value at 4, giving "go" and "now".
            // Without a space the whole body is the target and the value is empty.
            int32_t space = body->indexOfCharCode(' ', 0, body->length());
            String* target = body;
            String* value = core->emptyString();
            if (space >= 0) {
                target = body->substring(0, space);
                int32_t valueStart = space;
                while (valueStart < body->length() && isSpaceUnit(body->charAt(valueStart)))
                    valueStart++;
                value = body->substring(valueStart, body->length());
            }
            E4XNode* node = E4XProcessingInstruction::create(gc, value);
            node->setQName(core, core->internString(target), nullptr);
            if (!attach(node))
                return nullptr;
            break;
        }
        default: // declarations and DOCTYPEs
            // These pieces make no node, so an XML declaration before the first element does not
            // take the place of the root.
            break;
        }
    }
    // At the end open must be null or back at the root. With a wrapper, an unclosed "<a>" leaves
    // open at a, and the error names it.
    if (open && open != root) {
        error.set(kUnterminatedElementError, open->localName(), open->localName());
        return nullptr;
    }
    return root;
}

// Picks the document node among the wrapper's children. None gives a new empty text node, and a
// single child is taken whatever its kind. Among several there must be exactly one element, and
// text beside it may only be white space.
E4XNode* selectE4XDocumentNode(AvmCore* core, E4XNode* wrapper, E4XError& error)
{
    uint32_t count = wrapper->childCount();
    E4XNode* chosen = nullptr;
    if (count == 0) {
        chosen = E4XText::create(core->gc(), core->emptyString());
    } else if (count == 1) {
        chosen = wrapper->childAt(0);
    } else {
        // The loop does not stop at the first element, since a second element or stray text may
        // still follow and must fail.
        for (uint32_t i = 0; i < count; i++) {
            E4XNode* child = wrapper->childAt(i);
            int32_t kind = child->kind();
            if (kind == kE4XElement) {
                if (chosen) {
                    error.set(kMarkupAfterRootError);
                    return nullptr;
                }
                chosen = child;
            } else if (kind == kE4XText && !child->getValue()->isWhitespace()) {
                error.set(kMarkupAfterRootError);
                return nullptr;
            }
        }
        if (!chosen) {
            error.set(kMarkupAfterRootError);
            return nullptr;
        }
    }
    // The node becomes a root of its own. Only its parent link is cleared; the wrapper still lists
    // it as a child.
    chosen->setParent(nullptr);
    return chosen;
}

String* stripE4XListMarkers(AvmCore* core, String* source)
{
    int32_t length = source->length();
    // Five units is the length of "<></>", so the two markers cannot overlap. "<>ab</>" has length
    // 7 and gives the range 2 to 4, "ab". The markers must stand at the very ends; any other
    // source comes back unchanged.
    if (length >= 5 && source->matchesLatin1("<>", 2, 0) && source->matchesLatin1("</>", 3, length - 3))
        return source->substring(2, length - 3);
    (void)core;
    return source;
}

} // namespace pondrak
