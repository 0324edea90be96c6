// The compiled methods of the player library's System: the VM version, memory figures of the
// player's heap and of the process, the process's CPU time, the code-page switch, collection
// requests, XML disposal and exit.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "platform/PlatformTime.h"
#include "platform/VirtualMemory.h"
#include "player/core/CorePlayer.h"
#include "api/display/EventSystem.h"
#include "api/display/SecurityClasses.h"
#include "api/system/SystemValues.h"
#include "player/library/LibrarySupport.h"
#include "player/view/PlayerInput.h"
#include "player/view/View.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/E4XNode.h"
#include "vm/core/String.h"
#include "vm/library/XML/XMLObject.h"

#include <cmath>
#include <cstdlib>

namespace pondrak::playerlib {

namespace {

constexpr double kPageBytes = 4096;

grumel::GCHeap* heapOf(MethodEnv* env)
{
    return playerCore(env)->gc()->heap();
}

} // namespace

double glimt_system_System_static_get_totalMemoryNumber(ClassClosure*, MethodEnv* env)
{
    return double(heapOf(env)->pageFigures().committed) * kPageBytes;
}

uint32_t glimt_system_System_static_get_totalMemory(ClassClosure* cls, MethodEnv* env)
{
    return api::system::totalMemoryOf(glimt_system_System_static_get_totalMemoryNumber(cls, env));
}

double glimt_system_System_static_get_freeMemory(ClassClosure*, MethodEnv* env)
{
    grumel::GCHeap::PageFigures pages = heapOf(env)->pageFigures();
    return double(pages.committed - pages.allocated) * kPageBytes;
}

// The private pages of every memory region of the process: what it holds that no other
// process shares.
double glimt_system_System_static_get_privateMemory(ClassClosure*, MethodEnv*)
{
    return double(platform::privateResidentPages()) * kPageBytes;
}

// The process's CPU seconds over the processor count, for movies of the maker's own domain
// only; 0 for every other movie.
double glimt_system_System_static_get_processCPUUsage(ClassClosure*, MethodEnv* env)
{
    if (!playerCore(env)->corePlayer().isVendorDomainMovie())
        return 0;
    return platform::getProcessCpuTime();
}

bool glimt_system_System_static_get_useCodePage(ClassClosure*, MethodEnv* env)
{
    return playerCore(env)->corePlayer().useCodePage();
}

Atom glimt_system_System_static_set_useCodePage(ClassClosure*, bool value, MethodEnv* env)
{
    playerCore(env)->corePlayer().setUseCodePage(value);
    return undefinedAtom;
}

// Breaks the XML object's tree into unlinked nodes, so that the collector can take the
// document piece by piece; wrappers still holding nodes see them detached. Null changes
// nothing.
Atom glimt_system_System_static_disposeXML(ClassClosure*, XMLObject* node, MethodEnv*)
{
    if (node)
        node->node()->dispose();
    return undefinedAtom;
}

// A worker's player has no IME; the main player's is made on the first request and kept by
// the IME class, where the view finds it to tell it of commits.
ScriptObject* glimt_system_System_static_get_ime(ClassClosure*, MethodEnv* env)
{
    if (playerCore(env)->isWorkerCore())
        return nullptr;
    auto* cls = static_cast<api::display::IMEClass*>(eventsOf(env).apiClass(api::display::ApiClass::IME));
    if (!cls->ime) {
        Atom argv[] = { cls->toAtom() };
        cls->ime.set(atomToScriptObject(cls->construct(0, argv)));
    }
    return cls->ime;
}

// --- glimt.system.IME

namespace {

platform::window::TextInput* textInputOf(MethodEnv* env)
{
    player::View* view = stageView(env);
    return view ? view->textInput() : nullptr;
}

} // namespace

Atom glimt_system_IME_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return undefinedAtom;
}

// An input method is there when the view has the platform's text input and the machine runs one.
bool glimt_system_IME_static_get_isSupported(api::display::IMEClass*, MethodEnv* env)
{
    platform::window::TextInput* input = textInputOf(env);
    return input && input->hasInputMethod();
}

bool glimt_system_IME_static_get_enabled(api::display::IMEClass*, MethodEnv* env)
{
    platform::window::TextInput* input = textInputOf(env);
    return input && input->isActive();
}

// Turns the platform's text input on or off; the focus of a text field turns it on and off again.
Atom glimt_system_IME_static_set_enabled(api::display::IMEClass*, bool value, MethodEnv* env)
{
    platform::window::TextInput* input = textInputOf(env);
    if (input && value)
        input->start();
    else if (input)
        input->stop();
    return undefinedAtom;
}

// The input method drops its composition, and the focused field the text that stood for it.
Atom glimt_system_IME_static_compositionAbandoned(api::display::IMEClass*, MethodEnv* env)
{
    if (platform::window::TextInput* input = textInputOf(env))
        input->clearComposition();
    player::View* view = stageView(env);
    if (player::PlayerInput* input = view ? view->input() : nullptr)
        input->textFieldComposition(std::u16string(), 0, 0);
    return undefinedAtom;
}

// Asks for a full collection soon: for any caller while a debugger is attached (a core built
// with debugger support has its glue from the start; attached is a made debugger), else only
// for application content and code with the runtime's privileges.
Atom glimt_system_System_static_gc(ClassClosure*, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    if (!core->playerDebugger() && !isApplicationOrRuntimeCaller(env))
        return undefinedAtom;
    core->gc()->requestFullCollection();
    return undefinedAtom;
}

// Only a debugger's session stops the frames: content alone cannot freeze the player.
Atom glimt_system_System_static_pause(ClassClosure*, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    if (core->playerDebugger())
        core->corePlayer().stopPlaying();
    return undefinedAtom;
}

Atom glimt_system_System_static_resume(ClassClosure*, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    if (core->playerDebugger())
        core->corePlayer().startRootMovie();
    return undefinedAtom;
}

// NaN means 0.75; the fraction is kept within 0.25 and 1.
Atom glimt_system_System_static_pauseForGCIfCollectionImminent(ClassClosure*, double imminence, MethodEnv* env)
{
    if (std::isnan(imminence))
        imminence = 0.75;
    imminence = std::clamp(imminence, 0.25, 1.0);
    playerCore(env)->gc()->pauseForCollectionIfImminent(imminence);
    return undefinedAtom;
}

// Ends the process only where "GLIMT_ENABLE_EXIT" is set; elsewhere SecurityError 2018.
Atom glimt_system_System_static_exit(ClassClosure*, uint32_t code, MethodEnv* env)
{
    if (!std::getenv("GLIMT_ENABLE_EXIT"))
        playerCore(env)->throwFormattedError(BuiltinClassId::SecurityError, player::kExitNotAvailableError, {});
    std::exit(int(code));
}

} // namespace pondrak::playerlib
