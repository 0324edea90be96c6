#pragma once

#include "gc/EnterFrame.h"
#include "gc/GCRoot.h"
#include "vm/core/ApiVersions.h"
#include "vm/core/Atom.h"
#include "vm/core/Exception.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/RegexCache.h"
#include "vm/core/StringCore.h"
#include "vm/core/Traits.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pondrak {

class ClassClosure;
class CodeContext;
class Debugger;
class ExecMgr;
class Multiname;
class MethodEnv;
class MethodInfo;
class Namespace;
class NamespaceSet;
class QCache;
class ScriptObject;
class String;
class Toplevel;
struct CallStackNode;
struct ExceptionHandler;
struct MethodFrame;

// The cache capacities of the core's three type-information caches.
struct CacheSizes {
    uint16_t bindings { 32 };
    uint16_t metadata { 1 };
    uint16_t methods { 32 };
};

// The settings the platform globals keep for every new core.
struct AvmCoreInitialSettings {
    uint32_t verboseFlags { 0 };
    int32_t debuggerTraceLevel { 0 };
    bool hostFlag { false };
    CacheSizes cacheSizes;
    int32_t hostValue { 0 };
};

// A rule that selects methods for verbose output; the bytecode layer parses them.
class MethodFilter {
public:
    virtual ~MethodFilter() = default;
    virtual bool matches(MethodInfo* method) = 0;
};

// The telemetry sampler that asks the core for call stacks from its own thread.
class TelemetrySampler;

// The debugger as the core's throw path sees it.
class Debugger {
public:
    // Shown an exception before it is thrown; true keeps it marked as seen.
    virtual bool filterException(Exception* exception, bool willBeCaught) = 0;

protected:
    ~Debugger() = default;
};

// The core object of one script world: interned names and namespaces, conversions and
// comparisons of atoms, error messages, exception frames and interrupts. Abstract: the
// host's subclass supplies the toplevel, the interrupt and stack-overflow handling and
// the default API version.
class AvmCore : public StringCore, public grumel::GCRoot {
public:
    // Verbose categories.
    enum VerboseFlags : uint32_t {
        VerboseParse = 0x40000000,
        VerboseVerify = 0x20000000,
        VerboseInterp = 0x10000000,
        VerboseTraits = 0x04000000,
        VerboseBuiltins = 0x80000000,
        VerboseExecPolicy = 0x02000000,
    };
    enum InterruptReason : int32_t {
        NotInterrupted = 0,
        ScriptTimeout = 1,
        ExternalInterrupt = 2,
        SafepointRequest = 3,
    };

    AvmCore(grumel::GC* gc, int32_t apiVersionSeries);
    ~AvmCore() override;

    using StringCore::gc;

    // Virtual operations a host overrides.
    virtual void setStackLimitFromHost() { }
    virtual uintptr_t stackBound() const { return 0; }
    virtual void setStackLimitFromBound(uintptr_t) { }
    virtual void restoreStackLimitAfterOverflow() { }
    // Told of every exception that lands in a frame, with the frame's catch action, after
    // the frame's state is restored (the host ends a stack-overflow state here).
    virtual void catchHook(int32_t /*catchAction*/) { }
    virtual CompatibilityFlags* createCompatibilityFlags(int32_t version);
    virtual int32_t getDefaultAPI() = 0;
    // Delivers an interrupt; the host raises an error and does not return.
    virtual void interrupt(Toplevel* toplevel, int32_t reason) = 0;
    virtual void stackOverflow(Toplevel* toplevel) = 0;
    virtual String* getErrorMessage(int32_t errorNumber);
    virtual int32_t determineLanguage();
    virtual int32_t hostQuery() { return 0; }
    virtual int32_t hostQueryOther() { return -1; }
    // Parses one method filter from the cursor up to the terminator, advancing the cursor;
    // null when the text is no filter. The bytecode layer's host supplies the parser.
    virtual MethodFilter* parseMethodFilter(const char*& cursor, char terminator) { return nullptr; }
    // Whether thrown values go to the host's telemetry now, and the text of one that does: the
    // value's type (or its text when it is no object), a line feed, and the script stack.
    virtual bool recordsThrownValues() const { return false; }
    virtual void recordThrownValue(const char* text) { (void)text; }
    // The size in KiB of a domain-memory window that was just set, for the host's telemetry.
    virtual void recordDomainMemoryWindow(uint32_t kibibytes) { (void)kibibytes; }

    // What the collector and the strings ask of the core.
    void takePendingSample() override
    {
        m_sampleRequested = 0;
        setSamplePending(false);
    }
    bool pushPseudoFrame(const char*) override { return false; }
    void popPseudoFrame() override { }
    uintptr_t stackLimit() const override { return m_stackLimit; }
    void setStackLimitForCurrentThread() override { setStackLimitFromHost(); }
    void restoreStackLimit(uintptr_t limit) override { setStackLimit(limit); }
    uint32_t currentCompatibilityFlags() const override;
    String* atomToString(Atom atom) override;

    // Configuration.
    static uint32_t parseVerboseFlags(const char* text, const char*& unrecognised);
    uint32_t verboseFlags() const { return m_verboseFlags; }
    void setVerboseFlags(uint32_t flags) { m_verboseFlags = flags; }
    // Whether the categories of mask are on, for method when given: a rule text narrows
    // verbose output to the methods its rules select.
    bool isVerbose(uint32_t mask, MethodInfo* method = nullptr);
    void setVerboseOnlyRules(const char* text) { m_verboseOnlyRules = text; }
    void setCacheSizes(const CacheSizes& sizes);
    void flushBindingCaches();
    QCache* bindingsCache() const { return m_bindingsCache; }
    QCache* metadataCache() const { return m_metadataCache; }
    QCache* methodsCache() const { return m_methodsCache; }
    // The compiled regular expressions of the last four constructions; emptied before
    // every sweep.
    RegexCache& regexCache() { return m_regexCache; }
    PrintWriter& console() { return m_console; }
    // Verify-only mode: verify errors end the process after printing their message.
    bool isVerifyOnly() const { return m_verifyOnly; }
    void setVerifyOnly(bool verifyOnly) { m_verifyOnly = verifyOnly; }
    void setConsoleStream(OutputStream* stream) { m_console.setStream(stream); }
    static AvmCore* getActiveCore();

    // Boxing.
    Atom doubleToAtom(double value);
    // A new box for a value the caller knows is not an int32 (nor needs to be one): no check.
    Atom allocDoubleAtom(double value);
    static Atom intToAtom(int32_t value);
    static Atom uintToAtom(uint32_t value);
    Atom int64ToAtom(int64_t value);
    Atom incrementAtom(Atom atom, int32_t delta);
    Atom addIntToAtom(Atom atom, uint32_t delta);
    static double atomToDouble(Atom atom) { return *static_cast<const double*>(atomPointer(atom)); }
    Atom nanAtom() const { return m_nanAtom; }

    // Conversions.
    String* atomToInternedString(Atom atom);
    String* internStringAtom(Atom atom);
    String* atomToStringOrNull(Atom atom);
    String* doubleToString(double value);
    String* internDouble(double value);
    String* intToString(int32_t value);
    String* uintToString(uint32_t value);
    double atomToNumber(Atom atom);
    Atom numberAtom(Atom atom);
    int32_t atomToInt32(Atom atom);
    static int32_t doubleToInt32(double value);
    static uint32_t atomToUint32Of(int32_t value) { return uint32_t(value); }
    bool atomToBoolean(Atom atom);
    Atom atomToBooleanAtom(Atom atom) { return atomToBoolean(atom) ? trueAtom : falseAtom; }
    Atom toPrimitive(Atom atom);
    String* typeofAtom(Atom atom);

    // String factories.
    String* cStringToString(const char* text);
    String* newStringUTF16WithOrder(bool nativeOrder, const char16_t* units, int32_t length);
    String* concatStrings(String* left, String* right);

    // Comparisons and type tests.
    Atom equals(Atom a, Atom b);
    Atom strictEquals(Atom a, Atom b);
    // True, false, or undefined when either side is NaN.
    Atom lessThan(Atom a, Atom b);
    bool isOfType(Atom atom, Traits* type);
    static bool isObjectOfBuiltinType(Atom atom, uint8_t type);
    static bool isObjectOfBuiltinTypes(Atom atom, uint32_t typeMask);
    // Whether the atom is an XML or XMLList value (by builtin type: the objects are the XML
    // library's).
    static bool isXML(Atom atom);
    static bool isXMLList(Atom atom);
    static class QNameObject* atomToQName(Atom atom);
    // The node of an XML value; null for every other atom.
    static class E4XNode* atomToXMLNode(Atom atom);
    static bool isDictionary(Atom atom);

    // Exceptions.
    [[noreturn]] void throwAtom(Atom atom);
    [[noreturn]] void throwException(Exception* exception);
    bool willExceptionBeCaught(const Exception* exception);
    const ExceptionHandler* findExceptionHandler(
        MethodInfo* method, int32_t offset, const Exception* exception, int32_t& index);
    const ExceptionHandler* findExceptionHandlerOrRethrow(MethodInfo* method, int32_t offset, Exception* exception);
    ExceptionFrame* exceptionFrame() const { return m_exceptionFrame; }
    void setExceptionFrame(ExceptionFrame* frame) { m_exceptionFrame = frame; }
    Exception* pendingException() const { return m_exception; }
    void setPendingException(Exception* exception) { m_exception = exception; }
    void setDebugger(Debugger* debugger) { m_debugger = debugger; }
    Debugger* debugger() const { return m_debugger; }
    void setPassAllExceptionsToDebugger(bool pass) { m_passAllExceptionsToDebugger = pass; }

    // Makes an instance of the error class with the formatted message and the number, and
    // throws it.
    [[noreturn]] void throwErrorV(ClassClosure* errorClass, int32_t errorNumber, String* arg1 = nullptr,
        String* arg2 = nullptr, String* arg3 = nullptr);
    // The arguments an error class is constructed with: the receiver slot, the formatted
    // message and the number.
    void makeErrorArguments(
        Atom argv[3], int32_t errorNumber, String* arg1 = nullptr, String* arg2 = nullptr, String* arg3 = nullptr);

    // Error messages.
    String* findErrorMessageText(
        int32_t errorNumber, const struct ErrorMessageEntry* numbers, const char* const* texts, int32_t length);
    String* formatErrorMessage(
        int32_t errorNumber, String* arg1 = nullptr, String* arg2 = nullptr, String* arg3 = nullptr);
    String* atomToErrorString(Atom atom);
    String* multinameToErrorString(const Multiname* multiname);
    String* traitsToErrorString(Traits* traits);

    // Interrupts and stack checks.
    void setInterrupt(int32_t reason);
    void clearInterrupt() { m_interruptReason = NotInterrupted; }
    int32_t interruptReason() const { return m_interruptReason; }
    int32_t pendingInterruptReason() const { return m_pendingInterruptReason; }
    // The words other threads raise interrupts through (the worker aggregate, safepoints).
    volatile int32_t* interruptWord() { return &m_interruptReason; }
    volatile int32_t* pendingInterruptWord() { return &m_pendingInterruptReason; }
    void setStackLimit(uintptr_t address);
    uintptr_t minimumStackAddress() const { return m_minimumStackAddress; }
    void checkStackForToplevel(Toplevel* toplevel);
    // The check of natives' long loops: every 4096th step, the stack check that also delivers
    // a pending interrupt, so that the script time limit ends a native as it ends a script.
    void pollInterrupt(Toplevel* toplevel, uint64_t step)
    {
        if ((step & 0xFFF) == 0xFFF)
            checkStackForToplevel(toplevel);
    }
    // True when the script time limit or the host asked to interrupt: natives that cannot
    // throw where they stand unwind first, then call checkStackForToplevel to deliver it.
    bool isInterruptDue() const
    {
        return m_interruptReason == ScriptTimeout || m_interruptReason == ExternalInterrupt;
    }
    // True while the machine stack has room for another level of a native's recursion (the
    // host's limit with a margin, or a fixed depth below the first call without one).
    bool nativeStackHasRoom() const;
    void handleStackOverflowOrInterrupt(Toplevel* toplevel);
    void handleInterrupt(Toplevel* toplevel, bool deliver);
    void handleInterruptForMethod(MethodEnv* env);
    void checkStack(MethodEnv* env);
    // The stack check of native code that recurses outside the VM (the regular-expression
    // engine) on behalf of the toplevel in the calling thread's slot.
    void checkStackFromThread();
    static Toplevel* threadToplevel();
    static void setThreadToplevel(Toplevel* toplevel);

    // Call-stack queries of the telemetry sampler, which runs on its own thread.
    // A request is pending for the collector and the interpreter only while a sampler is attached.
    void requestSample()
    {
        m_sampleRequested = 1;
        setSamplePending(m_telemetrySamplerAttached);
    }
    void clearSampleRequest()
    {
        m_sampleRequested = 0;
        setSamplePending(false);
    }
    bool isSampleRequested() const { return m_sampleRequested; }
    void attachTelemetrySampler(TelemetrySampler* sampler);
    // The methods of the script frames, innermost first; capacity + 1 when more exist.
    int32_t collectFrameMethods(MethodInfo** methods, int32_t capacity) const;
    static String* methodNameOf(MethodInfo* method);
    // Writes the name of the method of every script frame, innermost first, one a line.
    void dumpScriptStack(PrintWriter& writer) const;
    CallStackNode* callStackTop() const { return m_callStackTop; }
    void setCallStackTop(CallStackNode* node) { m_callStackTop = node; }

    // The interpreter's own stack area: the frames of the calls that its dispatch loops run in
    // place, last in first out, taken and released by moving top, with no call of the
    // collector, which scans the area up to top. Made with the core; an exception frame puts
    // top back as it was at arming.
    struct InterpreterStack {
        char* top { nullptr };
        char* limit { nullptr };
        char* base { nullptr };
    };
    static constexpr size_t kInterpreterStackSize = 256 * 1024;
    InterpreterStack& interpreterStack() { return m_interpreterStack; }

    // The execution manager; the core owns it from the moment it is set.
    ExecMgr* execMgr() const { return m_execMgr.get(); }
    void setExecMgr(std::unique_ptr<ExecMgr> manager);

    // Interpreted frames nest at most this deep: the interpreter runs most calls in its own
    // dispatch loop, without a machine-stack frame each, so the machine stack's limit cannot
    // bound them; the same depth holds in every build. While the error of a too deep call is
    // made and thrown, kInterpretedDepthReserve more frames may run (the error's constructor
    // among them); the landing of the error closes the reserve again.
    static constexpr int32_t kMaxInterpretedDepth = 4000;
    static constexpr int32_t kInterpretedDepthReserve = 200;
    int32_t interpretedDepthLimit() const { return m_interpretedDepthLimit; }
    // Raises the stack overflow error for a frame beyond the depth limit.
    [[noreturn]] void interpretedDepthExceeded(Toplevel* toplevel);

    // Frames.
    MethodFrame* currentMethodFrame() const { return m_currentMethodFrame; }
    void setCurrentMethodFrame(MethodFrame* frame) { m_currentMethodFrame = frame; }
    bool hasNoScriptFrames() const;

    // Namespaces and API versions.
    int32_t apiVersionSeries() const { return m_apiVersionSeries; }
    Namespace* newNamespace(String* uri, uint32_t kind, int32_t apiVersionIndex);
    Namespace* newNamespaceFromURI(String* uri, uint32_t kind);
    Namespace* newNamespaceFromAtom(Atom atom, uint32_t kind);
    Namespace* newNamespaceFromPrefixAndURI(Atom prefix, Atom uri, uint32_t kind);
    Namespace* internNamespace(Namespace* ns);
    Namespace* findNamespace(uintptr_t uriWord, int32_t apiVersion) const;
    Namespace* getVersionedNamespace(Namespace* ns, int32_t apiVersionIndex);
    bool isVersionedURI(String* uri) const;
    void addVersionedURIs(const char* const* uris);
    bool stripVersionMarker(String*& uri, int32_t& apiVersionIndex);
    int32_t currentApiVersion();
    Namespace* findPublicNamespace();
    bool isNamespaceVersionVisible(const Namespace* ns);
    CodeContext* currentCodeContext() const;
    CompatibilityFlags* currentCompatibilityFlagsObject() const;
    Namespace* findDefaultXmlNamespace();
    void setDefaultXmlNamespace(MethodFrame* frame, String* uri);
    void setDefaultXmlNamespaceLate(MethodFrame* frame, Atom uri);
    Namespace* publicNamespace() const { return m_publicNamespace; }
    NamespaceSet* publicNamespaces() const { return m_publicNamespaces; }
    int32_t namespaceCount() const { return m_namespaceCount; }
    CompatibilityFlags* builtinCompatibilityFlags() const { return m_builtinFlags; }
    BuiltinTraits& builtinTraits() { return m_builtinTraits; }

    // Builtin strings, interned once.
    struct Strings {
        String *constructor, *undefined, *null, *true_, *false_, *toString, *toLocaleString, *valueOf, *value, *length;
        String *object, *boolean, *void_, *number, *string, *xml, *function, *global, *callee, *uri, *prefix;
        String *needsDxns, *version, *anonymousFunction, *littleEndian, *bigEndian, *parent;
        String *attribute, *comment, *processingInstruction, *element, *text;
        String *attributeAdded, *attributeRemoved, *attributeChanged, *nodeAdded, *nodeRemoved, *nodeChanged;
        String *namespaceAdded, *namespaceRemoved, *namespaceSet, *nameSet, *textSet;
        String *localName, *index, *input, *emptyCtor, *math, *numberClass, *asterisk, *colon, *underscore;
        String *xmlns, *zero, *classDollar, *vectorNumber, *vectorInt, *vectorUint, *vectorObject;
        String *execPolicy, *osr;
        String* workerStates[10];
    };
    const Strings& strings() const { return m_strings; }
    String* booleanString(Atom atom) const { return m_booleanStrings[(atom & ~kAtomTagMask) >> 3]; }

protected:
    void presweep() override;

private:
    // Sends the thrown value's text to the host's telemetry.
    void recordThrow(Atom atom);
    friend struct ExceptionFrame;

    void internBuiltinStrings();
    void rebuildNamespaceTable(int32_t capacity);
    int32_t probeNamespace(uintptr_t uriWord, int32_t apiVersion, Namespace** slots, int32_t capacity) const;
    Atom equalsSameTag(Atom a, Atom b);
    String* numberToString(Atom atom);

    // Sampling and interruption.
    uintptr_t m_stackLimit { 0 };
    uintptr_t m_minimumStackAddress { 0 };
    volatile int32_t m_interruptReason { NotInterrupted };
    volatile int32_t m_pendingInterruptReason { NotInterrupted };
    MethodFrame* m_currentMethodFrame { nullptr };
    int32_t m_interpretedDepthLimit { kMaxInterpretedDepth };
    volatile int32_t m_sampleRequested { 0 };
    bool m_telemetrySamplerAttached { false };
    TelemetrySampler* m_telemetrySampler { nullptr };
    CallStackNode* m_callStackTop { nullptr };
    InterpreterStack m_interpreterStack;

    // The namespace intern table.
    Namespace** m_namespaces { nullptr };
    int32_t m_namespaceCapacity { 0 };
    int32_t m_namespaceCount { 0 };

    int32_t m_apiVersionSeries;
    int32_t m_activeSeriesMask;
    PrintWriter m_console;

    // Configuration.
    int32_t m_language { -1 };
    bool m_passAllExceptionsToDebugger { false };
    bool m_verifyOnly { false };
    uint32_t m_verboseFlags { 0 };
    const char* m_verboseOnlyRules { nullptr };
    bool m_verboseRulesParsed { false };
    std::vector<std::unique_ptr<MethodFilter>> m_verboseRules;

    // Hooks.
    ExceptionFrame* m_exceptionFrame { nullptr };
    Exception* m_exception { nullptr };
    Debugger* m_debugger { nullptr };

    std::unique_ptr<ExecMgr> m_execMgr;

    // Caches.
    QCache* m_bindingsCache { nullptr };
    QCache* m_metadataCache { nullptr };
    QCache* m_methodsCache { nullptr };
    RegexCache m_regexCache;

    // URIs whose namespaces carry API versions: string atoms mapped to true.
    InlineHashtable m_versionedURIs;

    String* m_booleanStrings[2] {};
    BuiltinTraits m_builtinTraits;
    CompatibilityFlags* m_builtinFlags { nullptr };
    Namespace* m_publicNamespace { nullptr };
    NamespaceSet* m_publicNamespaces { nullptr };
    Strings m_strings {};
    Atom m_nanAtom { 0 };
};

// Puts the core's call-stack top back when an out-of-memory abort unwinds past the call
// into script code that the guard brackets.
class CallStackAbortGuard : public grumel::AbortUnwindObject {
public:
    explicit CallStackAbortGuard(AvmCore* core);
    ~CallStackAbortGuard() override;
    void abortUnwind() override;

private:
    grumel::EnterFrame* m_enterFrame;
    AvmCore* m_core;
    CallStackNode* m_savedTop;
};

} // namespace pondrak
