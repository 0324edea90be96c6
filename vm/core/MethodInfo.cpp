/*
 * Builds the readable name of a method for traces. printName prefers the name given at
 * construction and otherwise has buildName derive one from the pool, the declaring type and the
 * method index.
 */
#include "vm/core/MethodInfo.h"

#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"

namespace pondrak {

void MethodInfo::printName(PrintWriter& writer) const
{
    if (m_name) {
        writer.writeString(m_name);
    } else if (m_pool && m_methodIndex >= 0) {
        std::string name = buildName();
        writer.writeBytes(name.data(), name.size());
    } else {
        writer.writeChar('?');
    }
    writer.writeCString("()");
}

std::string MethodInfo::buildName() const
{
    // The index is -1 for a method without a block entry; testing it before the cast keeps it from
    // becoming index 4294967295.
    std::string poolName
        = m_pool && m_methodIndex >= 0 ? m_pool->methodName(static_cast<uint32_t>(m_methodIndex)) : std::string();
    if (!m_declarer) {
        if (!poolName.empty())
            return poolName;
        return "MethodInfo-" + std::to_string(m_methodIndex);
    }
    std::string type = m_declarer->describe();
    // An initializer is known by being its type's init, whatever the pool calls it.
    if (m_declarer->init == this) {
        switch (m_declarer->kind()) {
        case TraitsKind::Class:
            return type + "cinit";
        case TraitsKind::Script:
            return type + "$init";
        default:
            return type;
        }
    }
    if (poolName.empty())
        return "MethodInfo-" + std::to_string(m_methodIndex);
    const char* separator = hasFlag(methodflag::kIsGetter) ? "/get " : hasFlag(methodflag::kIsSetter) ? "/set " : "/";
    return type + separator + poolName;
}

} // namespace pondrak
