/*
 * Matches, prints and stores property references. One untyped pointer holds either a single
 * namespace or a namespace set, and a flag says which, so the setters change both together and the
 * readers test the flag before casting. Matching walks the namespaces by index and needs no
 * separate path for the two forms. Storing and clearing depend on the flag too, because a single
 * namespace is reference counted and a set is not.
 */
#include "vm/core/Multiname.h"

#include "gc/GC.h"
#include "vm/core/Namespace.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"

namespace pondrak {

void Multiname::setNamespace(Namespace* ns)
{
    m_flags &= ~NamespaceSetFlag;
    m_ns = ns;
}

void Multiname::setNamespaceSet(NamespaceSet* set)
{
    m_flags |= NamespaceSetFlag;
    m_ns = set;
}

int32_t Multiname::namespaceCount() const
{
    // A missing set counts as empty, while a single namespace counts as one even when it is null.
    if (isNamespaceSet())
        return m_ns ? namespaceSet()->count() : 0;
    return 1;
}

Namespace* Multiname::namespaceAt(int32_t index) const
{
    if (!isNamespaceSet())
        return static_cast<Namespace*>(m_ns);
    return m_ns ? namespaceSet()->nsAt(index) : nullptr;
}

// A null other passes only when this reference has no name and is either unqualified or in any
// namespace. Names are compared by pointer. A qualified reference without a name skips the name
// test, so its namespaces alone decide.
bool Multiname::matches(const Multiname* other) const
{
    if (other && (other->m_flags & Attribute) != (m_flags & Attribute))
        return false;
    if (isRuntimeName()) {
        if (!other || m_name != other->m_name)
            return false;
    } else if (!isQualified() && !m_name) {
        return true;
    } else if (m_name) {
        if (!other || m_name != other->m_name)
            return false;
    }
    if (isAnyNamespace())
        return true;
    if (!other)
        return false;
    // Only the first namespace of other is looked at, and API versions play no part.
    Namespace* wanted = other->namespaceAt(0);
    if (!wanted)
        return false;
    for (int32_t i = 0; i < namespaceCount(); i++) {
        Namespace* ns = namespaceAt(i);
        if (ns && ns->uriWord() == wanted->uriWord())
            return true;
    }
    return false;
}

void Multiname::format(PrintWriter& writer, Format mode) const
{
    const char* attribute = isAttribute() ? "@" : "";
    auto writeName = [&] {
        if (isRuntimeName())
            writer.writeCString("[]");
        else if (m_name)
            writer.writeString(m_name);
        else
            writer.writeChar('*');
    };
    if (isAnyNamespace()) {
        writer.writeCString(attribute).writeCString("*::");
        writeName();
        return;
    }
    if (isRuntimeNamespace()) {
        writer.writeCString(attribute).writeCString("[]::");
        writeName();
        return;
    }
    if (isQualified() && !isNamespaceSet()) {
        // Cannot be null here: a null single namespace was printed as any namespace above.
        Namespace* ns = singleNamespace();
        if (!ns->isPublic())
            writer.writeString(ns->uri()).writeCString("::");
        writer.writeCString(attribute);
        writeName();
        return;
    }
    auto writeNamespaces = [&] {
        for (int32_t i = 0; i < namespaceCount(); i++) {
            if (i)
                writer.writeChar(',');
            Namespace* ns = namespaceAt(i);
            if (ns->isPublic())
                writer.writeCString("public");
            else
                writer.writeString(ns->uri());
        }
    };
    // Only references that get this far heed mode. Attribute x in the set of public and a.b prints
    // as "@{public,a.b}::x", "x" or "public,a.b".
    switch (mode) {
    case Format::Full:
        writer.writeCString(attribute).writeChar('{');
        writeNamespaces();
        writer.writeCString("}::");
        writeName();
        break;
    case Format::NameOnly:
        writeName();
        break;
    case Format::NamespacesOnly:
        writeNamespaces();
        break;
    }
}

void Multiname::storeInto(grumel::GC* gc, const void* container, Multiname* slot, const Multiname& source)
{
    grumel::GC::writeBarrierRC(gc, container, &slot->m_name, reinterpret_cast<uintptr_t>(source.m_name));
    bool oldSet = slot->isNamespaceSet();
    bool newSet = source.isNamespaceSet();
    // When the form changes, the old pointer is released in its own way first. Otherwise the store
    // below would treat a set as a counted namespace, or drop a namespace without giving up its
    // count.
    if (oldSet != newSet) {
        if (oldSet)
            slot->m_ns = nullptr;
        else
            grumel::GC::clearRCSlot(&slot->m_ns);
    }
    if (newSet)
        grumel::GC::writeBarrier(gc, container, &slot->m_ns, source.m_ns);
    else
        grumel::GC::writeBarrierRC(gc, container, &slot->m_ns, reinterpret_cast<uintptr_t>(source.m_ns));
    slot->m_flags = source.m_flags;
    slot->m_nextIndex = source.m_nextIndex;
}

void Multiname::storeIntoFound(Multiname* slot, const Multiname& source)
{
    grumel::GC* gc = grumel::collectorOf(slot);
    storeInto(gc, gc->findObjectStart(slot), slot, source);
}

void Multiname::clearSlot(Multiname* slot)
{
    grumel::GC::clearRCSlot(&slot->m_name);
    // The flag has to be read before m_flags is zeroed, since it tells whether m_ns holds a count.
    if (!slot->isNamespaceSet())
        grumel::GC::clearRCSlot(&slot->m_ns);
    slot->m_ns = nullptr;
    slot->m_flags = 0;
    slot->m_nextIndex = 0;
}

void printNamespaceQualifiedName(PrintWriter& writer, const Namespace* ns, const String* name)
{
    if (ns && !ns->isPublic() && ns->kind() == Namespace::Public)
        writer.writeString(ns->uri()).writeCString("::");
    writer.writeString(name);
}

} // namespace pondrak
