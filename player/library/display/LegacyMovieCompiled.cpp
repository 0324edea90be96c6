// The compiled methods of GVM1Movie, the stand-in of a movie of the older script language
// inside script content. The player makes one for each such movie a Loader loads; scripts
// cannot. The older language's code does not run in this player, so its calls across
// (call, addCallback) need its interpreter and are refused with Error 1001 naming it, and the
// interop natives report that no interop is available.

#include "player/library/display/LegacyMovie.h"

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"

namespace pondrak::playerlib {

using api::display::ApiClass;

namespace {

// Set while the player constructs a GVM1Movie, on the core's thread.
thread_local bool t_makingLegacyMovie = false;

constexpr const char* kLegacyInterpreter = "the legacy script interpreter (GVM1Movie)";

} // namespace

ScriptObject* newLegacyMovie(player::PlayerAvmCore& core, movie::SObject* node)
{
    api::display::DisplayNodes& nodes = core.events().displayNodes();
    ClassClosure* cls = core.events().apiClass(ApiClass::GVM1Movie);
    nodes.setNodeUnderConstruction(node);
    t_makingLegacyMovie = true;
    Atom argv[] = { cls->toAtom() };
    // The constructor takes the flag first thing, so a throw cannot leave it set for a
    // script's own construction.
    ScriptObject* made = api::display::objectOfAtom(cls->construct(0, argv));
    t_makingLegacyMovie = false;
    nodes.setNodeUnderConstruction(nullptr);
    return made;
}

Atom glimt_display_GVM1Movie_iinit(ScriptObject* receiver, MethodEnv* env)
{
    if (!t_makingLegacyMovie)
        env->toplevel()->throwArgumentError(kNotInstantiableError, "GVM1Movie");
    t_makingLegacyMovie = false;
    api::display::DisplayTree(eventsOf(env)).initDisplayObject(receiver);
    return undefinedAtom;
}

Atom glimt_display_GVM1Movie_call(ScriptObject*, String*, Atom*, uint32_t, MethodEnv* env)
{
    env->toplevel()->throwNotImplementedError(kLegacyInterpreter);
}

Atom glimt_display_GVM1Movie_addCallback(ScriptObject*, String*, FunctionObject*, MethodEnv* env)
{
    env->toplevel()->throwNotImplementedError(kLegacyInterpreter);
}

void makeLegacyMovieClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_display_GVM1Movie, maker.made(classIndex_glimt_display_DisplayObject),
        ApiClass::GVM1Movie);
}

} // namespace pondrak::playerlib
