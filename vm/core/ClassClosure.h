#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

// A class object as the core's error throwing sees it: something that constructs
// instances. argv[0] is the receiver slot (null), argv[1..argc] the arguments.
class ClassClosure {
public:
    virtual Atom construct(int32_t argc, Atom* argv) = 0;
    // The object that instances made by the class delegate to; null when it has none yet.
    virtual class ScriptObject* prototypePtr() { return nullptr; }

protected:
    ~ClassClosure() = default;
};

} // namespace pondrak
