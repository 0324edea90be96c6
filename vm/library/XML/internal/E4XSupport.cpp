/*
 * Turns script keys and compiled names into the search names that E4X lookups use, and tests nodes
 * and index texts against the same rules. Each searchName overload fills a local Multiname through
 * its out-parameter counterpart and returns it. Keys and names that cannot be searched for raise a
 * TypeError on the toplevel. No state is kept between calls.
 */
#include "vm/library/XML/internal/E4XSupport.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/E4XNames.h"
#include "vm/core/E4XNode.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/XML/QNameNatives.h"

namespace pondrak::e4x {

void searchNameFromAtom(Toplevel* toplevel, Atom key, Multiname& out)
{
    AvmCore* core = toplevel->core();
    if (key == undefinedAtom || key == nullObjectAtom || key == nullStringAtom)
        toplevel->throwTypeError(kConvertUndefinedError);
    if (QNameValue* qname = asQName(key)) {
        out = qname->name();
        return;
    }
    String* text;
    if (atomKind(key) == kNamespaceType)
        text = static_cast<Namespace*>(atomPointer(key))->uri();
    else
        text = core->atomToString(key);
    xmlNameFromText(core, text, out);
}

void searchNameFromMultiname(Toplevel* toplevel, const Multiname& name, Multiname& out)
{
    // A nonzero result is an error number to raise; zero means that out has been filled.
    if (int32_t error = toE4XMultiname(toplevel->core(), name, out))
        toplevel->throwTypeError(error);
}

Multiname searchName(Toplevel* toplevel, Atom key)
{
    Multiname out;
    searchNameFromAtom(toplevel, key, out);
    return out;
}

Multiname searchName(Toplevel* toplevel, const Multiname& name)
{
    Multiname out;
    searchNameFromMultiname(toplevel, name, out);
    return out;
}

bool isArrayIndexText(const String* text, uint32_t& index)
{
    // The largest index, 4294967294, has ten digits, so longer texts are refused unread and the
    // 64-bit value below cannot overflow.
    if (!text || text->length() == 0 || text->length() > 10)
        return false;
    if (text->length() > 1 && text->charAt(0) == '0')
        return false;
    uint64_t value = 0;
    for (int32_t i = 0; i < text->length(); i++) {
        uint32_t c = text->charAt(i);
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    // 4294967295 also has ten digits but is no index. The caller's index is written only after
    // this last test, so a false result leaves it untouched.
    if (value >= 0xFFFFFFFFull)
        return false;
    index = uint32_t(value);
    return true;
}

bool isIndexName(const Multiname& name, uint32_t& index)
{
    // The any name has null text and so is never an index.
    return !name.isAttribute() && name.name() && isArrayIndexText(name.name(), index);
}

bool nodeMatches(const Multiname& search, const E4XNode* node, Namespace* publicNs)
{
    Multiname nodeName;
    // Only elements and attributes are named for a search; a processing instruction's
    // target is matched by its own method.
    bool named = (node->kind() == kE4XElement || node->kind() == kE4XAttribute) && node->getQName(nodeName, publicNs);
    return search.matches(named ? &nodeName : nullptr);
}

void traceMultiname(grumel::GC* gc, const Multiname& name)
{
    gc->markPointer(name.name());
    if (name.isNamespaceSet())
        gc->markPointer(name.namespaceSet());
    else
        gc->markPointer(name.singleNamespace());
}

Namespace* namespaceOf(AvmCore* core, Atom value)
{
    // An atom below 8 holds nothing but its kind bits, so a null namespace atom takes the
    // converting path instead of giving a null pointer.
    if (atomKind(value) == kNamespaceType && value >= 8)
        return static_cast<Namespace*>(atomPointer(value));
    return core->newNamespaceFromAtom(value, Namespace::Public);
}

} // namespace pondrak::e4x
