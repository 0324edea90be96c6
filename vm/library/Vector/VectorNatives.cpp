#include "vm/library/Vector/VectorNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

ClassClosure* VectorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<VectorClass>(cvtable);
}

ClassClosure* ObjectVectorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ObjectVectorClass>(cvtable);
}

ClassClosure* IntVectorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<IntVectorClass>(cvtable);
}

ClassClosure* UIntVectorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<UIntVectorClass>(cvtable);
}

ClassClosure* DoubleVectorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<DoubleVectorClass>(cvtable);
}

} // namespace pondrak
