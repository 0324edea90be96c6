/*
 * Implements class objects: calling one converts a value, constructing one makes an instance and
 * runs its initializer. Instances come from a creation procedure held in the instance dispatch
 * table. That slot starts with a guard, which on the first creation fills in a missing prototype,
 * puts the chosen procedure in the slot and runs it. createClassClosure derives a procedure from
 * the base class and the constructor adjusts it to the class; clearing the prototype brings the
 * guard back.
 */
#include "vm/core/ClassClosure.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/core/VTable.h"

#include <atomic>
#include <new>

namespace pondrak {

namespace {

// Subclasses of Array that are not dynamic make ordinary arrays while the running content
// asks for the old behaviour.
constexpr uint32_t kDynamicArraySubclassFlag = 0x10000;

// The registered array procedures (see arrayProcs). Each is read and written on its own: the
// record is the same for every core, so a core that finds one half-written by another sees
// only the values both write.
struct SharedArrayProcs {
    std::atomic<CreateInstanceProc> array { nullptr };
    std::atomic<CreateInstanceProc> arrayClass { nullptr };
    std::atomic<CreateInstanceProc> sealedArraySubclass { nullptr };
};
SharedArrayProcs s_arrayProcs;

// The class object of Object in the class object's toplevel.
ClassClosure* objectClassOf(ClassClosure* cls)
{
    ClassClosure* objectClass = cls->toplevel()->builtinClass(BuiltinClassId::Object);
    if (!objectClass)
        cls->toplevel()->throwNotImplementedError("Object");
    return objectClass;
}

// The name of a type as scripts see it: the name it was made with, or its name in its block.
String* typeName(AvmCore* core, Traits* traits)
{
    if (!traits)
        return core->newConstantStringLatin1("null");
    if (traits->name())
        return traits->name();
    std::string_view name = traits->qualifiedName.name;
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
}

} // namespace

// Class objects.

ClassClosure::ClassClosure(VTable* cvtable)
    : ClassClosure(
        cvtable, cvtable && cvtable->instanceTable() ? cvtable->instanceTable()->createInstanceProc() : nullptr)
{
}

ClassClosure::ClassClosure(VTable* cvtable, CreateInstanceProc createInstanceProc)
    : ScriptObject(cvtable ? cvtable->traits() : nullptr)
    , m_vtable(cvtable)
{
    // A table that still holds a guard belongs to another class object; its procedure is no
    // procedure of this class.
    if (!createInstanceProc || createInstanceProc == createInstanceGuardProc)
        createInstanceProc = createScriptObjectProc;
    VTable* instances = ivtable();
    // The choice is kept in the object because the table's slot is about to receive the guard,
    // which reads the procedure back from here.
    m_createInstanceProc
        = instances ? chooseCreateInstance(instances->traits(), createInstanceProc) : createInstanceProc;
    installGuard();
}

ClassClosure::~ClassClosure()
{
    // Gives up the counted reference that setPrototypePtr took through the write barrier.
    grumel::GC::clearRCSlot(&m_prototype);
}

VTable* ClassClosure::ivtable() const
{
    return m_vtable ? m_vtable->instanceTable() : nullptr;
}

Traits* ClassClosure::instanceTraits() const
{
    VTable* instances = ivtable();
    return instances ? instances->traits() : nullptr;
}

Toplevel* ClassClosure::toplevel() const
{
    if (m_vtable && m_vtable->toplevel())
        return m_vtable->toplevel();
    return AvmCore::threadToplevel();
}

void ClassClosure::installGuard()
{
    // Without an instance table there is nothing to guard: newInstance and construct raise an
    // error before they need a procedure.
    if (VTable* instances = ivtable())
        instances->setCreateInstanceProc(createInstanceGuardProc);
}

void ClassClosure::setPrototypePtr(ScriptObject* prototype)
{
    grumel::GC::writeBarrierRCSlot(&m_prototype, reinterpret_cast<uintptr_t>(prototype));
    // With the direct procedure left in the slot, the next plain instance would be made with a
    // null prototype. The guard falls back to Object's prototype first.
    if (!prototype)
        installGuard();
}

void ClassClosure::createVanillaPrototype()
{
    setPrototypePtr(objectClassOf(this)->newInstance());
}

void ClassClosure::setPrototypeConstructor()
{
    if (!m_prototype)
        return;
    Atom name = core()->strings().constructor->toAtom();
    m_prototype->setAtomProperty(name, toAtom());
    // Hidden from enumeration so that a for-in loop over an instance does not list the inherited
    // constructor.
    m_prototype->setAtomPropertyIsEnumerable(name, false);
}

// Adjusts a proposed procedure to the class, and the first rule that matches wins. A class that is
// not dynamic swaps the array procedure for the sealed one, Array's own type gets its special one,
// and a class whose base restricts inheritance can be instantiated only if both come from the same
// pool.
CreateInstanceProc ClassClosure::chooseCreateInstance(Traits* instanceTraits, CreateInstanceProc proposed)
{
    ArrayInstanceProcs procs = arrayProcs();
    // Before registration procs.array is null and matches nothing here, since the constructor has
    // already replaced a null proposal.
    if (proposed == procs.array && !(instanceTraits->flags() & traitsflag::kDynamic)) {
        AvmCore* core = AvmCore::getActiveCore();
        // Without an active core there are no flags to read, and the sealed procedure is used.
        if (!core || !(core->currentCompatibilityFlags() & kDynamicArraySubclassFlag))
            return procs.sealedArraySubclass;
    }
    AvmCore* core = AvmCore::getActiveCore();
    if (procs.arrayClass && core && instanceTraits == core->builtinTraits().arrayTraits)
        return procs.arrayClass;
    Traits* base = instanceTraits->base();
    if (base && (base->flags() & traitsflag::kRestrictInheritance) && instanceTraits->pool() != base->pool())
        return cantInstantiateCreateInstanceProc;
    return proposed;
}

// Calls and construction.

Atom ClassClosure::call(int32_t argc, Atom* argv)
{
    if (argc != 1)
        toplevel()->throwArgumentError(kCoerceArgumentCountError, core()->intToString(argc));
    return coerceValue(argv[1]);
}

Atom ClassClosure::coerceValue(Atom value)
{
    Traits* traits = instanceTraits();
    // A class object without an instance type lets each value through unchanged, as a direct pass
    // does.
    if (!traits || isDirectPass(traits->builtinType(), value))
        return value;
    return toplevel()->coerce(value, traits);
}

ScriptObject* ClassClosure::newInstance()
{
    VTable* instances = ivtable();
    if (!instances)
        throwNotInstantiable();
    // Read from the table at each creation so that the guard gets its turn; the member only stands
    // in for an empty slot. Unlike construct, this runs no initializer.
    CreateInstanceProc proc = instances->createInstanceProc();
    return (proc ? proc : m_createInstanceProc)(this);
}

Atom ClassClosure::construct(int32_t argc, Atom* argv)
{
    if (!ivtable())
        throwNotInstantiable();
    return constructWithProc(ivtable()->createInstanceProc(), argc, argv);
}

Atom ClassClosure::constructWithProc(CreateInstanceProc proc, int32_t argc, Atom* argv)
{
    VTable* instances = ivtable();
    if (!instances)
        throwNotInstantiable();
    ScriptObject* object = (proc ? proc : m_createInstanceProc)(this);
    Atom instance = object->toAtom();
    // The new object becomes the initializer's receiver. The caller's array therefore needs a
    // writable first slot even when argc is 0, and whatever it held is lost.
    argv[0] = instance;
    if (MethodEnv* init = instances->init())
        init->invoke(argc, argv);
    // The initializer's own result is ignored; construction yields the object made above.
    return instance;
}

ScriptObject* ClassClosure::constructObject()
{
    Atom argv[1] = { nullObjectAtom };
    Atom result = construct(0, argv);
    // An override of construct may return a primitive. BooleanClass gives false for argc 0, which
    // ends in the error here.
    if (!isObjectAtom(result))
        throwNotInstantiable();
    return atomToScriptObject(result);
}

bool ClassClosure::isTypeImpl(Atom value)
{
    return core()->isOfType(value, instanceTraits());
}

Atom ClassClosure::asTypeImpl(Atom value)
{
    return isTypeImpl(value) ? value : nullObjectAtom;
}

Atom ClassClosure::get_prototype()
{
    return m_prototype ? m_prototype->toAtom() : undefinedAtom;
}

void ClassClosure::set_prototype(Atom value)
{
    // Null and undefined both clear the prototype, so a stored null reads back as undefined until
    // the next instance creation lets the guard fill in Object's prototype.
    if (isNullOrUndefined(value)) {
        setPrototypePtr(nullptr);
        return;
    }
    if (!isObjectAtom(value))
        toplevel()->throwTypeError(kPrototypeTypeError);
    setPrototypePtr(atomToScriptObject(value));
}

// Instance-creation procedures.

ScriptObject* ClassClosure::createScriptObjectProc(ClassClosure* cls)
{
    Traits* traits = cls->instanceTraits();
    return PlainObject::createPlain(grumel::collectorOf(cls), traits, cls->prototypePtr());
}

ScriptObject* ClassClosure::impossibleCreateInstanceProc(ClassClosure* cls)
{
    cls->toplevel()->throwTypeError(kCorruptAbcError);
    return nullptr; // Not reached: the thrower never returns.
}

ScriptObject* ClassClosure::cantInstantiateCreateInstanceProc(ClassClosure* cls)
{
    cls->throwNotInstantiable();
}

ScriptObject* ClassClosure::createInstanceGuardProc(ClassClosure* cls)
{
    // The class shares Object's own prototype object here, whereas createVanillaPrototype makes a
    // fresh instance of Object.
    if (!cls->m_prototype)
        cls->setPrototypePtr(objectClassOf(cls)->prototypePtr());
    // Must follow the prototype step, because setPrototypePtr puts the guard back when it is given
    // null. Once the slot holds the chosen procedure, later instances bypass the guard.
    cls->ivtable()->setCreateInstanceProc(cls->m_createInstanceProc);
    return cls->m_createInstanceProc(cls);
}

ArrayInstanceProcs ClassClosure::arrayProcs()
{
    // Relaxed loads are enough: the values are pointers to functions, and no other data is
    // published through them.
    return { s_arrayProcs.array.load(std::memory_order_relaxed), s_arrayProcs.arrayClass.load(std::memory_order_relaxed),
        s_arrayProcs.sealedArraySubclass.load(std::memory_order_relaxed) };
}

void ClassClosure::registerArrayProcs(const ArrayInstanceProcs& procs)
{
    s_arrayProcs.array.store(procs.array, std::memory_order_relaxed);
    s_arrayProcs.arrayClass.store(procs.arrayClass, std::memory_order_relaxed);
    s_arrayProcs.sealedArraySubclass.store(procs.sealedArraySubclass, std::memory_order_relaxed);
}

ClassClosure* ClassClosure::createClassClosure(VTable* cvtable)
{
    CreateInstanceProc proc = createScriptObjectProc;
    VTable* instances = cvtable->instanceTable();
    const ScopeChain* scope = cvtable->scope();
    if (instances && instances->base() && scope && scope->size() > 0) {
        // The last scope value is taken as the base class object; anything but a class object
        // there raises a VerifyError.
        Atom baseClass = scope->value(scope->size() - 1);
        if (!isObjectAtom(baseClass))
            cvtable->toplevel()->throwVerifyError(kCorruptAbcError);
        ScriptObject* baseObject = atomToScriptObject(baseClass)->asClassObject();
        if (!baseObject)
            cvtable->toplevel()->throwVerifyError(kCorruptAbcError);
        proc = static_cast<ClassClosure*>(baseObject)->createInstanceProc();
        ArrayInstanceProcs procs = arrayProcs();
        // These two procedures were picked for the base class itself. Going back to the general
        // array procedure lets the constructor choose anew, so a dynamic subclass of a sealed
        // array class does not inherit the sealed procedure.
        if (proc == procs.arrayClass || proc == procs.sealedArraySubclass)
            proc = procs.array;
    }
    auto* cls = new (allocClassObject(cvtable, sizeof(ClassClosure))) ClassClosure(cvtable, proc);
    // A non-null prototype leaves the guard in place; on the first instance it finds the prototype
    // set and only swaps the procedure.
    cls->setPrototypePtr(objectClassOf(cls)->newInstance());
    return cls;
}

void* ClassClosure::allocClassObject(VTable* cvtable, size_t nativeSize)
{
    // No class object exists yet to ask for its collector, so a core must be active when this is
    // called.
    return ScriptObject::allocInstance(AvmCore::getActiveCore()->gc(), cvtable->traits(), nativeSize);
}

// What the class object shows of itself.

String* ClassClosure::formatObjectString()
{
    AvmCore* avm = core();
    // A type named Point gives "[class Point]", and a class object without an instance type gives
    // "[class null]".
    String* text = avm->concatStrings(avm->newConstantStringLatin1("[class "), typeName(avm, instanceTraits()));
    return avm->concatStrings(text, avm->cachedChar(']'));
}

void ClassClosure::printDebugName(PrintWriter& writer) const
{
    if (traits() && traits()->hasName()) {
        writer.writeTraits(traits());
        return;
    }
    writer.writeCString("CC{}@").writeHexAddr(uint64_t(toAtom()));
}

Atom ClassClosure::defaultValue()
{
    return objectDefaultValue(this);
}

String* ClassClosure::toString()
{
    return objectToString(this);
}

size_t ClassClosure::bytesUsed() const
{
    // The dispatch table's record; its environments are reported by the toplevel that owns
    // them.
    return ScriptObject::bytesUsed() + (m_vtable ? sizeof(VTable) : 0);
}

bool ClassClosure::gcTrace(grumel::GC* gc, size_t cursor)
{
    // The prototype is marked whatever the cursor says; the cursor and the result belong to the
    // base class's tracing.
    gc->markPointer(m_prototype);
    return ScriptObject::gcTrace(gc, cursor);
}

} // namespace pondrak
