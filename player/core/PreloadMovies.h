#pragma once

#include "movie/PlayerInterfaces.h"

#include <memory>
#include <string>
#include <vector>

namespace movie {
class DisplayPlayer;
class ScriptPlayer;
}

namespace player {

class CorePlayer;

// The movies the configuration names under "PreloadZkt" (and "PreloadRobotZkt"), loaded before
// the root movie: each a local file read whole, shown in a display list of its own and stepped
// with the player's root timelines until the player goes. A path that is no local file is
// refused with "PreloadZkt paths must be local trusted: <path>", a file that cannot be read with
// "PreloadZkt paths did not exist: <path>", each a line of the player's error output.
class PreloadMovies {
public:
    explicit PreloadMovies(CorePlayer& player);
    ~PreloadMovies();
    PreloadMovies(const PreloadMovies&) = delete;
    PreloadMovies& operator=(const PreloadMovies&) = delete;

    // The paths in order; the movies share the root's player services, sound and memory but no
    // script core: their content is the older script language's.
    void load(const movie::PlayerContext& rootContext, const std::vector<std::string>& paths);
    size_t count() const { return m_movies.size(); }
    movie::ScriptPlayer* movieAt(size_t index) const;
    // The lines the refusals wrote, in order.
    const std::vector<std::string>& refusals() const { return m_refusals; }

private:
    struct Preloaded;

    CorePlayer& m_player;
    std::vector<std::unique_ptr<Preloaded>> m_movies;
    std::vector<std::string> m_refusals;
};

} // namespace player
