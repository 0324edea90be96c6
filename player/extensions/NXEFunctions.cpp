// The NXE function interface over the context of the call in progress on the calling thread.

#include "player/extensions/NXE.h"
#include "player/extensions/NativeExtensions.h"

#include <cmath>
#include <cstring>
#include <vector>

using player::extensions::ExtensionContext;
using player::extensions::ScriptOutcome;
using player::extensions::ScriptValue;
using player::extensions::ValueKind;

namespace {

bool isNumeric(ValueKind kind)
{
    return kind == ValueKind::Integer || kind == ValueKind::Number;
}

// The kinds whose properties can be reached. Null, undefined, numbers and booleans are turned away
// before any script runs.
bool isObjectOrString(ValueKind kind)
{
    return kind == ValueKind::Object || kind == ValueKind::String;
}

// The exception out parameter: the thrown value's handle, or undefined when nothing was thrown.
void reportException(ExtensionContext& context, const ScriptOutcome& outcome, NXEObject* thrown)
{
    // The parameter is optional. When given, it is written on every outcome, with undefined after
    // success and after running out of memory alike, so the result code has to be read as well.
    if (!thrown)
        return;
    *thrown = outcome.kind == ScriptOutcome::Kind::Thrown ? context.handleOf(outcome.exception)
                                                          : context.handleOf(context.values().undefinedValue());
}

// A thrown value that no row of the caller's table names.
NXEResult scriptFailure(const ScriptOutcome& outcome)
{
    // A Done outcome would come out as NXE_SCRIPT_ERROR too, so callers must rule out success
    // first.
    return outcome.kind == ScriptOutcome::Kind::OutOfMemory ? NXE_INSUFFICIENT_MEMORY : NXE_SCRIPT_ERROR;
}

// The checks every function but the status event begins with.
#define NXE_CURRENT_CONTEXT(name)                      \
    ExtensionContext* name = ExtensionContext::current(); \
    if (!name)                                         \
        return NXE_WRONG_THREAD;

// The first steps of the readers: a current context, an out parameter, a valid handle.
NXEResult readValue(NXEObject handle, const void* out, ExtensionContext*& context, ScriptValue& value)
{
    // The order settles which error wins: a wrong thread comes before a null parameter, and that
    // before a bad handle. The caller may use context and value only after NXE_OK.
    context = ExtensionContext::current();
    if (!context)
        return NXE_WRONG_THREAD;
    if (!out)
        return NXE_INVALID_ARGUMENT;
    return context->valueOf(handle, value) ? NXE_OK : NXE_INVALID_OBJECT;
}

// The makers of plain values: a current context and an out parameter.
template <typename Make> NXEResult newValue(NXEObject* out, Make make)
{
    // The macro declares context and itself returns NXE_WRONG_THREAD when no call is in progress.
    // make runs only after both checks, so no value is created without a place for its handle.
    NXE_CURRENT_CONTEXT(context);
    if (!out)
        return NXE_INVALID_ARGUMENT;
    *out = context->handleOf(make(context->values()));
    return NXE_OK;
}

} // namespace

extern "C" {

// Takes an integer as it is and a number only when it converts without loss: 7.0 gives 7, while
// 7.5 and 2147483648.0 are type mismatches. Booleans and strings are not converted, and the out
// parameter is left untouched on failure.
NXEResult NXEGetObjectAsInt32(NXEObject object, int32_t* out)
{
    ExtensionContext* context;
    ScriptValue value;
    if (NXEResult read = readValue(object, out, context, value); read != NXE_OK)
        return read;
    ValueKind kind = context->values().kindOf(value);
    if (kind == ValueKind::Integer) {
        *out = context->values().integerOf(value);
        return NXE_OK;
    }
    if (kind != ValueKind::Number)
        return NXE_TYPE_MISMATCH;
    double number = context->values().numberOf(value);
    // The range test is negated so that NaN, for which both comparisons are false, is refused as
    // well. It has to come before the cast, because casting a double outside the int32_t range is
    // undefined.
    if (!(number >= -2147483648.0 && number <= 2147483647.0) || std::trunc(number) != number)
        return NXE_TYPE_MISMATCH;
    *out = static_cast<int32_t>(number);
    return NXE_OK;
}

NXEResult NXEGetObjectAsDouble(NXEObject object, double* out)
{
    ExtensionContext* context;
    ScriptValue value;
    if (NXEResult read = readValue(object, out, context, value); read != NXE_OK)
        return read;
    // Both numeric kinds are read, so the integer 3 gives 3.0. A value of another kind also sets
    // the out parameter to 0, while a bad handle leaves it alone.
    if (!isNumeric(context->values().kindOf(value))) {
        *out = 0;
        return NXE_TYPE_MISMATCH;
    }
    *out = context->values().numberOf(value);
    return NXE_OK;
}

NXEResult NXEGetObjectAsBool(NXEObject object, uint32_t* out)
{
    ExtensionContext* context;
    ScriptValue value;
    // Cleared ahead of the checks, so a given out parameter holds 0 after every failure, a wrong
    // thread included.
    if (out)
        *out = 0;
    if (NXEResult read = readValue(object, out, context, value); read != NXE_OK)
        return read;
    // There is no conversion to a truth value: the integer 1 is a type mismatch.
    if (context->values().kindOf(value) != ValueKind::Boolean)
        return NXE_TYPE_MISMATCH;
    *out = context->values().booleanOf(value) ? 1 : 0;
    return NXE_OK;
}

NXEResult NXENewObjectFromInt32(int32_t value, NXEObject* out)
{
    return newValue(out, [&](player::extensions::ExtensionValues& values) { return values.newInteger(value); });
}

NXEResult NXENewObjectFromUint32(uint32_t value, NXEObject* out)
{
    // Made as a number because newInteger takes an int32_t, which cannot hold values above
    // 2147483647, such as 4294967295.
    return newValue(out, [&](player::extensions::ExtensionValues& values) { return values.newNumber(value); });
}

NXEResult NXENewObjectFromDouble(double value, NXEObject* out)
{
    return newValue(out, [&](player::extensions::ExtensionValues& values) { return values.newNumber(value); });
}

NXEResult NXENewObjectFromBool(uint32_t value, NXEObject* out)
{
    // Any value but 0 makes true, so a 2 passed in here reads back as 1 through
    // NXEGetObjectAsBool.
    return newValue(out, [&](player::extensions::ExtensionValues& values) { return values.newBoolean(value != 0); });
}

NXEResult NXEGetObjectAsUTF8(NXEObject object, uint32_t* length, const uint8_t** out)
{
    ExtensionContext* context;
    ScriptValue value;
    // Folds the two out parameters into the one pointer readValue tests: if either is null, null
    // is passed and the result is NXE_INVALID_ARGUMENT.
    if (NXEResult read = readValue(object, length && out ? out : nullptr, context, value); read != NXE_OK)
        return read;
    if (context->values().kindOf(value) != ValueKind::String)
        return NXE_TYPE_MISMATCH;
    // The context takes the text over, so the bytes outlive this function and last until the call
    // into the extension returns. The length is read before the move, which may leave text empty.
    // It counts UTF-8 bytes, not characters: a single é counts as 2.
    std::string text = context->values().stringOf(value);
    *length = static_cast<uint32_t>(text.size());
    *out = context->keepUntilReturn(std::move(text));
    return NXE_OK;
}

NXEResult NXENewObjectFromUTF8(uint32_t length, const uint8_t* bytes, NXEObject* out)
{
    NXE_CURRENT_CONTEXT(context);
    // A null pointer is refused even with a length of 0. The bytes need no closing zero, since
    // nothing past the length is read: a length of 2 over "abc" makes "ab".
    if (!bytes || !out)
        return NXE_INVALID_ARGUMENT;
    // The text ends at the length or at its first zero, whichever comes first; a length of 0
    // reads nothing.
    size_t size = length == 0 ? 0 : strnlen(reinterpret_cast<const char*>(bytes), length);
    ScriptOutcome made = context->values().newString(std::string(reinterpret_cast<const char*>(bytes), size));
    if (made.kind != ScriptOutcome::Kind::Done)
        return scriptFailure(made);
    *out = context->handleOf(made.value);
    return NXE_OK;
}

NXEResult NXENewObject(const uint8_t* className, uint32_t argc, NXEObject argv[], NXEObject* out, NXEObject* thrown)
{
    NXE_CURRENT_CONTEXT(context);
    // Constructing may run script code, so it is refused while the context has acquisitions
    // outstanding. The property and array functions keep the same rule.
    if (context->hasAcquisitions())
        return NXE_ILLEGAL_STATE;
    if (!className || !out || (argc > 0 && !argv))
        return NXE_INVALID_ARGUMENT;
    // Every argument handle is resolved before the constructor runs, so one bad handle gives
    // NXE_INVALID_OBJECT with no script run. On these early returns the exception parameter is not
    // written.
    std::vector<ScriptValue> args(argc);
    for (uint32_t i = 0; i < argc; ++i) {
        if (!context->valueOf(argv[i], args[i]))
            return NXE_INVALID_OBJECT;
    }
    ScriptOutcome made = context->values().construct(reinterpret_cast<const char*>(className), args);
    reportException(*context, made, thrown);
    if (made.kind == ScriptOutcome::Kind::Done) {
        *out = context->handleOf(made.value);
        return NXE_OK;
    }
    // Takes both the ReferenceError and the number 1065. A ReferenceError with another number,
    // perhaps thrown inside the constructor, stays a script error.
    if (made.kind == ScriptOutcome::Kind::Thrown && made.referenceError && made.errorID == 1065)
        return NXE_NO_SUCH_NAME;
    return scriptFailure(made);
}

NXEResult NXEGetObjectProperty(NXEObject object, const uint8_t* name, NXEObject* out, NXEObject* thrown)
{
    NXE_CURRENT_CONTEXT(context);
    if (context->hasAcquisitions())
        return NXE_ILLEGAL_STATE;
    if (!name || !out)
        return NXE_INVALID_ARGUMENT;
    ScriptValue value;
    if (!context->valueOf(object, value))
        return NXE_INVALID_OBJECT;
    if (!isObjectOrString(context->values().kindOf(value)))
        return NXE_TYPE_MISMATCH;
    ScriptOutcome got = context->values().getProperty(value, reinterpret_cast<const char*>(name));
    reportException(*context, got, thrown);
    if (got.kind == ScriptOutcome::Kind::Done) {
        *out = context->handleOf(got.value);
        return NXE_OK;
    }
    // Any ReferenceError counts as a missing name here, whatever its number, so one thrown inside
    // a getter gives the same result. The exception parameter, when given, holds the thrown value
    // itself.
    if (got.kind == ScriptOutcome::Kind::Thrown && got.referenceError)
        return NXE_NO_SUCH_NAME;
    return scriptFailure(got);
}

NXEResult NXESetObjectProperty(NXEObject object, const uint8_t* name, NXEObject newValue, NXEObject* thrown)
{
    NXE_CURRENT_CONTEXT(context);
    if (context->hasAcquisitions())
        return NXE_ILLEGAL_STATE;
    if (!name)
        return NXE_INVALID_ARGUMENT;
    ScriptValue target, value;
    if (!context->valueOf(object, target))
        return NXE_INVALID_OBJECT;
    if (!isObjectOrString(context->values().kindOf(target)))
        return NXE_TYPE_MISMATCH;
    if (!context->valueOf(newValue, value))
        return NXE_INVALID_OBJECT;
    ScriptOutcome set = context->values().setProperty(target, reinterpret_cast<const char*>(name), value);
    reportException(*context, set, thrown);
    if (set.kind == ScriptOutcome::Kind::Done)
        return NXE_OK;
    // Unlike the getter, this goes by the error number alone: 1056 is told as a missing name and
    // 1074 as a read-only property. Other throws stay script errors.
    if (set.kind == ScriptOutcome::Kind::Thrown && set.errorID == 1056)
        return NXE_NO_SUCH_NAME;
    if (set.kind == ScriptOutcome::Kind::Thrown && set.errorID == 1074)
        return NXE_READ_ONLY;
    return scriptFailure(set);
}

namespace {

// The part both acquire functions share. The acquisition is taken on the context first and the
// pixels are locked second, so a refusal at the first step locks nothing. On success both are
// held, and NXEReleaseBitmapData undoes them. The descriptor is written only once the lock has
// given pixels.
NXEResult acquireBitmap(NXEObject object, NXEBitmapData2& out)
{
    NXE_CURRENT_CONTEXT(context);
    ScriptValue value;
    if (!context->valueOf(object, value))
        return NXE_INVALID_OBJECT;
    if (!context->values().isBitmapData(value))
        return NXE_TYPE_MISMATCH;
    if (!context->acquireBitmap(value))
        return NXE_ILLEGAL_STATE;
    player::extensions::BitmapPixels pixels;
    if (!context->values().lockBitmap(value, pixels) || !pixels.pixels) {
        // Gives back the acquisition taken above, since the caller gets an error and has nothing
        // to release.
        context->releaseBitmap(value);
        return NXE_ILLEGAL_STATE;
    }
    out.width = pixels.width;
    out.height = pixels.height;
    out.hasAlpha = pixels.transparent ? 1 : 0;
    out.isPremultiplied = 1;
    out.isInvertedY = 0;
    out.bits32 = pixels.pixels;
    // The stride is widened to 64 bits before it is negated, because -2147483648 has no positive
    // int32_t. With a stride32 of -100 and a height of 50, bits32 moves back 100 * 49 = 4900
    // pixels and lineStride32 becomes 100. A height of 0 is handled apart, as height - 1 would
    // wrap around.
    if (pixels.stride32 < 0) {
        // Bottom-up rows: the descriptor points at the row lowest in memory.
        uint32_t stride = static_cast<uint32_t>(-static_cast<int64_t>(pixels.stride32));
        out.isInvertedY = 1;
        out.bits32 = pixels.pixels - static_cast<size_t>(stride) * (pixels.height ? pixels.height - 1 : 0);
        out.lineStride32 = stride;
    } else {
        out.lineStride32 = static_cast<uint32_t>(pixels.stride32);
    }
    return NXE_OK;
}

} // namespace

NXEResult NXEAcquireBitmapData2(NXEObject object, NXEBitmapData2* descriptor)
{
    // Tested here although acquireBitmap tests it again, so that a wrong thread is reported ahead
    // of a null descriptor.
    if (!ExtensionContext::current())
        return NXE_WRONG_THREAD;
    if (!descriptor)
        return NXE_INVALID_ARGUMENT;
    return acquireBitmap(object, *descriptor);
}

NXEResult NXEAcquireBitmapData(NXEObject object, NXEBitmapData* descriptor)
{
    if (!ExtensionContext::current())
        return NXE_WRONG_THREAD;
    if (!descriptor)
        return NXE_INVALID_ARGUMENT;
    // Filled on the side first, so a failed acquire leaves the caller's descriptor untouched.
    NXEBitmapData2 full {};
    NXEResult result = acquireBitmap(object, full);
    if (result != NXE_OK)
        return result;
    // The older record has no inversion flag: its word there is left as the caller had it.
    descriptor->width = full.width;
    descriptor->height = full.height;
    descriptor->hasAlpha = full.hasAlpha;
    descriptor->isPremultiplied = full.isPremultiplied;
    descriptor->lineStride32 = full.lineStride32;
    descriptor->bits32 = full.bits32;
    return NXE_OK;
}

NXEResult NXEReleaseBitmapData(NXEObject object)
{
    NXE_CURRENT_CONTEXT(context);
    ScriptValue value;
    if (!context->valueOf(object, value))
        return NXE_INVALID_OBJECT;
    if (!context->values().isBitmapData(value))
        return NXE_TYPE_MISMATCH;
    // The context has to accept the release before the pixels are unlocked. When it refuses, the
    // lock is left alone.
    if (!context->releaseBitmap(value))
        return NXE_ILLEGAL_STATE;
    context->values().unlockBitmap(value);
    return NXE_OK;
}

NXEResult NXEAcquireByteArray(NXEObject object, NXEByteArray* out)
{
    ExtensionContext* context;
    ScriptValue value;
    if (NXEResult read = readValue(object, out, context, value); read != NXE_OK)
        return read;
    if (context->values().kindOf(value) != ValueKind::Object)
        return NXE_TYPE_MISMATCH;
    // Acquired before the bytes are asked for, because their address stays put only while the
    // array is acquired.
    if (!context->acquireByteArray(value))
        return NXE_ILLEGAL_STATE;
    // An object that is no ByteArray is found out only at this point, so its acquisition is given
    // back before the mismatch is returned.
    if (!context->values().isByteArray(value)) {
        context->releaseByteArray(value);
        return NXE_TYPE_MISMATCH;
    }
    uint32_t length = 0;
    uint8_t* bytes = context->values().byteArrayBytes(value, length);
    // An empty array is a success with a null pointer and length 0. It remains acquired and needs
    // its release like any other.
    out->length = bytes ? length : 0;
    out->bytes = bytes;
    return NXE_OK;
}

NXEResult NXEReleaseByteArray(NXEObject object)
{
    NXE_CURRENT_CONTEXT(context);
    ScriptValue value;
    if (!context->valueOf(object, value))
        return NXE_INVALID_OBJECT;
    // No unlocking follows here, unlike for a bitmap: the context's answer alone decides the
    // result.
    return context->releaseByteArray(value) ? NXE_OK : NXE_ILLEGAL_STATE;
}

namespace {

// The checks the array functions share: no acquisitions, a valid Array or Vector.
NXEResult arrayOf(ExtensionContext& context, NXEObject handle, ScriptValue& array)
{
    if (context.hasAcquisitions())
        return NXE_ILLEGAL_STATE;
    if (!context.valueOf(handle, array))
        return NXE_INVALID_OBJECT;
    // isArrayLike is asked only about values already known to be objects. Callers may use array
    // only after NXE_OK.
    if (context.values().kindOf(array) != ValueKind::Object || !context.values().isArrayLike(array))
        return NXE_TYPE_MISMATCH;
    return NXE_OK;
}

// A RangeError is an index out of range; any other throw is a script error.
NXEResult elementFailure(const ScriptOutcome& outcome)
{
    if (outcome.kind == ScriptOutcome::Kind::Thrown && outcome.rangeError)
        return NXE_INVALID_ARGUMENT;
    return scriptFailure(outcome);
}

} // namespace

NXEResult NXEGetArrayLength(NXEObject handle, uint32_t* length)
{
    NXE_CURRENT_CONTEXT(context);
    if (!length)
        return NXE_INVALID_ARGUMENT;
    ScriptValue array;
    if (NXEResult checked = arrayOf(*context, handle, array); checked != NXE_OK)
        return checked;
    // The length is read through numberOf, which takes integers and numbers alike: 3000000000 is
    // too large for an int32_t but fits the uint32_t result.
    ScriptOutcome got = context->values().arrayLength(array);
    if (got.kind != ScriptOutcome::Kind::Done)
        return scriptFailure(got);
    *length = static_cast<uint32_t>(context->values().numberOf(got.value));
    return NXE_OK;
}

NXEResult NXESetArrayLength(NXEObject handle, uint32_t length)
{
    NXE_CURRENT_CONTEXT(context);
    ScriptValue array;
    if (NXEResult checked = arrayOf(*context, handle, array); checked != NXE_OK)
        return checked;
    ScriptOutcome set = context->values().setArrayLength(array, length);
    if (set.kind == ScriptOutcome::Kind::Done)
        return NXE_OK;
    // Error 1126 is told as read-only. Error 1000 gets the same result that an OutOfMemory outcome
    // receives from scriptFailure.
    if (set.kind == ScriptOutcome::Kind::Thrown && set.errorID == 1126)
        return NXE_READ_ONLY;
    if (set.kind == ScriptOutcome::Kind::Thrown && set.errorID == 1000)
        return NXE_INSUFFICIENT_MEMORY;
    return scriptFailure(set);
}

NXEResult NXEGetArrayElementAt(NXEObject handle, uint32_t index, NXEObject* out)
{
    NXE_CURRENT_CONTEXT(context);
    if (!out)
        return NXE_INVALID_ARGUMENT;
    ScriptValue array;
    if (NXEResult checked = arrayOf(*context, handle, array); checked != NXE_OK)
        return checked;
    ScriptOutcome got = context->values().elementAt(array, index);
    // An index that raises a RangeError gives NXE_INVALID_ARGUMENT, the same code as a null out
    // parameter. The out parameter is written only on success.
    if (got.kind != ScriptOutcome::Kind::Done)
        return elementFailure(got);
    *out = context->handleOf(got.value);
    return NXE_OK;
}

NXEResult NXESetArrayElementAt(NXEObject handle, uint32_t index, NXEObject newValue)
{
    NXE_CURRENT_CONTEXT(context);
    ScriptValue array, value;
    if (NXEResult checked = arrayOf(*context, handle, array); checked != NXE_OK)
        return checked;
    // Resolved before the store, so a bad handle leaves the element as it was.
    if (!context->valueOf(newValue, value))
        return NXE_INVALID_OBJECT;
    ScriptOutcome set = context->values().setElementAt(array, index, value);
    // The array functions have no exception parameter: of a thrown value, the caller learns only
    // the result code.
    return set.kind == ScriptOutcome::Kind::Done ? NXE_OK : elementFailure(set);
}

} // extern "C"
