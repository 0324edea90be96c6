// The natives of DateTimeFormatter and its constant classes.

#include "abc/playerlib.h"
#include "player/library/globalization/GlobalizationSupport.h"

namespace player {

DateTimeFormatterObject::~DateTimeFormatterObject() = default;

const apitext::LocalePair* DateTimeFormatterObject::localePair() const
{
    return nullptr;
}

} // namespace player

namespace pondrak::playerlib {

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

Atom glimt_globalization_DateTimeFormatter_cinit(player::DateTimeFormatterClass*, MethodEnv*)
{
    return undefinedAtom;
}

} // namespace pondrak::playerlib
