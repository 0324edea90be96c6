// The native half of DatagramSocket: binding, connecting and sending over the foundation's
// datagram socket, the receive loop on the receiver's thread, and the data, ioError and close
// events on the player's thread.
#include "player/library/net/DatagramSocketObject.h"

#include "api/display/EventSystem.h"
#include "foundation/net/NetworkASync.h"
#include "foundation/net/PlatformSocket.h"
#include "foundation/net/ServerSocket.h"
#include "foundation/text/GlimtString.h"
#include "player/core/CorePlayer.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/NativeInstance.h"

#include "gc/GCRootedMember.h"

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace player {

namespace {

constexpr size_t kLargestDatagram = 65536;
constexpr int kReceiveWaitMillis = 100;

PlayerAvmCore* datagramCoreOf(const DatagramSocketObject* object)
{
    return static_cast<PlayerAvmCore*>(object->scriptCore());
}

[[noreturn]] void throwInvalidDatagramSocket(const DatagramSocketObject* object)
{
    datagramCoreOf(object)->throwFormattedError(pondrak::BuiltinClassId::IOError, kInvalidSocketError, {});
}

[[noreturn]] void throwDatagramArgumentError(const DatagramSocketObject* object)
{
    datagramCoreOf(object)->toplevel()->throwArgumentError(pondrak::kInvalidParameterError);
}

[[noreturn]] void throwDatagramPortError(const DatagramSocketObject* object)
{
    datagramCoreOf(object)->throwFormattedError(pondrak::BuiltinClassId::RangeError, kInvalidSocketPortError, {});
}

std::string datagramText(pondrak::String* text)
{
    return text ? PlayerAvmCore::utf8(text) : std::string();
}

// An address no datagram can go to: only dots, zeros and colons ("0.0.0.0", "::").
bool isUnspecifiedAddressText(const std::string& text)
{
    return text.find_first_not_of(".0:") == std::string::npos;
}

pondrak::String* datagramString(PlayerAvmCore* core, const foundation::GlimtString& text)
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.text()), int32_t(text.length()));
}

} // namespace

// The bound socket of a DatagramSocket and its receive loop. It keeps its owner alive while the
// owner holds it; the registry of asynchronous operations deletes it once it is cancelled and
// its thread has ended.
class DatagramReceiver final : public foundation::NetworkASync {
public:
    DatagramReceiver(::CorePlayer* player, DatagramSocketObject& owner)
        : foundation::NetworkASync(player)
        , m_owner(grumel::collectorOf(&owner))
    {
        m_owner = &owner;
    }
    ~DatagramReceiver() override
    {
        m_stop = true;
        joinThread();
        socket.close();
    }

    foundation::PlatformDatagramSocket socket;

    // The owner lets go: nothing the receiver hears reaches it any more.
    void detach() { m_owner = nullptr; }
    bool isReceiving() const { return m_thread.joinable(); }
    // Runs the receive loop on a thread of its own; the operation counts as busy meanwhile.
    void start()
    {
        setActive(false);
        m_thread = std::thread([this] { receiveLoop(); });
    }
    // On the player's thread.
    void datagram(const DatagramSocketObject::Datagram& datagram)
    {
        if (DatagramSocketObject* owner = m_owner.get(); owner && !isCancelled())
            owner->receiverDatagram(datagram);
    }
    void tooLong()
    {
        DatagramSocketObject* owner = m_owner.get();
        if (!owner || isCancelled())
            return;
        PlayerAvmCore* core = datagramCoreOf(owner);
        dispatchNewLoadEvent(*core, owner, api::display::ApiClass::IOErrorEvent, "ioError", [&](pondrak::Atom* arguments) {
            arguments[0] = core->getErrorMessage(kSocketMessageTooLongError)->toAtom();
            arguments[1] = pondrak::AvmCore::intToAtom(kSocketMessageTooLongError);
            return 2;
        });
    }

protected:
    // The loop sees the stop within one wait; the descriptor closes once no thread reads it.
    void onCancel() override
    {
        m_stop = true;
        if (!m_thread.joinable())
            socket.close();
        if (DatagramSocketObject* owner = m_owner.get()) {
            m_owner = nullptr;
            owner->receiverCancelled();
        }
    }
    void abort() override { m_stop = true; }
    void waitIdle(int, int) override { joinThread(); }

private:
    void receiveLoop();
    void joinThread()
    {
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

    grumel::GCRootedMember<DatagramSocketObject> m_owner;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
};

namespace {

// One received datagram, or the report of one too long to send, on its way to the player's
// thread.
class DatagramMessage final : public ASyncMessage {
public:
    explicit DatagramMessage(DatagramSocketObject::Datagram datagram)
        : m_datagram(std::move(datagram))
    {
    }
    DatagramMessage() = default;
    void deliver(foundation::NetworkASync& operation) override
    {
        auto& receiver = static_cast<DatagramReceiver&>(operation);
        if (m_tooLong)
            receiver.tooLong();
        else
            receiver.datagram(m_datagram);
    }
    static DatagramMessage* tooLongReport()
    {
        auto* message = new DatagramMessage();
        message->m_tooLong = true;
        return message;
    }

private:
    DatagramSocketObject::Datagram m_datagram;
    bool m_tooLong { false };
};

} // namespace

// Waits a short while at a time, so that a stop is seen soon; empty datagrams and failed
// receives are dropped.
void DatagramReceiver::receiveLoop()
{
    std::vector<uint8_t> buffer(kLargestDatagram);
    int descriptor = socket.descriptor();
    while (!isCancelled() && !m_stop) {
        pollfd ready { descriptor, POLLIN, 0 };
        if (poll(&ready, 1, kReceiveWaitMillis) != 1 || !(ready.revents & POLLIN))
            continue;
        sockaddr_storage source {};
        socklen_t sourceLength = sizeof source;
        ssize_t count = recvfrom(descriptor, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&source), &sourceLength);
        if (count <= 0)
            continue;
        DatagramSocketObject::Datagram datagram;
        datagram.bytes.assign(buffer.begin(), buffer.begin() + count);
        foundation::GlimtString text;
        unsigned port = 0;
        if (foundation::formatSockaddr(&source, text, port, nullptr))
            datagram.sourceAddress.assign(text.text(), text.length());
        datagram.sourcePort = int(port);
        if (foundation::formatSocketName(descriptor, text, port, nullptr))
            datagram.localAddress.assign(text.text(), text.length());
        datagram.localPort = int(port);
        postMessage(new DatagramMessage(std::move(datagram)));
    }
    setActive(true);
}

pondrak::ClassClosure* DatagramSocketClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<DatagramSocketClass, DatagramSocketObject>(cvtable);
}

DatagramSocketObject::DatagramSocketObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

DatagramSocketObject::~DatagramSocketObject()
{
    if (DatagramReceiver* receiver = m_receiver) {
        m_receiver = nullptr;
        receiver->detach();
        if (!receiver->isCancelled())
            receiver->cancel();
    }
}

void DatagramSocketObject::checkConstruction()
{
    SecurityContext* caller = datagramCoreOf(this)->callerSecurityContext();
    SandboxType type = caller ? caller->sandboxType() : SandboxType::Remote;
    if (type != SandboxType::Application && type != SandboxType::Runtime)
        datagramCoreOf(this)->throwFormattedError(pondrak::BuiltinClassId::SecurityError, kApplicationSandboxOnlyError, {});
}

void DatagramSocketObject::bind(int32_t port, pondrak::String* address)
{
    PlayerAvmCore* core = datagramCoreOf(this);
    if (m_bound || m_closed || m_receiver)
        throwInvalidDatagramSocket(this);
    if (uint32_t(port) > 65535)
        throwDatagramPortError(this);
    std::string host = datagramText(address);
    if (host.empty())
        host = "0.0.0.0";
    foundation::ResolvedAddressList holder;
    const addrinfo* first = foundation::resolvePassiveAddress(
        holder, host.c_str(), port, AI_NUMERICHOST | AI_PASSIVE, AF_UNSPEC, SOCK_DGRAM, IPPROTO_UDP);
    if (!first)
        throwDatagramArgumentError(this);
    auto* receiver = new DatagramReceiver(core->corePlayer().asyncHandle(), *this);
    m_closeEventPending = true;
    bool bound = false;
    for (const addrinfo* entry = first; entry && !bound; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)
            continue;
        foundation::SocketAddress local;
        if (!local.fromSockaddr(entry->ai_addr, entry->ai_addrlen) || !receiver->socket.open(entry->ai_family))
            continue;
        int only = 1;
        if (entry->ai_family == AF_INET6)
            setsockopt(receiver->socket.descriptor(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        bound = receiver->socket.bind(local);
        if (!bound)
            receiver->socket.close();
    }
    foundation::freeAddressList(holder);
    if (!bound) {
        receiver->detach();
        receiver->cancel();
        throwInvalidDatagramSocket(this);
    }
    m_receiver = receiver;
    m_bound = true;
}

void DatagramSocketObject::bindForFamily(int family)
{
    PlayerAvmCore* core = datagramCoreOf(this);
    bind(0, core->internStringLatin1(family == AF_INET6 ? "::" : "0.0.0.0"));
}

void DatagramSocketObject::connect(pondrak::String* address, int32_t port)
{
    m_connected = false;
    if (port < 1 || port > 65535)
        throwDatagramPortError(this);
    std::string host = datagramText(address);
    if (host.empty() || isUnspecifiedAddressText(host))
        throwDatagramArgumentError(this);
    foundation::ResolvedAddressList holder;
    const addrinfo* remote
        = foundation::resolvePassiveAddress(holder, host.c_str(), port, AI_NUMERICHOST, AF_UNSPEC, SOCK_DGRAM, IPPROTO_UDP);
    if (!remote)
        throwDatagramArgumentError(this);
    sockaddr_storage target {};
    socklen_t targetLength = socklen_t(remote->ai_addrlen);
    std::memcpy(&target, remote->ai_addr, std::min<size_t>(remote->ai_addrlen, sizeof target));
    foundation::freeAddressList(holder);
    if (m_bound && m_receiver) {
        if (m_receiver->socket.family() != target.ss_family)
            throwInvalidDatagramSocket(this);
    } else {
        bindForFamily(target.ss_family);
    }
    if (!m_receiver || ::connect(m_receiver->socket.descriptor(), reinterpret_cast<sockaddr*>(&target), targetLength) != 0)
        throwInvalidDatagramSocket(this);
    m_connected = true;
}

void DatagramSocketObject::receive()
{
    if (!m_bound)
        bindForFamily(AF_INET);
    if (!m_receiver || !m_bound)
        throwInvalidDatagramSocket(this);
    if (!m_receiver->isReceiving())
        m_receiver->start();
}

void DatagramSocketObject::send(pondrak::Atom bytes, uint32_t offset, uint32_t length, pondrak::String* address, int32_t port)
{
    PlayerAvmCore* core = datagramCoreOf(this);
    auto* source = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(bytes));
    if (!source)
        core->toplevel()->throwNullArgumentError("bytes");
    uint32_t available = source->get_length();
    if (offset >= available)
        offset = available;
    if (length == 0)
        length = available - offset;
    if (length > available - offset)
        core->toplevel()->throwRangeError(pondrak::kIndexOutOfBoundsError);
    if (length == 0)
        return;
    const uint8_t* data = source->store().data() + offset;

    if (m_connected) {
        if (address || port != 0)
            core->throwFormattedError(pondrak::BuiltinClassId::IllegalOperationError, kSendWhenConnectedError, {});
        if (!m_receiver || ::send(m_receiver->socket.descriptor(), data, length, MSG_NOSIGNAL) < 0) {
            if (m_receiver && errno == EMSGSIZE)
                return postTooLong();
            core->throwFormattedError(pondrak::BuiltinClassId::IOError, kSocketFailureError, {});
        }
        return;
    }
    std::string host = datagramText(address);
    if (host.empty())
        throwDatagramArgumentError(this);
    if (port < 1 || port > 65535)
        throwDatagramPortError(this);
    foundation::ResolvedAddressList holder;
    const addrinfo* remote
        = foundation::resolvePassiveAddress(holder, host.c_str(), port, AI_NUMERICHOST, AF_UNSPEC, SOCK_DGRAM, IPPROTO_UDP);
    if (!remote)
        throwDatagramArgumentError(this);
    foundation::SocketAddress target;
    target.fromSockaddr(remote->ai_addr, remote->ai_addrlen);
    foundation::freeAddressList(holder);
    if (!m_bound)
        bindForFamily(target.family());
    if (!m_receiver)
        throwInvalidDatagramSocket(this);
    // A UDP socket's send is never partial: the datagram goes whole or not at all.
    if (m_receiver->socket.sendTo(data, length, target) < 0) {
        if (errno == EMSGSIZE)
            return postTooLong();
        throwInvalidDatagramSocket(this);
    }
}

// The datagram could not go whole: the script hears it as an "ioError" after the call.
void DatagramSocketObject::postTooLong()
{
    m_receiver->postMessage(DatagramMessage::tooLongReport());
}

void DatagramSocketObject::close()
{
    if (!m_receiver)
        throwInvalidDatagramSocket(this);
    m_closeEventPending = false;
    shutDown();
}

void DatagramSocketObject::shutDown()
{
    DatagramReceiver* receiver = m_receiver;
    m_receiver = nullptr;
    if (receiver) {
        receiver->detach();
        if (!receiver->isCancelled())
            receiver->cancel();
    }
    m_connected = false;
    m_bound = false;
    m_closed = true;
}

void DatagramSocketObject::receiverCancelled()
{
    m_receiver = nullptr;
    shutDown();
    PlayerAvmCore* core = datagramCoreOf(this);
    if (m_closeEventPending && !core->corePlayer().isShutDown() && !core->corePlayer().isTerminating()) {
        m_closeEventPending = false;
        dispatchLoadEvent(*core, this, "close");
    }
}

void DatagramSocketObject::receiverDatagram(const Datagram& datagram)
{
    PlayerAvmCore* core = datagramCoreOf(this);
    core->runNative([&] {
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(
            core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
        if (!datagram.bytes.empty())
            bytes->store().write(datagram.bytes.data(), uint32_t(datagram.bytes.size()));
        bytes->store().setPosition(0);
        api::display::EventSystem& events = core->events();
        pondrak::ClassClosure* cls = events.apiClassFor(api::display::ApiClass::DatagramSocketDataEvent, this);
        if (!cls)
            return;
        auto text = [&](const std::string& value) {
            return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()))->toAtom();
        };
        pondrak::Atom argv[] = { pondrak::nullObjectAtom, core->internStringLatin1("data")->toAtom(), pondrak::falseAtom,
            pondrak::falseAtom, text(datagram.sourceAddress), pondrak::AvmCore::intToAtom(datagram.sourcePort),
            text(datagram.localAddress), pondrak::AvmCore::intToAtom(datagram.localPort), bytes->toAtom() };
        events.dispatchEvent(this, api::display::objectOfAtom(cls->construct(8, argv)));
    });
}

bool DatagramSocketObject::get_connected()
{
    return m_connected;
}

bool DatagramSocketObject::get_bound()
{
    return m_bound;
}

pondrak::String* DatagramSocketObject::get_localAddress()
{
    foundation::GlimtString text;
    unsigned port = 0;
    if (!m_receiver || !foundation::formatSocketName(m_receiver->socket.descriptor(), text, port, nullptr))
        return nullptr;
    return datagramString(datagramCoreOf(this), text);
}

int32_t DatagramSocketObject::get_localPort()
{
    return m_receiver ? m_receiver->socket.localPort() : 0;
}

pondrak::String* DatagramSocketObject::get_remoteAddress()
{
    foundation::GlimtString text;
    unsigned port = 0;
    if (!m_receiver || !foundation::formatPeerName(m_receiver->socket.descriptor(), text, port, nullptr))
        return nullptr;
    return datagramString(datagramCoreOf(this), text);
}

int32_t DatagramSocketObject::get_remotePort()
{
    foundation::GlimtString text;
    unsigned port = 0;
    if (!m_receiver || !foundation::formatPeerName(m_receiver->socket.descriptor(), text, port, nullptr))
        return 0;
    return int32_t(port);
}

} // namespace player
