#include "vm/natives/DictionaryClass.h"

#include "vm/natives/NativeClassFactory.h"
namespace pondrak {

ClassClosure* DictionaryClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<DictionaryClass>(cvtable);
}

} // namespace pondrak
