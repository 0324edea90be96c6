/*
 * Turns texts and multinames into the names that XML lookups use. Both conversions share one
 * helper that reads a leading "@" as the attribute mark and "*" as any name. The multiname form
 * first settles which namespaces to search, adding the default XML namespace where it is not yet
 * among them.
 */
#include "vm/core/E4XNames.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"

namespace pondrak {

namespace {

bool isAsterisk(const String* text)
{
    return text && text->length() == 1 && text->charAt(0) == '*';
}

bool startsWithAt(const String* text)
{
    return text && text->length() > 0 && text->charAt(0) == '@';
}

// Sets the local name of out from text: "*" is any name, and unless the name is already an
// attribute a leading "@" makes it one.
void setE4XLocalName(AvmCore* core, String* text, bool alreadyAttribute, Multiname& out)
{
    // The mark is taken off before the "*" test, so "@*" ends as an attribute with a null name,
    // which stands for any attribute. When the name was an attribute beforehand, "@x" keeps its
    // "@".
    if (!alreadyAttribute && startsWithAt(text)) {
        out.setAttribute(true);
        text = core->internSubstring(text, 1, text->length());
    }
    out.setName(isAsterisk(text) ? nullptr : text);
}

bool containsNamespace(const Multiname& m, const Namespace* wanted)
{
    for (int32_t i = 0; i < m.namespaceCount(); i++) {
        const Namespace* ns = m.namespaceAt(i);
        if (ns && ns->uriWord() == wanted->uriWord() && ns->apiVersion() == wanted->apiVersion())
            return true;
    }
    return false;
}

} // namespace

void xmlNameFromText(AvmCore* core, String* text, Multiname& out)
{
    out = Multiname(core->findPublicNamespace(), nullptr);
    setE4XLocalName(core, core->internString(text), false, out);
}

int32_t toE4XMultiname(AvmCore* core, const Multiname& m, Multiname& out)
{
    // out is reset before m is read, so the two must be different objects.
    out = Multiname();
    out.setAttribute(m.isAttribute());
    if (m.isQualified() || m.isAnyNamespace()) {
        out.setNamespace(m.isQualified() ? m.singleNamespace() : nullptr);
    } else {
        Namespace* defaultNamespace = core->findDefaultXmlNamespace();
        if (!defaultNamespace)
            return kNoDefaultNamespaceError;
        if (containsNamespace(m, defaultNamespace)) {
            if (m.namespaceCount() < 2)
                out.setNamespace(m.namespaceAt(0));
            else
                out.setNamespaceSet(m.namespaceSet());
        } else {
            int32_t count = m.namespaceCount();
            // Namespaces A and B with default D give a new set of three, D last; the set of m
            // stays as it is.
            NamespaceSet* set = NamespaceSet::create(core->gc(), count + 1);
            for (int32_t i = 0; i < count; i++)
                set->setNsAt(i, m.namespaceAt(i));
            set->setNsAt(count, defaultNamespace);
            out.setNamespaceSet(set);
        }
    }
    if (m.name())
        setE4XLocalName(core, m.name(), m.isAttribute(), out);
    return 0;
}

} // namespace pondrak
