#pragma once

// What the compiled methods of the core library ask of the toplevel their environment runs
// in.

#include "vm/natives/NativeToplevel.h"

namespace pondrak {

class MethodEnv;
class NumberClass;

// The toplevel of the environment as the natives see it.
NativeToplevel* nativeToplevelOf(MethodEnv* env);
NumberClass* numberClassOf(MethodEnv* env);

} // namespace pondrak
