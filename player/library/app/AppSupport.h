#pragma once

// What the application classes' compiled methods share: private fields found by name in a
// class's traits, UTF-8 strings, objects of atoms.

#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"

#include <optional>
#include <string>

namespace pondrak::playerlib {

inline int32_t slotNamed(Traits* traits, const char* name)
{
    Binding binding = traits->findAnyNamespace(name);
    return binding.kind() == BindingKind::Var ? int32_t(binding.index()) : -1;
}

inline Atom privateField(ScriptObject* object, const char* name)
{
    int32_t slot = slotNamed(object->traits(), name);
    return slot < 0 ? undefinedAtom : object->getSlotAtom(uint32_t(slot));
}

inline void setPrivateField(ScriptObject* object, const char* name, Atom value)
{
    int32_t slot = slotNamed(object->traits(), name);
    if (slot >= 0)
        object->coerceAndSetSlotAtom(uint32_t(slot), value);
}

inline String* utf8(AvmCore* core, const std::string& text)
{
    return String::createUTF8(core, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

inline Atom stringOrNull(AvmCore* core, const std::optional<std::string>& text)
{
    return text ? utf8(core, *text)->toAtom() : nullStringAtom;
}

inline ScriptObject* objectOf(Atom atom)
{
    if (atomKind(atom) != kObjectType || atom == nullObjectAtom)
        return nullptr;
    return static_cast<ScriptObject*>(atomPointer(atom));
}

} // namespace pondrak::playerlib
