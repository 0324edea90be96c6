#include "player/core/PlayerDebuggerSession.h"

#include "debug/debugger/DebugInfo.h"
#include "debug/debugger/DebuggerWire.h"
#include "movie/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerVMDebuggerBridge.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace player {

namespace {

movie::ScriptThread* rootTimeline(CorePlayer& player)
{
    const std::vector<movie::ScriptThread*>& timelines = player.timelines();
    return timelines.empty() ? nullptr : timelines.front();
}

// The key the debugger knows a movie by.
uint64_t movieKey(const movie::ScriptPlayer* movie)
{
    return uint64_t(reinterpret_cast<uintptr_t>(movie));
}

// Bits of a timeline's flags the debugger reads and toggles.
constexpr uint16_t kLoopingFlag = 0x1;

} // namespace

DebuggerLaunchSettings& launcherDebuggerSettings()
{
    static DebuggerLaunchSettings settings;
    return settings;
}

bool parseDebuggerAddress(const std::string& text, std::string& host, int32_t& port)
{
    size_t colon = text.rfind(':');
    std::string name = colon == std::string::npos ? text : text.substr(0, colon);
    int32_t number = debugger::kDebuggerPort;
    if (colon != std::string::npos) {
        std::string digits = text.substr(colon + 1);
        char* end = nullptr;
        long value = std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end || value < 1 || value > 65535)
            return false;
        number = int32_t(value);
    }
    if (name.empty())
        return false;
    host = name;
    port = number;
    return true;
}

PlayerDebuggerSession::PlayerDebuggerSession(CorePlayer& player, const DebuggerLaunchSettings& settings)
    : m_player(player)
    , m_settings(settings)
    , m_prompt(settings.listen ? std::nullopt : std::optional<std::string>(settings.host))
    , m_agent(std::make_shared<debugger::PlayerDebuggerAgent>(player.asyncHandle()))
    , m_debugger(std::make_unique<debugger::PlayerDebugger>(
          m_agent, *this, true, settings.windowPrompt ? settings.windowPrompt : static_cast<debugger::DebuggerConnectionPrompt*>(&m_prompt)))
{
    m_debugger->setConnectPort(settings.port);
}

PlayerDebuggerSession::PlayerDebuggerSession(CorePlayer& worker, std::shared_ptr<debugger::PlayerDebuggerAgent> agent)
    : m_player(worker)
    , m_prompt(std::nullopt)
    , m_agent(std::move(agent))
    , m_debugger(std::make_unique<debugger::PlayerDebugger>(m_agent, *this, false))
{
}

PlayerDebuggerSession::~PlayerDebuggerSession()
{
    // The load's sink goes with the session.
    if (m_debugInfoLoad >= 0 && m_player.services())
        m_player.services()->cancelStream(m_debugInfoLoad);
    m_debugger->playerEnding(true);
    m_debugger->setVMBridge(nullptr);
}

debugger::MovieFacts PlayerDebuggerSession::movieFacts(uint64_t key)
{
    debugger::MovieFacts facts;
    movie::ScriptThread* root = rootTimeline(m_player);
    if (root && root->movie() && movieKey(root->movie()) == key) {
        facts.scriptVM = root->movie()->isScriptVM();
        facts.urlParts[0] = root->movie()->requestUrl();
    }
    return facts;
}

void PlayerDebuggerSession::ensureVMBridge(movie::ScriptPlayer* root)
{
    if (!root) {
        movie::ScriptThread* timeline = rootTimeline(m_player);
        root = timeline ? timeline->movie() : nullptr;
    }
    auto* core = dynamic_cast<PlayerAvmCore*>(m_player.scriptCore());
    if (!m_vmBridge && core && core->debuggerSupport() && root && root->isScriptVM()) {
        m_vmBridge = std::make_unique<PlayerVMDebuggerBridge>(*core, *m_debugger, movieKey(root));
        m_debugger->setVMBridge(m_vmBridge.get());
    }
}

void PlayerDebuggerSession::requestDebugger(const std::string& passwordDigest)
{
    if (m_debugger->isActive())
        return;
    ensureVMBridge(nullptr);
    requestDebugInfo();
    m_debugger->setAutoConnect(true);
    m_debugger->setPassword(passwordDigest);
}

void PlayerDebuggerSession::requestDebugInfo()
{
    movie::ScriptThread* root = rootTimeline(m_player);
    movie::ScriptPlayer* movie = root ? root->movie() : nullptr;
    // Script-VM code carries its own debug information.
    if (!movie || movie->isScriptVM() || m_debugInfoLoad >= 0 || m_debugInfoMovie || !m_player.services())
        return;
    const std::string& url = movie->requestUrl();
    // Built-in resources have no debug information beside them.
    if (url.empty() || url.rfind("res://RESOURCE_ID_", 0) == 0)
        return;
    URLReadRequest request;
    request.url = debugger::debugInfoUrl(url);
    request.requesterURL = url;
    m_debugInfoMovie = movieKey(movie);
    m_debugInfo.clear();
    // Started at once rather than at the next frame's URL step: a root movie waits for it, and
    // a movie that has not started takes no frame steps.
    m_debugInfoLoad = m_player.services()->openReadStream(request, *this, true);
    if (m_debugInfoLoad >= 0)
        m_player.services()->startReadStream(m_debugInfoLoad);
}

bool PlayerDebuggerSession::holdsRootStart(movie::ScriptPlayer& movie)
{
    movie::ScriptThread* root = rootTimeline(m_player);
    if (!root || root->movie() != &movie || movie.isScriptVM())
        return false;
    requestDebugInfo();
    return m_debugInfoLoad >= 0 && m_debugInfoMovie == movieKey(&movie);
}

void PlayerDebuggerSession::settleDebugInfo()
{
    movie::ScriptThread* root = rootTimeline(m_player);
    if (root && root->movie() && root->movie()->isHeldForDebugInfo())
        root->movie()->debugInfoSettled();
}

void PlayerDebuggerSession::dataReceived(const uint8_t* bytes, size_t length)
{
    if (m_debugInfoLoad < 0)
        return;
    // Debug information past the largest frame the debugger takes is no debug information.
    if (m_debugInfo.size() + length > debugger::kMaximumFrameBody) {
        if (m_player.services())
            m_player.services()->cancelStream(m_debugInfoLoad);
        streamFailed(0);
        return;
    }
    m_debugInfo.insert(m_debugInfo.end(), bytes, bytes + length);
}

void PlayerDebuggerSession::streamCompleted()
{
    if (m_debugInfoLoad < 0)
        return;
    m_debugInfoLoad = -1;
    movie::ScriptThread* root = rootTimeline(m_player);
    // Only the movie that asked, still playing, reads it.
    if (root && root->movie() && movieKey(root->movie()) == m_debugInfoMovie && !m_debugInfo.empty())
        m_debugger->loadDebugInfo(m_debugInfo.data(), m_debugInfo.size(), m_debugInfoMovie);
    m_debugInfo.clear();
    settleDebugInfo();
}

void PlayerDebuggerSession::streamFailed(int)
{
    m_debugInfoLoad = -1;
    m_debugInfo.clear();
    // A movie without debug information plays without it.
    settleDebugInfo();
}

std::optional<std::vector<uint8_t>> PlayerDebuggerSession::movieDebugId(uint64_t key)
{
    movie::ScriptThread* root = rootTimeline(m_player);
    if (!root || !root->movie() || movieKey(root->movie()) != key)
        return std::nullopt;
    const std::array<uint8_t, 16>& id = root->movie()->debugId();
    // An all-zero identifier is none.
    if (std::all_of(id.begin(), id.end(), [](uint8_t byte) { return byte == 0; }))
        return std::nullopt;
    return std::vector<uint8_t>(id.begin(), id.end());
}

void PlayerDebuggerSession::connect(movie::ScriptPlayer* root)
{
    if (m_debugger->isActive())
        return;
    ensureVMBridge(root);
    // A movie's enable-debugger tag asked already, with its password.
    if (m_debugger->hasPassword())
        return;
    requestDebugInfo();
    m_debugger->setAutoConnect(true);
    // The launcher's flag is the developer's request; no movie password guards it.
    m_debugger->setPassword("");
}

bool PlayerDebuggerSession::hasScriptVM()
{
    movie::ScriptThread* root = rootTimeline(m_player);
    return root && root->movie() && root->movie()->isScriptVM();
}

int32_t PlayerDebuggerSession::contentVersion()
{
    movie::ScriptThread* root = rootTimeline(m_player);
    return root && root->movie() ? int32_t(root->movie()->calcVersion()) : 0;
}

std::string PlayerDebuggerSession::rootMovieUrl()
{
    movie::ScriptThread* root = rootTimeline(m_player);
    return root && root->movie() ? root->movie()->requestUrl() : std::string();
}

debugger::DebuggerConnectionSettings PlayerDebuggerSession::readDebuggerSettings()
{
    debugger::DebuggerConnectionSettings settings;
    settings.host = m_settings.host;
    settings.listen = m_settings.listen;
    settings.port = m_settings.listenPort;
    return settings;
}

debugger::PlayerStatusFacts PlayerDebuggerSession::statusFacts()
{
    debugger::PlayerStatusFacts facts;
    movie::ScriptThread* root = rootTimeline(m_player);
    if (!root || root->status() != 0 || !m_player.isMovieReady())
        return facts;
    facts.ready = true;
    facts.frameCount = uint32_t(std::max(root->frameCount(), 0));
    facts.currentFrame = uint32_t(std::max(root->currentFrame(), 0));
    facts.timelineFlags = root->flags();
    Quality quality = m_player.quality();
    facts.quality = quality == Quality::Low ? 0 : (quality == Quality::Medium ? 1 : 2);
    return facts;
}

void PlayerDebuggerSession::setQualityByName(const std::string& name)
{
    struct Name {
        const char* text;
        Quality quality;
        bool automatic;
    };
    static const Name names[] = { { "LOW", Quality::Low, false }, { "MEDIUM", Quality::Medium, false },
        { "HIGH", Quality::High, false }, { "AUTOLOW", Quality::Low, true }, { "AUTOMEDIUM", Quality::Medium, true },
        { "AUTOHIGH", Quality::High, true }, { "BEST", Quality::High, false }, { "8X8", Quality::Best8x8, false },
        { "16X16", Quality::Best16x16, false }, { "8X8LINEAR", Quality::Best8x8, false },
        { "16X16LINEAR", Quality::Best16x16, false } };
    for (const Name& entry : names) {
        if (debugger::equalsIgnoringCase(name, entry.text)) {
            m_player.setQuality(entry.quality, entry.automatic);
            return;
        }
    }
}

void PlayerDebuggerSession::setPlaying(bool playing)
{
    movie::ScriptThread* root = rootTimeline(m_player);
    if (!root)
        return;
    if (playing)
        root->play(false);
    else
        root->stop();
}

void PlayerDebuggerSession::setLooping(bool looping)
{
    if (movie::ScriptThread* root = rootTimeline(m_player)) {
        if (looping)
            root->setFlags(kLoopingFlag);
        else
            root->clearFlags(kLoopingFlag);
    }
}

void PlayerDebuggerSession::gotoFrame(int32_t frame)
{
    movie::ScriptThread* root = rootTimeline(m_player);
    if (root && frame >= 0 && frame < root->frameCount())
        root->gotoFrame(frame, false);
}

int32_t PlayerDebuggerSession::scriptTimeout()
{
    return m_player.scriptTimeoutMillis() / 1000;
}

void PlayerDebuggerSession::setScriptTimeout(int32_t seconds)
{
    if (seconds > 0)
        m_player.setScriptLimits(m_player.maxScriptRecursion(), seconds * 1000);
}

std::unique_ptr<PlayerDebuggerSession> startPlayerDebugger(CorePlayer& player)
{
    const DebuggerLaunchSettings& settings = launcherDebuggerSettings();
    if (!settings.enabled)
        return nullptr;
    return std::make_unique<PlayerDebuggerSession>(player, settings);
}

} // namespace player
