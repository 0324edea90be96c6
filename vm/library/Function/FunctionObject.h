#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include "vm/library/NativeClassObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace grumel {
class GCRoot;
class GCWeakRef;
}

namespace pondrak {

class ClassClosure;

class VTable;

class AvmCore;
class FunctionObject;
class MethodClosure;
class MethodEnv;
class ClassClosure;
class Toplevel;

// What calling a function asks of the execution manager and the object model.
class FunctionRuntime {
public:
    // Enters the environment's method: argv[0] the receiver, argv[1..argc] the arguments,
    // which the manager counts, coerces and completes with defaults.
    virtual Atom enter(MethodEnv* env, int32_t argc, Atom* argv) = 0;
    // Enters with the receiver and the elements of an Array as the arguments.
    virtual Atom enterWithArray(MethodEnv* env, Atom receiver, Atom array) = 0;
    virtual bool isArray(Atom value) = 0;
    // The global object of the method's defining scope: the first value of its scope chain.
    virtual Atom globalObjectOf(MethodEnv* env) = 0;
    // The receiver coerced to the receiver type the method declares, if any; TypeError 1034
    // when it does not convert.
    virtual Atom coerceToReceiverType(MethodEnv* env, Atom receiver) = 0;
    // A new instance made by the function's instance procedure, linked to its prototype.
    virtual Atom newInstanceOf(FunctionObject* function) = 0;
    // A new function with an empty body.
    virtual Atom createEmptyFunction() = 0;
    // Whether enter() is the environment's own invoke and nothing else.
    virtual bool entersByInvoke() const { return false; }

protected:
    ~FunctionRuntime() = default;
};

// A callable script value that is not a class: a function over its method environment.
// Every call goes through the call entry; a function also constructs, making a new
// instance for the method to initialise.
class FunctionObject : public ScriptObject, public NativeClassObject {
public:
    FunctionObject(Traits* traits, Toplevel* toplevel, FunctionRuntime* runtime, MethodEnv* env);
    ~FunctionObject() override;

    // Calls with argv[0] the receiver and argv[1..argc] the arguments.
    Atom invoke(int32_t argc, Atom* argv) { return m_callEntry(this, argc, argv); }
    // new f(...): the method's result when it is an object or null, else the new instance.
    Atom construct(int32_t argc, Atom* argv) override;

    // Function/get length: the method's declared parameter count.
    int32_t get_length();
    // Calling the object: argv[0] the receiver, as invoke.
    Atom call(int32_t argc, Atom* argv) override { return invoke(argc, argv); }
    // Function/call: argv[1] is the receiver (undefined when argc is 0), the rest the
    // arguments. argv[0], the function itself, is overwritten.
    Atom callWithThisArgument(int32_t argc, Atom* argv);
    // The same as bound to the block: the receiver, then the arguments.
    Atom call(Atom receiver, Atom* arguments, uint32_t argumentCount);
    // Function/get prototype (undefined while there is none) and set prototype (null and
    // undefined clear it; any other primitive is TypeError 1049).
    Atom get_prototype();
    void set_prototype(Atom prototype);
    // The object that instances made by new delegate to; null while there is none.
    ScriptObject* prototypePtr() const { return m_prototype; }
    ScriptObject* instancePrototype() const override { return m_prototype; }
    void setPrototypePtr(ScriptObject* prototype);
    bool gcTrace(grumel::GC* gc, size_t cursor) override;
    // Function/apply: arguments must be null, undefined or an Array (TypeError 1116).
    Atom apply(Atom receiver, Atom arguments);

    // The receiver a call runs on: null and undefined become the global object of the
    // function's defining scope, then the declared receiver type applies.
    virtual Atom coerceReceiver(Atom receiver);
    virtual MethodEnv* getCallEnvironment() { return m_env; }
    virtual MethodClosure* asMethodClosure() { return nullptr; }
    MethodEnv* callEnvironment() override { return getCallEnvironment(); }
    // Every call entry coerces the receiver and enters the call environment.
    MethodEnv* plainCallTarget(Atom& receiver) override;
    CodeContext* codeContextOfFunction() override;

    // "[object Function-" and the method's index in its block "]".
    String* formatObjectString() override;
    Atom defaultValue() override;
    String* toString() override { return formatObjectString(); }
    size_t bytesUsed() const override { return sizeof(FunctionObject); }

    Toplevel* toplevel() const { return m_toplevel; }
    FunctionRuntime* runtime() const { return m_runtime; }

    // Enters the call environment's method as it is, receiver included.
    Atom enter(int32_t argc, Atom* argv);

protected:
    using CallEntry = Atom (*)(FunctionObject* function, int32_t argc, Atom* argv);

    AvmCore* core() const;

    CallEntry m_callEntry;
    Toplevel* m_toplevel;
    FunctionRuntime* m_runtime;
    MethodEnv* m_env;
    ScriptObject* m_prototype { nullptr };

private:
    static Atom invokeEntry(FunctionObject* function, int32_t argc, Atom* argv);
};

// A method bound to the object it was extracted from: every call runs on that receiver,
// whatever receiver the caller passes, so call and apply cannot rebind it.
class MethodClosure : public FunctionObject {
public:
    MethodClosure(Traits* traits, Toplevel* toplevel, FunctionRuntime* runtime, MethodEnv* env, Atom receiver);

    // TypeError 1064 naming the method.
    [[noreturn]] Atom construct(int32_t argc, Atom* argv) override;
    Atom coerceReceiver(Atom) override { return getSavedThis(); }
    MethodClosure* asMethodClosure() override { return this; }
    ScriptObject* asBoundMethod() override { return this; }

    virtual Atom getSavedThis() { return m_savedThis; }
    // Whether a call may run: always for a strong closure.
    virtual bool isValid() { return true; }
    // A closure that does not keep its receiver alive; the closure itself when the
    // receiver is not an object.
    virtual MethodClosure* weakCopy();

    // Same environment and same receiver.
    static bool equals(MethodClosure* a, MethodClosure* b);
    static uint64_t hashCode(MethodClosure* closure);

    size_t bytesUsed() const override { return sizeof(MethodClosure); }

protected:
    Atom m_savedThis;

private:
    static Atom invokeEntry(FunctionObject* function, int32_t argc, Atom* argv);
};

// The weak copy of a method closure: it reads its receiver through a weak reference, so a
// listener held only through it does not keep the receiver alive. Callers ask isValid
// before calling it.
class WeakMethodClosure : public MethodClosure {
public:
    WeakMethodClosure(MethodClosure* strong, grumel::GCWeakRef* receiver);

    // The receiver, or the null atom once it was collected.
    Atom getSavedThis() override;
    bool isValid() override;
    MethodClosure* weakCopy() override { return this; }
    size_t bytesUsed() const override { return sizeof(WeakMethodClosure); }

private:
    grumel::GCWeakRef* m_weakReceiver;
};

// Makes the method closures of one toplevel and keeps one per method environment and
// receiver while it lives, so extracting a method twice from one object gives the same
// closure. Entries whose closure has died are dropped once the table has doubled since the
// last such sweep, so a program that keeps extracting methods from short-lived objects keeps
// a table sized by the closures alive, not by every closure ever made.
//
// The first one made for a toplevel is the one its late binding reads methods through, for
// as long as it lives.
class MethodClosureClass : public MethodClosureFactory {
public:
    static ClassClosure* createClassClosure(VTable* cvtable);
    MethodClosureClass(Traits* closureTraits, Toplevel* toplevel, FunctionRuntime* runtime);
    ~MethodClosureClass();

    MethodClosure* create(MethodEnv* env, Atom receiver);
    ScriptObject* createBoundMethod(MethodEnv* env, Atom receiver) override { return create(env, receiver); }
    // The entries the table holds, dead closures not yet dropped included.
    size_t cachedClosures() const { return m_closures.size(); }

private:
    void dropDeadClosures();

    // A weak reference to a closure, kept alive as a root: weak references are managed
    // objects too, and the table lives outside the collector's heap.
    struct CachedClosure;

    Traits* m_closureTraits;
    Toplevel* m_toplevel;
    FunctionRuntime* m_runtime;
    std::map<std::pair<MethodEnv*, Atom>, std::unique_ptr<CachedClosure>> m_closures;
    // The table's size at which the next sweep for dead closures runs.
    size_t m_sweepAt;
};

// The class object of Function: constructing it with a body text raises EvalError 1066,
// as no source compiler exists; without arguments it gives an empty function.
class FunctionClass : public NativeClassObject {
public:
    static ClassClosure* createClassClosure(VTable* cvtable);
    FunctionClass(Toplevel* toplevel, FunctionRuntime* runtime)
        : m_toplevel(toplevel)
        , m_runtime(runtime)
    {
    }
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) { return construct(argc, argv); }

private:
    Toplevel* m_toplevel;
    FunctionRuntime* m_runtime;
};

} // namespace pondrak
