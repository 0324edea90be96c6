/*
 * Turns XML text into a tree of nodes and a tree back into text. Parsing pulls one token at a time
 * and cuts names and texts out of the source by the token's offsets, while one pointer marks the
 * element now open: a start tag moves it down, a matching end tag moves it up. Writing walks the
 * tree with its own work list and escapes values and attribute values as it appends. Both the
 * escaping of a single text and the writing of a tree go through the same helper, so they yield
 * the same entities.
 */
#include "legacy/xml/XMLText.h"

#include "shared/xml/XMLTokenizer16.h"

#include <utility>
#include <vector>

namespace legacy {

namespace {

// Escapes text onto the end of buffer. The buffer grows with what is written: an entity is up to
// six units for one, so no size guessed from the source length can hold every text.
void appendEscaped(const std::u16string& text, std::u16string& buffer)
{
    for (char16_t c : text) {
        if (const char* entity = xmlEntityFor(c))
            buffer.append(entity, entity + std::char_traits<char>::length(entity));
        else
            buffer += c;
    }
}

// Offsets count from the start of text, so this must be the very string the tokenizer was given.
// The skip drops leading units: the end tag token "/b" with a skip of 1 gives "b".
std::u16string slice(const std::u16string& text, const XMLToken16& token, int32_t skip = 0)
{
    return text.substr(size_t(token.offset + skip), size_t(token.length - skip));
}

void writeStartOfNode(XMLNodeRecord& node, std::u16string& buffer)
{
    if (node.nodeType() != kXMLNodeElement) {
        if (node.hasValue())
            appendEscaped(node.getValue(), buffer);
        return;
    }
    // An element without a name writes no tag of its own, so its children appear bare in the
    // output.
    bool named = node.hasName();
    if (named)
        buffer += u'<' + node.getName();
    // With a="1" b="2" in the source, the parser stores b and then a, and this backward walk
    // writes a first.
    for (auto it = node.attributes().rbegin(); it != node.attributes().rend(); ++it) {
        buffer += u' ' + it->first + u"=\"";
        appendEscaped(it->second, buffer);
        buffer += u'"';
    }
    // A childless element is complete here. The end tag in writeNode depends on the same
    // hasChildNodes test, and the two must agree or tags no longer pair up.
    if (named)
        buffer += node.hasChildNodes() ? u">" : u" />";
}

} // namespace

const char* xmlEntityFor(uint32_t character)
{
    switch (character) {
    case '&':
        return "&amp;";
    case '"':
        return "&quot;";
    case '\'':
        return "&apos;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

std::u16string escapeXMLText(const std::u16string& text)
{
    std::u16string out;
    // Half as much again is only a first guess, 15 units for a text of 10; the string still grows
    // when entities need more.
    out.reserve(text.size() + text.size() / 2);
    appendEscaped(text, out);
    return out;
}

std::u16string unescapeXMLText(const std::u16string& text, const XMLTextRules& rules)
{
    if (text.find(u'&') == std::u16string::npos)
        return text;
    XMLTokenizer16 decoder;
    // No source text is set, because only the decoding rules matter here; the units to decode are
    // handed over in the next call.
    decoder.setText(nullptr, rules.contentVersion, rules.useCodepage, false);
    std::u16string out;
    decoder.decode(reinterpret_cast<const uint16_t*>(text.data()), text.size(), out);
    return out;
}

int32_t parseXMLDocument(XMLDocRecord& document, const std::u16string& text, bool ignoreWhite)
{
    // The old content goes before the first token is read, so after an error the document holds
    // new nodes only.
    document.removeAllChildren();
    document.clearAttributes();
    document.setXmlDecl({});
    document.setDocTypeDecl({});
    const XMLTextRules& rules = document.rules();
    XMLTokenizer16 tokenizer;
    tokenizer.setText(reinterpret_cast<const uint16_t*>(text.c_str()), rules.contentVersion, rules.useCodepage,
        ignoreWhite, text.size());
    XMLNodeRecord* current = &document;
    XMLToken16 token;
    int32_t status = kXMLStatusOK;
    for (;;) {
        status = tokenizer.nextToken(token);
        if (status)
            break;
        switch (token.type) {
        case kXMLElement: {
            if (token.isEndTag) {
                std::u16string name = slice(text, token, 1);
                // Only the innermost open element can be closed.
                if (current->hasName() && current->getName() == name) {
                    current = current->parentNode();
                    break;
                }
                // The search looks one level up and no further. In <a><b></a> the parent matches,
                // so b counts as unclosed; in <a><b><c></a> the parent of c is b, so the same end
                // tag counts as unmatched.
                XMLNodeRecord* parent = current->parentNode();
                status = parent && parent->hasName() && parent->getName() == name ? kXMLStatusUnclosedElement
                                                                                  : kXMLStatusUnmatchedEndTag;
                break;
            }
            auto element = std::make_shared<XMLNodeRecord>(kXMLNodeElement, slice(text, token), rules);
            // Creating the attributes last first lets the first occurrence of a repeated name win,
            // and the text form (newest first) writes them back in source order.
            element->reserveAttributes(token.attributes.size());
            for (auto attribute = token.attributes.rbegin(); attribute != token.attributes.rend(); ++attribute)
                element->setAttribute(attribute->name, std::move(attribute->value));
            current->appendChild(element);
            // An element closed by its own tag takes no children, so the current node stays.
            // Otherwise current is a plain pointer that relies on the tree to keep the element
            // alive.
            if (!token.empty)
                current = element.get();
            break;
        }
        case kXMLDoctype:
        case kXMLDeclaration: {
            bool declaration = token.type == kXMLDeclaration;
            // Several declarations are joined in source order, whereas a later doctype replaces
            // the earlier one.
            if (declaration)
                document.setXmlDecl(document.xmlDecl() + slice(text, token));
            else
                document.setDocTypeDecl(slice(text, token));
            if (rules.contentVersion == 5)
                current->appendChild(std::make_shared<XMLNodeRecord>(
                    declaration ? kXMLNodeDeclaration : kXMLNodeDoctype, std::u16string(), rules));
            break;
        }
        case kXMLText:
        case kXMLCData: {
            auto node = std::make_shared<XMLNodeRecord>(kXMLNodeText, std::u16string(), rules);
            // CDATA is literal, so an "&" in it must not reach the pending path.
            if (token.type == kXMLText && token.hasEntity)
                node->setPendingValue(slice(text, token));
            else
                node->setValue(slice(text, token));
            current->appendChild(node);
            break;
        }
        default:
            break;
        }
        // The breaks above leave only the switch; this one ends the loop on a tag error.
        if (status)
            break;
    }
    // The end of the text is a success only when each opened element was closed again; other codes
    // are returned as they are.
    if (status == kXMLEnd)
        status = current == &document ? kXMLStatusOK : kXMLStatusUnclosedElement;
    return status;
}

void writeNode(XMLNodeRecord& node, std::u16string& buffer)
{
    // A work list of nodes and the next child to write, as deep trees must not nest calls.
    std::vector<std::pair<XMLNodeRecord*, size_t>> open;
    writeStartOfNode(node, buffer);
    if (node.nodeType() == kXMLNodeElement)
        open.emplace_back(&node, 0);
    while (!open.empty()) {
        auto& [parent, next] = open.back();
        if (next == parent->children().size()) {
            if (parent->hasName() && parent->hasChildNodes())
                buffer += u"</" + parent->getName() + u'>';
            open.pop_back();
            continue;
        }
        // The index moves on before a child is added to the list, since emplace_back may move the
        // entries and leave parent and next dangling.
        XMLNodeRecord* child = parent->children()[next++].get();
        writeStartOfNode(*child, buffer);
        if (child->nodeType() == kXMLNodeElement)
            open.emplace_back(child, 0);
    }
}

void writeDocument(XMLDocRecord& document, std::u16string& buffer)
{
    // The declarations were kept as source text, so they are written back without escaping.
    buffer += document.xmlDecl();
    buffer += document.docTypeDecl();
    writeNode(document, buffer);
}

} // namespace legacy
