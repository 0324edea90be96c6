#pragma once

#include "player/library/net/ReceivedBytes.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <memory>

namespace pondrak {
class String;
namespace bytes {
class ByteStore;
enum class Endian : uint8_t;
}
}

namespace player {

class URLStreamLoad;

class URLStreamClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of URLStream: one load at a time through the host's streams, its bytes
// queued for the readers as they come. A load keeps the object alive until it ends (its
// events find it even when no script holds it); the bytes it brought stay readable until
// close or the next load. Every load event goes out inside a guarded entry of its own, so a
// listener may close the stream or start another load: the load checks after each event that
// it still belongs to the object.
class URLStreamObject : public pondrak::PlainObject {
public:
    URLStreamObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~URLStreamObject() override;

    pondrak::AvmCore* scriptCore() const { return core(); }

    // Natives.
    void load(pondrak::ScriptObject* request);
    void close();
    void stop();
    bool get_connected();
    uint32_t get_bytesAvailable();
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    pondrak::String* get_endian();
    void set_endian(pondrak::String* type);
    bool get_diskCacheEnabled();
    double get_position();
    void set_position(double offset);
    double get_length();
    void readBytes(pondrak::Atom bytes, uint32_t offset, uint32_t length);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    pondrak::String* readMultiByte(uint32_t length, pondrak::String* charSet);
    pondrak::String* readUTF();
    pondrak::String* readUTFBytes(uint32_t length);
    pondrak::Atom readObject();

    // What the running load tells the object.
    bool isCurrent(const URLStreamLoad* load) const { return m_load.get() == load; }
    // Appends the bytes to the reader; false when it cannot hold them.
    bool receive(const uint8_t* bytes, size_t length);
    uint32_t bytesLoaded() const { return m_bytesLoaded; }
    uint32_t bytesTotal() const { return m_bytesTotal; }
    void setBytesTotal(uint32_t total) { m_bytesTotal = total; }
    void setLoaded() { m_loaded = true; }
    // While held (a redirect's permission is being decided) the bytes that arrive are kept but
    // not readable: bytesAvailable is 0 and a read of any byte throws EOFError 2030.
    void setHeld(bool held) { m_held = held; }
    // A refused load's held bytes go unread.
    void dropHeldData();
    // The bytes already read go, when nothing is left unread: a loader that took the whole
    // response keeps no second copy of it.
    void releaseReadBytes();
    // Every byte the reader holds goes unread (a library load by digest ends with nothing to
    // read).
    void discardReceived() { emptyReader(); }

private:
    // Ends the running load without an event: it is cancelled and forgotten, the reader and its
    // bytes dropped.
    void closeSilently();
    // The reader keeps nothing (its store stays open).
    void emptyReader();
    // The reader, or IOError 2029 when no stream is open.
    pondrak::bytes::ByteStore& reader();
    template <typename T> T readValue();
    pondrak::Toplevel* toplevel() const;

    std::shared_ptr<URLStreamLoad> m_load;
    std::unique_ptr<pondrak::bytes::ByteStore> m_reader;
    ReceivedBytesShare m_readerShare;
    int32_t m_readDepth { 0 };
    uint32_t m_objectEncoding { 3 };
    // Big endian (0) until set.
    pondrak::bytes::Endian m_endian {};
    uint32_t m_bytesLoaded { 0 };
    uint32_t m_bytesTotal { 0 };
    bool m_loaded { false };
    bool m_held { false };
};

} // namespace player
