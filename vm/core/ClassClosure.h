#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/PlainObject.h"
#include "vm/core/ScriptObject.h"

#include <cstdint>

namespace pondrak {

class ClassClosure;
class Toplevel;
class VTable;

// Makes a new, not yet initialised instance of a class: an object over the class's instance
// dispatch table whose prototype is the class's prototype.
using CreateInstanceProc = ScriptObject* (*)(ClassClosure* cls);

// The instance-creation procedures of the array classes, which the Array natives supply:
// the procedure of Array's subclasses, the one of Array itself, and the one of subclasses
// that are not dynamic (sealed).
struct ArrayInstanceProcs {
    CreateInstanceProc array { nullptr };
    CreateInstanceProc arrayClass { nullptr };
    CreateInstanceProc sealedArraySubclass { nullptr };
};

// The class object of a script class: a script object over the class's dispatch table that
// holds the class's prototype and the procedure that creates its instances. Calling it
// converts a value to the class's type; new creates an instance and runs the instance
// initializer.
//
// Until the first instance is made, the instance dispatch table holds a guard in place of
// the class's procedure: the guard gives the class Object's prototype when it has none, puts
// the class's procedure back and makes the instance with it.
class ClassClosure : public ScriptObject {
public:
    // The procedure is the one the instance table holds (the plain-object procedure when it
    // holds none), after the choice rule; the table then holds the guard.
    explicit ClassClosure(VTable* cvtable);
    // The same with a given procedure. A class table without instance table installs no
    // guard.
    ClassClosure(VTable* cvtable, CreateInstanceProc createInstanceProc);
    ~ClassClosure() override;

    // The class's dispatch table and that of its instances; null outside a toplevel.
    VTable* vtable() const { return m_vtable; }
    VTable* ivtable() const;
    Traits* instanceTraits() const;
    Toplevel* toplevel() const;

    ScriptObject* prototypePtr() const { return m_prototype; }
    ScriptObject* instancePrototype() const override { return m_prototype; }
    // Storing null re-arms the guard, so that the next instance gets Object's prototype.
    void setPrototypePtr(ScriptObject* prototype);
    // The prototype becomes a new plain object of the toplevel's Object class.
    void createVanillaPrototype();
    // The prototype's "constructor" becomes this class object, not enumerable.
    void setPrototypeConstructor();
    CreateInstanceProc createInstanceProc() const { return m_createInstanceProc; }

    // Exactly one argument, returned as it is when the instance type accepts it unchanged
    // and otherwise converted by the toplevel; ArgumentError 1112 with the count otherwise.
    Atom call(int32_t argc, Atom* argv) override;
    // A new instance, initialised by the instance initializer with the arguments.
    Atom construct(int32_t argc, Atom* argv) override;
    Atom constructWithProc(CreateInstanceProc proc, int32_t argc, Atom* argv);
    // Construction without arguments; ArgumentError 2012 when it gives no object.
    ScriptObject* constructObject();
    // A new, not yet initialised instance through the instance table's procedure.
    ScriptObject* newInstance();

    bool isTypeImpl(Atom value);
    // The value when it is of the instance type, else null.
    Atom asTypeImpl(Atom value);
    // The conversion of call, without its argument count check.
    Atom coerceValue(Atom value);

    // Class/get prototype and Function/get prototype: undefined while there is none.
    Atom get_prototype();
    // Function/set prototype: null and undefined clear it; any other primitive is TypeError
    // 1049.
    void set_prototype(Atom value);

    // "[class " and the instance type's name "]".
    String* formatObjectString() override;
    // The class type's name when it has one, else "CC{}@" and the object's atom.
    void printDebugName(PrintWriter& writer) const override;
    ScriptObject* asClassObject() override { return this; }
    Atom defaultValue() override;
    String* toString() override;
    size_t bytesUsed() const override;
    bool gcTrace(grumel::GC* gc, size_t cursor) override;

    // The procedure a class whose instances are described by instanceTraits uses in place
    // of the proposed one.
    static CreateInstanceProc chooseCreateInstance(Traits* instanceTraits, CreateInstanceProc proposed);

    // Instance-creation procedures.
    // A plain script object of the instance type's size.
    static ScriptObject* createScriptObjectProc(ClassClosure* cls);
    // For native classes whose instances scripts may not create: TypeError 1107.
    static ScriptObject* impossibleCreateInstanceProc(ClassClosure* cls);
    // For subclasses of restricted-inheritance classes from another block: ArgumentError 2012.
    static ScriptObject* cantInstantiateCreateInstanceProc(ClassClosure* cls);
    // The first-use guard.
    static ScriptObject* createInstanceGuardProc(ClassClosure* cls);

    // The array procedures, once the Array natives have registered them. They are the
    // process's, registered by every core as it makes its Array class and read by every core
    // as it makes classes, each on its own thread.
    static ArrayInstanceProcs arrayProcs();
    static void registerArrayProcs(const ArrayInstanceProcs& procs);

    // Zeroed memory for a class object over the class table: room for the native object of
    // nativeSize bytes and the slots the class type declares. Construct it with placement new.
    static void* allocClassObject(VTable* cvtable, size_t nativeSize);

    // The class object of a class defined only in bytecode: its procedure inherited from its
    // base class object (the last value of its initializer's scope), a plain prototype.
    static ClassClosure* createClassClosure(VTable* cvtable);

private:
    void installGuard();

    VTable* m_vtable;
    ScriptObject* m_prototype { nullptr };
    CreateInstanceProc m_createInstanceProc;
};

// A class object whose call does what its construct does: calling the class converts as
// new would, for classes whose conversion is their constructor.
class ConstructOnCallClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }
};

} // namespace pondrak
