#pragma once

#include "net/peer/support/RefCounted.h"

#include <cstddef>

namespace peer {

// The operating system's random device, read-only: "/dev/urandom", or "/dev/random" when that
// cannot be opened.
class DeviceRandom : public RefCounted {
public:
    DeviceRandom();
    // The first of the paths that opens; for hosts (and tests) with other devices.
    DeviceRandom(const char* const* paths, size_t count);
    ~DeviceRandom() override;

    // True only when all n bytes came from the device.
    virtual bool fill(void* buffer, size_t n);
    virtual bool isOpen() const { return m_fd != -1; }

private:
    int m_fd { -1 };
};

// Where the engine draws every random byte: session identifiers, nonces, cookies, private keys.
// By default the session's platform random source (foundation::PeerRandomSource, the system's
// secure generator); a host or test may give a device instead. There is deliberately no
// predictable fallback: a source whose generator fails fails every fill, and whatever needed the
// bytes (an instance, a handshake) fails with it rather than run on guessable keys.
class RandomSource : public RefCounted {
public:
    RandomSource();
    // Adopts the device's reference.
    explicit RandomSource(DeviceRandom* device);
    ~RandomSource() override;

    virtual bool fill(void* buffer, size_t n);
    virtual bool isAvailable() const { return m_device || m_session; }

private:
    DeviceRandom* m_device { nullptr };
    foundation::PeerRandomSource* m_session { nullptr };
};

} // namespace peer
