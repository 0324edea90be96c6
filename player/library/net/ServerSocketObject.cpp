// The native half of ServerSocket: binding and listening over the foundation's listening
// socket, the accept loop on the listener's thread, and the connect and close events on the
// player's thread.
#include "player/library/net/ServerSocketObject.h"

#include "api/display/EventSystem.h"
#include "foundation/net/NetworkASync.h"
#include "foundation/net/ServerSocket.h"
#include "foundation/text/GlimtString.h"
#include "player/core/CorePlayer.h"
#include "player/library/net/SocketObject.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/NativeInstance.h"

#include "gc/GCRootedMember.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace player {

namespace {

PlayerAvmCore* serverCoreOf(const ServerSocketObject* object)
{
    return static_cast<PlayerAvmCore*>(object->scriptCore());
}

[[noreturn]] void throwInvalidServerSocket(const ServerSocketObject* object)
{
    serverCoreOf(object)->throwFormattedError(pondrak::BuiltinClassId::IOError, kInvalidSocketError, {});
}

} // namespace

// The bound socket of a ServerSocket and its accept loop. It keeps its owner alive while the
// owner holds it; the registry of asynchronous operations deletes it once it is cancelled and
// its thread has ended.
class ServerSocketListener final : public foundation::NetworkASync {
public:
    ServerSocketListener(::CorePlayer* player, ServerSocketObject& owner)
        : foundation::NetworkASync(player)
        , m_owner(grumel::collectorOf(&owner))
    {
        m_owner = &owner;
    }
    ~ServerSocketListener() override
    {
        socket.close();
        joinThread();
    }

    foundation::PlatformServerSocket socket;

    // The owner lets go: nothing the listener hears reaches it any more.
    void detach() { m_owner = nullptr; }
    // Runs the accept loop on a thread of its own; the operation counts as busy meanwhile.
    void start()
    {
        setActive(false);
        m_thread = std::thread([this] { acceptLoop(); });
    }
    // An accepted connection, on the player's thread: the owner gets it, or it is closed.
    void connection(int descriptor)
    {
        ServerSocketObject* owner = m_owner.get();
        if (owner && !isCancelled())
            owner->listenerConnection(descriptor);
        else
            ::close(descriptor);
    }

protected:
    // Closing the socket wakes a blocked accept; a cancel the owner did not ask for (the
    // player going away) closes the owner too.
    void onCancel() override
    {
        socket.close();
        if (ServerSocketObject* owner = m_owner.get()) {
            m_owner = nullptr;
            owner->listenerCancelled();
        }
    }
    void abort() override { socket.close(); }
    void waitIdle(int, int) override { joinThread(); }

private:
    class ConnectionMessage;

    void acceptLoop();
    void joinThread()
    {
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

    grumel::GCRootedMember<ServerSocketObject> m_owner;
    std::thread m_thread;
};

// One accepted descriptor on its way to the player's thread; closed when it never gets there.
class ServerSocketListener::ConnectionMessage final : public ASyncMessage {
public:
    explicit ConnectionMessage(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~ConnectionMessage() override
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    void deliver(foundation::NetworkASync& operation) override
    {
        int descriptor = m_descriptor;
        m_descriptor = -1;
        static_cast<ServerSocketListener&>(operation).connection(descriptor);
    }

private:
    int m_descriptor;
};

// Accepts until cancelled; each connection is posted to the player. A failed accept is tried
// again, after a pause so that a lasting fault (no descriptors left) does not spin the thread.
void ServerSocketListener::acceptLoop()
{
    while (!isCancelled() && socket.descriptor() != -1) {
        int descriptor = socket.accept();
        if (descriptor < 0) {
            if (!isCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        postMessage(new ConnectionMessage(descriptor));
    }
    setActive(true);
}

pondrak::ClassClosure* ServerSocketClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<ServerSocketClass, ServerSocketObject>(cvtable);
}

ServerSocketObject::ServerSocketObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

ServerSocketObject::~ServerSocketObject()
{
    if (ServerSocketListener* listener = m_listener) {
        m_listener = nullptr;
        listener->detach();
        if (!listener->isCancelled())
            listener->cancel();
    }
}

void ServerSocketObject::checkConstruction()
{
    SecurityContext* caller = serverCoreOf(this)->callerSecurityContext();
    SandboxType type = caller ? caller->sandboxType() : SandboxType::Remote;
    if (type != SandboxType::Application && type != SandboxType::Runtime)
        serverCoreOf(this)->throwFormattedError(pondrak::BuiltinClassId::SecurityError, kApplicationSandboxOnlyError, {});
}

void ServerSocketObject::internalBind(int32_t port, pondrak::String* address)
{
    PlayerAvmCore* core = serverCoreOf(this);
    if (m_bound || m_closed || m_listener)
        throwInvalidServerSocket(this);
    if (uint32_t(port) > 65535)
        core->throwFormattedError(pondrak::BuiltinClassId::RangeError, kInvalidSocketPortError, {});
    std::string host = address ? PlayerAvmCore::utf8(address) : std::string();
    if (host.empty())
        host = "0.0.0.0";
    foundation::ResolvedAddressList holder;
    const addrinfo* entry = foundation::resolvePassiveAddress(
        holder, host.c_str(), port, AI_NUMERICHOST | AI_PASSIVE, AF_UNSPEC, SOCK_STREAM, IPPROTO_TCP);
    if (!entry)
        core->toplevel()->throwArgumentError(pondrak::kInvalidParameterError);
    auto* listener = new ServerSocketListener(core->corePlayer().asyncHandle(), *this);
    m_closeEventPending = true;
    bool bound = listener->socket.bind(entry);
    foundation::freeAddressList(holder);
    if (!bound) {
        listener->detach();
        listener->cancel();
        throwInvalidServerSocket(this);
    }
    m_listener = listener;
    m_bound = true;
}

void ServerSocketObject::internalListen(int32_t backlog)
{
    if (!m_bound || !m_listener)
        throwInvalidServerSocket(this);
    if (backlog < 0)
        serverCoreOf(this)->toplevel()->throwRangeError(pondrak::kIndexOutOfBoundsError);
    if (m_listening)
        return;
    // Listening before the thread starts lets a failure reach the caller.
    if (!m_listener->socket.listen(backlog))
        throwInvalidServerSocket(this);
    m_listener->start();
    m_listening = true;
}

void ServerSocketObject::internalClose()
{
    if (!m_listener)
        throwInvalidServerSocket(this);
    m_closeEventPending = false;
    shutDown();
}

void ServerSocketObject::shutDown()
{
    ServerSocketListener* listener = m_listener;
    m_listener = nullptr;
    if (listener) {
        listener->detach();
        if (!listener->isCancelled())
            listener->cancel();
    }
    m_listening = false;
    m_bound = false;
    m_closed = true;
}

void ServerSocketObject::listenerCancelled()
{
    m_listener = nullptr;
    shutDown();
    PlayerAvmCore* core = serverCoreOf(this);
    if (m_closeEventPending && !core->corePlayer().isShutDown() && !core->corePlayer().isTerminating()) {
        m_closeEventPending = false;
        dispatchLoadEvent(*core, this, "close");
    }
}

void ServerSocketObject::listenerConnection(int descriptor)
{
    PlayerAvmCore* core = serverCoreOf(this);
    core->runNative([&] {
        api::display::EventSystem& events = core->events();
        pondrak::Atom none[] = { pondrak::nullObjectAtom };
        auto* socket = dynamic_cast<SocketObject*>(
            api::display::objectOfAtom(events.apiClass(api::display::ApiClass::Socket)->construct(0, none)));
        if (!socket) {
            ::close(descriptor);
            return;
        }
        socket->adoptAccepted(descriptor);
        pondrak::ClassClosure* cls = events.apiClassFor(api::display::ApiClass::ServerSocketConnectEvent, this);
        if (!cls)
            return;
        pondrak::Atom argv[] = { pondrak::nullObjectAtom, core->internStringLatin1("connect")->toAtom(),
            pondrak::falseAtom, pondrak::falseAtom, socket->toAtom() };
        events.dispatchEvent(this, api::display::objectOfAtom(cls->construct(4, argv)));
    });
}

bool ServerSocketObject::internalListening()
{
    return m_listening;
}

bool ServerSocketObject::internalBound()
{
    return m_bound;
}

pondrak::String* ServerSocketObject::get_localAddress()
{
    if (!m_listener)
        return nullptr;
    foundation::GlimtString text;
    if (!m_listener->socket.localAddressString(text))
        return nullptr;
    return serverCoreOf(this)->newStringUTF8(reinterpret_cast<const uint8_t*>(text.text()), int32_t(text.length()));
}

int32_t ServerSocketObject::get_localPort()
{
    return m_listener ? m_listener->socket.localPort() : 0;
}

} // namespace player
