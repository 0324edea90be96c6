#pragma once

#include "foundation/net/PlatformSocket.h"
#include "net/url/security/PolicyFileManager.h"
#include "player/core/PlayerResources.h"
#include "player/core/PlayerURLStreamSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace player {

class CorePlayer;

// The socket address of a host address and a port; invalid for an unknown address.
foundation::SocketAddress socketAddressOf(const neturl::IPAddress& address, int32_t port);

// The player's policy log: each console message of the policy layer as one line, its level's
// prefix and its text (the identifiers of ConsoleMessages.def), appended to "policyfiles.txt" in
// the log folder when the configuration's PolicyFileLog is on; warnings and errors also go to
// the error log when error reporting is on, and to a connected debugger.
class PlayerPolicyLog final : public neturl::PolicyLog, private WarningHost {
public:
    explicit PlayerPolicyLog(CorePlayer& player)
        : m_player(player)
    {
    }
    void policyMessage(neturl::PolicyLevel level, int message, const std::vector<std::string>& arguments) override;

private:
    bool debuggerConnected() const override;
    bool warningsEnabled() const override;
    std::string localizedString(int32_t id) const override;
    void writeStandardError(const std::string& line) override;
    void appendPolicyFileLog(const std::string& line) override;
    void debuggerTrace(const std::string& line) override;

    CorePlayer& m_player;
};

// The player's policy files: the URL layer's PolicyFileManager over the player's context
// table, with its HTTP files read through the player's URL stream queue and its socket files
// over TCP connections of their own. An HTTP file's bytes are gathered up to kPolicyFileLimit
// (a larger answer is no policy file and fails); its final URL and response headers go to the
// manager with the text. A socket file's connection sends the policy request and reads the
// reply to its NUL byte or the server's close (SocketPolicyReader).
class PolicyFileLoads final : public neturl::PolicyLoader {
public:
    static constexpr size_t kPolicyFileLimit = 1 << 20;

    PolicyFileLoads(CorePlayer& player, neturl::SecurityContextTable& table);
    ~PolicyFileLoads() override;

    neturl::PolicyFileManager& manager() { return m_manager; }
    // A policy file a movie's code names (Security.loadPolicyFile), resolved against the URL of
    // its context: it joins the files that context's later loads consult.
    void loadPolicyFileFor(const std::string& url, neturl::SecurityContext& caller);
    // The frame's URL step: the files asked for since the last one start loading.
    void onFrame();
    // Stops answering and drops the reads: the player is going away.
    void shutDown();
    // Socket policy files of one port are read from another: tests stand a server on a free
    // port in for the master policy port.
    void redirectSocketPolicyPort(int32_t from, int32_t to)
    {
        m_redirectedPort = from;
        m_redirectedTo = to;
    }

    bool loadHttpPolicy(const neturl::PolicyFileRecord& file) override;
    bool loadSocketPolicy(const neturl::PolicyFileRecord& file) override;
    void closeSocketPolicy(const neturl::PolicyFileRecord& file) override;

private:
    struct Read;
    class SocketRead;
    friend class SocketRead;
    void finish(Read& read, bool success);
    // A socket file's load ended: its connection goes, and the manager hears the outcome.
    void finishSocket(SocketRead& read, bool success, const std::string& text, neturl::SocketPolicyFailure reason);
    void forgetSocket(SocketRead* read);

    CorePlayer& m_player;
    PlayerPolicyLog m_log;
    neturl::PolicyFileManager m_manager;
    std::vector<std::unique_ptr<Read>> m_reads;
    // Reads that ended, deleted at the next frame when none of their callbacks can be running.
    std::vector<std::unique_ptr<Read>> m_ended;
    // The socket files' connections; the registry of network operations deletes each once
    // cancelled.
    std::vector<SocketRead*> m_socketReads;
    int32_t m_redirectedPort { -1 };
    int32_t m_redirectedTo { -1 };
};

} // namespace player
