/*
 * Makes qualified-name objects from script values and gives them back as URI, local name and text.
 * Calls and constructions are sorted by argument count; unless the one argument is already a
 * QName, they end in fromValue or fromNamespace, which fill a Multiname that newQName stores in a
 * new object. Absence carries meaning along the way: a null name stands for any name and a null
 * namespace for any namespace, and the accessors turn these back into "*" and a null URI.
 */
#include "vm/library/XML/QNameNatives.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/NativeClassFactory.h"
#include "vm/library/XML/internal/E4XSupport.h"

namespace pondrak {

QNameValue* asQName(Atom value)
{
    return static_cast<QNameValue*>(AvmCore::atomToQName(value));
}

ClassClosure* QNameClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<QNameClass>(cvtable);
}

namespace {

// The object is built in place in memory from the collector, sized for QNameValue so that m_name
// fits. The constructor does not set the prototype link, so it is set here.
QNameValue* newQName(QNameClass* cls, const Multiname& name)
{
    Traits* traits = instanceTraitsOfClassTable(cls->vtable());
    void* memory = ScriptObject::allocInstance(cls->toplevel()->core()->gc(), traits, sizeof(QNameValue));
    auto* made = new (memory) QNameValue(traits, name);
    made->setDelegate(cls->prototypePtr());
    return made;
}

bool isAsterisk(const String* text)
{
    // The length is tested first, so an empty string never reaches charAt.
    return text->length() == 1 && text->charAt(0) == '*';
}

} // namespace

QNameValue* QNameClass::fromMultiname(const Multiname& name)
{
    return newQName(this, name);
}

QNameValue* QNameClass::fromNamespace(Namespace* ns, Atom name, bool attribute)
{
    AvmCore* avm = core();
    String* localName;
    // Just the local name of a QName is used; its own namespace gives way to ns, so a::b with
    // namespace c becomes c::b.
    if (QNameValue* qname = asQName(name))
        localName = qname->name().name();
    else if (name == undefinedAtom)
        localName = avm->emptyString();
    else
        localName = avm->internString(avm->atomToString(name));
    Multiname made;
    // A QName that stands for any name has already given null here, hence the null test before the
    // text is read.
    if (localName && isAsterisk(localName))
        localName = nullptr;
    made.setName(localName);
    if (ns) {
        made.setNamespace(avm->internNamespace(ns));
        made.setFlags(made.flags() | 0x02);
    } else {
        made.setNamespace(nullptr);
    }
    made.setAttribute(attribute);
    return newQName(this, made);
}

QNameValue* QNameClass::fromValue(Atom value, bool attribute)
{
    AvmCore* avm = core();
    if (QNameValue* qname = asQName(value)) {
        Multiname copy = qname->name();
        // The flag can be added but not removed: an attribute name stays one even when attribute
        // is false.
        copy.setAttribute(attribute || copy.isAttribute());
        return newQName(this, copy);
    }
    String* text = value == undefinedAtom ? avm->emptyString() : avm->internString(avm->atomToString(value));
    Multiname made;
    // For "*" the default namespace is not looked up, so this path cannot raise the
    // missing-namespace error.
    if (isAsterisk(text)) {
        made.setNamespace(nullptr);
    } else {
        made.setName(text);
        Namespace* defaultNs = avm->findDefaultXmlNamespace();
        if (!defaultNs)
            toplevel()->throwTypeError(kNoDefaultNamespaceError);
        made.setNamespace(defaultNs);
    }
    made.setAttribute(attribute);
    return newQName(this, made);
}

Atom QNameClass::call(int32_t argc, Atom* argv)
{
    // argc leaves out argv[0], so the first argument is argv[1].
    if (argc == 1 && asQName(argv[1]))
        return argv[1];
    return construct(argc, argv);
}

Atom QNameClass::construct(int32_t argc, Atom* argv)
{
    // With no argument the local name is the empty string, not the text "undefined".
    if (argc == 0)
        return fromValue(undefinedAtom, false)->toAtom();
    if (argc == 1) {
        if (asQName(argv[1]))
            return argv[1];
        return fromValue(argv[1], false)->toAtom();
    }
    Atom nsValue = argv[1];
    Atom name = argv[2];
    // An undefined namespace acts as if it had not been given, so the default one applies; null
    // instead leaves ns null, which means any namespace.
    if (nsValue == undefinedAtom)
        return fromValue(name, false)->toAtom();
    Namespace* ns = nullptr;
    if (nsValue != nullObjectAtom)
        ns = e4x::namespaceOf(core(), nsValue);
    return fromNamespace(ns, name, false)->toAtom();
}

QNameValue::QNameValue(Traits* traits, const Multiname& name)
    : QNameObject(traits)
{
    // The name is stored through the collector with this object as its owner; the destructor
    // clears the same slot.
    Multiname::storeInto(grumel::collectorOf(this), this, &m_name, name);
}

QNameValue::~QNameValue()
{
    Multiname::clearSlot(&m_name);
}

bool QNameValue::gcTrace(grumel::GC* gc, size_t cursor)
{
    e4x::traceMultiname(gc, m_name);
    return QNameObject::gcTrace(gc, cursor);
}

String* QNameValue::uri() const
{
    // A set of two or more namespaces has no single URI and answers the empty string; null is kept
    // for any namespace, which toString shows as "*::".
    if (m_name.isNamespaceSet())
        return m_name.namespaceCount() >= 2 ? core()->emptyString() : m_name.namespaceAt(0)->uri();
    Namespace* ns = m_name.singleNamespace();
    return ns ? ns->uri() : nullptr;
}

String* QNameValue::localName() const
{
    return m_name.name() ? m_name.name() : core()->internStringLatin1("*");
}

Atom QNameValue::defaultValue()
{
    return toString()->toAtom();
}

// "uri::localName", the local name alone for the empty URI, "*::" before the name for any
// namespace.
String* QNameValue::toString()
{
    AvmCore* avm = core();
    String* text = uri();
    String* prefix;
    if (!text)
        prefix = avm->internStringLatin1("*::");
    else if (text->isEmpty())
        prefix = avm->emptyString();
    else
        prefix = String::concatStrings(text, avm->internStringLatin1("::"));
    String* name = String::concatStrings(prefix, localName());
    return m_name.isAttribute() ? String::concatStrings(avm->cachedChar('@'), name) : name;
}

// Enumeration: "uri", then "localName".

Atom QNameValue::nextName(int32_t index)
{
    if (index == 1)
        return core()->internStringLatin1("uri")->toAtom();
    if (index == 2)
        return core()->internStringLatin1("localName")->toAtom();
    return nullObjectAtom;
}

Atom QNameValue::nextValue(int32_t index)
{
    if (index == 1)
        return get_uri();
    if (index == 2)
        return localName()->toAtom();
    return nullObjectAtom;
}

// Enumeration starts from 0 and runs 0, 1, 2, then 0 again, which ends it. The indexes 1 and 2
// must match those in nextName and nextValue.
int32_t QNameValue::nextNameIndex(int32_t index)
{
    return index < 2 ? index + 1 : 0;
}

} // namespace pondrak
