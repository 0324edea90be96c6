#include "gc/GCHeap.h"
#include "player/globals/Configuration.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace player::testing {
namespace {

Configuration parsed(ConfigFileKind kind, const char* text)
{
    Configuration configuration;
    ConfigurationReader reader(configuration, kind);
    reader.parse(text);
    return configuration;
}

TEST(PlayerConfiguration, LinesAndValuesTable)
{
    using Check = std::function<bool(const Configuration&)>;
    struct Case {
        const char* what;
        ConfigFileKind kind;
        const char* text;
        Check check;
    };
    const ConfigFileKind pp = ConfigFileKind::Trace;
    const ConfigFileKind pps = ConfigFileKind::Admin;
    const ConfigFileKind oem = ConfigFileKind::Oem;
    const Case cases[] = {
        { "lower case key, spaces around =", pp, "maxwarnings = 5\n", [](auto& c) { return c.maxWarnings == 5; } },
        { "comment after indentation", pp, "   # MaxWarnings=9\n", [](auto& c) { return c.maxWarnings == 100; } },
        { "leading digits are skipped", pp, "12 MaxWarnings 3\n", [](auto& c) { return c.maxWarnings == 3; } },
        // The name matches by prefix; the value then starts at the letters after it.
        { "prefix match: text after the name", pp, "GS3SamplingOff\n", [](auto& c) { return !c.sampling; } },
        { "append only sets append", pp, "PolicyFileLogAppend=1\n",
            [](auto& c) { return c.policyFileLogAppend && !c.policyFileLog; } },
        { "yes is true", pp, "PolicyFileLog=yes\n", [](auto& c) { return c.policyFileLog; } },
        { "True is false", pp, "PolicyFileLog=True\n", [](auto& c) { return !c.policyFileLog; } },
        { "10 is true", pp, "PolicyFileLog=10\n", [](auto& c) { return c.policyFileLog; } },
        { "empty is false", pp, "GS3Sampling=\n", [](auto& c) { return !c.sampling; } },
        { "trace name with ..", pp, "TraceOutputFileName=a..b\n",
            [](auto& c) { return c.traceOutputFileName.empty(); } },
        { "trace name with a space", pp, "TraceOutputFileName=a b\n",
            [](auto& c) { return c.traceOutputFileName.empty(); } },
        { "trace name with a high byte", pp, "TraceOutputFileName=l\xc3\xa9.txt\n",
            [](auto& c) { return c.traceOutputFileName.empty(); } },
        { "trace name accepted", pp, "TraceOutputFileName=my-trace_2.log  \n",
            [](auto& c) { return c.traceOutputFileName == "my-trace_2.log"; } },
        { "hexadecimal colour", pp, "QZNShowFontFallbackColor=00ff00\n",
            [](auto& c) { return c.fontFallbackColor == 0xff00; } },
        { "collector keys in pp.cfg", pp, "DisableIncrementalGC=1\nDisableDRC=true\n",
            [](auto& c) { return !c.incrementalCollection && !c.deferredReferenceCounting; } },
        { "preload list grows at the front", pp, "PreloadZkt=a.zkt\nPreloadZkt=b.zkt\n",
            [](auto& c) {
                return c.preloadMovies == std::vector<std::string> { "b.zkt", "a.zkt" };
            } },
        { "local storage limit 6 ignored", pps, "LocalStorageLimit=3\nLocalStorageLimit=6\n",
            [](auto& c) { return c.localStorageLimit == 3; } },
        { "GS3JIT 1 stores 0", pps, "GS3JIT=1\n", [](auto& c) { return c.compilerMode == 0; } },
        { "GS3JIT 0 stores 2", pps, "GS3JIT=0\n", [](auto& c) { return c.compilerMode == 2; } },
        { "script stuck timeout in seconds", pps, "ScriptStuckTimeout=5\n",
            [](auto& c) { return c.scriptStuckTimeoutMillis == 5000; } },
        { "jitter capped at 1000", pps, "TimerJitterMicroseconds=5000\nEventJitterMicroseconds=20\n",
            [](auto& c) { return c.timerJitterMicros == 1000 && c.eventJitterMicros == 20; } },
        { "network timeout clamps", pps, "NetworkRequestTimeout=45\n",
            [](auto& c) { return c.networkRequestTimeoutMillis == 30000; } },
        { "network timeout 0", pps, "NetworkRequestTimeout=0\n",
            [](auto& c) { return c.networkRequestTimeoutMillis == 1000; } },
        { "legacy domain matching", pps, "LegacyDomainMatching=1\n",
            [](auto& c) { return c.legacyDomainMatching == 3; } },
        { "legacy domain matching 7 ignored", pps, "LegacyDomainMatching=7\n",
            [](auto& c) { return c.legacyDomainMatching == 0; } },
        { "shared prefix EnableInsecure", pps, "EnableInsecureActiveXNavigateToURL=1\n",
            [](auto& c) { return c.insecureNavigateToURL && !c.insecureMhtmlSupport; } },
        { "presence alone", pps, "SilentAutoUpdateServerDomain=0\n",
            [](auto& c) { return c.silentAutoUpdateServerDomain; } },
        { "download base gets its default tag", pps,
            "ProductDownloadBaseUrl=http://a\nProductDownloadBaseUrl=[x]http://b\n",
            [](auto& c) { return c.productDownloadBaseUrl == "[default]http://a[x]http://b"; } },
        { "file logging mask without bit 8", pps, "EnableFileLogging=0x1ff\nEnableFileLogging=511\n",
            [](auto& c) { return c.fileLogMask == 255; } },
        { "upload domains repeat", pps, "FileUploadEnabledDomain=a.org\nFileUploadEnabledDomain=b.org\n",
            [](auto& c) { return c.fileUploadDomains.size() == 2; } },
        { "settings host outside the service refused", pps, "SettingsHost=evil.example\n",
            [](auto& c) { return c.settingsPageUrl.empty(); } },
        { "settings host of the service", pps, "SettingsHost=eu.settings.glimt.net\n",
            [](auto& c) {
                return c.settingsPageUrl == "https://eu.settings.glimt.net/glimtplayer/"
                    && c.settingsOrigin == "https://eu.settings.glimt.net";
            } },
        { "GPU minimum size negative", oem, "GPUMinSizePixels=-4\n", [](auto& c) { return c.gpuMinSizePixels == 0; } },
        { "asset cache in oem alone", oem, "AssetCacheSize=500\n",
            [](auto& c) { return c.assetCacheSizeGiven && c.assetCacheSize == 500; } },
        { "adaptive rate", oem, "AdaptRateEnable=1\nAdaptRateTrigger=150\n",
            [](auto& c) { return c.adaptRateEnable && c.adaptRateTrigger == 150; } },
        { "pp.cfg key in oem.cfg is ignored", oem, "MaxWarnings=3\n", [](auto& c) { return c.maxWarnings == 100; } },
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.check(parsed(c.kind, c.text))) << c.what;
}

TEST(PlayerConfiguration, GarbageLinesAreIgnoredOneByOneAndKept)
{
    Configuration c = parsed(ConfigFileKind::Admin,
        "\x01\x02 garbage ###\n"
        "NotAKey=1\r\n"
        "AutoUpdateInterval=7\n"
        "= = =\n"
        "\xff\xfe\xfd\n"
        "FileUploadDisable=1");
    EXPECT_EQ(c.autoUpdateInterval, 7);
    EXPECT_TRUE(c.fileUploadDisable);
    // The first line's key starts at its first letter.
    EXPECT_EQ(c.ignoredLines, (std::vector<std::string> { "pps.cfg: garbage ###", "pps.cfg: NotAKey=1" }));
}

TEST(PlayerConfiguration, AssetCacheTakesTheSmallerOfBothFiles)
{
    Configuration configuration;
    ConfigurationReader(configuration, ConfigFileKind::Admin).parse("AssetCacheSize=200\n");
    ConfigurationReader(configuration, ConfigFileKind::Oem).parse("AssetCacheSize=500\n");
    EXPECT_EQ(configuration.assetCacheSize, 200);
}

TEST(PlayerConfiguration, JitterDomainPatterns)
{
    struct Case {
        const char* pattern;
        const char* host;
        bool matches;
    };
    const Case cases[] = {
        { "", "any.host", true },
        { "foo*", "bar", true },
        { "10.0.*.1", "10.0.3.1", false },
        { "example.org", "example.org", true },
        { "example.org", "www.example.org", false },
        { "*.example.org", "www.example.org", true },
        { "*.example.org", "example.org", false },
        { "*.example.org", "wwwexample.org", false },
        { "10.0.0.1", "10.0.0.1", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(jitterDomainMatches(c.pattern, c.host), c.matches) << c.pattern << " / " << c.host;
}

class PlayerConfigurationFiles : public ::testing::Test {
protected:
    Sandbox sandbox;
};

std::string fixture(const char* name)
{
    std::vector<uint8_t> bytes = readFile(std::string(GLIMT_PLAYER_CONFIG_DIR) + "/" + name);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(PlayerConfigurationFiles, EveryByteOrderMarkGivesTheSameSettings)
{
    for (const char* name : { "utf8_bom.cfg", "utf16le_bom.cfg", "utf16be_bom.cfg", "mac_roman.cfg" }) {
        std::string bytes = fixture(name);
        ASSERT_FALSE(bytes.empty()) << name;
        sandbox.write("pps.cfg", bytes);
        GlobalsOwner owner;
        owner.globals.acquire();
        const Configuration& c = owner.globals.configuration();
        EXPECT_EQ(c.autoUpdateInterval, 42) << name;
        EXPECT_EQ(c.turnProxy, "t\xc3\xbbrn.example") << name;
        owner.globals.release();
    }
}

TEST_F(PlayerConfigurationFiles, HeapLimitsGoToThePageHeap)
{
    sandbox.write("oem.cfg", "HeapSoftLimit=4097\nHeapHardLimit=0\n");
    GlobalsOwner owner;
    owner.globals.acquire();
    const Configuration& c = owner.globals.configuration();
    EXPECT_EQ(c.heapSoftLimitBlocks, 256u);
    EXPECT_EQ(grumel::GCHeap::instance()->config().heapSoftLimit, 256u);
    // 0 keeps the heap's own limit and copies it.
    EXPECT_EQ(c.heapHardLimitBlocks, grumel::GCHeap::instance()->config().heapLimit);
    owner.globals.release();
}

TEST_F(PlayerConfigurationFiles, TraceFileIsReadOnlyForADebuggingPlayer)
{
    sandbox.write("pp.cfg", "MaxWarnings=3\n");
    {
        GlobalsOwner owner;
        owner.globals.acquire();
        EXPECT_EQ(owner.globals.configuration().maxWarnings, 100);
        owner.globals.release();
    }
    GlobalsOwner owner;
    owner.globals.setDebuggingPlayer(true);
    owner.globals.acquire();
    EXPECT_EQ(owner.globals.configuration().maxWarnings, 3);
    owner.globals.release();
}

TEST_F(PlayerConfigurationFiles, ErrorReportingSendsStandardErrorToTheTraceLog)
{
    sandbox.write("pp.cfg", "ErrorReportingEnable=1\nTraceOutputFileName=trace.log\nPolicyFileLog=1\n");
    std::string logs = sandbox.root() + "/Documents/Logs";
    std::filesystem::create_directories(logs);
    std::ofstream(logs + "/policyfiles.txt") << "old lines";
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    {
        GlobalsOwner owner;
        owner.globals.setDebuggingPlayer(true);
        owner.globals.acquire();
        std::fputs("to the trace log\n", stderr);
        std::fflush(stderr);
        owner.globals.release();
    }
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::ifstream trace(logs + "/trace.log");
    std::stringstream text;
    text << trace.rdbuf();
    EXPECT_EQ(text.str(), "to the trace log\n");
    EXPECT_EQ(std::filesystem::file_size(logs + "/policyfiles.txt"), 0u);
}

TEST_F(PlayerConfigurationFiles, GettersAnswerForContextsAndHosts)
{
    sandbox.write("pps.cfg",
        "FileUploadDisable=1\nFileUploadEnabledDomain=Upload.Example.org\n"
        "EventJitterMicroseconds=300\nInsecureJitterDisabledDomain=*.trusted.org\n");
    GlobalsOwner owner;
    owner.globals.acquire();
    CTGlobals& g = owner.globals;
    EXPECT_TRUE(g.isFileUploadDisabled(false));
    EXPECT_FALSE(g.isFileUploadDisabled(true));
    EXPECT_TRUE(g.isFileUploadDomainEnabled("upload.example.ORG"));
    EXPECT_FALSE(g.isFileUploadDomainEnabled(nullptr));
    EXPECT_EQ(g.eventJitter(nullptr), 300u);
    EXPECT_EQ(g.eventJitter("www.trusted.org"), 0u);
    EXPECT_EQ(g.eventJitter("trusted.org"), 300u);
    EXPECT_EQ(g.timerJitter("www.trusted.org"), 0u);
    g.release();
}

} // namespace
} // namespace player::testing
