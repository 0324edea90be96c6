#pragma once

// The fields a class's declarations give its script objects, read and written by name in the
// machine forms of compiled methods. Accessors that only read or write one field are marked
// `[field("_name")]` in the declarations and the build writes their bodies over these; the
// hand-written halves use them for the fields their logic needs.

#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CompiledSupport.h"

#include <cstdint>
#include <type_traits>

namespace pondrak {

// The slot of the object's field of that name in any namespace, or -1 when it has none.
inline int32_t slotNamed(Traits* traits, const char* name)
{
    Binding binding = traits->findAnyNamespace(name);
    return binding.kind() == BindingKind::Var ? int32_t(binding.index()) : -1;
}

// The field's value; undefined when the object has no such field.
inline Atom privateField(ScriptObject* object, const char* name)
{
    int32_t slot = slotNamed(object->traits(), name);
    return slot < 0 ? undefinedAtom : object->getSlotAtom(uint32_t(slot));
}

// Stores the value coerced to the field's type; an object without the field is left as it is.
inline void setPrivateField(ScriptObject* object, const char* name, Atom value)
{
    int32_t slot = slotNamed(object->traits(), name);
    if (slot >= 0)
        object->coerceAndSetSlotAtom(uint32_t(slot), value);
}

// The object an atom holds, or null for null, undefined and values that are no objects.
inline ScriptObject* objectOf(Atom atom)
{
    if (atomKind(atom) != kObjectType || atom == nullObjectAtom)
        return nullptr;
    return static_cast<ScriptObject*>(atomPointer(atom));
}


// An object field's object, or null.
inline ScriptObject* objectField(ScriptObject* object, const char* name)
{
    return objectOf(privateField(object, name));
}

// An Array field's array, or null.
inline ArrayObject* arrayField(ScriptObject* object, const char* name)
{
    return static_cast<ArrayObject*>(objectField(object, name));
}

// Whether a Boolean field holds true.
inline bool booleanField(ScriptObject* object, const char* name)
{
    return privateField(object, name) == trueAtom;
}

// A String field's string, or null.
inline String* stringField(ScriptObject* object, const char* name)
{
    Atom text = privateField(object, name);
    return atomKind(text) == kStringType && !isNullOrUndefined(text) ? static_cast<String*>(atomPointer(text)) : nullptr;
}

// A field in the machine form of the accessor's result. Typed fields hold their type's values,
// so a Boolean field is true or false, a String field a string or null, and a field of a class
// with a native instance type an object of that type or null.
template <typename T> T fieldValue(ScriptObject* object, const char* name, MethodEnv*)
{
    static_assert(std::is_pointer_v<T> && std::is_base_of_v<ScriptObject, std::remove_pointer_t<T>>,
        "a field accessor's result is a value type or a script object type");
    return static_cast<T>(objectField(object, name));
}

template <> inline Atom fieldValue<Atom>(ScriptObject* object, const char* name, MethodEnv*)
{
    return privateField(object, name);
}

template <> inline bool fieldValue<bool>(ScriptObject* object, const char* name, MethodEnv*)
{
    return booleanField(object, name);
}

template <> inline int32_t fieldValue<int32_t>(ScriptObject* object, const char* name, MethodEnv* env)
{
    return coreOf(env)->atomToInt32(privateField(object, name));
}

template <> inline uint32_t fieldValue<uint32_t>(ScriptObject* object, const char* name, MethodEnv* env)
{
    return AvmCore::atomToUint32Of(coreOf(env)->atomToInt32(privateField(object, name)));
}

template <> inline double fieldValue<double>(ScriptObject* object, const char* name, MethodEnv* env)
{
    return coreOf(env)->atomToNumber(privateField(object, name));
}

template <> inline String* fieldValue<String*>(ScriptObject* object, const char* name, MethodEnv*)
{
    return stringField(object, name);
}

template <> inline ScriptObject* fieldValue<ScriptObject*>(ScriptObject* object, const char* name, MethodEnv*)
{
    return objectField(object, name);
}

template <> inline ArrayObject* fieldValue<ArrayObject*>(ScriptObject* object, const char* name, MethodEnv*)
{
    return arrayField(object, name);
}

// Stores a value of a setter's machine form into the field.
inline void setFieldValue(ScriptObject* object, const char* name, Atom value, MethodEnv*)
{
    setPrivateField(object, name, value);
}

inline void setFieldValue(ScriptObject* object, const char* name, bool value, MethodEnv*)
{
    setPrivateField(object, name, value ? trueAtom : falseAtom);
}

inline void setFieldValue(ScriptObject* object, const char* name, int32_t value, MethodEnv*)
{
    setPrivateField(object, name, AvmCore::intToAtom(value));
}

inline void setFieldValue(ScriptObject* object, const char* name, uint32_t value, MethodEnv*)
{
    setPrivateField(object, name, AvmCore::uintToAtom(value));
}

inline void setFieldValue(ScriptObject* object, const char* name, double value, MethodEnv* env)
{
    setPrivateField(object, name, coreOf(env)->doubleToAtom(value));
}

inline void setFieldValue(ScriptObject* object, const char* name, String* value, MethodEnv*)
{
    setPrivateField(object, name, value ? value->toAtom() : nullStringAtom);
}

inline void setFieldValue(ScriptObject* object, const char* name, ScriptObject* value, MethodEnv*)
{
    setPrivateField(object, name, value ? value->toAtom() : nullObjectAtom);
}

} // namespace pondrak
