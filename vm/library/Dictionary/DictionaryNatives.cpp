#include "vm/library/Dictionary/DictionaryNatives.h"

#include "vm/library/NativeClassFactory.h"
namespace pondrak {

ClassClosure* DictionaryClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<DictionaryClass>(cvtable);
}

} // namespace pondrak
