// The compiled methods of the drag and drop value classes (NativeDrag.gs): the action names,
// and the options a drag is started with, every action allowed until the script says otherwise.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "vm/library/ScriptFields.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"

namespace pondrak::playerlib {

void makeDragClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_desktop_NativeDragActions, object);
    maker.make(classIndex_glimt_desktop_NativeDragOptions, object);
    maker.make(classIndex_glimt_desktop_NativeDragManager, object);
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
        text = core->concatStrings(text, core->atomToString(privateField(receiver, names[i])));
    }
    return core->concatStrings(text, core->internConstantStringLatin1("]"));
}

// --- NativeDragManager: the answers of a device without drag and drop.

Atom glimt_desktop_NativeDragManager_static_acceptDragDrop(ClassClosure*, ScriptObject* target, MethodEnv* env)
{
    checkNotNull(target, "target", env);
    return undefinedAtom;
}

Atom glimt_desktop_NativeDragManager_static_doDrag(ClassClosure*, ScriptObject*, ::player::ClipboardObject* clipboard,
    ::api::display::BitmapDataObject*, ScriptObject*, ScriptObject*, MethodEnv* env)
{
    checkNotNull(clipboard, "clipboard", env);
    return undefinedAtom;
}

} // namespace pondrak::playerlib
