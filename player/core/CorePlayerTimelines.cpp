#include "player/core/CorePlayer.h"
#include "player/core/FilterBandWorkers.h"
#include "player/core/LegacyEngineServices.h"
#include "player/core/PreloadMovies.h"

#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "player/core/PlayerLegacySound.h"
#include "player/core/PlayerSound.h"
#include "player/script/LegacyCaptureHost.h"
#include "player/script/LegacySharedObjectHost.h"
#include "legacy/runtime/FileReferenceHost.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/NetStream.h"
#include "legacy/runtime/URLLoadQueue.h"
#include "legacy/runtime/XMLSocket.h"
#include "player/core/TextureWorkers.h"
#include "player/globals/CTGlobals.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "legacy/runtime/LocalConnection.h"
#include "movie/display/SObject.h"

#include <algorithm>

namespace player {

namespace {

movie::DisplayPlayer* displayPlayerOf(const movie::ScriptThread* timeline)
{
    movie::PlayerContext* context = timeline ? timeline->context() : nullptr;
    if (!context || !context->displayList)
        return nullptr;
    return dynamic_cast<movie::DisplayPlayer*>(context->displayList);
}

} // namespace

std::vector<movie::DisplayPlayer*> CorePlayer::displayPlayers() const
{
    std::vector<movie::DisplayPlayer*> players;
    for (movie::ScriptThread* timeline : m_timelines) {
        movie::DisplayPlayer* display = displayPlayerOf(timeline);
        if (display && std::find(players.begin(), players.end(), display) == players.end())
            players.push_back(display);
    }
    return players;
}

const std::shared_ptr<TextureWorkers>& CorePlayer::textureWorkers()
{
    if (!m_textureWorkers)
        m_textureWorkers = std::make_shared<TextureWorkers>(m_globals.backgroundWork());
    return m_textureWorkers;
}

void CorePlayer::lendTextureWorkers(movie::ScriptThread* timeline)
{
    if (movie::DisplayPlayer* display = displayPlayerOf(timeline)) {
        display->bitmaps().setTextureWorkers(textureWorkers());
        display->bitmaps().cache().setMemoryCounts(m_bitmapMemory);
    }
}

// The registries are walked as the display player walks its own: from the newest timeline
// down, a timeline placed during the walk (it has shown its first frame already) waiting for
// the next frame, a removed one skipped. The root timelines come last, as the root sits first
// in a registry that holds it.
void CorePlayer::stepTimelines()
{
    // A timeline may add or remove timelines while it steps: walk copies.
    std::vector<movie::ScriptThread*> roots = m_timelines;
    std::vector<movie::DisplayPlayer*> players = displayPlayers();
    for (movie::DisplayPlayer* display : players) {
        movie::TimelineRegistry::Iterator timelines(display->registry());
        while (movie::ScriptThread* timeline = timelines.next()) {
            if (std::find(roots.begin(), roots.end(), timeline) == roots.end() && !waitsForItsSound(*timeline))
                timeline->advance(1);
        }
    }
    for (movie::ScriptThread* timeline : roots) {
        // A root removed by an earlier step is not stepped.
        if (std::find(m_timelines.begin(), m_timelines.end(), timeline) != m_timelines.end() && !waitsForItsSound(*timeline))
            timeline->advance(1);
    }
    // The movies of sounds the legacy engine loads as streams are no timelines of a display.
    if (m_legacySound)
        m_legacySound->stepStreams();
}

void CorePlayer::startLegacyEngine(movie::ScriptPlayer& root)
{
    // One engine, over the first such root: movies of bytecode run their own scripts.
    if (m_legacyEngine || root.isScriptVM())
        return;
    movie::DisplayPlayer* display = displayPlayerOf(&root);
    movie::SObject* node = movie::asSObject(root.rootObject());
    if (!display || !node)
        return;
    m_legacyEngine = std::make_unique<movie::LegacyMoviePlayer>(*display, *node);
    m_legacyEngineMovie = &root;
    m_legacyServices = std::make_unique<LegacyEngineServices>(*this, root, m_scriptCore ? m_scriptCore->securityLayer() : nullptr);
    m_legacyEngine->setHost(m_legacyServices.get());
    m_legacyLocalConnections = m_scriptCore ? m_scriptCore->makeLegacyLocalConnectionHost(root) : nullptr;
    m_legacyEngine->setLocalConnectionHost(m_legacyLocalConnections.get());
    m_legacySound = std::make_unique<PlayerLegacySound>(*m_sound, *m_legacyEngine);
    m_legacyEngine->setSoundHost(m_legacySound.get());
    m_legacySharedObjects = m_scriptCore ? m_scriptCore->makeLegacySharedObjectHost(root) : nullptr;
    m_legacyEngine->setSharedObjectHost(m_legacySharedObjects.get());
    m_legacyNetConnections = m_scriptCore ? m_scriptCore->makeLegacyNetConnectionHost(root) : nullptr;
    m_legacyEngine->setNetConnectionHost(m_legacyNetConnections.get());
    const Configuration& configuration = m_globals.configuration();
    m_legacyCapture = std::make_unique<LegacyCaptureHost>(configuration.syntheticCamera, configuration.syntheticMicrophone,
        [this] { return getTimer(); });
    m_legacyEngine->setCaptureHost(m_legacyCapture.get());
    m_legacyURLs = m_scriptCore ? m_scriptCore->makeLegacyURLTransport(root) : nullptr;
    m_legacyEngine->setURLTransport(m_legacyURLs.get());
    m_legacyNetStreamMedia = m_scriptCore ? m_scriptCore->makeLegacyNetStreamMedia(root) : nullptr;
    m_legacyEngine->setNetStreamMediaHost(m_legacyNetStreamMedia.get());
    m_legacyFileReferences = m_scriptCore ? m_scriptCore->makeLegacyFileReferenceHost(root) : nullptr;
    m_legacyEngine->setFileReferenceHost(m_legacyFileReferences.get());
    m_legacyXMLSockets = m_scriptCore ? m_scriptCore->makeLegacyXMLSocketTransport(root) : nullptr;
    m_legacyEngine->setXMLSocketTransport(m_legacyXMLSockets.get());
    // The engine's BitmapData.applyFilter spreads its rows over the player's pool, as the script
    // class's does.
    m_legacyFilterBands = std::make_unique<LegacyFilterBands>(*this);
    m_legacyEngine->setFilterBandHost(m_legacyFilterBands.get());
}

void CorePlayer::loadPreloadMovies(const movie::PlayerContext& rootContext)
{
    if (m_preloads)
        return;
    m_preloads = std::make_unique<PreloadMovies>(*this);
    m_preloads->load(rootContext, m_globals.configuration().preloadMovies);
}

bool CorePlayer::callLegacyLinkFunction(uintptr_t caller, const std::string& function, const std::string* argument)
{
    return m_legacyEngine && m_legacyEngine->callLinkFunction(caller, function, argument);
}

void CorePlayer::endLegacyEngine()
{
    // Changes a script did not flush are written while the objects still hold them.
    if (m_legacySharedObjects)
        m_legacySharedObjects->flushAll();
    m_legacyEngine.reset();
    m_legacyLocalConnections.reset();
    m_legacyFilterBands.reset();
    m_legacySound.reset();
    m_legacySharedObjects.reset();
    m_legacyNetConnections.reset();
    m_legacyCapture.reset();
    // The engine, and with it its request queue, went first.
    m_legacyURLs.reset();
    m_legacyNetStreamMedia.reset();
    m_legacyFileReferences.reset();
    m_legacyXMLSockets.reset();
    m_legacyServices.reset();
    m_legacyEngineMovie = nullptr;
}

void CorePlayer::addLoadedMovie(const movie::ScriptPlayer& movie, const movie::ScriptPlayer* parent)
{
    removeLoadedMovie(movie);
    m_loadedMovies.push_back({ &movie, parent });
}

void CorePlayer::removeLoadedMovie(const movie::ScriptPlayer& movie)
{
    std::erase_if(m_loadedMovies, [&movie](const LoadedMovieEntry& entry) { return entry.movie == &movie; });
    // The movies it loaded stay loaded but are nobody's children now: a movie made later at
    // the same address must not take them for its own.
    for (LoadedMovieEntry& entry : m_loadedMovies) {
        if (entry.parent == &movie)
            entry.parent = nullptr;
    }
}

std::vector<const movie::ScriptPlayer*> CorePlayer::childMoviesOf(const movie::ScriptPlayer& parent) const
{
    std::vector<const movie::ScriptPlayer*> children;
    for (const LoadedMovieEntry& entry : m_loadedMovies) {
        if (entry.parent == &parent)
            children.push_back(entry.movie);
    }
    return children;
}

} // namespace player
