// The compiled methods of the player library's application classes (NativeApplication and
// InvokeEvent) and the host's entries into them. Their private fields are found by name in the
// classes' traits; the one native application object sits in a static field of its class.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/app/NativeApplicationHost.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/XML/XMLObject.h"

#include <cstdint>

namespace player::app {

namespace {

NativeApplicationHost* s_host = nullptr;

} // namespace

void setNativeApplicationHost(NativeApplicationHost* host)
{
    s_host = host;
}

} // namespace player::app

namespace pondrak::playerlib {

using api::display::ApiClass;

namespace {

constexpr int32_t kDefaultIdleThreshold = 300;

const player::app::ApplicationIdentity& identity()
{
    static const player::app::ApplicationIdentity none;
    return player::app::s_host ? player::app::s_host->identity() : none;
}

// The one native application object of the core, whatever toplevel asks.
ScriptObject* nativeApplication(player::PlayerAvmCore& core)
{
    return core.nativeApplication();
}

} // namespace

// --- glimt.events.InvokeEvent

Atom glimt_events_InvokeEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* dir,
    ArrayObject* argv, String* reason, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    if (!argv)
        argv = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    setPrivateField(receiver, "_arguments", argv->toAtom());
    setPrivateField(receiver, "_currentDirectory", dir ? dir->toAtom() : nullStringAtom);
    setPrivateField(receiver, "_reason", reason ? reason->toAtom() : nullStringAtom);
    return undefinedAtom;
}

ArrayObject* glimt_events_InvokeEvent_get_arguments(ScriptObject* receiver, MethodEnv*)
{
    return static_cast<ArrayObject*>(objectOf(privateField(receiver, "_arguments")));
}

String* glimt_events_InvokeEvent_get_currentDirectory(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->atomToString(privateField(receiver, "_currentDirectory"));
}

String* glimt_events_InvokeEvent_get_reason(ScriptObject* receiver, MethodEnv* env)
{
    Atom reason = privateField(receiver, "_reason");
    return reason == nullStringAtom ? nullptr : env->toplevel()->core()->atomToString(reason);
}

ScriptObject* glimt_events_InvokeEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    Atom argv[] = { nullObjectAtom, events.eventType(receiver)->toAtom(), booleanAtom(events.eventBubbles(receiver)),
        booleanAtom(events.eventCancelable(receiver)), privateField(receiver, "_currentDirectory"),
        privateField(receiver, "_arguments"), privateField(receiver, "_reason") };
    return objectOf(events.apiClass(ApiClass::InvokeEvent)->construct(6, argv));
}

// --- glimt.desktop.NativeApplication

Atom glimt_desktop_NativeApplication_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    setPrivateField(receiver, "_autoExit", trueAtom);
    setPrivateField(receiver, "_idleThreshold", AvmCore::intToAtom(kDefaultIdleThreshold));
    return undefinedAtom;
}

ScriptObject* glimt_desktop_NativeApplication_static_get_nativeApplication(ClassClosure*, MethodEnv* env)
{
    return nativeApplication(*playerCore(env));
}

// A background worker's application is the worker itself: it reports "[Worker]".
String* glimt_desktop_NativeApplication_get_applicationID(ScriptObject*, MethodEnv* env)
{
    if (playerCore(env)->isWorkerCore())
        return env->toplevel()->core()->internConstantStringLatin1("[Worker]");
    const std::string& set = playerCore(env)->applicationID();
    return utf8(env->toplevel()->core(), set.empty() ? identity().applicationID : set);
}

String* glimt_desktop_NativeApplication_get_publisherID(ScriptObject*, MethodEnv* env)
{
    const std::string& set = playerCore(env)->publisherID();
    return utf8(env->toplevel()->core(), set.empty() ? identity().publisherID : set);
}

// A new XML object of the descriptor's text each time, so that a script's edits stay its own.
XMLObject* glimt_desktop_NativeApplication_get_applicationDescriptor(ScriptObject*, MethodEnv* env)
{
    const std::string& xml = identity().descriptorXML;
    if (xml.empty())
        return nullptr;
    AvmCore* core = env->toplevel()->core();
    // The XML parse takes the default namespace of the innermost method frame: with none set by
    // script, the calling frame's is the public one.
    if (MethodFrame* frame = core->currentMethodFrame(); frame && !frame->hasDxns() && frame->env()
        && !frame->env()->defaultXmlNamespace())
        frame->env()->setDefaultXmlNamespace(core->publicNamespace());
    Atom argv[] = { nullObjectAtom, utf8(core, xml)->toAtom() };
    return static_cast<XMLObject*>(objectOf(builtinClassOf(env, BuiltinClassId::XML)->construct(1, argv)));
}

String* glimt_desktop_NativeApplication_get_runtimeVersion(ScriptObject*, MethodEnv* env)
{
    return env->toplevel()->core()->internStringLatin1(playerCore(env)->runtimeVersion().c_str());
}

bool glimt_desktop_NativeApplication_get_autoExit(ScriptObject* receiver, MethodEnv*)
{
    return privateField(receiver, "_autoExit") == trueAtom;
}

Atom glimt_desktop_NativeApplication_set_autoExit(ScriptObject* receiver, bool value, MethodEnv*)
{
    setPrivateField(receiver, "_autoExit", booleanAtom(value));
    return undefinedAtom;
}

int32_t glimt_desktop_NativeApplication_get_idleThreshold(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->atomToInt32(privateField(receiver, "_idleThreshold"));
}

// Five seconds to a day.
Atom glimt_desktop_NativeApplication_set_idleThreshold(ScriptObject* receiver, int32_t value, MethodEnv* env)
{
    if (value < 5 || value > 86400)
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    setPrivateField(receiver, "_idleThreshold", AvmCore::intToAtom(value));
    return undefinedAtom;
}

int32_t glimt_desktop_NativeApplication_get_timeSinceLastUserInput(ScriptObject*, MethodEnv*)
{
    return player::app::s_host ? player::app::s_host->timeSinceLastUserInput() : 0;
}

Atom glimt_desktop_NativeApplication_exit(ScriptObject*, int32_t code, MethodEnv*)
{
    if (player::app::s_host)
        player::app::s_host->exit(code);
    return undefinedAtom;
}

// --- The area's classes

void makeAppClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_events_InvokeEvent, maker.made(classIndex_glimt_events_Event), ApiClass::InvokeEvent);
    maker.make(classIndex_glimt_desktop_NativeApplication, maker.made(classIndex_glimt_events_EventDispatcher),
        ApiClass::NativeApplication);
    maker.make(classIndex_glimt_events_LocationChangeEvent, maker.made(classIndex_glimt_events_Event),
        ApiClass::LocationChangeEvent);
    maker.make(classIndex_glimt_media_StageWebView, maker.made(classIndex_glimt_events_EventDispatcher));
}

} // namespace pondrak::playerlib

namespace player::app {

using pondrak::Atom;
using pondrak::ScriptObject;

bool dispatchInvokeEvent(PlayerAvmCore& core, const InvokeData& invoke)
{
    bool prevented = false;
    core.runNative([&] {
        ScriptObject* application = pondrak::playerlib::nativeApplication(core);
        if (!application)
            return;
        using namespace pondrak;
        using playerlib::stringOrNull;
        ArrayObject* arguments = ArrayObject::create(core.toplevel()->builtinClass(BuiltinClassId::Array), 0);
        for (const std::optional<std::string>& argument : invoke.arguments)
            arguments->insertAt(int32_t(arguments->get_length()), stringOrNull(&core, argument));
        api::display::EventSystem& events = core.events();
        Atom argv[] = { nullObjectAtom, core.internStringLatin1("invoke")->toAtom(), falseAtom, falseAtom,
            playerlib::utf8(&core, invoke.currentDirectory)->toAtom(), arguments->toAtom(),
            stringOrNull(&core, invoke.reason) };
        ScriptObject* event = playerlib::objectOf(events.apiClass(api::display::ApiClass::InvokeEvent)->construct(6, argv));
        if (event)
            prevented = !events.dispatchEvent(application, event);
    });
    return prevented;
}

bool hasApplicationListener(PlayerAvmCore& core, const char* type)
{
    pondrak::ClassClosure* cls = core.events().apiClass(api::display::ApiClass::NativeApplication);
    if (!cls)
        return false;
    ScriptObject* application = pondrak::playerlib::objectOf(pondrak::playerlib::privateField(cls, "_nativeApplication"));
    return application && core.events().hasListener(application, core.internStringLatin1(type));
}

bool dispatchApplicationEvent(PlayerAvmCore& core, const char* type, bool cancelable, bool onlyWithListener)
{
    if (onlyWithListener && !hasApplicationListener(core, type))
        return false;
    bool prevented = false;
    core.runNative([&] {
        ScriptObject* application = pondrak::playerlib::nativeApplication(core);
        if (application)
            prevented = core.events().dispatchSimpleEvent(application, core.internStringLatin1(type), false, cancelable);
    });
    return prevented;
}

} // namespace player::app
