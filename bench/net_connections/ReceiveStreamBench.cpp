// Receiving a recorded stream from nginx's RTMP module: the chunk layer's client (handshake,
// connect, createStream, a buffer length of an hour so that the server sends as fast as the link
// allows, play) against ffmpeg's RTMP client asked for the same stream with the same buffer and
// copying it to nowhere. Both times include connecting; ffmpeg's also its process start, which
// its own line "ffmpeg start" measures alone. The stream is made once by ffmpeg: 30 seconds of
// H.264 video at a constant 20 Mbit/s (padded: about 75 MB) and AAC sound in an MP4 file in the server's media folder.

#include "net/connections/ByteOrder.h"
#include "net/connections/tests/RtmpServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using netconn::MediaTag;
using netconn::testing::RtmpServer;
using netconn::testing::RtmpTestClient;

constexpr uint32_t kBufferMs = 3600000;
constexpr const char* kStreamName = "recorded.mp4";

// The server with its recorded stream, made on first use and kept for the whole run.
RtmpServer* sharedServer(std::string& error)
{
    static RtmpServer server;
    static bool ready = false;
    static std::string failure;
    if (ready || !failure.empty()) {
        error = failure;
        return ready ? &server : nullptr;
    }
    if (!RtmpServer::isInstalled())
        failure = "nginx with its RTMP module is not installed";
    else if (!server.start())
        failure = server.error();
    else {
        std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=25 -f lavfi"
                              " -i sine=frequency=440:sample_rate=44100 -t 30 -c:v libx264 -preset ultrafast -b:v 20M"
                              " -minrate 20M -maxrate 20M -bufsize 20M -x264-params nal-hrd=cbr -pix_fmt yuv420p -c:a "
                              "aac -b:a 128k -movflags +faststart "
            + server.mediaFolder() + "/" + kStreamName;
        if (std::system(command.c_str()) != 0)
            failure = "ffmpeg could not make the recorded stream";
    }
    ready = failure.empty();
    error = failure;
    return ready ? &server : nullptr;
}

// Receives the whole stream through the chunk layer; the media bytes received, or 0.
uint64_t receiveWithChunkLayer(const RtmpServer& server)
{
    int socket = server.connectSocket();
    if (socket < 0)
        return 0;
    RtmpTestClient client(socket);
    if (!client.connectTo("vod", server.port()))
        return 0;
    double streamId = client.createStream();
    if (streamId < 0)
        return 0;
    uint8_t bufferLength[10] = { 0, 3 };
    netconn::storeU32(bufferLength + 2, uint32_t(streamId));
    netconn::storeU32(bufferLength + 6, kBufferMs);
    client.writer().queueUserControl(bufferLength, sizeof bufferLength);
    client.sendStreamCommand("play", kStreamName, uint32_t(streamId));
    uint64_t mediaBytes = 0;
    bool ended = false;
    bool ok = client.pumpUntil(
        [&] {
            while (!client.inbox.empty()) {
                std::unique_ptr<MediaTag> message = std::move(client.inbox.front());
                client.inbox.pop_front();
                if (message->kind() == netconn::MediaKind::Audio || message->kind() == netconn::MediaKind::Video)
                    mediaBytes += message->dataSize();
                else if (RtmpTestClient::mentions(*message, "NetStream.Play.Stop"))
                    ended = true;
            }
            return ended;
        },
        std::chrono::seconds(60));
    return ok ? mediaBytes : 0;
}

// Runs ffmpeg with the arguments and waits; true when it succeeded.
bool runFfmpeg(const std::vector<std::string>& arguments)
{
    pid_t pid = fork();
    if (pid == 0) {
        int nowhere = open("/dev/null", O_WRONLY);
        if (nowhere >= 0)
            dup2(nowhere, 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("ffmpeg"));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp("ffmpeg", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ReceiveRecordedStream_ChunkLayer(benchmark::State& state)
{
    std::string error;
    RtmpServer* server = sharedServer(error);
    if (!server) {
        state.SkipWithError(error.c_str());
        return;
    }
    uint64_t bytes = 0;
    for (auto _ : state) {
        uint64_t received = receiveWithChunkLayer(*server);
        if (!received) {
            state.SkipWithError("the stream did not arrive whole");
            return;
        }
        bytes += received;
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ReceiveRecordedStream_ChunkLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReceiveRecordedStream_Ffmpeg(benchmark::State& state)
{
    std::string error;
    RtmpServer* server = sharedServer(error);
    if (!server) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::string url = "rtmp://127.0.0.1:" + std::to_string(server->port()) + "/vod/" + kStreamName;
    for (auto _ : state) {
        if (!runFfmpeg({ "-hide_banner", "-loglevel", "error", "-rtmp_buffer", std::to_string(kBufferMs), "-i", url,
                "-c", "copy", "-f", "null", "-" })) {
            state.SkipWithError("ffmpeg could not receive the stream");
            return;
        }
    }
}
BENCHMARK(BM_ReceiveRecordedStream_Ffmpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// ffmpeg's process start and exit alone, to read its receive time against.
void BM_FfmpegStart(benchmark::State& state)
{
    for (auto _ : state) {
        if (!runFfmpeg({ "-hide_banner", "-loglevel", "error", "-version" })) {
            state.SkipWithError("ffmpeg did not run");
            return;
        }
    }
}
BENCHMARK(BM_FfmpegStart)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
