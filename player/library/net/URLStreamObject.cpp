// The native half of URLStream: a load through the host's streams, its permission step and
// redirects under the URL layer's rules, its events, and the readers over the bytes it brought.
#include "player/library/net/URLStreamObject.h"

#include "api/display/EventSystem.h"
#include "foundation/files/CTFileManager.h"
#include "foundation/files/GlimtFileString.h"
#include "net/url/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/globals/CTGlobals.h"
#include "player/library/filesystem/FileObjects.h"
#include "player/library/natives/PackageNatives.h"
#include "player/library/net/ReceivedBytes.h"
#include "player/library/net/URLRequestObject.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/ScriptLoaders.h"
#include "player/script/ScriptURLLoad.h"
#include "player/script/URLPermissions.h"
#include "player/security/SecurityContext.h"
#include "player/services/LibraryCache.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include "gc/GCRootedMember.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <strings.h>

namespace player {

using pondrak::bytes::ByteFault;
using pondrak::bytes::ByteStore;

namespace {

constexpr int32_t kStreamError = 2032;

PlayerAvmCore* coreOf(const URLStreamObject* object)
{
    return static_cast<PlayerAvmCore*>(object->scriptCore());
}

uint32_t clampedLength(int64_t length)
{
    return length <= 0 ? 0 : uint32_t(std::min<int64_t>(length, UINT32_MAX));
}

// The library file the player's cache holds for the digest (checked against it), looked up
// for the network URL the request names; nothing without a cache folder or a stored file.
std::optional<std::string> cachedLibraryOfDigest(PlayerAvmCore& core, const std::array<uint8_t, 32>& digest, const std::string& url)
{
    CorePlayerServices* services = core.corePlayer().services();
    foundation::GlimtFileString folder;
    if (!services || !threadFileManager().getCachesDirectory(folder) || !folder.getUTF8() || !*folder.getUTF8())
        return std::nullopt;
    std::optional<std::filesystem::path> library = services->libraryCache(folder.getUTF8()).lookup(digest, url);
    if (!library)
        return std::nullopt;
    return library->string();
}

// Whether the whole file can be read (a cached library is read through and let go: nothing of
// it reaches the stream's reader).
bool readsWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char block[65536];
    while (in.read(block, sizeof block))
        ;
    return in.eof() && !in.bad();
}

} // namespace

// One load of a URLStream: the sink of the host's stream, which turns what the stream tells
// into the object's events. It keeps the object alive (a rooted, counted reference) until the
// load ends or the object lets go of it; after that nothing it hears reaches the object. A
// callback holds the load itself for its own duration, since a listener may drop it.
class URLStreamLoad final : public ScriptURLLoad {
public:
    explicit URLStreamLoad(URLStreamObject& owner)
        : scriptRequest(grumel::collectorOf(&owner))
        , m_owner(grumel::collectorOf(&owner))
    {
    }

    // The script's request: its redirectedURL names the URL that answered, once "httpStatus"
    // told it.
    grumel::GCRootedMember<URLRequestObject> scriptRequest;

    // Opens the host's stream, started at the player's next URL step; false when the host
    // opens none.
    bool open(URLStreamObject& owner, PlayerAvmCore& core, SecurityContext& caller, bool reportsResponse)
    {
        m_owner = &owner;
        m_reportsResponse = reportsResponse;
        // Redirects are decided here, where the security checks run.
        return ScriptURLLoad::open(core, caller, true);
    }
    // A request with a digest: what it loads goes to no reader, and a library the player's
    // cache holds for the digest is read from there instead of the network.
    void setDigestLoad(std::optional<std::string> cachedLibrary)
    {
        m_digestLoad = true;
        m_cachedLibrary = std::move(cachedLibrary);
    }
    // The object lets go: no event reaches it any more and the platform load stops.
    void detach()
    {
        cancel();
        m_owner = nullptr;
    }

    // URLReadSink
    bool mayOpen() override;
    void streamOpened(int64_t expectedLength) override;
    void responseStatus(int status, const std::string& responseURL) override
    {
        URLResponse response;
        response.status = status;
        response.url = responseURL;
        responseReceived(response);
    }
    void responseReceived(const URLResponse& response) override;
    void redirectRequested(int status, const std::string& newURL) override;
    void dataReceived(const uint8_t* bytes, size_t length) override;
    void streamCompleted() override;
    void streamFailed(int status) override;

private:
    URLStreamObject* owner() const { return m_owner.get(); }
    // Sends an event to the object while the load is still its own; false when the load was
    // let go of (before or during the event).
    template <typename Send> bool send(Send&& event)
    {
        URLStreamObject* target = owner();
        if (!target || !target->isCurrent(this))
            return false;
        event(*m_core, target);
        return owner() && owner()->isCurrent(this);
    }
    bool sendStatus(const char* type = "httpStatus");
    // The load is over: the object keeps its reader, the load lets the object go.
    void finish() { m_owner = nullptr; }
    void refuse(const URLPermissionAsk& ask);
    // A redirect to another server whose permission is pending: the load goes on, what it
    // brings held from the script until the answer.
    void hold();
    void releaseHold();
    void refuseHeld(const URLPermissionAsk& ask);
    void sendProgress()
    {
        send([](PlayerAvmCore& core, URLStreamObject* object) {
            dispatchProgressEvent(core, object, object->bytesLoaded(), object->bytesTotal());
        });
    }

    // The cached library is read instead of opening the host's stream; the load ends at once.
    void readCachedLibrary();

    bool m_reportsResponse { false };
    bool m_digestLoad { false };
    std::optional<std::string> m_cachedLibrary;
    bool m_holding { false };
    bool m_completedWhileHeld { false };
    URLResponse m_response;
    grumel::GCRootedMember<URLStreamObject> m_owner;
};

// The caller's code must be allowed to read the target's data (its server's policy files decide
// what the sandbox rules leave open), and to send it the script's header lines.
bool URLStreamLoad::mayOpen()
{
    auto self = shared_from_this();
    if (!owner())
        return false;
    if (m_cachedLibrary) {
        readCachedLibrary();
        return false;
    }
    URLPermissionAsk ask;
    ask.target = url;
    ask.wantsData = true;
    ask.headerNames = headerNamesOf(request.headerText);
    ask.upload = isMultipartUpload(request.method, request.contentType, request.body);
    return openWhenAllowed(ask, &URLStreamLoad::refuse);
}

// A refused permission: "httpStatus", then "securityError" naming the caller and the target; the
// load is over.
void URLStreamLoad::refuse(const URLPermissionAsk& ask)
{
    auto self = shared_from_this();
    cancel();
    if (!sendStatus())
        return;
    std::string requester = m_caller->url();
    // A load that sends header lines is refused for them; otherwise for its data (or upload).
    URLPermissionAsk reported = ask;
    reported.wantsData = ask.headerNames.empty();
    int32_t error = refusedPermissionError(reported);
    send([&](PlayerAvmCore& core, URLStreamObject* target) {
        dispatchSecurityErrorEvent(core, target, error, { requester, ask.target });
    });
    finish();
}

// The library stands for the network load: "httpStatus" and "complete" when the file reads
// through, "ioError" 2032 naming the URL when it does not. The host's stream never opens.
void URLStreamLoad::readCachedLibrary()
{
    std::string library = *m_cachedLibrary;
    m_cachedLibrary.reset();
    cancel();
    if (readsWhole(library))
        streamCompleted();
    else
        streamFailed(0);
}

void URLStreamLoad::streamOpened(int64_t expectedLength)
{
    auto self = shared_from_this();
    if (!send([](PlayerAvmCore& core, URLStreamObject* target) { dispatchLoadEvent(core, target, "open"); }))
        return;
    URLStreamObject* target = owner();
    target->setBytesTotal(clampedLength(expectedLength));
    if (target->bytesLoaded() == 0 || m_holding)
        return;
    sendProgress();
}

void URLStreamLoad::responseReceived(const URLResponse& response)
{
    auto self = shared_from_this();
    m_response = response;
    if (m_reportsResponse)
        sendStatus("httpResponseStatus");
}

bool URLStreamLoad::sendStatus(const char* type)
{
    if (scriptRequest && std::strcmp(type, "httpStatus") == 0 && !m_response.url.empty())
        scriptRequest->setRedirectedURL(m_response.url);
    HTTPStatusFields fields { m_response.status, m_response.redirected, m_response.url, m_response.headerText, type };
    return send([&](PlayerAvmCore& core, URLStreamObject* target) { dispatchHTTPStatusEvent(core, target, fields); });
}

// A redirect goes where the caller's code may load (a blocked port is refused as the load
// check refuses it: the port connected to counts); one to another server needs the permission
// to read its data (and to send the header lines) again. A redirect away from the network fails
// the load.
void URLStreamLoad::redirectRequested(int status, const std::string& newURL)
{
    auto self = shared_from_this();
    if (!owner())
        return;
    if (!isNetworkURL(newURL)) {
        streamFailed(status);
        return;
    }
    int verdict = m_core->security().checkLoadURL(*m_caller, newURL, neturl::AccessKind::Data);
    if (verdict != kAccessAllowed) {
        cancel();
        std::string message;
        int32_t error = securityErrorMessage(verdict, "URLStream.load", m_caller->url(), newURL, "all", &message);
        m_response.status = status;
        if (sendStatus())
            send([&](PlayerAvmCore& core, URLStreamObject* target) { dispatchSecurityErrorText(core, target, error, message); });
        finish();
        return;
    }
    if (isSameNetworkDomain(url, newURL)) {
        resumeRedirect(true);
        return;
    }
    URLPermissionAsk ask;
    ask.target = newURL;
    ask.wantsData = true;
    ask.headerNames = headerNamesOf(request.headerText);
    // A request that sends header lines or a body waits for the answer before it goes to the
    // other server; a plain one goes on at once, as a browser's would, and only its data waits.
    if (!ask.headerNames.empty() || !request.body.empty()) {
        URLPermissionAnswer answer = askPermission<URLStreamLoad>(ask, [ask](URLStreamLoad& load, bool allowed) {
            if (!load.owner())
                return;
            if (allowed)
                load.resumeRedirect(true);
            else
                load.refuse(ask);
        });
        if (answer == URLPermissionAnswer::Allowed)
            resumeRedirect(true);
        else if (answer == URLPermissionAnswer::Refused)
            refuse(ask);
        return;
    }
    URLPermissionAnswer answer = askPermission<URLStreamLoad>(ask, [ask](URLStreamLoad& load, bool allowed) {
        if (!load.owner())
            return;
        if (allowed)
            load.releaseHold();
        else
            load.refuseHeld(ask);
    });
    if (answer == URLPermissionAnswer::Refused) {
        refuse(ask);
        return;
    }
    if (answer == URLPermissionAnswer::Pending)
        hold();
    resumeRedirect(true);
}

void URLStreamLoad::hold()
{
    m_holding = true;
    owner()->setHeld(true);
}

// Granted: the held bytes become readable, with the progress they made, and a load that ended
// meanwhile ends now.
void URLStreamLoad::releaseHold()
{
    auto self = shared_from_this();
    if (!m_holding)
        return;
    m_holding = false;
    owner()->setHeld(false);
    if (owner()->bytesLoaded() > 0)
        sendProgress();
    if (!m_completedWhileHeld || !owner())
        return;
    if (sendStatus())
        send([](PlayerAvmCore& core, URLStreamObject* object) { dispatchLoadEvent(core, object, "complete"); });
    finish();
}

// Refused: the held bytes are dropped unread and the load ends in its security error.
void URLStreamLoad::refuseHeld(const URLPermissionAsk& ask)
{
    m_holding = false;
    owner()->dropHeldData();
    refuse(ask);
}

void URLStreamLoad::dataReceived(const uint8_t* bytes, size_t length)
{
    auto self = shared_from_this();
    URLStreamObject* target = owner();
    if (!target || !target->isCurrent(this) || length == 0)
        return;
    if (!target->receive(bytes, length)) {
        // More than the reader can hold: the load fails as a broken one.
        cancel();
        streamFailed(m_response.status);
        return;
    }
    if (!m_holding)
        sendProgress();
}

void URLStreamLoad::streamCompleted()
{
    auto self = shared_from_this();
    forgetOperation();
    URLStreamObject* target = owner();
    if (!target || !target->isCurrent(this))
        return;
    target->setLoaded();
    if (m_digestLoad)
        target->discardReceived();
    // A held load ends once its permission is answered.
    if (m_holding) {
        m_completedWhileHeld = true;
        return;
    }
    if (sendStatus())
        send([](PlayerAvmCore& core, URLStreamObject* object) { dispatchLoadEvent(core, object, "complete"); });
    finish();
}

void URLStreamLoad::streamFailed(int)
{
    auto self = shared_from_this();
    forgetOperation();
    if (sendStatus()) {
        std::string failed = url;
        send([&](PlayerAvmCore& core, URLStreamObject* target) { dispatchIOErrorEvent(core, target, kStreamError, failed); });
    }
    finish();
}

// --- The script object

pondrak::ClassClosure* URLStreamClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<URLStreamClass, URLStreamObject>(cvtable);
}

URLStreamObject::URLStreamObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

URLStreamObject::~URLStreamObject()
{
    closeSilently();
}

pondrak::Toplevel* URLStreamObject::toplevel() const
{
    pondrak::Toplevel* running = api::display::toplevelOfRunningCode(scriptCore());
    return running ? running : coreOf(this)->toplevel();
}

void URLStreamObject::closeSilently()
{
    if (std::shared_ptr<URLStreamLoad> load = std::move(m_load))
        load->detach();
    m_reader.reset();
    m_readerShare.follow(nullptr);
    m_held = false;
}

void URLStreamObject::emptyReader()
{
    if (!m_reader)
        return;
    m_reader->setLength(0);
    m_reader->setPosition(0);
    m_readerShare.follow(m_reader.get());
}

void URLStreamObject::dropHeldData()
{
    m_held = false;
    emptyReader();
}

void URLStreamObject::releaseReadBytes()
{
    if (m_reader && !m_held && m_reader->position() == m_reader->length())
        emptyReader();
}

// Checks come first, then the running load goes; the URL and what the request sends are read
// into the new load's record, so that no text lives on this frame when a check throws.
void URLStreamObject::load(pondrak::ScriptObject* request)
{
    closeSilently();
    PlayerAvmCore* core = coreOf(this);
    auto* urlRequest = dynamic_cast<URLRequestObject*>(request);
    if (!urlRequest)
        toplevel()->throwNullArgumentError("request");
    SecurityContext* caller = core->callerSecurityContext();
    if (!caller)
        core->throwFormattedError(pondrak::BuiltinClassId::SecurityError, kNoSecurityContextError, {});
    m_load = std::make_shared<URLStreamLoad>(*this);
    URLStreamLoad& made = *m_load;
    urlRequest->readLoadingURL(made.url);
    made.url = core->resolveLoadURL(made.url, caller->url());
    int verdict = core->security().checkLoadURL(*caller, made.url, neturl::AccessKind::Data);
    if (verdict != kAccessAllowed)
        throwSecurityError(*core, verdict, "URLStream.load", caller->url().c_str(), made.url.c_str());
    urlRequest->readFields(made.request);
    if (const std::optional<std::array<uint8_t, 32>>& digest = urlRequest->digest())
        made.setDigestLoad(cachedLibraryOfDigest(*core, *digest, made.url));
    findLogin(*core, made.url, made.request.options);
    made.scriptRequest = urlRequest;
    m_bytesLoaded = 0;
    m_bytesTotal = 0;
    m_loaded = false;
    m_reader = std::make_unique<ByteStore>();
    bool reportsResponse = core->events().willTrigger(this, core->internStringLatin1("httpResponseStatus"));
    if (!made.open(*this, *core, *caller, reportsResponse)) {
        closeSilently();
        core->throwFormattedError(pondrak::BuiltinClassId::IOError, kNoStreamOpenedError, {});
    }
}

void URLStreamObject::close()
{
    if (!m_reader || m_readDepth > 0)
        coreOf(this)->throwFormattedError(pondrak::BuiltinClassId::IOError, kNoStreamOpenedError, {});
    closeSilently();
}

bool URLStreamObject::receive(const uint8_t* bytes, size_t length)
{
    if (!m_reader || length > ByteStore::kCapacityLimit)
        return false;
    ByteFault fault = appendReceivedBytes(*m_reader, bytes, uint32_t(length));
    m_readerShare.follow(m_reader.get());
    if (fault != ByteFault::None)
        return false;
    m_bytesLoaded = uint32_t(std::min<uint64_t>(uint64_t(m_bytesLoaded) + length, UINT32_MAX));
    return true;
}

ByteStore& URLStreamObject::reader()
{
    if (!m_reader)
        coreOf(this)->throwFormattedError(pondrak::BuiltinClassId::IOError, kNoStreamOpenedError, {});
    // Held bytes are not there yet for the reader.
    if (m_held)
        pondrak::serialization::checkStreamFault(toplevel(), ByteFault::EndOfFile);
    m_reader->setEndian(m_endian);
    return *m_reader;
}

// The stream has no position or length of its own, and a load cannot be paused: these answer
// as a stream that reads each byte once.
void URLStreamObject::stop()
{
}

double URLStreamObject::get_position()
{
    return 0;
}

void URLStreamObject::set_position(double)
{
}

double URLStreamObject::get_length()
{
    return 0;
}

bool URLStreamObject::get_diskCacheEnabled()
{
    return false;
}

bool URLStreamObject::get_connected()
{
    return m_reader != nullptr;
}

uint32_t URLStreamObject::get_objectEncoding()
{
    return m_objectEncoding;
}

uint32_t URLStreamObject::get_bytesAvailable()
{
    if (m_reader && m_held)
        return 0;
    return reader().available();
}

void URLStreamObject::set_objectEncoding(uint32_t version)
{
    pondrak::serialization::checkObjectEncoding(toplevel(), version);
    m_objectEncoding = version;
}

pondrak::String* URLStreamObject::get_endian()
{
    return pondrak::serialization::nameOfEndian(scriptCore(), m_endian);
}

void URLStreamObject::set_endian(pondrak::String* type)
{
    m_endian = pondrak::serialization::endianNamed(toplevel(), type);
}

template <typename T> T URLStreamObject::readValue()
{
    T value {};
    pondrak::serialization::checkStreamFault(toplevel(), reader().readValue(value));
    return value;
}

void URLStreamObject::readBytes(pondrak::Atom bytes, uint32_t offset, uint32_t length)
{
    // All that is available of held bytes is nothing.
    if (m_reader && m_held && length == 0) {
        if (!api::display::objectOfAtom(bytes))
            toplevel()->throwNullArgumentError("bytes");
        return;
    }
    ByteStore& store = reader();
    auto* target = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(bytes));
    if (!target)
        toplevel()->throwNullArgumentError("bytes");
    pondrak::serialization::checkStreamFault(toplevel(), store.readBytes(target->store(), offset, length));
}

bool URLStreamObject::readBoolean()
{
    return readValue<uint8_t>() != 0;
}

int32_t URLStreamObject::readByte()
{
    return readValue<int8_t>();
}

uint32_t URLStreamObject::readUnsignedByte()
{
    return readValue<uint8_t>();
}

int32_t URLStreamObject::readShort()
{
    return readValue<int16_t>();
}

uint32_t URLStreamObject::readUnsignedShort()
{
    return readValue<uint16_t>();
}

int32_t URLStreamObject::readInt()
{
    return readValue<int32_t>();
}

uint32_t URLStreamObject::readUnsignedInt()
{
    return readValue<uint32_t>();
}

double URLStreamObject::readFloat()
{
    return readValue<float>();
}

double URLStreamObject::readDouble()
{
    return readValue<double>();
}

// The bytes in the named character set, converted by the player's code pages.
pondrak::String* URLStreamObject::readMultiByte(uint32_t length, pondrak::String* charSet)
{
    // The argument is checked before the stream is (a closed one raises its own error).
    if (!charSet)
        toplevel()->throwNullArgumentError("charSet");
    return pondrak::serialization::readMultiByte(toplevel(), reader(), length, charSet);
}

pondrak::String* URLStreamObject::readUTF()
{
    uint16_t length = readValue<uint16_t>();
    return readUTFBytes(length);
}

pondrak::String* URLStreamObject::readUTFBytes(uint32_t length)
{
    const uint8_t* text = nullptr;
    uint32_t textLength = 0;
    pondrak::serialization::checkStreamFault(toplevel(), reader().readUTFBytes(length, text, textLength));
    return pondrak::String::createUTF8(scriptCore(), text, int32_t(textLength));
}

// close is refused while the read runs (a class's readExternal may call it); the depth goes
// down however the read ends, a script error included.
pondrak::Atom URLStreamObject::readObject()
{
    ByteStore& store = reader();
    pondrak::AvmCore* core = scriptCore();
    pondrak::serialization::ByteStoreInput input(store);
    ++m_readDepth;
    pondrak::ExceptionFrame frame;
    frame.beginTry(core, pondrak::ExceptionFrame::Transparent);
    if (setjmp(frame.jumpBuffer) == 0) {
        pondrak::Atom value = pondrak::serialization::readObject(toplevel(), m_objectEncoding, input);
        frame.endTry();
        --m_readDepth;
        return value;
    }
    frame.beginCatch();
    --m_readDepth;
    core->throwException(core->pendingException());
}

} // namespace player
