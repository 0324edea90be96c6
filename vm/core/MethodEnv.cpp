/*
 * Ties a method to the toplevel, code context and optional scope chain it runs with. The default
 * XML namespace is copied from the scope once, at construction, while the dispatch table and block
 * environment are looked up through the scope at each request.
 */
#include "vm/core/MethodEnv.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"

namespace pondrak {

MethodEnv::MethodEnv(MethodInfo* method, Toplevel* toplevel, CodeContext* codeContext, ScopeChain* scope)
    : m_method(method)
    , m_scope(scope)
    , m_toplevel(toplevel)
    , m_codeContext(codeContext)
    , m_defaultXmlNamespace(scope ? scope->defaultXmlNamespace() : nullptr)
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
    // The invoker starts out null, so one must be installed on the method before this call.
    return m_method->invoker()(this, argc, argv);
}

grumel::GC* MethodEnv::collectorOf(const Toplevel* toplevel)
{
    return toplevel && toplevel->core() ? toplevel->core()->gc() : nullptr;
}

} // namespace pondrak
