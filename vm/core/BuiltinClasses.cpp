/*
 * Builds the class objects of Boolean, Class and String and supplies what constructing them does.
 * Each createClassClosure allocates through makeClassObject, and the constructor then enters the
 * object in the toplevel's class table and gives it a prototype.
 */
#include "vm/core/BuiltinClasses.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinClassTable.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

namespace pondrak {

namespace {

template <typename T> ClassClosure* makeClassObject(VTable* cvtable)
{
    // The size is that of T and not of ClassClosure, so that fields a subclass adds fit in the
    // block.
    return new (ClassClosure::allocClassObject(cvtable, sizeof(T))) T(cvtable);
}

void registerBuiltinClass(ClassClosure* cls, BuiltinClassId id)
{
    // A toplevel may have no table; the class then stays unregistered but still gets its
    // prototype.
    if (BuiltinClassSource* classes = cls->toplevel()->builtinClasses())
        classes->setClassIfEmpty(int32_t(id), cls);
    cls->createVanillaPrototype();
}

} // namespace

BooleanClass::BooleanClass(VTable* cvtable)
    : ConstructOnCallClass(cvtable)
{
    registerBuiltinClass(this, BuiltinClassId::Boolean);
}

ClassClosure* BooleanClass::createClassClosure(VTable* cvtable)
{
    return makeClassObject<BooleanClass>(cvtable);
}

Atom BooleanClass::construct(int32_t argc, Atom* argv)
{
    // argv[0] is the receiver and argc does not count it, so the first argument is argv[1].
    return argc > 0 ? core()->atomToBooleanAtom(argv[1]) : falseAtom;
}

ClassClass::ClassClass(VTable* cvtable)
    : ClassClosure(cvtable)
{
    registerBuiltinClass(this, BuiltinClassId::Class);
}

ClassClosure* ClassClass::createClassClosure(VTable* cvtable)
{
    return makeClassObject<ClassClass>(cvtable);
}

Atom ClassClass::construct(int32_t, Atom*)
{
    toplevel()->throwTypeError(kNotConstructorError, core()->newConstantStringLatin1("Class$"));
    return undefinedAtom; // Not reached: the thrower never returns.
}

StringClass::StringClass(VTable* cvtable)
    : ConstructOnCallClass(cvtable)
{
    registerBuiltinClass(this, BuiltinClassId::String);
}

ClassClosure* StringClass::createClassClosure(VTable* cvtable)
{
    return makeClassObject<StringClass>(cvtable);
}

Atom StringClass::construct(int32_t argc, Atom* argv)
{
    return argc > 0 ? core()->atomToString(argv[1])->toAtom() : core()->emptyString()->toAtom();
}

} // namespace pondrak
