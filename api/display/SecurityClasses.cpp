/*
 * Creates the class objects that hold script-chosen player settings, and picks the cursor image to
 * show from the state kept in MouseClass.
 */
#include "api/display/SecurityClasses.h"

#include "vm/library/NativeClassFactory.h"

#include <cmath>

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

// The first entry wins if a name occurs twice. The pointer leads into the registered vector, so it
// must not be kept across a change to that vector.
const MouseClass::RegisteredCursor* MouseClass::findRegistered(const std::u16string& name) const
{
    for (const RegisteredCursor& cursor : registered) {
        if (cursor.name == name)
            return &cursor;
    }
    return nullptr;
}

std::shared_ptr<const platform::window::CursorImage> MouseClass::shownImage(double nowMillis) const
{
    if (cursorKind != kRegisteredCursor)
        return nullptr;
    const RegisteredCursor* cursor = findRegistered(registeredCursor);
    if (!cursor || cursor->frames.empty())
        return nullptr;
    size_t count = cursor->frames.size();
    double elapsed = nowMillis - registeredCursorChosenAt;
    // The negated tests also catch NaN, and a clock at or before the moment of choice shows the
    // first frame.
    if (count == 1 || !(cursor->frameRate > 0) || !(elapsed > 0))
        return cursor->frames.front();
    // fmod keeps a huge rate or a long time from overflowing the frame index.
    double frame = std::fmod(std::floor(elapsed * cursor->frameRate / 1000.0), double(count));
    // Three frames at 10 a second, 450 ms after the choice: floor(4.5) = 4, and 4 mod 3 shows
    // frame 1. An infinite product makes fmod return NaN, which falls back to frame 0.
    return cursor->frames[std::isfinite(frame) ? size_t(frame) : 0];
}

} // namespace api::display
