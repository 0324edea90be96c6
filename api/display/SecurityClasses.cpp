#include "api/display/SecurityClasses.h"

#include "vm/library/NativeClassFactory.h"

namespace api::display {

pondrak::ClassClosure* SecurityClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newNativeClassClosure<SecurityClass>(cvtable);
}

pondrak::ClassClosure* MultitouchClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newNativeClassClosure<MultitouchClass>(cvtable);
}

pondrak::ClassClosure* MouseClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newNativeClassClosure<MouseClass>(cvtable);
}

} // namespace api::display
