// Objects a server shares, as scripts see them: first over a recording connection that plays a
// server's messages written from the wire format and keeps what the object sent, then over real
// connections to a Python server that shares objects between its clients
// (net/connections/tests/shared_object_peer.py). "sync" events are logged with their change
// lists, statuses traced by a "netStatus" listener, handler calls by the client's method.

#include "gc/GCRootedMember.h"
#include "host_ios/net/tests/PeerProcess.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/SharedObjectMessage.h"
#include "player/core/CorePlayerServices.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/ResponderObject.h"
#include "player/library/net/RtmpConnection.h"
#include "player/library/net/SharedObjectChannel.h"
#include "player/library/net/SharedObjectNatives.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/PythonReader.h"
#include "player/tests/ScriptCalls.h"
#include "player/tests/ScriptNetworkTest.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using netconn::SharedObjectEventType;
using pondrak::Atom;
using Lines = std::vector<std::string>;

// Keeps what objects send, as the server would receive it.
class RecordingSharedObjectChannel final : public SharedObjectChannel {
public:
    explicit RecordingSharedObjectChannel(std::string uri)
        : m_uri(std::move(uri))
    {
    }
    std::string sharedObjectURI() const override { return m_uri; }
    void sendSharedObjectMessage(uint8_t type, const std::vector<uint8_t>& payload, uint32_t) override
    {
        netconn::SharedObjectMessage message;
        bool amf3 = type == uint8_t(netconn::MessageType::Amf3SharedObject);
        EXPECT_EQ(netconn::decodeSharedObjectMessage(payload.data(), payload.size(), amf3, message), netconn::SharedObjectDecoding::Whole);
        sent.push_back(message);
    }
    // Each sent message as "name: events", an event as its type and any property name.
    Lines described()
    {
        Lines lines;
        for (const netconn::SharedObjectMessage& message : sent) {
            std::string line = message.name + ":";
            for (const netconn::SharedObjectEvent& event : message.events) {
                line += " " + std::to_string(event.type);
                size_t offset = 0;
                std::string name;
                if (event.type != uint8_t(SharedObjectEventType::SendMessage) && netconn::readShortString(event.payload, offset, name))
                    line += "(" + name + ")";
            }
            lines.push_back(line);
        }
        sent.clear();
        return lines;
    }
    std::vector<netconn::SharedObjectMessage> sent;

private:
    std::string m_uri;
};

std::vector<uint8_t> nameAnd(const std::string& name, std::vector<uint8_t> value = {})
{
    std::vector<uint8_t> bytes;
    netconn::appendShortString(bytes, name);
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

// AMF0 values as the server writes them.
std::vector<uint8_t> amf0Number(uint8_t highByte)
{
    return { 0x00, highByte, 0, 0, 0, 0, 0, 0, 0 };
}
std::vector<uint8_t> amf0String(const std::string& text)
{
    std::vector<uint8_t> bytes = { 0x02 };
    netconn::appendShortString(bytes, text);
    return bytes;
}

class RemoteSharedObjects : public ScriptNetworkTest {
protected:
    explicit RemoteSharedObjects(const char* movieUrl = "app:/netconnection.zkt")
        : ScriptNetworkTest(movieUrl)
    {
    }
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        player->setContentVersion(30);
        RtmpConnection::setTransportOpener([](const netconn::TransportAttempt& attempt) {
            return netconn::openSocketTransport(attempt, {}, [](const std::string&, int32_t, bool, netconn::ProxyAddress&) { return false; });
        });
    }
    void TearDown() override
    {
        RtmpConnection::setTransportOpener(nullptr);
        kept.clear();
        ScriptNetworkTest::TearDown();
    }
    Atom keep(Atom value)
    {
        kept.push_back(std::make_unique<grumel::GCRootedMember<pondrak::ScriptObject>>(core->gc()));
        *kept.back() = api::display::objectOfAtom(value);
        return value;
    }
    Atom definitionNamed(const char* name)
    {
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1(name), 1065);
    }
    Atom textAtom(const char* value) { return text(value)->toAtom(); }
    Atom newObject()
    {
        Atom none[] = { pondrak::nullObjectAtom };
        return core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
    }

    // A connection whose statuses are traced; connected to the URL unless it is empty.
    NetConnectionObject* connection(const std::string& url = {})
    {
        NetConnectionObject* made = nullptr;
        EXPECT_EQ(errorOf([&] {
            Atom none[] = { pondrak::nullObjectAtom };
            made = static_cast<NetConnectionObject*>(
                api::display::objectOfAtom(keep(core->events().apiClass(ApiClass::NetConnection)->construct(0, none))));
            scripts.listen(core, made, "netStatus", "onNetStatus");
            if (!url.empty())
                made->connect(text(url.c_str()));
        }), 0) << lastMessage;
        return made;
    }
    // SharedObject.getRemote(name, uri, persistence), its "sync" events logged and its statuses
    // traced; its client's "greet" traces "serverHello" and its two arguments (an object that
    // is its own client has none).
    enum class Client { Greets, Itself };
    int32_t getRemote(Atom& made, const char* name, const std::string& uri, Atom persistence = pondrak::falseAtom, bool secure = false,
        Client client = Client::Greets)
    {
        return errorOf([&] {
            made = keep(callMember(core, definitionNamed("glimt.net.SharedObject"), "getRemote",
                { textAtom(name), textAtom(uri.c_str()), persistence, secure ? pondrak::trueAtom : pondrak::falseAtom }));
            pondrak::ScriptObject* object = api::display::objectOfAtom(made);
            scripts.listen(core, object, "sync", "onLoggedEvent");
            scripts.listen(core, object, "netStatus", "onNetStatus");
            if (client == Client::Itself)
                return;
            Atom greeter = newObject();
            core->toplevel()->setPublicProperty(greeter, text("greet"), scripts.function(core, "onServerHello")->toAtom());
            setMember(core, made, "client", greeter);
        });
    }
    void startLog()
    {
        ASSERT_EQ(errorOf([&] {
            Atom none[] = { pondrak::nullObjectAtom };
            scripts.assign(core, "eventLog", core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, none));
        }), 0);
    }
    // The logged "sync" events since the last call, each "sync:" and its entries: code, name and
    // old value where the entry has them, and the object the event came from.
    Lines syncs(Atom from = pondrak::undefinedAtom)
    {
        Lines lines;
        EXPECT_EQ(errorOf([&] {
            auto* log = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(scripts.value(core, "eventLog")));
            pondrak::Toplevel* toplevel = core->toplevel();
            std::vector<uint32_t> taken;
            for (uint32_t i = 0; i < log->get_length(); ++i) {
                Atom event = log->getUintProperty(i);
                if (from != pondrak::undefinedAtom && getMember(core, event, "target") != from)
                    continue;
                taken.push_back(i);
                auto* list = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(getMember(core, event, "changeList")));
                std::string line = "sync:";
                for (uint32_t j = 0; list && j < list->get_length(); ++j) {
                    Atom entry = list->getUintProperty(j);
                    line += " " + PlayerAvmCore::utf8(core->atomToString(toplevel->getPublicProperty(entry, text("code"))));
                    for (const char* field : { "name", "oldValue" }) {
                        Atom value = toplevel->getPublicProperty(entry, text(field));
                        if (value != pondrak::undefinedAtom)
                            line += " " + PlayerAvmCore::utf8(core->atomToString(value));
                    }
                }
                lines.push_back(line);
            }
            for (auto at = taken.rbegin(); at != taken.rend(); ++at)
                log->removeAt(int32_t(*at));
        }), 0) << lastMessage;
        return lines;
    }
    std::string dataOf(Atom object, const char* name)
    {
        std::string value;
        EXPECT_EQ(errorOf([&] {
            value = PlayerAvmCore::utf8(core->atomToString(core->toplevel()->getPublicProperty(getMember(core, object, "data"), text(name))));
        }), 0) << lastMessage;
        return value;
    }
    int32_t setData(Atom object, const char* name, Atom value)
    {
        return errorOf([&] { core->toplevel()->setPublicProperty(getMember(core, object, "data"), text(name), value); });
    }
    int32_t call(Atom object, const char* method, std::initializer_list<Atom> args = {})
    {
        return errorOf([&] { callMember(core, object, method, args); });
    }
    // What the connection receives from the recording's server.
    void deliver(NetConnectionObject* to, const netconn::SharedObjectMessage& message, size_t cut = 0)
    {
        std::vector<uint8_t> bytes = netconn::encodeSharedObjectMessage(message);
        bytes.resize(bytes.size() - cut);
        uint8_t type = uint8_t(message.amf3 ? netconn::MessageType::Amf3SharedObject : netconn::MessageType::Amf0SharedObject);
        pondrak::playerlib::dispatchSharedObjectMessage(core, to, type, bytes.data(), uint32_t(bytes.size()));
    }
    netconn::SharedObjectMessage fromServer(std::vector<netconn::SharedObjectEvent> events, bool amf3 = true)
    {
        netconn::SharedObjectMessage message;
        message.amf3 = amf3;
        message.name = "room";
        message.version = ++serverVersion;
        message.events = std::move(events);
        return message;
    }
    // A frame's pass of the remote objects, 100 ms of the player's clock later.
    void frame()
    {
        platform.setTime(platform.time() + 100);
        pondrak::playerlib::serviceSharedObjects(core);
    }
    // Player ticks until the condition holds, or ten seconds pass.
    bool tickUntil(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            platform.setTime(platform.time() + 20);
            core->serviceNetStreams();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // Player ticks until the object's "sync" events number count; the ones seen.
    Lines syncsUntil(Atom object, size_t count)
    {
        Lines seen;
        tickUntil([&] {
            for (const std::string& line : syncs(object))
                seen.push_back(line);
            return seen.size() >= count;
        });
        return seen;
    }
    std::string lines() const
    {
        std::string all;
        for (const std::string& line : platform.traceLines)
            all += line + "\n";
        return all;
    }

    std::vector<std::unique_ptr<grumel::GCRootedMember<pondrak::ScriptObject>>> kept;
    uint32_t serverVersion { 0 };
};

TEST_F(RemoteSharedObjects, ARecordedExchangeThroughARecordingConnection)
{
    RecordingSharedObjectChannel channel("rtmp://server.example/Lab");
    NetConnectionObject* made = connection();
    made->setSharedObjectChannel(&channel);
    startLog();
    Atom room = pondrak::undefinedAtom;
    // The connection's path differs from the object's in letter case only.
    ASSERT_EQ(getRemote(room, "room", "rtmp://server.example/lab?ticket=1"), 0) << lastMessage;
    ASSERT_EQ(call(room, "connect", { made->toAtom(), textAtom("guest") }), 0) << lastMessage;
    EXPECT_EQ(channel.described(), Lines { "room?guest: 1" });

    // Before the server takes the object, its changes are not applied.
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::Change), nameAnd("early", amf0Number(0x40)) } }));
    EXPECT_EQ(syncs(), Lines {});
    EXPECT_EQ(dataOf(room, "early"), "undefined");
    ASSERT_EQ(setData(room, "topic", textAtom("acids")), 0);
    frame();
    EXPECT_EQ(channel.described(), Lines {}) << "nothing goes before the use is answered";

    // Use success, a clear and the server's state; then the local property goes out.
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::UseSuccess), {} }, { uint8_t(SharedObjectEventType::Change), nameAnd("count", amf0Number(0x40)) } }));
    EXPECT_EQ(syncs(), Lines { "sync: change count" });
    EXPECT_EQ(dataOf(room, "count"), "2");
    frame();
    // A type-16 message: the value as the object's AMF3 coding writes it, behind the switch
    // marker (a string of five bytes).
    ASSERT_EQ(channel.sent.size(), 1u);
    EXPECT_TRUE(channel.sent[0].amf3);
    EXPECT_EQ(channel.sent[0].events[0].payload, nameAnd("topic", { 0x11, 0x06, 0x0B, 'a', 'c', 'i', 'd', 's' }));
    EXPECT_EQ(channel.described(), Lines { "room: 3(topic)" });

    // While the server has not answered, a second change waits.
    ASSERT_EQ(setData(room, "topic", textAtom("bases")), 0);
    ASSERT_EQ(setData(room, "extra", pondrak::trueAtom), 0);
    frame();
    EXPECT_EQ(channel.described(), Lines {});
    // The answer names topic: it changed again after sending, so it goes once more with extra.
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::Success), nameAnd("topic") } }));
    EXPECT_EQ(syncs(), Lines {});
    frame();
    EXPECT_EQ(channel.described(), Lines { "room: 3(extra) 3(topic)" });
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::Success), nameAnd("extra") } }));
    EXPECT_EQ(syncs(), Lines { "sync: success extra" });

    // A server's change to a property changed here and not sent is a rejection, with the value
    // it replaces; an empty success still reports.
    ASSERT_EQ(setData(room, "count", textAtom("mine")), 0);
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::Change), nameAnd("count", amf0String("theirs")) },
        { uint8_t(SharedObjectEventType::Success), nameAnd("topic") }, { uint8_t(SharedObjectEventType::Success), {} } }));
    EXPECT_EQ(syncs(), Lines { "sync: reject count mine success topic" });
    EXPECT_EQ(dataOf(room, "count"), "theirs");
    frame();
    EXPECT_EQ(channel.described(), Lines {}) << "the rejected change is not sent";

    // Removal, status, a handler call, and a message cut short, which reports nothing.
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::Remove), nameAnd("count") } }));
    EXPECT_EQ(syncs(), Lines { "sync: delete count" });
    EXPECT_EQ(dataOf(room, "count"), "undefined");
    std::vector<uint8_t> greeting = amf0String("greet");
    for (const std::vector<uint8_t>& argument : { amf0String("hi"), amf0Number(0x40) })
        greeting.insert(greeting.end(), argument.begin(), argument.end());
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::Status), nameAnd("SharedObject.Custom", nameAnd("warning")) },
        { uint8_t(SharedObjectEventType::SendMessage), greeting } }));
    EXPECT_TRUE(traced("SharedObject.Custom warning undefined")) << lines();
    EXPECT_TRUE(traced("serverHello hi 2")) << lines();
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::Change), nameAnd("late", amf0String("never")) } }), 3);
    EXPECT_EQ(syncs(), Lines {});
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::Clear), {} } }));
    EXPECT_EQ(syncs(), Lines { "sync: clear" });
    EXPECT_EQ(dataOf(room, "topic"), "undefined");

    // send() carries the handler and its arguments; close sends what changed, then the release.
    ASSERT_EQ(call(room, "send", { textAtom("greet"), textAtom("all") }), 0) << lastMessage;
    ASSERT_EQ(setData(room, "last", textAtom("word")), 0);
    ASSERT_EQ(call(room, "close"), 0) << lastMessage;
    EXPECT_EQ(channel.described(), (Lines { "room: 6", "room: 3(last)", "room: 2" }));
    made->setSharedObjectChannel(nullptr);
}

// A message of the server names a handler of the object's client; an object that is its own
// client never has its operations run by it (clear, close, send, setDirty, a path): its data
// stays, it sends nothing and stays connected.
TEST_F(RemoteSharedObjects, MessagesNeverRunTheOperationsOfAnObjectThatIsItsOwnClient)
{
    RecordingSharedObjectChannel channel("rtmp://server.example/Lab");
    NetConnectionObject* made = connection();
    made->setSharedObjectChannel(&channel);
    Atom room = pondrak::undefinedAtom;
    ASSERT_EQ(getRemote(room, "room", "rtmp://server.example/lab", pondrak::falseAtom, false, Client::Itself), 0) << lastMessage;
    ASSERT_EQ(call(room, "connect", { made->toAtom() }), 0) << lastMessage;
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::UseSuccess), {} } }));
    ASSERT_EQ(setData(room, "topic", textAtom("acids")), 0);
    frame();
    EXPECT_EQ(channel.described(), (Lines { "room: 1", "room: 3(topic)" }));
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::Success), nameAnd("topic") } }));
    for (const char* name : { "clear", "close", "send", "setDirty", "a/b" }) {
        std::vector<uint8_t> message = amf0String(name);
        std::vector<uint8_t> argument = amf0String("topic");
        message.insert(message.end(), argument.begin(), argument.end());
        deliver(made, fromServer({ { uint8_t(SharedObjectEventType::SendMessage), message } }));
        frame();
        EXPECT_EQ(channel.described(), Lines {}) << name;
        EXPECT_EQ(dataOf(room, "topic"), "acids") << name;
    }
    EXPECT_FALSE(traced("asyncError")) << lines();
    ASSERT_EQ(call(room, "close"), 0) << lastMessage;
    EXPECT_EQ(channel.described(), Lines { "room: 2" });
    made->setSharedObjectChannel(nullptr);
}

TEST_F(RemoteSharedObjects, SendingRatesAndWhatALostConnectionSendsAgain)
{
    RecordingSharedObjectChannel channel("rtmp://server.example/lab");
    NetConnectionObject* made = connection();
    made->setSharedObjectChannel(&channel);
    startLog();
    Atom room = pondrak::undefinedAtom;
    ASSERT_EQ(getRemote(room, "room", "rtmp://server.example/lab"), 0) << lastMessage;
    ASSERT_EQ(call(room, "connect", { made->toAtom() }), 0) << lastMessage;
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::UseSuccess), {} } }));
    EXPECT_EQ(syncs(), Lines { "sync:" });
    channel.described();

    // fps 0 stops automatic sending; a negative rate restores the frame interval and sends.
    ASSERT_EQ(errorOf([&] { setMember(core, room, "fps", core->doubleToAtom(0)); }), 0) << lastMessage;
    ASSERT_EQ(setData(room, "a", core->doubleToAtom(1)), 0);
    frame();
    frame();
    EXPECT_EQ(channel.described(), Lines {});
    ASSERT_EQ(errorOf([&] { setMember(core, room, "fps", core->doubleToAtom(-1)); }), 0) << lastMessage;
    EXPECT_EQ(channel.described(), Lines { "room: 3(a)" });
    // Two changes a second: a frame 100 ms later sends nothing, one 500 ms later does.
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::Success), nameAnd("a") } }));
    ASSERT_EQ(errorOf([&] { setMember(core, room, "fps", core->doubleToAtom(2)); }), 0) << lastMessage;
    ASSERT_EQ(setData(room, "b", core->doubleToAtom(2)), 0);
    frame();
    EXPECT_EQ(channel.described(), Lines { "room: 3(b)" }) << "the first send after the rate comes at once";
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::Success), nameAnd("b") } }));
    ASSERT_EQ(setData(room, "c", core->doubleToAtom(3)), 0);
    frame();
    EXPECT_EQ(channel.described(), Lines {});
    for (int i = 0; i < 4; ++i)
        frame();
    EXPECT_EQ(channel.described(), Lines { "room: 3(c)" });

    // The connection goes before the server answered c: after the next connect and use, c goes
    // again; setDirty sends a property whose value did not change.
    pondrak::playerlib::sharedObjectsLoseConnection(core, made);
    ASSERT_EQ(call(room, "connect", { made->toAtom() }), 0) << lastMessage;
    EXPECT_EQ(channel.described(), Lines { "room: 1" });
    deliver(made, fromServer({ { uint8_t(SharedObjectEventType::UseSuccess), {} } }));
    ASSERT_EQ(call(room, "setDirty", { textAtom("a") }), 0) << lastMessage;
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(channel.described(), Lines { "room: 3(a) 3(c)" });
    made->setSharedObjectChannel(nullptr);
}

TEST_F(RemoteSharedObjects, LookupsRefusalsAndMismatchedConnections)
{
    RecordingSharedObjectChannel channel("rtmp://server.example/other");
    NetConnectionObject* made = connection();
    made->setSharedObjectChannel(&channel);
    Atom room = pondrak::undefinedAtom;
    Atom again = pondrak::undefinedAtom;
    Atom persistent = pondrak::undefinedAtom;
    ASSERT_EQ(getRemote(room, "room", "rtmp://server.example/lab"), 0) << lastMessage;
    // The same name, URI (its query cut off) and server persistence is the same object.
    ASSERT_EQ(getRemote(again, "room", "rtmp://server.example/lab?visit=2"), 0) << lastMessage;
    EXPECT_EQ(room, again);
    ASSERT_EQ(getRemote(persistent, "room", "rtmp://server.example/lab", pondrak::trueAtom), 0) << lastMessage;
    EXPECT_NE(room, persistent);

    // Another path: "SharedObject.UriMismatch" and error 2139; nothing was sent.
    EXPECT_EQ(call(room, "connect", { made->toAtom() }), 2139);
    EXPECT_TRUE(traced("SharedObject.UriMismatch error undefined")) << lines();
    // Not a connection, a connection without a server, a flush of an object kept on the server
    // only, names and URIs the store refuses.
    EXPECT_EQ(errorOf([&] { callMember(core, room, "connect", { newObject() }); }), 2139);
    made->setSharedObjectChannel(nullptr);
    EXPECT_EQ(call(room, "connect", { made->toAtom() }), 2139);
    EXPECT_EQ(call(room, "flush"), 2130);
    Atom refused = pondrak::undefinedAtom;
    EXPECT_EQ(getRemote(refused, "room", "http://server.example/lab"), 2134);
    EXPECT_EQ(getRemote(refused, "a//b", "rtmp://server.example/lab"), 2134);
    EXPECT_EQ(getRemote(refused, "room", "rtmp://server.example/lab", core->doubleToAtom(1)), 2005);
    // A local object has no server to connect to.
    Atom local = pondrak::undefinedAtom;
    ASSERT_EQ(errorOf([&] { local = keep(callMember(core, definitionNamed("glimt.net.SharedObject"), "getLocal", { textAtom("here") })); }), 0)
        << lastMessage;
    made->setSharedObjectChannel(&channel);
    EXPECT_EQ(call(local, "connect", { made->toAtom() }), 2139);
    made->setSharedObjectChannel(nullptr);
}

// Application content keeps its stores on the device whatever the settings for other sites say.
TEST_F(RemoteSharedObjects, ApplicationContentKeepsItsStoresWhateverTheSettingsSay)
{
    CorePlayerServices services(*player);
    player->setServices(&services);
    services.settings().setBool("allowThirdPartyLSOAccess", false);
    Atom made = pondrak::undefinedAtom;
    EXPECT_EQ(errorOf([&] { made = keep(callMember(core, definitionNamed("glimt.net.SharedObject"), "getLocal", { textAtom("here") })); }), 0)
        << lastMessage;
    EXPECT_EQ(getRemote(made, "notes", "rtmp://server.example/lab", textAtom("/")), 0) << lastMessage;
    player->setServices(nullptr);
}

// The error numbers of one round of store requests.
struct StoreAnswers {
    int32_t getLocal;
    int32_t onTheDevice;
    int32_t onTheServer;
    bool operator==(const StoreAnswers&) const = default;
};
std::ostream& operator<<(std::ostream& out, const StoreAnswers& r)
{
    return out << "{ getLocal " << r.getLocal << ", on the device " << r.onTheDevice << ", on the server " << r.onTheServer << " }";
}
const StoreAnswers kAllStored { 0, 0, 0 };
const StoreAnswers kServerOnly { 2134, 2134, 0 };

// Content of another site: stores on the device (getLocal, and getRemote with a String
// persistence) follow the administrator's "ThirdPartyStorage", then the user's
// "allowThirdPartyLSOAccess", then the platform; objects kept on the server only need none of
// them. Refused stores raise 2134.
class SharedObjectsOfAnotherSite : public RemoteSharedObjects {
protected:
    explicit SharedObjectsOfAnotherSite(const char* administratorSettings = nullptr)
        : RemoteSharedObjects("https://site.example/lab.zkt")
    {
        if (administratorSettings)
            sandbox.write("pps.cfg", administratorSettings);
    }
    void SetUp() override
    {
        RemoteSharedObjects::SetUp();
        services = std::make_unique<CorePlayerServices>(*player);
        player->setServices(services.get());
    }
    void TearDown() override
    {
        player->setServices(nullptr);
        services.reset();
        RemoteSharedObjects::TearDown();
    }

    // The error numbers of getLocal, getRemote with a String persistence and with a Boolean one,
    // each for a name of its own.
    StoreAnswers tryEach()
    {
        static int round = 0;
        std::string suffix = std::to_string(++round);
        StoreAnswers seen {};
        Atom made = pondrak::undefinedAtom;
        seen.getLocal = errorOf([&] {
            made = keep(callMember(core, definitionNamed("glimt.net.SharedObject"), "getLocal", { textAtom(("local" + suffix).c_str()) }));
        });
        seen.onTheDevice = getRemote(made, ("device" + suffix).c_str(), "rtmp://server.example/lab", textAtom("/"));
        seen.onTheServer = getRemote(made, ("server" + suffix).c_str(), "rtmp://server.example/lab", pondrak::trueAtom);
        return seen;
    }
    std::unique_ptr<CorePlayerServices> services;
};

class SharedObjectsOfARefusedSite : public SharedObjectsOfAnotherSite {
protected:
    SharedObjectsOfARefusedSite()
        : SharedObjectsOfAnotherSite("ThirdPartyStorage=false\n")
    {
    }
};

class SharedObjectsOfAnAllowedSite : public SharedObjectsOfAnotherSite {
protected:
    SharedObjectsOfAnAllowedSite()
        : SharedObjectsOfAnotherSite("ThirdPartyStorage=true\n")
    {
    }
};

TEST_F(SharedObjectsOfAnotherSite, TheUsersSettingDecidesWhenTheAdministratorDidNot)
{
    EXPECT_EQ(tryEach(), kAllStored) << lastMessage;
    services->settings().setBool("allowThirdPartyLSOAccess", false);
    EXPECT_EQ(tryEach(), kServerOnly);
    platform.crossSiteLocalStorage = true;
    EXPECT_EQ(tryEach(), kAllStored) << lastMessage;
}

TEST_F(SharedObjectsOfARefusedSite, TheAdministratorsRefusalLeavesItToThePlatform)
{
    services->settings().setBool("allowThirdPartyLSOAccess", true);
    EXPECT_EQ(tryEach(), kServerOnly);
    platform.crossSiteLocalStorage = true;
    EXPECT_EQ(tryEach(), kAllStored) << lastMessage;
}

TEST_F(SharedObjectsOfAnAllowedSite, TheAdministratorsPermissionOutweighsTheUser)
{
    services->settings().setBool("allowThirdPartyLSOAccess", false);
    EXPECT_EQ(tryEach(), kAllStored) << lastMessage;
}

// The secure argument names another object whatever the persistence: asked twice, a secure
// object kept on the server only is found again, and never stands in for the plain one.
TEST_F(SharedObjectsOfAnotherSite, TheSecureArgumentCountsForEveryPersistence)
{
    for (Atom persistence : { pondrak::falseAtom, pondrak::trueAtom }) {
        Atom secure = pondrak::undefinedAtom;
        Atom again = pondrak::undefinedAtom;
        Atom plain = pondrak::undefinedAtom;
        ASSERT_EQ(getRemote(secure, "room", "rtmp://server.example/lab", persistence, true), 0) << lastMessage;
        ASSERT_EQ(getRemote(again, "room", "rtmp://server.example/lab", persistence, true), 0) << lastMessage;
        ASSERT_EQ(getRemote(plain, "room", "rtmp://server.example/lab", persistence, false), 0) << lastMessage;
        EXPECT_EQ(secure, again);
        EXPECT_NE(secure, plain);
    }
}

// A String persistence keeps the object on the device too, in a ".sor" file under that local
// path, which the store's independent reader decodes; asking for the same object without the
// device is reported to it.
TEST_F(RemoteSharedObjects, AnObjectKeptOnTheDeviceIsWrittenToItsFile)
{
    Atom notes = pondrak::undefinedAtom;
    ASSERT_EQ(getRemote(notes, "notes", "rtmp://server.example/lab", textAtom("/")), 0) << lastMessage;
    ASSERT_EQ(setData(notes, "line", textAtom("one")), 0);
    ASSERT_EQ(call(notes, "flush"), 0) << lastMessage;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox.root())) {
        if (entry.is_regular_file() && entry.path().extension() == ".sor")
            files.push_back(entry.path().string());
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].substr(files[0].size() - 14), "/lab/notes.sor") << files[0];
    std::string decoded = pythonFirstLine(
        std::string(GLIMT_PLAYER_TEST_DIR) + "/../../storage/shared_objects/tests/shared_object_file.py", "decode " + files[0]);
    EXPECT_NE(decoded.find("\"name\": \"notes\", \"records\": [[\"line\", \"one\", 0]]"), std::string::npos) << decoded;

    Atom again = pondrak::undefinedAtom;
    ASSERT_EQ(getRemote(again, "notes", "rtmp://server.example/lab", pondrak::trueAtom), 0) << lastMessage;
    EXPECT_EQ(again, notes);
    EXPECT_TRUE(traced("SharedObject.BadPersistence error undefined")) << lines();
}

TEST_F(RemoteSharedObjects, TwoConnectionsShareAnObjectThroughAPeer)
{
    PeerProcess peer({ GLIMT_TEST_PYTHON, std::string(GLIMT_RTMP_PEER_DIR) + "/shared_object_peer.py", "2" }, "PORT ");
    ASSERT_GT(peer.port(), 0);
    std::string server = "rtmp://127.0.0.1:" + std::to_string(peer.port());
    NetConnectionObject* first = connection(server + "/lab/one");
    NetConnectionObject* second = connection(server + "/lab/two");
    ASSERT_TRUE(tickUntil([&] { return first->get_connected() && second->get_connected(); })) << lines();
    startLog();
    Atom one = pondrak::undefinedAtom;
    Atom two = pondrak::undefinedAtom;
    ASSERT_EQ(getRemote(one, "room", server + "/lab/one"), 0) << lastMessage;
    ASSERT_EQ(getRemote(two, "room", server + "/lab/two"), 0) << lastMessage;
    ASSERT_EQ(call(one, "connect", { first->toAtom() }), 0) << lastMessage;
    EXPECT_EQ(syncsUntil(one, 1), Lines { "sync: clear" });
    ASSERT_EQ(setData(one, "topic", textAtom("acids")), 0);
    EXPECT_EQ(syncsUntil(one, 1), Lines { "sync: success topic" });

    // The second client finds the first one's property when it connects, and sees its changes.
    ASSERT_EQ(call(two, "connect", { second->toAtom() }), 0) << lastMessage;
    EXPECT_EQ(syncsUntil(two, 1), Lines { "sync: clear change topic" });
    EXPECT_EQ(dataOf(two, "topic"), "acids");
    ASSERT_EQ(setData(two, "count", core->doubleToAtom(5)), 0);
    EXPECT_EQ(syncsUntil(one, 1), Lines { "sync: change count" });
    EXPECT_EQ(syncsUntil(two, 1), Lines { "sync: success count" });
    EXPECT_EQ(dataOf(one, "count"), "5");

    // A message reaches the handler of every client, the sender's too.
    ASSERT_EQ(call(one, "send", { textAtom("greet"), textAtom("hi"), core->doubleToAtom(42) }), 0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] {
        int count = 0;
        for (const std::string& line : platform.traceLines)
            count += line == "serverHello hi 42";
        return count == 2;
    })) << lines();

    // A removal reaches the other client; the server's status reaches the object.
    ASSERT_EQ(errorOf([&] { api::display::objectOfAtom(getMember(core, two, "data"))->deleteAtomProperty(textAtom("count")); }), 0)
        << lastMessage;
    EXPECT_EQ(syncsUntil(one, 1), Lines { "sync: delete count" });
    EXPECT_EQ(dataOf(one, "count"), "undefined");
    ASSERT_EQ(errorOf([&] {
        first->call(text("serverStatus"), nullptr, std::vector<Atom> { textAtom("room"), textAtom("SharedObject.Custom"), textAtom("status") }.data(), 3);
    }), 0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] { return traced("SharedObject.Custom status undefined"); })) << lines();

    // The server's own change of a property the first client changed and has not sent: a
    // rejection with the value it replaced.
    ASSERT_EQ(errorOf([&] { setMember(core, one, "fps", core->doubleToAtom(0)); }), 0) << lastMessage;
    ASSERT_EQ(setData(one, "topic", textAtom("bases")), 0);
    syncs();
    ASSERT_EQ(errorOf([&] {
        first->call(text("serverChange"), nullptr, std::vector<Atom> { textAtom("room"), textAtom("topic"), textAtom("salts") }.data(), 3);
    }), 0) << lastMessage;
    EXPECT_EQ(syncsUntil(one, 1), Lines { "sync: reject topic bases" });
    EXPECT_EQ(syncsUntil(two, 1), Lines { "sync: change topic acids" });
    EXPECT_EQ(dataOf(one, "topic"), "salts");
    EXPECT_EQ(dataOf(two, "topic"), "salts");
}

// Connections and objects that code their values in AMF0 exchange type-19 messages; an object
// value arrives whole at the other client.
TEST_F(RemoteSharedObjects, AnAmf0ObjectSharesItsValuesThroughAPeer)
{
    PeerProcess peer({ GLIMT_TEST_PYTHON, std::string(GLIMT_RTMP_PEER_DIR) + "/shared_object_peer.py", "2" }, "PORT ");
    ASSERT_GT(peer.port(), 0);
    std::string server = "rtmp://127.0.0.1:" + std::to_string(peer.port());
    ASSERT_EQ(errorOf([&] { setMember(core, definitionNamed("glimt.net.SharedObject"), "defaultObjectEncoding", pondrak::AvmCore::intToAtom(0)); }),
        0) << lastMessage;
    NetConnectionObject* first = connection();
    NetConnectionObject* second = connection();
    ASSERT_EQ(errorOf([&] {
        first->set_objectEncoding(0);
        second->set_objectEncoding(0);
        first->connect(text((server + "/lab/one").c_str()));
        second->connect(text((server + "/lab/two").c_str()));
    }), 0) << lastMessage;
    ASSERT_TRUE(tickUntil([&] { return first->get_connected() && second->get_connected(); })) << lines();
    startLog();
    Atom one = pondrak::undefinedAtom;
    Atom two = pondrak::undefinedAtom;
    ASSERT_EQ(getRemote(one, "bench", server + "/lab/one"), 0) << lastMessage;
    ASSERT_EQ(getRemote(two, "bench", server + "/lab/two"), 0) << lastMessage;
    ASSERT_EQ(call(one, "connect", { first->toAtom() }), 0) << lastMessage;
    ASSERT_EQ(call(two, "connect", { second->toAtom() }), 0) << lastMessage;
    EXPECT_EQ(syncsUntil(one, 1), Lines { "sync: clear" });
    EXPECT_EQ(syncsUntil(two, 1), Lines { "sync: clear" });
    ASSERT_EQ(errorOf([&] {
        Atom beaker = newObject();
        core->toplevel()->setPublicProperty(beaker, text("volume"), core->doubleToAtom(250));
        core->toplevel()->setPublicProperty(beaker, text("name"), textAtom("Beaker"));
        core->toplevel()->setPublicProperty(getMember(core, one, "data"), text("beaker"), beaker);
    }), 0) << lastMessage;
    EXPECT_EQ(syncsUntil(two, 1), Lines { "sync: change beaker" });
    std::string seen;
    ASSERT_EQ(errorOf([&] {
        Atom beaker = core->toplevel()->getPublicProperty(getMember(core, two, "data"), text("beaker"));
        seen = PlayerAvmCore::utf8(core->atomToString(core->toplevel()->getPublicProperty(beaker, text("name")))) + " "
            + PlayerAvmCore::utf8(core->atomToString(core->toplevel()->getPublicProperty(beaker, text("volume"))));
    }), 0) << lastMessage;
    EXPECT_EQ(seen, "Beaker 250");
    // A change deep inside the object value is found and sent too.
    ASSERT_EQ(errorOf([&] {
        Atom beaker = core->toplevel()->getPublicProperty(getMember(core, one, "data"), text("beaker"));
        core->toplevel()->setPublicProperty(beaker, text("volume"), core->doubleToAtom(100));
    }), 0) << lastMessage;
    Lines changes = syncsUntil(two, 1);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].rfind("sync: change beaker", 0), 0u) << changes[0];
    ASSERT_EQ(errorOf([&] {
        Atom beaker = core->toplevel()->getPublicProperty(getMember(core, two, "data"), text("beaker"));
        seen = PlayerAvmCore::utf8(core->atomToString(core->toplevel()->getPublicProperty(beaker, text("volume"))));
    }), 0) << lastMessage;
    EXPECT_EQ(seen, "100");
}

} // namespace
} // namespace player::testing
