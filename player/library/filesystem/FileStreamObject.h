#pragma once

#include "gc/GCRootedMember.h"
#include "player/library/filesystem/FileMessages.h"
#include "storage/files/AsyncOperationWorker.h"
#include "storage/files/FileStreams.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <memory>

namespace pondrak {
class String;
class Toplevel;
namespace bytes {
class ByteStore;
enum class ByteFault : uint8_t;
enum class Endian : uint8_t;
}
}

namespace storage {
class AsyncFileStream;
struct FileStreamEvents;
}

namespace player {

class FileObject;
class PlayerAvmCore;

class FileStreamClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of FileStream: the stream of the last open (storage/files/FileStreams.h),
// and the readers and writers over it in the object's byte order and object encoding.
class FileStreamObject : public pondrak::PlainObject {
public:
    FileStreamObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~FileStreamObject() override;

    PlayerAvmCore* playerCore() const;

    void open(FileObject* file, pondrak::String* fileMode);
    void openAsync(FileObject* file, pondrak::String* fileMode);
    void close();
    void truncate();
    double get_position();
    void set_position(double value);
    double get_readAhead();
    void set_readAhead(double value);
    uint32_t get_bytesAvailable();
    pondrak::String* get_endian();
    void set_endian(pondrak::String* type);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    pondrak::String* readUTF();
    pondrak::Atom readObject();
    void readBytes(pondrak::Atom bytes, uint32_t offset, uint32_t length);
    pondrak::String* readMultiByte(uint32_t length, pondrak::String* charSet);
    pondrak::String* readUTFBytes(uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeUTF(pondrak::String* value);
    void writeUTFBytes(pondrak::String* value);
    void writeObject(pondrak::Atom object);
    void writeBytes(pondrak::Atom bytes, uint32_t offset, uint32_t length);
    void writeMultiByte(pondrak::String* value, pondrak::String* charSet);

    // The player's later flush of a synchronous stream's block; a failure is reported as
    // "ioError", the bytes kept for the next flush.
    void flushLater();
    storage::FileStreamCore* stream() const { return m_stream.get(); }
    // What an asynchronous stream reports, dispatched in its order.
    void deliverEvents(const storage::FileStreamEvents& events);

    // What one read or write came to: a stream error number or a fault of the byte codec.
    struct Outcome {
        int stream { 0 };
        pondrak::bytes::ByteFault fault {};
    };

private:
    pondrak::Toplevel* scriptToplevel() const;
    // The stream for the member, or IOError 2029.
    storage::FileStreamCore& openStream();
    storage::FileStreamCore& readableStream();
    storage::FileStreamCore& writableStream();
    void check(const Outcome& outcome);
    // The flags of the mode, or ArgumentError 2004; null means READ.
    uint32_t flagsOf(pondrak::String* fileMode);
    // The checks and steps every open shares; the flags chosen.
    uint32_t prepareOpen(FileObject* file, pondrak::String* fileMode, bool& preventBackup);
    int openSync(const std::string& path, uint32_t flags);
    void replaceStream();
    template <typename T> T readValue();
    template <typename T> void writeValue(T value);
    template <typename Encode> Outcome writeEncoded(Encode encode);
    // UTF-8 text, or with a character set the bytes converted by the player's code pages.
    Outcome readText(uint32_t length, bool withLength, pondrak::String*& text, pondrak::String* charSet = nullptr);
    pondrak::String* readTextOrThrow(uint32_t length, bool withLength, pondrak::String* charSet = nullptr);
    uint64_t uint64Of(double value);
    storage::AsyncFileStream* asyncStream() const;
    // Holds this object while its asynchronous stream will still do or report something a
    // listener waits for, so that a script may drop it after openAsync.
    void updateKeepAlive();

    // The stream's events and the later flushes come as the player's messages. Declared before
    // the stream, which posts through it until the stream's thread has ended.
    FileMessages m_messages;
    std::unique_ptr<storage::FileStreamCore> m_stream;
    grumel::GCRootedMember<FileStreamObject> m_keepAlive;
    pondrak::bytes::Endian m_endian {};
    uint32_t m_objectEncoding { 3 };
    uint64_t m_readAhead { UINT64_MAX };
};

} // namespace player
