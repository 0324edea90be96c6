/*
 * Turns property access, calls, descendants and for-in on a proxy instance into calls of the
 * script methods that a subclass overrides. ProxyClass resolves the nine method bindings once,
 * when the class object is built. The overrides of ProxyObject convert their name or index to an
 * atom, place it after a receiver slot, and go through invoke, which finds the method in the
 * instance's own dispatch table. Multinames are converted by the one installed name provider,
 * which all proxies share, or by a plain fallback when there is none.
 */
#include "vm/library/Proxy/ProxyNatives.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/VTable.h"

#include <new>

namespace pondrak {

namespace {

// A borrowed pointer, never deleted here. Whoever installs a provider must keep it alive until
// another one, or null, takes its place.
ProxyNameProvider* s_nameProvider = nullptr;

// Passed to ClassClosure as the instance maker. The size must be that of ProxyObject, as the
// object is constructed in place in this memory, and the toplevel it keeps is the one of the class
// that makes it.
ScriptObject* createProxyObject(ClassClosure* cls)
{
    Traits* traits = cls->instanceTraits();
    void* memory = ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(ProxyObject));
    return new (memory) ProxyObject(traits, cls->prototypePtr(), cls->toplevel());
}

// The error each default method raises, by method.
constexpr int32_t kDefaultErrors[ProxyClass::kMethodCount] = { kProxyGetPropertyError, kProxySetPropertyError,
    kProxyHasPropertyError, kProxyDeletePropertyError, kProxyCallPropertyError, kProxyGetDescendantsError,
    kProxyNextNameIndexError, kProxyNextNameError, kProxyNextValueError };

// Indexed by ProxyClass::Method, like kDefaultErrors above, so both tables must follow the enum's
// order. HasProperty is 2, which selects "hasProperty" here and kProxyHasPropertyError there; a
// new method needs an entry at the same place in each.
constexpr const char* kMethodNames[ProxyClass::kMethodCount] = { "getProperty", "setProperty", "hasProperty",
    "deleteProperty", "callProperty", "getDescendants", "nextNameIndex", "nextName", "nextValue" };

// Argument arrays up to this many atoms live on the native stack.
constexpr int32_t kStackArguments = 500;

} // namespace

void setProxyNameProvider(ProxyNameProvider* provider)
{
    s_nameProvider = provider;
}

// Without instance traits each binding stays empty. Invoke then finds no Method binding and raises
// the default error instead of calling through a bad index.
ProxyClass::ProxyClass(VTable* cvtable, CreateInstanceProc createInstanceProc)
    : ClassClosure(cvtable, createInstanceProc)
{
    Traits* instances = instanceTraits();
    for (int i = 0; i < kMethodCount; ++i)
        m_bindings[i] = instances ? findProxyBinding(instances, kMethodNames[i]) : Binding {};
}

// The allocation has to be sized for ProxyClass, not ClassClosure, because the binding array lives
// inside the class object.
ClassClosure* ProxyClass::createClassClosure(VTable* cvtable)
{
    ClassClosure* made = new (allocClassObject(cvtable, sizeof(ProxyClass))) ProxyClass(cvtable, createProxyObject);
    made->createVanillaPrototype();
    return made;
}

// Compares both the local name and the namespace URI, so a public method that happens to be called
// getProperty is not taken for the proxy method.
Binding ProxyClass::findProxyBinding(Traits* traits, const char* name)
{
    for (const TraitRecord& record : traits->traits) {
        if (record.name.name == name && record.name.ns.uri == kNamespaceURI)
            return traits->findBinding(record.name);
    }
    return {};
}

ProxyObject::ProxyObject(Traits* traits, ScriptObject* prototype, Toplevel* toplevel)
    : PlainObject(traits, prototype)
    , m_toplevel(toplevel)
{
}

// The binding comes from Proxy itself but the table from this instance's traits. An override
// shares the disp id of the method it replaces, so the same index yields the subclass's method
// when there is one and the raising default otherwise.
Atom ProxyObject::invoke(ProxyClass::Method method, int32_t argc, Atom* argv)
{
    auto* proxyClass = static_cast<ProxyClass*>(m_toplevel->builtinClass(BuiltinClassId::Proxy));
    Binding binding = proxyClass->binding(method);
    VTable* vtable = m_toplevel->vtableOfTraits(traits());
    // Stays null when there is no dispatch table or the binding is not a method. The error raised
    // next is then the same one the script default would raise.
    MethodEnv* env = vtable && binding.kind() == BindingKind::Method ? vtable->methodEnv(binding.index()) : nullptr;
    if (!env)
        m_toplevel->throwErrorOfClass(BuiltinClassId::IllegalOperationError, kDefaultErrors[method]);
    argv[0] = toAtom();
    return m_toplevel->invokeMethodEnv(env, argc, argv);
}

// The array has one slot more than argc counts: argv[0] is the receiver and the argument sits at
// argv[1].
Atom ProxyObject::one(ProxyClass::Method method, Atom argument)
{
    Atom argv[2] = { toAtom(), argument };
    return invoke(method, 1, argv);
}

Atom ProxyObject::two(ProxyClass::Method method, Atom first, Atom second)
{
    Atom argv[3] = { toAtom(), first, second };
    return invoke(method, 2, argv);
}

// The fallback drops the namespace, and a multiname without a name becomes the empty string, so
// the proxy methods get a string atom in either case.
Atom ProxyObject::nameOf(const Multiname& name)
{
    if (s_nameProvider)
        return s_nameProvider->qnameOf(m_toplevel, name);
    return name.name() ? name.name()->toAtom() : m_toplevel->core()->emptyString()->toAtom();
}

// Numeric access reaches the proxy methods as text: index 3 is handed over as the string "3",
// never as a number.
Atom ProxyObject::indexName(uint32_t index)
{
    return m_toplevel->core()->internUint(index)->toAtom();
}

Atom ProxyObject::getAtomProperty(Atom name)
{
    return one(ProxyClass::GetProperty, name);
}

void ProxyObject::setAtomProperty(Atom name, Atom value)
{
    two(ProxyClass::SetProperty, name, value);
}

// Only falseAtom counts as false. Any other atom that comes back from the method reads as true,
// and the has tests below follow the same rule.
bool ProxyObject::deleteAtomProperty(Atom name)
{
    return one(ProxyClass::DeleteProperty, name) != falseAtom;
}

bool ProxyObject::hasAtomProperty(Atom name)
{
    return one(ProxyClass::HasProperty, name) != falseAtom;
}

Atom ProxyObject::getMultinameProperty(const Multiname& name)
{
    return one(ProxyClass::GetProperty, nameOf(name));
}

void ProxyObject::setMultinameProperty(const Multiname& name, Atom value)
{
    two(ProxyClass::SetProperty, nameOf(name), value);
}

bool ProxyObject::deleteMultinameProperty(const Multiname& name)
{
    return one(ProxyClass::DeleteProperty, nameOf(name)) != falseAtom;
}

bool ProxyObject::hasMultinameProperty(const Multiname& name)
{
    return one(ProxyClass::HasProperty, nameOf(name)) != falseAtom;
}

Atom ProxyObject::getUintProperty(uint32_t index)
{
    return one(ProxyClass::GetProperty, indexName(index));
}

void ProxyObject::setUintProperty(uint32_t index, Atom value)
{
    two(ProxyClass::SetProperty, indexName(index), value);
}

bool ProxyObject::delUintProperty(uint32_t index)
{
    return one(ProxyClass::DeleteProperty, indexName(index)) != falseAtom;
}

bool ProxyObject::hasUintProperty(uint32_t index)
{
    return one(ProxyClass::HasProperty, indexName(index)) != falseAtom;
}

// With argc 2, argv holds receiver, a, b, and the proxy method receives three arguments: name, a,
// b. The range test comes first so that argc + 2 below cannot overflow.
Atom ProxyObject::callProperty(const Multiname& name, int32_t argc, Atom* argv)
{
    // The caller's receiver slot is dropped: receiver, name, then the call's arguments.
    if (argc < 0 || argc > INT32_MAX - 2)
        m_toplevel->throwMemoryError(kOutOfMemoryError);
    Atom onStack[kStackArguments];
    Atom* arguments = onStack;
    // The receiver and the name take two slots, so 498 arguments still fit the stack array exactly
    // and 499 move to the collected buffer.
    if (argc + 2 > kStackArguments) {
        // A collected buffer: the stack points at it while the call runs, and nothing is left
        // to free when the call raises.
        grumel::GC* gc = m_toplevel->core()->gc();
        arguments = static_cast<Atom*>(gc->alloc(sizeof(Atom) * size_t(argc + 2), grumel::AllocPointers));
    }
    arguments[0] = toAtom();
    arguments[1] = nameOf(name);
    for (int32_t i = 1; i <= argc; ++i)
        arguments[i + 1] = argv[i];
    return invoke(ProxyClass::CallProperty, argc + 1, arguments);
}

Atom ProxyObject::getDescendants(const Multiname& name)
{
    return one(ProxyClass::GetDescendants, nameOf(name));
}

Atom ProxyObject::nextName(int32_t index)
{
    return one(ProxyClass::NextName, AvmCore::intToAtom(index));
}

Atom ProxyObject::nextValue(int32_t index)
{
    return one(ProxyClass::NextValue, AvmCore::intToAtom(index));
}

// The script method's answer is converted to an int32, whatever kind of atom it is.
int32_t ProxyObject::nextNameIndex(int32_t index)
{
    return m_toplevel->core()->atomToInt32(one(ProxyClass::NextNameIndex, AvmCore::intToAtom(index)));
}

bool ProxyObject::isAttribute(Atom name)
{
    return s_nameProvider && s_nameProvider->isAttributeName(name);
}

} // namespace pondrak
