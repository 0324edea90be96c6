/*
 * Implements namespaces and the sets that group them as collected objects. A namespace packs its
 * URI pointer and its kind into one word, so a single comparison covers both, and keeps its prefix
 * as an atom that may or may not be a string. Constructor and destructor pair the counted stores
 * of these two words with their release. A set is one allocation with its entries at the end,
 * created zeroed and then filled entry by entry.
 */
#include "vm/core/Namespace.h"

#include "gc/AllocationSampler.h"
#include "gc/GC.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"

namespace pondrak {

namespace {

constexpr int kNamespaceFlags = grumel::AllocZeroed | grumel::AllocPointers | grumel::AllocFinalized
    | grumel::AllocRefCounted | grumel::AllocExactTrace;

} // namespace

Namespace::Namespace(grumel::GC* gc, Atom prefix, String* uri, Kind kind, int32_t apiVersion)
    : m_apiVersion(apiVersion)
{
    grumel::sampleAllocationInfo(this, grumel::kNamespaceTypeWord);
    // The prefix is a string atom or a value below 8, so the counted store suits both.
    grumel::GC::writeBarrierRC(gc, this, &m_prefix, prefix);
    // The kind sits in the low bits of the URI pointer, so it must fit in the bits that alignment
    // leaves free.
    grumel::GC::writeBarrierRC(gc, this, &m_uriAndKind, reinterpret_cast<uintptr_t>(uri) | kind);
}

Namespace::~Namespace()
{
    grumel::GC::clearRCSlot(&m_prefix);
    grumel::GC::clearRCSlot(&m_uriAndKind);
}

Namespace* Namespace::create(grumel::GC* gc, Atom prefix, String* uri, Kind kind, int32_t apiVersion)
{
    return new (gc, kNamespaceFlags) Namespace(gc, prefix, uri, kind, apiVersion);
}

bool Namespace::gcTrace(grumel::GC* gc, size_t cursor)
{
    // Everything is marked in the first step; returning false says that no further step is needed.
    if (cursor != 0)
        return false;
    if (atomKind(m_prefix) == kStringType)
        gc->markAtom(m_prefix);
    gc->markPointer(uri());
    return false;
}

bool Namespace::isPublic() const
{
    // The Public kind alone is not enough: a namespace of that kind with a non-empty URI is
    // printed by its URI.
    return kind() == Public && uri() && uri()->isEmpty();
}

bool Namespace::hasPrefix() const
{
    // An atom below 4 has no pointer bits, so it must be ruled out before the string is read.
    if (atomKind(m_prefix) != kStringType || m_prefix < 4)
        return false;
    const String* prefix = static_cast<const String*>(atomPointer(m_prefix));
    return prefix->isInterned() && prefix->length() > 0;
}

bool Namespace::equals(const Namespace* a, const Namespace* b)
{
    if (a == b)
        return true;
    // A namespace whose prefix word is below 4 equals only itself. For the others the prefix text
    // is ignored, and the URI is compared by pointer, not by content.
    if (!a || !b || a->m_prefix < 4 || b->m_prefix < 4)
        return false;
    return a->m_uriAndKind == b->m_uriAndKind && a->m_apiVersion == b->m_apiVersion;
}

void Namespace::print(PrintWriter& writer) const
{
    writer.writeString(uri());
}

Atom Namespace::enumerationName(int32_t index, String* uriName, String* prefixName) const
{
    // Indexes start at 1: the URI comes first, then the prefix, in step with enumerationValue.
    if (index == 1)
        return uriName->toAtom();
    if (index == 2)
        return prefixName->toAtom();
    return nullStringAtom;
}

Atom Namespace::enumerationValue(int32_t index) const
{
    if (index == 1)
        return uri()->toAtom();
    if (index == 2)
        return m_prefix;
    return undefinedAtom;
}

size_t Namespace::deepSize() const
{
    size_t size = bytesUsed();
    // Strings are counted in full even if other objects share them.
    if (atomKind(m_prefix) == kStringType && m_prefix >= 4)
        size += static_cast<const String*>(atomPointer(m_prefix))->bytesUsed();
    if (uri())
        size += uri()->bytesUsed();
    return size;
}

NamespaceSet* NamespaceSet::create(grumel::GC* gc, int32_t count)
{
    // The type itself includes one entry, so an empty set also gets one; with 0, the subtraction
    // below would wrap to a huge size.
    size_t entries = size_t(count > 1 ? count : 1);
    void* memory = gc->allocExtra(
        sizeof(NamespaceSet), (entries - 1) * sizeof(Namespace*), grumel::AllocZeroed | grumel::AllocPointers);
    return new (memory) NamespaceSet(count);
}

NamespaceSet* NamespaceSet::createSingle(grumel::GC* gc, Namespace* ns)
{
    NamespaceSet* set = create(gc, 1);
    set->setNsAt(0, ns);
    return set;
}

void NamespaceSet::setNsAt(int32_t index, Namespace* ns)
{
    grumel::GC::writeBarrierRCSlot(&m_namespaces[index], reinterpret_cast<uintptr_t>(ns));
    // Bit 0 records that a public namespace was stored, so the set need not be searched for one.
    if (ns && ns->isPublic())
        m_countAndPublic |= 1;
}

void NamespaceSet::print(PrintWriter& writer) const
{
    writer.writeChar('{');
    for (int32_t i = 0; i < count(); i++) {
        if (i)
            writer.writeChar(',');
        // Entries are used without a null test, so all of them must be filled before printing.
        Namespace* ns = nsAt(i);
        if (ns->isPublic())
            writer.writeCString("public");
        else
            writer.writeString(ns->uri());
    }
    writer.writeChar('}');
}

// The prefix: a string, or undefined for a namespace whose prefix is not known.
Atom Namespace::get_prefix()
{
    return prefix();
}

String* Namespace::get_uri()
{
    return uri();
}

} // namespace pondrak
