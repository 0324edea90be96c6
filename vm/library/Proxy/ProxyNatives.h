#pragma once

// Proxy: a script class whose subclasses take over the object protocol. Every property read,
// write, delete and test, every call through a property, the descendants operator and for-in
// on an instance become calls of nine methods in the proxy namespace, entered at the disp id
// of their binding in the instance's own dispatch table, so that the subclass's overrides run.
// The class object resolves the nine bindings once.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/core/Traits.h"

#include <cstdint>

namespace pondrak {

class Multiname;
class Toplevel;
class VTable;

// The names a proxy hands to its methods for multinames: QName objects, and the test of an
// attribute name. The E4X classes provide them; until a provider is installed a multiname is
// handed over as its local name (a String) and no name is an attribute name.
class ProxyNameProvider {
public:
    virtual Atom qnameOf(Toplevel* toplevel, const Multiname& name) = 0;
    virtual bool isAttributeName(Atom name) = 0;

protected:
    ~ProxyNameProvider() = default;
};
void setProxyNameProvider(ProxyNameProvider* provider);

class ProxyClass : public ClassClosure {
public:
    // The proxy methods, in the order of the class object's binding words.
    enum Method : uint8_t {
        GetProperty,
        SetProperty,
        HasProperty,
        DeleteProperty,
        CallProperty,
        GetDescendants,
        NextNameIndex,
        NextName,
        NextValue,
    };
    static constexpr int kMethodCount = 9;
    static constexpr const char* kNamespaceURI = "http://glimt.org/2006/glimtscript/glimt/proxy";

    ProxyClass(VTable* cvtable, CreateInstanceProc createInstanceProc);
    static ClassClosure* createClassClosure(VTable* cvtable);
    Binding binding(Method method) const { return m_bindings[method]; }
    // The binding of the name in the proxy namespace of the type; none when absent.
    static Binding findProxyBinding(Traits* traits, const char* name);

private:
    Binding m_bindings[kMethodCount];
};

class ProxyObject : public PlainObject {
public:
    ProxyObject(Traits* traits, ScriptObject* prototype, Toplevel* toplevel);

    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname& name) override;
    void setMultinameProperty(const Multiname& name, Atom value) override;
    bool deleteMultinameProperty(const Multiname& name) override;
    bool hasMultinameProperty(const Multiname& name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    Atom callProperty(const Multiname& name, int32_t argc, Atom* argv) override;
    Atom getDescendants(const Multiname& name) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

    bool isAttribute(Atom name);
    // The toplevel whose class made the proxy: the world its methods run in.
    Toplevel* toplevel() const { return m_toplevel; }

protected:
    // The name a multiname is handed to the proxy methods as.
    Atom nameOf(const Multiname& name);

private:
    // Enters the method with argv[1..argc] as its arguments; argv[0] receives this object.
    Atom invoke(ProxyClass::Method method, int32_t argc, Atom* argv);
    Atom one(ProxyClass::Method method, Atom argument);
    Atom two(ProxyClass::Method method, Atom first, Atom second);
    Atom indexName(uint32_t index);

    Toplevel* m_toplevel;
};

} // namespace pondrak
