#pragma once

#include "legacy/runtime/NetStream.h"
#include "player/security/SecurityForward.h"

#include <memory>

namespace player {

class PlayerAvmCore;

// What plays the media of the legacy engine's NetStream objects, for the code of one legacy
// movie (its security context): each stream's media goes through the media streams' engine
// (`media::NetStreamEngine`: the play buffer, the stream clock, statuses, script data at its
// time), whose data feeder hands it to the stream's software pipeline, as the script
// NetStream's does: its sound through `media::NetStreamSound` on the process mixer, whose sound
// drives the clock, its pictures decoded on the stream's video thread. A null connection's stream
// plays local files ("file:" and application URLs) the movie's sandbox may read. Each picture due
// at the stream's clock goes to the legacy Video nodes that show the stream
// (`legacy::VideoSource`).
class LegacyNetStreamMedia final : public legacy::NetStreamMediaHost {
public:
    LegacyNetStreamMedia(PlayerAvmCore& core, SecurityContext& movie);

    std::unique_ptr<legacy::NetStreamMedia> createMedia(legacy::NetStreamMediaEvents& events) override;

    class Stream;

private:
    PlayerAvmCore& m_core;
    SecurityContext& m_movie;
};

} // namespace player
