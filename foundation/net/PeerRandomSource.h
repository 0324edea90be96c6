#pragma once

#include <cstddef>
#include <cstdint>

namespace foundation {

// The platform's random-byte object: bytes from the system's secure generator.
class SecureRandom {
public:
    enum FillResult : int {
        Filled = 0,
        NullBuffer = 1,
        SystemFailure = 2,
    };

    // Deletes the object.
    virtual void release();
    virtual ~SecureRandom() = default;
    virtual int fill(void* buffer, size_t length);

    static void* operator new(size_t size);
    static void operator delete(void* object);
};

// A new platform random-byte object in zero-filled memory of the runtime allocator.
SecureRandom* createSecureRandom();

// The base of the peer-to-peer protocol's objects: counted, with one reference after
// construction.
class PeerObject {
public:
    PeerObject() = default;
    virtual ~PeerObject() = default;
    PeerObject(const PeerObject&) = delete;
    PeerObject& operator=(const PeerObject&) = delete;

    int32_t referenceCount() const { return m_referenceCount; }

    static void* operator new(size_t size);
    static void operator delete(void* object);

protected:
    int32_t m_referenceCount { 1 };
};

// The random bytes of one peer-to-peer session.
class PeerRandomSource : public PeerObject {
public:
    PeerRandomSource();
    ~PeerRandomSource() override;

    // True when length bytes came from the system's secure generator; false without a
    // platform object, for a null buffer or when the system fails.
    virtual bool fill(void* buffer, size_t length);

protected:
    // For a session whose platform has no random-byte object.
    explicit PeerRandomSource(SecureRandom* platform)
        : m_platform(platform)
    {
    }

private:
    SecureRandom* m_platform;
};

} // namespace foundation
