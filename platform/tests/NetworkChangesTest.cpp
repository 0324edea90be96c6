// The network monitor against the kernel: in a network namespace of its own (a child process
// that unshares its network, as root may), bringing the loopback interface up is announced
// (the link, its addresses and routes), and nothing is announced while nothing changes.

#include "platform/NetworkChanges.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sets the loopback interface of the process's network namespace up or down; false with errno.
bool setLoopbackUp(bool up)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool done = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (done) {
        request.ifr_flags = short(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
        done = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    close(fd);
    return done;
}

// Runs the steps in a child process with a network of its own; what the child writes on the
// pipe comes back ("skip: ..." when the system gives no namespace).
std::string inPrivateNetwork(std::string (*steps)())
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        std::string result = unshare(CLONE_NEWNET) == 0 ? steps() : "skip: " + std::string(std::strerror(errno));
        ssize_t written = write(pipeFds[1], result.data(), result.size());
        _exit(written == ssize_t(result.size()) ? 0 : 1);
    }
    close(pipeFds[1]);
    std::string result;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

std::string watchLoopback()
{
    platform::NetworkChangeMonitor monitor;
    std::string error;
    if (!monitor.start(error))
        return "skip: " + error;
    std::string out;
    // A new namespace holds only its loopback interface, down: nothing is announced.
    out += "quiet " + std::to_string(monitor.takeChanges());
    if (!setLoopbackUp(true))
        return "skip: cannot set lo up: " + std::string(std::strerror(errno));
    bool announced = monitor.waitForChanges(5000);
    int changes = monitor.takeChanges();
    out += std::string(" up ") + (announced ? "announced " : "silent ") + (changes > 0 ? "changes" : "none");
    setLoopbackUp(false);
    announced = monitor.waitForChanges(5000);
    out += std::string(" down ") + (announced && monitor.takeChanges() > 0 ? "changes" : "none");
    return out;
}

} // namespace

TEST(NetworkChangeMonitor, TheKernelsAnnouncementsAreChanges)
{
    std::string result = inPrivateNetwork(watchLoopback);
    if (result.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << "no private network namespace here (" << result.substr(6) << ")";
    EXPECT_EQ(result, "quiet 0 up announced changes down changes");
}

TEST(NetworkChangeMonitor, UnstartedMonitorReportsNothing)
{
    platform::NetworkChangeMonitor monitor;
    EXPECT_FALSE(monitor.isStarted());
    EXPECT_EQ(monitor.takeChanges(), 0);
    EXPECT_FALSE(monitor.waitForChanges(0));
    std::string error;
    ASSERT_TRUE(monitor.start(error)) << error;
    EXPECT_TRUE(monitor.start(error));
    EXPECT_TRUE(monitor.isStarted());
    EXPECT_FALSE(monitor.isRefused());
}

// The machine's addresses as the kernel lists them (/proc/net/if_inet6 for IPv6) are its
// interface addresses; documentation addresses and texts that are no address are not.
TEST(NetworkChangeMonitor, InterfaceAddressesAreTheKernelsOwn)
{
    EXPECT_TRUE(platform::isInterfaceAddress("127.0.0.1"));
    FILE* list = std::fopen("/proc/net/if_inet6", "r");
    int listed = 0;
    char hex[40] = {};
    while (list && std::fscanf(list, "%32s %*s %*s %*s %*s %*s", hex) == 1) {
        std::string address;
        for (int i = 0; i < 32; i += 4)
            address += std::string(hex + i, 4) + (i < 28 ? ":" : "");
        EXPECT_TRUE(platform::isInterfaceAddress(address)) << address;
        ++listed;
    }
    if (list)
        std::fclose(list);
    for (const char* other : { "192.0.2.77", "2001:db8::77", "not an address", "", "127.0.0.1 " })
        EXPECT_FALSE(platform::isInterfaceAddress(other)) << other;
    RecordProperty("ipv6Addresses", listed);
}
