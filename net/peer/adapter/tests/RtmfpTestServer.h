#pragma once

// A small RTMFP server for tests, made of this system's own protocol engine on a free port of
// 127.0.0.1, its loop on a thread of its own. It answers hellos that name it by URL (its
// certificate carries the ancillary marker), takes each client's flows, and speaks the net
// connection's commands on them: "connect" is answered with "NetConnection.Connect.Success"
// (or "NetConnection.Connect.Rejected", or nothing, when the test asks), other calls with a transaction get
// their first argument back (or an error status for the name "fail"), "setPeerInfo" addresses
// are recorded, and the test may call a client's method, or close a client's session. A hello
// that names a client by its peer ID is answered as a server introduces peers: the initiator
// is redirected to the client's address and the client gets the hello forwarded.
// "createStream" gives the client a stream id (or an error, or nothing, when the test asks);
// the stream's commands and media come on flows of their own that name the id, and the
// server answers on a flow it opens in return: "play" of a recording the test added sends its
// statuses, the stream's begin and the recording's messages, then its end; "play" of a name
// another stream publishes relays what that stream sends from then on; "publish" keeps what
// the stream sends; other names are not found.
// A group's control flow from a client names the group the client joined; the server answers on
// a control flow of its own with each member that joined the group before (11 and the member's
// peer ID), so that the client connects to it through the server's introduction. The test may
// feed a client's group a stream over a relay flow, and keeps what comes back on the client's
// flows answering relays. The test may have the server drop what it sends.

#include "net/connections/Amf0Output.h"
#include "net/connections/BigEndianBuffer.h"
#include "net/peer/crypto/EndpointDiscriminator.h"
#include "net/peer/crypto/PeerCertificate.h"
#include "net/peer/engine/FlowMetadata.h"
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/engine/Session.h"
#include "net/peer/engine/StartupSession.h"
#include "net/peer/support/NetAddress.h"
#include "net/peer/support/Vlu.h"
#include "net/peer/tests/UdpTestHost.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peer::testing {

// One AMF0 value as the test server reads it: numbers, booleans, texts, null and undefined,
// objects and ECMA arrays (members by name), strict arrays.
struct Amf0Value {
    enum Kind { Number, Boolean, Text, Null, Undefined, Object, Array };
    Kind kind { Undefined };
    double number { 0 };
    std::string text;
    // Members by name: the names and the values at the same places.
    std::vector<std::string> memberNames;
    std::vector<Amf0Value> memberValues;
    std::vector<Amf0Value> items;

    const Amf0Value* member(const std::string& name) const
    {
        for (size_t i = 0; i < memberNames.size(); ++i) {
            if (memberNames[i] == name)
                return &memberValues[i];
        }
        return nullptr;
    }
    std::string memberText(const std::string& name) const
    {
        const Amf0Value* found = member(name);
        return found && found->kind == Text ? found->text : std::string();
    }
};

// Reads AMF0 values until the bytes end; false on a value it cannot read.
class Amf0Scanner {
public:
    Amf0Scanner(const uint8_t* bytes, size_t length)
        : m_at(bytes)
        , m_end(bytes + length)
    {
    }
    bool readAll(std::vector<Amf0Value>* out)
    {
        while (m_at < m_end) {
            Amf0Value value;
            if (!read(&value, 0))
                return false;
            out->push_back(std::move(value));
        }
        return true;
    }

private:
    bool take(size_t count, const uint8_t** bytes)
    {
        if (size_t(m_end - m_at) < count)
            return false;
        *bytes = m_at;
        m_at += count;
        return true;
    }
    bool readUnsigned(int bytes, uint32_t* out)
    {
        const uint8_t* at;
        if (!take(size_t(bytes), &at))
            return false;
        *out = 0;
        for (int i = 0; i < bytes; ++i)
            *out = (*out << 8) | at[i];
        return true;
    }
    bool readText(int lengthBytes, std::string* out)
    {
        uint32_t length;
        const uint8_t* at;
        if (!readUnsigned(lengthBytes, &length) || !take(length, &at))
            return false;
        out->assign(reinterpret_cast<const char*>(at), length);
        return true;
    }
    bool readMembers(Amf0Value* value, int depth)
    {
        for (;;) {
            std::string name;
            if (!readText(2, &name))
                return false;
            if (name.empty()) {
                const uint8_t* marker;
                return take(1, &marker) && *marker == 9;
            }
            Amf0Value member;
            if (!read(&member, depth + 1))
                return false;
            value->memberNames.push_back(std::move(name));
            value->memberValues.push_back(std::move(member));
        }
    }
    bool read(Amf0Value* value, int depth)
    {
        const uint8_t* marker;
        if (depth > 16 || !take(1, &marker))
            return false;
        const uint8_t* at;
        uint32_t count;
        switch (*marker) {
        case 0: {
            if (!take(8, &at))
                return false;
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = (bits << 8) | at[i];
            value->kind = Amf0Value::Number;
            std::memcpy(&value->number, &bits, sizeof bits);
            return true;
        }
        case 1:
            value->kind = Amf0Value::Boolean;
            if (!take(1, &at))
                return false;
            value->number = *at ? 1 : 0;
            return true;
        case 2:
            value->kind = Amf0Value::Text;
            return readText(2, &value->text);
        case 12:
            value->kind = Amf0Value::Text;
            return readText(4, &value->text);
        case 3:
            value->kind = Amf0Value::Object;
            return readMembers(value, depth);
        case 8:
            value->kind = Amf0Value::Object;
            return readUnsigned(4, &count) && readMembers(value, depth);
        case 5:
            value->kind = Amf0Value::Null;
            return true;
        case 6:
            value->kind = Amf0Value::Undefined;
            return true;
        case 10:
            value->kind = Amf0Value::Array;
            if (!readUnsigned(4, &count) || count > size_t(m_end - m_at))
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                Amf0Value item;
                if (!read(&item, depth + 1))
                    return false;
                value->items.push_back(std::move(item));
            }
            return true;
        default:
            return false;
        }
    }

    const uint8_t* m_at;
    const uint8_t* m_end;
};

class RtmfpTestServer : public UdpEndpoint {
public:
    // What a client sent that the server keeps: its commands, in order.
    struct Command {
        std::string name;
        double transaction { 0 };
        std::vector<Amf0Value> arguments;
        // The stream whose flow carried it; 0 for the connection's.
        uint32_t streamId { 0 };
    };
    // A message of a stream: its type, time and body.
    struct StreamMessage {
        uint8_t type { 0 };
        uint32_t timestamp { 0 };
        std::vector<uint8_t> body;
    };
    // What the test reads of a stream the server made for a client: what it plays or
    // publishes and what it sent.
    struct StreamRecord {
        std::string playing;
        std::string publishing;
        std::vector<StreamMessage> sent;
        bool closed { false };
    };
    // What the test reads of a client, in the copies clients() hands out: no flow and no
    // session, since the flows' counts are the server thread's own and a copy destroyed on the
    // test's thread would change them there.
    struct ClientValues {
        std::string peerId;
        std::vector<Command> received;
        std::vector<std::string> peerInfo;
        bool connected { false };
        // What came on the client's flows back to the server's relays.
        std::vector<std::vector<uint8_t>> relayAnswers;
    };
    struct Client : ClientValues {
        std::map<uint32_t, StreamRecord> streams;
        // The groups it joined (their IDs in hexadecimal).
        struct Group {
            std::string id;
        };
        std::vector<Group> groups;
    };

    RtmfpTestServer()
        : RtmfpTestServer(boundLoopback())
    {
    }
    explicit RtmfpTestServer(std::pair<int, uint16_t> bound)
        : UdpEndpoint(bound.first, 7, 0, 0, CryptoAdapter::KeyMode::Ephemeral)
        , m_port(bound.second)
    {
        keepMessages = false;
        m_thread = std::thread([this] {
            runUntil(
                [this] {
                    runQueuedWork();
                    return m_stopping.load();
                },
                600000);
            m_clients.clear();
        });
    }
    ~RtmfpTestServer() override
    {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    uint16_t port() const { return m_port; }
    std::string url(const std::string& app = "app") const { return "rtmfp://127.0.0.1:" + std::to_string(m_port) + "/" + app; }
    // How later connect commands are answered.
    enum class ConnectAnswer { Accept, Reject, Ignore };
    void setConnectAnswer(ConnectAnswer answer) { m_connectAnswer = answer; }
    // How later "createStream" commands are answered: an id, an error, or nothing.
    enum class StreamAnswer { Create, Fail, Ignore };
    void setStreamAnswer(StreamAnswer answer) { m_streamAnswer = answer; }
    // Whether a client that joins a group is told the members that joined it before.
    void setGroupIntroductions(bool on) { m_groupIntroductions = on; }
    // Sends the message on the server's control flow of the client's first group.
    void tellGroupMember(size_t index, const std::vector<uint8_t>& message)
    {
        onServerThread([&] {
            ServedClient* client = clientAt(index);
            if (client && !client->groups.empty())
                sendGroupControl(client->groups.front(), message);
        });
    }
    // Writes the message on a relay flow to the client's first group (the first one the server
    // opened, or a later one by its place), each opened on its first message as a return flow of
    // the client's control flow.
    void relayToMember(size_t index, const std::vector<uint8_t>& message, size_t relay = 0)
    {
        onServerThread([&] {
            ServedClient* client = clientAt(index);
            if (!client || client->groups.empty() || !client->groups.front().incoming)
                return;
            JoinedGroup& group = client->groups.front();
            while (group.relays.size() <= relay) {
                RefPtr<FlowMetadata> metadata = makeRef<FlowMetadata>();
                metadata->setKind(FlowMetadata::RelayData);
                group.relays.emplace_back(instance().openReturnFlow(group.incoming.get(), metadata.get(), 1 << 20, 4, nullptr));
            }
            MessageLimits limits { -2, -2 };
            if (group.relays[relay])
                group.relays[relay]->write(message.data(), uint32_t(message.size()), &limits);
        });
    }
    // Whether the relay flow (by its place) to the client's first group is open: the client has
    // not refused it and the server has not ended it.
    bool relayOpen(size_t index, size_t relay)
    {
        bool open = false;
        onServerThread([&] {
            ServedClient* client = clientAt(index);
            if (client && !client->groups.empty() && relay < client->groups.front().relays.size())
                open = client->groups.front().relays[relay] && client->groups.front().relays[relay]->isOpen();
        });
        return open;
    }
    // Whether the control flow of the client's group (by its place) or the server's answer on it
    // is still open.
    bool groupFlowsOpen(size_t index, size_t group)
    {
        bool open = false;
        onServerThread([&] {
            ServedClient* client = clientAt(index);
            if (!client || group >= client->groups.size())
                return;
            const JoinedGroup& joined = client->groups[group];
            open = (joined.incoming && joined.incoming->isOpen()) || (joined.outgoing && joined.outgoing->isOpen());
        });
        return open;
    }
    // The server ends the relay flow (by its place) to the client's first group.
    void endRelay(size_t index, size_t relay)
    {
        onServerThread([&] {
            ServedClient* client = clientAt(index);
            if (client && !client->groups.empty() && relay < client->groups.front().relays.size() && client->groups.front().relays[relay])
                client->groups.front().relays[relay]->close();
        });
    }
    // The share of the server's datagrams that it drops instead of sending (0 to 1): at 1 no
    // acknowledgement reaches a client, whose flows then hold what they sent and take no more.
    void setSendLoss(double loss)
    {
        onServerThread([&] { setLoss(loss, 0); });
    }
    // A recorded stream that "play" of the name sends.
    void addRecording(const std::string& name, std::vector<StreamMessage> messages)
    {
        onServerThread([&] { m_recordings[name] = std::move(messages); });
    }

    // Runs the function on the server's thread and waits for it (tests' thread).
    void onServerThread(const std::function<void()>& work)
    {
        std::unique_lock<std::mutex> hold(m_workLock);
        bool done = false;
        m_work.push_back([&] {
            work();
            std::lock_guard<std::mutex> finished(m_workLock);
            done = true;
            m_workDone.notify_all();
        });
        m_workDone.wait_for(hold, std::chrono::seconds(10), [&] { return done; });
    }

    // A copy of the clients' records, in the order they connected.
    std::vector<Client> clients()
    {
        std::vector<Client> copy;
        onServerThread([&] {
            for (Session* session : m_order)
                copy.push_back(m_clients[session].record());
        });
        return copy;
    }
    // A copy of the last command the client sent; an empty one without it.
    Command lastCommand(size_t index)
    {
        Command last;
        onServerThread([&] {
            ServedClient* client = clientAt(index);
            if (client && !client->received.empty())
                last = client->received.back();
        });
        return last;
    }
    // Waits until the predicate holds for the clients' records (bounded); its value.
    bool waitForClients(const std::function<bool(const std::vector<Client>&)>& done, int ms = 10000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (done(clients()))
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Calls a method of the client's connection: the name, the transaction (0 for no answer)
    // and the arguments the function writes.
    void callClient(size_t index, const std::string& name, double transaction, const std::function<void(netconn::Amf0Output&)>& arguments)
    {
        onServerThread([&] {
            ServedClient* client = clientAt(index);
            if (!client)
                return;
            netconn::BigEndianBuffer bytes;
            netconn::Amf0Output out(bytes);
            out.string(name);
            out.number(transaction);
            out.null();
            arguments(out);
            answer(*client, bytes);
        });
    }
    // A nonce of the client's session as the server holds it (near: the server's own), in
    // lowercase hexadecimal; empty without the client.
    std::string sessionNonce(size_t index, bool near)
    {
        std::string text;
        onServerThread([&] {
            ServedClient* client = clientAt(index);
            if (!client || !client->session)
                return;
            uint8_t nonce[64];
            SessionCrypto* cipher = client->session->packetCipher();
            uint32_t length = near ? crypto().copyNearNonce(nonce, sizeof nonce, cipher) : crypto().copyFarNonce(nonce, sizeof nonce, cipher);
            static const char kDigits[] = "0123456789abcdef";
            for (uint32_t i = 0; i < length; ++i) {
                text += kDigits[nonce[i] >> 4];
                text += kDigits[nonce[i] & 15];
            }
        });
        return text;
    }
    std::string peerId() { return crypto().nearPeerIdText(); }
    // How many hellos for a client's peer ID the server answered with an introduction.
    int introductions() const { return m_introductions.load(); }

    // Ends the client's session from the server's end.
    void closeClient(size_t index)
    {
        onServerThread([&] {
            if (ServedClient* client = clientAt(index)) {
                if (client->answers)
                    client->answers->close();
                if (client->commands)
                    client->commands->close();
                if (client->session)
                    client->session->close(CloseKind::Normal);
            }
        });
    }

    // InstanceListener.
    void onRecvFlow(RecvFlow* flow) override
    {
        Session* session = flow->session();
        if (!session)
            return;
        flow->accept(1 << 22, nullptr, ReceiveOrder::InSequence);
        ServedClient& client = m_clients[session];
        if (client.session)
            return;
        client.session = session;
        client.commands = RefPtr<RecvFlow>(keepAliveForTest(flow));
        EndpointDiscriminator identity;
        if (session->farCertificate() && identity.fromCertificate(session->farCertificate()) && identity.peerIdText())
            client.peerId = identity.peerIdText();
        m_order.push_back(session);
    }
    void onMessage(RecvFlow* flow, void*, const uint8_t* bytes, uint32_t length, uint64_t, uint32_t) override
    {
        auto found = m_clients.find(flow->session());
        if (found == m_clients.end())
            return;
        ServedClient& client = found->second;
        if (flow->metadata() && flow->metadata()->kind() == FlowMetadata::GroupControl) {
            groupControl(client, flow, bytes, length);
            return;
        }
        if (flow->metadata() && flow->metadata()->kind() == FlowMetadata::RelayControl) {
            client.relayAnswers.emplace_back(bytes, bytes + length);
            return;
        }
        if (length < 5)
            return;
        uint64_t streamId = 0;
        if (flow->metadata())
            flow->metadata()->number(&streamId);
        ServedStream* stream = nullptr;
        if (streamId) {
            auto served = client.streams.find(uint32_t(streamId));
            // Flows of a stream the server never made are ignored.
            if (served == client.streams.end())
                return;
            stream = &served->second;
            if (!stream->incoming)
                stream->incoming = RefPtr<RecvFlow>(keepAliveForTest(flow));
        }
        // The message's type byte and timestamp come before the command's values; AMF3
        // commands begin with one zero byte.
        if (bytes[0] != 20 && bytes[0] != 17) {
            if (stream)
                streamMessage(client, uint32_t(streamId), { bytes[0], readTime(bytes + 1), std::vector<uint8_t>(bytes + 5, bytes + length) });
            return;
        }
        size_t skip = bytes[0] == 17 ? 6 : 5;
        std::vector<Amf0Value> values;
        if (length < skip || !Amf0Scanner(bytes + skip, length - skip).readAll(&values) || values.size() < 2
            || values[0].kind != Amf0Value::Text)
            return;
        Command command { values[0].text, values[1].number, std::vector<Amf0Value>(values.begin() + std::min<size_t>(3, values.size()), values.end()), uint32_t(streamId) };
        if (values.size() >= 3 && command.name == "connect")
            command.arguments.insert(command.arguments.begin(), values[2]);
        client.received.push_back(command);
        if (stream)
            handleStreamCommand(client, uint32_t(streamId), command);
        else
            handle(client, command, flow);
    }
    void onForeignHello(const uint8_t* discriminator, uint32_t discriminatorLength, const uint8_t* tag, uint32_t tagLength,
        const void* socketAddress, int32_t) override
    {
        introduce(discriminator, discriminatorLength, tag, tagLength, socketAddress);
    }

private:
    // One stream the server made for a client: its record, the first flow the client opened
    // for it and the flow the server answers on.
    struct ServedStream : StreamRecord {
        RefPtr<RecvFlow> incoming;
        RefPtr<SendFlow> outgoing;
    };
    // A group a client joined: its ID, its control flows and the relay flows the server
    // opened, in order.
    struct JoinedGroup : Client::Group {
        RefPtr<RecvFlow> incoming;
        RefPtr<SendFlow> outgoing;
        std::vector<RefPtr<SendFlow>> relays;
    };
    // One client as the server thread holds it: its session, the flows it opened (the first
    // carries its connection's commands) and the flow the server answers on, with its streams
    // and groups.
    struct ServedClient : ClientValues {
        Session* session { nullptr };
        RefPtr<RecvFlow> commands;
        RefPtr<SendFlow> answers;
        std::map<uint32_t, ServedStream> streams;
        uint32_t nextStreamId { 1 };
        std::vector<JoinedGroup> groups;

        // The test's copy: the values without the flows.
        Client record() const
        {
            Client copy;
            static_cast<ClientValues&>(copy) = *this;
            for (const auto& [id, stream] : streams)
                copy.streams.emplace(id, static_cast<const StreamRecord&>(stream));
            for (const JoinedGroup& group : groups)
                copy.groups.push_back(group);
            return copy;
        }
    };

    ServedClient* clientAt(size_t index)
    {
        if (index >= m_order.size())
            return nullptr;
        auto found = m_clients.find(m_order[index]);
        return found == m_clients.end() ? nullptr : &found->second;
    }

    void runQueuedWork()
    {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> hold(m_workLock);
            work.swap(m_work);
        }
        for (auto& item : work)
            item();
    }

    // Writes a command message on the client's answer flow, opened on the first answer as a
    // return flow of the client's command flow (stream 0).
    void answer(ServedClient& client, const netconn::BigEndianBuffer& values)
    {
        if (!client.answers && client.commands) {
            RefPtr<FlowMetadata> metadata = makeRef<FlowMetadata>(0, 0);
            client.answers = RefPtr<SendFlow>(instance().openReturnFlow(client.commands.get(), metadata.get(), 1 << 16, 7, nullptr));
        }
        if (!client.answers)
            return;
        std::vector<uint8_t> message = { 20, 0, 0, 0, 0 };
        message.insert(message.end(), values.data(), values.data() + values.position());
        MessageLimits limits { -2, -2 };
        client.answers->write(message.data(), uint32_t(message.size()), &limits);
    }

    static void writeStatus(netconn::Amf0Output& out, const char* level, const char* code, double objectEncoding)
    {
        out.beginObject();
        out.name("level");
        out.string(level);
        out.name("code");
        out.string(code);
        if (objectEncoding >= 0) {
            out.name("objectEncoding");
            out.number(objectEncoding);
        }
        out.endObject();
    }

    void handle(ServedClient& client, const Command& command, RecvFlow*)
    {
        netconn::BigEndianBuffer bytes;
        netconn::Amf0Output out(bytes);
        if (command.name == "connect") {
            double encoding = 0;
            if (!command.arguments.empty()) {
                if (const Amf0Value* given = command.arguments[0].member("objectEncoding"))
                    encoding = given->number;
            }
            if (m_connectAnswer.load() == ConnectAnswer::Ignore)
                return;
            bool accepted = m_connectAnswer.load() == ConnectAnswer::Accept;
            out.string(accepted ? "_result" : "_error");
            out.number(command.transaction);
            out.beginObject();
            out.name("fmsVer");
            out.string("test server");
            out.endObject();
            writeStatus(out, accepted ? "status" : "error",
                accepted ? "NetConnection.Connect.Success" : "NetConnection.Connect.Rejected", encoding);
            answer(client, bytes);
            client.connected = accepted;
            return;
        }
        if (command.name == "setPeerInfo") {
            client.peerInfo.clear();
            for (const Amf0Value& value : command.arguments) {
                if (value.kind == Amf0Value::Text)
                    client.peerInfo.push_back(value.text);
            }
            return;
        }
        if (command.name == "createStream") {
            if (m_streamAnswer.load() == StreamAnswer::Ignore)
                return;
            bool creating = m_streamAnswer.load() == StreamAnswer::Create;
            out.string(creating ? "_result" : "_error");
            out.number(command.transaction);
            out.null();
            if (creating) {
                uint32_t id = client.nextStreamId++;
                client.streams[id];
                out.number(id);
            } else {
                writeStatus(out, "error", "NetConnection.Call.Failed", -1);
            }
            answer(client, bytes);
            return;
        }
        if (command.name == "deleteStream") {
            if (!command.arguments.empty())
                endStream(client, uint32_t(command.arguments[0].number));
            return;
        }
        if (command.name == "_result" || command.name == "_error" || command.transaction == 0)
            return;
        bool failing = command.name == "fail";
        out.string(failing ? "_error" : "_result");
        out.number(command.transaction);
        out.null();
        if (failing)
            writeStatus(out, "error", "NetConnection.Call.Failed", -1);
        else if (!command.arguments.empty() && command.arguments[0].kind == Amf0Value::Text)
            out.string(command.arguments[0].text);
        else
            out.null();
        answer(client, bytes);
    }

    static uint32_t readTime(const uint8_t* bytes)
    {
        return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    }

    // Writes a message on the stream's answer flow, opened on the first message as a return flow
    // of the first flow the client opened for the stream, named by the stream's id.
    void sendOnStream(ServedClient& client, uint32_t id, const StreamMessage& message)
    {
        ServedStream& stream = client.streams[id];
        if (!stream.outgoing && stream.incoming) {
            RefPtr<FlowMetadata> metadata = makeRef<FlowMetadata>(id, 0);
            stream.outgoing = RefPtr<SendFlow>(instance().openReturnFlow(stream.incoming.get(), metadata.get(), 1 << 23, 5, nullptr));
        }
        if (!stream.outgoing)
            return;
        std::vector<uint8_t> wire = { message.type, uint8_t(message.timestamp >> 24), uint8_t(message.timestamp >> 16),
            uint8_t(message.timestamp >> 8), uint8_t(message.timestamp) };
        wire.insert(wire.end(), message.body.begin(), message.body.end());
        MessageLimits limits { -2, -2 };
        stream.outgoing->write(wire.data(), uint32_t(wire.size()), &limits);
    }
    void sendStatus(ServedClient& client, uint32_t id, const char* level, const char* code, const std::string& description)
    {
        netconn::BigEndianBuffer bytes;
        netconn::Amf0Output out(bytes);
        out.string("onStatus");
        out.number(0);
        out.null();
        out.beginObject();
        out.name("level");
        out.string(level);
        out.name("code");
        out.string(code);
        out.name("description");
        out.string(description);
        out.endObject();
        sendOnStream(client, id, { 20, 0, std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position()) });
    }
    // A user control event of the stream: its type, then the stream's id.
    void sendStreamEvent(ServedClient& client, uint32_t id, uint8_t event)
    {
        sendOnStream(client, id, { 4, 0, { 0, event, uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id) } });
    }

    void handleStreamCommand(ServedClient& client, uint32_t id, const Command& command)
    {
        ServedStream& stream = client.streams[id];
        std::string name = !command.arguments.empty() && command.arguments[0].kind == Amf0Value::Text ? command.arguments[0].text : std::string();
        if (command.name == "play") {
            stream.playing = name;
            auto recording = m_recordings.find(name);
            if (recording != m_recordings.end()) {
                sendStreamEvent(client, id, 4);
                sendStreamEvent(client, id, 0);
                sendStatus(client, id, "status", "NetStream.Play.Reset", "Playing and resetting " + name + ".");
                sendStatus(client, id, "status", "NetStream.Play.Start", "Started playing " + name + ".");
                for (const StreamMessage& message : recording->second)
                    sendOnStream(client, id, message);
                sendStreamEvent(client, id, 1);
                sendStatus(client, id, "status", "NetStream.Play.Stop", "Stopped playing " + name + ".");
                return;
            }
            if (publisherOf(name)) {
                sendStreamEvent(client, id, 0);
                sendStatus(client, id, "status", "NetStream.Play.Start", "Started playing " + name + ".");
                return;
            }
            stream.playing.clear();
            sendStatus(client, id, "error", "NetStream.Play.StreamNotFound", "Failed to play " + name + "; stream not found.");
            return;
        }
        if (command.name == "publish") {
            if (name.empty() || publisherOf(name)) {
                sendStatus(client, id, "error", "NetStream.Publish.BadName", name + " is not available.");
                return;
            }
            stream.publishing = name;
            sendStatus(client, id, "status", "NetStream.Publish.Start", name + " is now published.");
            return;
        }
        if (command.name == "closeStream")
            endStream(client, id);
    }
    void endStream(ServedClient& client, uint32_t id)
    {
        auto found = client.streams.find(id);
        if (found == client.streams.end())
            return;
        found->second.closed = true;
        found->second.playing.clear();
        found->second.publishing.clear();
    }
    const ServedStream* publisherOf(const std::string& name)
    {
        for (auto& [session, client] : m_clients) {
            for (auto& [id, stream] : client.streams) {
                if (!stream.publishing.empty() && stream.publishing == name)
                    return &stream;
            }
        }
        return nullptr;
    }
    // A join of a group: 0x01, then the option 0x15 holding the group's ID.
    void groupControl(ServedClient& client, RecvFlow* flow, const uint8_t* bytes, uint32_t length)
    {
        uint64_t optionLength = 0, type = 0;
        size_t first = length > 1 && bytes[0] == 0x01 ? vluDecode(bytes + 1, &optionLength, bytes + length) : 0;
        size_t second = first ? vluDecode(bytes + 1 + first, &type, bytes + length) : 0;
        size_t valueAt = 1 + first + second;
        if (!second || type != 0x15 || optionLength != second + 32 || length < valueAt + 32)
            return;
        static const char kDigits[] = "0123456789abcdef";
        std::string id;
        for (size_t i = valueAt; i < valueAt + 32; ++i) {
            id += kDigits[bytes[i] >> 4];
            id += kDigits[bytes[i] & 15];
        }
        client.groups.push_back({ { id }, RefPtr<RecvFlow>(keepAliveForTest(flow)), {}, {} });
        if (!m_groupIntroductions.load())
            return;
        for (Session* session : m_order) {
            ServedClient& member = m_clients[session];
            if (&member == &client || member.peerId.size() != 64)
                continue;
            for (const JoinedGroup& joined : member.groups) {
                if (joined.id != id)
                    continue;
                std::vector<uint8_t> message = { 11 };
                for (size_t i = 0; i < 64; i += 2)
                    message.push_back(uint8_t(std::stoi(member.peerId.substr(i, 2), nullptr, 16)));
                sendGroupControl(client.groups.back(), message);
            }
        }
    }
    // Writes on the server's control flow of the group, a return flow of the client's.
    void sendGroupControl(JoinedGroup& group, const std::vector<uint8_t>& message)
    {
        if (!group.outgoing && group.incoming) {
            RefPtr<FlowMetadata> metadata = makeRef<FlowMetadata>();
            metadata->setKind(FlowMetadata::GroupControl);
            group.outgoing = RefPtr<SendFlow>(instance().openReturnFlow(group.incoming.get(), metadata.get(), 1 << 16, 3, nullptr));
        }
        MessageLimits limits { -2, -2 };
        if (group.outgoing)
            group.outgoing->write(message.data(), uint32_t(message.size()), &limits);
    }

    // What a publishing stream sends is kept and goes to every stream that plays its name.
    void streamMessage(ServedClient& client, uint32_t id, const StreamMessage& message)
    {
        ServedStream& stream = client.streams[id];
        stream.sent.push_back(message);
        if (stream.publishing.empty())
            return;
        for (auto& [session, other] : m_clients) {
            for (auto& [otherId, played] : other.streams) {
                if (played.playing == stream.publishing && !played.closed)
                    sendOnStream(other, otherId, message);
            }
        }
    }

    // A hello for a peer ID this server's clients have: the initiator is redirected to the
    // client's address, and the client gets the hello forwarded with the initiator's address,
    // so that both ends send towards each other.
    void introduce(const uint8_t* discriminator, uint32_t discriminatorLength, const uint8_t* tag, uint32_t tagLength,
        const void* socketAddress)
    {
        EndpointDiscriminator wanted;
        if (!wanted.parse(discriminator, discriminatorLength) || !wanted.peerId())
            return;
        const char* wantedText = wanted.peerIdText();
        NetAddress initiator;
        if (!wantedText || !initiator.setFromSockaddr(socketAddress))
            return;
        for (auto& [session, client] : m_clients) {
            if (client.peerId != wantedText || !client.session)
                continue;
            ByteBuffer redirect;
            appendVlu(&redirect, tagLength);
            redirect.append(tag, tagLength);
            appendAddress(&redirect, client.session->farAddress());
            instance().startup()->send(StartupSession::kRedirect, redirect.data(), redirect.length(), nullptr, 0,
                interfaceKey, initiator, StartupSession::StartupModeFlag);
            ByteBuffer forwarded;
            appendVlu(&forwarded, discriminatorLength);
            forwarded.append(discriminator, discriminatorLength);
            appendAddress(&forwarded, initiator);
            forwarded.append(tag, tagLength);
            client.session->sendChunk(Session::ForwardedHelloChunk, forwarded.data(), forwarded.length());
            ++m_introductions;
            return;
        }
    }

    // An address in the compact form the startup chunks carry.
    static void appendAddress(ByteBuffer* out, const NetAddress& address)
    {
        uint8_t bytes[32];
        out->append(bytes, uint32_t(address.encode(bytes)));
    }

    static std::pair<int, uint16_t> boundLoopback()
    {
        uint16_t port = 0;
        int fd = bindLoopback(&port);
        return { fd, port };
    }

    uint16_t m_port;
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_introductions { 0 };
    std::atomic<ConnectAnswer> m_connectAnswer { ConnectAnswer::Accept };
    std::atomic<StreamAnswer> m_streamAnswer { StreamAnswer::Create };
    std::atomic<bool> m_groupIntroductions { true };
    std::map<std::string, std::vector<StreamMessage>> m_recordings;
    std::map<Session*, ServedClient> m_clients;
    std::vector<Session*> m_order;
    std::mutex m_workLock;
    std::condition_variable m_workDone;
    std::deque<std::function<void()>> m_work;
    std::thread m_thread;
};

} // namespace peer::testing
