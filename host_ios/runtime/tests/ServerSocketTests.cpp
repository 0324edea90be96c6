// A ServerSocket of an application movie's program, end to end: the program (scripts/
// ServerSocket.gs) traces the errors of misuse and listens on a loopback port; a Python client
// (socket_client.py) connects, and the connection's Socket greets it, answers its data and
// sees it close, while the host ticks the player.

#include "host_ios/runtime/MoviePlayback.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "host_ios/runtime/tests/HostTestSupport.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace runtime::testing {
namespace {

using HostServerSocket = HostTest;

TEST_F(HostServerSocket, AScriptServerSocketServesAPythonClientOnLoopback)
{
    QORRuntime& runtime = launchRuntime();
    HostPlatform& platform = runtime.platformPlayer()->platform();
    platform.setTrace(HostPlatform::Trace::Keep);
    MoviePlayback playback(runtime);
    std::string block = GLIMT_SERVER_SOCKET_BLOCK;
    ASSERT_TRUE(playback.registerCompiledBlock(readFile(block.substr(0, block.size() - 4) + ".stub"), readFile(block)));
    ASSERT_EQ(playback.load("app:/main.zkt", readMovie("host_runtime_server_socket")), PlayStatus::Completed);

    // Misuse, in the program's order: bound twice, port 65536, a host name, a negative
    // backlog, listening and closing unbound, binding after close, reading a Socket without a
    // connection, and connecting to a host (not built).
    std::vector<std::string> lines = platform.traceLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "errors 2002 2003 2004 2006 2002 2002 2002 2002 1001");
    EXPECT_EQ(lines[1], "unbound true false false null 0");
    EXPECT_EQ(lines[2], "any true 0.0.0.0 true");
    EXPECT_EQ(lines[3], "listening true true 127.0.0.1");
    ASSERT_EQ(lines[4].rfind("port ", 0), 0u);
    int port = std::stoi(lines[4].substr(5));
    ASSERT_GT(port, 0);

    std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_RUNTIME_TEST_DIR + "/socket_client.py "
        + std::to_string(port) + " 2>&1";
    FILE* client = popen(command.c_str(), "r");
    ASSERT_NE(client, nullptr);
    std::string received;
    int status = -1;
    std::thread reader([&] {
        char buffer[256];
        while (size_t count = fread(buffer, 1, sizeof buffer, client))
            received.append(buffer, count);
        status = pclose(client);
    });
    // The accept loop and the connection answer between frames.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform.traceLines().size() < 9 && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(playback.runFrames(1), PlayStatus::Completed);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reader.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << received;
    EXPECT_EQ(received, "hello\nbye\n");
    lines = platform.traceLines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[5], "connect connect true true 127.0.0.1 true");
    EXPECT_EQ(lines[6], "data 4 ping");
    // The client's close: the Socket is no longer connected and closing it again is refused;
    // the closed server is neither bound nor listening.
    EXPECT_EQ(lines[7], "close false");
    EXPECT_EQ(lines[8], "server false false 2002");
}

} // namespace
} // namespace runtime::testing
