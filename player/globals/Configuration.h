#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace foundation {
class ConfigKeyHandler;
}

namespace player {

// The settings of the three configuration files of the application bundle: "pp.cfg"
// (developer and trace settings), "pps.cfg" (administrator settings) and "oem.cfg" (the
// device maker's). Every member starts at its default; reading a file overrides member by
// member, and the repeatable keys append to their lists.
struct Configuration {
    // pp.cfg
    bool policyFileLog { false };
    bool policyFileLogAppend { false };
    bool errorReportingEnable { false };
    bool securityDialogReportingEnable { false };
    bool traceOutputFileEnable { false };
    std::string traceOutputFileName;
    bool traceOutputBuffered { false };
    int32_t maxWarnings { 100 };
    int32_t traceLevel { 0 }; // GS3Trace
    bool gcStats { false };
    bool sampling { true };
    bool autoStartSampling { false };
    bool allocationTracking { false };
    bool leakFile { false };
    int32_t brokerMode { 0 };
    bool disableMulticoreRenderer { false };
    std::vector<std::string> preloadMovies; // PreloadZkt and PreloadRobotZkt, newest first
    bool suppressDebuggerExceptionDialogs { false };
    bool showFontFallback { false };
    uint32_t fontFallbackColor { 0xFF0000 };

    // pps.cfg
    std::string settingsPageUrl;
    std::string settingsOrigin;
    bool avHardwareDisable { false };
    bool localFileReadDisable { false };
    std::vector<std::string> avHardwareEnabledDomains;
    bool peerToPeerDisable { false };
    std::string turnProxy;
    bool peerGroupsDisable { false };
    bool streamingRestrictionDisable { false };
    uint8_t muteAccelerometer { 255 }; // 255: not configured
    bool disableSockets { false };
    std::vector<std::string> socketHosts;
    bool fileUploadDisable { false };
    bool fileDownloadDisable { false };
    std::vector<std::string> fileUploadDomains;
    std::vector<std::string> fileDownloadDomains;
    bool autoUpdateDisable { false };
    bool autoUpdatePreRelease { false };
    bool autoUpdateInternal { false };
    bool silentAutoUpdateServerDomain { false };
    int32_t autoUpdateInterval { -1 };
    std::string autoUpdateVersionUrl;
    std::string productDownloadBaseUrl;
    int32_t localStorageLimit { 0 };
    int32_t legacyDomainMatching { 0 }; // 0 not configured, 2 off, 3 on
    bool fullScreenDisable { false };
    bool fullScreenInteractiveDisable { false };
    bool overrideUserInvokedActions { false };
    bool insecureMhtmlSupport { false };
    bool insecureNavigateToURL { false };
    int32_t localFileLegacyAction { 0 }; // 0 not configured, 2 false, 3 true
    bool allowUserLocalTrust { true };
    bool convertLowRateAudio { false };
    bool fullFrameRateWhenInvisible { false };
    uint16_t cacheSizeBindings { 32 };
    uint16_t cacheSizeMetadata { 1 };
    uint16_t cacheSizeMethods { 32 };
    int32_t thirdPartyStorage { 0 }; // 0 not configured, 1 allowed, 2 refused
    int32_t scriptStuckTimeoutMillis { 0 };
    bool disableDeviceFontEnumeration { false };
    int32_t compilerMode { 2 }; // GS3JIT
    std::vector<std::string> heapOptions; // GCOption
    uint32_t verboseFlags { 0 };
    uint32_t timerJitterMicros { 0 };
    uint32_t eventJitterMicros { 0 };
    std::vector<std::string> jitterExemptDomains;
    int32_t disableLegacyLoading { 0 }; // DisableGVM1Loading: 0 not configured, 1 refused, 2 allowed
    bool assetCacheSizeGiven { false };
    int32_t assetCacheSize { 0 };
    bool overrideGpuValidation { false };
    bool disableHardwareAcceleration { false };
    uint32_t fileLogMask { 0 };
    bool limitFrameRate { true };
    int32_t networkRequestTimeoutMillis { 0 };
    bool disableHardwareVideoPlanes { false };
    // The camera list offers the synthetic camera (a moving test pattern).
    bool syntheticCamera { false };
    // The microphone list offers the synthetic microphone (a 1000 Hz tone).
    bool syntheticMicrophone { false };
    bool enableSSLv3 { false };

    // Collector start settings.
    uint32_t collectionThreshold { 256 };
    bool incrementalCollection { true };
    bool incrementalValidation { false };
    bool deferredReferenceCounting { true };

    // oem.cfg
    uint32_t screenDPI { 72 };
    uint64_t heapSoftLimitBlocks { 0 };
    uint64_t heapHardLimitBlocks { 0 };
    bool adaptRateEnable { false };
    int32_t adaptRateMinRender { 500 };
    int32_t adaptRateTrigger { 200 };
    int32_t adaptRateMax { 100 };
    uint32_t gpuMinSizePixels { 0 };
    std::string fullScreenExitMessage;

    // Lines whose key no handler knows, with the file they came from ("oem.cfg: Foo=1").
    std::vector<std::string> ignoredLines;

    // A host is exempt from the timing jitter when it matches an entry of the exemption list.
    bool isJitterExempt(const char* host) const;
};

enum class ConfigFileKind { Trace, Admin, Oem };

// The key handler of one file over a configuration. The handler keeps a pointer to the
// configuration; applyHeapLimit is what the oem.cfg limits do to the page heap (null: none).
class ConfigurationReader {
public:
    ConfigurationReader(Configuration& configuration, ConfigFileKind kind);
    ~ConfigurationReader();
    ConfigurationReader(const ConfigurationReader&) = delete;
    ConfigurationReader& operator=(const ConfigurationReader&) = delete;

    foundation::ConfigKeyHandler& handler();
    // Parses a whole text with this file's keys (what reading the file does after decoding).
    void parse(const char* text);

private:
    class Handler;
    Handler* m_handler;
};

// Whether a domain pattern of InsecureJitterDisabledDomain matches a host.
bool jitterDomainMatches(const char* pattern, const char* host);

// Whether a TraceOutputFileName value may be taken.
bool isAcceptedTraceFileName(const char* name);

// The settings service's default addresses and the rule of SettingsHost.
extern const char* const kDefaultSettingsPageUrl;
extern const char* const kDefaultSettingsOrigin;
bool acceptSettingsHost(const char* host, std::string& pageUrl, std::string& origin);

} // namespace player
