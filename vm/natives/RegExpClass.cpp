#include "vm/library/RegExp/RegExpNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

ClassClosure* RegExpClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<RegExpClass>(cvtable);
}

String* RegExpObject::get_source()
{
    throwNotImplemented("RegExp_get_source");
}

bool RegExpObject::get_global()
{
    throwNotImplemented("RegExp_get_global");
}

bool RegExpObject::get_ignoreCase()
{
    throwNotImplemented("RegExp_get_ignoreCase");
}

bool RegExpObject::get_multiline()
{
    throwNotImplemented("RegExp_get_multiline");
}

bool RegExpObject::get_dotall()
{
    throwNotImplemented("RegExp_get_dotall");
}

bool RegExpObject::get_extended()
{
    throwNotImplemented("RegExp_get_extended");
}

int32_t RegExpObject::get_lastIndex()
{
    throwNotImplemented("RegExp_get_lastIndex");
}

void RegExpObject::set_lastIndex(int32_t i)
{
    throwNotImplemented("RegExp_set_lastIndex");
}

Atom RegExpObject::exec(String* s)
{
    throwNotImplemented("RegExp_GS3_exec");
}

} // namespace pondrak
