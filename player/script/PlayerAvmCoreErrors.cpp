#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerAvmCoreParts.h"

#include "player/library/net/SharedObjectNatives.h"
#include "shared/messages/PlayerErrors.h"
#include "shared/messages/PlayerMessageText.h"
#include "player/script/NativeEvents.h"
#include "player/script/PlayerSerialization.h"
#include "player/workers/PlayerWorkers.h"

#include "api/display/EventSystem.h"
#include "api/display/MovieClipFrames.h"
#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "movie/display/SObject.h"
#include "player/script/PlayerCodeContext.h"
#include "player/core/PlayerTelemetry.h"
#include "player/security/PolicyFileLoads.h"
#include "player/script/PlayerDebuggerGlue.h"
#include "player/script/ScriptLoaders.h"
#include "player/security/SecurityContext.h"
#include "player/script/TimelineObjects.h"
#include "player/library/input/InputEventFields.h"

#include "abc/playerlib.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "player/globals/CTGlobals.h"
#include "player/core/PlayerPlatform.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/QualifiedName.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/core/VTable.h"
#include "vm/library/Errors/ErrorNatives.h"

#include <pthread.h>

#include <algorithm>
#include <csetjmp>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace player {

using pondrak::Atom;
using pondrak::embed::Report;
using pondrak::embed::Status;

namespace {

// The headroom the overflow error is built in, and what stays open once it is thrown.
constexpr uintptr_t kOverflowBuildRoom = 8192;
constexpr uintptr_t kOverflowThrowRoom = 5120;
constexpr uint32_t kDefaultScriptTimeLimit = 15000;
constexpr uint32_t kMaximumMovieTimeLimit = 60000;

// The string of a value, or null when converting it throws.
[[gnu::noinline]] pondrak::String* stringOrNull(pondrak::AvmCore* core, Atom value)
{
    pondrak::String* volatile converted = nullptr;
    pondrak::ExceptionFrame frame;
    frame.beginTry(core, pondrak::ExceptionFrame::CatchAllQuietly);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
    } else {
        converted = core->atomToString(value);
        frame.endTry();
    }
    return converted;
}

pondrak::ErrorObject* errorObjectOf(Atom value)
{
    if (pondrak::atomKind(value) != pondrak::kObjectType || value == pondrak::nullObjectAtom)
        return nullptr;
    return dynamic_cast<pondrak::ErrorObject*>(static_cast<pondrak::ScriptObject*>(pondrak::atomPointer(value)));
}

} // namespace

// --- Error messages

pondrak::String* PlayerAvmCore::getErrorMessage(int32_t errorNumber)
{
    const char* text = debugger() ? playerMessageText(errorNumber) : nullptr;
    if (!text)
        return pondrak::AvmCore::getErrorMessage(errorNumber);
    std::string message = "Error #" + std::to_string(errorNumber) + ": " + text;
    return internStringLatin1(message.c_str());
}

pondrak::String* PlayerAvmCore::formatErrorMessage(
    int32_t errorNumber, std::initializer_list<pondrak::String*> arguments)
{
    pondrak::String* message = getErrorMessage(errorNumber);
    if (!message)
        return emptyString();
    if (!debugger())
        return message;
    pondrak::String* const* given = arguments.begin();
    pondrak::StringBuilder builder(this);
    int32_t length = message->length();
    for (int32_t i = 0; i < length; ++i) {
        uint32_t unit = message->charAt(i);
        if (unit != '%' || i + 1 == length) {
            builder.writeCodepoint(unit);
            continue;
        }
        uint32_t next = message->charAt(++i);
        size_t index = next - '1';
        if (next >= '1' && next <= '8' && index < arguments.size() && given[index])
            builder.writeString(given[index]);
    }
    return builder.toString();
}

void PlayerAvmCore::throwFormattedError(
    pondrak::BuiltinClassId errorClass, int32_t errorNumber, std::initializer_list<pondrak::String*> arguments)
{
    Atom argv[]
        = { pondrak::nullObjectAtom, formatErrorMessage(errorNumber, arguments)->toAtom(), intToAtom(errorNumber) };
    throwAtom(m_toplevel->builtinClass(errorClass)->construct(2, argv));
}

Report PlayerAvmCore::runNative(const std::function<void()>& work)
{
    Report report;
    if (!m_player.enter([&] { runScript(report, work); }))
        report.status = Status::OutOfMemory;
    return report;
}

// --- Uncaught errors and trace

void PlayerAvmCore::reportUncaught(pondrak::Exception* exception, Report& report)
{
    bool uncatchable = exception->flags & pondrak::Exception::Uncatchable;
    report.status = uncatchable ? Status::Terminated : Status::Uncaught;
    pondrak::ErrorObject* error = errorObjectOf(exception->atom);
    report.errorNumber = error ? error->errorId() : 0;
    // Timeouts, termination and unrecoverable overflows end the script silently; an error
    // raised while a report runs is dropped.
    if (uncatchable || m_reportNesting > 0)
        return;
    ++m_reportNesting;
    pondrak::String* text = stringOrNull(this, exception->atom);
    report.message = text ? utf8(text) : std::string("(a value that cannot be shown)");
    bool handled = dispatchUncaughtError(exception->atom);
    if (!handled && isVerifyError(exception->atom)) {
        m_verifyErrorSeen = true;
        if (!m_keepsRunningAfterVerifyError)
            m_player.setTerminating();
    }
    if (!handled)
        traceLine(report.message.c_str());
    if (m_workers)
        m_workers->uncaughtError(report.message);
    --m_reportNesting;
}

const movie::ScriptPlayer* PlayerAvmCore::movieOfFunction(pondrak::ScriptObject* function) const
{
    pondrak::MethodEnv* env = function ? function->callEnvironment() : nullptr;
    auto* context = env ? dynamic_cast<PlayerCodeContext*>(env->codeContext()) : nullptr;
    return context ? context->movie() : nullptr;
}

const movie::ScriptPlayer* PlayerAvmCore::reportedMovie() const
{
    // The entry's movie first: once the exception has unwound to the entry, the innermost
    // running code is whatever called into the player (a loading movie's loadBytes, say).
    if (m_entryMovie)
        return m_entryMovie;
    if (const movie::ScriptPlayer* running = movieOfRunningCode())
        return running;
    const std::vector<movie::ScriptThread*>& roots = m_player.timelines();
    return roots.empty() ? nullptr : roots.front()->movie();
}

bool PlayerAvmCore::isVerifyError(Atom thrown) const
{
    pondrak::ScriptObject* object = api::display::objectOfAtom(thrown);
    pondrak::ClassClosure* verifyError = m_toplevel->builtinClass(pondrak::BuiltinClassId::VerifyError);
    return object && verifyError && object->traits()->isSubtypeOf(verifyError->instanceTraits());
}

bool PlayerAvmCore::dispatchUncaughtError(Atom thrown)
{
    const movie::ScriptPlayer* movie = reportedMovie();
    if (!movie || !m_loaders || !m_loaders->hasUncaughtErrorListeners())
        return false;
    pondrak::String* type = internConstantStringLatin1("uncaughtError");
    bool volatile prevented = false;
    Report report;
    runGuarded(report, [&] {
        pondrak::ScriptObject* event = m_events->newEventFor(
            m_loaders->loaderInfoOf(movie), type, true, true, api::display::ApiClass::UncaughtErrorEvent);
        m_events->setField(event, api::display::Field::UncaughtError, thrown);
        prevented = !m_loaders->dispatchThroughLoaderChain(movie, event);
    });
    return prevented;
}

// What the uncaught-error listeners throw is dropped: a report is running meanwhile.
bool PlayerAvmCore::offerUnhandledErrorEvent(pondrak::ScriptObject* event)
{
    if (!event || m_reportNesting > 0)
        return true;
    ++m_reportNesting;
    bool prevented = dispatchUncaughtError(event->toAtom());
    --m_reportNesting;
    return !prevented;
}

pondrak::ScriptObject* PlayerAvmCore::loaderInfoOf(const movie::ScriptPlayer* movie)
{
    return m_loaders ? m_loaders->loaderInfoOf(movie) : nullptr;
}

pondrak::ScriptObject* PlayerAvmCore::loaderInfoOfObject(pondrak::ScriptObject* object)
{
    if (pondrak::ScriptObject* loaded = m_loaders ? m_loaders->loaderInfoOfContent(object) : nullptr)
        return loaded;
    api::display::DisplayNodes& nodes = m_events->displayNodes();
    movie::SObject* node = nodes.nodeOf(object);
    if (!node || !node->thread()) {
        pondrak::ScriptObject* root = api::display::DisplayTree(*m_events).rootOf(object);
        node = root ? nodes.nodeOf(root) : nullptr;
    }
    return node && node->thread() ? loaderInfoOf(node->thread()->movie()) : nullptr;
}

void PlayerAvmCore::removeListenersOfMovie(pondrak::ScriptObject* dispatcher, const movie::ScriptPlayer& movie)
{
    if (!dispatcher)
        return;
    m_events->removeListenersIf(
        dispatcher, [this, &movie](pondrak::ScriptObject* function) { return movieOfFunction(function) == &movie; });
}

pondrak::ScriptObject* PlayerAvmCore::uncaughtErrorEventsOf(pondrak::ScriptObject* owner)
{
    return m_loaders ? m_loaders->uncaughtErrorEventsOf(owner) : nullptr;
}

void PlayerAvmCore::traceLine(const char* text)
{
    console().writeCString(text).writeChar('\n');
}

void PlayerAvmCore::ConsoleStream::write(const char* text)
{
    writeN(text, std::strlen(text));
}

void PlayerAvmCore::ConsoleStream::writeN(const char* bytes, size_t count)
{
    for (size_t i = 0; i < count && bytes[i]; ++i) {
        if (bytes[i] != '\n') {
            m_line.push_back(bytes[i]);
            continue;
        }
        m_player.trace(m_line);
        m_line.clear();
    }
}

// --- Script timeout

ScriptTimeoutScope::ScriptTimeoutScope(PlayerAvmCore& core)
    : m_core(core)
    , m_armedByThisScope(core.armScriptTimeout())
{
}

ScriptTimeoutScope::~ScriptTimeoutScope()
{
    if (m_armedByThisScope)
        m_core.disarmScriptTimeout();
}

uint32_t PlayerAvmCore::scriptTimeLimitMillis() const
{
    int32_t configured = m_player.globals().configuration().scriptStuckTimeoutMillis;
    if (configured > 0)
        return uint32_t(configured);
    int32_t movie = m_player.scriptTimeoutMillis();
    if (movie > 0)
        return std::min<uint32_t>(uint32_t(movie), kMaximumMovieTimeLimit);
    return kDefaultScriptTimeLimit;
}

void PlayerAvmCore::pauseScriptTimeout(bool paused)
{
    if (!m_watchdog)
        return;
    if (paused)
        m_watchdog->pause();
    else
        m_watchdog->resume();
}

bool PlayerAvmCore::armScriptTimeout()
{
    return m_watchdog && m_watchdog->arm();
}

void PlayerAvmCore::disarmScriptTimeout()
{
    if (m_watchdog)
        m_watchdog->disarm();
}

void PlayerAvmCore::pauseScriptTimeout()
{
    if (m_watchdog)
        m_watchdog->pause();
}

void PlayerAvmCore::resumeScriptTimeout()
{
    if (m_watchdog)
        m_watchdog->resume();
}

bool PlayerAvmCore::isScriptTimeoutArmed()
{
    return m_watchdog && m_watchdog->isArmed();
}

int64_t PlayerAvmCore::millisToDeadline()
{
    return m_watchdog ? m_watchdog->millisToDeadline() : 0;
}

void PlayerAvmCore::startWatchdog()
{
    m_watchdog = std::make_unique<pondrak::ScriptWatchdog>(this, [this] { return scriptTimeLimitMillis(); });
}

void PlayerAvmCore::stopWatchdog()
{
    m_watchdog.reset();
}

void PlayerAvmCore::requestTermination()
{
    setInterrupt(ExternalInterrupt);
}

void PlayerAvmCore::interrupt(pondrak::Toplevel*, int32_t reason)
{
    // The first timeout of this core gives the script one more limit's length; a second one,
    // or a request to terminate, ends it whatever it catches.
    bool secondChance = reason == ScriptTimeout && (!m_watchdog || !m_watchdog->expire());
    if (reason != ScriptTimeout) {
        if (m_watchdog)
            m_watchdog->cancel();
        m_terminated = true;
    }
    if (secondChance)
        throwPlayerError(PlayerClass::ScriptTimeoutError, pondrak::kScriptTimeoutError, false);
    throwPlayerError(PlayerClass::ScriptTimeoutError, pondrak::kScriptTerminatedError, true);
}

// --- Stack overflow

void PlayerAvmCore::setStackLimitFromHost()
{
    if (m_normalLimit && m_overflowCount == 0 && m_inOverflowHandler == 0)
        setStackLimit(m_normalLimit);
}

void PlayerAvmCore::stackOverflow(pondrak::Toplevel*)
{
    // An overflow while the previous overflow's error is built: the stack cannot be trusted.
    if (m_inOverflowHandler > 0)
        grumel::GCHeap::instance()->abortOutOfMemory();
    ++m_overflowCount;
    setStackLimit(m_normalLimit - kOverflowBuildRoom);
    ++m_inOverflowHandler;
    Atom error = makePlayerError(PlayerClass::StackOverflowError, pondrak::kStackOverflowError);
    --m_inOverflowHandler;
    setStackLimit(m_normalLimit - kOverflowThrowRoom);
    throwValue(error, m_overflowCount >= 4);
}

void PlayerAvmCore::catchHook(int32_t catchAction)
{
    if (m_overflowCount == 0)
        return;
    auto position = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (position >= m_normalLimit) {
        m_overflowCount = 0;
        setStackLimit(m_normalLimit);
        return;
    }
    if (catchAction == pondrak::ExceptionFrame::Transparent || catchAction == pondrak::ExceptionFrame::ScriptHandlers)
        return;
    // A native catch deep below the limit after several overflows: the player stops.
    if (m_overflowCount > 3 || position < m_normalLimit - kOverflowBuildRoom)
        m_player.setTerminating();
}

Atom PlayerAvmCore::makePlayerError(PlayerClass cls, int32_t errorId)
{
    pondrak::ClassClosure* errorClass = playerClass(cls);
    if (!errorClass && m_toplevel)
        errorClass = m_toplevel->builtinClass(pondrak::BuiltinClassId::Error);
    if (!errorClass)
        return getErrorMessage(errorId)->toAtom();
    Atom argv[3];
    makeErrorArguments(argv, errorId);
    return errorClass->construct(2, argv);
}

void PlayerAvmCore::throwPlayerError(PlayerClass cls, int32_t errorId, bool uncatchable)
{
    throwValue(makePlayerError(cls, errorId), uncatchable);
}

void PlayerAvmCore::throwValue(Atom thrown, bool uncatchable)
{
    if (!uncatchable)
        throwAtom(thrown);
    void* memory = gc()->alloc(sizeof(pondrak::Exception), grumel::AllocZeroed | grumel::AllocPointers);
    auto* exception = new (memory) pondrak::Exception();
    exception->atom = thrown;
    exception->flags = pondrak::Exception::Uncatchable;
    throwException(exception);
}

} // namespace player
