#pragma once

#include "vm/core/MethodInfo.h"
#include "vm/core/Traits.h"

#include <cstdint>
#include <memory>

namespace pondrak {

class InterpretedMethod;
class MethodEnv;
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

// What one property instruction learned the last time it ran: the type of the object it met,
// the binding of its name on that type and, for a method, the environment that the type's
// dispatch table holds in the toplevel it ran in. The next run on an object of the same type
// in the same toplevel skips the lookups. A type's bindings never change once it is resolved.
// A lexical lookup (findproperty, getlex) keeps the script whose global object it found.
struct PropertySite {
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
    uint32_t tableOffset { 0 };
    uint32_t dynamicSlot { 0xFFFFFFFF };
    // For a slot binding, the slot's word in the type's layout (Traits::slotOffsetsAndKinds).
    uint32_t slotWord { 0xFFFFFFFF };
    // For a call instruction whose method the dispatch loop can run itself with the
    // instruction's argument count, that method's record: found on the first such call, so that
    // later calls ask only whether a debugger, sampler or trace watches. Null otherwise.
    InterpretedMethod* inLoopRecord { nullptr };

    bool matches(const Traits* type, const Toplevel* where) const { return traits == type && toplevel == where; }
};

// How a method's result is coerced to its declared return type: the builtin types convert,
// other class types take null and values of their own type or a derived one.
enum class ResultCoercion : uint8_t {
    Unknown, // Not decided yet: decided on the first return.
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

// The interpreter's own record of a method, kept from its first call on: the figures of its
// body and the caches of its property instructions, one per instruction, found by the
// instruction's offset.
class InterpretedMethod final : public MethodInfo::InterpreterData {
public:
    static InterpretedMethod* of(MethodInfo* method)
    {
        auto* record = static_cast<InterpretedMethod*>(method->interpreterData.get());
        return record ? record : make(method);
    }

    const MethodBody& body() const { return m_body; }
    ResultCoercion resultCoercion() const { return m_resultCoercion; }
    void setResultCoercion(ResultCoercion coercion) { m_resultCoercion = coercion; }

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

private:
    explicit InterpretedMethod(const MethodInfo* method);
    static InterpretedMethod* make(MethodInfo* method);
    PropertySite* addSite(uint32_t offset);

    MethodBody m_body;
    // Site number + 1 by instruction offset; 0 for an instruction that has none yet.
    std::unique_ptr<uint16_t[]> m_siteIndexes;
    std::unique_ptr<PropertySite[]> m_sites;
    uint32_t m_siteCount { 0 };
    uint32_t m_siteCapacity { 0 };
    ResultCoercion m_resultCoercion { ResultCoercion::Unknown };
};

// Whether the opcode has a property site.
bool hasPropertySite(uint8_t opcode);

} // namespace pondrak
