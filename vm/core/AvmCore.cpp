/*
 * Builds and tears down a VM core with its interned strings, namespace table, binding caches and
 * interpreter stack, and serves the running code with error texts, verbose filters, interrupts and
 * stack checks. An interrupt travels through shared fields: setInterrupt records a reason, a stack
 * check notices it, and handleInterrupt waits, delivers it or parks it as pending. Stack walks
 * follow the linked method frames from the current one outward. The namespace table lies outside
 * the collected heap, so presweep and the destructor must give back its references by hand.
 */
#include "vm/core/AvmCore.h"

#include "gc/EnterFrame.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/ExecMgr.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Namespace.h"
#include "vm/core/QCache.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/threads/Safepoint.h"

#include <cstring>
#include <utility>

namespace pondrak {

namespace {

constexpr int32_t kInitialNamespaceTableSize = 1024;
constexpr int32_t kMaxNamespaceTableSize = 0x1FFFFFFF;

Namespace** allocateNamespaceSlots(int32_t capacity)
{
    // The bound keeps the byte count just under 4 GiB with 8-byte pointers, and a negative
    // capacity is stopped before the cast to size_t would make it huge.
    if (capacity < 0 || capacity > kMaxNamespaceTableSize)
        grumel::GCHeap::abortObjectTooLarge();
    size_t bytes = size_t(capacity) * sizeof(Namespace*);
    auto* slots = static_cast<Namespace**>(grumel::systemAlloc(bytes));
    // A null slot means an empty one to presweep and the destructor, so the table has to start
    // zeroed.
    std::memset(slots, 0, bytes);
    return slots;
}

// The verbose categories by their words, in the order they are tried.
struct VerboseWord {
    const char* word;
    uint32_t bits;
};
// A row without bits makes its word known, so that parseVerboseFlags does not report it, though it
// sets no flag.
const VerboseWord kVerboseWords[] = {
    { "parse", AvmCore::VerboseParse },
    { "verify", AvmCore::VerboseVerify },
    { "interp", AvmCore::VerboseInterp },
    { "traits", AvmCore::VerboseTraits },
    { "builtins", AvmCore::VerboseBuiltins },
    { "execpolicy", AvmCore::VerboseExecPolicy },
    { "memstats", 0 },
    { "sweep", 0 },
    { "occupancy", 0 },
};

} // namespace

// The series becomes a one-bit mask: series 0 gives 1 and series 1 gives 2. Strings are set up
// before the namespaces, which are built on the empty string.
AvmCore::AvmCore(grumel::GC* gc, int32_t apiVersionSeries)
    : StringCore(gc)
    , GCRoot(gc)
    , m_apiVersionSeries(apiVersionSeries)
    , m_activeSeriesMask(1 << apiVersionSeries)
    , m_console(this)
{
    m_bindingsCache = QCache::create(CacheSizes().bindings, gc);
    m_metadataCache = QCache::create(CacheSizes().metadata, gc);
    m_methodsCache = QCache::create(CacheSizes().methods, gc);
    m_namespaces = allocateNamespaceSlots(kInitialNamespaceTableSize);
    m_namespaceCapacity = kInitialNamespaceTableSize;

    initStrings();
    internBuiltinStrings();
    // Indexed by the boolean's value, 0 for false and 1 for true.
    m_booleanStrings[0] = m_strings.false_;
    m_booleanStrings[1] = m_strings.true_;

    m_builtinFlags = createCompatibilityFlags(CompatibilityFlags::kBuiltinVersion);
    m_publicNamespace = internNamespace(newNamespace(emptyString(), Namespace::Public, 0));
    m_versionedURIs.initialize(gc, 2);
    m_versionedURIs.add(emptyString()->toAtom(), trueAtom);

    m_publicNamespaces = NamespaceSet::create(gc, kApiVersionCount);
    // The position in the set is the API version, so the loop has to fill it in index order.
    for (int32_t i = 0; i < kApiVersionCount; i++)
        m_publicNamespaces->setNsAt(i, internNamespace(newNamespace(emptyString(), Namespace::Public, i)));

    // The pages of the interpreter's stack area are touched only as frames reach them.
    InterpreterStack& stack = m_interpreterStack;
    stack.base = static_cast<char*>(gc->allocRootedStack(kInterpreterStackSize, &stack.top));
    // An empty stack has top equal to base; limit is the first address past the area.
    stack.top = stack.base;
    stack.limit = stack.base + kInterpreterStackSize;
}

AvmCore::~AvmCore()
{
    m_bindingsCache->flush();
    m_metadataCache->flush();
    m_methodsCache->flush();
    for (int32_t i = m_namespaceCapacity - 1; i >= 0; i--) {
        // The table holds a count on each namespace in it, which must be given back before the
        // array that records them is freed.
        if (m_namespaces[i])
            m_namespaces[i]->decrementRef();
    }
    grumel::systemFree(m_namespaces);
    m_versionedURIs.destroy();
    gc()->freeRootedMemory(m_interpreterStack.base);
}

void AvmCore::setExecMgr(std::unique_ptr<ExecMgr> manager)
{
    // The core owns the manager; setting another destroys the previous one.
    m_execMgr = std::move(manager);
}

void AvmCore::internBuiltinStrings()
{
    auto intern = [this](const char* text) { return internConstantStringLatin1(text); };
    Strings& s = m_strings;
    s.constructor = intern("constructor");
    s.undefined = intern("undefined");
    s.null = intern("null");
    s.true_ = intern("true");
    s.false_ = intern("false");
    s.toString = intern("toString");
    s.toLocaleString = intern("toLocaleString");
    s.valueOf = intern("valueOf");
    s.value = intern("value");
    s.length = intern("length");
    s.object = intern("object");
    s.boolean = intern("boolean");
    s.void_ = intern("void");
    s.number = intern("number");
    s.string = intern("string");
    s.xml = intern("xml");
    s.function = intern("function");
    s.global = intern("global");
    s.callee = intern("callee");
    s.uri = intern("uri");
    s.prefix = intern("prefix");
    // The VM's NaN has one bit pattern; every NaN the VM produces is this one.
    uint64_t nanBits = 0x7FFFFFFFE0000000ull;
    double nan;
    // Copying the bytes keeps the pattern as it is, where converting the integer to double would
    // give a large finite number.
    std::memcpy(&nan, &nanBits, sizeof(nan));
    m_nanAtom = doubleToAtom(nan);
    s.needsDxns = intern("NeedsDxns");
    s.version = intern("Version");
    s.anonymousFunction
        = internString(String::createLatin1(this, "<anonymous>", -1, String::k8Bit, String::Storage::Static));
    s.littleEndian = intern("littleEndian");
    s.bigEndian = intern("bigEndian");
    s.parent = intern("parent");
    s.attribute = intern("attribute");
    s.comment = intern("comment");
    s.processingInstruction = intern("processing-instruction");
    s.element = intern("element");
    s.text = intern("text");
    s.attributeAdded = intern("attributeAdded");
    s.attributeRemoved = intern("attributeRemoved");
    s.attributeChanged = intern("attributeChanged");
    s.nodeAdded = intern("nodeAdded");
    s.nodeRemoved = intern("nodeRemoved");
    s.nodeChanged = intern("nodeChanged");
    s.namespaceAdded = intern("namespaceAdded");
    s.namespaceRemoved = intern("namespaceRemoved");
    s.namespaceSet = intern("namespaceSet");
    s.nameSet = intern("nameSet");
    s.textSet = intern("textSet");
    s.localName = intern("localName");
    s.index = intern("index");
    s.input = intern("input");
    s.emptyCtor = intern("emptyCtor");
    s.math = intern("Math");
    s.numberClass = intern("Number");
    s.asterisk = intern("*");
    s.colon = intern(":");
    s.underscore = intern("_");
    s.xmlns = intern("http://www.w3.org/XML/1998/namespace");
    s.zero = intern("0");
    s.classDollar = intern("Class$");
    s.vectorNumber = intern("Vector.<Number>");
    s.vectorInt = intern("Vector.<int>");
    s.vectorUint = intern("Vector.<uint>");
    s.vectorObject = intern("Vector.<*>");
    s.execPolicy = intern("ExecPolicy");
    s.osr = intern("OSR");
    // The order fixes the index of each word in workerStates, and the loop's 10 has to match the
    // length of this list.
    static const char* const workerStates[] = { "none", "new", "canstart", "starting", "running", "finishing",
        "terminated", "failed", "aborted", "exception" };
    for (int i = 0; i < 10; i++)
        s.workerStates[i] = intern(workerStates[i]);
}

// Finds the core through the collector that the current enter frame names. The result is null
// without a frame, without a collector, or when the collector's core is of another type, so
// callers have to test it.
AvmCore* AvmCore::getActiveCore()
{
    grumel::EnterFrame* frame = grumel::EnterFrame::current();
    grumel::GC* gc = frame ? frame->currentGC() : nullptr;
    return gc ? dynamic_cast<AvmCore*>(gc->core()) : nullptr;
}

// Configuration.

uint32_t AvmCore::parseVerboseFlags(const char* text, const char*& unrecognised)
{
    uint32_t flags = 0;
    unrecognised = nullptr;
    const char* word = text;
    while (true) {
        const char* end = word;
        // A word ends at a comma or a control character, which includes the terminating zero. The
        // cast makes bytes from 0x80 up count as part of the word instead of as negative values.
        while (*end != ',' && uint8_t(*end) >= ' ')
            end++;
        bool found = false;
        for (const VerboseWord& entry : kVerboseWords) {
            size_t length = std::strlen(entry.word);
            // The entry need only be a prefix of the word, so "parser" is taken as "parse"; the
            // first entry that fits wins.
            if (size_t(end - word) >= length && std::strncmp(word, entry.word, length) == 0) {
                flags |= entry.bits;
                found = true;
                break;
            }
        }
        // The pointer leads into the caller's text and is not cut off at the word's end. A later
        // unknown word replaces an earlier one, and empty words, as in "parse,,verify", are passed
        // over.
        if (!found && end > word)
            unrecognised = word;
        if (*end != ',')
            return flags;
        word = end + 1;
    }
}

// Tells whether output of the masked categories is wanted for a method. Without a method the flags
// alone decide; with one, the rules narrow the answer, and are parsed on the first call that needs
// them.
bool AvmCore::isVerbose(uint32_t mask, MethodInfo* method)
{
    if (!method || !(mask & m_verboseFlags))
        return mask & m_verboseFlags;
    if (!m_verboseOnlyRules)
        return true;
    if (!m_verboseRulesParsed) {
        // Set before parsing, so the rule text is read once and a nested call would not start
        // over.
        m_verboseRulesParsed = true;
        const char* cursor = m_verboseOnlyRules;
        while (*cursor) {
            if (*cursor == '"' || *cursor == ',') {
                cursor++;
                continue;
            }
            const char* start = cursor;
            const char* end = start;
            while (*end && *end != ',')
                end++;
            MethodFilter* filter = parseMethodFilter(cursor, ',');
            if (filter) {
                m_console.writeCString("verbose only for ").writeBytes(start, size_t(end - start)).writeChar('\n');
            } else {
                m_console.writeCString("warning: not able to parse verbose only rule :")
                    .writeCString(start)
                    .writeChar('\n');
            }
            // A rule that failed to parse is stored as null, hence the null test in the matching
            // loop. If no rule parses, no method matches.
            m_verboseRules.emplace_back(filter);
            // The next rule starts at the end found here, whatever the parser did with the text,
            // so a bad rule cannot stall the loop.
            cursor = end;
        }
    }
    for (const std::unique_ptr<MethodFilter>& rule : m_verboseRules) {
        if (rule && rule->matches(method))
            return true;
    }
    return false;
}

void AvmCore::setCacheSizes(const CacheSizes& sizes)
{
    if (m_verboseFlags & VerboseTraits) {
        m_console.writeCString("setCacheSize: bindings ")
            .writeUint(sizes.bindings)
            .writeCString(" metadata ")
            .writeUint(sizes.metadata)
            .writeChar('\n');
    }
    m_bindingsCache->setCapacity(sizes.bindings);
    m_metadataCache->setCapacity(sizes.metadata);
    m_methodsCache->setCapacity(sizes.methods);
}

void AvmCore::flushBindingCaches()
{
    m_bindingsCache->flush();
    m_metadataCache->flush();
    m_methodsCache->flush();
}

CompatibilityFlags* AvmCore::createCompatibilityFlags(int32_t version)
{
    return CompatibilityFlags::create(gc(), version);
}

int32_t AvmCore::determineLanguage()
{
    // -1 means that no language has been chosen yet; the first call settles on 0.
    if (m_language == -1)
        m_language = 0;
    return m_language;
}

// Drops dead namespaces from the table. It relies on finished mark bits and on the objects not
// being freed yet, since it reads the bits of each one it holds.
void AvmCore::presweep()
{
    StringCore::presweep();
    m_regexCache.reset();
    bool removed = false;
    for (int32_t i = 0; i < m_namespaceCapacity; i++) {
        Namespace* ns = m_namespaces[i];
        if (ns && !(grumel::objectBitsOf(ns) & grumel::BitMarked)) {
            // The slot is emptied before the count is dropped, so the table does not point at a
            // namespace it no longer holds.
            m_namespaces[i] = nullptr;
            ns->decrementRef();
            m_namespaceCount--;
            removed = true;
        }
    }
    // The survivors are placed again at the same capacity, once for the whole pass instead of once
    // per removal.
    if (removed)
        rebuildNamespaceTable(m_namespaceCapacity);
}

// Error messages.

String* AvmCore::findErrorMessageText(
    int32_t errorNumber, const ErrorMessageEntry* numbers, const char* const* texts, int32_t length)
{
    // An unknown number gives a null string, which callers must be ready for.
    const char* text = findErrorMessageUTF8(errorNumber, numbers, texts, length);
    if (!text)
        return nullptr;
    return newStringUTF8(reinterpret_cast<const uint8_t*>(text));
}

// Without a debugger the message is just the number, as in "Error #1023"; with one, the text
// follows after a colon when the table has it.
String* AvmCore::getErrorMessage(int32_t errorNumber)
{
    StringBuilder builder(this);
    builder.writeCString("Error #").writeInt(errorNumber);
    if (m_debugger) {
        int32_t language = determineLanguage();
        // The language indexes the table of texts, so a value outside it falls back to the first.
        if (language < 0 || language >= kErrorMessageLanguageCount)
            language = 0;
        const char* text
            = findErrorMessageUTF8(errorNumber, kErrorMessageNumbers, kErrorMessageTexts[language], kErrorMessageCount);
        if (text)
            builder.writeCString(": ").writeCString(text);
    }
    return builder.toString();
}

String* AvmCore::formatErrorMessage(int32_t errorNumber, String* arg1, String* arg2, String* arg3)
{
    String* message = getErrorMessage(errorNumber);
    if (!message)
        message = emptyString();
    // The UTF-8 copy has to outlive the format call, which reads it through a bare pointer.
    StackUTF8String pattern(message);
    StringBuilder builder(this);
    builder.format(pattern.c_str(), arg1, arg2, arg3);
    return builder.toString();
}

// Interrupts and stack checks.

void AvmCore::setInterrupt(int32_t reason)
{
    // A posted safepoint request must not be overwritten, or this thread would not stop for it.
    // The new reason waits in the pending field, where handleInterrupt looks after the wait; a
    // second one replaces it.
    if (m_interruptReason == SafepointRequest)
        m_pendingInterruptReason = reason;
    else
        m_interruptReason = reason;
}

void AvmCore::setStackLimit(uintptr_t address)
{
    m_minimumStackAddress = address;
    // While an interrupt is posted the active limit is left alone; handleInterrupt copies the
    // stored minimum into it afterwards.
    if (m_interruptReason == NotInterrupted)
        m_stackLimit = address;
}

void AvmCore::checkStackForToplevel(Toplevel* toplevel)
{
    // The address of a local stands for the current stack depth. The stack grows downwards, so a
    // limit above that address means the room is used up.
    volatile char probe = 0;
    if (m_stackLimit > reinterpret_cast<uintptr_t>(&probe) || m_interruptReason != NotInterrupted)
        handleStackOverflowOrInterrupt(toplevel);
}

// Answers without raising an error, for callers that can stop by themselves. With a host limit it
// asks for more than 16 KiB above it; otherwise it allows 512 KiB below the highest frame seen on
// this thread.
bool AvmCore::nativeStackHasRoom() const
{
    volatile char probe = 0;
    uintptr_t limit = m_minimumStackAddress;
    // Without a limit set by the host, keep a fixed margin below the first walk's frame.
    static thread_local uintptr_t fallbackBase = 0;
    uintptr_t here = reinterpret_cast<uintptr_t>(&probe);
    if (limit)
        return here > limit + 16 * 1024;
    // A call from a shallower frame has a higher address and moves the base up, so the distance
    // below cannot go negative.
    if (!fallbackBase || here > fallbackBase)
        fallbackBase = here;
    return fallbackBase - here < 512 * 1024;
}

void AvmCore::handleStackOverflowOrInterrupt(Toplevel* toplevel)
{
    // With nothing to deliver to, a posted interrupt stays posted for a later check.
    if (!toplevel)
        return;
    // The interrupt goes first because it may be the sole reason for the call; if the stack is
    // short too, a later check finds that against the restored limit.
    if (m_interruptReason != NotInterrupted) {
        handleInterrupt(toplevel, true);
        return;
    }
    stackOverflow(toplevel);
}

void AvmCore::handleInterrupt(Toplevel* toplevel, bool deliver)
{
    int32_t reason = m_interruptReason;
    // Reason and limit are reset before the wait or the handler, so stack checks made meanwhile do
    // not take the same interrupt again.
    m_interruptReason = NotInterrupted;
    m_stackLimit = m_minimumStackAddress;
    if (reason == SafepointRequest) {
        // Another thread runs a task while every worker stands still: wait here until it is
        // done. A reason that arrived meanwhile waits as the pending one.
        SafepointManager::waitAtSafepoint();
        // When delivery is not allowed, the pending reason stays where it is.
        if (m_pendingInterruptReason != NotInterrupted && deliver) {
            int32_t pending = m_pendingInterruptReason;
            m_pendingInterruptReason = NotInterrupted;
            interrupt(toplevel, pending);
        }
        return;
    }
    if (!deliver) {
        // A reason that may not be delivered now is parked, and a later safepoint wait can hand it
        // on.
        m_pendingInterruptReason = reason;
        return;
    }
    // The reason about to be delivered supersedes an older parked one.
    m_pendingInterruptReason = NotInterrupted;
    interrupt(toplevel, reason);
}

void AvmCore::handleInterruptForMethod(MethodEnv* env)
{
    // A method that is not interruptible still waits at a safepoint, but other reasons are parked
    // instead of delivered.
    handleInterrupt(env->toplevel(), env->method()->isInterruptible());
}

void AvmCore::interpretedDepthExceeded(Toplevel* toplevel)
{
    // Raised before the overflow is reported, so that script run by the handling has
    // kInterpretedDepthReserve more frames to use.
    m_interpretedDepthLimit = kMaxInterpretedDepth + kInterpretedDepthReserve;
    stackOverflow(toplevel);
    // The hosts' handlers throw; one that returned still gets no deeper frame.
    throwAtom(getErrorMessage(1023)->toAtom());
}

void AvmCore::checkStack(MethodEnv* env)
{
    checkStackForToplevel(env->toplevel());
}

namespace {

// Each thread has its own value, null until set, so a stack check can find a toplevel when its
// caller has no method environment to pass.
thread_local Toplevel* t_threadToplevel = nullptr;

} // namespace

Toplevel* AvmCore::threadToplevel()
{
    return t_threadToplevel;
}

void AvmCore::setThreadToplevel(Toplevel* toplevel)
{
    t_threadToplevel = toplevel;
}

void AvmCore::checkStackFromThread()
{
    if (Toplevel* toplevel = t_threadToplevel)
        checkStackForToplevel(toplevel);
}

void AvmCore::attachTelemetrySampler(TelemetrySampler* sampler)
{
    m_telemetrySampler = sampler;
    m_telemetrySamplerAttached = sampler != nullptr;
    // Requests meant for the previous sampler are dropped, on attaching as well as on detaching
    // with null.
    m_sampleRequested = 0;
    setSamplePending(false);
}

// Fills the array from the current frame outward. Frames without an environment are skipped and
// not counted.
int32_t AvmCore::collectFrameMethods(MethodInfo** methods, int32_t capacity) const
{
    int32_t count = 0;
    for (MethodFrame* frame = m_currentMethodFrame; frame; frame = frame->next) {
        MethodEnv* env = frame->env();
        if (!env)
            continue;
        // One more than the capacity tells the caller that the list was cut: with room for two and
        // three script frames, two entries are filled and 3 is returned. An exact fit returns the
        // capacity itself.
        if (count == capacity)
            return capacity + 1;
        methods[count++] = env->method();
    }
    return count;
}

String* AvmCore::methodNameOf(MethodInfo* method)
{
    return method->getMethodName();
}

void AvmCore::dumpScriptStack(PrintWriter& writer) const
{
    for (MethodFrame* frame = m_currentMethodFrame; frame; frame = frame->next) {
        if (MethodEnv* env = frame->env())
            writer.writeString(env->method()->getMethodName()).writeChar('\n');
    }
}

// Remembers the call stack top and registers with the current enter frame, so that an abort
// unwinding that frame can put the top back. Without an enter frame nothing is registered.
CallStackAbortGuard::CallStackAbortGuard(AvmCore* core)
    : m_enterFrame(grumel::EnterFrame::current())
    , m_core(core)
    , m_savedTop(core->callStackTop())
{
    if (m_enterFrame)
        m_enterFrame->addAbortUnwindObject(this);
}

// Unregistering keeps the enter frame from calling a guard that is gone. The top is not restored
// here, so leaving the scope normally does not change it.
CallStackAbortGuard::~CallStackAbortGuard()
{
    if (m_enterFrame)
        m_enterFrame->removeAbortUnwindObject(this);
}

void CallStackAbortGuard::abortUnwind()
{
    m_core->setCallStackTop(m_savedTop);
}

// Frames without an environment do not count as script, and an empty frame list gives true.
bool AvmCore::hasNoScriptFrames() const
{
    for (MethodFrame* frame = m_currentMethodFrame; frame; frame = frame->next) {
        if (frame->env())
            return false;
    }
    return true;
}

} // namespace pondrak
