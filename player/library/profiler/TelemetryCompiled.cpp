// The compiled methods of the profiler area: Telemetry's statics over the player's telemetry
// session, and the script command handlers the profiler's requests run.

#include "abc/playerlib.h"
#include "gc/GCRootedMember.h"
#include "player/core/PlayerTelemetrySession.h"
#include "player/library/LibrarySupport.h"
#include "player/library/text/TextSupport.h"
#include "player/script/TelemetryValues.h"
#include "vm/core/CallStack.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/library/Function/FunctionObject.h"

#include <csetjmp>
#include <map>
#include <memory>
#include <string>

namespace pondrak::playerlib {

namespace {

constexpr int32_t kInvalidNameError = 2004;
constexpr int32_t kNoCallerContextError = 2000;
constexpr uint32_t kCallDepthLimit = 128;

player::PlayerTelemetrySession* telemetryOf(MethodEnv* env)
{
    return dynamic_cast<player::PlayerTelemetrySession*>(playerCore(env)->playerTelemetry());
}

// ArgumentError 2004 for a null name or one of the player's own (a leading '.'). Checked before
// anything with a destructor is made: the error leaves the native without unwinding it.
void checkMetricName(String* name, MethodEnv* env)
{
    if (!name || (name->length() > 0 && name->charAt(0) == '.'))
        env->toplevel()->throwArgumentError(kInvalidNameError);
}

// The script handlers of the profiler's commands by name: the function (kept alive by a root of
// its own), the security context of the code that registered it and its toplevel.
class ScriptTelemetryCommands final : public player::TelemetryScriptCommands {
public:
    ScriptTelemetryCommands(player::PlayerAvmCore& core)
        : m_core(core)
    {
    }

    bool has(const std::string& name) const { return m_handlers.count(name) != 0; }
    player::SecurityContext* contextOf(const std::string& name) const
    {
        auto found = m_handlers.find(name);
        return found == m_handlers.end() ? nullptr : found->second.context;
    }
    void add(const std::string& name, ScriptObject* handler, player::SecurityContext* context, Toplevel* toplevel)
    {
        Handler& entry = m_handlers.try_emplace(name, m_core.gc()).first->second;
        entry.function = handler;
        entry.context = context;
        entry.toplevel = toplevel;
    }
    void remove(const std::string& name) { m_handlers.erase(name); }

    bool runScriptCommand(telemetry::TelemetryCommandContext& context, bool detailedMetricsOn) override
    {
        const telemetry::TelemetryRequest& request = context.request();
        if (!detailedMetricsOn) {
            context.replyError(-2, "Invalid method");
            return true;
        }
        auto found = m_handlers.find(*request.method());
        if (found == m_handlers.end() || !found->second.function.get())
            return false;
        Handler& handler = found->second;
        player::TelemetryValueConverter converter;
        telemetry::Amf3Value params = request.params() ? telemetry::Amf3Value::object(request.params()) : telemetry::Amf3Value::null();
        Outcome outcome = call(handler, converter, params);
        if (outcome.thrown) {
            context.replyError(outcome.errorCode, outcome.message.c_str());
            return true;
        }
        context.replyResult(outcome.result);
        return true;
    }

private:
    struct Handler {
        explicit Handler(grumel::GC* gc)
            : function(gc)
        {
        }
        grumel::GCRootedMember<ScriptObject> function;
        player::SecurityContext* context { nullptr };
        Toplevel* toplevel { nullptr };
    };
    struct Outcome {
        bool thrown { false };
        int32_t errorCode { -1 };
        std::string message { "Unknown error" };
        telemetry::Amf3Value result;
    };

    // Converts the arguments, calls the handler with them as one Array, and converts what it
    // returns; a throw anywhere becomes the error the profiler is answered with.
    Outcome call(Handler& handler, player::TelemetryValueConverter& converter, const telemetry::Amf3Value& params)
    {
        Outcome outcome;
        Atom thrown = undefinedAtom;
        bool failed = false;
        {
            ExceptionFrame frame;
            frame.beginTry(&m_core, ExceptionFrame::CatchAll);
            if (setjmp(frame.jumpBuffer) == 0) {
                Atom arguments[2] = { undefinedAtom, converter.toScript(handler.toplevel, params) };
                Atom result = handler.toplevel->callScriptFunction(handler.function.get(), 1, arguments);
                outcome.result = converter.toTelemetry(handler.toplevel, result);
                frame.endTry();
            } else {
                frame.beginCatch();
                failed = true;
                thrown = m_core.pendingException()->atom;
            }
        }
        if (!failed)
            return outcome;
        outcome.thrown = true;
        ClassClosure* errorClass = handler.toplevel->builtinClass(BuiltinClassId::Error);
        Traits* errorTraits = errorClass ? errorClass->instanceTraits() : nullptr;
        if (atomKind(thrown) != kObjectType || thrown == nullObjectAtom || !errorTraits || !m_core.isOfType(thrown, errorTraits))
            return outcome;
        readError(handler.toplevel, thrown, outcome);
        return outcome;
    }

    // The errorID and message of a thrown Error; reading them may throw in turn, which leaves
    // what was read so far.
    void readError(Toplevel* toplevel, Atom error, Outcome& outcome)
    {
        ExceptionFrame frame;
        frame.beginTry(&m_core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            Atom id = toplevel->getPublicProperty(error, m_core.internConstantStringLatin1("errorID"));
            outcome.errorCode = m_core.atomToInt32(id);
            String* message = m_core.atomToStringOrNull(toplevel->getPublicProperty(error, m_core.internConstantStringLatin1("message")));
            outcome.message = message ? utf8Of(message) : std::string();
            frame.endTry();
        } else {
            frame.beginCatch();
        }
    }

    player::PlayerAvmCore& m_core;
    std::map<std::string, Handler> m_handlers;
};

ScriptTelemetryCommands* commandsOf(player::PlayerTelemetrySession& telemetry)
{
    return static_cast<ScriptTelemetryCommands*>(telemetry.scriptCommands());
}

// Frames on the script call stack, counted up to the limit and one more.
uint32_t callDepth(MethodEnv* env)
{
    uint32_t depth = 0;
    for (CallStackNode* node = playerCore(env)->callStackTop(); node && depth <= kCallDepthLimit; node = node->next)
        ++depth;
    return depth;
}

} // namespace

void makeProfilerClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_profiler_Telemetry, maker.made(classIndex_glimt_events_EventDispatcher));
}

Atom glimt_profiler_Telemetry_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return undefinedAtom;
}

double glimt_profiler_Telemetry_static_get_spanMarker(ClassClosure*, MethodEnv* env)
{
    player::PlayerTelemetrySession* telemetry = telemetryOf(env);
    return telemetry ? double(telemetry->spanMarker()) : 0;
}

bool glimt_profiler_Telemetry_static_get_connected(ClassClosure*, MethodEnv* env)
{
    player::PlayerTelemetrySession* telemetry = telemetryOf(env);
    return telemetry && telemetry->isConnected();
}

Atom glimt_profiler_Telemetry_static_sendMetric(ClassClosure*, String* metric, Atom value, MethodEnv* env)
{
    player::PlayerTelemetrySession* telemetry = telemetryOf(env);
    if (!telemetry || !telemetry->isActive() || !telemetry->customMetricsOn())
        return undefinedAtom;
    checkMetricName(metric, env);
    std::string name = utf8Of(metric);
    telemetry::Telemetry& session = telemetry->session();
    session.writeTime(".tlm.custom.metric.time");
    player::TelemetryValueConverter converter;
    session.writeValueMetric(name, converter.toTelemetry(env->toplevel(), value), telemetry::FilterMode::Uncached);
    return undefinedAtom;
}

Atom glimt_profiler_Telemetry_static_sendSpanMetric(ClassClosure*, String* metric, double startSpanMarker, Atom value, MethodEnv* env)
{
    player::PlayerTelemetrySession* telemetry = telemetryOf(env);
    if (!telemetry || !telemetry->isActive() || !telemetry->customMetricsOn())
        return undefinedAtom;
    checkMetricName(metric, env);
    std::string name = utf8Of(metric);
    telemetry::Telemetry& session = telemetry->session();
    uint64_t start = startSpanMarker > 0 && startSpanMarker < 1.8e19 ? uint64_t(startSpanMarker) : 0;
    if (isNullOrUndefined(value)) {
        session.writeSpan(name, start, false, telemetry::FilterMode::Uncached);
    } else {
        player::TelemetryValueConverter converter;
        session.writeValueSpan(name, start, converter.toTelemetry(env->toplevel(), value), false, telemetry::FilterMode::Uncached);
    }
    if (session.isActive())
        session.writeUintMetric(".sampler.calldepth", callDepth(env));
    return undefinedAtom;
}

bool glimt_profiler_Telemetry_static_registerCommandHandler(ClassClosure*, String* commandName, FunctionObject* handler, MethodEnv* env)
{
    player::PlayerTelemetrySession* telemetry = telemetryOf(env);
    if (!handler || !telemetry)
        return false;
    checkMetricName(commandName, env);
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* context = core->callerSecurityContext();
    if (!context)
        env->toplevel()->throwErrorOfClass(BuiltinClassId::SecurityError, kNoCallerContextError);
    if (!commandsOf(*telemetry))
        telemetry->setScriptCommands(std::make_unique<ScriptTelemetryCommands>(*core));
    ScriptTelemetryCommands* commands = commandsOf(*telemetry);
    std::string name = utf8Of(commandName);
    if (commands->has(name))
        return false;
    commands->add(name, handler, context, env->toplevel());
    telemetry->registerScriptCommand(name);
    return true;
}

bool glimt_profiler_Telemetry_static_unregisterCommandHandler(ClassClosure*, String* commandName, MethodEnv* env)
{
    player::PlayerTelemetrySession* telemetry = telemetryOf(env);
    if (!commandName || !telemetry || !commandsOf(*telemetry))
        return true;
    std::string name = utf8Of(commandName);
    ScriptTelemetryCommands* commands = commandsOf(*telemetry);
    if (!commands->has(name))
        return true;
    player::SecurityContext* registering = commands->contextOf(name);
    player::SecurityContext* calling = playerCore(env)->callerSecurityContext();
    if (!calling || !registering || &registering->securityDomain() != &calling->securityDomain())
        return false;
    commands->remove(name);
    telemetry->unregisterScriptCommand(name);
    return true;
}

} // namespace pondrak::playerlib
