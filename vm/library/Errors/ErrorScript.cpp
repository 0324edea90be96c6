/*
 * Builds the text of numbered errors, throws them, and prints an error from its name and message.
 * throwErrorOfType fetches the template for the number, fills its placeholders, constructs the
 * given type with the text and throws the result. Filling goes through the RegExp class where it
 * can and through a hand-written loop otherwise. Unless the caller brings its own replacer, both
 * ways take their values from placeholderValue and so agree.
 */
#include "vm/library/Errors/ErrorScript.h"

#include "vm/core/AddOperator.h"
#include "vm/core/AvmCore.h"
#include "vm/core/PlainObject.h"
#include "vm/core/RegExpOperations.h"
#include "vm/core/Traits.h"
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
    // "%1" gives position 0, the first value. "%0" gives -1 and "%7" gives 6, both out of range,
    // so they become empty, as does "%3" when two values were passed.
    int32_t position = int32_t(digit) - '1';
    if (position < 0 || position >= kPlaceholderCount || position >= restCount)
        return core->emptyString();
    return core->atomToString(rest[position]);
}

bool isDigit(uint32_t unit)
{
    return unit >= '0' && unit <= '9';
}

// The replacer function of the message's placeholders: each match of %[0-9] becomes the
// value of its digit.
class PlaceholderReplacer : public PlainObject {
public:
    PlaceholderReplacer(Traits* traits, AvmCore* core, const Atom* rest, int32_t restCount)
        : PlainObject(traits)
        , m_core(core)
        , m_rest(rest)
        , m_restCount(restCount)
    {
    }
    Atom call(int32_t argc, Atom* argv) override
    {
        // argv[1] is the matched text, such as "%2"; argv[0] is the receiver.
        return placeholderReplacement(m_core, argc >= 1 ? argv[1] : undefinedAtom, m_rest, m_restCount)->toAtom();
    }

private:
    AvmCore* m_core;
    // Borrowed from the caller, not copied, so the replacer can be called only while that array
    // lives.
    const Atom* m_rest;
    int32_t m_restCount;
};

// The placeholders replaced through the toplevel's RegExp, as script code would: a global
// %[0-9] and the replacer. Null when the toplevel has no RegExp class that matches.
String* replaceThroughRegExp(
    Toplevel* toplevel, String* text, const Atom* rest, int32_t restCount, ScriptObject* replacer)
{
    AvmCore* core = toplevel->core();
    auto* operations = dynamic_cast<RegExpOperations*>(toplevel->builtinClass(BuiltinClassId::RegExp));
    // Null here sends throwErrorOfType to replaceErrorPlaceholders.
    Traits* traits = core->builtinTraits().objectTraits;
    if (!operations || !traits)
        return nullptr;
    // Interned pattern and flags: the core's regular-expression cache knows them by identity.
    ScriptObject* placeholders = operations->newRegExp(
        core->internConstantStringLatin1("%[0-9]"), core->internConstantStringLatin1("g"));
    // A replacer from the caller is used as it is, and rest and restCount then play no part.
    if (!replacer)
        replacer = new (ScriptObject::allocInstance(core->gc(), traits, sizeof(PlaceholderReplacer)))
            PlaceholderReplacer(traits, core, rest, restCount);
    return operations->replaceWithFunctionOf(placeholders, text, replacer);
}

} // namespace

String* placeholderReplacement(AvmCore* core, Atom matched, const Atom* rest, int32_t restCount)
{
    String* text = isNullOrUndefined(matched) ? nullptr : core->atomToString(matched);
    if (!text || text->length() < 2)
        return core->emptyString();
    return placeholderValue(core, text->charAt(1), rest, restCount);
}

String* replaceErrorPlaceholders(AvmCore* core, String* text, const Atom* rest, int32_t restCount)
{
    String* result = core->emptyString();
    int32_t copied = 0;
    // Stops one short of the end, so a final "%" with nothing after it stays as text. With "a%1b"
    // and the value "x", the match at 1 appends "a" and "x" and sets copied to 3; the tail "b"
    // completes "axb".
    for (int32_t i = 0; i + 1 < text->length(); ++i) {
        if (text->charAt(i) != '%' || !isDigit(text->charAt(i + 1)))
            continue;
        result = core->concatStrings(result, text->substring(copied, i));
        result = core->concatStrings(result, placeholderValue(core, text->charAt(i + 1), rest, restCount));
        copied = i + 2;
        // Together with the loop's own step this passes over the digit as well.
        ++i;
    }
    // A match leaves copied at 2 or more, so 0 means there was none and the text itself can be
    // returned.
    if (copied == 0)
        return text;
    return core->concatStrings(result, text->substring(copied, text->length()));
}

String* errorToString(AvmCore* core, Atom name, Atom message)
{
    // An empty message leaves the name alone, without the colon. A null message is not strictly
    // equal to "" and goes on to the additions.
    if (core->strictEquals(message, core->emptyString()->toAtom()) == trueAtom)
        return core->atomToStringOrNull(name);
    // Adding ": " to the name first makes the left side a String, so name 1 and message 2 join as
    // "1: 2" and are not summed.
    Atom named = opAdd(core, name, core->newConstantStringLatin1(": ")->toAtom());
    return core->atomToStringOrNull(opAdd(core, named, message));
}

void throwErrorOfType(
    Toplevel* toplevel, ClassClosure* type, uint32_t index, const Atom* rest, int32_t restCount, ScriptObject* replacer)
{
    AvmCore* core = toplevel->core();
    String* text = core->getErrorMessage(int32_t(index));
    if (!text)
        toplevel->throwTypeError(kConvertNullError);
    String* replaced = replaceThroughRegExp(toplevel, text, rest, restCount, replacer);
    text = replaced ? replaced : replaceErrorPlaceholders(core, text, rest, restCount);
    // Tested after the text is built, so a number without a message is reported before a missing
    // type.
    if (!type)
        toplevel->throwTypeError(kConstructOfNonFunctionError);
    // Slot 0 is the receiver, which the count of 2 leaves out.
    Atom argv[3] = { nullObjectAtom, text->toAtom(), AvmCore::intToAtom(int32_t(index)) };
    core->throwAtom(type->construct(2, argv));
}

} // namespace pondrak
