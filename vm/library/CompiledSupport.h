#pragma once

// What the compiled methods of the core library ask of the toplevel their environment runs
// in.

namespace pondrak {

class MethodEnv;
class NumberClass;

// The toplevel's Number class object, which owns the number formatting natives.
NumberClass* numberClassOf(MethodEnv* env);

} // namespace pondrak
