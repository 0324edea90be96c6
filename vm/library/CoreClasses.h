#pragma once

// The core classes whose natives exist, as a library toplevel makes them on first use: the
// class object, its prototype object, then its class initializer entered through its method
// environment (which installs the prototype functions). And the small layer the compiled
// halves of these classes are written on.

#include "vm/core/Atom.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/ScriptEnv.h"
#include "vm/library/Function/FunctionObject.h"
#include "vm/library/Object/ObjectNatives.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace grumel {
class GCRoot;
}

namespace pondrak {

class ClassClosure;
class LibraryToplevel;
class MethodEnv;
class ScopeChain;
class ScriptObject;
class String;
class Traits;
class VTable;

class CoreClasses final : public FunctionRuntime, public FunctionFactory {
public:
    explicit CoreClasses(LibraryToplevel* toplevel);
    ~CoreClasses();
    CoreClasses(const CoreClasses&) = delete;
    CoreClasses& operator=(const CoreClasses&) = delete;

    // The class object of id, made and initialised on first use; null for the classes whose
    // natives are not built yet.
    ClassClosure* classOf(BuiltinClassId id);

    // Object.prototype: a plain object at the end of every prototype chain.
    ScriptObject* objectPrototype();
    // The environment of the block's method in this toplevel, made once.
    MethodEnv* methodEnv(uint32_t methodIndex);
    // A new function object over the block's method.
    FunctionObject* newFunction(uint32_t methodIndex);
    // Function.prototype: an empty function linked to Object.prototype, made on first use.
    ScriptObject* functionPrototype();

    // The functions that newfunction makes: they run under the Function type's table.
    VTable* functionVTable() override;
    ScriptObject* createFunction(FunctionEnv* env) override;
    // Makes the toplevel's method closure class, which late binding hands out bound methods
    // through.
    void registerMethodClosures();
    // Makes the dispatch tables of the primitive types (Boolean, Number, int, uint, String,
    // Namespace), through which late binding finds the methods of primitive values.
    void registerPrimitiveTables();
    // A new plain object linked to the prototype.
    ScriptObject* newPlainObject(ScriptObject* prototype);
    // Object's natives over the toplevel's object model.
    ObjectClass& objectNatives() { return m_objectNatives; }

    // How function objects enter their methods.
    Atom enter(MethodEnv* env, int32_t argc, Atom* argv) override;
    bool entersByInvoke() const override { return true; }
    Atom enterWithArray(MethodEnv* env, Atom receiver, Atom array) override;
    bool isArray(Atom value) override;
    Atom globalObjectOf(MethodEnv* env) override;
    Atom coerceToReceiverType(MethodEnv* env, Atom receiver) override;
    Atom newInstanceOf(FunctionObject* function) override;
    Atom createEmptyFunction() override;

private:
    ClassClosure* makeClass(BuiltinClassId id);
    // The classes the top level's script creates (Array and the vector classes), made by its
    // own procedure when the toplevel has none yet.
    static bool isScriptCreatedClass(BuiltinClassId id);
    ClassClosure* makeScriptClass(BuiltinClassId id);
    Traits* instanceTraitsOf(BuiltinClassId id) const;
    ScriptObject* makePrototype(BuiltinClassId id);
    // A function object over the environment, linked to the delegate, with a new plain
    // object as the prototype of the instances it constructs.
    FunctionObject* makeFunction(MethodEnv* env, ScriptObject* delegate);
    struct InstanceTable;
    VTable* resolvedInstanceTable(InstanceTable& made, BuiltinClassId id, VTable* base);

    // What Object's natives ask of the objects of this toplevel.
    class Model final : public ObjectModel {
    public:
        explicit Model(CoreClasses* classes)
            : m_classes(classes)
        {
        }
        bool bindsPublicly(ScriptObject* object, String* name) override;
        bool builtinBindsPublicly(BuiltinClassId id, String* name) override;
        bool hasAtomProperty(ScriptObject* object, Atom name) override;
        bool getAtomPropertyIsEnumerable(ScriptObject* object, Atom name) override;
        void setAtomPropertyIsEnumerable(ScriptObject* object, Atom name, bool enumerable) override;
        String* formatObjectString(ScriptObject* object) override;
        Atom prototypeLink(ScriptObject* object) override;
        Atom builtinPrototype(BuiltinClassId id) override;
        Atom newPlainObject() override;

    private:
        bool bindsPublicly(Traits* traits, String* name);
        CoreClasses* m_classes;
    };

    LibraryToplevel* m_toplevel;
    Model m_model { this };
    ObjectClass m_objectNatives;
    // The class objects and Object.prototype; the root keeps them alive, as the toplevel
    // lives outside the collector's heap.
    ClassClosure* m_classes[kBuiltinClassCount] {};
    ScriptObject* m_objectPrototype { nullptr };
    ScriptObject* m_functionPrototype { nullptr };
    std::unique_ptr<grumel::GCRoot> m_classesRoot;
    std::unique_ptr<grumel::GCRoot> m_prototypeRoot;
    std::unique_ptr<grumel::GCRoot> m_functionPrototypeRoot;
    // The resolved dispatch tables of function objects and method closures, with the scope
    // their natives run in.
    struct InstanceTable {
        std::unique_ptr<VTable> table;
        std::unique_ptr<ScopeChain> scope;
    };
    InstanceTable m_functionTable;
    InstanceTable m_methodClosureTable;
    InstanceTable m_primitiveTables[6];
    std::unique_ptr<MethodClosureClass> m_methodClosures;
    std::map<uint32_t, std::unique_ptr<MethodEnv>> m_envs;
    std::vector<std::unique_ptr<VTable>> m_classTables;
};

// The layer under the compiled halves.

// The core classes of the toplevel the environment runs in.
CoreClasses& coreClassesOf(MethodEnv* env);
// The class object of a builtin class in the environment's toplevel.
ClassClosure* builtinClassOf(MethodEnv* env, BuiltinClassId id);
// The class's prototype object as an atom; a class without one gives an atom that no value
// equals.
Atom prototypeAtomOf(MethodEnv* env, BuiltinClassId id);
// prototype[name] = a new function object over the block's method, enumerable as every
// dynamic property is when it is made; the function is returned for a second name.
FunctionObject* installPrototypeFunction(
    MethodEnv* env, ScriptObject* prototype, const char* name, uint32_t methodIndex);
void setPrototypeProperty(MethodEnv* env, ScriptObject* prototype, const char* name, Atom value);
// A constant of a class object or of a script's global object, stored into the slot its type
// declares.
void setClassConstant(MethodEnv* env, ScriptObject* classObject, const char* name, Atom value);
void setClassConstant(MethodEnv* env, ScriptObject* classObject, const char* name, double value);
// The eight mathematical constants that Math and Number both carry.
void setMathConstants(MethodEnv* env, ClassClosure* classObject);
// Object._dontEnumPrototype: every name a for..in over the object lists becomes not
// enumerable.
void dontEnumPrototype(ScriptObject* object);
// Object._setPropertyIsEnumerable with a constant name.
void setPropertyIsEnumerable(MethodEnv* env, ScriptObject* object, const char* name, bool enumerable);
// The value coerced to String: null and undefined give the null string.
String* coerceToString(MethodEnv* env, Atom value);
// A late-bound read of a public property of any value.
Atom getPublicProperty(MethodEnv* env, Atom object, const char* name);
// The names a for..in over the value lists, in order.
template <typename Visit> void forEachEnumerableName(ScriptObject* object, Visit visit)
{
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
        visit(object->nextName(index));
}

} // namespace pondrak
