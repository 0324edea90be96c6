/*
 * Creates the Dictionary class object through the shared factory; init raises the not-implemented
 * error without recording weakKeys.
 */
#include "vm/library/Dictionary/DictionaryNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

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
