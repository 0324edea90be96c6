/*
 * Gives the globalization natives their shared conversions to script strings and vectors, their
 * common errors and the registration of their classes. A locale name travels from an object's pair
 * to a copied record, then to a stack buffer and at last to a script string. These lookups use a
 * status of their own, so reading a name leaves the object's last status alone. The throwing
 * helpers do not return, so native records and iterators are released before an error is raised.
 */
#include "player/library/globalization/GlobalizationSupport.h"

#include "api/text/globalization/LocaleResolution.h"
#include "player/library/LibrarySupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"

namespace pondrak::playerlib {

// The text must end in a zero, as no length is passed. The cast only changes the character type to
// the unsigned bytes that the string factory takes.
String* stringOfUtf8(MethodEnv* env, const char* text)
{
    return env->toplevel()->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text));
}

String* stringOfUtf16(MethodEnv* env, const char16_t* units, int32_t length)
{
    return env->toplevel()->core()->newStringUTF16(units, length);
}

// Interning lets repeated reads of the same status share one string.
String* statusStringOf(player::GlobalizationObject* object, MethodEnv* env)
{
    return env->toplevel()->core()->internStringLatin1(object->statusString());
}

namespace {

// Shared by the requested and actual name getters, which differ only in the kind passed. The
// result is null when the object has no pair or the locale cannot be copied, so callers must
// expect a null string.
String* localeNameOf(player::ResolvedLocaleObject* object, int kind, MethodEnv* env)
{
    const apitext::LocalePair* pair = object->localePair();
    if (!pair)
        return nullptr;
    apitext::GlobalizationStatus status = apitext::kNoError;
    apitext::LocaleRecord* copy = apitext::LocalePair::copyLocale(pair, kind, &status);
    if (!copy)
        return nullptr;
    char name[256];
    apitext::LocaleRecord::getName(copy, name, sizeof(name), &status);
    // The copy belongs to this function. Its name is already in the local buffer, so it can go
    // before the string is made.
    apitext::LocaleRecord::release(copy);
    // The buffer is read only if the name was written successfully, as it is not initialized
    // beforehand.
    return stringOfUtf8(env, apitext::isFailure(status) ? "" : name);
}

} // namespace

String* requestedLocaleNameOf(player::ResolvedLocaleObject* object, MethodEnv* env)
{
    return localeNameOf(object, apitext::LocalePair::Requested, env);
}

String* actualLocaleNameOf(player::ResolvedLocaleObject* object, MethodEnv* env)
{
    return localeNameOf(object, apitext::LocalePair::Actual, env);
}

ObjectVectorObject* newStringVector(MethodEnv* env)
{
    auto* vectors = static_cast<VectorClass*>(builtinClassOf(env, BuiltinClassId::Vector));
    // Vector is generic, so the class for String elements has to be obtained from it before an
    // instance can be constructed.
    ClassClosure* stringVector = vectors->typedClass(builtinClassOf(env, BuiltinClassId::String));
    // The count given to construct is 0 although the array has one entry: slot 0 holds the
    // receiver, which is not counted as an argument. The vector therefore starts empty.
    Atom argv[1] = { stringVector->toAtom() };
    return static_cast<ObjectVectorObject*>(api::display::objectOfAtom(stringVector->construct(0, argv)));
}

// Walks the native iterator for the keyword and collects the name of each locale. A failure inside
// the loop throws away what was gathered and raises an error instead of returning part of the
// list.
ObjectVectorObject* availableLocaleNames(const char* keyword, const char* operation, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    apitext::GlobalizationStatus status = apitext::kNoError;
    apitext::AvailableLocaleIterator* iterator = apitext::AvailableLocaleIterator::open(keyword, &status);
    if (!iterator)
        toplevel->throwErrorOfClass(BuiltinClassId::IllegalOperationError, kIllegalNativeMethodBodyError,
            toplevel->core()->newStringLatin1(operation));
    ObjectVectorObject* names = newStringVector(env);
    while (iterator->next(&status)) {
        apitext::LocaleRecord* candidate = iterator->current(&status);
        char name[32];
        if (candidate)
            apitext::LocaleRecord::getName(candidate, name, sizeof(name), &status);
        // Released on every turn before the status is examined, so the error paths below have only
        // the iterator left to close.
        apitext::LocaleRecord::release(candidate);
        if (apitext::isFailure(status)) {
            apitext::AvailableLocaleIterator::close(iterator);
            // A name too long for the 32-byte buffer is reported in the same way as exhausted
            // memory; other failures carry the operation text instead.
            if (status == apitext::kBufferOverflowError || status == apitext::kMemoryAllocationError)
                toplevel->throwErrorOfClass(BuiltinClassId::IllegalOperationError, kOutOfMemoryError);
            toplevel->throwErrorOfClass(BuiltinClassId::IllegalOperationError, kIllegalNativeMethodBodyError,
                toplevel->core()->newStringLatin1(operation));
        }
        names->setUintProperty(names->get_length(), stringOfUtf8(env, name)->toAtom());
    }
    apitext::AvailableLocaleIterator::close(iterator);
    return names;
}

// Reuses the null argument error with this text where a parameter name would go, so scripts see
// the same kind of error as for a null argument.
void throwConstructorFailed(MethodEnv* env)
{
    env->toplevel()->throwNullArgumentError("Constructor Failed");
}

// The text is inserted into the error as given. Callers pass operation names and short phrases as
// well as parameter names, so it need not match a real parameter.
void throwNotAcceptedValue(const char* parameter, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    toplevel->throwErrorOfClass(BuiltinClassId::ArgumentError, kInvalidEnumValueError, toplevel->core()->newStringLatin1(parameter));
}

} // namespace pondrak::playerlib

namespace pondrak::playerlib {

// Classes made without an ApiClass value get no native identity there: the status, mode, style and
// context constant classes. The others pass the value that stands for their own class.
void makeGlobalizationClasses(ClassMaker& maker)
{
    using api::display::ApiClass;
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_globalization_LastOperationStatus, object);
    maker.make(classIndex_glimt_globalization_LocaleID, object, ApiClass::LocaleID);
    maker.make(classIndex_glimt_globalization_StringTools, object, ApiClass::StringTools);
    maker.make(classIndex_glimt_globalization_CollatorMode, object);
    maker.make(classIndex_glimt_globalization_Collator, object, ApiClass::Collator);
    maker.make(classIndex_glimt_globalization_NumberParseResult, object, ApiClass::NumberParseResult);
    maker.make(classIndex_glimt_globalization_CurrencyParseResult, object, ApiClass::CurrencyParseResult);
    maker.make(classIndex_glimt_globalization_NumberFormatter, object, ApiClass::NumberFormatter);
    // The script class extends Object directly, although its native instance type derives from
    // NumberFormatterObject; the C++ hierarchy is not visible to scripts.
    maker.make(classIndex_glimt_globalization_CurrencyFormatter, object, ApiClass::CurrencyFormatter);
    maker.make(classIndex_glimt_globalization_DateTimeStyle, object);
    maker.make(classIndex_glimt_globalization_DateTimeNameStyle, object);
    maker.make(classIndex_glimt_globalization_DateTimeNameContext, object);
    maker.make(classIndex_glimt_globalization_DateTimeFormatter, object, ApiClass::DateTimeFormatter);
}

} // namespace pondrak::playerlib
