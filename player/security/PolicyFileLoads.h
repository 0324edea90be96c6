#pragma once

#include "net/url/security/PolicyFileManager.h"
#include "player/core/URLStreamQueue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace player {

class CorePlayer;

// The player's policy files: the URL layer's PolicyFileManager over the player's context
// table, with its HTTP files read through the player's URL stream queue. A file's bytes are
// gathered up to kPolicyFileLimit (a larger answer is no policy file and fails); its final URL
// and response headers go to the manager with the text.
class PolicyFileLoads final : public neturl::PolicyLoader {
public:
    static constexpr size_t kPolicyFileLimit = 1 << 20;

    PolicyFileLoads(CorePlayer& player, neturl::SecurityContextTable& table);
    ~PolicyFileLoads() override;

    neturl::PolicyFileManager& manager() { return m_manager; }
    // The frame's URL step: the files asked for since the last one start loading.
    void onFrame();
    // Stops answering and drops the reads: the player is going away.
    void shutDown();

    bool loadHttpPolicy(const neturl::PolicyFileRecord& file) override;

private:
    struct Read;
    void finish(Read& read, bool success);

    CorePlayer& m_player;
    neturl::PolicyFileManager m_manager;
    std::vector<std::unique_ptr<Read>> m_reads;
    // Reads that ended, deleted at the next frame when none of their callbacks can be running.
    std::vector<std::unique_ptr<Read>> m_ended;
};

} // namespace player
