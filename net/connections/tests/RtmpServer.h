#pragma once

// A real RTMP peer for tests and benchmarks: nginx with its RTMP module, started in the
// foreground on a free loopback port with its configuration, log and files in a temporary
// folder, and stopped by its process id. RtmpTestClient speaks to it through the chunk layer
// alone over a plain socket.

#include "net/connections/BigEndianBuffer.h"
#include "net/connections/rtmp/ChunkStream.h"
#include "net/connections/rtmp/ChunkStreamReader.h"
#include "net/connections/rtmp/ChunkStreamWriter.h"
#include "net/connections/rtmp/ConnectionClock.h"
#include "net/connections/rtmp/MediaTag.h"
#include "tests/support/LoopbackPort.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace netconn::testing {

class RtmpServer {
public:
    static constexpr const char* kProgram = "/usr/sbin/nginx";
    static constexpr const char* kModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

    ~RtmpServer() { stop(); }

    static bool isInstalled() { return access(kProgram, X_OK) == 0 && access(kModule, R_OK) == 0; }

    // Starts the server; false with error() telling why. Files put in mediaFolder() before a
    // play request are served by the application "vod"; "live" relays published streams;
    // "record" relays them and records each into mediaFolder() as NAME.qbz, telling the
    // publisher ("NetStream.Record.Start", "NetStream.Record.Stop"); "append" does the same,
    // adding each publish of a name to what its file holds.
    bool start()
    {
        char pattern[] = "/tmp/glimt-rtmp-XXXXXX";
        if (!mkdtemp(pattern))
            return fail("no temporary folder");
        m_folder = pattern;
        std::filesystem::create_directory(mediaFolder());
        // The port was free a moment ago; another program may bind it before nginx does, and
        // then nginx ends at once: it is tried again on another port.
        for (int attempt = 1;; ++attempt) {
            Launch launched = launch();
            if (launched != Launch::PortTaken)
                return launched == Launch::Listening;
            if (attempt == kLaunchAttempts)
                return fail("nginx found each port taken: " + log());
        }
    }

    void stop()
    {
        stopProcess();
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
            m_folder.clear();
        }
    }

    // A blocking TCP connection to the server, or -1.
    int connectSocket() const
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return -1;
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return fd;
    }

    uint16_t port() const { return m_port; }
    std::string mediaFolder() const { return m_folder + "/media"; }
    // Writes a 4 s clip of ffmpeg's test picture (H.264 at 160x120, 25 frames a second, a key
    // frame each second) and a 440 Hz tone (AAC) into mediaFolder() under the name, for the
    // recorded application to serve; false when ffmpeg could not make it.
    bool writeTestClip(const std::string& name) const
    {
        std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi"
                              " -i sine=frequency=440:sample_rate=44100 -t 4 -c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac "
            + mediaFolder() + "/" + name;
        return std::system(command.c_str()) == 0;
    }
    const std::string& error() const { return m_error; }
    std::string log() const
    {
        std::ifstream in(m_folder + "/error.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    enum class Launch {
        Listening,
        Failed,
        PortTaken,
    };
    static constexpr int kLaunchAttempts = 5;

    // Writes the configuration for a free port and starts nginx on it.
    Launch launch()
    {
        m_port = glimt::testing::unusedLoopbackPort();
        if (!m_port)
            return launchFailed("no free loopback port");
        std::remove((m_folder + "/error.log").c_str());
        std::ofstream config(m_folder + "/nginx.conf");
        config << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
               << "pid " << m_folder << "/nginx.pid;\n"
               << "error_log " << m_folder << "/error.log info;\n"
               << "load_module " << kModule << ";\n"
               << "events { worker_connections 64; }\n"
               << "rtmp {\n  server {\n    listen 127.0.0.1:" << m_port
               << ";\n    chunk_size 4096;\n    ack_window 3000000;\n"
               << "    application live { live on; }\n"
               << "    application vod { play " << mediaFolder() << "; }\n"
               << "    application record { live on; record all; record_path " << mediaFolder()
               << "; record_suffix .qbz; record_notify on; }\n"
               << "    application append { live on; record all; record_path " << mediaFolder()
               << "; record_suffix .qbz; record_notify on; record_append on; }\n  }\n}\n";
        config.close();
        // The paths are made before the fork: the child of a process with other threads may not
        // allocate (another thread may have held the allocator's lock as it forked).
        std::string output = m_folder + "/output.log";
        std::string conf = m_folder + "/nginx.conf";
        std::string errors = m_folder + "/error.log";
        m_pid = fork();
        if (m_pid < 0)
            return launchFailed("fork failed");
        if (m_pid == 0) {
            int log = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            execl(kProgram, kProgram, "-p", m_folder.c_str(), "-c", conf.c_str(), "-e", errors.c_str(), nullptr);
            _exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return launchFailed("nginx ended at start: " + log());
            }
            // nginx tells a port it could not bind (and then tries again for a while); it
            // names the system it runs on once its sockets listen. A connection alone could be
            // answered by the program that took the port.
            std::string started = log();
            if (started.find("Address already in use") != std::string::npos) {
                stopProcess();
                return Launch::PortTaken;
            }
            if (started.find(" OS: ") != std::string::npos) {
                int probe = connectSocket();
                if (probe >= 0) {
                    close(probe);
                    return Launch::Listening;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return launchFailed("nginx did not listen: " + log());
    }

    void stopProcess()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    bool fail(const std::string& why)
    {
        m_error = why;
        return false;
    }
    Launch launchFailed(const std::string& why)
    {
        fail(why);
        return Launch::Failed;
    }

    std::string m_folder;
    std::string m_error;
    uint16_t m_port { 0 };
    pid_t m_pid { -1 };
};

// AMF0 values of the commands the tests send, written by hand.
namespace amf0 {

constexpr uint8_t kNumber = 0x00;
constexpr uint8_t kString = 0x02;
constexpr uint8_t kObject = 0x03;
constexpr uint8_t kNull = 0x05;
constexpr uint8_t kObjectEnd = 0x09;

inline void writeString(BigEndianBuffer& out, const char* text)
{
    out.writeU8(kString);
    out.writeString(text, BigEndianBuffer::kShortString);
}

inline void writeNumber(BigEndianBuffer& out, double value)
{
    out.writeU8(kNumber);
    out.writeDouble(value);
}

// A command's name, transaction id and null command object.
inline void writeCommand(BigEndianBuffer& out, const char* name, double transaction)
{
    writeString(out, name);
    writeNumber(out, transaction);
    out.writeU8(kNull);
}

// connect(transaction 1, {app, tcUrl, objectEncoding 0}).
inline void writeConnect(BigEndianBuffer& out, const std::string& app, const std::string& url)
{
    writeString(out, "connect");
    writeNumber(out, 1);
    out.writeU8(kObject);
    out.writeString("app", BigEndianBuffer::kShortString);
    writeString(out, app.c_str());
    out.writeString("tcUrl", BigEndianBuffer::kShortString);
    writeString(out, url.c_str());
    out.writeString("objectEncoding", BigEndianBuffer::kShortString);
    writeNumber(out, 0);
    out.writeU16(0);
    out.writeU8(kObjectEnd);
}

// The name and transaction id of a command reply; the reader stands after them.
inline std::string readCommandName(BigEndianBuffer& in, double& transaction)
{
    if (in.readU8() != kString)
        return {};
    std::unique_ptr<char[]> name = in.readString(BigEndianBuffer::kShortString);
    transaction = in.readU8() == kNumber ? in.readDouble() : -1;
    return in.overrun() || !name ? std::string() : std::string(name.get());
}

} // namespace amf0

struct SteadyClock : ConnectionClock {
    std::chrono::steady_clock::time_point start { std::chrono::steady_clock::now() };
    int32_t getTime() override
    {
        return int32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
};

// A client connection made of the chunk layer alone: the reader's events go to the writer as a
// transport hands them over; commands go out on a command channel (chunk stream 3), media on a
// stream of their own (chunk stream 4).
class RtmpTestClient {
public:
    explicit RtmpTestClient(int socket)
        : m_socket(socket)
    {
        m_reader.setInput(input, this);
        m_reader.setEventFunction(event, this);
        m_writer.setOutput(output, this);
        for (Channel* channel : { &m_commands, &m_media })
            channel->stream->setPull(pullChannel, channel);
        m_writer.addStream(m_commands.stream, ChunkStreamWriter::kCommandWeight, ChunkStreamWriter::kCommandMode);
        m_writer.addStream(m_media.stream, 1, 0);
    }
    ~RtmpTestClient()
    {
        for (Channel* channel : { &m_commands, &m_media }) {
            m_writer.closeStream(channel->stream);
            for (MediaTag* message : channel->queue)
                delete message;
        }
        if (m_socket >= 0)
            close(m_socket);
    }

    // Sends and receives until done() or the time is up; received messages go to inbox.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (m_reader.failed() || m_closed || std::chrono::steady_clock::now() > deadline)
                return false;
            pump(10);
        }
        return true;
    }

    // Sends what the writer has, waits at most waitMs for bytes and reads them.
    void pump(int waitMs)
    {
        for (;;) {
            bool wrote = false;
            delete m_writer.writeStep(wrote);
            if (!wrote)
                break;
        }
        pollfd ready { m_socket, POLLIN, 0 };
        poll(&ready, 1, waitMs);
        receive();
    }

    void receive()
    {
        bool more = true;
        while (more && !m_reader.failed()) {
            MediaTag* message = m_reader.readMessage(more);
            if (message)
                inbox.emplace_back(message);
            else
                break;
        }
        m_reader.sendAckIfDue(1);
    }

    // Queues a command message (type 20) on the command channel.
    void sendCommand(const uint8_t* bytes, int32_t length, uint32_t streamId = 0)
    {
        auto* message = new MediaTag(uint32_t(length));
        message->append(bytes, uint32_t(length));
        message->setType(MessageType::Amf0Command);
        message->setStreamId(streamId);
        m_commands.queue.push_back(message);
    }

    // Queues an audio or video message on the media stream; the client takes it.
    void sendMedia(MediaTag* message) { m_media.queue.push_back(message); }

    // connect to the application, then waits for its "_result".
    bool connectTo(const std::string& app, uint16_t port)
    {
        BigEndianBuffer connect;
        amf0::writeConnect(connect, app, "rtmp://127.0.0.1:" + std::to_string(port) + "/" + app);
        sendCommand(connect.data(), connect.position());
        return awaitReply(1) >= 0;
    }

    // createStream; the new message stream id, or -1.
    double createStream()
    {
        double transaction = ++m_transaction;
        BigEndianBuffer create;
        amf0::writeCommand(create, "createStream", transaction);
        sendCommand(create.data(), create.position());
        return awaitReply(transaction);
    }

    // A command on a message stream: its name, transaction 0, null, then one string argument.
    void sendStreamCommand(const char* name, const char* argument, uint32_t streamId)
    {
        BigEndianBuffer command;
        amf0::writeCommand(command, name, 0);
        amf0::writeString(command, argument);
        sendCommand(command.data(), command.position(), streamId);
    }

    // Pumps until a received message mentions the status code; the messages before it are dropped.
    bool awaitStatus(const char* code)
    {
        bool seen = false;
        return pumpUntil([&] {
            while (!seen && !inbox.empty()) {
                seen = mentions(*inbox.front(), code);
                inbox.pop_front();
            }
            return seen;
        });
    }

    static bool mentions(const MediaTag& message, const char* text)
    {
        std::string payload(reinterpret_cast<const char*>(message.data()), message.dataSize());
        return payload.find(text) != std::string::npos;
    }

    ChunkStreamReader& reader() { return m_reader; }
    ChunkStreamWriter& writer() { return m_writer; }
    bool outboxEmpty() const { return m_commands.queue.empty() && m_media.queue.empty(); }
    std::deque<std::unique_ptr<MediaTag>> inbox;
    std::vector<uint16_t> userControlEvents;
    uint64_t bytesReceived { 0 };

private:
    // Reads through a buffer, as a transport does: one system call brings many chunks' bytes
    // instead of one per header and payload part.
    static int32_t input(void* data, uint8_t* buffer, int32_t count, bool)
    {
        auto* client = static_cast<RtmpTestClient*>(data);
        if (client->m_bufferAt == client->m_bufferEnd) {
            ssize_t n = recv(client->m_socket, client->m_buffer.data(), client->m_buffer.size(), MSG_DONTWAIT);
            if (n == 0)
                client->m_closed = true;
            if (n <= 0)
                return 0;
            client->bytesReceived += uint64_t(n);
            client->m_bufferAt = 0;
            client->m_bufferEnd = size_t(n);
        }
        size_t n = std::min(size_t(count), client->m_bufferEnd - client->m_bufferAt);
        std::memcpy(buffer, client->m_buffer.data() + client->m_bufferAt, n);
        client->m_bufferAt += n;
        return int32_t(n);
    }
    static int32_t output(void* data, const uint8_t* bytes, int32_t count)
    {
        auto* client = static_cast<RtmpTestClient*>(data);
        ssize_t n = send(client->m_socket, bytes, size_t(count), MSG_NOSIGNAL);
        return n < 0 ? 0 : int32_t(n);
    }
    static void event(void* data, const ChunkEvent& event)
    {
        auto* client = static_cast<RtmpTestClient*>(data);
        if (event.code == ChunkEventCode::UserControl)
            client->userControlEvents.push_back(
                uint16_t(event.message->payloadU8(0) << 8 | event.message->payloadU8(1)));
        if (!client->m_writer.handleEvent(event) && event.code == ChunkEventCode::AcknowledgementDue)
            delete event.message;
    }
    // The number after the "_result" of the transaction (the new stream id of a createStream,
    // 0 when there is none), or -1; the messages before it are dropped.
    double awaitReply(double transaction)
    {
        double result = -1;
        pumpUntil([&] {
            while (result < 0 && !inbox.empty()) {
                std::unique_ptr<MediaTag> reply = std::move(inbox.front());
                inbox.pop_front();
                BigEndianBuffer in(reply->data(), int32_t(reply->dataSize()));
                double replied = 0;
                if (amf0::readCommandName(in, replied) != "_result" || replied != transaction)
                    continue;
                result = 0;
                uint8_t marker = in.readU8();
                if (marker == amf0::kNull && in.readU8() == amf0::kNumber)
                    result = in.readDouble();
            }
            return result >= 0;
        });
        return result;
    }

    struct Channel {
        ChunkStream* stream { new ChunkStream };
        std::deque<MediaTag*> queue;
    };

    static MediaTag* pullChannel(void* data, int32_t, int32_t* streamId, int32_t* timestamp)
    {
        auto* channel = static_cast<Channel*>(data);
        if (channel->queue.empty())
            return nullptr;
        MediaTag* message = channel->queue.front();
        channel->queue.pop_front();
        *streamId = int32_t(message->streamId());
        *timestamp = int32_t(message->timestamp());
        return message;
    }

    int m_socket;
    bool m_closed { false };
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(65536);
    size_t m_bufferAt { 0 };
    size_t m_bufferEnd { 0 };
    SteadyClock m_clock;
    ChunkStreamReader m_reader { &m_clock };
    ChunkStreamWriter m_writer { &m_clock };
    Channel m_commands;
    Channel m_media;
    double m_transaction { 1 };
};

} // namespace netconn::testing
