// The compiled methods of Clipboard, ClipboardFormats and ClipboardTransferMode: the argument
// rules of setData, setDataHandler, getData and hasFormat and the transfer modes; the formats
// and the stores are the native half's (ClipboardObjects.h).

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/desktop/ClipboardObjects.h"
#include "shared/messages/PlayerErrors.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

using player::ClipboardClass;
using player::ClipboardObject;

namespace {

constexpr const char* kFilePromiseListFormat = "qor:file promise list";

bool isFilePromiseList(String* format) { return format && format->equalsLatin1(kFilePromiseListFormat); }

// "prefix" + format as the script's + makes it: a null format reads "null".
String* prefixed(const char* prefix, String* format, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    String* name = format ? format : core->internConstantStringLatin1("null");
    return core->concatStrings(core->internStringLatin1(prefix), name);
}

} // namespace

void makeClipboardClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_desktop_ClipboardFormats, object);
    maker.make(classIndex_glimt_desktop_ClipboardTransferMode, object);
    maker.make(classIndex_glimt_desktop_Clipboard, object, api::display::ApiClass::Clipboard);
}

// Only the main player has clipboards: a worker's construction throws 3731.
Atom glimt_desktop_Clipboard_iinit(ClipboardObject* receiver, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    if (core->isWorkerCore())
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, player::kNotAvailableInContextError, {});
    player::SecurityContext* caller = core->callerSecurityContext();
    receiver->initialise(true, caller ? caller->contentVersion() : core->corePlayer().contentVersion());
    return undefinedAtom;
}

// Content of version 10 and later is told of a null format or data; older content gets false
// for a null format and stores null data as it is.
bool glimt_desktop_Clipboard_setData(ClipboardObject* receiver, String* format, Atom data, bool serializable, MethodEnv* env)
{
    if (!format || isNullOrUndefined(data)) {
        if (receiver->get_zktVersion() > 9)
            env->toplevel()->throwNullArgumentError(format ? "data" : "format");
        if (!format)
            return false;
    }
    if (isFilePromiseList(format) && !receiver->get_supportsFilePromise())
        return false;
    receiver->checkScriptAccess(false, true);
    return receiver->storeData(format, data, serializable, ClipboardObject::WriteCheck::Check);
}

bool glimt_desktop_Clipboard_setDataHandler(
    ClipboardObject* receiver, String* format, FunctionObject* handler, bool serializable, MethodEnv* env)
{
    if (receiver->get_zktVersion() > 9) {
        if (!format)
            env->toplevel()->throwNullArgumentError("format");
        if (!handler)
            env->toplevel()->throwNullArgumentError("handler");
    }
    if (!format)
        return false;
    if (isFilePromiseList(format) && !receiver->get_supportsFilePromise())
        return false;
    receiver->checkScriptAccess(false, true);
    return receiver->storeHandler(format, handler, serializable);
}

// A standard format's value when it has one (an empty text counts as none); otherwise the
// stored object or its copy, in the order the transfer mode asks for.
Atom glimt_desktop_Clipboard_getData(ClipboardObject* receiver, String* format, String* transferMode, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    receiver->checkScriptAccess(true, false);
    Atom value = format ? receiver->convertNativeFormat(format) : nullObjectAtom;
    if (core->atomToBoolean(value))
        return value;
    auto original = [&] { return receiver->convertNativeFormat(prefixed("qor:reference:", format, env)); };
    auto clone = [&] { return receiver->convertNativeFormat(prefixed("qor:serialization:", format, env)); };
    if (transferMode && transferMode->equalsLatin1("originalPreferred")) {
        value = original();
        return isNullOrUndefined(value) ? clone() : value;
    }
    if (transferMode && transferMode->equalsLatin1("originalOnly"))
        return original();
    if (transferMode && transferMode->equalsLatin1("clonePreferred")) {
        value = clone();
        return isNullOrUndefined(value) ? original() : value;
    }
    if (transferMode && transferMode->equalsLatin1("cloneOnly"))
        return clone();
    String* mode = transferMode ? transferMode : core->internConstantStringLatin1("null");
    Atom argv[] = { nullObjectAtom,
        core->concatStrings(core->internConstantStringLatin1("Illegal value for transferMode: "), mode)->toAtom(),
        AvmCore::intToAtom(0) };
    core->throwAtom(builtinClassOf(env, BuiltinClassId::Error)->construct(2, argv));
}

bool glimt_desktop_Clipboard_hasFormat(ClipboardObject* receiver, String* format, MethodEnv*)
{
    receiver->checkScriptAccess(false, false);
    return format && receiver->holdsFormat(format);
}

} // namespace pondrak::playerlib
