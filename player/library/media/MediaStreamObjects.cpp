/*
 * Encodes a picked or captured picture on a worker thread and lets script read the result as a
 * byte stream. attachSource gives the stream a reader, and open starts the reader's worker, which
 * loads the source and then releases its bytes in steps, posting a notice as it goes. onNotify
 * turns the notices into progress, complete, close or ioError events, and readable copies the
 * released bytes into the store that the read methods consume. m_lock guards the flags and counts
 * both threads use; the worker does not touch the store.
 */
#include "player/library/media/CameraRollObjects.h"
#include "player/library/media/MediaStreamReader.h"

#include "api/display/BitmapEncoders.h"
#include "api/display/EventSystem.h"
#include "player/core/CorePlayer.h"
#include "player/core/TaskMessage.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include <chrono>
#include <limits>
#include <new>

namespace player {

// --- The source

MediaBufferSource::MediaBufferSource(std::vector<uint32_t> pixels, int32_t width, int32_t height, bool transparent)
    : m_pixels(std::move(pixels))
    , m_width(width)
    , m_height(height)
    , m_transparent(transparent)
{
}

// Encoded bytes count as loaded from the start, so load returns at once and leaves them as they
// are.
MediaBufferSource::MediaBufferSource(std::vector<uint8_t> encoded)
    : m_encoded(std::move(encoded))
    , m_loaded(true)
{
}

// Returns false only for a picture whose size is not positive or whose pixels are too few: a 4 by
// 3 picture needs at least 12 words. An encoder that fails or runs out of memory still gives true,
// with no bytes, and the reader then completes an empty stream instead of reporting an I/O error.
bool MediaBufferSource::load()
{
    if (m_loaded)
        return true;
    if (m_width <= 0 || m_height <= 0 || m_pixels.size() < size_t(m_width) * size_t(m_height))
        return false;
    try {
        api::display::PixelRows rows { m_pixels.data(), m_width, m_width, m_height, m_transparent };
        bool encoded = m_transparent ? api::display::writePng(rows, false, m_encoded)
                                     : api::display::encodeJpeg(rows, 90, m_encoded);
        // Drops whatever a failed encoder had already written, so a partial picture is not offered
        // as data.
        if (!encoded)
            m_encoded.clear();
    } catch (const std::bad_alloc&) {
        m_encoded.clear();
    }
    // The picture is not needed once encoded, whatever came of it.
    std::vector<uint32_t>().swap(m_pixels);
    // Set last, after the encoded bytes have their final form; from here on the reader may hand
    // them out.
    m_loaded = true;
    return true;
}

// --- The reader

MediaStreamReader::MediaStreamReader(InputMediaStreamObject& stream, std::unique_ptr<MediaBufferSource> source)
    : foundation::NetworkASync(stream.playerCore()->corePlayer().asyncHandle())
    , m_stream(&stream)
    , m_scriptReference(std::make_unique<grumel::GCRootedMember<InputMediaStreamObject>>(grumel::collectorOf(&stream)))
    , m_source(std::move(source))
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_sourceLoaded = m_source && m_source->isLoaded();
    // Counts are 32 bits wide, so a larger source is cut to UINT32_MAX bytes.
    m_bytesTotal = m_sourceLoaded ? uint32_t(std::min<size_t>(m_source->availableSize(), UINT32_MAX)) : 0;
}

MediaStreamReader::~MediaStreamReader()
{
    // The worker runs on this object's members, so it is told to stop and joined before they are
    // destroyed.
    stopWorker();
    if (m_worker.joinable())
        m_worker.join();
    // The registry takes readers away when their player shuts down, before the collector
    // finalizes the streams.
    if (m_stream)
        m_stream->readerGone(this);
}

void MediaStreamReader::start()
{
    // Opening an open stream changes nothing. After "complete", "close" or an error the reader is
    // closed again, so another open starts over from the first byte.
    if (!m_closed)
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Withdraws a stop the worker has not seen yet, so that a quick close and open lets it
        // carry on from its present count.
        m_stopRequested = false;
        // A worker still stepping (the stream was closed and opened again before it saw the
        // stop) goes on: one reader never runs two workers.
        if (!m_loading && !m_workerRunning) {
            m_bytesLoaded = 0;
            m_complete = false;
            m_stopped = false;
            m_chunkPending = false;
            // Emptying the store makes readable copy again from the beginning of the source.
            m_readable.setLength(0);
            m_readable.setPosition(0);
            m_loading = true;
            m_workerRunning = true;
            // The previous worker has cleared m_workerRunning, and run does not take the lock
            // after that, so joining with the lock held does not block on it. The join also comes
            // before setActive(false), or the old worker's last setActive(true) could land after
            // it.
            if (m_worker.joinable())
                m_worker.join();
            setActive(false);
            try {
                // The new thread begins by taking m_lock, so it waits until this block is left.
                m_worker = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                // No thread could be started: the state is put back as if a worker had failed, and
                // the notice brings the "ioError" event later instead of an exception now.
                m_workerRunning = false;
                m_loading = false;
                m_failed = true;
                setActive(true);
                postNotify();
            }
        }
    }
    // Called after the block because it takes m_lock itself, and a std::mutex must not be locked
    // twice by one thread.
    updateScriptReference();
    m_closed = false;
}

// Only asks for the stop. The "close" event comes later, when the worker sees the request, sets
// m_stopped and posts a notice; bytes already released stay readable.
void MediaStreamReader::close()
{
    if (m_closed)
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopRequested = true;
        m_condition.notify_all();
    }
    updateScriptReference();
    m_closed = true;
}

void MediaStreamReader::detach()
{
    // Cleared first, so that neither a notice still under way nor the destructor calls back into a
    // stream that is going away.
    m_stream = nullptr;
    m_scriptReference.reset();
    stopWorker();
    m_closed = true;
    cancel();
}

void MediaStreamReader::stopWorker()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The request is set only while a worker is there to consume it; a leftover one would make
    // updateScriptReference go on holding the stream. The notification wakes a worker that is
    // waiting for its last step to be handled.
    if (m_workerRunning)
        m_stopRequested = true;
    m_condition.notify_all();
}

void MediaStreamReader::onCancel()
{
    stopWorker();
}

void MediaStreamReader::abort()
{
    stopWorker();
}

void MediaStreamReader::waitIdle(int remainingMs, int)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // A negative time counts as 0, which merely tests the flag. The wait ends early when run
    // clears m_workerRunning and notifies.
    m_condition.wait_for(hold, std::chrono::milliseconds(std::max(remainingMs, 0)), [this] { return !m_workerRunning; });
}

bool MediaStreamReader::isSourceLoaded()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_sourceLoaded;
}

// Brings the store up to the released count and keeps the script's read position. With 100 bytes
// held, 40 of them read and 160 released, bytes 100 to 159 are appended and the position goes back
// to 40.
pondrak::bytes::ByteStore& MediaStreamReader::readable()
{
    uint32_t loaded = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        loaded = m_sourceLoaded ? m_bytesLoaded : 0;
    }
    // The source's bytes do not change once loaded, so they are copied outside the lock.
    uint32_t have = m_readable.length();
    if (loaded > have) {
        uint32_t position = m_readable.position();
        // Writing happens at the position, so it moves to the end for the append.
        m_readable.setPosition(have);
        // A failed write is cut back to the old length, so the next call tries the same bytes
        // again.
        if (m_readable.write(m_source->data() + have, loaded - have) != pondrak::bytes::ByteFault::None)
            m_readable.setLength(have);
        m_readable.setPosition(position);
    }
    return m_readable;
}

// Must be called with m_lock held. One message at a time is enough: changes made before it runs
// collect in the flags, and onNotify takes them all together.
void MediaStreamReader::postNotify()
{
    if (m_notifyPosted)
        return;
    m_notifyPosted = true;
    postMessage(new TaskMessage([this] { onNotify(); }));
}

void MediaStreamReader::updateScriptReference()
{
    if (!m_scriptReference)
        return;
    bool hold = false;
    {
        std::lock_guard<std::mutex> locked(m_lock);
        // The stream is held against collection while a notice is posted, a stop is requested or
        // the source is still being encoded, so that its events find it alive. Otherwise only the
        // script's own references keep it.
        hold = m_stream && !isCancelled() && (m_notifyPosted || m_stopRequested || m_loading);
    }
    *m_scriptReference = hold ? m_stream : nullptr;
}

void MediaStreamReader::run()
{
    bool loaded = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        loaded = m_sourceLoaded;
    }
    // The encoding runs without the lock; only this thread touches the source until it is
    // marked loaded.
    if (!loaded && m_source)
        loaded = m_source->load();
    std::unique_lock<std::mutex> hold(m_lock);
    m_loading = false;
    if (!loaded) {
        m_failed = true;
        postNotify();
    } else {
        m_sourceLoaded = true;
        m_bytesTotal = uint32_t(std::min<size_t>(m_source->availableSize(), UINT32_MAX));
        for (int spins = 0;;) {
            // Tested before the pending step, so a stop is seen even if the main thread has not
            // handled the last notice.
            if (m_stopRequested) {
                m_stopRequested = false;
                m_stopped = true;
                postNotify();
                break;
            }
            // One step is released at a time: the next waits until onNotify has cleared this flag.
            // The worker yields up to three times for a quick answer and then sleeps on the
            // condition, with m_workerWaiting telling onNotify that it needs waking.
            if (m_chunkPending) {
                if (spins < 3) {
                    ++spins;
                    hold.unlock();
                    std::this_thread::yield();
                    hold.lock();
                    continue;
                }
                m_workerWaiting = true;
                m_condition.wait(hold);
                m_workerWaiting = false;
                ++spins;
                continue;
            }
            // An encoding of no bytes ends at once, as complete: nothing is left to wait for.
            m_chunkPending = true;
            // Added in 64 bits, since the sum could pass UINT32_MAX near the end of a very large
            // source. If the step were 1000 bytes, a source of 2500 would be released as 1000,
            // 2000 and 2500.
            uint64_t next = uint64_t(m_bytesLoaded) + kStepBytes;
            m_bytesLoaded = next >= m_bytesTotal ? m_bytesTotal : uint32_t(next);
            m_complete = m_bytesLoaded == m_bytesTotal;
            postNotify();
            spins = 0;
            if (m_complete)
                break;
        }
    }
    // Cleared under the lock together with the final flags, so start sees either a worker that
    // goes on or one that is done.
    m_workerRunning = false;
    m_condition.notify_all();
    hold.unlock();
    setActive(true);
}

void MediaStreamReader::onNotify()
{
    InputMediaStreamObject* stream = m_stream;
    // The stream was detached while the notice was under way, so there is no one to receive
    // events.
    if (!stream) {
        close();
        return;
    }
    uint32_t noted = 0;
    bool progressDue = false, completeDue = false, closeDue = false, ioError = false;
    {
        // The flags are taken over into locals under the lock, and the events are dispatched after
        // it is released, because listeners may call open or close, which lock it again.
        std::lock_guard<std::mutex> hold(m_lock);
        m_notifyPosted = false;
        if (m_failed) {
            // A failure discards the other results, so "ioError" is the only event of this notice.
            m_failed = m_complete = m_chunkPending = false;
            ioError = true;
        } else {
            if (m_chunkPending) {
                noted = m_bytesLoaded;
                // No progress is due when the script has already read everything released, unless
                // this is the last step. An empty encoding therefore gives a progress of 0 of 0
                // and then "complete".
                progressDue = noted != m_readable.position() || m_complete;
                m_chunkPending = false;
            }
            if (m_complete) {
                m_complete = false;
                m_closed = true;
                completeDue = true;
            }
            if (m_stopped) {
                m_stopped = false;
                m_closed = true;
                closeDue = true;
            }
        }
    }
    PlayerAvmCore& core = *stream->playerCore();
    if (ioError) {
        dispatchNewLoadEvent(core, stream, api::display::ApiClass::IOErrorEvent, "ioError", [&](pondrak::Atom* arguments) {
            arguments[0] = core.getErrorMessage(kStreamErrorError)->toAtom();
            arguments[1] = pondrak::AvmCore::intToAtom(kStreamErrorError);
            return 2;
        });
    }
    // A listener may close or open the stream again; the reader stays while the stream
    // lives, and the stream stays while the reference holds it.
    if (progressDue && m_stream)
        dispatchProgressEvent(core, stream, noted, m_bytesTotal);
    if (completeDue && m_stream)
        dispatchLoadEvent(core, stream, "complete");
    if (closeDue && m_stream)
        dispatchLoadEvent(core, stream, "close");
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A sleeping worker is woken only after the listeners have run, so it releases nothing
        // further while they work.
        if (m_workerWaiting)
            m_condition.notify_all();
    }
    // After an I/O error the reader stays with its stream, closed: reads find no loaded
    // source, and the stream never points at a reader the registry took away.
    if (ioError)
        m_closed = true;
    updateScriptReference();
}

// --- InputMediaStream

pondrak::ClassClosure* InputMediaStreamClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<InputMediaStreamClass, InputMediaStreamObject>(cvtable);
}

InputMediaStreamObject::InputMediaStreamObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

InputMediaStreamObject::~InputMediaStreamObject()
{
    if (MediaStreamReader* reader = m_reader) {
        m_reader = nullptr;
        reader->detach();
    }
}

PlayerAvmCore* InputMediaStreamObject::playerCore() const
{
    return static_cast<PlayerAvmCore*>(core());
}

void InputMediaStreamObject::readerGone(MediaStreamReader* reader)
{
    // The comparison keeps a reader that has been replaced from clearing its successor.
    if (m_reader == reader)
        m_reader = nullptr;
}

void InputMediaStreamObject::attachSource(std::unique_ptr<MediaBufferSource> source)
{
    // A stream has one reader, so the old one is cut off before the new one takes its place.
    if (m_reader)
        m_reader->detach();
    // The player's registry owns the reader; the stream cancels it when it goes.
    m_reader = new MediaStreamReader(*this, std::move(source));
}

void InputMediaStreamObject::open()
{
    if (m_reader)
        m_reader->start();
}

void InputMediaStreamObject::close()
{
    if (m_reader)
        m_reader->close();
}

void InputMediaStreamObject::checkOpen()
{
    // Asks whether the bytes are loaded, not whether the stream is open, so what was released
    // remains readable after "complete" or close.
    if (!m_reader || !m_reader->isSourceLoaded())
        playerCore()->throwFormattedError(pondrak::BuiltinClassId::IOError, kNoStreamOpenedError, {});
}

uint32_t InputMediaStreamObject::get_bytesAvailable()
{
    checkOpen();
    return m_reader->bytesAvailable();
}

pondrak::String* InputMediaStreamObject::get_endian()
{
    return pondrak::serialization::nameOfEndian(core(), m_settings.endian);
}

void InputMediaStreamObject::set_endian(pondrak::String* type)
{
    // Changes only the setting, which works without a reader too; readValue passes it to the store
    // before reading.
    pondrak::serialization::setEndian(mediaToplevel(core()), m_settings, type);
}

uint32_t InputMediaStreamObject::get_objectEncoding()
{
    return m_settings.objectEncoding;
}

void InputMediaStreamObject::set_objectEncoding(uint32_t version)
{
    pondrak::serialization::setObjectEncoding(mediaToplevel(core()), m_settings, version);
}

// Shared by the fixed-size reads: T decides how many bytes are taken and whether the sign is kept.
// The bytes 01 02 read as uint16_t give 258 in big endian and 513 in little endian.
template <typename T> T InputMediaStreamObject::readValue()
{
    checkOpen();
    pondrak::bytes::ByteStore& store = m_reader->readable();
    store.setEndian(m_settings.endian);
    T value {};
    pondrak::serialization::checkStreamFault(mediaToplevel(core()), store.readValue(value));
    return value;
}

void InputMediaStreamObject::readBytes(pondrak::Atom bytes, uint32_t offset, uint32_t length)
{
    checkOpen();
    // Anything that is not a byte array ends up as null here and raises the same error as a null
    // argument. An unloaded source is reported before that.
    auto* target = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(bytes));
    if (!target)
        mediaToplevel(core())->throwNullArgumentError("bytes");
    pondrak::serialization::checkStreamFault(mediaToplevel(core()), m_reader->readable().readBytes(target->store(), offset, length));
}

bool InputMediaStreamObject::readBoolean()
{
    return readValue<uint8_t>() != 0;
}

int32_t InputMediaStreamObject::readByte()
{
    // The sign is extended: the byte FF gives -1 here and 255 in readUnsignedByte.
    return readValue<int8_t>();
}

uint32_t InputMediaStreamObject::readUnsignedByte()
{
    return readValue<uint8_t>();
}

int32_t InputMediaStreamObject::readShort()
{
    return readValue<int16_t>();
}

uint32_t InputMediaStreamObject::readUnsignedShort()
{
    return readValue<uint16_t>();
}

int32_t InputMediaStreamObject::readInt()
{
    return readValue<int32_t>();
}

uint32_t InputMediaStreamObject::readUnsignedInt()
{
    return readValue<uint32_t>();
}

double InputMediaStreamObject::readFloat()
{
    return readValue<float>();
}

double InputMediaStreamObject::readDouble()
{
    return readValue<double>();
}

pondrak::String* InputMediaStreamObject::readMultiByte(uint32_t length, pondrak::String* charSet)
{
    checkOpen();
    return pondrak::serialization::readMultiByte(mediaToplevel(core()), m_reader->readable(), length, charSet);
}

pondrak::String* InputMediaStreamObject::readUTF()
{
    // The length prefix follows the stream's endian setting, so 00 05 means 5 bytes in big endian
    // but 1280 in little endian. It is unsigned, which limits the text to 65535 bytes.
    uint16_t length = readValue<uint16_t>();
    return readUTFBytes(length);
}

pondrak::String* InputMediaStreamObject::readUTFBytes(uint32_t length)
{
    checkOpen();
    const uint8_t* text = nullptr;
    uint32_t textLength = 0;
    pondrak::serialization::checkStreamFault(mediaToplevel(core()), m_reader->readable().readUTFBytes(length, text, textLength));
    // The string takes the length the store reported, which is kept apart from the length asked
    // for.
    return pondrak::String::createUTF8(core(), text, int32_t(textLength));
}

pondrak::Atom InputMediaStreamObject::readObject()
{
    checkOpen();
    pondrak::serialization::ByteStoreInput input(m_reader->readable());
    // The object encoding is passed with the call, so a change to the setting applies from the
    // next object read.
    return pondrak::serialization::readObject(mediaToplevel(core()), m_settings.objectEncoding, input);
}

} // namespace player
