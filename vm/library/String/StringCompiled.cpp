// The compiled methods of String.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinClasses.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/internal/PrototypeFunctions.h"

namespace pondrak::corelib {

namespace {

// Implements the compiled half of the script class String as two families of functions. The
// String_GS3_ methods get a receiver that is already a String, while the String_closure_ functions
// behind the prototype take any Atom and, apart from fromCharCode, toString and valueOf, turn it
// into text first. Both families then end in the same StringClass and String natives, with
// concatValues and splitText shared so that the two forms cannot drift apart. String_cinit puts
// the closures on the class object and the prototype, and has to run before scripts can find them
// there.
constexpr uint32_t kNoLimit = 0xFFFFFFFF;

// The cast is not checked: it holds as long as the String slot of the builtin classes contains a
// StringClass.
StringClass* stringClassOf(MethodEnv* env)
{
    return static_cast<StringClass*>(builtinClassOf(env, BuiltinClassId::String));
}

// The receiver of a prototype function converted by ToString.
String* receiverText(MethodEnv* env, Atom receiver)
{
    // No kind of receiver is turned away here, so a number 12 is searched as the text "12". The
    // prototype's toString and valueOf go through prototypeText instead, which does not convert.
    return coreOf(env)->atomToString(receiver);
}

// Joins from left to right, converting each value just before it is appended: "a" with 1 and true
// gives "a1", then "a1true". A count of zero returns text itself, and values is not read.
String* concatValues(MethodEnv* env, String* text, const Atom* values, uint32_t count)
{
    AvmCore* core = coreOf(env);
    for (uint32_t i = 0; i < count; ++i)
        text = core->concatStrings(text, core->atomToString(values[i]));
    return text;
}

ArrayObject* splitText(MethodEnv* env, String* text, Atom delimiter, Atom limit)
{
    // An undefined or null limit keeps the largest uint32_t. Null has to be caught before the
    // conversion, because ToNumber turns it into 0, which would ask for no parts at all.
    uint32_t count = kNoLimit;
    // The number passes through a signed 32-bit integer before it becomes unsigned, so a limit of
    // -1 becomes 0xFFFFFFFF, the same as no limit.
    if (!isNullOrUndefined(limit))
        count = uint32_t(AvmCore::doubleToInt32(coreOf(env)->atomToNumber(limit)));
    return stringClassOf(env)->_split(text, delimiter, count);
}

// The prototype's toString and valueOf: the empty string on String.prototype itself,
// TypeError 1004 naming the function on anything but a string.
String* prototypeText(MethodEnv* env, Atom receiver, const char* functionName)
{
    // This comes before the kind test because the prototype is let through by identity; a receiver
    // that is not of string kind would otherwise end in the TypeError.
    if (receiver == prototypeAtomOf(env, BuiltinClassId::String))
        return coreOf(env)->emptyString();
    // The second condition also refuses a null reference that carries the string kind, so no null
    // pointer is returned. The cast below relies on throwTypeError not returning.
    if (atomKind(receiver) != kStringType || isNullOrUndefined(receiver))
        env->toplevel()->throwTypeError(kIncompatibleReceiverError, coreOf(env)->newConstantStringLatin1(functionName));
    return static_cast<String*>(atomPointer(receiver));
}

} // namespace

Atom String_iinit(String* receiver, Atom value, MethodEnv* env)
{
    // Only Object's constructor: the class object makes the string.
    return undefinedAtom;
}

// The receiver is the starting text and needs no conversion; with no arguments the result is the
// receiver itself.
String* String_GS3_concat(String* receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    return concatValues(env, receiver, rest, restCount);
}

// The pattern is handed on as an Atom without being converted here, and replace and search do the
// same.
ArrayObject* String_GS3_match(String* receiver, Atom pattern, MethodEnv* env)
{
    return stringClassOf(env)->_match(receiver, pattern);
}

String* String_GS3_replace(String* receiver, Atom pattern, Atom replacement, MethodEnv* env)
{
    return stringClassOf(env)->_replace(receiver, pattern, replacement);
}

int32_t String_GS3_search(String* receiver, Atom pattern, MethodEnv* env)
{
    return stringClassOf(env)->_search(receiver, pattern);
}

ArrayObject* String_GS3_split(String* receiver, Atom delimiter, Atom limit, MethodEnv* env)
{
    return splitText(env, receiver, delimiter, limit);
}

// The receiver's type already guarantees a String, so the check that prototypeText makes for the
// prototype's function is not needed.
String* String_GS3_toString(String* receiver, MethodEnv* env)
{
    return receiver;
}

String* String_GS3_valueOf(String* receiver, MethodEnv* env)
{
    return receiver;
}

// The receiver is ignored, so the function gives the same result when it is detached from the
// class.
String* String_closure_fromCharCode(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    StringClass* strings = stringClassOf(env);
    // A single code returns the native's string directly, without a concatenation. Otherwise each
    // code is converted by itself and appended in order: 72 and 105 give "H", then "Hi". No codes
    // give the empty string.
    if (restCount == 1)
        return strings->fromCharCode(rest, 1);
    AvmCore* core = coreOf(env);
    String* text = core->emptyString();
    for (uint32_t i = 0; i < restCount; ++i)
        text = core->concatStrings(text, strings->fromCharCode(rest + i, 1));
    return text;
}

// The arguments arrive as String and double, so their conversion is over before the receiver's
// text is taken. The other closures with typed parameters share this order.
int32_t String_closure_indexOf(Atom receiver, String* s, double i, MethodEnv* env)
{
    return receiverText(env, receiver)->indexOf(s, i);
}

int32_t String_closure_lastIndexOf(Atom receiver, String* s, double i, MethodEnv* env)
{
    return receiverText(env, receiver)->lastIndexOf(s, i);
}

String* String_closure_charAt(Atom receiver, double i, MethodEnv* env)
{
    return receiverText(env, receiver)->charAt(i);
}

double String_closure_charCodeAt(Atom receiver, double i, MethodEnv* env)
{
    return receiverText(env, receiver)->charCodeAt(i);
}

// The receiver is converted before the first value, which scripts can observe when both have a
// toString of their own.
String* String_closure_concat(Atom receiver, Atom* rest, uint32_t restCount, MethodEnv* env)
{
    return concatValues(env, receiverText(env, receiver), rest, restCount);
}

int32_t String_closure_localeCompare(Atom receiver, Atom other, MethodEnv* env)
{
    return receiverText(env, receiver)->localeCompare(other);
}

ArrayObject* String_closure_match(Atom receiver, Atom pattern, MethodEnv* env)
{
    return stringClassOf(env)->_match(receiverText(env, receiver), pattern);
}

String* String_closure_replace(Atom receiver, Atom pattern, Atom replacement, MethodEnv* env)
{
    return stringClassOf(env)->_replace(receiverText(env, receiver), pattern, replacement);
}

int32_t String_closure_search(Atom receiver, Atom pattern, MethodEnv* env)
{
    return stringClassOf(env)->_search(receiverText(env, receiver), pattern);
}

String* String_closure_slice(Atom receiver, double start, double end, MethodEnv* env)
{
    return receiverText(env, receiver)->slice(start, end);
}

// The receiver is converted before splitText converts the limit.
ArrayObject* String_closure_split(Atom receiver, Atom delimiter, Atom limit, MethodEnv* env)
{
    return splitText(env, receiverText(env, receiver), delimiter, limit);
}

String* String_closure_substring(Atom receiver, double start, double end, MethodEnv* env)
{
    return receiverText(env, receiver)->substring(start, end);
}

String* String_closure_substr(Atom receiver, double start, double length, MethodEnv* env)
{
    return receiverText(env, receiver)->substr(start, length);
}

String* String_closure_toLowerCase(Atom receiver, MethodEnv* env)
{
    return receiverText(env, receiver)->toLowerCase();
}

String* String_closure_toUpperCase(Atom receiver, MethodEnv* env)
{
    return receiverText(env, receiver)->toUpperCase();
}

String* String_closure_toString(Atom receiver, MethodEnv* env)
{
    return prototypeText(env, receiver, "String.prototype.toString");
}

// Passes its own name to prototypeText, so that error 1004 tells valueOf from toString.
Atom String_closure_valueOf(Atom receiver, MethodEnv* env)
{
    if (receiver == prototypeAtomOf(env, BuiltinClassId::String))
        return coreOf(env)->emptyString()->toAtom();
    return prototypeText(env, receiver, "String.prototype.valueOf")->toAtom();
}

Atom String_cinit(StringClass* receiver, MethodEnv* env)
{
    // String.length is the class object's own constant 1, not the length of a string.
    setClassConstant(env, receiver, "length", integer(1));
    // fromCharCode is a property of the class object that for..in lists.
    installPrototypeFunction(env, receiver, "fromCharCode", methodIndex_String_closure_fromCharCode);
    ScriptObject* prototype = receiver->prototypePtr();
    const PrototypeFunction functions[] = {
        { "indexOf", methodIndex_String_closure_indexOf },
        { "lastIndexOf", methodIndex_String_closure_lastIndexOf },
        { "charAt", methodIndex_String_closure_charAt },
        { "charCodeAt", methodIndex_String_closure_charCodeAt },
        { "concat", methodIndex_String_closure_concat },
        { "localeCompare", methodIndex_String_closure_localeCompare },
        { "match", methodIndex_String_closure_match },
        { "replace", methodIndex_String_closure_replace },
        { "search", methodIndex_String_closure_search },
        { "slice", methodIndex_String_closure_slice },
        { "split", methodIndex_String_closure_split },
        { "substring", methodIndex_String_closure_substring },
        { "substr", methodIndex_String_closure_substr },
    };
    // Covers the functions that have one name each; the case functions follow separately because
    // each is stored under two names.
    installPrototypeFunctions(env, prototype, functions);
    // The locale variants are the same function objects as the plain ones.
    FunctionObject* lower
        = installPrototypeFunction(env, prototype, "toLocaleLowerCase", methodIndex_String_closure_toLowerCase);
    // Stores the object returned by the install instead of installing again, so toLowerCase ===
    // toLocaleLowerCase holds in scripts. A second install would make a separate function.
    setPrototypeProperty(env, prototype, "toLowerCase", lower->toAtom());
    FunctionObject* upper
        = installPrototypeFunction(env, prototype, "toLocaleUpperCase", methodIndex_String_closure_toUpperCase);
    setPrototypeProperty(env, prototype, "toUpperCase", upper->toAtom());
    installPrototypeFunction(env, prototype, "toString", methodIndex_String_closure_toString);
    installPrototypeFunction(env, prototype, "valueOf", methodIndex_String_closure_valueOf);
    // Comes after the last property is set, since it gets only the prototype and no list of names.
    // The class object is not passed, which leaves fromCharCode listed.
    dontEnumPrototype(prototype);
    return undefinedAtom;
}

} // namespace pondrak::corelib
