/*
 * Checks arguments that scripts pass to native methods, and maps enumeration texts to numbers and
 * back. A check returns quietly when the value is acceptable and otherwise raises a script error
 * through the core. The lookups walk a table and return on the first match; they end in
 * throwArgumentError with no return after it, so they rely on that call not coming back. Names are
 * split into a namespace and a local part, both interned.
 */
#include "player/PlayerToplevel.h"

#include "player/PlayerAvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

namespace player {

using pondrak::BuiltinClassId;
using pondrak::String;

namespace {

// The blend mode names must occupy consecutive player strings in the order of their mode numbers,
// here 244 to 259. Moving one of them changes the number a script's text maps to.
constexpr uint32_t kFirstBlendModeString = 244; // "opaque"
constexpr int32_t kBlendModeCount = 16;

} // namespace

void PlayerToplevel::checkNullArgument(const void* pointer, const char* parameter)
{
    if (pointer)
        return;
    m_core.throwFormattedError(BuiltinClassId::TypeError, 2007, { m_core.internConstantStringLatin1(parameter) });
}

void PlayerToplevel::checkNonNegative(int32_t value, const char* parameter)
{
    if (value >= 0)
        return;
    m_core.throwFormattedError(
        BuiltinClassId::RangeError, 2027, { m_core.internConstantStringLatin1(parameter), m_core.intToString(value) });
}

void PlayerToplevel::checkArgumentCount(int32_t given, int32_t required)
{
    // Only a shortage throws; surplus arguments pass. With 1 given and 2 required, the error
    // carries "1" and "2" in that order.
    if (given >= required)
        return;
    throwArgumentError(2001, m_core.intToString(given), m_core.intToString(required));
}

void PlayerToplevel::throwArgumentError(int32_t errorId, String* arg1, String* arg2)
{
    m_core.throwFormattedError(BuiltinClassId::ArgumentError, errorId, { arg1, arg2 });
}

int32_t PlayerToplevel::lookupEnumArgument(const EnumEntry* table, const char* parameter, String* text)
{
    // The null check has to come first, because the loop calls a method on text.
    checkNullArgument(text, parameter);
    // The table must end with an entry whose text is null; nothing else stops the loop.
    for (const EnumEntry* entry = table; entry->text; ++entry) {
        if (text->equalsLatin1(entry->text))
            return entry->value;
    }
    throwArgumentError(2008, m_core.internConstantStringLatin1(parameter));
}

int32_t PlayerToplevel::lookupEnumArgumentByString(
    const PlayerStringEnumEntry* table, const char* parameter, String* text)
{
    checkNullArgument(text, parameter);
    String* interned = m_core.internString(text);
    // A string index of 0 ends the table, so player string 0 cannot be an entry.
    for (const PlayerStringEnumEntry* entry = table; entry->stringIndex; ++entry) {
        // This compares pointers, not characters. It relies on the player strings being interned,
        // as the text was just above.
        if (m_core.playerString(entry->stringIndex) == interned)
            return entry->value;
    }
    throwArgumentError(2008, m_core.internConstantStringLatin1(parameter));
}

String* PlayerToplevel::enumValueToString(const EnumEntry* table, const char* parameter, int32_t value)
{
    for (const EnumEntry* entry = table; entry->text; ++entry) {
        // When two entries share a value, the earlier one supplies the text.
        if (entry->value == value)
            return m_core.internStringLatin1(entry->text);
    }
    throwArgumentError(2008, m_core.internConstantStringLatin1(parameter));
}

int32_t PlayerToplevel::blendModeFromString(String* text)
{
    checkNullArgument(text, "blendMode");
    String* interned = m_core.internString(text);
    for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
        // The loop index is itself the result: a match with string 247 returns mode 3.
        if (m_core.playerString(kFirstBlendModeString + uint32_t(mode)) == interned)
            return mode;
    }
    throwArgumentError(2008, m_core.internConstantStringLatin1("blendMode"));
}

void PlayerToplevel::splitQualifiedName(String* name, pondrak::Namespace*& ns, String*& localName)
{
    String* uri = m_core.emptyString();
    localName = name;
    // The last separator splits the name, and "::" wins over a dot. "a.b::C" and "a.b.C" both give
    // "a.b" and "C", "a::b.c" gives "a" and "b.c", and a plain "C" keeps the empty URI.
    int32_t colons = name->lastIndexOf(m_core.internConstantStringLatin1("::"));
    int32_t dot = name->lastIndexOf(m_core.internConstantStringLatin1("."));
    if (colons >= 0) {
        uri = name->substring(0, colons);
        // Skips both colons; the dot case below skips one character.
        localName = name->substring(colons + 2, name->length());
    } else if (dot >= 0) {
        uri = name->substring(0, dot);
        localName = name->substring(dot + 1, name->length());
    }
    ns = m_core.internNamespace(m_core.newNamespaceFromURI(m_core.internString(uri), pondrak::Namespace::Public));
    localName = m_core.internString(localName);
}

} // namespace player
