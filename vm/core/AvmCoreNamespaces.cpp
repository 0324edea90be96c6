/*
 * Creates Namespace objects and keeps one shared instance per URI word and API version in an
 * open-addressing hash table. internNamespace() and findNamespace() share probeNamespace(), which
 * leads to either the match or the free slot, and the table is rebuilt before it gets too full for
 * that search to end. The versioning functions pick the instance for a given API version. The
 * remaining functions walk the method frames outwards from m_currentMethodFrame to find the
 * version, code context, compatibility flags or default XML namespace that applies to the running
 * code.
 */
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"

#include <cstring>

// Namespaces of the core: making, interning and versioning them, and the API version,
// code context and default XML namespace of the running code.

namespace pondrak {

namespace {

// Bounds the table capacity. Doubling a capacity within this bound still fits in int32_t, so the
// range test in rebuildNamespaceTable() sees a true value and not an overflowed one.
constexpr int32_t kMaxNamespaceCount = 0x1FFFFFFF;

Namespace::Kind kindOf(uint32_t kind)
{
    return Namespace::Kind(kind & Namespace::kKindMask);
}

// Whether a string is an XML name: a letter or underscore, then letters, digits, ".",
// "-" and "_"; no colon.
bool isXMLName(const String* name)
{
    if (!name || name->isEmpty())
        return false;
    // Codes from 0xC0 upwards count as letters except 0xD7 and 0xF7, so names in other scripts
    // pass.
    auto isLetter = [](uint32_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    };
    if (!isLetter(name->charAt(0)))
        return false;
    for (int32_t i = 1; i < name->length(); i++) {
        uint32_t c = name->charAt(i);
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-' && c != 0xB7)
            return false;
    }
    return true;
}

} // namespace

Namespace* AvmCore::newNamespace(String* uri, uint32_t kind, int32_t apiVersionIndex)
{
    int32_t apiVersion = apiVersionForSeries(apiVersionIndex, m_apiVersionSeries);
    // An empty URI gets the empty prefix; any other starts with undefined, which means that no
    // prefix is known. The URI itself must not be null.
    Atom prefix = uri->isEmpty() ? emptyString()->toAtom() : undefinedAtom;
    return Namespace::create(gc(), prefix, uri, kindOf(kind), apiVersion);
}

Namespace* AvmCore::newNamespaceFromURI(String* uri, uint32_t kind)
{
    // Public namespaces get the newest API version and the other kinds 0. The comparison uses the
    // kind as passed in, before newNamespace() masks it.
    return newNamespace(uri, kind, kind == Namespace::Public ? kLatestApiVersion : 0);
}

Namespace* AvmCore::newNamespaceFromAtom(Atom atom, uint32_t kind)
{
    int32_t apiVersion = currentApiVersion();
    // A namespace atom is copied with its own prefix and kind, so the kind argument has no effect
    // in this case. Atoms below 8 hold no pointer above the tag bits.
    if (atomKind(atom) == kNamespaceType && atom >= 8) {
        auto* source = static_cast<Namespace*>(atomPointer(atom));
        return Namespace::create(gc(), source->prefix(), source->uri(), source->kind(), apiVersion);
    }
    // A QName without a URI falls through and is converted to a string like any other value.
    if (QNameObject* qname = atomToQName(atom)) {
        if (String* uri = qname->uri())
            return Namespace::create(gc(), undefinedAtom, uri, kindOf(kind), apiVersion);
    }
    String* uri = internString(atomToString(atom));
    Atom prefix = uri->isEmpty() ? emptyString()->toAtom() : undefinedAtom;
    return Namespace::create(gc(), prefix, uri, kindOf(kind), apiVersion);
}

// Returns null for a non-empty prefix with an empty URI, a pair that XML does not allow; callers
// must be ready for that.
Namespace* AvmCore::newNamespaceFromPrefixAndURI(Atom prefix, Atom uriAtom, uint32_t kind)
{
    int32_t apiVersion = currentApiVersion();
    String* uri = nullptr;
    if (QNameObject* qname = atomToQName(uriAtom))
        uri = qname->uri();
    if (!uri)
        uri = internString(atomToString(uriAtom));
    if (uri->isEmpty()) {
        if (prefix != undefinedAtom && !atomToString(prefix)->isEmpty())
            return nullptr;
        return Namespace::create(gc(), emptyString()->toAtom(), uri, kindOf(kind), apiVersion);
    }
    Atom storedPrefix = undefinedAtom;
    if (prefix != undefinedAtom) {
        String* text = atomToString(prefix);
        // A prefix that is no XML name is dropped without failing: "1a" starts with a digit, so
        // the namespace is created with an undefined prefix.
        if (text->isEmpty() || isXMLName(text))
            storedPrefix = internString(text)->toAtom();
    }
    return Namespace::create(gc(), storedPrefix, uri, kindOf(kind), apiVersion);
}

// Returns the slot holding the given key, or the empty slot where it belongs; the caller tells
// them apart by looking at the slot. The capacity must be a power of two for the mask to work, and
// at least one slot must be empty or an absent key would be searched for endlessly.
int32_t AvmCore::probeNamespace(uintptr_t uriWord, int32_t apiVersion, Namespace** slots, int32_t capacity) const
{
    int32_t mask = capacity - 1;
    int32_t i = int32_t((uriWord >> 3) & uintptr_t(mask) & 0x7FFFFFFF);
    int32_t step = 7;
    while (Namespace* ns = slots[i]) {
        if (ns->uriWord() == uriWord && ns->apiVersion() == apiVersion)
            return i;
        // The step grows by one per collision. With 16 slots and a start at 3, the search visits
        // 3, 10, 2 and 11.
        i = (i + step++) & mask;
    }
    return i;
}

void AvmCore::rebuildNamespaceTable(int32_t capacity)
{
    if (capacity < 0 || capacity > kMaxNamespaceCount)
        grumel::GCHeap::abortObjectTooLarge();
    size_t bytes = size_t(capacity) * sizeof(Namespace*);
    auto* slots = static_cast<Namespace**>(grumel::systemAlloc(bytes));
    std::memset(slots, 0, bytes);
    for (int32_t i = 0; i < m_namespaceCapacity; i++) {
        // Entries are probed again rather than copied, because their position depends on the
        // capacity. The references the old table held pass to the new one, so no count changes.
        if (Namespace* ns = m_namespaces[i])
            slots[probeNamespace(ns->uriWord(), ns->apiVersion(), slots, capacity)] = ns;
    }
    grumel::systemFree(m_namespaces);
    m_namespaces = slots;
    m_namespaceCapacity = capacity;
}

// Returns the shared instance for the key, which may differ from ns, so callers must go on with
// the result. A namespace whose prefix atom is below 4 is handed back without entering the table.
Namespace* AvmCore::internNamespace(Namespace* ns)
{
    if (ns->prefix() < 4)
        return ns;
    // Grows at four fifths full, and before probing, since a rebuild moves the slots. With 16
    // slots, 12 entries give 60 against 64 and stay; 13 give 65 and double the table.
    if (int64_t(m_namespaceCount) * 5 >= int64_t(m_namespaceCapacity) * 4)
        rebuildNamespaceTable(m_namespaceCapacity * 2);
    int32_t i = probeNamespace(ns->uriWord(), ns->apiVersion(), m_namespaces, m_namespaceCapacity);
    if (Namespace* found = m_namespaces[i])
        return found;
    // The table counts as an owner of its entries, so an interned namespace outlives the caller's
    // own reference.
    ns->incrementRef();
    m_namespaces[i] = ns;
    m_namespaceCount++;
    return ns;
}

Namespace* AvmCore::findNamespace(uintptr_t uriWord, int32_t apiVersion) const
{
    return m_namespaces[probeNamespace(uriWord, apiVersion, m_namespaces, m_namespaceCapacity)];
}

// Namespaces that are not public, or whose URI is not registered as versioned, come back
// unchanged. Otherwise the table is searched before a new object is created.
Namespace* AvmCore::getVersionedNamespace(Namespace* ns, int32_t apiVersionIndex)
{
    if (ns->kind() != Namespace::Public || !isVersionedURI(ns->uri()))
        return ns;
    int32_t apiVersion = apiVersionForSeries(apiVersionIndex, m_apiVersionSeries);
    if (Namespace* found = findNamespace(ns->uriWord(), apiVersion))
        return found;
    return internNamespace(newNamespace(ns->uri(), ns->kind(), apiVersionIndex));
}

bool AvmCore::isVersionedURI(String* uri) const
{
    return uri && m_versionedURIs.contains(uri->toAtom());
}

void AvmCore::addVersionedURIs(const char* const* uris)
{
    // The array ends with a null pointer. URIs are interned first because the set is keyed by
    // string atom, and repeated ones are skipped.
    for (; *uris; uris++) {
        String* uri = internStringUTF8(reinterpret_cast<const uint8_t*>(*uris), -1);
        if (!isVersionedURI(uri))
            m_versionedURIs.add(uri->toAtom(), trueAtom);
    }
}

// Takes a trailing version marker off the URI and reports its distance from kApiVersionMarkerFirst
// as the index, so the third marker gives 2. When it returns false, both arguments are as they
// were.
bool AvmCore::stripVersionMarker(String*& uri, int32_t& apiVersionIndex)
{
    if (!uri || uri->isEmpty())
        return false;
    uint32_t last = uri->charAt(uri->length() - 1);
    if (last < kApiVersionMarkerFirst || last > kApiVersionMarkerLast)
        return false;
    apiVersionIndex = int32_t(last - kApiVersionMarkerFirst);
    // A URI made of the marker alone becomes the empty string.
    uri = uri->length() == 1 ? emptyString() : internSubstring(uri, 0, uri->length() - 1);
    return true;
}

// The nearest frame that can answer decides. Builtin code is passed over, so a library function
// runs with the version of the script that called it, and the default applies when no frame
// answers.
int32_t AvmCore::currentApiVersion()
{
    for (MethodFrame* frame = m_currentMethodFrame; frame; frame = frame->next) {
        if (CodeContext* context = frame->codeContext())
            return context->apiVersion();
        MethodEnv* env = frame->env();
        if (!env)
            continue;
        PoolObject* pool = env->method()->pool();
        if (!pool->isBuiltin())
            return pool->apiVersion();
    }
    return getDefaultAPI();
}

Namespace* AvmCore::findPublicNamespace()
{
    int32_t version = currentApiVersion();
    // A version outside the table of public namespaces is replaced by the latest one, which keeps
    // the index for nsAt() in range.
    if (version < 0 || version >= kApiVersionCount)
        version = kLatestApiVersion;
    return m_publicNamespaces->nsAt(version);
}

bool AvmCore::isNamespaceVersionVisible(const Namespace* ns)
{
    // Code sees namespaces of its own version and older ones: at version 3, those with 0 to 3 are
    // visible.
    return currentApiVersion() >= ns->apiVersion();
}

CodeContext* AvmCore::currentCodeContext() const
{
    for (MethodFrame* frame = m_currentMethodFrame; frame; frame = frame->next) {
        if (CodeContext* context = frame->codeContext())
            return context;
        MethodEnv* env = frame->env();
        // The search ends at the first frame of non-builtin code, even if its environment has no
        // code context to offer.
        if (env && !env->method()->pool()->isBuiltin())
            return env->codeContext();
    }
    return nullptr;
}

CompatibilityFlags* AvmCore::currentCompatibilityFlagsObject() const
{
    CodeContext* context = currentCodeContext();
    CompatibilityFlags* flags = context ? context->compatibilityFlags() : nullptr;
    // Without flags from the running code the builtin ones apply. These may be null too, which
    // currentCompatibilityFlags() covers by computing the bits for the builtin version.
    return flags ? flags : m_builtinFlags;
}

uint32_t AvmCore::currentCompatibilityFlags() const
{
    CompatibilityFlags* flags = currentCompatibilityFlagsObject();
    return flags ? flags->bits() : CompatibilityFlags::bitsForVersion(CompatibilityFlags::kBuiltinVersion);
}

// With no method running this is the public namespace. Otherwise the nearest frame with its own
// setting or an environment answers; frames with neither are skipped, and null results if no other
// frame is left.
Namespace* AvmCore::findDefaultXmlNamespace()
{
    MethodFrame* frame = m_currentMethodFrame;
    if (!frame)
        return m_publicNamespace;
    for (; frame; frame = frame->next) {
        if (frame->hasDxns())
            return frame->dxns;
        MethodEnv* env = frame->env();
        if (!env)
            continue;
        return env->defaultXmlNamespace();
    }
    return nullptr;
}

void AvmCore::setDefaultXmlNamespace(MethodFrame* frame, String* uri)
{
    Namespace* ns = newNamespace(uri, Namespace::Public, currentApiVersion());
    // The frame lives on the machine stack, which the collector scans.
    frame->dxns = ns;
    // The bit shares a word with the environment or code context pointer, so it is set with an OR
    // that leaves the pointer intact.
    frame->envOrCodeContext |= MethodFrame::kDxnsBit;
}

void AvmCore::setDefaultXmlNamespaceLate(MethodFrame* frame, Atom uri)
{
    // For a URI known just at run time: it is converted to a string and interned before it is
    // stored.
    setDefaultXmlNamespace(frame, internString(atomToString(uri)));
}

} // namespace pondrak
