/*
 * Turns an error number into a thrown error object: the message is looked up, its placeholders are
 * filled from the arguments, and the error class is constructed with text and number. Also holds
 * the conversion of an error to a string.
 */
#include "vm/library/Errors/ErrorScript.h"

#include "vm/core/AddOperator.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/library/NativeToplevel.h"

namespace pondrak {

namespace {

// Placeholders reach as far as %6.
constexpr int32_t kPlaceholderCount = 6;

// What one "%" and digit pair becomes.
String* placeholderValue(AvmCore* core, uint32_t digit, const Atom* rest, int32_t restCount)
{
    // '1' maps to index 0, while '0' gives -1 and so an empty string, as does a digit with no
    // argument.
    int32_t position = int32_t(digit) - '1';
    if (position < 0 || position >= kPlaceholderCount || position >= restCount)
        return core->emptyString();
    return core->atomToString(rest[position]);
}

bool isDigit(uint32_t unit)
{
    return unit >= '0' && unit <= '9';
}

} // namespace

String* replaceErrorPlaceholders(AvmCore* core, String* text, const Atom* rest, int32_t restCount)
{
    String* result = core->emptyString();
    int32_t copied = 0;
    // For "a %1 b" with argument "x", the match at i = 2 appends "a " and "x" and sets copied to
    // 4; " b" follows after the loop. Inserted text is never rescanned.
    for (int32_t i = 0; i + 1 < text->length(); ++i) {
        if (text->charAt(i) != '%' || !isDigit(text->charAt(i + 1)))
            continue;
        result = core->concatStrings(result, text->substring(copied, i));
        result = core->concatStrings(result, placeholderValue(core, text->charAt(i + 1), rest, restCount));
        copied = i + 2;
        ++i;
    }
    // A match sets copied to at least 2, so 0 means nothing was replaced.
    if (copied == 0)
        return text;
    return core->concatStrings(result, text->substring(copied, text->length()));
}

String* errorToString(AvmCore* core, Atom name, Atom message)
{
    // An empty message gives the name alone, without ": ".
    if (core->strictEquals(message, core->emptyString()->toAtom()) == trueAtom)
        return core->atomToStringOrNull(name);
    Atom named = opAdd(core, name, core->newConstantStringLatin1(": ")->toAtom());
    return core->atomToStringOrNull(opAdd(core, named, message));
}

void throwErrorOfType(Toplevel* toplevel, ClassClosure* type, uint32_t index, const Atom* rest, int32_t restCount)
{
    AvmCore* core = toplevel->core();
    String* text = core->getErrorMessage(int32_t(index));
    if (!text)
        toplevel->throwTypeError(kConvertNullError);
    text = replaceErrorPlaceholders(core, text, rest, restCount);
    if (!type)
        toplevel->throwTypeError(kConstructOfNonFunctionError);
    // The first slot is the receiver and is not counted, hence three atoms but an argument count
    // of 2.
    Atom argv[3] = { nullObjectAtom, text->toAtom(), AvmCore::intToAtom(int32_t(index)) };
    core->throwAtom(type->construct(2, argv));
}

} // namespace pondrak
