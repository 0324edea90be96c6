#pragma once

#include "DisplayTestSupport.h"

#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/SObject.h"

#include <memory>
#include <string>

namespace movie::testing {

// The legacy engine over the played stage fixture (tests/movies/legacy_stage.mvs: 100 x 100 white
// pixels, a blue square "square" at 90, 0, static texts at 80, 80, the exported blue tile "Tile"),
// played one frame; loaded is false when the movie could not be read.
struct LegacyStageEngine {
    LegacyStageEngine()
    {
        std::string error;
        loaded = movieHost.load(readMovie("display_legacy_stage"), &error);
        if (!loaded)
            return;
        movieHost.playFrame();
        engine = std::make_unique<LegacyMoviePlayer>(movieHost.displayPlayer(), *asSObject(movieHost.movie()->rootObject()));
    }

    HeadlessMoviePlayer movieHost { HeadlessMoviePlayer::Options {} };
    bool loaded { false };
    std::unique_ptr<LegacyMoviePlayer> engine;
};

} // namespace movie::testing
