/*
 * Picks the handler for a value thrown in a compiled method and makes the types of catch scopes.
 * Both tasks decode the same packed records through readCompiledHandler: the search walks the
 * table from its start, while aotCatchScopeTraits gets a pointer to one record. Finished scope
 * types are kept in the pool, so handlers with equal name and type indexes share one.
 */
#include "vm/exec/execution/ExceptionHandling.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BlockNumbers.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/Traits.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/execution/AotConversions.h"
#include "vm/exec/execution/ScriptErrors.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/TraitsResolver.h"

#include <memory>

#include <cstdlib>
#include <cstring>

namespace pondrak {

namespace {

int32_t readInt32(const uint8_t*& cursor)
{
    // Copied bytewise because a record can start at any offset: its closing u30 varies in length.
    // A type index of 5 takes one byte, making the record 13 bytes long; 300 takes two, making it
    // 14.
    int32_t value;
    std::memcpy(&value, cursor, sizeof(value));
    cursor += sizeof(value);
    return value;
}

} // namespace

const uint8_t* readCompiledHandler(const uint8_t* cursor, CompiledHandlerRecord& record)
{
    record.from = readInt32(cursor);
    record.to = readInt32(cursor);
    record.nameIndex = readInt32(cursor);
    record.typeIndex = decodeU30(cursor);
    return cursor;
}

void aotThrowValue(MethodFrame* frame, Atom value)
{
    aotCoreOf(frame)->throwAtom(value);
}

int32_t aotFindExceptionHandler(MethodEnv*, ExceptionFrame* frame, int32_t position, int32_t handlerCount,
    const uint8_t* handlerTable, Traits* const* handlerTypes, Atom* value)
{
    frame->beginCatch();
    AvmCore* core = frame->core;
    Exception* exception = core->pendingException();
    Atom thrown = exception->atom;
    // A stop the host marked uncatchable (a script that ran past its timeout) passes every
    // script handler.
    if (exception->flags & Exception::Uncatchable)
        core->throwException(exception);
    const uint8_t* cursor = handlerTable;
    for (int32_t i = 0; i < handlerCount; i++) {
        CompiledHandlerRecord record;
        // Every record passed over must still be decoded, since only its end tells where the next
        // one starts.
        cursor = readCompiledHandler(cursor, record);
        // The range is half open: from 1 and to 3 cover positions 1 and 2. The entry position -1
        // lies below any range starting at 0 or higher.
        if (position < record.from || position >= record.to || !core->isOfType(thrown, handlerTypes[i]))
            continue;
        frame->beginTry(core, ExceptionFrame::ScriptHandlers);
        *value = thrown;
        return i;
    }
    // Also reached when handlerCount is 0.
    core->throwException(exception);
}

namespace {

Traits* newCatchScopeTraits(PoolObject* pool, const CompiledHandlerRecord& record)
{
    auto traits = std::make_unique<Traits>(pool, pool->core()->objectType, TraitsKind::Catch, 0, 0);
    TraitRecord slot {};
    slot.name = pool->qualifiedNameAt(uint32_t(record.nameIndex));
    slot.nameIndex = uint32_t(record.nameIndex);
    slot.kind = TraitKind::Slot;
    slot.typeIndex = record.typeIndex;
    traits->traits.push_back(slot);
    traits->isFinal = true;
    // The pool takes ownership before the type is resolved, so the plain pointer used from here on
    // does not depend on the unique_ptr.
    Traits* made = pool->newTraits(std::move(traits));
    resolveTraits(made);
    return made;
}

// The loader reports a type that does not resolve as a fault of its own; it becomes the
// script error, made here so that nothing with a destructor lives when it is thrown.
Traits* makeCatchScopeTraits(
    Toplevel* toplevel, PoolObject* pool, const CompiledHandlerRecord& record, ScriptError& error)
{
    try {
        return newCatchScopeTraits(pool, record);
    } catch (const AbcFault& fault) {
        error = scriptErrorOf(toplevel, fault);
    }
    // Null tells the caller that error has been filled in.
    return nullptr;
}

} // namespace

Traits* aotCatchScopeTraits(MethodEnv* env, const uint8_t* handlerRecord)
{
    CompiledHandlerRecord record;
    readCompiledHandler(handlerRecord, record);
    PoolObject* pool = env->method()->pool();
    if (!record.nameIndex)
        return pool->core()->objectType;
    // The key holds multiname indexes, not resolved names: one variable name with two catch types
    // gives two scope types.
    std::pair<uint32_t, uint32_t> key { uint32_t(record.nameIndex), record.typeIndex };
    if (auto found = pool->catchScopeTraits.find(key); found != pool->catchScopeTraits.end())
        return found->second;
    ScriptError error;
    Traits* made = makeCatchScopeTraits(env->toplevel(), pool, record, error);
    if (!made)
        throwScriptError(env->toplevel(), error);
    // Stored only after resolving succeeded, so a type that failed is tried again, and reported
    // again, on the next call.
    pool->catchScopeTraits.emplace(key, made);
    return made;
}

} // namespace pondrak
