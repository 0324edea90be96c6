#pragma once

#include "player/security/SecurityForward.h"

#include <cstdint>

#include "vm/core/Atom.h"

#include <string>
#include <vector>

namespace pondrak {
class ClassClosure;
class DomainEnv;
class Namespace;
class ScriptEnv;
class String;
}

namespace player {

class PlayerAvmCore;

// An entry of an enumeration table: a text and its value; a table ends with a null text.
struct EnumEntry {
    const char* text;
    int32_t value;
};

// An entry of an enumeration table over the player string table; a table ends with index 0.
struct PlayerStringEnumEntry {
    uint32_t stringIndex;
    int32_t value;
};

// The shared argument checks and lookups of the player's natives, with their fixed errors.
// They throw to the innermost exception frame, so they run inside a script entry.
class PlayerToplevel {
public:
    explicit PlayerToplevel(PlayerAvmCore& core)
        : m_core(core)
    {
    }

    // TypeError 2007 naming the parameter when the pointer is null.
    void checkNullArgument(const void* pointer, const char* parameter);
    // RangeError 2027 with the parameter's name and value when it is negative.
    void checkNonNegative(int32_t value, const char* parameter);
    // ArgumentError 2001 when fewer arguments were given than required.
    void checkArgumentCount(int32_t given, int32_t required);

    // The value of the first entry whose text equals the string; 2007 for a null string,
    // ArgumentError 2008 naming the parameter when none matches.
    int32_t lookupEnumArgument(const EnumEntry* table, const char* parameter, pondrak::String* text);
    // The same over player strings, compared as interned strings.
    int32_t lookupEnumArgumentByString(
        const PlayerStringEnumEntry* table, const char* parameter, pondrak::String* text);
    // The text of the first entry with the value; ArgumentError 2008 naming the parameter when none.
    pondrak::String* enumValueToString(const EnumEntry* table, const char* parameter, int32_t value);
    // 0 to 15: the blend mode's index among the player strings from "opaque" ("normal" is 1);
    // ArgumentError 2008 naming "blendMode" otherwise.
    int32_t blendModeFromString(pondrak::String* text);

    // Whether code of one context may script objects of another: the same context, or the
    // security layer allows it; never without both contexts.
    bool canAccess(const SecurityContext* from, const SecurityContext* to);
    // SecurityError 2047 naming the operation and both URLs when the caller may not access
    // the owner's objects.
    void checkAccess(const SecurityContext* caller, const SecurityContext* owner, const char* operation);
    // The SecurityError of the security layer's verdict (2193 across domains) naming the
    // operation and both URLs when the caller may not reach the content.
    void checkContentAccess(const SecurityContext* caller, const SecurityContext* content, const char* operation);
    // The URL of a context as a script string; "unknown URL" without one.
    pondrak::String* urlOf(const SecurityContext* context);

    // "uri::name", or "a.b.Name", or a bare name in the public namespace: the public namespace
    // of the URI and the local name, both interned.
    void splitQualifiedName(pondrak::String* name, pondrak::Namespace*& ns, pondrak::String*& localName);

    // The value of the definition the name denotes in the domain (a class, a function, a
    // variable's value). "Vector.<T>" names, with or without a package before "Vector", are
    // the vector class applied to the element type, resolved the same way. A name that no
    // script of the domain defines raises ReferenceError missingError with the name; the
    // defining script is initialised first when it has not run.
    pondrak::Atom getDefinition(pondrak::DomainEnv* env, pondrak::String* name, int32_t missingError);
    // Whether the name (both parts of a vector name) is defined in the domain; no script runs.
    bool hasDefinition(pondrak::DomainEnv* env, pondrak::String* name);
    // The names the domain itself defines (not its parents'): "uri::name", or the bare name
    // in the unnamed package, sorted. Texts rather than strings: a string kept only in a
    // standard container does not live across the next allocation.
    std::vector<std::string> qualifiedDefinitionNames(pondrak::DomainEnv* env);

private:
    // The script that defines the public name in the domain, or null.
    pondrak::ScriptEnv* definingScript(pondrak::DomainEnv* env, pondrak::String* uri, pondrak::String* localName);
    // The position of "Vector.<" in a vector type's name ("...Vector.<T>"), or -1.
    int32_t vectorMarker(pondrak::String* name);
    [[noreturn]] void throwArgumentError(
        int32_t errorId, pondrak::String* arg1 = nullptr, pondrak::String* arg2 = nullptr);

    PlayerAvmCore& m_core;
};

} // namespace player
