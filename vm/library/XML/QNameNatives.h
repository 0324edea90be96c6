#pragma once

// The native half of QName: a qualified name (a local name, or any name, in a namespace, or
// any namespace) as a value, and its class object, which makes them from script values.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptObject.h"

#include <cstdint>

namespace pondrak {

class Namespace;
class QNameValue;
class VTable;

class QNameClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);

    // QName(q) is q itself; otherwise as new QName(...).
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // A copy of the name (XML.name()).
    QNameValue* fromMultiname(const Multiname& name);
    // The name in the namespace (null: any namespace); the local name is the local name of a
    // QName value, "" for undefined, else the value's text; "*" is any name.
    QNameValue* fromNamespace(Namespace* ns, Atom name, bool attribute);
    // A QName value copied; else the value's text in the default XML namespace, or any name in
    // any namespace for "*".
    QNameValue* fromValue(Atom value, bool attribute);
};

class QNameValue final : public QNameObject {
public:
    QNameValue(Traits* traits, const Multiname& name);
    ~QNameValue() override;

    String* uri() const override;
    String* localName() const override;
    const Multiname& name() const { return m_name; }

    Atom defaultValue() override;
    String* toString() override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    bool gcTrace(grumel::GC* gc, size_t cursor) override;

private:
    Multiname m_name;
};

// The QName of an atom, null for other values.
QNameValue* asQName(Atom value);

} // namespace pondrak
