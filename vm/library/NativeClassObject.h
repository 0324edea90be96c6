#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

// The class objects of the natives as they stand until they are bound to the core library's
// classes as script class objects: something that constructs instances. argv[0] is the
// receiver slot (null), argv[1..argc] the arguments.
class NativeClassObject {
public:
    virtual Atom construct(int32_t argc, Atom* argv) = 0;

protected:
    ~NativeClassObject() = default;
};

} // namespace pondrak
