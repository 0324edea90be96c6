// The natives of NumberFormatter, CurrencyFormatter, DateTimeFormatter and the parse results.

#include "abc/playerlib.h"
#include "player/library/globalization/GlobalizationSupport.h"

namespace player {

NumberFormatterObject::~NumberFormatterObject() = default;

// A null pair makes localeNameOf stop before it copies a locale, so both locale name helpers
// return null. CurrencyFormatterObject has no override of its own and inherits this answer.
const apitext::LocalePair* NumberFormatterObject::localePair() const
{
    return nullptr;
}

DateTimeFormatterObject::~DateTimeFormatterObject() = default;

const apitext::LocalePair* DateTimeFormatterObject::localePair() const
{
    return nullptr;
}

} // namespace player

namespace pondrak::playerlib {

// There is no native state to set up for an instance, so the arguments go unread and the result is
// undefined, which natives without a script value return here.
Atom glimt_globalization_DateTimeStyle_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_globalization_DateTimeStyle_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_globalization_DateTimeNameStyle_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_globalization_DateTimeNameStyle_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_globalization_DateTimeNameContext_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_globalization_DateTimeNameContext_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

// The class initializers from here on do no native work either. They differ from those above in
// taking their own class type rather than a plain ClassClosure, so each signature must follow its
// class declaration.
Atom glimt_globalization_NumberParseResult_cinit(player::NumberParseResultClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_globalization_CurrencyParseResult_cinit(player::CurrencyParseResultClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_globalization_NumberFormatter_cinit(player::NumberFormatterClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_globalization_CurrencyFormatter_cinit(player::CurrencyFormatterClass*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_globalization_DateTimeFormatter_cinit(player::DateTimeFormatterClass*, MethodEnv*)
{
    return undefinedAtom;
}

} // namespace pondrak::playerlib
