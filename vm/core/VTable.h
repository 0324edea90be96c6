#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pondrak {

class ClassClosure;
class ImtThunk;
class ScopeChain;
class MethodEnv;
class MethodInfo;
class Toplevel;
class ScriptObject;
class Traits;
using CreateInstanceProc = ScriptObject* (*)(ClassClosure* cls);

// Number of interface method slots of a dispatch table; an interface method uses the slot
// of its descriptor's address modulo this.
constexpr uint32_t kImtSlotCount = 7;

// What one interface slot holds: the lazy resolver until first use, then the one method
// environment that implements the slot's method, a dispatch thunk for several, or nothing
// when the type implements no interface method of that slot.
struct ImtSlot {
    enum class Kind : uint8_t { Resolver, Single, Thunk, Empty };
    Kind kind { Kind::Resolver };
    MethodInfo* interfaceMethod { nullptr }; // Single: the interface method it implements.
    MethodEnv* env { nullptr }; // Single.
    std::shared_ptr<const ImtThunk> thunk; // Thunk: shared with subclasses that copy it.
};

// The dispatch table of one type in one toplevel: a method environment per dispatch id,
// the initializer's environment, the base type's table and the interface slots.
class VTable {
public:
    VTable(Traits* traits, VTable* base, Toplevel* toplevel);
    ~VTable();
    VTable(const VTable&) = delete;
    VTable& operator=(const VTable&) = delete;

    Traits* traits() const { return m_traits; }
    VTable* base() const { return m_base; }
    Toplevel* toplevel() const { return m_toplevel; }
    MethodEnv* init() const { return m_init; }
    VTable* instanceTable() const { return m_instanceTable; }
    void setInstanceTable(VTable* table) { m_instanceTable = table; }
    // The scope chain the table's methods run under, once known.
    ScopeChain* scope() const { return m_scope; }
    void setScope(ScopeChain* scope) { m_scope = scope; }
    // For an instance table: the procedure that makes new instances, or until the class
    // object's first instance its guard; null until a class object or native code sets it.
    CreateInstanceProc createInstanceProc() const { return m_createInstanceProc; }
    void setCreateInstanceProc(CreateInstanceProc proc) { m_createInstanceProc = proc; }

    // Whether the execution layer's resolveVTable has resolved the type and made the method
    // environments; resolution fills the table through the setters below.
    bool isResolved() const { return m_resolved; }
    void setResolved() { m_resolved = true; }
    void setInit(MethodEnv* env) { m_init = env; }
    // Room for count environments, none set yet.
    void resetMethodEnvs(uint32_t count) { m_methods.assign(count, nullptr); }
    // An environment the base table does not hold at the id counts as the table's own.
    void setMethodEnv(uint32_t dispatchId, MethodEnv* env);

    uint32_t methodCount() const { return static_cast<uint32_t>(m_methods.size()); }
    MethodEnv* methodEnv(uint32_t dispatchId) const
    {
        return dispatchId < m_methods.size() ? m_methods[dispatchId] : nullptr;
    }
    // Environments this table made for ids that the base had differently, or not at all.
    uint32_t ownEnvironmentCount() const { return m_ownEnvironments; }

    ImtSlot& imtSlot(uint32_t slot) { return m_imt[slot]; }
    const ImtSlot& imtSlot(uint32_t slot) const { return m_imt[slot]; }

    // Bytes the table accounts for: its own record, its instance table and its entries.
    size_t memorySize() const;

private:
    Traits* m_traits;
    VTable* m_base;
    Toplevel* m_toplevel;
    MethodEnv* m_init { nullptr };
    VTable* m_instanceTable { nullptr };
    ScopeChain* m_scope { nullptr };
    CreateInstanceProc m_createInstanceProc { nullptr };
    bool m_resolved { false };
    uint32_t m_ownEnvironments { 0 };
    std::vector<MethodEnv*> m_methods;
    ImtSlot m_imt[kImtSlotCount];
};

// Environment `id` of a dispatch table; a table or an environment that is not there yet
// raises Error 1001 naming what.
MethodEnv* methodEnvAt(Toplevel* toplevel, VTable* vtable, uint32_t id, const char* what = "method environment");

} // namespace pondrak
