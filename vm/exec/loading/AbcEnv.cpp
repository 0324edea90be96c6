#include "vm/exec/loading/AbcEnv.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"

namespace pondrak {

AbcEnv::AbcEnv(PoolObject* pool, CodeContext* codeContext)
    : m_pool(pool)
    , m_codeContext(codeContext)
    , m_methods(pool->methods.size(), nullptr)
{
}

AbcEnv::~AbcEnv() = default;

MethodEnv* AbcEnv::newMethodEnv(MethodInfo* method, Toplevel* toplevel)
{
    m_environments.push_back(std::make_unique<MethodEnv>(method, toplevel, m_codeContext));
    return m_environments.back().get();
}

bool AbcEnv::registerMethodEnv(MethodEnv* env)
{
    int32_t index = env->method()->methodIndex();
    if (index < 0 || env->method()->pool() != m_pool || static_cast<size_t>(index) >= m_methods.size())
        return false;
    if (m_methods[index])
        return false;
    m_methods[index] = env;
    return true;
}

} // namespace pondrak
