// The progressive download behind a net stream that plays a URL of the network.
#include "player/library/net/NetStreamDownload.h"

#include "media/streams/NetStreamEngine.h"

#include <utility>

namespace player {

NetStreamDownload::NetStreamDownload(media::NetStreamEngine& engine)
    : m_engine(&engine)
{
}

bool NetStreamDownload::open(PlayerAvmCore& core, SecurityContext& caller)
{
    // The host follows redirects itself; the load check allowed the URL asked for.
    return ScriptURLLoad::open(core, caller, false);
}

void NetStreamDownload::detach()
{
    cancel();
    m_engine = nullptr;
}

void NetStreamDownload::streamOpened(int64_t expectedLength)
{
    m_expectedLength = expectedLength > 0 ? expectedLength : -1;
}

// The body of an HTTP error (a 404 page, or a server's 500 that happens to hold a stream) is
// not the stream asked for: nothing of it is played, and the stream is not found.
void NetStreamDownload::responseStatus(int status, const std::string&)
{
    m_refused = status != 0 && (status < 200 || status > 299);
}

void NetStreamDownload::dataReceived(const uint8_t* bytes, size_t length)
{
    auto self = shared_from_this();
    if (!m_engine || length == 0 || m_refused)
        return;
    if (!m_engine->feedDownload(bytes, length, m_expectedLength))
        detach();
}

void NetStreamDownload::streamCompleted()
{
    auto self = shared_from_this();
    forgetOperation();
    end();
}

// A failed download (an HTTP error, a broken connection) keeps what arrived: the stream plays
// it and stops, or, with nothing, reports the stream not found.
void NetStreamDownload::streamFailed(int)
{
    auto self = shared_from_this();
    forgetOperation();
    end();
}

void NetStreamDownload::end()
{
    if (media::NetStreamEngine* engine = std::exchange(m_engine, nullptr))
        engine->feedDownload(nullptr, 0, m_expectedLength);
}

} // namespace player
