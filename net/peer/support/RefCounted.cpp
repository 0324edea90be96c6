/*
 * Gives up one reference and deletes the object at zero; the checked variant also leaves counts
 * already at or below zero alone.
 */
#include "net/peer/support/RefCounted.h"

namespace peer {

void RefCounted::release(RefCounted* object)
{
    if (object && --object->m_referenceCount == 0)
        delete object;
}

RefCounted* RefCounted::releaseChecked(RefCounted* object)
{
    if (!object || object->m_referenceCount <= 0)
        return nullptr;
    if (--object->m_referenceCount > 0)
        return object;
    delete object;
    return nullptr;
}

} // namespace peer
