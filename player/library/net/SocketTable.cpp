/*
 * Keeps the servers and links of one script core in two maps and turns what their connections
 * report into script events. Both maps are keyed from one counter, so a report that arrives after
 * its entry went finds nothing to dispatch to. Arriving bytes go into the link's own buffer before
 * the table dispatches socketData. An accepted descriptor travels through ServerQueue to the
 * player's messages, where a Socket is constructed, attached and handed to the connect listeners.
 * Each entry roots its script object, and code that closes an entry takes it out of its map first,
 * which keeps its own close from being reported back.
 */
#include "player/library/net/SocketTable.h"

#include "api/display/EventSystem.h"
#include "foundation/net/NetworkASync.h"
#include "gc/GCBlock.h"
#include "gc/GCRootedMember.h"
#include "host_ios/net/PlayerMessageQueue.h"
#include "host_ios/net/ServerSocketObject.h"
#include "player/PlayerAvmCore.h"
#include "player/TaskMessage.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"

#include <functional>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace player::net {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::ScriptObject;

namespace {

// Writes the number the Socket natives later read back to find their link. The look-up goes by
// name whatever the namespace, because the field is private to the script class; an object without
// such a variable is left as it was.
void setLinkNumber(ScriptObject* socket, int32_t number)
{
    pondrak::Binding binding = socket->traits()->findAnyNamespace("_link");
    if (binding.kind() == pondrak::BindingKind::Var)
        socket->coerceAndSetSlotAtom(binding.index(), pondrak::AvmCore::intToAtom(number));
}

} // namespace

// The player's message queue as the host's server socket posts to it. The accept loop's
// tasks wait in a list of their own, and one player message per task runs the list: a task
// that a cancelled operation never delivers would leak the descriptor it carries, so closing
// runs what is left (the server has let go by then, and each task closes its descriptor).
class ServerQueue final : public foundation::NetworkASync, public hostios::PlayerMessageQueue {
public:
    explicit ServerQueue(CorePlayer& player)
        : foundation::NetworkASync(player.asyncHandle())
    {
    }

    // Two tasks posted before the first message runs are both run by that message; the second
    // message then finds an empty list.
    void post(std::function<void()> task) override
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_tasks.push_back(std::move(task));
        }
        postMessage(new TaskMessage([this] { runTasks(); }));
    }

    void runTasks()
    {
        // The list is swapped out under the lock and run outside it: a task may run script for
        // long or post again, and the mutex is not recursive.
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            tasks.swap(m_tasks);
        }
        for (std::function<void()>& task : tasks)
            task();
    }

private:
    std::mutex m_lock;
    std::vector<std::function<void()>> m_tasks;
};

struct SocketTable::Server final : hostios::ServerSocketEvents {
    Server(SocketTable& table, int32_t number, ScriptObject* script)
        : table(table)
        , number(number)
        , object(grumel::collectorOf(script))
        , queue(new ServerQueue(table.core().corePlayer()))
        , socket(std::make_unique<hostios::ServerSocketObject>(*queue, *this))
    {
        object = script;
    }
    ~Server() override
    {
        // The accept loop ends and its last connections are closed before the queue goes to
        // the registry, which deletes it once cancelled.
        socket.reset();
        queue->runTasks();
        queue->cancel();
    }

    void closeEvent() override { table.serverClosed(number); }
    void connectEvent(int descriptor) override { table.serverAccepted(number, descriptor); }
    bool isPlayerShuttingDown() const override { return table.m_closing; }

    SocketTable& table;
    int32_t number;
    grumel::GCRootedMember<ScriptObject> object;
    // Must stay declared before socket: members are initialised in declaration order, and the
    // socket's constructor takes a reference to the queue.
    ServerQueue* queue;
    std::unique_ptr<hostios::ServerSocketObject> socket;
};

// The entry roots the script object but only points at the connection, so erasing it lets go of
// the object and never frees the connection.
struct SocketTable::Link {
    explicit Link(ScriptObject* script)
        : object(grumel::collectorOf(script))
    {
        object = script;
    }
    grumel::GCRootedMember<ScriptObject> object;
    SocketLink* connection { nullptr };
};

// --- SocketLink

SocketLink::SocketLink(SocketTable& table, int32_t number, ::CorePlayer* player, int descriptor)
    : foundation::SocketConnection(player, descriptor)
    , m_table(&table)
    , m_number(number)
{
}

void SocketLink::onClosed()
{
    if (m_table)
        m_table->linkClosedByPeer(m_number);
}

void SocketLink::onCancel()
{
    if (SocketTable* table = std::exchange(m_table, nullptr))
        table->linkGone(m_number);
}

void SocketLink::onDataArrived(int error, const uint8_t* bytes, uint32_t length)
{
    if (!m_table)
        return;
    // Stored before the table hears of it, so that a socketData listener can read the bytes at
    // once.
    if (!error)
        m_input.write(bytes, length);
    m_table->linkData(m_number, error, length);
}

// --- SocketTable

SocketTable::SocketTable(PlayerAvmCore& core)
    : m_core(core)
{
}

SocketTable::~SocketTable()
{
    // Set before the servers go, so that no accept still waiting can construct a Socket or run
    // script during the teardown.
    m_closing = true;
    m_servers.clear();
    std::map<int32_t, std::unique_ptr<Link>> links = std::move(m_links);
    for (auto& [number, link] : links) {
        if (link->connection) {
            // Detaching comes before the state change; otherwise onClosed would report the table's
            // own close as the peer's. closeLink keeps the same order.
            link->connection->detach();
            link->connection->setState(foundation::ConnectionStream::Closed, true);
        }
    }
}

int32_t SocketTable::addServer(ScriptObject* object)
{
    int32_t number = m_nextNumber++;
    m_servers[number] = std::make_unique<Server>(*this, number, object);
    return number;
}

hostios::ServerSocketObject* SocketTable::server(int32_t number)
{
    auto found = m_servers.find(number);
    return found == m_servers.end() ? nullptr : found->second->socket.get();
}

void SocketTable::closeServer(int32_t number)
{
    auto found = m_servers.find(number);
    if (found == m_servers.end())
        return;
    // Out of the map before closing: a close event raised meanwhile reaches serverClosed, finds no
    // entry and is not dispatched. The entry itself is destroyed when this method returns.
    std::unique_ptr<Server> server = std::move(found->second);
    m_servers.erase(found);
    server->socket->internalClose();
}

int32_t SocketTable::attachAccepted(ScriptObject* object, int descriptor)
{
    int32_t number = m_nextNumber++;
    auto link = std::make_unique<Link>(object);
    link->connection = new SocketLink(*this, number, m_core.corePlayer().asyncHandle(), descriptor);
    m_links[number] = std::move(link);
    setLinkNumber(object, number);
    return number;
}

SocketLink* SocketTable::link(int32_t number)
{
    auto found = m_links.find(number);
    return found == m_links.end() ? nullptr : found->second->connection;
}

void SocketTable::closeLink(int32_t number)
{
    // Read before the erase, which destroys the entry holding the pointer. For an unknown number
    // it is null and the whole call does nothing.
    SocketLink* connection = link(number);
    m_links.erase(number);
    if (connection) {
        connection->detach();
        connection->setState(foundation::ConnectionStream::Closed, true);
    }
}

void SocketTable::linkData(int32_t number, int error, uint32_t length)
{
    auto found = m_links.find(number);
    if (found == m_links.end())
        return;
    ScriptObject* object = found->second->object;
    // A failed readiness check ends the link as the peer's close does.
    if (error) {
        // The link is still attached here, unlike in closeLink, so its close can reach
        // linkClosedByPeer and the script's close listeners.
        found->second->connection->setState(foundation::ConnectionStream::Closed);
        return;
    }
    api::display::EventSystem& events = m_core.events();
    m_core.runNative([&] {
        pondrak::String* type = m_core.internStringLatin1("socketData");
        if (!events.hasListener(object, type))
            return;
        // Counts this arrival only: with 100 bytes unread and 40 new ones the event says 40, while
        // bytesAvailable says 140.
        Atom values[] = { m_core.doubleToAtom(length), pondrak::AvmCore::intToAtom(0) };
        events.dispatchEvent(object, events.newEventFor(object, type, false, false, ApiClass::ProgressEvent, values, 2));
    });
}

void SocketTable::linkClosedByPeer(int32_t number)
{
    auto found = m_links.find(number);
    if (found == m_links.end())
        return;
    // The object stays held while its close event runs; the link closes after it.
    std::unique_ptr<Link> link = std::move(found->second);
    // Erased before the event, so a close listener already sees the socket as not connected.
    m_links.erase(found);
    link->connection->detach();
    ScriptObject* object = link->object;
    api::display::EventSystem& events = m_core.events();
    m_core.runNative([&] {
        pondrak::String* type = m_core.internStringLatin1("close");
        if (events.hasListener(object, type))
            events.dispatchEvent(object, events.newEventFor(object, type, false, false));
    });
}

void SocketTable::linkGone(int32_t number)
{
    m_links.erase(number);
}

void SocketTable::serverAccepted(int32_t number, int descriptor)
{
    auto found = m_servers.find(number);
    if (found == m_servers.end() || m_closing) {
        ::close(descriptor);
        return;
    }
    ScriptObject* server = found->second->object;
    api::display::EventSystem& events = m_core.events();
    // Says who owns the descriptor after the closure: once attached the link does, and closing it
    // below would cut a live connection.
    bool attached = false;
    m_core.runNative([&] {
        pondrak::String* type = m_core.internStringLatin1("connect");
        // A connection nobody listens for could never be used: it is closed at once.
        if (!events.hasListener(server, type))
            return;
        Atom arguments[] = { pondrak::nullObjectAtom };
        Atom made = events.apiClassFor(ApiClass::Socket, server)->construct(0, arguments);
        auto* socket = static_cast<ScriptObject*>(pondrak::atomPointer(made));
        // Attached before the dispatch, so that the connect listener receives a socket it can
        // already read and write.
        attachAccepted(socket, descriptor);
        attached = true;
        Atom values[] = { made };
        events.dispatchEvent(
            server, events.newEventFor(server, type, false, false, ApiClass::ServerSocketConnectEvent, values, 1));
    });
    if (!attached)
        ::close(descriptor);
}

void SocketTable::serverClosed(int32_t number)
{
    auto found = m_servers.find(number);
    if (found == m_servers.end())
        return;
    // The entry stays in the map: only closeServer removes it, so the object remains rooted after
    // this event.
    ScriptObject* object = found->second->object;
    api::display::EventSystem& events = m_core.events();
    m_core.runNative([&] {
        pondrak::String* type = m_core.internStringLatin1("close");
        if (events.hasListener(object, type))
            events.dispatchEvent(object, events.newEventFor(object, type, false, false));
    });
}

} // namespace player::net
