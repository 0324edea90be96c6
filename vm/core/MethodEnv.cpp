#include "vm/core/MethodEnv.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/ScopeChain.h"

namespace pondrak {

MethodEnv::MethodEnv(MethodInfo* method, Toplevel* toplevel, CodeContext* codeContext)
    : m_method(method)
    , m_toplevel(toplevel)
    , m_codeContext(codeContext)
{
}

MethodEnv::~MethodEnv() = default;

VTable* MethodEnv::vtable() const
{
    return m_scope ? m_scope->vtable() : nullptr;
}

AbcEnv* MethodEnv::abcEnv() const
{
    return m_scope ? m_scope->abcEnv() : nullptr;
}

Atom MethodEnv::invoke(int32_t argc, Atom* argv)
{
    return m_method->invoker()(this, argc, argv);
}

} // namespace pondrak
