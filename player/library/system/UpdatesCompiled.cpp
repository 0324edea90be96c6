// The compiled methods of the installer, updater and product-download classes, the JPEG loader
// options and the print job's guard (Updates.gs). Nothing is installed, updated, downloaded or
// printed on this device: each method gives the fixed answer a script may rely on.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/core/PlayerResources.h"
#include "player/library/LibrarySupport.h"
#include "player/library/loader/ApplicationDomainObject.h"
#include "player/library/system/SecurityDomainObject.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"

namespace pondrak::playerlib {

void makeUpdateClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    maker.core()->setPlayerClass(player::PlayerClass::ProductManager, maker.make(classIndex_korva_utils_ProductManager, dispatcher));
    maker.make(classIndex_glimt_system_SystemUpdaterType, object);
    maker.make(classIndex_glimt_system_SystemUpdater, dispatcher);
    maker.make(classIndex_glimt_system_ApplicationInstaller, dispatcher);
    maker.make(classIndex_glimt_system_JPEGLoaderContext, maker.made(classIndex_glimt_system_LoaderContext));
    maker.make(classIndex_glimt_printing_PrintJob, dispatcher);
}

namespace {

// The characters a download's file and folder names may hold.
bool isDownloadNameCharacter(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The code of the status event that ends an update.
constexpr const char* kUpdateNotSupportedCode = "Update.NotSupported";

constexpr const char* kProductManagerEvents[] = { "cancel", "complete", "networkError", "diskError", "verifyError", "error" };

} // namespace

// --- korva.utils.ProductManager

Atom korva_utils_ProductManager_iinit(ScriptObject* receiver, String*, bool flag, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    setPrivateField(receiver, "m_flag", booleanAtom(flag));
    return undefinedAtom;
}

// Without a file name the caption alone is asked for; otherwise the path of the checked folder
// names, each followed by "/", and the checked file name.
bool korva_utils_ProductManager_download(
    ScriptObject* receiver, String* caption, String* fileName, ArrayObject* pathElements, MethodEnv* env)
{
    if (!fileName)
        return korva_utils_ProductManager_private_doDownload(receiver, caption, nullptr, env);
    AvmCore* core = env->toplevel()->core();
    String* path = core->emptyString();
    String* slash = core->internConstantStringLatin1("/");
    uint32_t count = pathElements ? pathElements->get_length() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        String* element = core->atomToString(pathElements->getUintProperty(i));
        path = String::concatStrings(path, korva_utils_ProductManager_private_validate(receiver, element, env));
        path = String::concatStrings(path, slash);
    }
    path = String::concatStrings(path, korva_utils_ProductManager_private_validate(receiver, fileName, env));
    return korva_utils_ProductManager_private_doDownload(receiver, caption, path, env);
}

// A name of letters, digits, "-" and "_" is kept; any other character is an ArgumentError with
// no message and id 0.
String* korva_utils_ProductManager_private_validate(ScriptObject*, String* name, MethodEnv* env)
{
    if (!name)
        env->toplevel()->throwTypeError(kConvertNullError);
    for (int32_t i = 0; i < name->length(); ++i) {
        if (!isDownloadNameCharacter(name->charAt(i))) {
            Atom none[] = { nullObjectAtom };
            env->toplevel()->core()->throwAtom(builtinClassOf(env, BuiltinClassId::ArgumentError)->construct(0, none));
        }
    }
    return name;
}

// --- glimt.system.SystemUpdater

// The updater keeps a product manager and hears its events.
Atom glimt_system_SystemUpdater_iinit(ScriptObject* receiver, MethodEnv* env)
{
    ClassClosure* managers = playerCore(env)->playerClass(player::PlayerClass::ProductManager);
    Atom argv[] = { nullObjectAtom, nullObjectAtom, falseAtom };
    ScriptObject* manager = objectOf(managers->construct(2, argv));
    setPrivateField(receiver, "_pm", manager->toAtom());
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    auto* listener = static_cast<FunctionObject*>(
        boundMethodOf(receiver, methodIndex_glimt_system_SystemUpdater_private_onProductManagerEvent, env));
    AvmCore* core = env->toplevel()->core();
    for (const char* type : kProductManagerEvents)
        glimt_events_EventDispatcher_addEventListener(manager, core->internConstantStringLatin1(type), listener, false, 0, false, env);
    return undefinedAtom;
}

// No update runs on this device: the updater says so with a "status" event at level "error".
Atom glimt_system_SystemUpdater_update(ScriptObject* receiver, String*, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    api::display::EventSystem& events = eventsOf(env);
    Atom argv[] = { nullObjectAtom, core->internConstantStringLatin1("status")->toAtom(), falseAtom, falseAtom,
        core->internConstantStringLatin1(kUpdateNotSupportedCode)->toAtom(), core->internConstantStringLatin1("error")->toAtom() };
    ScriptObject* status = objectOf(events.apiClass(api::display::ApiClass::StatusEvent)->construct(5, argv));
    glimt_events_EventDispatcher_dispatchEvent(receiver, status, env);
    return undefinedAtom;
}

// The manager's failures reach the updater's listeners as an "ioError"; its other events as
// copies sent by the updater.
Atom glimt_system_SystemUpdater_private_onProductManagerEvent(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    if (!event)
        return undefinedAtom;
    api::display::EventSystem& events = eventsOf(env);
    AvmCore* core = env->toplevel()->core();
    String* type = events.eventType(event);
    bool failure = false;
    for (const char* name : { "networkError", "diskError", "verifyError", "error" })
        failure = failure || (type && type->equalsLatin1(name));
    // Any other event was dispatched already, so the updater sends it as its clone.
    ScriptObject* sent = event;
    if (failure) {
        Atom argv[] = { nullObjectAtom, core->internConstantStringLatin1("ioError")->toAtom(), falseAtom, falseAtom,
            nullObjectAtom, AvmCore::intToAtom(0) };
        sent = objectOf(events.apiClass(api::display::ApiClass::IOErrorEvent)->construct(5, argv));
    }
    glimt_events_EventDispatcher_dispatchEvent(receiver, sent, env);
    return undefinedAtom;
}

// --- glimt.system.ApplicationInstaller

Atom glimt_system_ApplicationInstaller_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return undefinedAtom;
}

// --- glimt.system.JPEGLoaderContext

Atom glimt_system_JPEGLoaderContext_iinit(ScriptObject* receiver, double deblockingFilter, bool checkPolicyFile,
    player::ApplicationDomainObject* applicationDomain, player::SecurityDomainObject* securityDomain, MethodEnv* env)
{
    glimt_system_LoaderContext_iinit(
        receiver, checkPolicyFile, applicationDomain, securityDomain ? securityDomain->toAtom() : nullObjectAtom, env);
    setPrivateField(receiver, "deblockingFilter", env->toplevel()->core()->doubleToAtom(deblockingFilter));
    return undefinedAtom;
}

// --- glimt.printing.PrintJob

// Only the main player prints: a worker's construction throws 3731.
Atom glimt_printing_PrintJob_iinit(ScriptObject* receiver, MethodEnv* env)
{
    player::throwIfWorker(*playerCore(env));
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return undefinedAtom;
}

} // namespace pondrak::playerlib
