// 100 MB over HTTP from a local nginx (started here on a free loopback port, serving a file made
// here), read by a script through URLStream.readBytes at each "progress", against curl fetching
// the same file from the same server to /dev/null, in the same run, rounds alternating. The
// player runs as the launcher runs it in real time: a frame at each frame interval, and between
// frames the player's messages delivered as soon as the player asks for them
// (MoviePlayback::deliverMessagesUntil). Each side keeps its fastest round; curl's time is its
// own transfer time (--write-out), without its process start. The goal is the URL stream within
// 1.1 times curl's time.

#include "gc/GCHeap.h"
#include "host_ios/runtime/HostPlatform.h"
#include "host_ios/runtime/MoviePlayback.h"
#include "host_ios/runtime/QORRuntime.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "platform/FileSystem.h"
#include "platform/PlatformTime.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "tests/support/LoopbackPort.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kFileBytes = size_t(100) << 20;
constexpr int kRounds = 5;
constexpr const char* kNginx = "/usr/sbin/nginx";

std::vector<uint8_t> readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// nginx serving one folder over plain HTTP, in the foreground, its configuration, logs and
// temporary files in a folder of its own; stopped by its process id.
class StaticFileServer {
public:
    ~StaticFileServer() { stop(); }

    bool start(const std::string& folder, std::string& error)
    {
        if (access(kNginx, X_OK) != 0) {
            error = "nginx is not installed";
            return false;
        }
        m_folder = folder;
        m_port = glimt::testing::unusedLoopbackPort();
        std::ofstream config(folder + "/nginx.conf");
        config << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
               << "pid " << folder << "/nginx.pid;\nerror_log " << folder << "/error.log;\n"
               << "events { worker_connections 64; }\n"
               << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
               << "  client_body_temp_path " << folder << "/body;\n  proxy_temp_path " << folder << "/proxy;\n"
               << "  fastcgi_temp_path " << folder << "/fastcgi;\n  uwsgi_temp_path " << folder << "/uwsgi;\n"
               << "  scgi_temp_path " << folder << "/scgi;\n"
               << "  types { application/octet-stream bin; }\n"
               << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    root " << folder << "/files;\n  }\n}\n";
        config.close();
        m_pid = fork();
        if (m_pid == 0) {
            int log = open((folder + "/output.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            std::string file = folder + "/nginx.conf";
            execl(kNginx, kNginx, "-p", folder.c_str(), "-c", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (m_pid < 0 || m_port == 0) {
            error = "nginx could not be started";
            return false;
        }
        // Ready once it accepts a connection (five seconds at most).
        for (int attempt = 0; attempt < 500; ++attempt) {
            if (accepts())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        error = "nginx did not listen; see " + folder + "/error.log";
        return false;
    }
    void stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(m_port) + "/" + name; }

private:
    bool accepts() const
    {
        int descriptor = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool connected = connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(descriptor);
        return connected;
    }

    std::string m_folder;
    uint16_t m_port { 0 };
    pid_t m_pid { -1 };
};

// curl's own transfer time of the URL to /dev/null in seconds, or a negative value when it
// failed or fetched another size.
double curlSeconds(const std::string& url)
{
    std::string command = "curl -s -o /dev/null --write-out '%{time_total} %{size_download}' '" + url + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    double seconds = -1;
    unsigned long long size = 0;
    bool read = std::fscanf(pipe, "%lf %llu", &seconds, &size) == 2;
    if (pclose(pipe) != 0 || !read || size != kFileBytes)
        return -1;
    return seconds;
}

// A launched runtime playing the benchmark's movie, in a sandbox folder of its own; torn down
// with its heap when it goes.
class URLStreamPlayer {
public:
    URLStreamPlayer(const std::string& root)
    {
        PlatformSandbox::setRoot(root);
        platform::initTimerBase();
        grumel::GCHeap::enterLockInit();
        grumel::GCHeap::init(grumel::GCHeapConfig());
        runtime::QORRuntime& host = runtime::QORRuntime::instance();
        std::string directory = root + "/application";
        std::filesystem::create_directories(directory);
        std::u16string units(directory.begin(), directory.end());
        host.launch(units.c_str(), units.c_str(), false, false, nullptr, nullptr);
        m_playback = std::make_unique<runtime::MoviePlayback>(host);
        std::string stubPath = std::filesystem::path(GLIMT_URL_STREAM_BENCH_BLOCK).replace_extension(".stub").string();
        if (!host.bootstrapFailure().empty() || !host.platformPlayer()
            || !m_playback->registerCompiledBlock(readWholeFile(stubPath), readWholeFile(GLIMT_URL_STREAM_BENCH_BLOCK)))
            return;
        host.platformPlayer()->platform().setTrace(runtime::HostPlatform::Trace::Keep);
        m_ready = m_playback->load("app:/main.zkt", readWholeFile(GLIMT_URL_STREAM_BENCH_MOVIE))
            == runtime::PlayStatus::Completed;
    }
    ~URLStreamPlayer()
    {
        m_playback.reset();
        runtime::QORRuntime::terminate();
        if (grumel::GCHeap::instance())
            grumel::GCHeap::destroy();
        PlatformSandbox::setRoot("");
    }

    bool ready() const { return m_ready; }

    // Loads the URL through the program's URLStream, playing frames and delivering messages as
    // the launcher does until the load ends: the seconds it took, or a negative value when it
    // did not end in "complete" with every byte read (why in failure).
    double load(const std::string& url, bool betweenFrames, std::string& failure)
    {
        runtime::QORRuntime& host = runtime::QORRuntime::instance();
        runtime::HostPlatform& platform = host.platformPlayer()->platform();
        player::CorePlayer& player = *host.player();
        player::PlayerAvmCore& core = *host.scriptCore();
        size_t traced = platform.traceLines().size();
        Clock::time_point start = Clock::now();
        timespec cpuStart {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
        pondrak::embed::Report started = core.runNative([&] {
            pondrak::Atom function = player::PlayerToplevel(core).getDefinition(
                core.movieDomain(*host.rootMovie()), core.internStringLatin1("glimt.urlbench.start"), 1065);
            pondrak::Atom argv[] = { pondrak::nullObjectAtom, core.internStringLatin1(url.c_str())->toAtom() };
            core.toplevel()->callFunction(function, 1, argv);
        });
        if (!started.completed()) {
            failure = "start: " + started.message;
            return -1;
        }
        auto interval = std::chrono::microseconds(int64_t(1e6 / std::max(1.0, player.frameRate())));
        Clock::time_point deadline = start + std::chrono::seconds(60);
        while (platform.traceLines().size() == traced && Clock::now() < deadline) {
            Clock::time_point due = Clock::now() + interval;
            if (m_playback->runFrames(1) != runtime::PlayStatus::Completed) {
                failure = "the player stopped";
                return -1;
            }
            if (betweenFrames)
                m_playback->deliverMessagesUntil(due);
            else
                std::this_thread::sleep_until(due);
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        timespec cpuEnd {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
        playerThreadSeconds = double(cpuEnd.tv_sec - cpuStart.tv_sec) + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) * 1e-9;
        if (platform.traceLines().size() == traced) {
            failure = "the load did not end within a minute";
            return -1;
        }
        const std::string& line = platform.traceLines()[traced];
        if (line != "complete " + std::to_string(kFileBytes)) {
            failure = line;
            return -1;
        }
        return seconds;
    }

    // The player thread's processor time during the last load.
    double playerThreadSeconds { 0 };

private:
    std::unique_ptr<runtime::MoviePlayback> m_playback;
    bool m_ready { false };
};

void BM_URLStreamReadBytes100MB(benchmark::State& state)
{
    char pattern[] = "/tmp/glimt-url-stream-bench-XXXXXX";
    std::string root = mkdtemp(pattern);
    std::filesystem::create_directories(root + "/server/files");
    {
        std::vector<uint8_t> bytes(kFileBytes);
        std::mt19937_64 noise(50);
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            uint64_t value = noise();
            std::memcpy(bytes.data() + i, &value, 8);
        }
        std::ofstream(root + "/server/files/large.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string error;
    {
        StaticFileServer server;
        URLStreamPlayer player(root + "/player");
        if (!server.start(root + "/server", error) || !player.ready()) {
            state.SkipWithError(error.empty() ? "the benchmark movie does not play" : error.c_str());
        } else {
            std::string url = server.url("large.bin");
            double bestStream = 1e9;
            double bestCurl = 1e9;
            double playerThread = 0;
            for (auto _ : state) {
                for (int round = 0; round < kRounds && error.empty(); ++round) {
                    double curl = curlSeconds(url);
                    double stream = player.load(url, state.range(0) != 0, error);
                    if (curl < 0 && error.empty())
                        error = "curl failed";
                    bestCurl = std::min(bestCurl, curl);
                    if (stream < bestStream)
                        playerThread = player.playerThreadSeconds;
                    bestStream = std::min(bestStream, stream);
                }
            }
            if (!error.empty()) {
                state.SkipWithError(error.c_str());
            } else {
                state.counters["stream_s"] = bestStream;
                state.counters["curl_s"] = bestCurl;
                state.counters["player_thread_s"] = playerThread;
                state.counters["stream_MBps"] = double(kFileBytes) / 1e6 / bestStream;
                state.counters["times_curl"] = bestStream / bestCurl;
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
// between_frames 0 plays the launcher as it was: messages delivered only by the frames.
BENCHMARK(BM_URLStreamReadBytes100MB)
    ->ArgName("between_frames")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
