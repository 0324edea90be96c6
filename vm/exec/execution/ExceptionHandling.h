#pragma once

// The throw and catch members of the functions that compiled code calls. A compiled method
// with handlers keeps a position variable (-1 at entry, the number of each try region as
// execution enters it), arms one ExceptionFrame, and when setjmp returns non-zero asks
// aotFindExceptionHandler which handler runs; every normal exit disarms the frame.

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class MethodEnv;
class Traits;
struct ExceptionFrame;
struct MethodFrame;

// One record of a compiled handler table, in the order of the method's exception entries:
// int32 from, int32 to (the method's own try-region numbers), int32 catch variable name (a
// multiname index, 0 for none), then the catch type's multiname index as a u30.
struct CompiledHandlerRecord {
    int32_t from;
    int32_t to;
    int32_t nameIndex;
    uint32_t typeIndex;
};

// Reads the record at cursor and answers the position after it.
const uint8_t* readCompiledHandler(const uint8_t* cursor, CompiledHandlerRecord& record);

// The throw instruction: throws value on the running core.
[[noreturn]] void aotThrowValue(MethodFrame* frame, Atom value);

// Called first after the frame's setjmp returns non-zero. Answers the index of the first
// handler, in table order, whose range covers position (from <= position < to) and whose
// type (null: any type) accepts the thrown value; stores the value in *value and re-arms
// the frame for the rest of the method. When none matches the exception goes on to the
// next older frame and this does not return; so does an exception marked uncatchable.
int32_t aotFindExceptionHandler(MethodEnv* env, ExceptionFrame* frame, int32_t position, int32_t handlerCount,
    const uint8_t* handlerTable, Traits* const* handlerTypes, Atom* value);

// The type of a handler's catch scope: the Object type for a handler without a catch
// variable; otherwise a final type of its own with one slot, the variable, of the handler's
// catch type. Made once per block for each name and type.
Traits* aotCatchScopeTraits(MethodEnv* env, const uint8_t* handlerRecord);

} // namespace pondrak
