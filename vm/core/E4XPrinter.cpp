/*
 * Turns an E4X node tree into XML text, or into a plain string when the node's content is simple.
 * A Printer appends to one UTF-16 buffer while print and printElement call each other down the
 * tree. The namespace list handed along holds the declarations visible at the current tag:
 * printElement appends to it, writes the appended tail as xmlns attributes and gives its children
 * a filtered copy. A walk that must stop returns false through each level, and printE4XNode then
 * drops the partial text and sets the error.
 */
#include "vm/core/E4XPrinter.h"

#include "vm/core/AvmCore.h"
#include "vm/core/E4XNode.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/XMLText.h"

#include <string>

namespace pondrak {

namespace {

String* prefixString(const Namespace* ns)
{
    Atom prefix = ns->prefix();
    // A string atom below 8 carries no pointer, so it counts as having no prefix, just like an
    // atom of another kind.
    if (atomKind(prefix) != kStringType || prefix < 8)
        return nullptr;
    return static_cast<String*>(atomPointer(prefix));
}

bool samePrinterPrefix(const Namespace* a, const Namespace* b)
{
    String* pa = prefixString(a);
    String* pb = prefixString(b);
    // Two missing prefixes match, but a missing prefix does not match the empty string, which is a
    // real prefix here.
    if (!pa || !pb)
        return !pa && !pb;
    return pa->equals(pb);
}

bool samePrinterURI(const Namespace* a, const Namespace* b)
{
    return String::equalsNullSafe(a->uri(), b->uri());
}

class Printer {
public:
    Printer(AvmCore* core, const E4XSettings& settings)
        : m_core(core)
        , m_settings(settings)
        , m_pretty(settings.prettyPrinting && settings.prettyIndent >= 0)
    {
    }

    bool print(const E4XNode* node, RCList<Namespace>& ancestors, int32_t level, bool withChildren);
    String* result() { return m_core->newStringUTF16(m_out.data(), int32_t(m_out.size())); }

private:
    void append(const String* text)
    {
        if (!text)
            return;
        for (int32_t i = 0, n = text->length(); i < n; i++)
            m_out.push_back(char16_t(text->charAt(i)));
    }
    void appendLatin1(const char* text)
    {
        // Going through uint8_t keeps a byte above 0x7F from being sign-extended where char is
        // signed.
        while (*text)
            m_out.push_back(char16_t(uint8_t(*text++)));
    }
    void indent(int32_t level)
    {
        if (m_pretty && level > 0)
            m_out.append(size_t(level), u' ');
    }
    // The namespace to print a name in: the nearest declaration of its URI, or one with
    // a prefix made up for it and added to the list.
    // An attribute never takes the empty prefix: an unprefixed attribute is in no
    // namespace, so the printed text would not parse back to the same name.
    Namespace* namespaceFor(const Namespace* ns, RCList<Namespace>& ancestors, bool attribute);
    String* choosePrefix(const RCList<Namespace>& ancestors, bool allowEmpty);
    void writeQualified(const Namespace* ns, const String* local)
    {
        String* prefix = ns ? prefixString(ns) : nullptr;
        if (prefix && !prefix->isEmpty()) {
            append(prefix);
            m_out.push_back(u':');
        }
        append(local);
    }
    bool printElement(const E4XNode* node, RCList<Namespace>& ancestors, int32_t level, bool withChildren);

    AvmCore* m_core;
    // Held by reference: the settings must outlive the printer.
    const E4XSettings& m_settings;
    bool m_pretty;
    std::u16string m_out;
};

// Returns a prefix that no listed namespace uses, so that declaring it cannot hide a binding the
// printed names rely on. Linear in the list for each candidate tried.
String* Printer::choosePrefix(const RCList<Namespace>& ancestors, bool allowEmpty)
{
    auto used = [&](const String* candidate) {
        for (uint32_t i = 0; i < ancestors.length(); i++) {
            String* prefix = prefixString(ancestors.get(i));
            if (prefix && prefix->equals(candidate))
                return true;
        }
        return false;
    };
    String* empty = m_core->emptyString();
    if (allowEmpty && !used(empty))
        return empty;
    char name[16] = { 'a', 'a', 'a', 0 };
    // Counts in base 26 with the last letter fastest: 0 gives "aaa", 26 gives "aba" and 703 gives
    // "bbb" (703 / 676 = 1, 27 % 26 = 1, 703 % 26 = 1).
    for (int32_t i = 0; i < 26 * 26 * 26; i++) {
        name[0] = char('a' + i / 676);
        name[1] = char('a' + (i / 26) % 26);
        name[2] = char('a' + i % 26);
        String* candidate = m_core->internStringLatin1(name, 3);
        if (!used(candidate))
            return candidate;
    }
    // Every three-letter prefix is taken: go on with longer ones, which always ends
    // because the list is finite.
    for (uint32_t i = 0;; i++) {
        // Four letters, at most ten digits and the terminator take 15 of the 16 bytes.
        int32_t length = std::snprintf(name, sizeof(name), "aaaa%u", i);
        String* candidate = m_core->internStringLatin1(name, length);
        if (!used(candidate))
            return candidate;
    }
}

// Matches by URI alone, so the result may carry another prefix than ns does. A null ns stands for
// the empty URI. When nothing matches, the list may grow, and printElement relies on this to learn
// what it has to declare.
Namespace* Printer::namespaceFor(const Namespace* ns, RCList<Namespace>& ancestors, bool attribute)
{
    String* uri = ns ? ns->uri() : m_core->emptyString();
    for (uint32_t i = 0; i < ancestors.length(); i++) {
        Namespace* candidate = ancestors.get(i);
        if (String::equalsNullSafe(candidate->uri(), uri))
            return candidate;
    }
    Namespace* found = m_core->newNamespaceFromAtom(uri->toAtom(), Namespace::Public);
    // A namespace that already comes with a prefix is returned without being listed, so no xmlns
    // attribute is written for it.
    if (found->prefix() != undefinedAtom)
        return found;
    // The XML namespace may only be bound to its own prefix.
    String* prefix = found->uri()->equalsLatin1(kXMLNamespaceURI) ? m_core->internConstantStringLatin1("xml")
                                                                  : choosePrefix(ancestors, !attribute);
    // Same URI, kind and API version, now with the prefix. Listing it lets later lookups of this
    // URI reuse the prefix instead of making up another.
    Namespace* chosen
        = Namespace::create(m_core->gc(), prefix->toAtom(), found->uri(), found->kind(), found->apiVersion());
    ancestors.add(chosen);
    return chosen;
}

// Writes one node at the given indentation; elements go on to printElement, which calls back here
// for each child. False means the walk was cut short and the buffer holds incomplete text. An
// attribute printed on its own gives just its escaped value, without the name.
bool Printer::print(const E4XNode* node, RCList<Namespace>& ancestors, int32_t level, bool withChildren)
{
    // Deep trees print in time quadratic in their depth (each line is indented): the script
    // time limit stops the walk too, and the caller delivers it once the walk has unwound.
    if (!e4xStackHasRoom(m_core) || m_core->isInterruptDue())
        return false;
    indent(level);
    switch (node->kind()) {
    case kE4XText:
        append(escapeElementValue(m_core, node->getValue(), m_pretty));
        return true;
    case kE4XCData:
        appendLatin1("<![CDATA[");
        append(node->getValue());
        appendLatin1("]]>");
        return true;
    case kE4XAttribute:
        append(escapeAttributeText(m_core, node->getValue()));
        return true;
    case kE4XComment:
        appendLatin1("<!--");
        append(node->getValue());
        appendLatin1("-->");
        return true;
    case kE4XProcessingInstruction:
        appendLatin1("<?");
        if (String* target = node->localName()) {
            append(target);
            m_out.push_back(u' ');
        }
        append(node->getValue());
        appendLatin1("?>");
        return true;
    default:
        return printElement(node, ancestors, level, withChildren);
    }
}

bool Printer::printElement(const E4XNode* node, RCList<Namespace>& ancestors, int32_t level, bool withChildren)
{
    grumel::GC* gc = m_core->gc();
    // Entries before this index come from enclosing elements; those from it on are declared by
    // this element's tag.
    uint32_t declaredFrom = ancestors.length();
    {
        RCList<Namespace> inScope(gc, 8);
        node->collectInScopeNamespaces(inScope);
        for (uint32_t i = 0; i < inScope.length(); i++) {
            Namespace* ns = inScope.get(i);
            bool present = false;
            // Both URI and prefix must match, so a known URI under a new prefix is declared again.
            // The loop reads the growing list, which also drops duplicates within inScope.
            for (uint32_t j = 0; j < ancestors.length() && !present; j++)
                present = samePrinterURI(ancestors.get(j), ns) && samePrinterPrefix(ancestors.get(j), ns);
            if (!present)
                ancestors.add(ns);
        }
    }
    Namespace* publicNs = m_core->publicNamespace();
    Namespace* elementNs = namespaceFor(node->nameNamespace(publicNs), ancestors, false);
    uint32_t attributes = node->attributeCount();
    for (uint32_t i = 0; i < attributes; i++) {
        E4XNode* attribute = node->attributeAt(i);
        // The result is unused: the call is made for the entry it may add, which the writing loop
        // below then finds by URI.
        if (attribute->localName())
            namespaceFor(attribute->nameNamespace(publicNs), ancestors, true);
    }

    m_out.push_back(u'<');
    writeQualified(elementNs, node->localName());
    for (uint32_t i = 0; i < attributes; i++) {
        E4XNode* attribute = node->attributeAt(i);
        if (!attribute->localName())
            continue;
        m_out.push_back(u' ');
        Namespace* ns = namespaceFor(attribute->nameNamespace(publicNs), ancestors, true);
        // Without a namespace writeQualified leaves out the prefix and colon and writes the bare
        // local name.
        writeQualified(ns->hasPrefix() ? ns : nullptr, attribute->localName());
        appendLatin1("=\"");
        append(escapeAttributeText(m_core, attribute->getValue()));
        m_out.push_back(u'"');
    }
    for (uint32_t i = declaredFrom; i < ancestors.length(); i++) {
        Namespace* ns = ancestors.get(i);
        if (ns->uri()->isEmpty())
            continue;
        appendLatin1(" xmlns");
        String* prefix = prefixString(ns);
        if (prefix && !prefix->isEmpty()) {
            m_out.push_back(u':');
            append(prefix);
        }
        // Escaped like an attribute value, so that a URI holding a quotation mark or an
        // ampersand still prints as text that parses back to the same namespace.
        appendLatin1("=\"");
        append(escapeAttributeText(m_core, ns->uri()));
        m_out.push_back(u'"');
    }

    uint32_t count = node->childCount();
    // A childless element closes itself here, even when withChildren is false.
    if (!count) {
        appendLatin1("/>");
        return true;
    }
    m_out.push_back(u'>');
    if (!withChildren)
        return true;

    const E4XNode* first = node->childAt(0);
    // A lone text or CDATA child stays on the line of its tags, as in <a>x</a>, since added line
    // breaks would become part of its content. Several children, or a single one of another kind,
    // get a line each.
    bool laidOut = count > 1 || (first && !(first->kind() & (kE4XText | kE4XCData)));
    // Level 2 with an indent of 2 puts the children at 4. Zero for a lone text makes print add no
    // spaces before it.
    int32_t childLevel = laidOut && m_settings.prettyPrinting ? level + m_settings.prettyIndent : 0;

    RCList<Namespace> forChildren(gc, ancestors.length() + 1);
    for (uint32_t i = 0; i < declaredFrom; i++) {
        Namespace* ns = ancestors.get(i);
        bool redeclared = false;
        // An inherited entry whose prefix this element binds anew is hidden from here down. Say
        // "p" meant A outside and means B here: a child in A must not be written with "p", so the
        // old entry is left out and the child gets its own declaration.
        for (uint32_t j = declaredFrom; j < ancestors.length() && !redeclared; j++)
            redeclared = samePrinterPrefix(ancestors.get(j), ns);
        if (!redeclared)
            forChildren.add(ns);
    }
    for (uint32_t i = declaredFrom; i < ancestors.length(); i++)
        forChildren.add(ancestors.get(i));
    uint32_t shared = forChildren.length();

    for (uint32_t i = 0; i < count; i++) {
        const E4XNode* child = node->childAt(i);
        if (!child)
            continue;
        // The break goes before the child and print adds the spaces. With an indent of 2, an
        // element a holding b and c gives <a>, then <b/> and <c/> each after two spaces, then </a>
        // on its own line.
        if (m_pretty && laidOut)
            m_out.push_back(u'\n');
        if (!print(child, forChildren, childLevel, true))
            return false;
        // Drops what the child declared: its tag does not enclose the next sibling, which must
        // declare those namespaces itself.
        forChildren.resize(shared);
    }
    if (m_pretty && laidOut) {
        m_out.push_back(u'\n');
        indent(level);
    }
    appendLatin1("</");
    writeQualified(elementNs, node->localName());
    m_out.push_back(u'>');
    return true;
}

} // namespace

String* printE4XNode(
    AvmCore* core, const E4XNode* node, const E4XSettings& settings, E4XError& error, bool withChildren)
{
    error = E4XError();
    Printer printer(core, settings);
    // The list starts empty, so the node prints as a root and its own tag declares the namespaces
    // in scope on it, even when it is taken from inside a larger tree.
    RCList<Namespace> ancestors(core->gc(), 128);
    if (!printer.print(node, ancestors, 0, withChildren)) {
        // Reached for a due interrupt as well as for a full stack.
        error.set(kStackOverflowError);
        return nullptr;
    }
    return printer.result();
}

String* e4xNodeToString(AvmCore* core, const E4XNode* node, const E4XSettings& settings, E4XError& error)
{
    error = E4XError();
    int32_t kind = node->kind();
    // The kinds are single bits, so one mask tests several. The value is returned raw, without the
    // escaping that print applies.
    if (kind & (kE4XAttribute | kE4XText | kE4XCData))
        return node->getValue();
    if (kind == kE4XElement && node->hasSimpleContent()) {
        String* text = core->emptyString();
        for (uint32_t i = 0; i < node->childCount(); i++) {
            const E4XNode* child = node->childAt(i);
            if (!child || (child->kind() & (kE4XComment | kE4XProcessingInstruction)))
                continue;
            // The texts "a" and "b" with a comment between them give "ab".
            text = core->concatStrings(text, child->getValue());
        }
        return text;
    }
    return printE4XNode(core, node, settings, error);
}

} // namespace pondrak
