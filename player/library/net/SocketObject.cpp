// The native half of Socket: the connect checks, the permission step under the socket policy
// rules, the link to the player's TCP connection and its events, and the typed readers and
// writers over what arrived and what is to be sent.
#include "player/library/net/SocketObject.h"

#include "api/display/EventSystem.h"
#include "foundation/net/SocketConnection.h"
#include "net/connections/TlsSocketConnection.h"
#include "net/url/security/SandboxChecks.h"
#include "player/core/CorePlayer.h"
#include "player/library/app/AppSupport.h"
#include "player/library/net/ReceivedBytes.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/URLPermissions.h"
#include "player/security/PolicyFileLoads.h"
#include "player/security/SecurityContext.h"
#include "vm/core/Exception.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "vm/library/Serialization/ObjectSerializer.h"

#include "gc/GCRootedMember.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace player {

using pondrak::bytes::ByteFault;
using pondrak::bytes::ByteStore;

namespace {

PlayerAvmCore* playerCoreOf(const SocketObject* object)
{
    return static_cast<PlayerAvmCore*>(object->scriptCore());
}

pondrak::String* socketText(pondrak::AvmCore* core, const std::string& text)
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

} // namespace

// One connect of a Socket: the player's TCP connection (over TLS for a secure socket), whose
// callbacks (on the main thread, from the network pump) become the owner's events. It keeps the
// owner alive until the owner lets go of it; the registry of asynchronous operations deletes it
// once it is cancelled.
class SocketLink final : public netconn::TlsSocketConnection {
public:
    SocketLink(::CorePlayer* player, SocketObject& owner, netconn::SocketSecurity security)
        : netconn::TlsSocketConnection(player, security)
        , m_owner(grumel::collectorOf(&owner))
    {
        m_owner = &owner;
    }
    SocketLink(::CorePlayer* player, SocketObject& owner, int descriptor)
        : netconn::TlsSocketConnection(player, descriptor)
        , m_owner(grumel::collectorOf(&owner))
    {
        m_owner = &owner;
    }

    // The registry deletes a live connection when its player shuts down: the owner forgets it.
    ~SocketLink() override
    {
        if (SocketObject* owner = m_owner.get())
            owner->forgetLink(this);
    }
    // The owner lets go: nothing the connection hears reaches it any more.
    void detach() { m_owner = nullptr; }
    // A refused permission, or a connection made after the owner gave up waiting.
    bool failure { false };
    // Where the peer's address came from: 1 the numeric host, 2 remembered by the host's policy
    // realm, 3 learnt by the policy connection or the connect by name; and the address.
    int32_t addressSource { 0 };
    neturl::IPAddress address;
    // Set once the script gave up waiting for the connection.
    bool timedOut { false };

protected:
    void onConnectResult(int result) override
    {
        if (SocketObject* owner = m_owner.get())
            result == 0 ? owner->linkConnected() : owner->linkConnectFailed();
    }
    void onClosed() override
    {
        if (SocketObject* owner = m_owner.get())
            owner->linkClosed();
    }
    void onProgress(uint32_t pending, uint32_t sent) override
    {
        if (SocketObject* owner = m_owner.get())
            owner->linkOutputProgress(pending, sent);
    }
    void onDataArrived(int error, const uint8_t* bytes, uint32_t length) override
    {
        SocketObject* owner = m_owner.get();
        if (!owner)
            return;
        if (error)
            owner->linkFailed();
        else
            owner->linkData(bytes, length);
    }

private:
    grumel::GCRootedMember<SocketObject> m_owner;
};

pondrak::ClassClosure* SocketClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<SocketClass, SocketObject>(cvtable);
}

SocketObject::SocketObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

SocketObject::~SocketObject()
{
    closeLink();
}

pondrak::Toplevel* SocketObject::toplevel() const
{
    pondrak::Toplevel* running = api::display::toplevelOfRunningCode(scriptCore());
    return running ? running : playerCoreOf(this)->toplevel();
}

void SocketObject::forgetLink(SocketLink* link)
{
    if (m_link == link)
        m_link = nullptr;
}

void SocketObject::closeLink()
{
    silencePermission(m_permission);
    SocketLink* link = m_link;
    if (!link)
        return;
    m_link = nullptr;
    m_failed = link->failure;
    link->detach();
    // Closed quietly: the socket is closed and the operation cancelled, no event follows.
    link->setState(foundation::ConnectionStream::Closed, true);
    if (!link->isCancelled())
        link->cancel();
}

// The checks of a connect come first (the networking mode, the port, the sandbox), then any
// connection in progress goes and a new one starts.
void SocketObject::internalConnect(pondrak::String* hostText, int32_t port)
{
    PlayerAvmCore* core = playerCoreOf(this);
    SecurityContext* caller = core->callerSecurityContext();
    if (!caller)
        core->throwFormattedError(pondrak::BuiltinClassId::SecurityError, kNoSecurityContextError, {});
    m_requester = caller;
    closeLink();
    if (neturl::isNetworkingDisabled(*caller)) {
        core->throwFormattedError(pondrak::BuiltinClassId::SecurityError, kNetworkingDisabledError,
            { socketText(core, caller->url()), core->internStringLatin1("Socket.connect"),
                core->internStringLatin1("none") });
    }
    if (uint32_t(port) > 65535)
        core->throwFormattedError(pondrak::BuiltinClassId::SecurityError, kInvalidSocketPortError, {});
    std::string target;
    if (hostText) {
        m_host = PlayerAvmCore::utf8(hostText);
        target = m_host;
    }
    if (target.empty())
        target = neturl::getDomainOfURL(caller->url(), true);
    if (caller->sandboxType() == SandboxType::LocalWithFile)
        core->throwFormattedError(pondrak::BuiltinClassId::SecurityError, kLocalFileSocketsError, {});
    startConnection(target, port);
}

void SocketObject::startConnection(const std::string& target, int32_t port, const neturl::IPAddress& failedAddress)
{
    closeLink();
    m_failed = false;
    PlayerAvmCore* core = playerCoreOf(this);
    m_link = new SocketLink(core->corePlayer().asyncHandle(), *this,
        wantsTls() ? netconn::SocketSecurity::Tls : netconn::SocketSecurity::Plain);
    connectStarted();
    m_input = std::make_unique<ByteStore>();
    m_inputShare.follow(m_input.get());
    m_target = target;
    m_port = port;
    m_failedAddress = failedAddress;
    SocketPermissionAsk ask;
    ask.host = target;
    ask.port = port;
    ask.tls = wantsTls();
    ask.lookUpAgain = failedAddress.isResolved();
    // A numeric host is asked for in its one canonical text.
    neturl::IPAddress numeric;
    if (neturl::parseNumericHost(target, numeric))
        ask.host = numeric.toString();
    if (!isSocketHostAllowed(*core, target)) {
        std::string requester = m_requester->url();
        closeLink();
        m_failed = false;
        // Reported at once: the time-out has nothing left to report.
        stopTimeoutTimer();
        dispatchSecurityErrorEvent(*core, this, kCannotLoadDataError, { requester, socketPermissionURL(ask) });
        return;
    }
    SocketLink* link = m_link;
    requestSocketPermission(*core, m_requester, m_permission, ask,
        [this, link](bool allowed, const neturl::URLPermissionRequest& request) {
            if (m_link != link || link->isCancelled())
                return;
            if (allowed)
                connectLink(request);
            else if (m_failedAddress.isResolved())
                linkFailed(); // the retry of a failed connect found no permission
            else
                linkRefused();
        });
}

void SocketObject::connectLink(const neturl::URLPermissionRequest& request)
{
    SocketLink* link = m_link;
    link->address = request.address;
    link->addressSource = connectPermittedSocket(*link, request, m_target, m_port, m_failedAddress);
    if (!link->addressSource)
        linkFailed();
}

void SocketObject::adoptAccepted(int descriptor)
{
    closeLink();
    m_failed = false;
    m_input = std::make_unique<ByteStore>();
    m_inputShare.follow(m_input.get());
    m_link = new SocketLink(playerCoreOf(this)->corePlayer().asyncHandle(), *this, descriptor);
}

// --- What the link tells

void SocketObject::linkConnected()
{
    if (m_link)
        linkSecured(m_link->connectionResult());
    // A connection made after the script gave up waiting is closed without an event.
    if (m_link && m_link->timedOut) {
        m_link->failure = true;
        closeLink();
        return;
    }
    stopTimeoutTimer();
    dispatchLoadEvent(*playerCoreOf(this), this, "connect");
}

void SocketObject::linkConnectFailed()
{
    SocketLink* link = m_link;
    if (!link || link->addressSource != 2 || link->timedOut) {
        linkFailed();
        return;
    }
    // The host's remembered address may be stale: the policy step looks the host up again, and
    // the socket goes where the new policy connection went (once: a retry never takes the
    // remembered address, so its source is not 2).
    neturl::IPAddress failed = link->address;
    startConnection(m_target, m_port, failed);
}

void SocketObject::linkData(const uint8_t* bytes, uint32_t count)
{
    if (!m_input || count == 0)
        return;
    ByteFault fault = appendReceivedBytes(*m_input, bytes, count);
    m_inputShare.follow(m_input.get());
    if (fault != ByteFault::None) {
        // More than the reader can hold: the connection fails.
        linkFailed();
        return;
    }
    dispatchNewLoadEvent(*playerCoreOf(this), this, api::display::ApiClass::ProgressEvent, "socketData", [&](pondrak::Atom* arguments) {
        arguments[0] = scriptCore()->doubleToAtom(count);
        arguments[1] = scriptCore()->doubleToAtom(0);
        return 2;
    });
}

// Content after version 12 hears how much of what it wrote still waits: bytesPending, and
// bytesTotal the bytes written so far, sent or not.
void SocketObject::linkOutputProgress(uint32_t pending, uint32_t sent)
{
    PlayerAvmCore& core = *playerCoreOf(this);
    constexpr int32_t kFirstOutputProgressVersion = 13;
    if (core.corePlayer().contentVersion() < kFirstOutputProgressVersion)
        return;
    dispatchNewLoadEvent(core, this, api::display::ApiClass::OutputProgressEvent, "outputProgress", [&](pondrak::Atom* arguments) {
        arguments[0] = core.doubleToAtom(pending);
        arguments[1] = core.doubleToAtom(double(pending) + double(sent));
        return 2;
    });
}

void SocketObject::linkClosed()
{
    SocketLink* link = m_link;
    dispatchLoadEvent(*playerCoreOf(this), this, "close");
    if (m_link == link)
        closeLink();
}

void SocketObject::linkFailed()
{
    SocketLink* link = m_link;
    if (link && link->state() != foundation::ConnectionStream::Connected)
        linkSecured(link->connectionResult());
    stopTimeoutTimer();
    dispatchIOErrorEvent(*playerCoreOf(this), this, kSocketFailureError, m_host);
    if (m_link == link)
        closeLink();
}

// A refused permission: the connection never starts. Nothing is dispatched now: the attempt's
// time-out finds the failure and reports the security error.
void SocketObject::linkRefused()
{
    if (m_link)
        m_link->failure = true;
}


// --- Natives

SocketLink& SocketObject::link()
{
    if (!m_link)
        playerCoreOf(this)->throwFormattedError(pondrak::BuiltinClassId::IOError, kInvalidSocketError, {});
    return *m_link;
}

ByteStore& SocketObject::input()
{
    link();
    m_input->setEndian(m_endian);
    return *m_input;
}

void SocketObject::internalClose()
{
    if (!m_link || m_readDepth > 0)
        playerCoreOf(this)->throwFormattedError(pondrak::BuiltinClassId::IOError, kInvalidSocketError, {});
    closeLink();
}

uint32_t SocketObject::get_timeout()
{
    return m_timeout;
}

void SocketObject::set_timeout(uint32_t value)
{
    constexpr uint32_t kMinimumTimeout = 250;
    m_timeout = std::max(value, kMinimumTimeout);
}

void SocketObject::stopTimeoutTimer()
{
    pondrak::Atom timer = pondrak::privateField(this, "_timeoutTimer");
    if (!pondrak::isNullOrUndefined(timer))
        playerCoreOf(this)->events().stopTimer(pondrak::atomToScriptObject(timer));
}

bool SocketObject::wasCalledByAppContent() const
{
    if (!m_requester || m_requester->sandboxType() != SandboxType::Application)
        return false;
    return playerCoreOf(const_cast<SocketObject*>(this))->corePlayer().contentVersion() > 7;
}

void SocketObject::prepareTimeout(pondrak::String* host, int32_t port)
{
    m_timeoutMessage = PlayerAvmCore::utf8(internalGetSecurityErrorMessage(host, port));
}

// The attempt neither connected nor failed in time: application content hears an I/O error
// (the link goes); other content a security error, unless the connection was made after all.
void SocketObject::timedOut()
{
    stopTimeoutTimer();
    if (wasCalledByAppContent()) {
        linkFailed();
        return;
    }
    if (didFailureOccur() || !get_connected())
        dispatchSecurityErrorText(*playerCoreOf(this), this, 0, m_timeoutMessage);
}

bool SocketObject::didFailureOccur()
{
    if (!m_link)
        return m_failed;
    m_link->timedOut = true;
    return m_link->failure;
}

pondrak::String* SocketObject::internalGetSecurityErrorMessage(pondrak::String* host, int32_t port)
{
    PlayerAvmCore* core = playerCoreOf(this);
    SecurityContext* caller = m_requester ? m_requester : core->callerSecurityContext();
    std::string requester = caller ? caller->url() : std::string();
    std::string target = (host ? PlayerAvmCore::utf8(host) : std::string()) + ":" + std::to_string(port);
    return core->formatErrorMessage(kCannotLoadDataError, { socketText(core, requester), socketText(core, target) });
}

bool SocketObject::get_connected()
{
    return m_link && m_link->state() == foundation::ConnectionStream::Connected;
}

void SocketObject::flush()
{
    SocketLink& connection = link();
    if (connection.state() == foundation::ConnectionStream::Connected)
        connection.flush();
}

uint32_t SocketObject::get_bytesAvailable()
{
    return input().available();
}

uint32_t SocketObject::get_bytesPending()
{
    SocketLink& connection = link();
    return connection.isCancelled() ? 0 : connection.output().available();
}

uint32_t SocketObject::get_objectEncoding()
{
    return m_objectEncoding;
}

void SocketObject::set_objectEncoding(uint32_t version)
{
    pondrak::serialization::checkObjectEncoding(toplevel(), version);
    m_objectEncoding = version;
}

pondrak::String* SocketObject::get_endian()
{
    return pondrak::serialization::nameOfEndian(scriptCore(), m_endian);
}

void SocketObject::set_endian(pondrak::String* type)
{
    m_endian = pondrak::serialization::endianNamed(toplevel(), type);
}

// The addresses are for application content only.
void SocketObject::checkApplicationContent()
{
    SandboxType type = m_requester ? m_requester->sandboxType() : SandboxType::Remote;
    if (type != SandboxType::Application && type != SandboxType::Runtime)
        playerCoreOf(this)->throwFormattedError(pondrak::BuiltinClassId::SecurityError, kApplicationSandboxOnlyError, {});
}

pondrak::String* SocketObject::get_localAddress()
{
    checkApplicationContent();
    foundation::GlimtString text;
    unsigned port = 0;
    if (!m_link || !m_link->localAddressString(text, port))
        return nullptr;
    return socketText(scriptCore(), text.text());
}

int32_t SocketObject::get_localPort()
{
    checkApplicationContent();
    return m_link ? m_link->localPort() : 0;
}

pondrak::String* SocketObject::get_remoteAddress()
{
    checkApplicationContent();
    foundation::GlimtString text;
    unsigned port = 0;
    if (!m_link || !m_link->remoteAddressString(text, port))
        return nullptr;
    return socketText(scriptCore(), text.text());
}

int32_t SocketObject::get_remotePort()
{
    checkApplicationContent();
    return m_link ? m_link->remotePort() : 0;
}

// --- Readers

template <typename T> T SocketObject::readValue()
{
    T value {};
    pondrak::serialization::checkStreamFault(toplevel(), input().readValue(value));
    return value;
}

void SocketObject::readBytes(pondrak::Atom bytes, uint32_t offset, uint32_t length)
{
    ByteStore& store = input();
    auto* target = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(bytes));
    if (!target)
        toplevel()->throwNullArgumentError("bytes");
    pondrak::serialization::checkStreamFault(toplevel(), store.readBytes(target->store(), offset, length));
}

bool SocketObject::readBoolean()
{
    return readValue<uint8_t>() != 0;
}

int32_t SocketObject::readByte()
{
    return readValue<int8_t>();
}

uint32_t SocketObject::readUnsignedByte()
{
    return readValue<uint8_t>();
}

int32_t SocketObject::readShort()
{
    return readValue<int16_t>();
}

uint32_t SocketObject::readUnsignedShort()
{
    return readValue<uint16_t>();
}

int32_t SocketObject::readInt()
{
    return readValue<int32_t>();
}

uint32_t SocketObject::readUnsignedInt()
{
    return readValue<uint32_t>();
}

double SocketObject::readFloat()
{
    return readValue<float>();
}

double SocketObject::readDouble()
{
    return readValue<double>();
}

pondrak::String* SocketObject::readMultiByte(uint32_t length, pondrak::String* charSet)
{
    // The argument is checked before the stream is (a closed one raises its own error).
    if (!charSet)
        toplevel()->throwNullArgumentError("charSet");
    return pondrak::serialization::readMultiByte(toplevel(), input(), length, charSet);
}

pondrak::String* SocketObject::readUTF()
{
    // The length and the text are taken together or not at all.
    ByteStore& store = input();
    uint32_t start = store.position();
    uint16_t length = readValue<uint16_t>();
    if (store.available() < length) {
        store.setPosition(start);
        pondrak::serialization::checkStreamFault(toplevel(), ByteFault::EndOfFile);
    }
    return readUTFBytes(length);
}

pondrak::String* SocketObject::readUTFBytes(uint32_t length)
{
    const uint8_t* text = nullptr;
    uint32_t textLength = 0;
    pondrak::serialization::checkStreamFault(toplevel(), input().readUTFBytes(length, text, textLength));
    return pondrak::String::createUTF8(scriptCore(), text, int32_t(textLength));
}

// close is refused while an object is read or written (a class's readExternal may call it);
// the depth goes down however the call ends, a script error included.
template <typename Work> static auto withReadDepth(pondrak::AvmCore* core, int32_t& depth, Work work)
{
    ++depth;
    pondrak::ExceptionFrame frame;
    frame.beginTry(core, pondrak::ExceptionFrame::Transparent);
    if (setjmp(frame.jumpBuffer) == 0) {
        auto value = work();
        frame.endTry();
        --depth;
        return value;
    }
    frame.beginCatch();
    --depth;
    core->throwException(core->pendingException());
}

pondrak::Atom SocketObject::readObject()
{
    ByteStore& store = input();
    pondrak::serialization::ByteStoreInput source(store);
    return withReadDepth(scriptCore(), m_readDepth,
        [&] { return pondrak::serialization::readObject(toplevel(), m_objectEncoding, source); });
}

// --- Writers: bytes go to the connection's queue, dropped while it is closed; flush sends them.

void SocketObject::writeRaw(const void* bytes, uint32_t count)
{
    SocketLink& connection = link();
    if (connection.state() != foundation::ConnectionStream::Closed && count)
        connection.writeBytes(bytes, count);
}

template <typename T> void SocketObject::writeValue(T value)
{
    link();
    pondrak::serialization::toByteOrder(value, m_endian);
    writeRaw(&value, sizeof(T));
}

void SocketObject::writeBoolean(bool value)
{
    writeValue<uint8_t>(value ? 1 : 0);
}

void SocketObject::writeByte(int32_t value)
{
    writeValue<uint8_t>(uint8_t(value));
}

void SocketObject::writeShort(int32_t value)
{
    writeValue<uint16_t>(uint16_t(value));
}

void SocketObject::writeInt(int32_t value)
{
    writeValue<uint32_t>(uint32_t(value));
}

void SocketObject::writeUnsignedInt(uint32_t value)
{
    writeValue<uint32_t>(value);
}

void SocketObject::writeFloat(double value)
{
    writeValue<float>(float(value));
}

void SocketObject::writeDouble(double value)
{
    writeValue<double>(value);
}

void SocketObject::writeBytes(pondrak::Atom bytes, uint32_t offset, uint32_t length)
{
    link();
    auto* source = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(bytes));
    if (!source)
        toplevel()->throwNullArgumentError("bytes");
    ByteStore encoded;
    pondrak::serialization::checkStreamFault(toplevel(), encoded.writeBytes(source->store(), offset, length));
    writeRaw(encoded.data(), encoded.length());
}

void SocketObject::writeUTF(pondrak::String* value)
{
    if (!value)
        toplevel()->throwNullArgumentError("value");
    link();
    ByteStore encoded;
    encoded.setEndian(m_endian);
    pondrak::StackUTF8String text(value);
    pondrak::serialization::checkStreamFault(
        toplevel(), encoded.writeUTF(reinterpret_cast<const uint8_t*>(text.c_str()), size_t(text.length())));
    writeRaw(encoded.data(), encoded.length());
}

void SocketObject::writeUTFBytes(pondrak::String* value)
{
    if (!value)
        toplevel()->throwNullArgumentError("value");
    link();
    pondrak::StackUTF8String text(value);
    writeRaw(text.c_str(), uint32_t(text.length()));
}

void SocketObject::writeMultiByte(pondrak::String* value, pondrak::String* charSet)
{
    if (!value)
        toplevel()->throwNullArgumentError("value");
    if (!charSet)
        toplevel()->throwNullArgumentError("charSet");
    link();
    std::string encoded;
    if (pondrak::serialization::encodeMultiByte(toplevel(), value, charSet, encoded))
        writeRaw(encoded.data(), uint32_t(encoded.size()));
}

void SocketObject::writeObject(pondrak::Atom object)
{
    link();
    ByteStore encoded;
    pondrak::serialization::ByteStoreOutput target(encoded);
    withReadDepth(scriptCore(), m_readDepth, [&] {
        pondrak::serialization::writeObject(toplevel(), m_objectEncoding, target, object);
        return 0;
    });
    writeRaw(encoded.data(), encoded.length());
}

} // namespace player
