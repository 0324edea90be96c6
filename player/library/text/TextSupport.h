#pragma once

// Helpers the compiled halves of the text classes share: strings in and out, names from a
// fixed table, new arrays and formats.

#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "player/library/text/TextObjects.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <cstring>
#include <string>

namespace movie {
struct SCharacter;
}

namespace pondrak::playerlib {

// Which of a movie's two font tables a lookup reads: the classic fonts or the compact ones that
// carry a font file.
enum class FontTable { Classic, Compact };

// The font the calling movie embeds under the name in exactly that style (1 bold, 2 italic), or
// null.
movie::SCharacter* embeddedFont(MethodEnv* env, const std::string& name, int32_t style, FontTable table);

inline String* unitsString(MethodEnv* env, const std::u16string& units)
{
    return env->toplevel()->core()->newStringUTF16(units.data(), static_cast<int32_t>(units.size()));
}

inline String* utf8String(MethodEnv* env, const std::string& text)
{
    return env->toplevel()->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()),
        static_cast<int32_t>(text.size()));
}

inline std::u16string unitsOf(String* value)
{
    StackUTF16String units(value);
    return std::u16string(units.c_str(), static_cast<size_t>(units.length()));
}

inline std::string utf8Of(String* value)
{
    StackUTF8String text(value);
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// The index of the value in the table (exact comparison), or -1.
template <size_t N> int nameIndex(String* value, const char* const (&names)[N])
{
    std::string text = utf8Of(value);
    for (size_t i = 0; i < N; ++i) {
        if (text == names[i])
            return static_cast<int>(i);
    }
    return -1;
}

inline ArrayObject* newScriptArray(MethodEnv* env, uint32_t capacity = 0)
{
    return static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array))->newArray(capacity);
}

// A new plain Object.
inline ScriptObject* newPlainObject(MethodEnv* env)
{
    Atom argv[] = { nullObjectAtom };
    return api::display::objectOfAtom(builtinClassOf(env, BuiltinClassId::Object)->construct(0, argv));
}

// A new TextFormat, every property unset.
inline player::TextFormatObject* newTextFormat(MethodEnv* env)
{
    Atom argv[] = { nullObjectAtom };
    return static_cast<player::TextFormatObject*>(
        api::display::objectOfAtom(eventsOf(env).apiClass(api::display::ApiClass::TextFormat)->construct(0, argv)));
}

// The TextFormat an atom holds, or null for any other value.
inline player::TextFormatObject* textFormatOf(Atom value, MethodEnv* env)
{
    ScriptObject* object = api::display::objectOfAtom(value);
    ClassClosure* cls = eventsOf(env).apiClass(api::display::ApiClass::TextFormat);
    if (!object || !cls || !object->traits()->isSubtypeOf(cls->instanceTraits()))
        return nullptr;
    return static_cast<player::TextFormatObject*>(object);
}

} // namespace pondrak::playerlib
