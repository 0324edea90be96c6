// The compiled methods of the core library's script Dictionary.gs.

#include "abc/corelib.h"

#include "vm/natives/NotImplemented.h"

namespace pondrak::corelib {

Atom glimt_utils_Dictionary_iinit(DictionaryObject* receiver, bool weakKeys, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Dictionary_iinit");
}

Atom glimt_utils_Dictionary_closure_toJSON(Atom receiver, String* k, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Dictionary_closure_toJSON");
}

Atom glimt_utils_Dictionary_cinit(DictionaryClass* receiver, MethodEnv* env)
{
    throwNotImplemented("glimt_utils_Dictionary_cinit");
}

Atom Dictionary_script_init(ScriptObject* receiver, MethodEnv* env)
{
    throwNotImplemented("Dictionary_script_init");
}

} // namespace pondrak::corelib
