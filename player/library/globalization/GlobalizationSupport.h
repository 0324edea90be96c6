#pragma once

// Helpers the compiled halves of the globalization classes share: strings to and from the
// globalization layer, the resolved locale names, the status string and the lists of
// available locales.

#include "abc/playerlib.h"
#include "player/library/globalization/GlobalizationObjects.h"

#include <cstdint>

namespace pondrak::playerlib {

String* stringOfUtf8(MethodEnv* env, const char* text);
String* stringOfUtf16(MethodEnv* env, const char16_t* units, int32_t length);
String* statusStringOf(player::GlobalizationObject* object, MethodEnv* env);
// The requested or actual name of the object's locale pair, or null without one; the
// object's status is left as it was.
String* requestedLocaleNameOf(player::ResolvedLocaleObject* object, MethodEnv* env);
String* actualLocaleNameOf(player::ResolvedLocaleObject* object, MethodEnv* env);
// A new empty Vector.<String>.
ObjectVectorObject* newStringVector(MethodEnv* env);
// The names of the available locales that resolve to themselves under the keyword.
// Failures throw IllegalOperationError naming the operation.
ObjectVectorObject* availableLocaleNames(const char* keyword, const char* operation, MethodEnv* env);
// TypeError 2007 naming "Constructor Failed".
[[noreturn]] void throwConstructorFailed(MethodEnv* env);
// Error 2008 (as ArgumentError) naming the parameter.
[[noreturn]] void throwNotAcceptedValue(const char* parameter, MethodEnv* env);

} // namespace pondrak::playerlib
