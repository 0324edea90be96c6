// The compiled methods of the automation classes: the process's test-automation text, and the
// action generator and stage capture, which this player does not drive (their calls are
// accepted and do nothing).

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CTGlobals.h"
#include "player/library/LibrarySupport.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

void makeAutomationClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_automation_Configuration, object);
    maker.make(classIndex_glimt_automation_ActionGenerator, object);
    maker.make(classIndex_glimt_automation_StageCapture, maker.made(classIndex_glimt_events_EventDispatcher));
}

// The text the process was given, "" without one.
String* glimt_automation_Configuration_static_get_testAutomationConfiguration(ClassClosure*, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    const std::string& text = core->corePlayer().globals().testAutomationConfiguration();
    return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

Atom glimt_automation_StageCapture_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return undefinedAtom;
}

} // namespace pondrak::playerlib
