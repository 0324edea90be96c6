#include "vm/core/PoolObject.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/Traits.h"

namespace pondrak {

PoolObject::PoolObject(LoaderCore* core, const uint8_t* abcStart, size_t abcLength, int32_t apiVersion)
    : m_core(core)
    , m_abcStart(abcStart)
    , m_abcLength(abcLength)
    , m_version(abcLength >= 4 ? uint32_t(abcStart[0]) | uint32_t(abcStart[1]) << 8 | uint32_t(abcStart[2]) << 16
                  | uint32_t(abcStart[3]) << 24
                               : 0)
    , m_apiVersion(apiVersion)
{
}

PoolObject::~PoolObject() = default;

std::string_view PoolObject::stringAt(uint32_t index) const
{
    if (index == 0 || index >= strings.size())
        return {};
    const StringSpan& span = strings[index];
    return { reinterpret_cast<const char*>(m_abcStart + span.offset), span.length };
}

} // namespace pondrak
