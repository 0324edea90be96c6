/*
 * Supplies random bytes for a peer session: PeerRandomSource creates a SecureRandom when
 * constructed, passes each fill on to it and releases it when destroyed.
 */
#include "foundation/net/PeerRandomSource.h"

#include "foundation/numeric/RandomBytes.h"
#include "gc/SystemAlloc.h"

namespace foundation {

void SecureRandom::release()
{
    delete this;
}

int SecureRandom::fill(void* buffer, size_t length)
{
    if (!buffer)
        return NullBuffer;
    return generateSecureRandomBytes(buffer, length) ? Filled : SystemFailure;
}

void* SecureRandom::operator new(size_t size)
{
    return grumel::systemAlloc(size, grumel::kSystemAllocZero);
}

// The delete in release ends here too, so memory taken with systemAlloc goes back through
// systemFree.
void SecureRandom::operator delete(void* object)
{
    grumel::systemFree(object);
}

SecureRandom* createSecureRandom()
{
    return new SecureRandom;
}

void* PeerObject::operator new(size_t size)
{
    return grumel::systemAlloc(size);
}

void PeerObject::operator delete(void* object)
{
    grumel::systemFree(object);
}

PeerRandomSource::PeerRandomSource()
    : m_platform(createSecureRandom())
{
}

PeerRandomSource::~PeerRandomSource()
{
    // The pointer can be null through the protected constructor; then nothing is released, and
    // fill returns false.
    if (m_platform)
        m_platform->release();
}

bool PeerRandomSource::fill(void* buffer, size_t length)
{
    if (!m_platform)
        return false;
    return m_platform->fill(buffer, length) == SecureRandom::Filled;
}

} // namespace foundation
