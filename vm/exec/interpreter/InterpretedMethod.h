#pragma once

#include "vm/core/MethodInfo.h"
#include "vm/core/Traits.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pondrak {

class AvmCore;
class InterpretedMethod;
class MethodEnv;
class PoolNames;
class ScriptEnv;
class Toplevel;

// The figures of a method body, read from its header in the block.
struct MethodBody {
    uint32_t maxStack;
    uint32_t localCount;
    uint32_t maxScopeDepth;
    const uint8_t* code;
    uint32_t codeLength;
    uint32_t handlerCount;
    const uint8_t* handlers;
    // The atoms of a frame: locals, scopes and operand stack.
    uint32_t frameAtoms;
};

// What a call in the dispatch loop does on entry before the frame, decided by the method alone:
// nothing (the usual untyped method), the one check of the usual typed method (a coercing
// method, no constructor, whose one typed parameter is an int, the first, which is required:
// its entry checks that argument alone), or any other work (see CallConstants).
enum class EntryWork : uint8_t { None, OneIntParameter, Other };

// What one property instruction learned the last time it ran: the type of the object it met,
// the binding of its name on that type and, for a method, the environment that the type's
// dispatch table holds in the toplevel it ran in. The next run on an object of the same type
// in the same toplevel skips the lookups. A type's bindings never change once it is resolved.
// A lexical lookup (findproperty, getlex) keeps the script whose global object it found, or
// the entry of its outer scope chain that binds the name. Two cache lines each: the dispatch
// loop finds a site by its number with a shift, not a multiplication.
struct alignas(64) PropertySite {
    Traits* traits { nullptr }; // Null until the instruction has run on an object.
    Toplevel* toplevel { nullptr };
    Binding binding;
    MethodEnv* method { nullptr };
    ScriptEnv* script { nullptr };
    // The table key of the instruction's name when its type is dynamic, with an embedded
    // table, and the name can name a dynamic property: reads and writes of PlainObjects go
    // straight to the table at tableOffset. 0 otherwise. The name is the instruction's
    // constant, which the block's pool keeps. dynamicSlot is where the key was last found in
    // an object's table (InlineHashtable::kNoSlot before): checked with one comparison, it
    // spares the probe while the objects the instruction meets keep their keys in one place.
    Atom dynamicKey { 0 };
    // The C++ class record (the address the object's first word holds) of the object that
    // taught the site its dynamicKey, when that object keeps its properties as a PlainObject
    // does; null otherwise. An object with the same record is of the same C++ class: the quick
    // reads and writes ask it alone.
    const void* plainClass { nullptr };
    uint32_t tableOffset { 0 };
    uint32_t dynamicSlot { 0xFFFFFFFF };
    // For a call of a method that the object's prototype holds under dynamicKey: where the key
    // was last found in the prototype's table (InlineHashtable::kNoSlot before), checked the
    // same way.
    uint32_t delegateSlot { 0xFFFFFFFF };
    // For a slot binding, the slot's word in the type's layout (Traits::slotOffsetsAndKinds).
    uint32_t slotWord { 0xFFFFFFFF };
    // How the dispatch loop reads and writes the property of an object of the site's type in
    // place, decided when the site learns the type: a plain dynamic property at its table slot,
    // or a slot of a kind it reads or writes itself at slotOffset (the word's byte offset).
    // None: the access takes the full path.
    enum class InPlace : uint8_t { None, Dynamic, AtomSlot, IntSlot, DoubleSlot };
    InPlace readInPlace { InPlace::None };
    InPlace writeInPlace { InPlace::None };
    // For a call with inLoopRecord, the entry work of a call of that method from here: the
    // method's own, or none when the verifier proved every argument its int parameters take
    // to be an int (provenIntArguments).
    EntryWork inLoopEntryWork { EntryWork::None };
    // For a property call: bit k - 1 for each of the first eight arguments k that the verifier
    // proved to be an int, an integer atom of 32 bits (see TypeProofWriter). Kept however the
    // site learns.
    uint8_t provenIntArguments { 0 };
    uint32_t slotOffset { 0 };
    // For a call instruction whose method the dispatch loop can run itself with the
    // instruction's argument count, that method's record: found on the first such call, so that
    // later calls ask only whether a debugger, sampler or trace watches. Null otherwise.
    InterpretedMethod* inLoopRecord { nullptr };
    // For a lexical lookup under an outer chain with entries above the global object (a method
    // of a class, a closure): the chain's size when the lookup learned its answer and the types
    // of entries 1 up, none of them a with-scope. The lookup searches those entries by the
    // bindings of their types alone, which never change, so a chain of the same size and types
    // gives the same answer: outer entry outerEntry (0: the global object of `script`).
    static constexpr int32_t kOuterTypes = 4;
    int32_t outerCount { 0 }; // 0: nothing learned.
    int32_t outerEntry { 0 };
    Traits* outerTypes[kOuterTypes] {};

    bool matches(const Traits* type, const Toplevel* where) const { return traits == type && toplevel == where; }
};
static_assert(sizeof(PropertySite) == 128, "a site's number finds it with a shift");

// One step of a run of arithmetic decoded ahead (see ArithmeticRun). The run keeps the
// number on its top apart from those below it, so that most steps combine it with an operand
// the step names (a constant, a local) without a push and a pop.
struct ArithmeticStep {
    enum Kind : uint8_t {
        Constant, // Pushes `value`, an integer atom's value when `integer`.
        Local, // Pushes the number in local `index`; the run does not apply when it holds none.
        // The four binary operations, each in four forms: the number below the top as the left
        // operand and the top as the right one; the operand stack's top (the run does not
        // apply unless it is a number) and the run's top; the top and a constant; the top and
        // a local. The order of forms and operations is the one binaryStepKind counts on.
        Add,
        Subtract,
        Multiply,
        Divide,
        AddStackLeft,
        SubtractStackLeft,
        MultiplyStackLeft,
        DivideStackLeft,
        AddConstant,
        SubtractConstant,
        MultiplyConstant,
        DivideConstant,
        AddLocal,
        SubtractLocal,
        MultiplyLocal,
        DivideLocal,
        Increment,
        Decrement,
        Store, // Stores the one number left into local `index`: the run's end.
    };
    Kind kind;
    bool integer;
    uint32_t index;
    double value;
};

// The arithmetic that follows a getlocal of a local holding an unboxed number, up to the
// setlocal that takes its result, decoded once: numeric constants, locals, add, subtract,
// multiply, divide, increments and decrements, conversions to Number (which change nothing
// and leave no step). Whether the code there is such a run depends on the code and constants
// alone; whether the run applies at a given moment depends only on the locals and the
// operand stack below holding numbers, which the steps check as they run. A getlocal whose
// code is no run keeps one with no steps.
struct ArithmeticRun {
    // Code bytes from after the getlocal to after the setlocal.
    uint32_t codeLength { 0 };
    uint32_t stepCount { 0 };
    std::unique_ptr<ArithmeticStep[]> steps;
};

// How a method's result is coerced to its declared return type: the builtin types convert,
// other class types take null and values of their own type or a derived one.
enum class ResultCoercion : uint8_t {
    Unknown, // Not decided yet: decided on the first call in a core.
    None,
    Int,
    Uint,
    Number,
    Boolean,
    String,
    Object,
    Void,
    Class,
};

// What every call of a method reads of the method, the same for each call in one core: the
// interpreter makes it on the method's first call in a core, and each call copies it whole
// into its own state instead of gathering it field by field.
struct CallConstants {
    AvmCore* core { nullptr }; // The core they were made in; null before the first call.
    MethodInfo* method { nullptr };
    PoolObject* pool { nullptr };
    PoolNames* names { nullptr }; // The pool's constants in that core.
    InterpretedMethod* record { nullptr };
    // The record's site tables (InterpretedMethod::siteIndexes and sites).
    const uint16_t* siteIndexes { nullptr };
    PropertySite* sites { nullptr };
    // The method's body, as the record keeps it, and the figures of its frame that every entry
    // reads: locals, scopes, and all the atoms of the frame (locals, scopes, operand stack).
    const MethodBody* body { nullptr };
    const uint8_t* code { nullptr }; // The body's code.
    uint32_t localCount { 0 };
    uint32_t scopeCount { 0 };
    uint32_t frameAtoms { 0 };
    // The bytes a call that the dispatch loop runs itself takes in the interpreter's stack
    // area (or the scratch area): its record, its atoms and one double per local, rounded up to
    // a multiple of 8 as both areas keep their tops.
    uint32_t inlineFrameBytes { 0 };
    // The declared parameters, and whether the frame takes the arguments as they come: no
    // optional parameters, no rest array, no arguments object.
    int32_t parameterCount { 0 };
    bool plainParameters { false };
    // Whether every typed parameter is an int among the first 32, and which those are (bit
    // i - 1 for parameter i): arguments that already are integer atoms of 32 bits there need no
    // coercion.
    bool onlyIntParameters { false };
    uint32_t intParameters { 0 };
    // Whether the script time limit and other interrupts reach the call (not builtin code).
    bool interruptible { false };
    // What an entry in the dispatch loop does before the frame, as the method's invoker would:
    // a constructor gives its receiver the slot defaults; a method with typed parameters has
    // its arguments coerced (unless argumentsNeedNoCoercion finds them already right). Both
    // false for the usual untyped method, which then costs one test.
    bool initializesReceiver { false };
    bool coercesArguments { false };
    // Which of the two, in one byte that an entry tests once.
    EntryWork entryWork { EntryWork::None };
    // Whether the body has exception handlers: a call in place of it needs the exception frame.
    bool hasHandlers { false };
    // How the result is coerced to the declared return type (the record's, decided here).
    ResultCoercion resultCoercion { ResultCoercion::Unknown };
    // The last of the int parameters in intParameters (0 for none): the arguments after it need
    // no look.
    uint8_t lastIntParameter { 0 };
};

// The interpreter's own record of a method, kept from its verification on (TypeProofWriter
// makes it): the figures of its body and the caches of its property instructions, one per
// instruction, found by the instruction's offset.
class InterpretedMethod final : public MethodInfo::InterpreterData {
public:
    static InterpretedMethod* of(MethodInfo* method)
    {
        auto* record = static_cast<InterpretedMethod*>(method->interpreterData.get());
        return record ? record : make(method);
    }

    const MethodBody& body() const { return m_body; }
    // What a call in the core reads of the method (see CallConstants); constants().core is
    // null, or another core, until the interpreter sets them for this one.
    const CallConstants& constants() const { return m_constants; }
    void setConstants(const CallConstants& constants) { m_constants = constants; }
    ResultCoercion resultCoercion() const { return m_resultCoercion; }
    void setResultCoercion(ResultCoercion coercion) { m_resultCoercion = coercion; }
    // Whether the verifier proved every return to give an int of 32 bits, the declared result
    // type: calls then coerce nothing (but under a debugger, which may change a local).
    bool resultProven() const { return m_resultProven; }
    void setResultProven(bool proven) { m_resultProven = proven; }

    // The cache of the property instruction at `offset` from the code start; null when the
    // method has more such instructions than the caches can tell apart.
    PropertySite* site(uint32_t offset)
    {
        uint16_t index = m_siteIndexes[offset];
        return index ? &m_sites[index - 1] : addSite(offset);
    }
    // The tables site() reads, for a caller that keeps them at hand: site numbers + 1 by
    // offset, and the sites. Neither moves while the record lives.
    const uint16_t* siteIndexes() const { return m_siteIndexes.get(); }
    PropertySite* sites() const { return m_sites.get(); }

    // The decoded arithmetic run of the getlocal instruction at `offset`, null before one is
    // kept. keepArithmeticRun keeps it and answers where it now lives; null, dropping it, when
    // the method has more runs than the tables can tell apart (those getlocals box instead).
    ArithmeticRun* arithmeticRun(uint32_t offset) const
    {
        uint16_t index = m_siteIndexes[offset];
        return index ? m_arithmeticRuns[index - 1].get() : nullptr;
    }
    ArithmeticRun* keepArithmeticRun(uint32_t offset, std::unique_ptr<ArithmeticRun> run);

private:
    explicit InterpretedMethod(const MethodInfo* method);
    static InterpretedMethod* make(MethodInfo* method);
    PropertySite* addSite(uint32_t offset);

    MethodBody m_body;
    // By instruction offset: site number + 1 for a property instruction, arithmetic run
    // number + 1 for a getlocal (the offsets of the two kinds never meet); 0 for an instruction
    // that has none yet.
    std::unique_ptr<uint16_t[]> m_siteIndexes;
    std::vector<std::unique_ptr<ArithmeticRun>> m_arithmeticRuns;
    std::unique_ptr<PropertySite[]> m_sites;
    uint32_t m_siteCount { 0 };
    uint32_t m_siteCapacity { 0 };
    ResultCoercion m_resultCoercion { ResultCoercion::Unknown };
    bool m_resultProven { false };
    CallConstants m_constants;
};

// Whether the opcode has a property site.
bool hasPropertySite(uint8_t opcode);

} // namespace pondrak
