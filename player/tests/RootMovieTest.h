#pragma once

// A player whose library classes tests call as scripts do, with a root movie opened from a URL
// of the test's choice: code entered from the player then acts for that movie's security
// context (its sandbox follows the URL).

#include "movie/ScriptPlayer.h"
#include "player/tests/ScriptCallTest.h"

#include <memory>
#include <vector>

namespace player::testing {

class RootMovieTest : public ScriptCallTest {
protected:
    void TearDown() override
    {
        closeMovie();
        ScriptCallTest::TearDown();
    }
    // Replaces the root movie with one from the URL.
    void openMovie(const char* url)
    {
        closeMovie();
        m_bytes = readMovie("basic_none");
        ASSERT_FALSE(m_bytes.empty());
        m_context.player = player;
        m_movie = std::make_unique<movie::ScriptPlayer>(&m_context);
        m_movie->setRoot(true);
        m_movie->setRequestUrl(url);
        loadMovie(*m_movie, m_bytes);
        player->addTimeline(m_movie.get());
    }
    void closeMovie()
    {
        if (!m_movie)
            return;
        player->removeTimeline(m_movie.get());
        core->forgetMovie(*m_movie);
        m_movie.reset();
    }

private:
    movie::PlayerContext m_context {};
    std::unique_ptr<movie::ScriptPlayer> m_movie;
    std::vector<uint8_t> m_bytes;
};

} // namespace player::testing
