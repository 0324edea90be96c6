// The native half of FileStream over the streams of storage/files. Every reader and writer
// first checks that the stream is open for it (IOError 2029), then moves its bytes through a
// helper that answers an outcome; the native throws only once the helper's own objects are
// gone, since a throw skips destructors.

#include "player/library/filesystem/FileStreamObject.h"

#include "api/display/EventSystem.h"
#include "foundation/files/CTFile.h"
#include "foundation/files/CTFileManager.h"
#include "foundation/net/NetworkASync.h"
#include "player/core/CorePlayer.h"
#include "player/core/TaskMessage.h"
#include "player/globals/CTGlobals.h"
#include "player/library/filesystem/FileObjects.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "storage/files/AsyncFileStream.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include <cmath>

namespace player {

using pondrak::BuiltinClassId;
using pondrak::bytes::ByteFault;
using pondrak::bytes::ByteStore;

namespace {

// The stream as the object serializer reads and writes it. A failure other than the end of
// the data is kept, to be raised once the serializer returns.
class StreamData final : public pondrak::serialization::DataInput, public pondrak::serialization::DataOutput {
public:
    // The stream is held by reference and not owned; readObject() and writeObject() build the
    // adapter on the stack around one serializer call.
    explicit StreamData(storage::FileStreamCore& stream)
        : m_stream(stream)
    {
    }
    uint32_t available() override { return m_stream.bytesAvailable(); }
    ByteFault read(void* destination, uint32_t count) override { return faultOf(m_stream.read(destination, count)); }
    ByteFault write(const void* source, uint32_t count) override { return faultOf(m_stream.write(source, count)); }
    int error() const { return m_error; }

private:
    // Turns a stream error number into the one failure the serializer is told of. The end of the
    // data leaves m_error at 0, so the check() after the serializer adds no error for it; another
    // number is kept for that check.
    ByteFault faultOf(int error)
    {
        if (error == 0)
            return ByteFault::None;
        // The first failure wins: later ones, often mere consequences of it, do not overwrite the
        // number.
        if (error != storage::kStreamEndOfFile && m_error == 0)
            m_error = error;
        return ByteFault::EndOfFile;
    }
    storage::FileStreamCore& m_stream;
    int m_error { 0 };
};

} // namespace

pondrak::ClassClosure* FileStreamClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<FileStreamClass, FileStreamObject>(cvtable);
}

FileStreamObject::FileStreamObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
    , m_keepAlive(grumel::collectorOf(this))
{
}

// A stream dropped by its script still writes what its block holds.
FileStreamObject::~FileStreamObject()
{
    // Runs in the destructor body, while m_messages and the other members still exist. The result
    // of the close is dropped there, so a failed last write reaches no script.
    replaceStream();
}

PlayerAvmCore* FileStreamObject::playerCore() const
{
    // The cast is unchecked: objects of this class must live in a core that is a PlayerAvmCore.
    return static_cast<PlayerAvmCore*>(core());
}

pondrak::Toplevel* FileStreamObject::scriptToplevel() const
{
    // Errors should belong to the code that called in. When there is no running code to ask, the
    // player's own toplevel stands in.
    pondrak::Toplevel* running = api::display::toplevelOfRunningCode(core());
    return running ? running : playerCore()->toplevel();
}

// Turns an outcome into a script error, or returns when there is none. Call it last, after state
// such as the keep-alive is up to date, because nothing behind a throw runs.
void FileStreamObject::check(const Outcome& outcome)
{
    // The helpers set at most one of the two parts: a codec fault keeps them from the stream, and
    // a stream error ends them before the codec goes on. The order of the two tests therefore
    // hides nothing.
    pondrak::serialization::checkStreamFault(scriptToplevel(), outcome.fault);
    switch (outcome.stream) {
    case 0:
        return;
    // The cases need no break, since each throw leaves the function.
    case storage::kStreamEndOfFile:
        scriptToplevel()->throwEOFError(pondrak::kEndOfStreamError);
    case storage::kStreamIncorrectSequence:
        playerCore()->throwFormattedError(BuiltinClassId::IllegalOperationError, kIncorrectSequenceError, {});
    default:
        // The remaining stream numbers serve directly as the error id the script sees, so storage
        // numbers must be valid player error numbers.
        playerCore()->throwFormattedError(BuiltinClassId::IOError, outcome.stream, {});
    }
}

storage::FileStreamCore& FileStreamObject::openStream()
{
    // Both tests are needed: close() leaves the closed stream in m_stream, while replaceStream()
    // and an ending asynchronous stream leave it null.
    if (!m_stream || m_stream->isClosed())
        playerCore()->throwFormattedError(BuiltinClassId::IOError, kNoStreamOpenedError, {});
    return *m_stream;
}

storage::FileStreamCore& FileStreamObject::readableStream()
{
    // openStream() throws first when nothing is open, so canRead() is asked of a live stream. A
    // stream opened for writing alone gives the same error number as none at all.
    if (!openStream().canRead())
        playerCore()->throwFormattedError(BuiltinClassId::IOError, kNoStreamOpenedError, {});
    return *m_stream;
}

storage::FileStreamCore& FileStreamObject::writableStream()
{
    if (!openStream().canWrite())
        playerCore()->throwFormattedError(BuiltinClassId::IOError, kNoStreamOpenedError, {});
    return *m_stream;
}

// --- Opening

uint32_t FileStreamObject::flagsOf(pondrak::String* fileMode)
{
    if (!fileMode)
        return storage::kStreamRead;
    std::optional<uint32_t> flags = storage::fileStreamFlags(PlayerAvmCore::utf8(fileMode));
    if (!flags)
        scriptToplevel()->throwArgumentError(pondrak::kInvalidParameterError);
    return *flags;
}

// Each check that can throw stands before replaceStream(). The file's preventBackup is read at the
// start and handed back, for the caller to set again after its own opening step.
uint32_t FileStreamObject::prepareOpen(FileObject* file, pondrak::String* fileMode, bool& preventBackup)
{
    if (!file)
        scriptToplevel()->throwNullArgumentError("file");
    preventBackup = file->get_preventBackup();
    file->requirePath();
    uint32_t flags = flagsOf(fileMode);
    file->checkPathAccess();
    // The flags are tested separately, so a mode that both reads and writes must pass both checks.
    if (flags & storage::kStreamRead)
        file->checkRead();
    if (flags & storage::kStreamWrite)
        file->checkWrite();
    // Only now does an earlier stream go: a refused open leaves it as it was.
    replaceStream();
    return flags;
}

void FileStreamObject::replaceStream()
{
    // Moving the pointer out first leaves m_stream null while the old stream closes. The old
    // stream is destroyed at the end of this if, before the waiter below is cleared. A failure of
    // the close is not reported.
    if (std::unique_ptr<storage::FileStreamCore> old = std::move(m_stream))
        old->close();
    // A stream let go has ended its thread.
    m_messages.setShutdownWaiter({});
}

// Answers 0 or an error number instead of throwing, so that its strings and the half-built stream
// are destroyed before open() throws. m_stream is set only on success; prepareOpen() has already
// emptied it, so a failure leaves no stream open.
int FileStreamObject::openSync(const std::string& path, uint32_t flags)
{
    foundation::CTFileManager& manager = threadFileManager();
    foundation::GlimtFileString file = foundation::GlimtFileString::GlimtFileStringUTF8(path.c_str());
    // Only modes that write create the missing parent directories; a plain read leaves the disk as
    // it is.
    if (flags & storage::kStreamWrite)
        foundation::createParentDirectory(manager, file);
    foundation::CTFile* opened = manager.openFileChecked(file, flags);
    if (!opened) {
        int error = manager.getLastError();
        // The manager may have no number for the failure. Returning its 0 would tell open() that
        // all went well with m_stream still null.
        return error ? error : storage::kStreamIOError;
    }
    // The stream takes ownership of the opened file. The callback is its way to ask for a later
    // flush, which flushLater() posts as a message.
    auto stream = std::make_unique<storage::SyncFileStream>(
        std::unique_ptr<foundation::IGlimtFile>(opened), flags, [this] { flushLater(); });
    // If moving to the end fails, the return destroys the local stream and the file it owns.
    if (flags & storage::kStreamAppend) {
        if (int error = stream->openAtEnd())
            return error;
    }
    m_stream = std::move(stream);
    return 0;
}

void FileStreamObject::open(FileObject* file, pondrak::String* fileMode)
{
    bool preventBackup = false;
    uint32_t flags = prepareOpen(file, fileMode, preventBackup);
    int error = openSync(file->path(), flags);
    if (error)
        playerCore()->throwFormattedError(BuiltinClassId::IOError, error, {});
    if (preventBackup)
        file->set_preventBackup(true);
}

// Problems of opening come later, as "ioError".
void FileStreamObject::openAsync(FileObject* file, pondrak::String* fileMode)
{
    bool preventBackup = false;
    uint32_t flags = prepareOpen(file, fileMode, preventBackup);
    // The stream reports through m_messages, so this must be open before the stream starts.
    m_messages.open(playerCore()->corePlayer());
    {
        auto stream = std::make_unique<storage::AsyncFileStream>(
            file->path(), flags, m_messages, [this](const storage::FileStreamEvents& events) { deliverEvents(events); });
        // Set before start(), so the stream begins with the limit the script chose, even one set
        // before the open.
        stream->setReadAhead(m_readAhead);
        stream->start();
        // Taken while the local pointer still holds the stream; the move on the next line empties
        // it.
        m_messages.setShutdownWaiter(stream->shutdownWaiter());
        m_stream = std::move(stream);
    }
    // Must follow the assignment of m_stream, which it inspects. From here the object can be
    // rooted even if the script keeps no reference.
    updateKeepAlive();
    if (preventBackup)
        file->set_preventBackup(true);
}

storage::AsyncFileStream* FileStreamObject::asyncStream() const
{
    // Null both for a synchronous stream and for none, so callers need one test only.
    return dynamic_cast<storage::AsyncFileStream*>(m_stream.get());
}

// Roots or releases this object. The listener mask is rebuilt on each call, so call this after
// each step that may change what the stream still has to do: a write, a move, a close or delivered
// events.
void FileStreamObject::updateKeepAlive()
{
    storage::AsyncFileStream* stream = asyncStream();
    uint32_t listeners = 0;
    if (stream) {
        api::display::EventSystem& events = playerCore()->events();
        const std::pair<const char*, uint32_t> types[] = { { "ioError", storage::kListensIOError },
            { "progress", storage::kListensProgress }, { "complete", storage::kListensComplete },
            { "close", storage::kListensClose } };
        for (const auto& [type, bit] : types) {
            if (events.hasListener(this, core()->internStringLatin1(type)))
                listeners |= bit;
        }
    }
    // With a synchronous stream or none the root is cleared, and the collector may take the object
    // once scripts let go of it.
    m_keepAlive = stream && stream->needsOwner(listeners) ? this : nullptr;
}

// One report can carry several events, and each is tested on its own. The error goes out first and
// "close" last, so a listener for "close" runs after the others of the same report.
void FileStreamObject::deliverEvents(const storage::FileStreamEvents& events)
{
    PlayerAvmCore& core = *playerCore();
    // A stream that ends lets go of this object first: listeners may open the next one.
    if (events.ends()) {
        m_stream.reset();
        m_messages.setShutdownWaiter({});
    }
    if (events.error)
        dispatchFileErrorEvent(core, this, events.error);
    if (events.progress)
        dispatchProgressEvent(core, this, double(events.bytesLoaded), double(events.bytesTotal));
    if (events.outputProgress) {
        dispatchNewLoadEvent(core, this, api::display::ApiClass::OutputProgressEvent, "outputProgress",
            [&](pondrak::Atom* arguments) {
                arguments[0] = core.doubleToAtom(double(events.bytesPending));
                arguments[1] = core.doubleToAtom(double(events.bytesQueued));
                // The number of arguments filled in above; it must change along with them.
                return 2;
            });
    }
    if (events.complete)
        dispatchLoadEvent(core, this, "complete");
    if (events.close)
        dispatchLoadEvent(core, this, "close");
    // Done after the dispatches, because a listener may have written, opened another stream or
    // removed listeners, and the root must fit the state they left.
    updateKeepAlive();
}

void FileStreamObject::flushLater()
{
    m_messages.postHere(playerCore()->corePlayer(), [this] {
        // The stream is looked up when the message runs, not when it was posted. If it has since
        // been dropped or replaced by an asynchronous one, the cast gives null and nothing is
        // flushed or reported.
        auto* stream = dynamic_cast<storage::SyncFileStream*>(m_stream.get());
        int error = stream ? stream->flushRequested() : 0;
        if (error)
            dispatchFileErrorEvent(*playerCore(), this, error);
    });
}

void FileStreamObject::close()
{
    // Closing when nothing was opened is no error, unlike the other members that go through
    // openStream().
    if (!m_stream)
        return;
    Outcome outcome;
    outcome.stream = m_stream->close();
    // Comes before check(), since a throw would skip it and leave a stale root.
    updateKeepAlive();
    check(outcome);
}

void FileStreamObject::truncate()
{
    Outcome outcome;
    outcome.stream = writableStream().truncate();
    check(outcome);
}

// --- Settings

uint64_t FileStreamObject::uint64Of(double value)
{
    // Negative numbers and NaN are refused. NaN needs its own test because it compares false with
    // 0; -0.5 is refused too, not rounded to 0.
    if (std::isnan(value) || value < 0)
        scriptToplevel()->throwArgumentError(pondrak::kIndexOutOfBoundsError);
    // The bound is 2 to the 64th. Converting a double that large to uint64_t is undefined, so it
    // and Infinity become UINT64_MAX. Below it fractions are cut: 2.9 gives 2.
    if (value >= 18446744073709551616.0)
        return UINT64_MAX;
    return uint64_t(std::floor(value));
}

double FileStreamObject::get_position()
{
    // Positions above 2 to the 53rd may be rounded, as a double cannot hold each of them.
    return double(openStream().position());
}

void FileStreamObject::set_position(double value)
{
    // Converted first, so a bad value raises its ArgumentError even when no stream is open.
    uint64_t position = uint64Of(value);
    Outcome outcome;
    outcome.stream = openStream().setPosition(position);
    updateKeepAlive();
    check(outcome);
}

double FileStreamObject::get_readAhead()
{
    // UINT64_MAX stands for no limit and reads back as Infinity, so a script that sets Infinity
    // gets Infinity again.
    return m_readAhead == UINT64_MAX ? INFINITY : double(m_readAhead);
}

void FileStreamObject::set_readAhead(double value)
{
    // Kept in the object as well as passed to the stream, so the setting outlasts a stream and
    // applies to the next openAsync().
    m_readAhead = uint64Of(value);
    if (m_stream)
        m_stream->setReadAhead(m_readAhead);
}

uint32_t FileStreamObject::get_bytesAvailable()
{
    return readableStream().bytesAvailable();
}

pondrak::String* FileStreamObject::get_endian()
{
    return pondrak::serialization::nameOfEndian(core(), m_endian);
}

void FileStreamObject::set_endian(pondrak::String* type)
{
    m_endian = pondrak::serialization::endianNamed(scriptToplevel(), type);
}

uint32_t FileStreamObject::get_objectEncoding()
{
    return m_objectEncoding;
}

void FileStreamObject::set_objectEncoding(uint32_t version)
{
    // Checked before the assignment, so a version refused by a throw leaves the earlier encoding
    // in force.
    pondrak::serialization::checkObjectEncoding(scriptToplevel(), version);
    m_objectEncoding = version;
}

// --- Readers

template <typename T> T FileStreamObject::readValue()
{
    // Reads the raw bytes of T, then puts them in the object's byte order. The bytes 01 02 read as
    // uint16_t give 258 in big-endian order and 513 in little-endian. A short read throws in
    // check() before the value is used.
    storage::FileStreamCore& stream = readableStream();
    T value {};
    Outcome outcome;
    outcome.stream = stream.read(&value, sizeof(T));
    check(outcome);
    pondrak::serialization::toByteOrder(value, m_endian);
    return value;
}

bool FileStreamObject::readBoolean()
{
    return readValue<uint8_t>() != 0;
}

int32_t FileStreamObject::readByte()
{
    // The signed type makes the widening keep the sign: the byte FF gives -1 here and 255 in
    // readUnsignedByte(). The 16-bit readers differ in the same way.
    return readValue<int8_t>();
}

uint32_t FileStreamObject::readUnsignedByte()
{
    return readValue<uint8_t>();
}

int32_t FileStreamObject::readShort()
{
    return readValue<int16_t>();
}

uint32_t FileStreamObject::readUnsignedShort()
{
    return readValue<uint16_t>();
}

int32_t FileStreamObject::readInt()
{
    return readValue<int32_t>();
}

uint32_t FileStreamObject::readUnsignedInt()
{
    return readValue<uint32_t>();
}

double FileStreamObject::readFloat()
{
    return readValue<float>();
}

double FileStreamObject::readDouble()
{
    return readValue<double>();
}

// The text of length bytes (after a 16-bit length when asked), as the byte array reads it:
// a byte-order mark skipped, the text ended at its first zero byte.
FileStreamObject::Outcome FileStreamObject::readText(
    uint32_t length, bool withLength, pondrak::String*& text, pondrak::String* charSet)
{
    Outcome outcome;
    if (withLength) {
        // The prefix is in the object's byte order and replaces the length argument, for which
        // readUTF() passes 0. m_stream is used unchecked here: readTextOrThrow() has already made
        // sure it is readable.
        uint16_t prefix = 0;
        outcome.stream = m_stream->read(&prefix, 2);
        if (outcome.stream)
            return outcome;
        pondrak::serialization::toByteOrder(prefix, m_endian);
        length = prefix;
    }
    // Tested before the buffer is made, so an absurd length ends as end of file without an
    // allocation of that size. With a prefix, its two bytes have been consumed by then.
    if (m_stream->bytesAvailable() < length) {
        outcome.stream = storage::kStreamEndOfFile;
        return outcome;
    }
    ByteStore bytes;
    outcome.fault = bytes.setLength(length);
    if (outcome.fault != ByteFault::None)
        return outcome;
    outcome.stream = m_stream->read(bytes.data(), length);
    if (outcome.stream)
        return outcome;
    if (charSet) {
        bool consumed = false;
        text = pondrak::serialization::decodeMultiByte(scriptToplevel(), bytes.data(), length, charSet, consumed);
        return outcome;
    }
    // start points into the local store, so the string must be made before it goes. For the six
    // bytes EF BB BF 41 00 42 the text is "A" and textLength 1, yet the stream has moved on by
    // six.
    const uint8_t* start = nullptr;
    uint32_t textLength = 0;
    outcome.fault = bytes.readUTFBytes(length, start, textLength);
    if (outcome.fault == ByteFault::None)
        text = pondrak::String::createUTF8(core(), start, int32_t(textLength));
    return outcome;
}

// Splits the work so that the buffer of readText() is gone before check() can throw. On a failure
// text stays null and is not returned.
pondrak::String* FileStreamObject::readTextOrThrow(uint32_t length, bool withLength, pondrak::String* charSet)
{
    readableStream();
    pondrak::String* text = nullptr;
    Outcome outcome = readText(length, withLength, text, charSet);
    check(outcome);
    return text;
}

pondrak::String* FileStreamObject::readUTF()
{
    return readTextOrThrow(0, true);
}

pondrak::String* FileStreamObject::readUTFBytes(uint32_t length)
{
    return readTextOrThrow(length, false);
}

pondrak::String* FileStreamObject::readMultiByte(uint32_t length, pondrak::String* charSet)
{
    // Checked here as well as in readTextOrThrow(), so that a missing stream is reported ahead of
    // a null charSet.
    readableStream();
    if (!charSet)
        scriptToplevel()->throwNullArgumentError("charSet");
    return readTextOrThrow(length, false, charSet);
}

pondrak::Atom FileStreamObject::readObject()
{
    // The adapter holds just a reference and a number, so a throw from inside the serializer that
    // skips its destructor leaks nothing of its own.
    StreamData data(readableStream());
    pondrak::Atom value = pondrak::serialization::readObject(scriptToplevel(), m_objectEncoding, data);
    Outcome outcome;
    outcome.stream = data.error();
    check(outcome);
    return value;
}

void FileStreamObject::readBytes(pondrak::Atom bytes, uint32_t offset, uint32_t length)
{
    storage::FileStreamCore& stream = readableStream();
    // A value that is not a byte array fails the cast and is reported as a null argument.
    auto* target = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(bytes));
    if (!target)
        scriptToplevel()->throwNullArgumentError("bytes");
    // Zero means whatever the stream has available at this moment, not the whole file.
    if (length == 0)
        length = stream.bytesAvailable();
    Outcome outcome;
    {
        // The bytes go through a temporary store, so a failed read leaves the script's array
        // untouched. The inner block destroys that store before check() may throw.
        ByteStore source;
        outcome.fault = source.setLength(length);
        if (outcome.fault == ByteFault::None)
            outcome.stream = stream.read(source.data(), length);
        if (outcome.fault == ByteFault::None && !outcome.stream)
            outcome.fault = source.readBytes(target->store(), offset, length);
    }
    check(outcome);
}

// --- Writers

template <typename Encode> FileStreamObject::Outcome FileStreamObject::writeEncoded(Encode encode)
{
    // Shared by the writers of variable length. encode fills a temporary store, which then goes to
    // the stream in one write, so a codec fault sends nothing. The caller must have called
    // writableStream() first, and must pass the outcome to check() once the store is gone.
    Outcome outcome;
    ByteStore bytes;
    // Matters to encoders that write numbers, such as the length in writeUTF(); it must match the
    // order in which readUTF() reads it.
    bytes.setEndian(m_endian);
    outcome.fault = encode(bytes);
    if (outcome.fault == ByteFault::None && bytes.length())
        outcome.stream = m_stream->write(bytes.data(), bytes.length());
    updateKeepAlive();
    return outcome;
}

template <typename T> void FileStreamObject::writeValue(T value)
{
    storage::FileStreamCore& stream = writableStream();
    // Changes the local copy only. For a uint16_t of 258 the stream gets 01 02 in big-endian order
    // and 02 01 in little-endian.
    pondrak::serialization::toByteOrder(value, m_endian);
    Outcome outcome;
    outcome.stream = stream.write(&value, sizeof(T));
    updateKeepAlive();
    check(outcome);
}

void FileStreamObject::writeBoolean(bool value)
{
    writeValue<uint8_t>(value ? 1 : 0);
}

void FileStreamObject::writeByte(int32_t value)
{
    // Only the low eight bits are written: 300 is stored as 44 and -1 as 255. writeShort()
    // likewise keeps the low sixteen, so 65537 becomes 1.
    writeValue<uint8_t>(uint8_t(value));
}

void FileStreamObject::writeShort(int32_t value)
{
    writeValue<uint16_t>(uint16_t(value));
}

void FileStreamObject::writeInt(int32_t value)
{
    // The bit pattern is unchanged by the cast, so readInt() gives a negative value back as it
    // was.
    writeValue<uint32_t>(uint32_t(value));
}

void FileStreamObject::writeUnsignedInt(uint32_t value)
{
    writeValue<uint32_t>(value);
}

void FileStreamObject::writeFloat(double value)
{
    // Narrowing loses precision: 0.1 comes back from readFloat() as about 0.100000001.
    writeValue<float>(float(value));
}

void FileStreamObject::writeDouble(double value)
{
    writeValue<double>(value);
}

void FileStreamObject::writeUTF(pondrak::String* value)
{
    writableStream();
    if (!value)
        scriptToplevel()->throwNullArgumentError("value");
    Outcome outcome = writeEncoded([&](ByteStore& bytes) {
        // The UTF-8 copy lives inside the lambda and is gone before check(). The length counts
        // UTF-8 bytes, not characters: a single é takes two.
        pondrak::StackUTF8String text(value);
        return bytes.writeUTF(reinterpret_cast<const uint8_t*>(text.c_str()), size_t(text.length()));
    });
    check(outcome);
}

void FileStreamObject::writeUTFBytes(pondrak::String* value)
{
    writableStream();
    if (!value)
        scriptToplevel()->throwNullArgumentError("value");
    Outcome outcome = writeEncoded([&](ByteStore& bytes) {
        pondrak::StackUTF8String text(value);
        // No length is written, so whoever reads the text back must know its byte count for
        // readUTFBytes().
        return bytes.write(text.c_str(), uint32_t(text.length()));
    });
    check(outcome);
}

void FileStreamObject::writeMultiByte(pondrak::String* value, pondrak::String* charSet)
{
    writableStream();
    if (!value)
        scriptToplevel()->throwNullArgumentError("value");
    if (!charSet)
        scriptToplevel()->throwNullArgumentError("charSet");
    std::string encoded;
    // When the encoder answers false the call ends quietly, with nothing written.
    if (!pondrak::serialization::encodeMultiByte(scriptToplevel(), value, charSet, encoded))
        return;
    Outcome outcome = writeEncoded([&](ByteStore& bytes) { return bytes.write(encoded.data(), uint32_t(encoded.size())); });
    check(outcome);
}

void FileStreamObject::writeObject(pondrak::Atom object)
{
    // The serializer writes straight to the stream instead of through writeEncoded(), so bytes
    // accepted before a failure are not taken back.
    StreamData data(writableStream());
    pondrak::serialization::writeObject(scriptToplevel(), m_objectEncoding, data, object);
    Outcome outcome;
    outcome.stream = data.error();
    check(outcome);
}

void FileStreamObject::writeBytes(pondrak::Atom bytes, uint32_t offset, uint32_t length)
{
    writableStream();
    auto* source = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(bytes));
    if (!source)
        scriptToplevel()->throwNullArgumentError("bytes");
    // The range is applied while copying into the temporary store, so an offset or length the
    // codec refuses leaves the file unchanged.
    Outcome outcome
        = writeEncoded([&](ByteStore& encoded) { return encoded.writeBytes(source->store(), offset, length); });
    check(outcome);
}

} // namespace player
