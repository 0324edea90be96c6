#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class NumberClass;
class String;

// The compiled half of Number, int, uint and Boolean: the GS3 instance methods, whose
// receiver is the primitive itself, and the prototype functions with their receiver
// checks. Every digit is printed by Number's two private natives.
class NumberScript {
public:
    // The classes whose prototype functions check their receiver.
    enum class Kind { Number, Int, Uint, Boolean };

    explicit NumberScript(NumberClass* numberClass)
        : m_numberClass(numberClass)
    {
    }

    // Number's GS3 methods. Radix and digits are converted by int.
    String* toString(double receiver, Atom radix);
    String* toExponential(double receiver, Atom digits);
    // Decimal text when digits is undefined or null.
    String* toPrecision(double receiver, Atom digits);
    String* toFixed(double receiver, Atom digits);

    // The prototype's toString (toLocaleString is the same function): the prototype itself
    // prints as "0" ("false" for Boolean); a receiver of another type raises TypeError 1004
    // naming the function.
    String* prototypeToString(Kind kind, Atom receiver, Atom prototype, Atom radix);
    // The prototype's valueOf: 0 (false) for the prototype itself, 1004 for other types.
    Atom prototypeValueOf(Kind kind, Atom receiver, Atom prototype);
    // The prototype's toExponential, toPrecision and toFixed of all three numeric classes:
    // any receiver converted to a number, no check.
    String* prototypeToExponential(Atom receiver, Atom digits);
    String* prototypeToPrecision(Atom receiver, Atom digits);
    String* prototypeToFixed(Atom receiver, Atom digits);

    // The script is test of the receiver against the class: ints and uints are Numbers;
    // a number is an int or a uint when it holds such a value exactly.
    static bool isOfKind(Kind kind, Atom value);

private:
    double toNumber(Atom value);
    [[noreturn]] void throwIncompatible(Kind kind, const char* method);

    NumberClass* m_numberClass;
};

} // namespace pondrak
