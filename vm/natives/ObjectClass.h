#pragma once

#include "vm/core/Atom.h"
#include "vm/library/NativeClassObject.h"

#include <cstdint>

namespace pondrak {

class ClassClosure;
class Toplevel;
class VTable;
class ScriptObject;
class String;
enum class BuiltinClassId : int32_t;

// What the Object natives ask of the object model: the virtual property operations of
// objects (classes that override them, such as Array or Proxy, answer through their
// overrides), the builtin classes' bindings and prototypes, and plain instances.
class ObjectModel {
public:
    // Whether the object's traits, or those of a base class, bind the name in the public
    // namespace of the current API version.
    virtual bool bindsPublicly(ScriptObject* object, String* name) = 0;
    // The same question asked of the instance traits of a builtin class.
    virtual bool builtinBindsPublicly(BuiltinClassId id, String* name) = 0;
    virtual bool hasAtomProperty(ScriptObject* object, Atom name) = 0;
    virtual bool getAtomPropertyIsEnumerable(ScriptObject* object, Atom name) = 0;
    virtual void setAtomPropertyIsEnumerable(ScriptObject* object, Atom name, bool enumerable) = 0;
    virtual String* formatObjectString(ScriptObject* object) = 0;
    // The object's prototype link: an object atom, or null at the end of the chain.
    virtual Atom prototypeLink(ScriptObject* object) = 0;
    // The prototype object of a builtin class.
    virtual Atom builtinPrototype(BuiltinClassId id) = 0;
    // A new instance of Object with no constructor run, linked to Object.prototype.
    virtual Atom newPlainObject() = 0;

protected:
    ~ObjectModel() = default;
};

// The class object of Object: calling or constructing it hands back any argument that is
// neither null nor undefined (primitives are not wrapped), and a plain object otherwise;
// and the static natives through which Object's script half answers its methods.
class ObjectClass : public NativeClassObject {
public:
    static ClassClosure* createClassClosure(VTable* cvtable);
    ObjectClass(Toplevel* toplevel, ObjectModel* model)
        : m_toplevel(toplevel)
        , m_model(model)
    {
    }

    Atom construct(int32_t argc, Atom* argv) override;
    // Without a usable argument, forwards to construct, which a subclass may override.
    Atom call(int32_t argc, Atom* argv);

    // Names are interned first; a null name tests "null".
    bool _hasOwnProperty(Atom receiver, String* name);
    bool _propertyIsEnumerable(Atom receiver, String* name);
    // ReferenceError 1056 for any receiver that is not an object.
    void _setPropertyIsEnumerable(Atom receiver, String* name, bool enumerable);
    // Whether receiver lies on the prototype chain of value, value itself excluded; a
    // primitive value starts at its class's prototype.
    bool _isPrototypeOf(Atom receiver, Atom value);
    // "[object " and the class name "]" for primitives, the object's own text for objects;
    // TypeError 1009 for null and 1010 for undefined.
    String* _toString(Atom receiver);

private:
    String* internName(String* name);

    Toplevel* m_toplevel;
    ObjectModel* m_model;
};

} // namespace pondrak
