#pragma once

#include "gc/GCObject.h"
#include "vm/core/Toplevel.h"

#include <cstdint>

namespace pondrak {

class ClassClosure;
class MethodEnv;

// Finds the class object of a class id by its name, as a script would: the global object of
// the script that defines it, then the property of that name. Errors of the defining
// script's initializer propagate.
using BuiltinClassResolver = ClassClosure* (*)(MethodEnv* env, BuiltinClassId id);

// The core library's class objects of one toplevel by class id, each resolved the first
// time it is asked for. Slots only change from empty to filled.
class BuiltinClassTable : public grumel::GCTraceableObject, public BuiltinClassSource {
public:
    // count: the number of classes of the core library's block; env: an environment of the
    // toplevel's builtin scope, through which names are looked up.
    BuiltinClassTable(uint32_t count, MethodEnv* env, BuiltinClassResolver resolver);
    ~BuiltinClassTable() override;
    static BuiltinClassTable* create(grumel::GC* gc, uint32_t count, MethodEnv* env, BuiltinClassResolver resolver);

    ClassClosure* getClass(int32_t classId) override;
    ClassClosure* getClass(BuiltinClassId id) { return getClass(int32_t(id)); }
    // Stores the class object in its slot while the slot is empty; class objects that are
    // made before anyone asks for them register themselves this way.
    void setClassIfEmpty(int32_t classId, ClassClosure* cls) override;
    void setClassIfEmpty(BuiltinClassId id, ClassClosure* cls) { setClassIfEmpty(int32_t(id), cls); }
    // The slot as it is, null while unresolved.
    ClassClosure* lookup(BuiltinClassId id) const;

    uint32_t count() const { return m_count; }
    MethodEnv* env() const { return m_env; }
    // The environment comes later than the table when the table is made before the scripts
    // that define its classes.
    void setEnv(MethodEnv* env) { m_env = env; }
    bool gcTrace(grumel::GC* gc, size_t cursor) override;

private:
    uint32_t m_count;
    MethodEnv* m_env;
    BuiltinClassResolver m_resolver;
    ClassClosure* m_classes[1];
};

} // namespace pondrak
