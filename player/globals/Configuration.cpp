#include "player/globals/Configuration.h"

#include "foundation/files/ConfigFile.h"
#include "foundation/text/TextUtils.h"
#include "gc/GCHeap.h"
#include "gc/SystemAlloc.h"
#include "vm/core/AvmCore.h"

#include <algorithm>
#include <cstring>

namespace player {

const char* const kDefaultSettingsPageUrl = "https://settings.glimt.org/glimtplayer/";
const char* const kDefaultSettingsOrigin = "https://settings.glimt.org";

namespace {

// The two domains of the settings service that SettingsHost may name.
const char* const kSettingsDomains[] = { "settings.glimt.org", "settings.glimt.net" };

std::string textValue(const char* value)
{
    char* copy = foundation::configText(value);
    std::string text(copy ? copy : "");
    grumel::systemFreeIfAny(copy);
    return text;
}

bool endsWith(const std::string& text, const char* suffix)
{
    size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// The extra states of the keys that store "not configured" as 0.
int32_t triState(bool value, int32_t whenTrue, int32_t whenFalse)
{
    return value ? whenTrue : whenFalse;
}

// Megabytes of HeapSoftLimit and HeapHardLimit: the low 12 bits, in blocks of 4 KB.
uint64_t limitBlocks(const char* value)
{
    return uint64_t(uint32_t(foundation::configInteger(value)) & 0xfff) * 256;
}

void applyHeapLimit(uint64_t& configured, const char* value, bool hard)
{
    uint64_t blocks = limitBlocks(value);
    grumel::GCHeap* heap = grumel::GCHeap::instance();
    if (!heap) {
        configured = blocks;
        return;
    }
    uint64_t& heapLimit = hard ? heap->config().heapLimit : heap->config().heapSoftLimit;
    if (blocks)
        heapLimit = blocks;
    configured = heapLimit;
}

uint32_t jitterValue(const char* value)
{
    return std::min<uint32_t>(uint32_t(foundation::configInteger(value)), 1000);
}

struct KeyRule {
    const char* name;
    void (*apply)(Configuration&, const char* value);
};

#define GLIMT_KEY(name, body)                                                                                          \
    {                                                                                                                  \
        name, [](Configuration& c, const char* v) { body; }                                                            \
    }

// The collector keys that pp.cfg and pps.cfg both take.
const KeyRule kCollectorRules[] = {
    GLIMT_KEY("EnableIncrementalValidation", c.incrementalValidation = foundation::configBoolean(v)),
    GLIMT_KEY("DisableIncrementalGC", c.incrementalCollection = !foundation::configBoolean(v)),
    GLIMT_KEY("DisableDRC", c.deferredReferenceCounting = !foundation::configBoolean(v)),
};

// A name that is a prefix of another comes after it.
const KeyRule kTraceRules[] = {
    GLIMT_KEY("PolicyFileLogAppend", c.policyFileLogAppend = foundation::configBoolean(v)),
    GLIMT_KEY("PolicyFileLog", c.policyFileLog = foundation::configBoolean(v)),
    GLIMT_KEY("ErrorReportingEnable", c.errorReportingEnable = foundation::configBoolean(v)),
    GLIMT_KEY("SecurityDialogReportingEnable", c.securityDialogReportingEnable = foundation::configBoolean(v)),
    GLIMT_KEY("TraceOutputFileEnable", c.traceOutputFileEnable = foundation::configBoolean(v)),
    GLIMT_KEY("TraceOutputFileName",
        {
            std::string name = textValue(v);
            if (isAcceptedTraceFileName(name.c_str()))
                c.traceOutputFileName = name;
        }),
    GLIMT_KEY("TraceOutputBuffered", c.traceOutputBuffered = foundation::configBoolean(v)),
    GLIMT_KEY("MaxWarnings", c.maxWarnings = foundation::configInteger(v)),
    GLIMT_KEY("GS3Trace", c.traceLevel = foundation::configInteger(v)),
    GLIMT_KEY("GCStats", c.gcStats = foundation::configBoolean(v)),
    GLIMT_KEY("GS3Sampling", c.sampling = foundation::configBoolean(v)),
    GLIMT_KEY("GS3AutoStartSampling", c.autoStartSampling = foundation::configBoolean(v)),
    GLIMT_KEY("GS3AllocationTracking", c.allocationTracking = foundation::configBoolean(v)),
    GLIMT_KEY("EnableLeakFile", c.leakFile = foundation::configBoolean(v)),
    GLIMT_KEY("UseBrokerProcess", c.brokerMode = foundation::configInteger(v)),
    GLIMT_KEY("DisableMulticoreRenderer", c.disableMulticoreRenderer = foundation::configBoolean(v)),
    GLIMT_KEY("PreloadZkt", c.preloadMovies.insert(c.preloadMovies.begin(), textValue(v))),
    GLIMT_KEY("SuppressDebuggerExceptionDialogs", c.suppressDebuggerExceptionDialogs = foundation::configBoolean(v)),
    GLIMT_KEY("QZNShowFontFallbackEnable", c.showFontFallback = foundation::configBoolean(v)),
    GLIMT_KEY("QZNShowFontFallbackColor", c.fontFallbackColor = foundation::configHexInteger(v)),
};

const KeyRule kAdminRules[] = {
    GLIMT_KEY("SettingsHost", acceptSettingsHost(textValue(v).c_str(), c.settingsPageUrl, c.settingsOrigin)),
    GLIMT_KEY("AVHardwareDisable", c.avHardwareDisable = foundation::configBoolean(v)),
    GLIMT_KEY("LocalFileReadDisable", c.localFileReadDisable = foundation::configBoolean(v)),
    GLIMT_KEY("AVHardwareEnabledDomain", c.avHardwareEnabledDomains.push_back(textValue(v))),
    GLIMT_KEY("RTMFPP2PDisable", c.peerToPeerDisable = foundation::configBoolean(v)),
    GLIMT_KEY("RTMFPTURNProxy", c.turnProxy = textValue(v)),
    GLIMT_KEY("RTMFPGroupsDisable", c.peerGroupsDisable = foundation::configBoolean(v)),
    GLIMT_KEY("HLSSecurityRestrictionDisable", c.streamingRestrictionDisable = foundation::configBoolean(v)),
    GLIMT_KEY("MuteAccelerometer", c.muteAccelerometer = foundation::configBoolean(v)),
    GLIMT_KEY("DisableSockets", c.disableSockets = foundation::configBoolean(v)),
    GLIMT_KEY("EnableSocketsTo", c.socketHosts.push_back(textValue(v))),
    GLIMT_KEY("FileUploadDisable", c.fileUploadDisable = foundation::configBoolean(v)),
    GLIMT_KEY("FileDownloadDisable", c.fileDownloadDisable = foundation::configBoolean(v)),
    GLIMT_KEY("FileUploadEnabledDomain", c.fileUploadDomains.push_back(textValue(v))),
    GLIMT_KEY("FileDownloadEnabledDomain", c.fileDownloadDomains.push_back(textValue(v))),
    GLIMT_KEY("AutoUpdateDisable", c.autoUpdateDisable = foundation::configBoolean(v)),
    GLIMT_KEY("AutoUpdateEnableForPreRelease", c.autoUpdatePreRelease = foundation::configBoolean(v)),
    GLIMT_KEY("AutoUpdateEnableForInternalSAU", c.autoUpdateInternal = foundation::configBoolean(v)),
    GLIMT_KEY("SilentAutoUpdateServerDomain", c.silentAutoUpdateServerDomain = true),
    GLIMT_KEY("AutoUpdateInterval", c.autoUpdateInterval = foundation::configInteger(v)),
    GLIMT_KEY("AutoUpdateVersionUrl", c.autoUpdateVersionUrl = textValue(v)),
    GLIMT_KEY("ProductDownloadBaseUrl",
        {
            std::string value = textValue(v);
            if (value.find('[') == std::string::npos)
                value.insert(0, "[default]");
            c.productDownloadBaseUrl += value;
        }),
    GLIMT_KEY("LocalStorageLimit",
        {
            int32_t level = foundation::configInteger(v);
            if (level >= 0 && level <= 5)
                c.localStorageLimit = level;
        }),
    GLIMT_KEY("LegacyDomainMatching",
        {
            int32_t value = foundation::configInteger(v);
            if (value == 0 || value == 1)
                c.legacyDomainMatching = value ? 3 : 2;
        }),
    GLIMT_KEY("FullScreenDisable", c.fullScreenDisable = foundation::configBoolean(v)),
    GLIMT_KEY("FullScreenInteractiveDisable", c.fullScreenInteractiveDisable = foundation::configBoolean(v)),
    GLIMT_KEY("OverrideUserInvokedActions", c.overrideUserInvokedActions = foundation::configBoolean(v)),
    GLIMT_KEY("EnableInsecureActiveXMhtmlSupport", c.insecureMhtmlSupport = foundation::configBoolean(v)),
    GLIMT_KEY("EnableInsecureActiveXNavigateToURL", c.insecureNavigateToURL = foundation::configBoolean(v)),
    GLIMT_KEY("LocalFileLegacyAction", c.localFileLegacyAction = triState(foundation::configBoolean(v), 3, 2)),
    GLIMT_KEY("AllowUserLocalTrust", c.allowUserLocalTrust = foundation::configBoolean(v)),
    GLIMT_KEY("Convert8kAnd16kAudio", c.convertLowRateAudio = foundation::configBoolean(v)),
    GLIMT_KEY("FullFramerateWhenInvisible", c.fullFrameRateWhenInvisible = foundation::configBoolean(v)),
    GLIMT_KEY("CacheSizeBindings", c.cacheSizeBindings = uint16_t(foundation::configInteger(v))),
    GLIMT_KEY("CacheSizeMethods", c.cacheSizeMethods = uint16_t(foundation::configInteger(v))),
    GLIMT_KEY("CacheSizeMetadata", c.cacheSizeMetadata = uint16_t(foundation::configInteger(v))),
    GLIMT_KEY("ThirdPartyStorage", c.thirdPartyStorage = triState(foundation::configBoolean(v), 1, 2)),
    GLIMT_KEY("ScriptStuckTimeout", c.scriptStuckTimeoutMillis = foundation::configInteger(v) * 1000),
    GLIMT_KEY("DisableDeviceFontEnumeration", c.disableDeviceFontEnumeration = foundation::configBoolean(v)),
    GLIMT_KEY("GS3JIT",
        {
            int32_t mode = foundation::configInteger(v);
            c.compilerMode = mode == 2 ? 1 : mode == 0 ? 2 : 0;
        }),
    GLIMT_KEY("GCOption", c.heapOptions.push_back(textValue(v))),
    GLIMT_KEY("GS3Verbose",
        {
            if (foundation::configBoolean(v)) {
                c.verboseFlags = 0xffffffffu;
            } else {
                const char* unrecognised = nullptr;
                c.verboseFlags = pondrak::AvmCore::parseVerboseFlags(textValue(v).c_str(), unrecognised);
            }
        }),
    GLIMT_KEY("TimerJitterMicroseconds", c.timerJitterMicros = jitterValue(v)),
    GLIMT_KEY("EventJitterMicroseconds", c.eventJitterMicros = jitterValue(v)),
    GLIMT_KEY("InsecureJitterDisabledDomain", c.jitterExemptDomains.push_back(textValue(v))),
    GLIMT_KEY("DisableGVM1Loading", c.disableLegacyLoading = triState(foundation::configBoolean(v), 1, 2)),
    GLIMT_KEY("AssetCacheSize",
        {
            c.assetCacheSize = foundation::configInteger(v);
            c.assetCacheSizeGiven = true;
        }),
    GLIMT_KEY("OverrideGPUValidation", c.overrideGpuValidation = foundation::configBoolean(v)),
    GLIMT_KEY("DisableHardwareAcceleration", c.disableHardwareAcceleration = foundation::configBoolean(v)),
    GLIMT_KEY("EnableFileLogging", c.fileLogMask = uint32_t(foundation::configInteger(v)) & ~256u),
    GLIMT_KEY("LimitFramerate", c.limitFrameRate = foundation::configBoolean(v)),
    GLIMT_KEY("PreloadRobotZkt", c.preloadMovies.insert(c.preloadMovies.begin(), textValue(v))),
    GLIMT_KEY("NetworkRequestTimeout",
        {
            int32_t seconds = foundation::configInteger(v);
            c.networkRequestTimeoutMillis = seconds <= 0 ? 1000 : seconds > 30 ? 30000 : seconds * 1000;
        }),
    GLIMT_KEY("DisableHWVideoPlanes", c.disableHardwareVideoPlanes = foundation::configBoolean(v)),
    GLIMT_KEY("SyntheticCamera", c.syntheticCamera = foundation::configBoolean(v)),
    GLIMT_KEY("SyntheticMicrophone", c.syntheticMicrophone = foundation::configBoolean(v)),
    GLIMT_KEY("enableSSLv3", c.enableSSLv3 = foundation::configBoolean(v)),
};

const KeyRule kOemRules[] = {
    GLIMT_KEY("ScreenDPI", c.screenDPI = uint32_t(foundation::configInteger(v))),
    GLIMT_KEY("HeapSoftLimit", applyHeapLimit(c.heapSoftLimitBlocks, v, false)),
    GLIMT_KEY("HeapHardLimit", applyHeapLimit(c.heapHardLimitBlocks, v, true)),
    GLIMT_KEY("AssetCacheSize",
        {
            int32_t size = foundation::configInteger(v);
            c.assetCacheSize = c.assetCacheSizeGiven ? std::min(c.assetCacheSize, size) : size;
            c.assetCacheSizeGiven = true;
        }),
    GLIMT_KEY("AdaptRateEnable", c.adaptRateEnable = foundation::configBoolean(v)),
    GLIMT_KEY("AdaptRateMinRender", c.adaptRateMinRender = foundation::configInteger(v)),
    GLIMT_KEY("AdaptRateTrigger", c.adaptRateTrigger = foundation::configInteger(v)),
    GLIMT_KEY("AdaptRateMax", c.adaptRateMax = foundation::configInteger(v)),
    GLIMT_KEY("GPUMinSizePixels", c.gpuMinSizePixels = uint32_t(std::max(0, foundation::configInteger(v)))),
    GLIMT_KEY("FullScreenExitMessage", c.fullScreenExitMessage = textValue(v)),
};

#undef GLIMT_KEY

template <size_t N> const KeyRule* findRule(const KeyRule (&rules)[N], const char* line, const char*& value)
{
    for (const KeyRule& rule : rules) {
        if ((value = foundation::configMatchKey(line, rule.name)))
            return &rule;
    }
    return nullptr;
}

const char* fileName(ConfigFileKind kind)
{
    switch (kind) {
    case ConfigFileKind::Trace:
        return "pp.cfg";
    case ConfigFileKind::Admin:
        return "pps.cfg";
    case ConfigFileKind::Oem:
        return "oem.cfg";
    }
    return "";
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A dotted four-part IPv4 pattern whose parts are digits up to 255 or contain "*".
bool isAddressPattern(const char* text, bool& hasWildcard)
{
    hasWildcard = false;
    int parts = 0;
    const char* p = text;
    while (true) {
        const char* start = p;
        bool wildcard = false;
        int value = 0;
        bool digitsOnly = true;
        while (*p && *p != '.') {
            if (*p == '*')
                wildcard = true;
            else if (isDigit(*p))
                value = std::min(value * 10 + (*p - '0'), 1000);
            else
                digitsOnly = false;
            ++p;
        }
        if (p == start || (!wildcard && (!digitsOnly || value > 255)))
            return false;
        hasWildcard |= wildcard;
        ++parts;
        if (!*p)
            break;
        ++p;
    }
    return parts == 4;
}

} // namespace

class ConfigurationReader::Handler final : public foundation::ConfigKeyHandler {
public:
    Handler(Configuration& configuration, ConfigFileKind kind)
        : m_configuration(configuration)
        , m_kind(kind)
    {
    }

    void handleKeyLine(const char* line) override
    {
        const char* value = nullptr;
        const KeyRule* rule = nullptr;
        switch (m_kind) {
        case ConfigFileKind::Trace:
            if (!(rule = findRule(kTraceRules, line, value)))
                rule = findRule(kCollectorRules, line, value);
            break;
        case ConfigFileKind::Admin:
            if (!(rule = findRule(kAdminRules, line, value)))
                rule = findRule(kCollectorRules, line, value);
            break;
        case ConfigFileKind::Oem:
            rule = findRule(kOemRules, line, value);
            break;
        }
        if (rule) {
            rule->apply(m_configuration, value);
            return;
        }
        // Unknown keys change nothing; they are kept so that the reader can tell what it
        // ignored.
        m_configuration.ignoredLines.push_back(std::string(fileName(m_kind)) + ": " + textValue(line));
    }

private:
    Configuration& m_configuration;
    ConfigFileKind m_kind;
};

ConfigurationReader::ConfigurationReader(Configuration& configuration, ConfigFileKind kind)
    : m_handler(new Handler(configuration, kind))
{
}

ConfigurationReader::~ConfigurationReader()
{
    delete m_handler;
}

foundation::ConfigKeyHandler& ConfigurationReader::handler()
{
    return *m_handler;
}

void ConfigurationReader::parse(const char* text)
{
    foundation::parseConfigText(text, *m_handler);
}

bool jitterDomainMatches(const char* pattern, const char* host)
{
    bool hasWildcard = false;
    if (isAddressPattern(pattern, hasWildcard) && hasWildcard)
        return false;
    size_t patternLength = std::strlen(pattern);
    if (patternLength == 0 || pattern[patternLength - 1] == '*')
        return true;
    size_t i = patternLength;
    size_t j = std::strlen(host);
    char last = 0;
    while (i > 0) {
        // "*." before a domain matches every host that ends with "." and that domain.
        if (pattern[i - 1] == '*' && last == '.')
            return true;
        if (j == 0 || pattern[i - 1] != host[j - 1])
            return false;
        last = pattern[--i];
        --j;
    }
    return j == 0;
}

bool Configuration::isJitterExempt(const char* host) const
{
    for (const std::string& pattern : jitterExemptDomains) {
        if (jitterDomainMatches(pattern.c_str(), host))
            return true;
    }
    return false;
}

bool isAcceptedTraceFileName(const char* name)
{
    if (!*name || std::strstr(name, ".."))
        return false;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        bool allowed
            = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '-' || c == '.' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

bool acceptSettingsHost(const char* host, std::string& pageUrl, std::string& origin)
{
    std::string text(host);
    for (char c : text) {
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '-' || c == '.';
        if (!allowed)
            return false;
    }
    bool inService = false;
    for (const char* domain : kSettingsDomains)
        inService |= endsWith(text, domain);
    if (!inService)
        return false;
    origin = "https://" + text;
    pageUrl = origin + "/glimtplayer/";
    return true;
}

} // namespace player
