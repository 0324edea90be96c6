// The compiled functions of glimt.utils that describe values (over the core library's
// describeType and qualified names) and the Endian constants.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibraryNatives.h"
#include "player/library/LibrarySupport.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/DescribeType/DescribeTypeFlags.h"
#include "vm/library/DescribeType/DescribeTypeNatives.h"
#include "vm/library/XML/XMLObject.h"

namespace pondrak::playerlib {

void makeDescribeClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_utils_Endian, builtinClassOf(maker.env(), BuiltinClassId::Object));
}

// Always the player's flag set: the instance view of a class cannot be asked for here.
XMLObject* glimt_utils_describeType(ScriptObject* receiver, Atom value, MethodEnv* env)
{
    XMLObject* description = corelib::pondrak_describeType(receiver, value, describetype::GLIMT10_FLAGS, env);
    String* alias = player::libraryGetAliasName(receiver, value);
    if (description && alias)
        description->setAtomProperty(playerCore(env)->internStringLatin1("@alias")->toAtom(), alias->toAtom());
    return description;
}

String* glimt_utils_getQualifiedClassName(ScriptObject* receiver, Atom value, MethodEnv*)
{
    return DescribeTypeClass::getQualifiedClassName(receiver, value);
}

String* glimt_utils_getQualifiedSuperclassName(ScriptObject* receiver, Atom value, MethodEnv*)
{
    return DescribeTypeClass::getQualifiedSuperclassName(receiver, value);
}

} // namespace pondrak::playerlib
