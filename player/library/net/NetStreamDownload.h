#pragma once

#include "player/script/ScriptURLLoad.h"

#include <cstdint>
#include <string>

namespace media {
class NetStreamEngine;
}

namespace player {

// The progressive download of a URL a net stream plays: the host's read stream, its bytes fed
// to the stream engine's reader as they come, which plays while the rest arrives. A download
// that ends early, or never starts, ends the reader's data: what arrived plays, and a stream
// that received nothing (an HTTP error's body counts as nothing) reports that it was not
// found. The stream stops the download when it closes or plays something else.
class NetStreamDownload final : public ScriptURLLoad {
public:
    explicit NetStreamDownload(media::NetStreamEngine& engine);

    bool open(PlayerAvmCore& core, SecurityContext& caller);
    // The stream lets go: the platform load stops and nothing more reaches the engine.
    void detach();

    // URLReadSink
    void streamOpened(int64_t expectedLength) override;
    void responseStatus(int status, const std::string& responseURL) override;
    void dataReceived(const uint8_t* bytes, size_t length) override;
    void streamCompleted() override;
    void streamFailed(int status) override;

private:
    // The reader's data ends; the download is over.
    void end();

    media::NetStreamEngine* m_engine;
    int64_t m_expectedLength { -1 };
    // The server answered with an error status: its body is dropped.
    bool m_refused { false };
};

} // namespace player
