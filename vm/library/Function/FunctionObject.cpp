/*
 * Runs calls of script functions and of methods bound to an object, and makes the bound methods. A
 * call settles its receiver in argv[0], then enter hands the call environment and the arguments to
 * FunctionRuntime, which runs the method. Bound methods take the same path but put their saved
 * receiver in that slot, read through the virtual getSavedThis so that the weak kind can look it
 * up at the time of the call. MethodClosureClass hands out one closure per environment and
 * receiver, remembered through weak references.
 */
#include "vm/library/Function/FunctionObject.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "vm/core/AtomWriteBarrier.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/String.h"
#include "vm/exec/execution/ScriptErrors.h"
#include "vm/library/NativeClassFactory.h"
#include "vm/library/NativeToplevel.h"
#include "vm/library/NotImplemented.h"

#include <algorithm>
#include <vector>

namespace pondrak {

namespace {

// The kind alone is not enough: null has an object form too, and weakCopy goes on to take the
// pointer out of the atom.
bool isNonNullObject(Atom atom)
{
    return atomKind(atom) == kObjectType && !isNullOrUndefined(atom);
}

} // namespace

FunctionObject::FunctionObject(Traits* traits, Toplevel* toplevel, FunctionRuntime* runtime, MethodEnv* env)
    : ScriptObject(traits)
    , m_callEntry(invokeEntry)
    , m_toplevel(toplevel)
    , m_runtime(runtime)
    , m_env(env)
{
}

FunctionObject::~FunctionObject()
{
    grumel::GC::clearRCSlot(&m_prototype);
}

AvmCore* FunctionObject::core() const
{
    return m_toplevel->core();
}

Atom FunctionObject::defaultValue()
{
    return toString()->toAtom();
}

Atom FunctionObject::enter(int32_t argc, Atom* argv)
{
    return m_runtime->enter(getCallEnvironment(), argc, argv);
}

Atom FunctionObject::invokeEntry(FunctionObject* function, int32_t argc, Atom* argv)
{
    argv[0] = function->coerceReceiver(argv[0]);
    return function->enter(argc, argv);
}

Atom FunctionObject::coerceReceiver(Atom receiver)
{
    // The global object is put in before the type is applied, so it too must convert to the
    // receiver type the method declares.
    if (isNullOrUndefined(receiver))
        receiver = m_runtime->globalObjectOf(m_env);
    return m_runtime->coerceToReceiverType(m_env, receiver);
}

// Lets a caller invoke the environment directly instead of going through the call entry. A null
// result means the call has to take the normal way, and receiver is then left untouched; otherwise
// it has been coerced already.
MethodEnv* FunctionObject::plainCallTarget(Atom& receiver)
{
    MethodEnv* env = getCallEnvironment();
    if (!env || !m_runtime->entersByInvoke())
        return nullptr;
    receiver = coerceReceiver(receiver);
    return env;
}

Atom FunctionObject::construct(int32_t argc, Atom* argv)
{
    // The instance goes to enter as it is. Going through invoke would coerce the receiver a second
    // time for nothing.
    Atom instance = m_runtime->newInstanceOf(this);
    argv[0] = instance;
    Atom result = enter(argc, argv);
    // Objects and every null come back as they are; undefined and primitives give the
    // new instance.
    if (atomKind(result) == kObjectType || result < undefinedAtom)
        return result;
    return instance;
}

int32_t FunctionObject::get_length()
{
    return getCallEnvironment()->method()->parameterCount();
}

Atom FunctionObject::callWithThisArgument(int32_t argc, Atom* argv)
{
    if (argc == 0) {
        // With argc 0 the caller's array need not have a slot 1, so the receiver gets an array of
        // its own.
        Atom receiverOnly[1] = { coerceReceiver(undefinedAtom) };
        return enter(0, receiverOnly);
    }
    argv[1] = coerceReceiver(argv[1]);
    // For f.call(o, 1, 2) argc is 3 and argv holds f, o, 1, 2. Stepping over f leaves o, 1, 2 with
    // argc 2, the layout enter expects, without copying.
    return enter(std::max(argc - 1, 0), argv + 1);
}

Atom FunctionObject::apply(Atom receiver, Atom arguments)
{
    // The receiver comes first, so one that does not convert raises its error before the arguments
    // are looked at.
    receiver = coerceReceiver(receiver);
    if (!isNullOrUndefined(arguments)) {
        if (!m_runtime->isArray(arguments))
            m_toplevel->throwTypeError(kApplyNeedsArrayError);
        return m_runtime->enterWithArray(getCallEnvironment(), receiver, arguments);
    }
    Atom receiverOnly[1] = { receiver };
    return enter(0, receiverOnly);
}

CodeContext* FunctionObject::codeContextOfFunction()
{
    MethodEnv* env = getCallEnvironment();
    return env ? env->codeContext() : nullptr;
}

String* FunctionObject::formatObjectString()
{
    MethodEnv* env = getCallEnvironment();
    // Index 12 gives "[object Function-12]"; without an environment the text is "[object
    // Function--1]".
    int32_t index = env ? env->method()->methodIndex() : -1;
    String* named
        = core()->concatStrings(core()->newConstantStringLatin1("[object Function-"), core()->intToString(index));
    return core()->concatStrings(named, core()->cachedChar(']'));
}

MethodClosure::MethodClosure(
    Traits* traits, Toplevel* toplevel, FunctionRuntime* runtime, MethodEnv* env, Atom receiver)
    : FunctionObject(traits, toplevel, runtime, env)
    , m_savedThis(nullObjectAtom)
{
    // The receiver is counted: the closure keeps it alive.
    atomWriteBarrierNoDecrement(core()->gc(), this, &m_savedThis, receiver);
    // Replaces the entry the base constructor set. That one would reach the same receiver through
    // coerceReceiver; this one takes it directly.
    m_callEntry = invokeEntry;
}

Atom MethodClosure::invokeEntry(FunctionObject* function, int32_t argc, Atom* argv)
{
    // The weak closure uses this entry too. Once its receiver is collected the method would run on
    // null, which is why isValid is asked first.
    argv[0] = static_cast<MethodClosure*>(function)->getSavedThis();
    return function->enter(argc, argv);
}

Atom MethodClosure::construct(int32_t, Atom*)
{
    MethodInfo* method = m_env->method();
    // Methods of a loaded block are named when their block is read; the others by their
    // declaring type and name.
    String* name = method->getMethodName();
    if (!name)
        name = methodNameString(m_toplevel, method);
    m_toplevel->throwTypeError(kNotAConstructorMethodError, name);
}

MethodClosure* MethodClosure::weakCopy()
{
    if (!isNonNullObject(m_savedThis))
        return this;
    grumel::GC* gc = core()->gc();
    return new (gc) WeakMethodClosure(this, gc->getWeakRef(atomPointer(m_savedThis)));
}

bool MethodClosure::equals(MethodClosure* a, MethodClosure* b)
{
    return b && a->getCallEnvironment() == b->getCallEnvironment() && a->getSavedThis() == b->getSavedThis();
}

// Built from the same two values equals compares, so equal closures hash alike, a strong closure
// and its weak copy included while the receiver lives.
uint64_t MethodClosure::hashCode(MethodClosure* closure)
{
    return (uint64_t(closure->getSavedThis()) >> 3)
        | (uint64_t(reinterpret_cast<uintptr_t>(closure->getCallEnvironment())) << 8);
}

// The base gets null as the receiver, so m_savedThis holds no count on the real one. Code that
// needs the receiver must call getSavedThis.
WeakMethodClosure::WeakMethodClosure(MethodClosure* strong, grumel::GCWeakRef* receiver)
    : MethodClosure(
        strong->traits(), strong->toplevel(), strong->runtime(), strong->getCallEnvironment(), nullObjectAtom)
    , m_weakReceiver(receiver)
{
}

Atom WeakMethodClosure::getSavedThis()
{
    void* receiver = m_weakReceiver->get();
    return receiver ? reinterpret_cast<Atom>(receiver) | kObjectType : nullObjectAtom;
}

bool WeakMethodClosure::isValid()
{
    return m_weakReceiver->get() != nullptr;
}

namespace {

// The smallest table that is swept for dead closures.
constexpr size_t kFirstClosureSweep = 64;

} // namespace

// The root registers the address of weakClosure, so an entry must not move; the table therefore
// holds entries by pointer. The field is declared before the root, which needs it initialised.
struct MethodClosureClass::CachedClosure {
    explicit CachedClosure(grumel::GC* gc)
        : root(gc, &weakClosure, sizeof(weakClosure))
    {
    }
    grumel::GCWeakRef* weakClosure { nullptr };
    grumel::GCRoot root;
};

MethodClosureClass::MethodClosureClass(Traits* closureTraits, Toplevel* toplevel, FunctionRuntime* runtime)
    : m_closureTraits(closureTraits)
    , m_toplevel(toplevel)
    , m_runtime(runtime)
    , m_sweepAt(kFirstClosureSweep)
{
    if (toplevel && !toplevel->methodClosureClass())
        toplevel->setMethodClosureClass(this);
}

MethodClosureClass::~MethodClosureClass()
{
    // A later factory that was not registered must leave the registered one in place when it goes.
    if (m_toplevel && m_toplevel->methodClosureClass() == this)
        m_toplevel->setMethodClosureClass(nullptr);
}

void MethodClosureClass::dropDeadClosures()
{
    for (auto it = m_closures.begin(); it != m_closures.end();) {
        if (!it->second->weakClosure || !it->second->weakClosure->get())
            it = m_closures.erase(it);
        else
            ++it;
    }
    // The next sweep waits for twice the survivors, but at least 64 entries: 100 left gives 200,
    // 10 left gives 64.
    m_sweepAt = std::max(kFirstClosureSweep, m_closures.size() * 2);
}

MethodClosure* MethodClosureClass::create(MethodEnv* env, Atom receiver)
{
    grumel::GC* gc = m_toplevel->core()->gc();
    // Sweeping comes before the lookup, as it could otherwise erase the entry that cached refers
    // to.
    if (m_closures.size() >= m_sweepAt)
        dropDeadClosures();
    // The key does not keep the receiver alive, but a living closure does, so its address cannot
    // pass to another object while the entry can still be hit. An entry whose closure has died is
    // reused: it falls through and gets a new closure.
    std::unique_ptr<CachedClosure>& cached = m_closures[{ env, receiver }];
    if (!cached)
        cached = std::make_unique<CachedClosure>(gc);
    else if (void* alive = cached->weakClosure->get())
        return static_cast<MethodClosure*>(alive);
    auto* closure = new (gc) MethodClosure(m_closureTraits, m_toplevel, m_runtime, env, receiver);
    cached->weakClosure = gc->getWeakRef(closure);
    return closure;
}

Atom FunctionClass::construct(int32_t argc, Atom*)
{
    if (argc > 0)
        m_toplevel->throwErrorOfClass(BuiltinClassId::EvalError, kFunctionBodyNotSupportedError);
    return m_runtime->createEmptyFunction();
}

ClassClosure* FunctionClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<FunctionClass>(cvtable);
}

ClassClosure* MethodClosureClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<MethodClosureClass>(cvtable);
}

Atom FunctionObject::call(Atom receiver, Atom* arguments, uint32_t argumentCount)
{
    // The method takes the receiver in front of the arguments. The area holds nothing with a
    // destructor, as an error may leave through it: up to 4000 bytes on the machine stack,
    // beyond that collected memory, which the stack keeps alive while the call runs.
    constexpr uint32_t kStackAtoms = 500;
    Atom onStack[kStackAtoms];
    // The receiver takes one slot, so 499 arguments are the most that fit on the stack; 500 need
    // 501 atoms and go to collected memory.
    Atom* argv = argumentCount < kStackAtoms
        ? onStack
        : static_cast<Atom*>(core()->gc()->alloc((argumentCount + 1) * sizeof(Atom), grumel::AllocPointers));
    argv[0] = coerceReceiver(receiver);
    std::copy(arguments, arguments + argumentCount, argv + 1);
    return enter(int32_t(argumentCount), argv);
}

Atom FunctionObject::get_prototype()
{
    return m_prototype ? m_prototype->toAtom() : undefinedAtom;
}

void FunctionObject::set_prototype(Atom prototype)
{
    if (isNullOrUndefined(prototype)) {
        setPrototypePtr(nullptr);
        return;
    }
    if (atomKind(prototype) != kObjectType)
        m_toplevel->throwTypeError(kPrototypeTypeError);
    setPrototypePtr(static_cast<ScriptObject*>(atomPointer(prototype)));
}

void FunctionObject::setPrototypePtr(ScriptObject* prototype)
{
    // The slot is reference counted, so it must be written through the barrier; the destructor
    // gives the last count back.
    grumel::GC::writeBarrierRCSlot(&m_prototype, reinterpret_cast<uintptr_t>(prototype));
}

bool FunctionObject::gcTrace(grumel::GC* gc, size_t cursor)
{
    gc->markPointer(m_prototype);
    return ScriptObject::gcTrace(gc, cursor);
}

} // namespace pondrak
