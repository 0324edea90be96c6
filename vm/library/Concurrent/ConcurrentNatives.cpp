#include "vm/library/Concurrent/ConcurrentNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

ClassClosure* MutexClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<MutexClass>(cvtable);
}

ClassClosure* ConditionClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ConditionClass>(cvtable);
}

} // namespace pondrak
