#pragma once

// The typed objects the 3D natives take through parameters declared as Object (byte arrays
// and vectors, which the library's declarations cannot name).

#include "player/script/PlayerAvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Toplevel.h"

namespace player {

// The object an argument holds as Type; null for null, TypeError 1034 for another value.
template <typename Type> Type* display3DArgument(PlayerAvmCore& core, pondrak::Atom value)
{
    if (pondrak::isNullOrUndefined(value))
        return nullptr;
    auto* object = pondrak::atomKind(value) == pondrak::kObjectType
        ? dynamic_cast<Type*>(static_cast<pondrak::ScriptObject*>(pondrak::atomPointer(value)))
        : nullptr;
    if (!object)
        core.toplevel()->throwTypeError(pondrak::kCheckTypeFailedError);
    return object;
}

} // namespace player
