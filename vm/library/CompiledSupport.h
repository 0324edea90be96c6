#pragma once

// What the compiled methods of the core library ask of the toplevel their environment runs
// in.

#include "vm/core/Toplevel.h"

namespace pondrak {

class MethodEnv;
class NumberClass;

// The toplevel of the environment as the natives see it.
Toplevel* nativeToplevelOf(MethodEnv* env);
NumberClass* numberClassOf(MethodEnv* env);

} // namespace pondrak
