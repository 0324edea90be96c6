#include "player/globals/CTGlobals.h"

#include "media/sound/SoundMix.h"

#include "foundation/files/CTFileManager.h"
#include "foundation/net/NetworkASync.h"
#include "foundation/text/TextUtils.h"
#include "gc/GCHeap.h"
#include "platform/PlatformTime.h"
#include "player/globals/BackgroundWork.h"
#include "player/globals/LivePlayer.h"
#include "text/fonts/system/FontEngineHost.h"
#include "text/fields/distance/DistanceFieldContext.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace player {

namespace {

// The live players of the process. Removals while a walk runs are safe: every walk holds
// the lock for its whole length.
struct PlayerInstanceList {
    std::mutex lock;
    std::vector<LivePlayer*> players;
};

PlayerInstanceList& playerInstances()
{
    static PlayerInstanceList* list = new PlayerInstanceList;
    return *list;
}

bool containsNoCase(const std::vector<std::string>& list, const char* host)
{
    if (!host)
        return false;
    return std::any_of(list.begin(), list.end(),
        [&](const std::string& entry) { return foundation::stringCompareNoCase(entry.c_str(), host) == 0; });
}

} // namespace

// Hears the page heap's memory status: a soft limit gives free pages back, an abort marks
// the globals out of memory. A release request, a soft limit and an abort also drop the table
// data of cached system fonts when no one is using the font engine.
class CTGlobals::OOMListener final : public grumel::MemoryStatusListener {
public:
    explicit OOMListener(CTGlobals& globals)
        : m_globals(globals)
    {
    }

    void memoryStatusChange(grumel::MemoryStatus, grumel::MemoryStatus newStatus) override
    {
        if (newStatus != grumel::MemoryStatus::Normal)
            fontengine::FontEngineHost::purgeCachesIfIdle();
        if (newStatus == grumel::MemoryStatus::SoftLimit) {
            if (grumel::GCHeap* heap = grumel::GCHeap::instance())
                heap->decommit();
        } else if (newStatus == grumel::MemoryStatus::Abort) {
            m_globals.setOutOfMemory(true);
        }
    }

private:
    CTGlobals& m_globals;
};

CTGlobals::CTGlobals() = default;

CTGlobals::~CTGlobals()
{
    if (m_referenceCount > 0) {
        m_referenceCount = 1;
        release();
    }
    delete m_lock;
}

void CTGlobals::startup()
{
    grumel::GCHeap::enterLockInit();
    m_startDate = platform::currentTimeMillis();
    if (m_ownsHeap && !grumel::GCHeap::instance()) {
        grumel::GCHeapConfig config;
        config.initialSize = 512;
        config.oomExitCode = 128;
        m_configuration.collectionThreshold = 512;
        grumel::GCHeap::init(config);
    }
    if (!m_lock)
        m_lock = new foundation::PlatformCriticalSection;
    m_outOfMemory = false;
}

void CTGlobals::shutdown()
{
    delete m_lock;
    m_lock = nullptr;
    if (!grumel::GCHeap::instance() || !m_ownsHeap)
        return;
    // The leak report is best effort: a missing log folder or file skips it.
    foundation::CTFileManager manager;
    foundation::GlimtFileString path;
    bool leakFile = m_configuration.leakFile && manager.getLogDirectory(path);
    size_t leaked = grumel::GCHeap::destroy();
    if (!leakFile)
        return;
    path.appendPathComponentUTF8("leaks.txt");
    std::string line = "Leaked bytes: " + std::to_string(leaked);
    foundation::writeFileExact(manager, path, line.data(), line.size(), 1);
}

namespace {

std::atomic<CTGlobals::LifeEventListenerFactory>& lifeEventListenerFactory()
{
    static std::atomic<CTGlobals::LifeEventListenerFactory> factory { nullptr };
    return factory;
}

} // namespace

void CTGlobals::acquire()
{
    foundation::CriticalSectionLocker locker(*m_lock);
    if (m_referenceCount == 0)
        buildProcessState();
    ++m_referenceCount;
}

void CTGlobals::release()
{
    foundation::CriticalSectionLocker locker(*m_lock);
    if (--m_referenceCount > 0)
        return;
    tearDownProcessState();
}

void CTGlobals::buildProcessState()
{
    m_asyncManager = std::make_unique<foundation::ASyncManager>();
    m_oomListener = std::make_unique<OOMListener>(*this);
    if (LifeEventListenerFactory factory = lifeEventListenerFactory().load())
        m_lifeEventListener = factory();
    // The globals keep the page heap alive past an abort until their last release.
    if (grumel::GCHeap* heap = grumel::GCHeap::instance()) {
        heap->addStatusListener(m_oomListener.get());
        heap->preventDestruction();
        m_heapHeld = true;
    }
    uint32_t threshold = m_configuration.collectionThreshold;
    m_configuration = Configuration {};
    m_configuration.collectionThreshold = threshold;
    m_configuration.settingsPageUrl = kDefaultSettingsPageUrl;
    m_configuration.settingsOrigin = kDefaultSettingsOrigin;
    foundation::LocalSecurityEnforcement& enforcement = localSecurityEnforcement();
    if (!enforcement.set)
        enforcement.enforce = true;
    m_readers[0] = std::make_unique<ConfigurationReader>(m_configuration, ConfigFileKind::Trace);
    m_readers[1] = std::make_unique<ConfigurationReader>(m_configuration, ConfigFileKind::Admin);
    m_readers[2] = std::make_unique<ConfigurationReader>(m_configuration, ConfigFileKind::Oem);
    readConfigFiles();
    ++m_configurationReadCount;
    m_backgroundWork = std::make_unique<BackgroundWorkManager>(BackgroundWorkManager::processorCount());
    m_backgroundWork->setDisabled(m_configuration.disableMulticoreRenderer);
    setUpTraceOutput();
    for (const std::string& line : m_configuration.ignoredLines)
        std::fprintf(stderr, "configuration: ignored line %s\n", line.c_str());
}

// After "pp.cfg": error reporting or trace output sends standard error to the trace log in
// the log folder, and a policy-file log that is not appended to starts empty.
void CTGlobals::setUpTraceOutput()
{
    if (!wantsTraceConfig())
        return;
    const Configuration& config = m_configuration;
    foundation::CTFileManager manager;
    foundation::GlimtFileString logs;
    if (!manager.getLogDirectory(logs))
        return;
    if (config.errorReportingEnable || config.traceOutputFileEnable) {
        foundation::GlimtFileString path(logs);
        std::string name = config.traceOutputFileName.empty() ? "glimtlog.txt" : config.traceOutputFileName;
        path.appendPathComponentUTF8(name.c_str());
        // A trace mode appends to the log; otherwise the log starts empty.
        bool redirected = manager.redirectStandardError(path, m_traceMode == 0);
        if (m_traceMode != 0)
            m_standardErrorUsable = redirected;
    }
    if (config.policyFileLog && !config.policyFileLogAppend) {
        foundation::GlimtFileString path(logs);
        path.appendPathComponentUTF8("policyfiles.txt");
        foundation::writeFileExact(manager, path, "", 0, 1);
    }
}

namespace {

CTGlobals::SoundMixFactory& soundMixFactory()
{
    static CTGlobals::SoundMixFactory factory;
    return factory;
}

} // namespace

void CTGlobals::setLifeEventListenerFactory(LifeEventListenerFactory factory)
{
    lifeEventListenerFactory().store(factory);
}

void CTGlobals::setSoundMixFactory(SoundMixFactory factory)
{
    soundMixFactory() = std::move(factory);
}

glimt::sound::SoundMix* CTGlobals::soundMix()
{
    if (!m_soundMix && m_referenceCount > 0 && soundMixFactory())
        m_soundMix = soundMixFactory()(m_soundLock);
    return m_soundMix.get();
}

void CTGlobals::tearDownProcessState()
{
    if (m_soundMix) {
        m_soundMix->destroy();
        m_soundMix.reset();
    }
    if (m_asyncManager)
        m_asyncManager->cancelAll();
    m_backgroundWork.reset();
    // The process's distance-field glyph caches go with the process state.
    textfields::distance::DistanceFieldContext::destroyProcess();
    // The font engine's host is process-wide; the last player has gone, so no font of it is in use.
    fontengine::FontEngineHost::release();
    releasePlatform();
    if (grumel::GCHeap* heap = grumel::GCHeap::instance()) {
        heap->removeStatusListener(m_oomListener.get());
        if (m_heapHeld)
            heap->allowDestruction();
    }
    m_heapHeld = false;
    m_oomListener.reset();
    m_lifeEventListener.reset();
    m_asyncManager.reset();
    for (std::unique_ptr<ConfigurationReader>& reader : m_readers)
        reader.reset();
    localSecurityEnforcement() = {};
}

foundation::ConfigKeyHandler* CTGlobals::traceKeyHandler()
{
    return &m_readers[0]->handler();
}

foundation::ConfigKeyHandler* CTGlobals::adminKeyHandler()
{
    return &m_readers[1]->handler();
}

foundation::ConfigKeyHandler* CTGlobals::oemKeyHandler()
{
    return &m_readers[2]->handler();
}

bool CTGlobals::isFileUploadDomainEnabled(const char* host) const
{
    return containsNoCase(m_configuration.fileUploadDomains, host);
}

bool CTGlobals::isFileDownloadDomainEnabled(const char* host) const
{
    return containsNoCase(m_configuration.fileDownloadDomains, host);
}

uint32_t CTGlobals::jitterFor(uint32_t setting, const char* host) const
{
    if (!setting || !host || m_configuration.jitterExemptDomains.empty())
        return setting;
    return m_configuration.isJitterExempt(host) ? 0 : setting;
}

uint32_t CTGlobals::eventJitter(const char* host) const
{
    return jitterFor(m_configuration.eventJitterMicros, host);
}

uint32_t CTGlobals::timerJitter(const char* host) const
{
    return jitterFor(m_configuration.timerJitterMicros, host);
}

void CTGlobals::addPlayerInstance(LivePlayer* player)
{
    PlayerInstanceList& list = playerInstances();
    std::lock_guard<std::mutex> guard(list.lock);
    list.players.push_back(player);
}

void CTGlobals::removePlayerInstance(LivePlayer* player)
{
    PlayerInstanceList& list = playerInstances();
    std::lock_guard<std::mutex> guard(list.lock);
    list.players.erase(std::remove(list.players.begin(), list.players.end(), player), list.players.end());
}

bool CTGlobals::isPlayerInstanceAlive(LivePlayer* player)
{
    PlayerInstanceList& list = playerInstances();
    std::lock_guard<std::mutex> guard(list.lock);
    return std::find(list.players.begin(), list.players.end(), player) != list.players.end();
}

uint32_t CTGlobals::otherPlayersMemoryKB(const LivePlayer* except)
{
    PlayerInstanceList& list = playerInstances();
    std::lock_guard<std::mutex> guard(list.lock);
    uint32_t total = 0;
    for (LivePlayer* player : list.players) {
        if (player != except)
            total += player->telemetryMemoryKB();
    }
    return total;
}

size_t CTGlobals::playerInstanceCount()
{
    PlayerInstanceList& list = playerInstances();
    std::lock_guard<std::mutex> guard(list.lock);
    return list.players.size();
}

int CTGlobals::updateActivityLevel()
{
    int level = 0;
    {
        PlayerInstanceList& list = playerInstances();
        std::lock_guard<std::mutex> guard(list.lock);
        for (LivePlayer* player : list.players) {
            if (player->isPaused())
                continue;
            if (player->videoActivityCount() > 0) {
                level = 1;
                break;
            }
            if (player->audioActivityCount() > 0)
                level = 2;
        }
    }
    foundation::setPlatformActivityLevel(level);
    return level;
}

} // namespace player
