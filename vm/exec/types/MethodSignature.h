#pragma once

namespace pondrak {

class MethodInfo;
struct MethodSignature;

// The method's signature, resolved from the block on first use and kept by the method.
// Faults (unknown, ambiguous or void parameter types, negative body figures) leave through
// the loader's fault path.
const MethodSignature* resolveSignature(MethodInfo* method);

} // namespace pondrak
