#pragma once

// The interface slots of dispatch tables, resolved on first use.

#include <cstdint>

namespace pondrak {

class MethodEnv;
class MethodInfo;
class VTable;

// The environment that runs interface method `interfaceMethod` on a receiver whose dispatch
// table is `table`. Resolves the slot on first use. A receiver whose type does not implement
// the method raises ReferenceError 1069 through the table's toplevel.
MethodEnv* lookupImtMethod(VTable* table, MethodInfo* interfaceMethod);

uint32_t imtSlotOf(const MethodInfo* interfaceMethod);

} // namespace pondrak
