// The native half of NetMonitor: the weak registry of connections, streams and monitors, the
// listing of the streams a caller may access, and "netStreamCreate" for each stream made later.
#include "player/library/net/NetMonitorObject.h"

#include "api/display/EventSystem.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Dictionary/DictionaryNatives.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "vm/library/Vector/VectorNatives.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace player {

pondrak::ClassClosure* NetMonitorClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<NetMonitorClass, NetMonitorObject>(cvtable);
}

// Makes the table on first use and stores it in the member passed in. A member that is still null
// therefore means nothing was ever registered, which announceStream and listStreams use to stop
// early.
pondrak::ScriptObject* NetMonitorClass::weakTable(grumel::GCMember<pondrak::ScriptObject>& table)
{
    if (!table) {
        auto* made = static_cast<pondrak::DictionaryObject*>(
            toplevel()->builtinClass(pondrak::BuiltinClassId::Dictionary)->constructObject());
        // The argument asks for weak keys; with strong ones the registry would keep each stream,
        // connection and monitor alive.
        made->init(true);
        table = made;
    }
    return table.get();
}

void NetMonitorClass::addMonitor(NetMonitorObject* monitor)
{
    // The monitor is the key and the value is only a marker, so adding one twice leaves a single
    // entry.
    weakTable(m_monitors)->setAtomProperty(monitor->toAtom(), pondrak::trueAtom);
}

// Splits the entry in two: the weak table maps the stream to a number, and m_records maps that
// number to the data. The record does not vanish with the stream, so it stays until listStreams
// prunes it.
void NetMonitorClass::noteStream(PlayerAvmCore& core, pondrak::ScriptObject* stream, pondrak::ScriptObject* connection)
{
    double number = m_nextNumber++;
    weakTable(m_streams)->setAtomProperty(stream->toAtom(), core.doubleToAtom(number));
    m_records[number] = StreamRecord { core.callerSecurityContext(), connection };
}

// Does nothing when the NetMonitor class is not available or the connection is null.
void NetMonitorClass::noteConnection(PlayerAvmCore& core, pondrak::ScriptObject* connection)
{
    auto* registry = static_cast<NetMonitorClass*>(core.events().apiClass(api::display::ApiClass::NetMonitor));
    if (!registry || !connection)
        return;
    // Connections and streams draw from the same counter, so no two entries share a number and a
    // higher one is always newer.
    double number = registry->m_nextNumber++;
    pondrak::ScriptObject* table = registry->weakTable(registry->m_connections);
    // A connection that connects again gets a new number and its former context is dropped. One
    // first noted as 3 and then as 7 loses entry 3 and is ranked by 7. The stored number may come
    // back as an integer or a double atom, hence both tests; a connection not yet in the table
    // gives neither.
    pondrak::Atom earlier = table->getAtomProperty(connection->toAtom());
    if (pondrak::atomKind(earlier) == pondrak::kDoubleType || pondrak::atomKind(earlier) == pondrak::kIntptrType)
        registry->m_connectionContexts.erase(core.atomToNumber(earlier));
    table->setAtomProperty(connection->toAtom(), core.doubleToAtom(number));
    registry->m_connectionContexts[number] = core.callerSecurityContext();
}

void NetMonitorClass::announceStream(PlayerAvmCore& core, pondrak::ScriptObject* stream, pondrak::ScriptObject* connection)
{
    api::display::EventSystem& events = core.events();
    auto* registry = static_cast<NetMonitorClass*>(events.apiClass(api::display::ApiClass::NetMonitor));
    if (!registry)
        return;
    // Recorded before the test for monitors, so a monitor made later can still list this stream.
    registry->noteStream(core, stream, connection);
    if (!registry->m_monitors)
        return;
    SecurityContext* maker = core.callerSecurityContext();
    // The monitors are gathered first: a listener may make more.
    std::vector<NetMonitorObject*> monitors;
    pondrak::ScriptObject* table = registry->m_monitors.get();
    // Index 0 starts the walk, and a result of 0 or less ends it.
    for (int32_t index = table->nextNameIndex(0); index > 0; index = table->nextNameIndex(index)) {
        if (auto* monitor = dynamic_cast<NetMonitorObject*>(api::display::objectOfAtom(table->nextName(index))))
            monitors.push_back(monitor);
    }
    PlayerToplevel toplevel(core);
    for (NetMonitorObject* monitor : monitors) {
        // A monitor is skipped only when both contexts are known and its maker may not access the
        // stream's maker; a missing context on either side lets the event through.
        if (monitor->maker() && maker && !toplevel.canAccess(monitor->maker(), maker))
            continue;
        // The event class is looked up for each monitor in turn, and a monitor for which there is
        // none is passed over.
        pondrak::ClassClosure* cls = events.apiClassFor(api::display::ApiClass::NetMonitorEvent, monitor);
        if (!cls)
            continue;
        // Four arguments follow the receiver slot: the type, two false flags and the stream.
        pondrak::Atom argv[] = { pondrak::nullObjectAtom, core.internStringLatin1("netStreamCreate")->toAtom(),
            pondrak::falseAtom, pondrak::falseAtom, stream->toAtom() };
        events.dispatchEvent(monitor, api::display::objectOfAtom(cls->construct(4, argv)));
    }
}

// Collects the live streams, prunes both number maps, sorts, then filters by access. Say
// connection A has number 1 with streams 2 and 3, and B has number 4 with stream 5: the order is
// 5, 3, 2. After A connects again as 6 it is 3, 2, 5.
pondrak::ObjectVectorObject* NetMonitorClass::listStreams(SecurityContext* caller)
{
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(toplevel()->core());
    api::display::EventSystem& events = core.events();
    auto* vectors = static_cast<pondrak::VectorClass*>(toplevel()->builtinClass(pondrak::BuiltinClassId::Vector));
    pondrak::ClassClosure* typed = vectors->typedClass(events.apiClass(api::display::ApiClass::NetStream));
    pondrak::Atom argv[] = { typed->toAtom() };
    auto* list = static_cast<pondrak::ObjectVectorObject*>(api::display::objectOfAtom(typed->construct(0, argv)));
    if (!m_streams)
        return list;

    // Holds a copy of the record, so the entries stay usable after m_records is replaced below.
    struct Live {
        double number;
        pondrak::ScriptObject* stream;
        StreamRecord record;
    };
    std::vector<Live> live;
    pondrak::ScriptObject* table = m_streams.get();
    for (int32_t index = table->nextNameIndex(0); index > 0; index = table->nextNameIndex(index)) {
        pondrak::ScriptObject* stream = api::display::objectOfAtom(table->nextName(index));
        double number = core.atomToNumber(table->nextValue(index));
        auto found = m_records.find(number);
        if (stream && found != m_records.end())
            live.push_back({ number, stream, found->second });
    }
    // Records of streams the collector took go with them.
    std::map<double, StreamRecord> kept;
    for (const Live& entry : live)
        kept[entry.number] = entry.record;
    m_records.swap(kept);

    // The connections that live, by their newest connect, and the context that connected them.
    struct Connected {
        double number;
        SecurityContext* context;
    };
    std::map<const void*, Connected> connections;
    // Gathers the contexts whose connection is still in the weak table; the swap below discards
    // those of collected connections.
    std::map<double, SecurityContext*> keptContexts;
    if (pondrak::ScriptObject* known = m_connections.get()) {
        for (int32_t index = known->nextNameIndex(0); index > 0; index = known->nextNameIndex(index)) {
            pondrak::ScriptObject* connection = api::display::objectOfAtom(known->nextName(index));
            double number = core.atomToNumber(known->nextValue(index));
            auto found = m_connectionContexts.find(number);
            if (!connection || found == m_connectionContexts.end())
                continue;
            connections[connection] = { number, found->second };
            keptContexts.insert(*found);
        }
    }
    m_connectionContexts.swap(keptContexts);
    // A stream whose connection was never noted gets number 0, which sorts behind all noted ones
    // because numbering starts at 1, and is judged by the context that made the stream.
    auto connectionOf = [&](const Live& entry) {
        auto found = connections.find(entry.record.connection);
        return found == connections.end() ? Connected { 0, entry.record.maker } : found->second;
    };
    std::sort(live.begin(), live.end(), [&](const Live& a, const Live& b) {
        double first = connectionOf(a).number;
        double second = connectionOf(b).number;
        if (first != second)
            return first > second;
        // Different connections can tie only at 0, since noted numbers are unique. Ordering by
        // address then keeps the streams of one connection together, and std::less gives pointers
        // a total order, which std::sort needs.
        if (a.record.connection != b.record.connection)
            return std::less<const void*>()(a.record.connection, b.record.connection);
        return a.number > b.number;
    });
    PlayerToplevel checks(core);
    for (const Live& entry : live) {
        SecurityContext* owner = connectionOf(entry).context;
        // The caller must be able to access the owner's context. A stream with no known owner is
        // listed for everyone.
        if (owner && !checks.canAccess(caller, owner))
            continue;
        // Writing at the current length appends.
        list->setUintProperty(list->get_length(), entry.stream->toAtom());
    }
    return list;
}

NetMonitorObject::NetMonitorObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

// The maker is fixed here and later decides which streams the monitor hears about. It may be null,
// which announceStream treats as unrestricted.
void NetMonitorObject::construct()
{
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(this->core());
    m_maker = core.callerSecurityContext();
    if (auto* registry = static_cast<NetMonitorClass*>(core.events().apiClass(api::display::ApiClass::NetMonitor)))
        registry->addMonitor(this);
}

// Access is judged by the code calling now, not by the maker kept at construction, so one monitor
// can give different callers different lists. A call without any security context is refused with
// a SecurityError.
pondrak::ObjectVectorObject* NetMonitorObject::listStreams()
{
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(this->core());
    SecurityContext* caller = core.callerSecurityContext();
    if (!caller)
        core.throwFormattedError(pondrak::BuiltinClassId::SecurityError, kNoSecurityContextError, {});
    auto* registry = static_cast<NetMonitorClass*>(core.events().apiClassFor(api::display::ApiClass::NetMonitor, this));
    return registry->listStreams(caller);
}

} // namespace player
