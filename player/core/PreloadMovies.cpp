#include "player/core/PreloadMovies.h"

#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"
#include "platform/RegularFile.h"
#include "player/core/CorePlayer.h"

#include <cstdio>
#include <strings.h>

namespace player {

namespace {

// A local file's path: an absolute path as it stands, a "file:" URL's path decoded and cut at
// its query; empty for anything else.
std::string localPathOf(const std::string& text)
{
    if (!text.empty() && text[0] == '/')
        return text;
    if (text.size() < 5 || strncasecmp(text.c_str(), "file:", 5) != 0)
        return {};
    size_t start = 5;
    while (start < text.size() && text[start] == '/' && start < 7)
        ++start;
    // "file:///a" and "file:/a" name /a; "file://host/a" names no local file.
    if (start == 7 && text.size() > 7 && text[7] != '/')
        return {};
    std::string path;
    for (size_t i = start - 1; i < text.size() && text[i] != '?' && text[i] != '#'; ++i) {
        auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1; };
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            path += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            path += text[i];
        }
    }
    return !path.empty() && path[0] == '/' ? path : std::string();
}

} // namespace

struct PreloadMovies::Preloaded {
    movie::PlayerContext context {};
    std::unique_ptr<movie::DisplayPlayer> display;
    std::unique_ptr<movie::ScriptPlayer> movie;
    std::vector<uint8_t> bytes;
};

PreloadMovies::PreloadMovies(CorePlayer& player)
    : m_player(player)
{
}

PreloadMovies::~PreloadMovies()
{
    for (const std::unique_ptr<Preloaded>& preloaded : m_movies) {
        m_player.removeTimeline(preloaded->movie.get());
        preloaded->display->forgetTimeline(*preloaded->movie);
        preloaded->movie.reset();
    }
}

movie::ScriptPlayer* PreloadMovies::movieAt(size_t index) const
{
    return index < m_movies.size() ? m_movies[index]->movie.get() : nullptr;
}

void PreloadMovies::load(const movie::PlayerContext& rootContext, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        std::string local = localPathOf(path);
        if (local.empty()) {
            m_refusals.push_back("PreloadZkt paths must be local trusted: " + path);
            std::fprintf(stderr, "%s\n", m_refusals.back().c_str());
            continue;
        }
        auto preloaded = std::make_unique<Preloaded>();
        std::string error;
        if (!platform::readRegularFile(local, preloaded->bytes, error) || preloaded->bytes.empty()) {
            m_refusals.push_back("PreloadZkt paths did not exist: " + path);
            std::fprintf(stderr, "%s\n", m_refusals.back().c_str());
            continue;
        }
        preloaded->context = rootContext;
        preloaded->context.bytecode = nullptr;
        preloaded->context.clipEvents = nullptr;
        preloaded->display = std::make_unique<movie::DisplayPlayer>(nullptr, &preloaded->context);
        preloaded->context.displayList = preloaded->display.get();
        preloaded->context.actions = preloaded->display.get();
        preloaded->movie = std::make_unique<movie::ScriptPlayer>(&preloaded->context);
        movie::ScriptPlayer& movie = *preloaded->movie;
        movie.setRequestUrl("file://" + local);
        // The file arrives whole, as a local file does.
        movie.dataArrived(preloaded->bytes.data(), int32_t(preloaded->bytes.size()), true);
        movie.dataEnded();
        movie.streamComplete(true);
        m_player.addTimeline(&movie);
        m_movies.push_back(std::move(preloaded));
    }
}

} // namespace player
