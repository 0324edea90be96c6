#include "vm/natives/DictionaryClass.h"

#include "vm/natives/NativeClassFactory.h"
#include "vm/natives/NotImplemented.h"

namespace pondrak {

ClassClosure* DictionaryClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<DictionaryClass>(cvtable);
}

void DictionaryObject::init(bool weakKeys)
{
    throwNotImplemented("glimt_utils_Dictionary_private_init");
}

} // namespace pondrak
