#pragma once

#include "foundation/process/ProcessGlobals.h"
#include "gc/MemoryStatus.h"
#include "player/globals/Configuration.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace foundation {
class ASyncManager;
}

namespace glimt::sound {
class SoundMix;
}

namespace player {

class BackgroundWorkManager;
class LivePlayer;
class PlayerEventListener;

// The process-wide globals that every player of one owner shares (the main player and one
// per script worker). They are counted: each player acquires them in its constructor and
// releases them in its destructor. The first acquisition builds the process state and reads
// the configuration files; the last release tears it all down, and a later acquisition builds
// it again from defaults.
//
// The owner constructs the globals, calls startup once, and shutdown when it ends. Only the
// count and the members made at the first acquisition are guarded by the globals lock; the
// configuration is written inside the first acquisition and only read afterwards.
class CTGlobals : public foundation::CTGlobals {
public:
    CTGlobals();
    ~CTGlobals() override;

    // Process-level start of an owner: the heap entry lock, the start date, the page heap
    // when these globals own it, and the globals lock.
    void startup();
    // Process-level end: the globals lock goes; when these globals own the page heap it is
    // destroyed, and with EnableLeakFile the leaked byte count is written to "leaks.txt".
    void shutdown();

    void acquire();
    void release();
    int32_t referenceCount() const { return m_referenceCount; }

    // The page heap belongs to these globals: startup creates it, shutdown destroys it.
    void setOwnsHeap(bool owns) { m_ownsHeap = owns; }
    bool ownsHeap() const { return m_ownsHeap; }
    // A debugging player or a non-zero trace mode makes "pp.cfg" be read.
    void setDebuggingPlayer(bool debugging) { m_debuggingPlayer = debugging; }
    bool isDebuggingPlayer() const { return m_debuggingPlayer; }
    void setTraceMode(int32_t mode) { m_traceMode = mode; }

    const Configuration& configuration() const { return m_configuration; }
    // The text a test harness gave the process for its automation ("" when none), which
    // scripts read as Configuration.testAutomationConfiguration.
    void setTestAutomationConfiguration(std::string text) { m_testAutomationConfiguration = std::move(text); }
    const std::string& testAutomationConfiguration() const { return m_testAutomationConfiguration; }
    // How often the configuration files were read since construction.
    uint32_t configurationReadCount() const { return m_configurationReadCount; }

    foundation::ASyncManager* asyncManager() const { return m_asyncManager.get(); }
    // The pool of worker threads that per-row work is split over; null while not acquired.
    BackgroundWorkManager* backgroundWork() const { return m_backgroundWork.get(); }
    // The listener every player's services add for its life events (background, foreground,
    // off and on screen, forced and asked pauses): the first acquisition makes it with the
    // factory the player core installs (the globals stand below the player); null while not
    // acquired or without a factory.
    using LifeEventListenerFactory = std::shared_ptr<PlayerEventListener> (*)();
    static void setLifeEventListenerFactory(LifeEventListenerFactory factory);
    PlayerEventListener* lifeEventListener() const { return m_lifeEventListener.get(); }
    bool outOfMemory() const { return m_outOfMemory; }
    void setOutOfMemory(bool value) { m_outOfMemory = value; }
    double startDate() const { return m_startDate; }
    bool isStandardErrorUsable() const { return m_standardErrorUsable; }

    // Getters of the settings that a security context may lift: a context of the
    // application sandbox or with runtime privileges always gets false.
    bool isAVHardwareDisabled(bool privileged) const { return !privileged && m_configuration.avHardwareDisable; }
    bool isLocalFileReadDisabled(bool privileged) const { return !privileged && m_configuration.localFileReadDisable; }
    bool isFileUploadDisabled(bool privileged) const { return !privileged && m_configuration.fileUploadDisable; }
    bool isFileDownloadDisabled(bool privileged) const { return !privileged && m_configuration.fileDownloadDisable; }
    bool isFullScreenDisabled(bool privileged) const { return !privileged && m_configuration.fullScreenDisable; }
    bool isFullScreenInteractiveDisabled(bool privileged) const
    {
        return !privileged && m_configuration.fullScreenInteractiveDisable;
    }
    bool isFileUploadDomainEnabled(const char* host) const;
    bool isFileDownloadDomainEnabled(const char* host) const;
    // EventJitterMicroseconds and TimerJitterMicroseconds for a host (null: none).
    uint32_t eventJitter(const char* host) const;
    uint32_t timerJitter(const char* host) const;

    // The process sound mixer, made by the host's factory on first use (null without a factory
    // or while not acquired); it lives until the last release.
    using SoundMixFactory = std::function<std::unique_ptr<glimt::sound::SoundMix>(std::recursive_mutex& soundLock)>;
    static void setSoundMixFactory(SoundMixFactory factory);
    glimt::sound::SoundMix* soundMix();
    glimt::sound::SoundMix* existingSoundMix() const { return m_soundMix.get(); }
    // The sound lock: the mixer's channel list and every descriptor a playing channel reads.
    std::recursive_mutex& soundLock() { return m_soundLock; }

    // The live players of every owner, in a list with its own lock.
    static void addPlayerInstance(LivePlayer* player);
    static void removePlayerInstance(LivePlayer* player);
    static bool isPlayerInstanceAlive(LivePlayer* player);
    static size_t playerInstanceCount();
    // The kilobytes every listed player but the one given holds (telemetryMemoryKB), summed as
    // 32-bit counters under the list's lock.
    static uint32_t otherPlayersMemoryKB(const LivePlayer* except);
    // 1 when a listed player that is not paused has video activity, else 2 when one has
    // audio activity, else 0; handed to the platform.
    int updateActivityLevel();

protected:
    foundation::ConfigKeyHandler* traceKeyHandler() override;
    foundation::ConfigKeyHandler* adminKeyHandler() override;
    foundation::ConfigKeyHandler* oemKeyHandler() override;
    bool wantsTraceConfig() const override { return m_debuggingPlayer || m_traceMode != 0; }

private:
    class OOMListener;

    void buildProcessState();
    void setUpTraceOutput();
    void tearDownProcessState();
    uint32_t jitterFor(uint32_t setting, const char* host) const;

    std::string m_testAutomationConfiguration;
    Configuration m_configuration;
    std::unique_ptr<ConfigurationReader> m_readers[3];
    std::unique_ptr<foundation::ASyncManager> m_asyncManager;
    std::unique_ptr<BackgroundWorkManager> m_backgroundWork;
    std::shared_ptr<PlayerEventListener> m_lifeEventListener;
    std::unique_ptr<OOMListener> m_oomListener;
    std::recursive_mutex m_soundLock;
    std::unique_ptr<glimt::sound::SoundMix> m_soundMix;
    // Recursive: a thread that holds it may acquire again.
    foundation::PlatformCriticalSection* m_lock { nullptr };
    int32_t m_referenceCount { 0 };
    uint32_t m_configurationReadCount { 0 };
    bool m_ownsHeap { false };
    bool m_heapHeld { false };
    bool m_debuggingPlayer { false };
    int32_t m_traceMode { 0 };
    std::atomic<bool> m_outOfMemory { false };
    double m_startDate { 0 };
    // Whether writes to standard error reach a file (false when a trace mode's log failed).
    bool m_standardErrorUsable { true };
};

} // namespace player
