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

pondrak::ClassClosure* IMEClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newNativeClassClosure<IMEClass>(cvtable);
}

pondrak::ClassClosure* MouseClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newNativeClassClosure<MouseClass>(cvtable);
}

const MouseClass::RegisteredCursor* MouseClass::findRegistered(const std::u16string& name) const
{
    for (const RegisteredCursor& cursor : registered) {
        if (cursor.name == name)
            return &cursor;
    }
    return nullptr;
}

std::shared_ptr<const platform::window::CursorImage> MouseClass::shownImage() const
{
    if (cursorKind != kRegisteredCursor)
        return nullptr;
    const RegisteredCursor* cursor = findRegistered(registeredCursor);
    return cursor ? cursor->image : nullptr;
}

} // namespace api::display
