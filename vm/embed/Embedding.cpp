#include "vm/embed/Embedding.h"

#include "gc/EnterFrame.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/MemProtectScope.h"
#include "vm/core/CallStack.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/embed/internal/EmbeddingCore.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/core/VTable.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "platform/VMPI.h"

#include <csetjmp>
#include <optional>


namespace pondrak::embed {

namespace {

// A block's environments in the domain it was loaded into.
struct BlockEnvironment {
    std::unique_ptr<DomainEnv> domainEnv; // Null for a block of the builtin domain.
    std::unique_ptr<AbcEnv> abcEnv;
    ScriptEnvironments scripts;
};

// A block loaded into the engine and what the loader keeps pointers into until the core ends.
struct LoadedBlock {
    std::vector<uint8_t> bytes; // Empty for a library block, whose bytes are compiled in.
    std::unique_ptr<CompiledAbcDescriptor> blankDescriptor;
    std::unique_ptr<CompiledAbcBinder> binder;
    Domain* domain { nullptr };
    PoolObject* pool { nullptr };
    BlockEnvironment environment;
};

std::string utf8(String* string)
{
    StackUTF8String copy(string);
    return std::string(copy.c_str(), size_t(copy.length()));
}

// Kept out of line: callers run it inside exception frames, where the strings it makes must
// not live in the frame that setjmp returns to. The fault's own text names the indexes,
// counts or names it is about.
[[gnu::noinline]] void refuse(Report& report, const AbcFault& fault)
{
    report.status = Status::Refused;
    report.errorNumber = fault.errorId;
    report.message = fault.describe();
}

// Parses a block and resolves its types; a fault comes back in `fault`.
PoolObject* parseBlock(LoaderCore& loader, CompiledAbcBinder* binder, const uint8_t* bytes, size_t length,
    Domain* domain, std::optional<AbcFault>& fault)
{
    AbcLoadResult loaded = parseAbcBlock(&loader, bytes, length, domain, binder, 0);
    if (loaded.fault) {
        fault = loaded.fault;
        return nullptr;
    }
    if ((fault = resolveBlockTypes(loaded.pool)))
        return nullptr;
    return loaded.pool;
}

// Makes the script environments of a loaded block and tells the execution manager of it.
std::optional<AbcFault> prepareBlock(LibraryToplevel* toplevel, PoolObject* pool, DomainEnv* domainEnv, BlockEnvironment& out)
{
    return toplevel->prepareBlock(pool, domainEnv, out.abcEnv, out.scripts);
}

// The string of a thrown value and, for an error, its stack trace (the error's string, a
// newline and one line per frame). A value whose conversion throws again gives neither.
void textsOf(AvmCore* core, Atom thrown, ErrorObject* error, String*& text, String*& trace)
{
    String* volatile converted = nullptr;
    String* volatile stack = nullptr;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAllQuietly);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
    } else {
        converted = core->atomToString(thrown);
        if (error)
            stack = error->getStackTrace();
        frame.endTry();
    }
    text = converted;
    trace = stack;
}

// The report of an exception that no handler caught: an error with its number and stack
// trace, any other value as its string.
void describeUncaught(AvmCore* core, const Exception* exception, Report& report)
{
    report.status = (exception->flags & Exception::Uncatchable) ? Status::Terminated : Status::Uncaught;
    Atom thrown = exception->atom;
    ErrorObject* error = nullptr;
    if (atomKind(thrown) == kObjectType && thrown != nullObjectAtom)
        error = dynamic_cast<ErrorObject*>(static_cast<ScriptObject*>(atomPointer(thrown)));
    if (error)
        report.errorNumber = error->errorId();
    String* text = nullptr;
    String* trace = nullptr;
    textsOf(core, thrown, error, text, trace);
    report.message = text ? utf8(text) : std::string("(a value that cannot be shown)");
    if (trace) {
        report.stackTrace = utf8(trace);
        if (!report.stackTrace.empty() && report.stackTrace.back() == '\n')
            report.stackTrace.pop_back();
    }
}

} // namespace

struct Engine::State {
    EngineOptions options;
    // The engine keeps the heap from being destroyed by an abort until it has released what
    // it holds in it.
    grumel::GCHeap* heap { nullptr };
    grumel::GC* gc { nullptr };
    EmbeddingCore* core { nullptr };
    EmbeddingDebugger debugger;
    std::unique_ptr<UnwindingWatchdog> watchdog;
    LibraryToplevel* toplevel { nullptr };
    std::vector<std::unique_ptr<LoadedBlock>> libraries;
    std::vector<std::unique_ptr<LoadedBlock>> programs;
    bool aborted { false };

    ~State();

    // Runs body(report) inside the entry bracket and answers the report.
    template <typename Body> Report enter(Body body);
    // Runs work() with the script time limit armed, inside an exception frame that reports
    // an uncaught exception. work must keep objects with destructors out of its frames.
    template <typename Work> void runScript(Report& report, Work work);
    // Undoes what runScript did for the time limit.
    void disarm(bool armed, bool registered);

    void makeCore(const std::vector<LibraryBlock>& blocks, Report& report);
    void loadLibrary(const LibraryBlock& block, Report& report);
    void loadProgram(LoadedBlock& program, Report& report);
    // Script work of makeCore and loadProgram, kept out of line: the faults they hold must
    // not live in the frame of runScript's setjmp.
    [[gnu::noinline]] void prepareToplevel(Report& report);
    [[gnu::noinline]] void prepareProgram(LoadedBlock& program, Report& report);
    LoadedBlock* program(ProgramId id, Report& report);
    void destroyCore();
    void releaseCore();
};

template <typename Body> Report Engine::State::enter(Body body)
{
    Report report;
    if (aborted) {
        report.status = Status::EntryRefused;
        report.message = "the engine ran out of memory earlier and cannot be entered";
        return report;
    }
    struct Call {
        State* state;
        grumel::GC* gc;
        Body* body;
        Report* report;
    } call { this, gc, &body, &report };
    grumel::EntryResult result = grumel::callInEnterFrame(
        [](void* data) {
            auto* call = static_cast<Call*>(data);
            State* state = call->state;
            // Only the stack below the entry is scanned for blocks freed meanwhile.
            char stackTop = 0;
            grumel::MemProtectScope protection(reinterpret_cast<uintptr_t>(&stackTop));
            grumel::GCEnterScope scope(call->gc);
            grumel::EnterFrame* frame = grumel::EnterFrame::current();
            grumel::GC* previousGC = frame ? frame->currentGC() : nullptr;
            // Natives find the core through the entry frame's collector.
            if (frame && call->gc)
                frame->setCurrentGC(call->gc);
            CallStackNode* savedCallStack = state->core ? state->core->callStackTop() : nullptr;
            (*call->body)(*call->report);
            if (state->core)
                state->core->setCallStackTop(savedCallStack);
            if (frame)
                frame->setCurrentGC(previousGC);
        },
        &call);
    if (result == grumel::EntryResult::Refused) {
        report = Report {};
        report.status = Status::EntryRefused;
        report.message = "the heap refuses entries: it has run out of memory";
    } else if (result == grumel::EntryResult::Aborted) {
        // The abort skipped the memory-protection scope's end: its deferred frees are done
        // here. Nothing runs in the engine again; it is only released.
        if (auto* stale = static_cast<grumel::MemProtectFreeList*>(heap->memProtectRecord())) {
            heap->setMemProtectRecord(nullptr);
            stale->flush();
            grumel::MemProtectFreeList::destroy(stale);
        }
        aborted = true;
        report = Report {};
        report.status = Status::OutOfMemory;
        report.message = "out of memory";
    }
    return report;
}

template <typename Work> void Engine::State::runScript(Report& report, Work work)
{
    AvmCore* core = this->core;
    const bool armed = watchdog && watchdog->arm();
    grumel::EnterFrame* const entry = grumel::EnterFrame::current();
    const bool registered = armed && entry && !watchdog->enterFrame();
    if (registered)
        entry->addAbortUnwindObject(watchdog.get());
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        disarm(armed, registered);
        describeUncaught(core, core->pendingException(), report);
        return;
    }
    work();
    frame.endTry();
    disarm(armed, registered);
}

void Engine::State::disarm(bool armed, bool registered)
{
    if (registered)
        grumel::EnterFrame::current()->removeAbortUnwindObject(watchdog.get());
    if (armed)
        watchdog->disarm();
}

void Engine::State::makeCore(const std::vector<LibraryBlock>& blocks, Report& report)
{
    gc = new grumel::GC(grumel::GCHeap::instance());
    grumel::GCEnterScope scope(gc);
    if (grumel::EnterFrame* frame = grumel::EnterFrame::current())
        frame->setCurrentGC(gc);
    core = new EmbeddingCore(gc, EmbeddingCore::threadStackEnd());
    if (options.debugging)
        core->setDebugger(&debugger);
    if (options.scriptTimeLimitMillis) {
        watchdog = std::make_unique<UnwindingWatchdog>(core, options.scriptTimeLimitMillis);
        core->setWatchdog(watchdog.get());
    }
    // Loading runs no script code: faults come back as values.
    if (std::optional<AbcFault> fault = core->initBuiltinPool())
        return refuse(report, *fault);
    for (const LibraryBlock& block : blocks) {
        loadLibrary(block, report);
        if (!report.completed())
            return;
    }
    // Making the toplevel and preparing the libraries may throw.
    runScript(report, [&] { prepareToplevel(report); });
    if (report.completed() && !toplevel) {
        report.status = Status::Refused;
        report.message = "the core library cannot be bootstrapped";
    }
}

void Engine::State::loadLibrary(const LibraryBlock& block, Report& report)
{
    LoaderCore& loader = core->loader();
    auto library = std::make_unique<LoadedBlock>();
    library->binder = std::make_unique<CompiledAbcBinder>(
        &loader, nullptr, block.descriptor, block.methodCount, block.classCount);
    if (block.nativeMethods)
        library->binder->fillNativeMethods(block.nativeMethods);
    if (block.nativeClasses)
        library->binder->fillNativeClasses(block.nativeClasses);
    std::optional<AbcFault> fault;
    library->domain = loader.builtinDomain();
    library->pool = parseBlock(loader, library->binder.get(), block.descriptor->abcData,
        size_t(block.descriptor->abcLength), library->domain, fault);
    libraries.push_back(std::move(library));
    if (fault)
        refuse(report, *fault);
}

void Engine::State::loadProgram(LoadedBlock& program, Report& report)
{
    LoaderCore& loader = core->loader();
    // The loader records its pools in the descriptor until the core ends.
    program.blankDescriptor = std::make_unique<CompiledAbcDescriptor>();
    program.binder = std::make_unique<CompiledAbcBinder>(&loader, nullptr, program.blankDescriptor.get(), 0, 0);
    program.domain = loader.newDomain(loader.builtinDomain());
    std::optional<AbcFault> fault;
    program.pool
        = parseBlock(loader, program.binder.get(), program.bytes.data(), program.bytes.size(), program.domain, fault);
    if (fault)
        return refuse(report, *fault);
    runScript(report, [&] { prepareProgram(program, report); });
}

void Engine::State::prepareToplevel(Report& report)
{
    std::optional<AbcFault> fault;
    // Every initializer of the core library runs: each class has its one class object.
    toplevel = core->initToplevel(BuiltinInitialization::Run, &fault);
    DomainEnv* builtin = toplevel ? toplevel->tables().domainEnv.get() : nullptr;
    for (size_t i = 0; !fault && toplevel && i < libraries.size(); ++i)
        fault = prepareBlock(toplevel, libraries[i]->pool, builtin, libraries[i]->environment);
    if (fault)
        refuse(report, *fault);
}

void Engine::State::prepareProgram(LoadedBlock& program, Report& report)
{
    DomainEnv* builtin = toplevel->tables().domainEnv.get();
    program.environment.domainEnv = std::make_unique<DomainEnv>(program.domain, builtin, toplevel);
    if (std::optional<AbcFault> fault
        = prepareBlock(toplevel, program.pool, program.environment.domainEnv.get(), program.environment))
        refuse(report, *fault);
}

LoadedBlock* Engine::State::program(ProgramId id, Report& report)
{
    if (id < programs.size() && programs[id]->environment.scripts.entryPoint)
        return programs[id].get();
    report.status = Status::NotFound;
    report.message = "no program " + std::to_string(id) + " is loaded";
    return nullptr;
}

void Engine::State::destroyCore()
{
    // An entry of its own, which an abort earlier does not refuse: the core is released as
    // the player is released after an abort.
    grumel::SpinLock& enterLock = grumel::GCHeap::enterLock();
    enterLock.lock();
    grumel::EnterFrame frame;
    enterLock.unlock();
    // A second abort while releasing leaves the rest where it is.
    if (setjmp(frame.jumpBuffer()) == 0)
        releaseCore();
}

void Engine::State::releaseCore()
{
    grumel::EnterFrame* frame = grumel::EnterFrame::current();
    {
        grumel::MemProtectScope protection;
        grumel::GCEnterScope scope(gc);
        if (frame)
            frame->setCurrentGC(gc);
        for (auto it = programs.rbegin(); it != programs.rend(); ++it)
            (*it)->environment = BlockEnvironment {};
        for (auto it = libraries.rbegin(); it != libraries.rend(); ++it)
            (*it)->environment = BlockEnvironment {};
        for (auto& block : programs)
            block->binder.reset();
        for (auto& block : libraries)
            block->binder.reset();
        if (core)
            core->setDebugger(nullptr);
        delete core;
        core = nullptr;
    }
    if (frame)
        frame->setCurrentGC(nullptr);
    delete gc;
    gc = nullptr;
}

Engine::State::~State()
{
    // The watchdog goes first: it reaches into the core.
    if (core)
        core->setWatchdog(nullptr);
    watchdog.reset();
    // The environments, binders and the core go inside an entry, as they were made.
    if (gc)
        destroyCore();
    if (!heap)
        return;
    heap->allowDestruction();
    if (aborted) {
        // An aborted heap goes with its last entry; this one is the last unless another
        // engine still holds the heap.
        grumel::SpinLock& enterLock = grumel::GCHeap::enterLock();
        enterLock.lock();
        grumel::EnterFrame last;
        enterLock.unlock();
    }
}

// --- Engine

Engine::Engine(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

Engine::~Engine() = default;

std::unique_ptr<Engine> Engine::create(
    const EngineOptions& options, const std::vector<LibraryBlock>& libraries, Report& failure)
{
    if (options.logOutput)
        vmpiSetLogHook(options.logOutput);
    grumel::GCHeap::enterLockInit();
    // A heap that aborted was destroyed when its last entry left; the next engine gets a new one.
    if (!grumel::GCHeap::instance())
        grumel::GCHeap::init();
    auto state = std::make_unique<State>();
    state->options = options;
    state->heap = grumel::GCHeap::instance();
    state->heap->preventDestruction();
    State* made = state.get();
    failure = made->enter([&](Report& report) { made->makeCore(libraries, report); });
    if (!failure.completed())
        return nullptr;
    return std::unique_ptr<Engine>(new Engine(std::move(state)));
}

Report Engine::load(const uint8_t* bytes, size_t length, ProgramId& program)
{
    State* state = m_state.get();
    program = state->programs.size();
    auto block = std::make_unique<LoadedBlock>();
    block->bytes.assign(bytes, bytes + length);
    LoadedBlock* loaded = block.get();
    state->programs.push_back(std::move(block));
    return state->enter([&](Report& report) { state->loadProgram(*loaded, report); });
}

Report Engine::runEntryScript(ProgramId id)
{
    State* state = m_state.get();
    return state->enter([&](Report& report) {
        LoadedBlock* program = state->program(id, report);
        if (!program)
            return;
        auto* entry = program->environment.scripts.entryPoint->asScriptEnv();
        state->runScript(report, [&] { entry->initGlobal(); });
    });
}

Report Engine::callFunction(ProgramId id, const char* packageName, const char* functionName)
{
    State* state = m_state.get();
    return state->enter([&](Report& report) {
        LoadedBlock* program = state->program(id, report);
        if (!program)
            return;
        AvmCore* core = state->core;
        Toplevel* toplevel = state->toplevel;
        ScriptEnv* script = program->environment.scripts.entryPoint->asScriptEnv();
        String* volatile text = nullptr;
        bool volatile found = true;
        state->runScript(report, [&] {
            Namespace* package = core->internNamespace(
                core->newNamespaceFromURI(core->internStringLatin1(packageName), Namespace::Public));
            Multiname name(package, core->internStringLatin1(functionName));
            VTable* vtable = script->vtable();
            Binding binding = toplevel->getBindingForCall(vtable->traits(), name);
            if (binding.kind() != BindingKind::Method) {
                found = false;
                return;
            }
            Atom argv[] = { script->initGlobal()->toAtom() };
            Atom result = vtable->methodEnv(binding.index())->invoke(0, argv);
            text = core->atomToString(result);
        });
        if (!found) {
            report.status = Status::NotFound;
            report.message = std::string("the block has no function ") + functionName;
        } else if (report.completed() && text) {
            report.result = utf8(text);
        }
    });
}

bool Engine::isAlive() const
{
    return !m_state->aborted;
}

} // namespace pondrak::embed
