#include "player/security/PolicyFileLoads.h"

#include "foundation/net/NetworkASync.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"

#include <algorithm>
#include <utility>

namespace player {

// One policy file on its way: the bytes, the URL that answered and its header lines.
struct PolicyFileLoads::Read final : public URLReadSink {
    Read(PolicyFileLoads& owner, std::string url)
        : owner(owner)
        , requestedURL(std::move(url))
    {
    }

    void streamOpened(int64_t) override { }
    void responseStatus(int, const std::string&) override { }
    void responseReceived(const URLResponse& response) override
    {
        status = response.status;
        finalURL = response.url;
        headerText = response.headerText;
    }
    void dataReceived(const uint8_t* bytes, size_t length) override
    {
        // A policy file is small: a server that sends more is not answering with one.
        if (text.size() + length > kPolicyFileLimit)
            oversized = true;
        else if (!oversized)
            text.append(reinterpret_cast<const char*>(bytes), length);
    }
    void streamCompleted() override { owner.finish(*this, !oversized && (status == 0 || (status >= 200 && status <= 299))); }
    void streamFailed(int) override { owner.finish(*this, false); }

    PolicyFileLoads& owner;
    std::string requestedURL;
    std::string finalURL;
    std::string headerText;
    std::string text;
    int status { 0 };
    bool oversized { false };
    int64_t asyncId { -1 };
};

PolicyFileLoads::PolicyFileLoads(CorePlayer& player, neturl::SecurityContextTable& table)
    : m_player(player)
    , m_manager(table, *this, [&player] { return uint64_t(uint32_t(player.getTimer())); })
{
}

PolicyFileLoads::~PolicyFileLoads() { shutDown(); }

void PolicyFileLoads::shutDown()
{
    m_manager.shutDown();
    // The operations are found in the process registry: the services may be gone already.
    foundation::ASyncManager* registry = m_player.globals().asyncManager();
    for (const std::unique_ptr<Read>& read : m_reads) {
        foundation::NetworkASync* operation = registry && read->asyncId >= 0 ? registry->findById(read->asyncId) : nullptr;
        if (operation)
            operation->cancel();
    }
    m_reads.clear();
}

void PolicyFileLoads::onFrame()
{
    m_ended.clear();
    m_manager.onFrame();
}

bool PolicyFileLoads::loadHttpPolicy(const neturl::PolicyFileRecord& file)
{
    CorePlayerServices* services = m_player.services();
    if (!services)
        return false;
    auto read = std::make_unique<Read>(*this, file.requestedURL);
    URLReadRequest request;
    request.url = file.requestedURL;
    request.contentVersion = int(m_player.contentVersion());
    read->asyncId = services->openReadStream(request, *read);
    if (read->asyncId < 0)
        return false;
    m_reads.push_back(std::move(read));
    return true;
}

void PolicyFileLoads::finish(Read& read, bool success)
{
    auto found = std::find_if(m_reads.begin(), m_reads.end(), [&read](const std::unique_ptr<Read>& each) {
        return each.get() == &read;
    });
    if (found == m_reads.end())
        return;
    // The read is the caller of this callback: it is deleted at the next frame.
    m_ended.push_back(std::move(*found));
    m_reads.erase(found);
    neturl::HttpHeaders headers(read.headerText.c_str(), int(neturl::HttpHeaders::Mode::Lines));
    m_manager.policyLoaded(read.requestedURL, read.finalURL.empty() ? read.requestedURL : read.finalURL, success, read.text,
        read.headerText.empty() ? nullptr : &headers);
}

} // namespace player
