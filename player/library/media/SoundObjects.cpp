// The native halves of Sound, SoundChannel, SoundTransform and SoundMixer over the process
// sound mixer.
#include "player/library/media/SoundObjects.h"

#include "api/display/EventSystem.h"
#include "media/sound/ID3Reader.h"
#include "media/sound/Mp3.h"
#include "media/sound/PcmImport.h"
#include "media/sound/SampleDataSource.h"
#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSound.h"
#include "player/globals/CTGlobals.h"
#include "player/library/input/InputEventFields.h"
#include "player/library/media/SoundURLStream.h"
#include "player/library/natives/PackageNatives.h"
#include "player/library/net/URLRequestObject.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/NativeClassFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>

namespace player {

using glimt::sound::CSoundChannel;
using glimt::sound::SoundDescriptor;
using glimt::sound::SoundMix;
using glimt::sound::SoundXform;

namespace {

constexpr int32_t kInvalidSound = 2068;
constexpr int32_t kIllegalOperation = 2037;
constexpr int32_t kStreamNotOpen = 2029;
constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kBadLength = 2084;
constexpr int32_t kBadFormat = 2005;
constexpr int32_t kTooLong = 3767;
constexpr int32_t kMemory = 1000;
constexpr int32_t kNegativeValue = 2027;
constexpr int32_t kDigestNotSupported = 2042;
// Bytes of data between two looks at the buffered length while a URL load buffers.
constexpr int32_t kBufferingCheckBytes = 2304;

template <typename Object> pondrak::ScriptObject* createObjectProc(pondrak::ClassClosure* cls)
{
    pondrak::Traits* traits = cls->instanceTraits();
    void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(Object));
    return new (memory) Object(traits, cls->prototypePtr());
}

template <typename Class, typename Object> pondrak::ClassClosure* createClassOf(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made = new (pondrak::ClassClosure::allocClassObject(cvtable, sizeof(Class)))
        Class(cvtable, createObjectProc<Object>);
    made->createVanillaPrototype();
    return made;
}

template <typename Object> PlayerAvmCore* coreOf(const Object* object)
{
    return static_cast<PlayerAvmCore*>(object->scriptCore());
}

// The toplevel errors are thrown through: the running code's, else the core's own (a native
// entered from the player rather than from script code).
template <typename Object> pondrak::Toplevel* toplevelOf(const Object* object)
{
    pondrak::Toplevel* running = api::display::toplevelOfRunningCode(object->scriptCore());
    return running ? running : coreOf(object)->toplevel();
}

template <typename Object> pondrak::String* latin1(const Object* object, const char* text)
{
    return object->scriptCore()->internStringLatin1(text);
}

// The process mixer, made on first use; null when the host gives none.
template <typename Object> SoundMix* mixerOf(const Object* object)
{
    return coreOf(object)->corePlayer().sound().mixer();
}

// The byte array an Object argument holds: null for null, TypeError 1034 for anything else.
template <typename Object> pondrak::ByteArrayObject* byteArrayOf(const Object* from, pondrak::Atom value)
{
    if (pondrak::isNullOrUndefined(value))
        return nullptr;
    auto* bytes = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(value));
    if (!bytes)
        toplevelOf(from)->throwTypeError(1034);
    return bytes;
}

} // namespace

// SoundTransform.

pondrak::ClassClosure* SoundTransformClass::createClassClosure(pondrak::VTable* cvtable)
{
    return createClassOf<SoundTransformClass, SoundTransformObject>(cvtable);
}

SoundXform SoundTransformObject::toSoundXform() const
{
    auto percent = [](double value) {
        double scaled = value * 100;
        if (!std::isfinite(scaled))
            return 0;
        return int32_t(std::clamp(scaled, -2147483648.0, 2147483647.0));
    };
    return { percent(m_volume), percent(m_leftToLeft), percent(m_rightToLeft), percent(m_leftToRight),
        percent(m_rightToRight) };
}

double SoundTransformObject::get_volume()
{
    return m_volume;
}

void SoundTransformObject::set_volume(double value)
{
    m_volume = value;
}

double SoundTransformObject::get_leftToLeft()
{
    return m_leftToLeft;
}

void SoundTransformObject::set_leftToLeft(double value)
{
    m_leftToLeft = value;
}

double SoundTransformObject::get_leftToRight()
{
    return m_leftToRight;
}

void SoundTransformObject::set_leftToRight(double value)
{
    m_leftToRight = value;
}

double SoundTransformObject::get_rightToRight()
{
    return m_rightToRight;
}

void SoundTransformObject::set_rightToRight(double value)
{
    m_rightToRight = value;
}

double SoundTransformObject::get_rightToLeft()
{
    return m_rightToLeft;
}

void SoundTransformObject::set_rightToLeft(double value)
{
    m_rightToLeft = value;
}

void SoundTransformObject::setFromSoundXform(const SoundXform& transform)
{
    m_volume = transform.volume / 100.0;
    m_leftToLeft = transform.leftToLeft / 100.0;
    m_rightToLeft = transform.rightToLeft / 100.0;
    m_leftToRight = transform.leftToRight / 100.0;
    m_rightToRight = transform.rightToRight / 100.0;
}

SoundTransformObject* SoundTransformObject::make(PlayerAvmCore& core, const SoundXform& transform)
{
    pondrak::ClassClosure* cls = core.events().apiClass(api::display::ApiClass::SoundTransform);
    if (!cls)
        return nullptr;
    pondrak::Atom argv[] = { pondrak::nullObjectAtom };
    auto* made = dynamic_cast<SoundTransformObject*>(api::display::objectOfAtom(cls->construct(0, argv)));
    if (made)
        made->setFromSoundXform(transform);
    return made;
}

namespace {

template <typename Object> SoundTransformObject* newSoundTransform(const Object* from, const SoundXform& transform)
{
    return SoundTransformObject::make(*coreOf(from), transform);
}

} // namespace

// Sound.

pondrak::ClassClosure* SoundClass::createClassClosure(pondrak::VTable* cvtable)
{
    return createClassOf<SoundClass, SoundObject>(cvtable);
}

SoundObject::SoundObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
    m_descriptor.formatFlags = 0;
    m_descriptor.sampleCount = 2147483647;
    m_descriptor.dataComplete = 1;
    m_descriptor.movableData = 1;
}

SoundObject::~SoundObject()
{
    if (m_stream)
        m_stream->detach();
    // Channels hold the Sound while they play: none reads the buffer any more.
    m_descriptor.samples = nullptr;
}

void SoundObject::dispatchSoundEvent(const char* type)
{
    dispatchLoadEvent(*coreOf(this), this, type);
}

bool SoundObject::hasStream() const
{
    return m_stream && m_stream->wasOpened();
}

SecurityContext* SoundObject::callerContext()
{
    return coreOf(this)->callerSecurityContext();
}

std::recursive_mutex* SoundObject::soundLock()
{
    return &coreOf(this)->corePlayer().globals().soundLock();
}

void SoundObject::replaceData(std::unique_ptr<uint8_t[]> buffer, uint32_t length, uint32_t flags, int32_t sampleCount)
{
    // The old buffer goes only once no channel can read it: the exchange happens under the
    // sound lock, the descriptor's pointer and length together.
    std::unique_ptr<uint8_t[]> old;
    {
        std::lock_guard<std::recursive_mutex> guard(*soundLock());
        old = std::move(m_buffer);
        m_buffer = std::move(buffer);
        m_length = m_capacity = length;
        m_dataOffset = 0;
        m_frameScanOffset = 0;
        m_countedSamples = 0;
        m_descriptor.formatFlags = flags;
        m_descriptor.samples = m_buffer.get();
        m_descriptor.dataLength = length;
        m_descriptor.sampleCount = sampleCount;
        m_descriptor.seekSamples = 0;
    }
}

bool SoundObject::appendData(const uint8_t* bytes, uint32_t length)
{
    if (length == 0)
        return true;
    // The new buffer is made before the lock is taken; 64-bit sizes, so that growth never wraps.
    uint64_t needed = uint64_t(m_length) + length;
    if (needed > 0x7FFFFFFFu)
        return false;
    uint64_t capacity = m_capacity ? m_capacity : 1024;
    while (capacity < needed)
        capacity *= 2;
    capacity = std::min<uint64_t>(capacity, 0x7FFFFFFFu);
    std::unique_ptr<uint8_t[]> grown;
    if (capacity != m_capacity || !m_buffer) {
        grown.reset(new (std::nothrow) uint8_t[capacity]);
        if (!grown)
            return false;
    }
    bool id3Due = false;
    {
        std::lock_guard<std::recursive_mutex> guard(*soundLock());
        if (grown) {
            if (m_buffer)
                std::memcpy(grown.get(), m_buffer.get(), m_length);
            m_buffer = std::move(grown);
            m_capacity = uint32_t(capacity);
            // A sound that played another buffer (a library symbol's) reads this one from now on.
            if (m_descriptor.formatFlags != 0 && m_fromSymbol) {
                m_descriptor.formatFlags = 0;
                m_fromSymbol = false;
            }
        }
        std::memcpy(m_buffer.get() + m_length, bytes, length);
        m_length += length;
        m_bytesUntilCheck -= int32_t(std::min<uint32_t>(length, 0x7FFFFFFFu));
        if (m_descriptor.formatFlags != 0) {
            m_descriptor.samples = m_buffer.get() + m_dataOffset;
            m_descriptor.dataLength = m_length - uint32_t(m_dataOffset);
        }
        updateBuffering();
        if (m_descriptor.formatFlags == 0) {
            id3Due = findFormat();
            // The block that fixed the format counts for buffering as well: a file that comes
            // whole in one block (a small local file, or blocks that waited together) would
            // otherwise stay buffering, with no later block to look again.
            if (m_descriptor.formatFlags != 0)
                updateBuffering();
        }
    }
    if (id3Due)
        dispatchSoundEvent("id3");
    return true;
}

void SoundObject::updateBuffering()
{
    if (m_descriptor.buffering) {
        // Below the threshold the counter stays spent: every later block looks again.
        if (m_bytesUntilCheck > 0 || get_length() < m_bufferThreshold)
            return;
        m_descriptor.buffering = 0;
    }
    m_bytesUntilCheck = kBufferingCheckBytes;
    m_bufferThreshold = get_length() + m_bufferTime;
}

// A leading ID3v2 tag is skipped once it is whole; until then nothing is scanned. The first MP3
// frame header fixes the format: the decoder delivers 44.1 kHz 16-bit stereo. True when an
// "id3" event is due: a whole tag of version 3 or 4 is in.
bool SoundObject::findFormat()
{
    uint32_t scanFrom = 0;
    bool id3Due = false;
    if (m_length >= 13) {
        glimt::sound::ID3Reader reader;
        int64_t tag = reader.open(m_buffer.get(), m_length);
        if (tag == 0)
            return false;
        if (tag > 0) {
            m_dataOffset = m_frameScanOffset = int32_t(tag);
            m_countedSamples = 0;
            scanFrom = uint32_t(tag);
            id3Due = reader.majorVersion() > 2;
        }
    }
    glimt::sound::Mp3FrameHeader header;
    for (uint32_t p = scanFrom; m_length >= 4 && p <= m_length - 4; ++p) {
        if (!glimt::sound::parseMp3FrameHeader(m_buffer.get() + p, &header))
            continue;
        m_mp3Rate = header.sampleRate;
        m_descriptor.formatFlags = 0x2F;
        m_descriptor.samples = m_buffer.get() + m_dataOffset;
        m_descriptor.dataLength = m_length - uint32_t(m_dataOffset);
        break;
    }
    return id3Due;
}

int32_t SoundObject::countMP3Samples()
{
    if (!m_buffer || m_fromSymbol)
        return 0;
    glimt::sound::Mp3FrameHeader header;
    while (m_length >= 4 && uint32_t(m_frameScanOffset) <= m_length - 4) {
        if (glimt::sound::parseMp3FrameHeader(m_buffer.get() + m_frameScanOffset, &header) && header.frameBytes() > 0) {
            m_countedSamples += header.samplesPerFrame;
            m_frameScanOffset += header.frameBytes();
        } else {
            ++m_frameScanOffset;
        }
    }
    if (m_mp3Rate == 44100 || m_mp3Rate == 0)
        return m_countedSamples;
    return int32_t(std::ceil(double(m_countedSamples) * 44100 / m_mp3Rate));
}

void SoundObject::_load(pondrak::ScriptObject* request, bool checkPolicyFile, double bufferTime)
{
    PlayerAvmCore* core = coreOf(this);
    if (hasStream() || m_buffer || m_fromSymbol || m_descriptor.formatFlags != 0 || m_generatedBytes)
        toplevelOf(this)->throwIllegalOperationError(kIllegalOperation);
    if (!m_creatorContext)
        m_creatorContext = core->movieOfRunningCode();
    m_contentContext = m_creatorContext;
    if (!m_contentSecurity)
        m_contentSecurity = callerContext();
    if (request) {
        m_bufferTime = m_bufferThreshold = bufferTime;
        loadURL(request, checkPolicyFile);
        return;
    }
    // A library sound: the symbol bound to this object's class.
    auto [movie, character] = core->symbolOfClass(PlayerAvmCore::symbolClassName(traits()));
    if (!character)
        return;
    if (character->type != movie::CharacterType::Sound) {
        pondrak::String* name = nullptr;
        {
            std::string text = PlayerAvmCore::symbolClassName(traits());
            name = latin1(this, text.c_str());
        }
        core->throwFormattedError(pondrak::BuiltinClassId::Error, 2136, { name });
    }
    const movie::SoundDescriptor& source = character->typeData.sound;
    // The Sound keeps its own copy of the symbol's data, so that it outlives the movie.
    uint32_t length = uint32_t(std::max(source.samplesLength, 0));
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[std::max<uint32_t>(length, 1)]);
    if (!copy)
        toplevelOf(this)->throwError(kMemory);
    if (length)
        std::memcpy(copy.get(), source.samples, length);
    replaceData(
        std::move(copy), length, source.formatFlags, int32_t(std::min<uint32_t>(source.sampleCount, INT32_MAX)));
    m_descriptor.seekSamples = source.seekSamples;
    m_descriptor.dataComplete = 1;
    m_fromSymbol = true;
    m_bytesLoaded = m_bytesTotal = length;
    m_contentContext = movie;
}

// The checks come first; the URLs are kept in the Sound's own fields, so that no text lives on
// this frame when a check throws.
void SoundObject::loadURL(pondrak::ScriptObject* request, bool checkPolicyFile)
{
    PlayerAvmCore* core = coreOf(this);
    auto* urlRequest = dynamic_cast<URLRequestObject*>(request);
    if (!urlRequest)
        toplevelOf(this)->throwNullArgumentError("stream");
    if (urlRequest->hasDigest())
        core->throwFormattedError(pondrak::BuiltinClassId::IOError, kDigestNotSupported, {});
    SecurityContext* caller = callerContext();
    if (!caller)
        return;
    urlRequest->readLoadingURL(m_requestedURL);
    m_requestedURL = core->resolveLoadURL(m_requestedURL, caller->url());
    int verdict = core->security().checkLoadURL(*caller, m_requestedURL, neturl::AccessKind::Media);
    if (verdict != kAccessAllowed)
        throwSecurityError(*core, verdict, "Sound.load", caller->url().c_str(), m_requestedURL.c_str());
    m_stream = std::make_shared<SoundURLStream>(*this, checkPolicyFile);
    m_stream->url = m_requestedURL;
    urlRequest->readFields(m_stream->request);
    m_loading = true;
    m_bytesUntilCheck = kBufferingCheckBytes;
    m_bytesLoaded = m_bytesTotal = 0;
    m_descriptor.dataComplete = 0;
    m_descriptor.buffering = 1;
    if (!m_stream->open(*core, *caller)) {
        m_stream.reset();
        m_descriptor.dataComplete = 1;
        m_descriptor.buffering = 0;
        m_loading = false;
        toplevelOf(this)->throwIOError(kStreamNotOpen);
    }
    m_url = m_requestedURL;
    m_hasURL = true;
    m_redirected = false;
    m_contentSecurity = &core->security().contextForURL(m_url);
}

bool SoundObject::endsInID3v1Tag() const
{
    return m_buffer && m_length >= 128 && std::memcmp(m_buffer.get() + m_length - 128, "TAG", 3) == 0;
}

void SoundObject::finishLoad()
{
    m_descriptor.dataComplete = 1;
    if (int32_t counted = countMP3Samples())
        m_descriptor.sampleCount = counted;
    if (endsInID3v1Tag())
        dispatchSoundEvent("id3");
    dispatchSoundEvent("complete");
}

void SoundObject::endLoadEarly()
{
    m_descriptor.dataComplete = 1;
    if (int32_t counted = countMP3Samples())
        m_descriptor.sampleCount = counted;
}

void SoundObject::addBytesLoaded(int64_t count)
{
    if (count < 1)
        return;
    m_bytesLoaded = uint32_t(std::min<int64_t>(int64_t(m_bytesLoaded) + count, UINT32_MAX));
    dispatchProgressEvent(*coreOf(this), this, m_bytesLoaded, m_bytesTotal);
}

void SoundObject::setBytesTotal(int64_t total)
{
    m_bytesTotal = uint32_t(std::clamp<int64_t>(total, 0, UINT32_MAX));
    dispatchProgressEvent(*coreOf(this), this, m_bytesLoaded, m_bytesTotal);
}

namespace {

// The origin of a URL as loads compare them: scheme, "://" and host (with a written port).
std::string originOf(const std::string& url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    size_t end = url.find_first_of("/?#", scheme + 3);
    std::string origin = url.substr(0, end);
    std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return origin;
}

bool startsWithIgnoringCase(const std::string& text, size_t from, const char* prefix)
{
    size_t length = std::strlen(prefix);
    return text.size() - from >= length && strncasecmp(text.c_str() + from, prefix, length) == 0;
}

} // namespace

// The requested query stays with the sound: the URL that answered takes it in place of its
// own. An archive URL ("mhtml:...!part") names its archive.
void SoundObject::setFinalURL(const std::string& finalURL)
{
    std::string url = finalURL;
    size_t query = m_requestedURL.find('?');
    if (query != std::string::npos) {
        url = url.substr(0, url.find('?'));
        url += m_requestedURL.substr(query);
    }
    size_t start = url.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && startsWithIgnoringCase(url, start, "mhtml:"))
        url = url.substr(start + 6, url.find('!', start + 6) - (start + 6));
    m_url = url;
    m_hasURL = true;
    m_contentSecurity = &coreOf(this)->security().contextForURL(m_url);
    m_redirected = originOf(m_url) != originOf(m_requestedURL);
}

void SoundObject::unlinkStream(const SoundURLStream* stream)
{
    if (m_stream.get() == stream)
        m_stream.reset();
}

void SoundObject::loadCompressedDataFromByteArray(pondrak::Atom byteArray, uint32_t bytesLength)
{
    pondrak::Toplevel* toplevel = toplevelOf(this);
    pondrak::ByteArrayObject* bytes = byteArrayOf(this, byteArray);
    if (!bytes)
        toplevel->throwNullArgumentError("byteArray");
    if (bytes->isShareable())
        toplevel->throwArgumentError(3735);
    uint32_t position = bytes->get_position();
    if (bytesLength == 0 || uint64_t(position) + bytesLength > bytes->get_length())
        toplevel->throwArgumentError(kBadLength);
    m_loading = false;
    m_bytesLoaded = m_bytesTotal = bytesLength;
    dispatchProgressEvent(*coreOf(this), this, m_bytesLoaded, m_bytesTotal);
    for (uint32_t done = 0; done < bytesLength;) {
        uint32_t block = std::min<uint32_t>(4096, bytesLength - done);
        // A listener of "id3" may have shortened the array meanwhile.
        if (uint64_t(position) + done + block > bytes->get_length()
            || !appendData(bytes->store().data() + position + done, block))
            toplevel->throwError(kMemory);
        done += block;
    }
    bytes->set_position(position + bytesLength);
    m_descriptor.dataComplete = 1;
    if (int32_t counted = countMP3Samples())
        m_descriptor.sampleCount = counted;
    if (endsInID3v1Tag())
        dispatchSoundEvent("id3");
}

void SoundObject::loadPCMFromByteArray(
    pondrak::Atom byteArray, uint32_t samples, pondrak::String* format, bool stereo, double sampleRate)
{
    pondrak::Toplevel* toplevel = toplevelOf(this);
    pondrak::ByteArrayObject* bytes = byteArrayOf(this, byteArray);
    if (!bytes)
        toplevel->throwNullArgumentError("byteArray");
    if (!format)
        toplevel->throwNullArgumentError("format");
    // The name's copy is gone before anything is thrown: a throw skips destructors.
    bool isFloat = false;
    bool isShort = false;
    {
        std::string formatName = PlayerAvmCore::utf8(format);
        isFloat = formatName == "float";
        isShort = formatName == "short";
    }
    if (!isFloat && !isShort)
        toplevel->throwArgumentError(kBadFormat);
    if (sampleRate <= 1 || sampleRate > 96000)
        toplevel->throwArgumentError(kBadLength);
    uint64_t outFrames = glimt::sound::pcmOutputFrames(samples, sampleRate);
    static bool s_newerLimit = false;
    int32_t version = coreOf(this)->corePlayer().contentVersion();
    if (version >= 21)
        s_newerLimit = true;
    uint64_t limit = s_newerLimit ? 317520000ull : 536870911ull;
    if (outFrames * 4 >= limit) {
        if (version >= 21)
            toplevel->throwArgumentError(kTooLong);
        return;
    }
    uint64_t needed = uint64_t(samples) * (stereo ? 2 : 1) * (isFloat ? 4 : 2);
    uint32_t position = bytes->get_position();
    if (samples == 0 || uint64_t(position) + needed > bytes->get_length())
        toplevel->throwArgumentError(kBadLength);
    m_bytesLoaded = m_bytesTotal = uint32_t(std::min<uint64_t>(needed, 0xFFFFFFFFu));

    // The memory first: its failure is thrown before anything with a destructor exists.
    uint8_t* memory = outFrames >= 1 ? new (std::nothrow) uint8_t[size_t(outFrames) * 4]() : nullptr;
    if (outFrames >= 1 && !memory) {
        // Nothing points at a released buffer: the Sound is left empty.
        replaceData(nullptr, 0, 0x0F, 0);
        toplevel->throwError(kMemory);
    }
    std::unique_ptr<uint8_t[]> out(memory);
    glimt::sound::PcmImportInput input;
    input.bytes = bytes->store().data() + position;
    input.length = size_t(needed);
    input.type = isFloat ? glimt::sound::PcmImportInput::SampleType::Float : glimt::sound::PcmImportInput::SampleType::Short;
    input.stereo = stereo;
    input.bigEndian = bytes->store().endian() == pondrak::bytes::Endian::Big;
    uint32_t read = glimt::sound::importPcm(input, samples, sampleRate, reinterpret_cast<int16_t*>(out.get()), outFrames);
    bytes->set_position(position + uint32_t(uint64_t(read) * (needed / samples)));
    replaceData(std::move(out), uint32_t(outFrames * 4), 0x0F, int32_t(outFrames));
    m_descriptor.dataComplete = 1;
    m_fromSymbol = false;
}

SoundChannelObject* SoundObject::play(double startTime, int32_t loops, SoundTransformObject* transform)
{
    PlayerAvmCore* core = coreOf(this);
    if (!m_buffer && (m_descriptor.formatFlags == 0 || isGenerated())) {
        // Without data a Sound plays what its "sampleData" listeners write.
        if (!core->events().hasListener(this, latin1(this, "sampleData")))
            toplevelOf(this)->throwArgumentError(kInvalidSound);
        if (!m_generatedBytes) {
            auto* bytes = static_cast<pondrak::ByteArrayObject*>(
                core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
            bytes->store().setEndian(pondrak::bytes::Endian::Big);
            m_generatedBytes = bytes;
            std::lock_guard<std::recursive_mutex> guard(*soundLock());
            m_descriptor.formatFlags = 0x10F;
            m_descriptor.buffering = 1;
            m_descriptor.samples = nullptr;
            m_descriptor.dataLength = 2147483647;
            m_descriptor.sampleCount = 2147483647;
            m_descriptor.dataComplete = 1;
            loops = 0;
        }
    }
    pondrak::ClassClosure* cls = core->events().apiClass(api::display::ApiClass::SoundChannel);
    if (!cls)
        return nullptr;
    pondrak::Atom argv[] = { pondrak::nullObjectAtom };
    auto* channel = dynamic_cast<SoundChannelObject*>(api::display::objectOfAtom(cls->construct(0, argv)));
    if (!channel || !channel->startChannel(*this, m_loading, loops, m_contentContext, startTime))
        return nullptr;
    if (transform)
        channel->set_soundTransform(transform);
    return channel;
}

double SoundObject::get_length()
{
    int32_t count = m_descriptor.sampleCount;
    if (count != 2147483647) {
        if (m_mp3Rate)
            return double(count) * 1000 / 44100;
        return double(int64_t(count) << glimt::sound::rateShiftOf(m_descriptor.formatFlags)) / 44.1;
    }
    if (m_descriptor.formatFlags == 0 || m_descriptor.dataComplete)
        return 0;
    return countMP3Samples() / 44.1;
}

bool SoundObject::get_isBuffering()
{
    return m_descriptor.buffering != 0;
}

uint32_t SoundObject::get_bytesLoaded()
{
    return m_bytesLoaded;
}

uint32_t SoundObject::get_bytesTotal()
{
    return m_bytesTotal;
}

pondrak::ScriptObject* SoundObject::get_id3()
{
    PlayerAvmCore* core = coreOf(this);
    pondrak::ClassClosure* cls = core->events().apiClass(api::display::ApiClass::ID3Info);
    if (!cls)
        return nullptr;
    pondrak::Atom argv[] = { pondrak::nullObjectAtom };
    pondrak::ScriptObject* info = api::display::objectOfAtom(cls->construct(0, argv));
    if (!info || !m_buffer || m_fromSymbol || m_descriptor.formatCode() != glimt::sound::kFormatMp3)
        return info;
    // A trailing ID3v1 tag: fixed-width fields, cut at their NUL and trailing spaces.
    if (m_descriptor.dataComplete && endsInID3v1Tag()) {
        const uint8_t* tag = m_buffer.get() + m_length - 128;
        auto field = [&](const char* name, int offset, int width) {
            std::string text(reinterpret_cast<const char*>(tag + offset), size_t(width));
            text.resize(std::strlen(text.c_str()));
            while (!text.empty()
                && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
                text.pop_back();
            pondrak::String* value = core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.c_str()));
            info->setAtomProperty(latin1(this, name)->toAtom(), value->toAtom());
        };
        bool v11 = tag[125] == 0;
        field("songName", 3, 30);
        field("artist", 33, 30);
        field("album", 63, 30);
        field("year", 93, 4);
        field("comment", 97, v11 ? 28 : 30);
        if (v11) {
            std::string track = std::to_string(tag[126]);
            info->setAtomProperty(latin1(this, "track")->toAtom(), latin1(this, track.c_str())->toAtom());
        }
        std::string genre = std::to_string(tag[127]);
        info->setAtomProperty(latin1(this, "genre")->toAtom(), latin1(this, genre.c_str())->toAtom());
    }
    // A leading ID3v2 tag wholly in the buffer: its text frames, over the ID3v1 values.
    glimt::sound::ID3Reader reader;
    if (reader.open(m_buffer.get(), m_length) <= 0 || reader.majorVersion() <= 2)
        return info;
    static const char* const named[][2] = { { "TALB", "album" }, { "TCON", "genre" }, { "TPE1", "artist" },
        { "TIT2", "songName" }, { "TYER", "year" }, { "TRCK", "track" }, { "COMM", "comment" } };
    pondrak::ScriptObject* comments = nullptr;
    uint32_t commentCount = 0;
    while (reader.nextTextFrame()) {
        if (!reader.hasText())
            continue;
        pondrak::Atom value = core->newStringUTF8(reinterpret_cast<const uint8_t*>(reader.text().c_str()))->toAtom();
        for (const auto& pair : named) {
            if (std::strcmp(reader.frameId(), pair[0]) == 0)
                info->setAtomProperty(latin1(this, pair[1])->toAtom(), value);
        }
        if (std::strcmp(reader.frameId(), "COMM") != 0) {
            info->setAtomProperty(latin1(this, reader.frameId())->toAtom(), value);
            continue;
        }
        if (!comments)
            comments = toplevelOf(this)->builtinClass(pondrak::BuiltinClassId::Array)->constructObject();
        comments->setUintProperty(commentCount++, value);
    }
    if (comments)
        info->setAtomProperty(latin1(this, "COMM")->toAtom(), comments->toAtom());
    return info;
}

// The data that came stays; the load ends where it is.
void SoundObject::close()
{
    if (!hasStream())
        toplevelOf(this)->throwIOError(kStreamNotOpen);
    std::shared_ptr<SoundURLStream> stream = std::move(m_stream);
    stream->detach();
    endLoadEarly();
}

// A script that may not read the sound learns only its server.
pondrak::String* SoundObject::get_url()
{
    if (!m_hasURL)
        return nullptr;
    if (!get_isURLInaccessible())
        return coreOf(this)->newStringUTF8(reinterpret_cast<const uint8_t*>(m_url.c_str()), int32_t(m_url.size()));
    std::string root = isNetworkURL(m_url) ? originOf(m_url) + "/" : std::string();
    return coreOf(this)->newStringUTF8(reinterpret_cast<const uint8_t*>(root.c_str()), int32_t(root.size()));
}

bool SoundObject::get_isURLInaccessible()
{
    SecurityContext* caller = callerContext();
    if (!caller || !m_contentSecurity)
        return true;
    if (caller == m_contentSecurity
        || coreOf(this)->security().checkContentAccess(*caller, *m_contentSecurity) == kAccessAllowed)
        return false;
    return m_redirected;
}

double SoundObject::extract(pondrak::Atom targetArray, double length, double startPosition)
{
    pondrak::ByteArrayObject* target = byteArrayOf(this, targetArray);
    if (!target || m_descriptor.dataLength == 0 || !(length > 0))
        return 0;
    uint32_t flags = m_descriptor.formatFlags;
    uint32_t code = glimt::sound::formatCodeOf(flags);
    if (flags >= 192 * 16 || !(code <= 8 || code == 10 || code == 11))
        return 0;
    uint64_t start = startPosition < 0 ? uint64_t(m_extractPosition)
                                       : (std::isnan(startPosition) ? 0 : uint64_t(std::min(startPosition, 1.8e19)));
    uint64_t count = uint64_t(std::min(length, 2147483647.0));
    bool fresh = false;
    if (!m_extractDecoder) {
        m_extractDecoder = coreOf(this)->corePlayer().sound().createAudioDecoder(code << 4);
        if (!m_extractDecoder)
            return 0;
        fresh = true;
    }
    if (fresh || start != uint64_t(m_extractPosition)) {
        m_extractDecoder->start(&m_descriptor, true, false);
        // The decoder starts at the data: the encoder's latency is not skipped here.
        int32_t skip = start >= 0x80000000ull ? 0 : int32_t(start);
        if (skip > 0)
            m_extractDecoder->decode(nullptr, skip);
        m_extractPosition = skip;
    }
    int shift = glimt::sound::rateShiftOf(flags);
    uint64_t wanted = count >> shift;
    uint64_t done = 0;
    int16_t buffer[4096];
    uint8_t* raw = reinterpret_cast<uint8_t*>(buffer);
    bool sixteen = glimt::sound::is16Bit(flags);
    bool stereo = glimt::sound::isStereo(flags);
    while (done < wanted) {
        int32_t piece = int32_t(std::min<uint64_t>(2048, wanted - done));
        int32_t got = m_extractDecoder->decode(buffer, piece);
        if (got <= 0)
            break;
        m_extractPosition += got;
        for (int32_t i = 0; i < got; ++i) {
            int32_t left;
            int32_t right;
            if (sixteen) {
                left = stereo ? buffer[2 * i] : buffer[i];
                right = stereo ? buffer[2 * i + 1] : buffer[i];
            } else {
                left = (stereo ? raw[2 * i] : raw[i]) * 256 - 32768;
                right = (stereo ? raw[2 * i + 1] : raw[i]) * 256 - 32768;
            }
            for (int r = 0; r < (1 << shift); ++r) {
                target->writeFloat(left / 32768.0);
                target->writeFloat(right / 32768.0);
            }
        }
        done += uint64_t(got);
    }
    return double(done << shift);
}

// SoundChannel.

pondrak::ClassClosure* SoundChannelClass::createClassClosure(pondrak::VTable* cvtable)
{
    return createClassOf<SoundChannelClass, SoundChannelObject>(cvtable);
}

SoundChannelObject::SoundChannelObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

SoundChannelObject::~SoundChannelObject()
{
    detachChannel(false);
}

bool SoundChannelObject::startChannel(
    SoundObject& sound, bool deferred, int32_t loops, const void* dataContext, double startTime)
{
    PlayerAvmCore* core = coreOf(this);
    SoundMix* mix = mixerOf(this);
    m_sound = &sound;
    if (!mix) {
        m_sound = nullptr;
        return false;
    }
    PlayerSound& player = core->corePlayer().sound();
    auto* channel = new CSoundChannel(&player, sound.creatorContext());
    channel->setContentContext(dataContext);
    channel->setDescriptor(&sound.descriptor());
    channel->setScript(this);
    channel->setDeferred(deferred);
    channel->setLoops(loops);
    double inPoint = startTime * 44.1;
    channel->setInPoint(std::isnan(inPoint) ? 0 : int32_t(std::clamp(inPoint, -2147483648.0, 2147483647.0)));
    if (!(m_transform == SoundXform {}))
        channel->setTransform(m_transform);
    m_channel = channel;
    // The object lives while its channel may still report to it.
    m_playing = std::make_unique<grumel::GCRootedMember<SoundChannelObject>>(grumel::collectorOf(this));
    *m_playing = this;
    if (mix->startChannel(*channel, core->corePlayer().contentVersion()))
        return true;
    detachChannel(false);
    m_sound = nullptr;
    return false;
}

void SoundChannelObject::detachChannel(bool locked)
{
    CSoundChannel* channel = m_channel;
    m_channel = nullptr;
    if (m_generated) {
        m_generated->setEnded();
        m_generated = nullptr;
    }
    if (channel) {
        SoundMix* mix = channel->mixer();
        if (locked && mix) {
            std::lock_guard<std::recursive_mutex> guard(mix->lock());
            channel->requestStop();
            channel->setScript(nullptr);
        } else {
            channel->requestStop();
            channel->setScript(nullptr);
        }
        if (mix)
            mix->purgeStopped();
        channel->release();
    }
    m_playing.reset();
}

void SoundChannelObject::soundCompleted()
{
    // The finished channel keeps its last position and peaks; the object no longer needs to
    // keep itself alive once the event is out.
    PlayerAvmCore* core = coreOf(this);
    if (m_channel)
        m_position = (m_channel->playedSamples() + m_channel->inPoint()) / 44.1;
    std::unique_ptr<grumel::GCRootedMember<SoundChannelObject>> playing = std::move(m_playing);
    core->runNative([this, core] {
        core->events().dispatchSimpleEvent(this, core->internStringLatin1("soundComplete"), false, false);
    });
}

std::unique_ptr<glimt::sound::SoundDecoder> SoundChannelObject::createGeneratedSource()
{
    auto source = std::make_unique<glimt::sound::SampleDataSource>();
    m_generated = source.get();
    return source;
}

bool SoundChannelObject::generatedSourceEnded() const
{
    return !m_generated || m_generated->ended();
}

void SoundChannelObject::pumpSampleData()
{
    SoundObject* sound = m_sound;
    if (!m_channel || !sound || !sound->isGenerated())
        return;
    // A listener that throws ends this round of events; the error is reported as uncaught.
    PlayerAvmCore* core = coreOf(this);
    core->runNative([this, core] { pumpGenerated(*core); });
}

void SoundChannelObject::pumpGenerated(PlayerAvmCore& core)
{
    using glimt::sound::SampleDataSource;
    SoundMix* mix = m_channel ? m_channel->mixer() : mixerOf(this);
    int32_t mixerFrames = mix ? mix->samplesPerBuffer44() * mix->bufferCount() : 0;
    pondrak::String* type = core.internStringLatin1("sampleData");
    while (m_generated && !m_generated->ended()
        && m_generated->available() < m_generated->capacity() - m_generated->largestEvent()) {
        SoundObject* sound = m_sound;
        pondrak::ByteArrayObject* bytes = sound ? sound->generatedBytes() : nullptr;
        pondrak::ClassClosure* cls
            = sound ? core.events().apiClassFor(api::display::ApiClass::SampleDataEvent, sound) : nullptr;
        if (!bytes || !cls)
            return;
        bytes->set_position(0);
        pondrak::Atom argv[] = { pondrak::nullObjectAtom, type->toAtom(), pondrak::falseAtom, pondrak::falseAtom,
            core.doubleToAtom(double(m_generated->position())), bytes->toAtom() };
        core.events().dispatchEvent(sound, api::display::objectOfAtom(cls->construct(5, argv)));
        // A listener may have stopped the channel or let go of the Sound.
        if (!m_generated || m_sound != sound)
            return;
        uint32_t written = bytes->get_position();
        if (written % 8 != 0 || bytes->get_length() > SampleDataSource::kMaxEventBytes) {
            m_generated->setEnded();
            toplevelOf(this)->throwRangeError(kInvalidParameter);
        }
        if (written == 0) {
            m_generated->setEnded();
            return;
        }
        int32_t frames = int32_t(written / 8);
        m_generated->appendSamples(
            bytes->store().data(), frames, bytes->store().endian() == pondrak::bytes::Endian::Big, mixerFrames);
        sound->descriptor().buffering = 0;
        if (frames < SampleDataSource::kFramesToContinue) {
            m_generated->setEnded();
            return;
        }
    }
}

void SoundChannelObject::setTransform(const SoundXform& transform)
{
    m_transform = transform;
    if (m_channel) {
        std::recursive_mutex* lock = m_channel->mixer() ? &m_channel->mixer()->lock() : nullptr;
        if (lock) {
            std::lock_guard<std::recursive_mutex> guard(*lock);
            m_channel->setTransform(transform);
        } else {
            m_channel->setTransform(transform);
        }
    }
}

double SoundChannelObject::get_position()
{
    if (m_channel)
        m_position = (m_channel->playedSamples() + m_channel->inPoint()) / 44.1;
    return m_position;
}

SoundTransformObject* SoundChannelObject::get_soundTransform()
{
    return newSoundTransform(this, m_transform);
}

void SoundChannelObject::set_soundTransform(SoundTransformObject* transform)
{
    if (!transform)
        toplevelOf(this)->throwNullArgumentError("soundChannel");
    setTransform(transform->toSoundXform());
}

void SoundChannelObject::stop()
{
    detachChannel(true);
    m_sound = nullptr;
}

double SoundChannelObject::get_leftPeak()
{
    if (!m_channel)
        return 0;
    m_channel->startMetering();
    return m_channel->leftPeak() / 65536.0;
}

double SoundChannelObject::get_rightPeak()
{
    if (!m_channel)
        return 0;
    m_channel->startMetering();
    return m_channel->rightPeak() / 65536.0;
}

// SoundMixer.

pondrak::ClassClosure* SoundMixerClass::createClassClosure(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made
        = new (pondrak::ClassClosure::allocClassObject(cvtable, sizeof(SoundMixerClass))) SoundMixerClass(cvtable);
    made->createVanillaPrototype();
    return made;
}

void SoundMixerClass::stopAll()
{
    PlayerAvmCore* core = coreOf(this);
    PlayerSound& player = core->corePlayer().sound();
    SoundMix* mix = core->corePlayer().globals().existingSoundMix();
    if (!mix)
        return;
    // The caller's sounds: every channel of this player whose sound its code may reach.
    mix->stopPlayerSounds(&player);
}

void soundSpectrum(const int16_t* left, const int16_t* right, bool fftMode, int32_t stretchFactor, float* out)
{
    auto indexOf = [stretchFactor](int l) {
        if (stretchFactor == 0)
            return 2 * l;
        if (stretchFactor == 1)
            return l;
        return l / (stretchFactor - 1);
    };
    const int16_t* channels[2] = { left, right };
    for (int c = 0; c < 2; ++c) {
        if (!fftMode) {
            for (int l = 0; l < 256; ++l) {
                int index = indexOf(l);
                out[c * 256 + l] = index < 512 ? channels[c][index] / 32768.0f : 0.0f;
            }
            continue;
        }
        // A 2048-point transform of the 512 samples padded with zeros: bit reversal, then the
        // butterflies with twiddles advanced by the recurrence, data in single precision.
        std::vector<float> data(4096, 0.0f);
        for (int n = 0; n < 512; ++n)
            data[size_t(2 * n)] = channels[c][n] / 32768.0f;
        const int points = 2048;
        for (int i = 0, j = 0; i < points; ++i) {
            if (j > i) {
                std::swap(data[size_t(2 * i)], data[size_t(2 * j)]);
                std::swap(data[size_t(2 * i + 1)], data[size_t(2 * j + 1)]);
            }
            int bit = points >> 1;
            while (bit >= 1 && (j & bit)) {
                j &= ~bit;
                bit >>= 1;
            }
            j |= bit;
        }
        for (int span = 2; span <= points; span <<= 1) {
            double theta = -2 * M_PI / span;
            double wpr = -2 * std::sin(theta / 2) * std::sin(theta / 2);
            double wpi = std::sin(theta);
            double wr = 1;
            double wi = 0;
            int half = span / 2;
            for (int m = 0; m < half; ++m) {
                for (int i = m; i < points; i += span) {
                    int j = i + half;
                    float tr = float(wr * data[size_t(2 * j)] - wi * data[size_t(2 * j + 1)]);
                    float ti = float(wr * data[size_t(2 * j + 1)] + wi * data[size_t(2 * j)]);
                    data[size_t(2 * j)] = data[size_t(2 * i)] - tr;
                    data[size_t(2 * j + 1)] = data[size_t(2 * i + 1)] - ti;
                    data[size_t(2 * i)] += tr;
                    data[size_t(2 * i + 1)] += ti;
                }
                double previous = wr;
                wr += wr * wpr - wi * wpi;
                wi += wi * wpr + previous * wpi;
            }
        }
        for (int l = 0; l < 256; ++l) {
            int index = indexOf(l);
            float real = index < points ? std::fabs(data[size_t(2 * index)]) : 0.0f;
            out[c * 256 + l] = real > 0 ? std::max(0.0f, float(std::log(real)) / 4) : 0.0f;
        }
    }
}

void SoundMixerClass::computeSpectrum(pondrak::Atom output, bool fftMode, int32_t stretchFactor)
{
    pondrak::Toplevel* toplevel = toplevelOf(this);
    pondrak::ByteArrayObject* outputArray = byteArrayOf(this, output);
    if (!outputArray)
        toplevel->throwNullArgumentError("sound");
    if (stretchFactor < 0)
        toplevel->throwRangeError(kNegativeValue, latin1(this, "stretchFactor"));
    SoundMix* mix = mixerOf(this);
    if (!mix)
        return;
    outputArray->set_length(2048);
    outputArray->set_position(0);
    int16_t left[512];
    int16_t right[512];
    mix->readCapture(left, right);
    float values[512];
    soundSpectrum(left, right, fftMode, stretchFactor, values);
    for (float value : values)
        outputArray->writeFloat(value);
    outputArray->set_position(0);
}

int32_t SoundMixerClass::get_bufferTime()
{
    return coreOf(this)->corePlayer().sound().streamBufferTime();
}

void SoundMixerClass::set_bufferTime(int32_t bufferTime)
{
    if (bufferTime < 0)
        toplevelOf(this)->throwRangeError(kNegativeValue, latin1(this, "bufferTime"));
    coreOf(this)->corePlayer().sound().setStreamBufferTime(bufferTime);
}

SoundTransformObject* SoundMixerClass::get_soundTransform()
{
    return newSoundTransform(this, coreOf(this)->corePlayer().sound().globalTransform());
}

void SoundMixerClass::set_soundTransform(SoundTransformObject* transform)
{
    if (!transform)
        toplevelOf(this)->throwNullArgumentError("sndTransform");
    coreOf(this)->corePlayer().sound().setGlobalTransform(transform->toSoundXform());
}

bool SoundMixerClass::areSoundsInaccessible()
{
    return false;
}

pondrak::String* SoundMixerClass::get_audioPlaybackMode()
{
    SoundMix* mix = mixerOf(this);
    int mode = mix ? mix->getAudioPlaybackMode() : 0;
    static const char* const names[] = { "media", "voice", "ambient" };
    return mode >= 0 && mode <= 2 ? latin1(this, names[mode]) : nullptr;
}

void SoundMixerClass::set_audioPlaybackMode(pondrak::String* mode)
{
    if (!mode)
        toplevelOf(this)->throwNullArgumentError("audioPlaybackMode");
    int value = -1;
    {
        std::string name = PlayerAvmCore::utf8(mode);
        if (name == "ambient" && coreOf(this)->corePlayer().apiLevel() > 22)
            value = 2;
        else if (name == "media")
            value = 0;
        else if (name == "voice")
            value = 1;
    }
    if (value < 0)
        toplevelOf(this)->throwArgumentError(kInvalidParameter);
    if (SoundMix* mix = mixerOf(this))
        mix->setAudioPlaybackMode(value);
}

bool SoundMixerClass::get_useSpeakerphoneForVoice()
{
    SoundMix* mix = mixerOf(this);
    return mix && mix->getSpeakerOverride() != 0;
}

void SoundMixerClass::set_useSpeakerphoneForVoice(bool on)
{
    if (SoundMix* mix = mixerOf(this))
        mix->setSpeakerOverride(on ? 1 : 0);
}

namespace {

// A new script SoundTransform holding the transform.
pondrak::Atom newSoundTransform(PlayerAvmCore* core, const SoundXform& value)
{
    pondrak::ClassClosure* cls = core->events().apiClass(api::display::ApiClass::SoundTransform);
    if (!cls)
        return pondrak::nullObjectAtom;
    pondrak::Atom argv[] = { pondrak::nullObjectAtom };
    pondrak::Atom made = cls->construct(0, argv);
    if (auto* transform = dynamic_cast<SoundTransformObject*>(api::display::objectOfAtom(made)))
        transform->setFromSoundXform(value);
    return made;
}

// The transform a setter was given: TypeError 2007 naming the parameter for null, the
// coercion's error for an object of another class.
SoundXform soundXformArgument(pondrak::Atom value, const char* parameter, pondrak::MethodEnv* env)
{
    pondrak::Toplevel* toplevel = env->toplevel();
    auto* core = static_cast<PlayerAvmCore*>(toplevel->core());
    if (pondrak::isNullOrUndefined(value))
        toplevel->throwNullArgumentError(parameter);
    auto* transform = dynamic_cast<SoundTransformObject*>(api::display::objectOfAtom(value));
    if (!transform) {
        pondrak::ClassClosure* cls = core->events().apiClass(api::display::ApiClass::SoundTransform);
        if (cls)
            toplevel->coerce(value, cls->instanceTraits());
        toplevel->throwNullArgumentError(parameter);
    }
    return transform->toSoundXform();
}

PlayerAvmCore* playerCoreOf(pondrak::MethodEnv* env)
{
    return static_cast<PlayerAvmCore*>(env->toplevel()->core());
}

} // namespace

pondrak::Atom buttonSoundTransform(pondrak::MethodEnv* env)
{
    PlayerAvmCore* core = playerCoreOf(env);
    return newSoundTransform(core, core->corePlayer().sound().buttonTransform());
}

void setButtonSoundTransform(pondrak::Atom value, pondrak::MethodEnv* env)
{
    SoundXform transform = soundXformArgument(value, "sndTransform", env);
    playerCoreOf(env)->corePlayer().sound().setButtonTransform(transform);
}

pondrak::Atom timelineSoundTransform(movie::ScriptThread* timeline, pondrak::MethodEnv* env)
{
    SoundXform value;
    if (const movie::SoundStreamState* state = timeline ? timeline->soundStream() : nullptr)
        value = { state->transform[0], state->transform[1], state->transform[2], state->transform[3],
            state->transform[4] };
    return newSoundTransform(playerCoreOf(env), value);
}

void setTimelineSoundTransform(movie::ScriptThread* timeline, pondrak::Atom value, pondrak::MethodEnv* env)
{
    SoundXform transform = soundXformArgument(value, "soundTransform", env);
    if (!timeline)
        return;
    timeline->getSoundStream().transform = { transform.volume, transform.leftToLeft, transform.rightToLeft,
        transform.leftToRight, transform.rightToRight };
    // Sounds already playing in the timeline or inside it take the new transform at once.
    playerCoreOf(env)->corePlayer().sound().refreshTimelineTransforms();
}

} // namespace player
