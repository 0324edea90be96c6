// The compiled methods of korva.utils' CustomActions and XMLUI: the authoring tool's actions
// and dialog bridge, which this player does not have. Each CustomActions operation checks its
// arguments for null first, so a script hears of its own mistake before it hears that the
// feature is missing; XMLUI refuses whatever it is given.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/library/CoreClasses.h"

#include <initializer_list>
#include <utility>

namespace pondrak::playerlib {

namespace {

// TypeError 2007 naming the first null argument, else IllegalOperationError 2013.
[[noreturn]] void refuseAction(MethodEnv* env, std::initializer_list<std::pair<const char*, String*>> arguments)
{
    for (const auto& [name, value] : arguments) {
        if (!value)
            env->toplevel()->throwNullArgumentError(name);
    }
    playerCore(env)->throwFormattedError(BuiltinClassId::IllegalOperationError, player::kAuthoringOnlyError, {});
}

} // namespace

void makeCustomActionsClasses(ClassMaker& maker)
{
    maker.make(classIndex_korva_utils_CustomActions, builtinClassOf(maker.env(), BuiltinClassId::Object));
}

Atom korva_utils_CustomActions_static_installActions(ClassClosure*, String* name, String* data, MethodEnv* env)
{
    refuseAction(env, { { "name", name }, { "data", data } });
}

Atom korva_utils_CustomActions_static_uninstallActions(ClassClosure*, String* name, MethodEnv* env)
{
    refuseAction(env, { { "name", name } });
}

ArrayObject* korva_utils_CustomActions_static_get_actionsList(ClassClosure*, MethodEnv* env)
{
    refuseAction(env, {});
}

String* korva_utils_CustomActions_static_getActions(ClassClosure*, String* name, MethodEnv* env)
{
    refuseAction(env, { { "name", name } });
}

String* korva_utils_XMLUI_static_getProperty(ClassClosure*, String*, MethodEnv* env)
{
    refuseAction(env, {});
}

Atom korva_utils_XMLUI_static_setProperty(ClassClosure*, String*, String*, MethodEnv* env)
{
    refuseAction(env, {});
}

Atom korva_utils_XMLUI_static_accept(ClassClosure*, MethodEnv* env)
{
    refuseAction(env, {});
}

Atom korva_utils_XMLUI_static_cancel(ClassClosure*, MethodEnv* env)
{
    refuseAction(env, {});
}

} // namespace pondrak::playerlib
