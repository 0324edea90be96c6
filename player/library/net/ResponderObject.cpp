/*
 * Keeps a responder's two script functions and calls one of them with an operation's outcome. The
 * call runs through runReportingUncaught, which turns a script throw into an uncaught-error
 * report, so respond returns normally to its native caller.
 */
#include "player/library/net/ResponderObject.h"

#include "api/display/EventSystem.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Function/FunctionObject.h"
#include "vm/library/Serialization/NativeInstance.h"

namespace player {

pondrak::ClassClosure* ResponderClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<ResponderClass, ResponderObject>(cvtable);
}

void ResponderObject::ctor(pondrak::FunctionObject* result, pondrak::FunctionObject* status)
{
    m_result = result;
    m_status = status;
}

void ResponderObject::respond(Call which, pondrak::Atom value)
{
    pondrak::FunctionObject* function = which == Call::Result ? m_result.get() : m_status.get();
    // Either function may be null from construction, so an outcome nobody handles ends here.
    if (!function)
        return;
    auto* core = static_cast<PlayerAvmCore*>(this->core());
    runReportingUncaught(*core, [&] {
        // Slot 0 is the receiver; the count of 1 covers the value alone.
        pondrak::Atom argv[2] = { pondrak::nullObjectAtom, value };
        core->toplevel()->callFunction(function->toAtom(), 1, argv);
    });
}

void runReportingUncaught(PlayerAvmCore& core, const std::function<void()>& work)
{
    pondrak::ExceptionFrame frame;
    frame.beginTry(&core, pondrak::ExceptionFrame::CatchAll);
    // A throw jumps back here with a nonzero result, skipping the rest of work and endTry.
    if (setjmp(frame.jumpBuffer) == 0) {
        work();
        frame.endTry();
        return;
    }
    frame.beginCatch();
    pondrak::embed::Report report;
    core.reportUncaught(core.pendingException(), report);
}

ResponderObject* ResponderObject::of(pondrak::Atom value)
{
    return dynamic_cast<ResponderObject*>(api::display::objectOfAtom(value));
}

} // namespace player
