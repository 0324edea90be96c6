#pragma once

// What the compiled methods of the model's classes share: the generated glue, slots and
// properties by name, and the domain's wrappers of C++ portions, contents and vessels.

#include "abc/corelib.h"
#include "abc/labblock.h"
#include "app/CoreScript/ModelObjects.h"
#include "app/Interface/BlockSupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace pondrak::labblock {

Atom slotOf(ScriptObject* object, const char* name, MethodEnv* env);
void setSlot(ScriptObject* object, const char* name, Atom value, MethodEnv* env);
Atom textAtom(MethodEnv* env, const std::string& text);
// An interned string: the form dictionary keys take.
Atom keyAtom(MethodEnv* env, const std::string& text);
Atom numberAtom(MethodEnv* env, double value);
Atom boolAtom(bool value);
bool isText(Atom value);
std::string textOf(Atom value, MethodEnv* env);
Atom property(Atom object, const char* name, MethodEnv* env);
void setProperty(Atom object, const char* name, Atom value, MethodEnv* env);
// Calls the object's method by name with the arguments (at most seven).
Atom callMethod(Atom object, const char* name, MethodEnv* env, std::initializer_list<Atom> arguments);
ArrayObject* newArray(MethodEnv* env);
void push(ArrayObject* array, Atom value);
ScriptObject* newDictionary(MethodEnv* env);
// The value as an Array, or null when it is none or no Array.
ArrayObject* arrayOf(Atom value);
// The texts of a record's fields, null and undefined ones empty (as joining writes them); a
// null record is the null reference (TypeError 1009).
lab::CsvRecord recordOf(ArrayObject* cells, MethodEnv* env);
// The names of an object's own enumerable properties, in enumeration order.
std::vector<Atom> keysOf(ScriptObject* object);
// A class of the block by name, from the script's global object (the outermost scope).
Atom blockClass(const char* name, MethodEnv* env);
// A definition visible to the running code by its qualified name ("glimt.net.SharedObject").
Atom definitionOf(const char* name, MethodEnv* env);
// The same, or undefined when the running code sees no such definition.
Atom definitionIfAny(const char* name, MethodEnv* env);
// Error 1001 naming a class or function that is not built yet.
[[noreturn]] void throwNotBuilt(MethodEnv* env, const char* what);

// The domain a portion, contents or vessel belongs to (its slot `_d`).
lab::script::DomainObject* domainOf(ScriptObject* wrapper, MethodEnv* env);
// The one script object of a C++ portion or model, made when there is none; null for null.
Atom wrapMatter(lab::script::DomainObject* domain, lab::Matter* matter, MethodEnv* env);
// Enters a portion's script object in the domain's table (again, after a release).
void enterMatter(lab::script::DomainObject* domain, lab::script::MatterObject* wrapper, MethodEnv* env);
Atom wrapModel(lab::script::DomainObject* domain, lab::Model* model, MethodEnv* env);
Atom wrapReaction(lab::script::DomainObject* domain, const lab::Reaction& reaction, MethodEnv* env);

// One operation on the C++ model from a script: the settings the model reads go in first,
// and finish() brings the script side up to date (new portions in cCore, removed keys, the
// noted reaction). The lookup's catalyst lines are written while it lasts.
class ModelCall {
public:
    ModelCall(lab::script::DomainObject* domain, MethodEnv* env);
    ~ModelCall();
    ModelCall(const ModelCall&) = delete;
    ModelCall& operator=(const ModelCall&) = delete;
    void finish();
    // Frees what the model and the scripts no longer hold.
    void reclaim();

private:
    lab::script::DomainObject* m_domain;
    MethodEnv* m_env;
};

} // namespace pondrak::labblock
