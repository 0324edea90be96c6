#pragma once

#include <string>

// The system's network configuration as it changes: interfaces going up and down, addresses
// and routes coming and going, as the kernel announces them on its routing socket (netlink).
// The stand-in of a device's reachability notifications.
namespace platform {

class NetworkChangeMonitor {
public:
    NetworkChangeMonitor() = default;
    ~NetworkChangeMonitor();
    NetworkChangeMonitor(const NetworkChangeMonitor&) = delete;
    NetworkChangeMonitor& operator=(const NetworkChangeMonitor&) = delete;

    // Joins the kernel's announcements; false with a message when the system refuses. Once
    // refused the monitor stays so (isRefused) and is not asked again.
    bool start(std::string& error);
    bool isStarted() const { return m_socket >= 0; }
    bool isRefused() const { return m_refused; }
    // Reads, without waiting, what the kernel announced since the last call: the number of
    // changes among them (an announcement lost to a full socket buffer counts as one).
    // Messages from anything but the kernel are dropped.
    int takeChanges();
    // Waits at most that long for an announcement; true when one is waiting.
    bool waitForChanges(int milliseconds) const;

private:
    int m_socket { -1 };
    bool m_refused { false };
};

// Whether the numeric address is one of this machine's interface addresses now (the question a
// connection asks after a change: is the address it is bound to still there?). False for a
// text that is no address.
bool isInterfaceAddress(const std::string& address);

} // namespace platform
