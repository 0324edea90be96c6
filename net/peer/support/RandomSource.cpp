/*
 * Fills buffers with random bytes, either from a device file or from the session's generator, a
 * choice fixed when the source is constructed.
 */
#include "net/peer/support/RandomSource.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace peer {

namespace {

const char* const kDevices[] = { "/dev/urandom", "/dev/random" };

} // namespace

DeviceRandom::DeviceRandom()
    : DeviceRandom(kDevices, sizeof kDevices / sizeof kDevices[0])
{
}

DeviceRandom::DeviceRandom(const char* const* paths, size_t count)
{
    for (size_t i = 0; i < count && m_fd == -1; ++i) {
        if (paths[i])
            m_fd = ::open(paths[i], O_RDONLY | O_CLOEXEC);
    }
}

DeviceRandom::~DeviceRandom()
{
    if (m_fd != -1)
        ::close(m_fd);
}

bool DeviceRandom::fill(void* buffer, size_t n)
{
    if (m_fd == -1 || (!buffer && n))
        return false;
    char* out = static_cast<char*>(buffer);
    while (n) {
        // A read may return fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted read is retried; end of file counts as failure, with the buffer perhaps
        // partly written.
        ssize_t got = ::read(m_fd, out, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        n -= size_t(got);
    }
    return true;
}

RandomSource::RandomSource()
    : m_session(new foundation::PeerRandomSource)
{
}

RandomSource::RandomSource(DeviceRandom* device)
    : m_device(device)
{
    // A device that did not open is released and no generator takes its place, so every later fill
    // fails.
    if (m_device && !m_device->isOpen()) {
        RefCounted::release(m_device);
        m_device = nullptr;
    }
}

RandomSource::~RandomSource()
{
    RefCounted::release(m_device);
    delete m_session;
}

bool RandomSource::fill(void* buffer, size_t n)
{
    if (m_device)
        return m_device->fill(buffer, n);
    return m_session && m_session->fill(buffer, n);
}

} // namespace peer
