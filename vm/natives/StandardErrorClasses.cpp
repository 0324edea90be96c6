#include "vm/natives/StandardErrorClasses.h"

#include "vm/natives/NativeClassFactory.h"
#include "vm/natives/NotImplemented.h"

namespace pondrak {

ClassClosure* DefinitionErrorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<DefinitionErrorClass>(cvtable);
}

ClassClosure* EvalErrorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<EvalErrorClass>(cvtable);
}

ClassClosure* RangeErrorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<RangeErrorClass>(cvtable);
}

ClassClosure* ReferenceErrorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ReferenceErrorClass>(cvtable);
}

ClassClosure* SecurityErrorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<SecurityErrorClass>(cvtable);
}

ClassClosure* SyntaxErrorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<SyntaxErrorClass>(cvtable);
}

ClassClosure* TypeErrorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<TypeErrorClass>(cvtable);
}

ClassClosure* URIErrorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<URIErrorClass>(cvtable);
}

ClassClosure* VerifyErrorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<VerifyErrorClass>(cvtable);
}

ClassClosure* UninitializedErrorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<UninitializedErrorClass>(cvtable);
}

ClassClosure* ArgumentErrorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ArgumentErrorClass>(cvtable);
}

} // namespace pondrak
