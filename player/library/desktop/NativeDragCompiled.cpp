// The compiled methods of the drag and drop value classes (NativeDrag.gs): the action names,
// and the options a drag is started with, every action allowed until the script says otherwise.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"

namespace pondrak::playerlib {


void makeDragClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_desktop_NativeDragActions, object);
    maker.make(classIndex_glimt_desktop_NativeDragOptions, object);
}

Atom glimt_desktop_NativeDragOptions_iinit(ScriptObject* receiver, MethodEnv*)
{
    pondrak::setPrivateField(receiver, "allowCopy", trueAtom);
    pondrak::setPrivateField(receiver, "allowMove", trueAtom);
    pondrak::setPrivateField(receiver, "allowLink", trueAtom);
    return undefinedAtom;
}

// "[NativeDragOptions allowCopy=true,allowMove=true,allowLink=false]": the three choices as the
// script reads them.
String* glimt_desktop_NativeDragOptions_toString(ScriptObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    const char* const parts[] = { "[NativeDragOptions allowCopy=", ",allowMove=", ",allowLink=" };
    const char* const names[] = { "allowCopy", "allowMove", "allowLink" };
    String* text = core->internConstantStringLatin1("");
    for (size_t i = 0; i < 3; ++i) {
        text = core->concatStrings(text, core->internConstantStringLatin1(parts[i]));
        text = core->concatStrings(text, core->atomToString(pondrak::privateField(receiver, names[i])));
    }
    return core->concatStrings(text, core->internConstantStringLatin1("]"));
}

} // namespace pondrak::playerlib
