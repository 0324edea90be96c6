/*
 * Checks how telemetry settings are filled from key and value pairs, from a configuration file and
 * from the launcher's companion settings. The table tests push one value at a time through apply
 * and compare fields, while the file tests write real files into a temporary folder and run
 * readTelemetryConfig on it. The companion settings are shared by the whole process, so the test
 * that fills them also releases them.
 */
#include "debug/telemetry/TelemetrySettings.h"

#include "foundation/files/GlimtFileString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace telemetry {
namespace {

TEST(TelemetrySettings, AddressesTakeAHostAndAnOptionalPort)
{
    struct Case {
        const char* value;
        const char* host;
        int32_t port;
    };
    // A bad address changes neither field: the port has to lie in 1 to 65535, and a second colon,
    // an empty host or a colon with nothing after it rejects the whole value. Digits are read up
    // to the first other character, so "h:9000abc" gives port 9000.
    const Case cases[] = {
        { "192.168.1.2", "192.168.1.2", 1234 },
        { "profiler.local:9000", "profiler.local", 9000 },
        { "h:9000abc", "h", 9000 },
        { "h:0", "old", 1234 },
        { "h:65536", "old", 1234 },
        { "h:65535", "h", 65535 },
        { ":9000", "old", 1234 },
        { "::1:9000", "old", 1234 },
        { "fe80::1", "old", 1234 },
        { "h:", "old", 1234 },
        { "", "old", 1234 },
    };
    for (const Case& c : cases) {
        TelemetrySettings settings;
        // Seeded so that a rejected value shows as the old pair, and an address without a port as
        // a new host with 1234 kept.
        settings.host = "old";
        settings.port = 1234;
        settings.apply("TelemetryAddress", c.value);
        EXPECT_EQ(settings.host, c.host) << c.value;
        EXPECT_EQ(settings.port, c.port) << c.value;
    }
    TelemetrySettings fresh;
    fresh.apply("TelemetryAddress", "192.168.1.2");
    EXPECT_EQ(fresh.port, 7934);
}

TEST(TelemetrySettings, TrueWordsAndStandby)
{
    struct Case {
        const char* value;
        bool available;
        bool immediate;
    };
    // Matching is exact: capitals or a trailing space make a word false. "standby" makes the
    // sampler available without the immediate flag, and a plain switch such as CPUCapture takes it
    // as false.
    const Case cases[] = {
        { "1", true, true }, { "true", true, true }, { "yes", true, true }, { "on", true, true },
        { "TRUE", false, false }, { "", false, false }, { "standby", true, false }, { "no", false, false },
        { "on ", false, false },
    };
    for (const Case& c : cases) {
        TelemetrySettings settings;
        settings.apply("SamplerEnabled", c.value);
        EXPECT_EQ(settings.samplerEnabled, c.available) << c.value;
        EXPECT_EQ(settings.samplerImmediate, c.immediate) << c.value;
        settings.apply("CPUCapture", c.value);
        EXPECT_EQ(settings.cpuCapture, c.immediate) << c.value;
    }
    TelemetrySettings settings;
    // A key in the wrong case, a null key and a null value each leave cpuCapture at false.
    settings.apply("cpucapture", "1");
    settings.apply(nullptr, "1");
    settings.apply("CPUCapture", nullptr);
    EXPECT_FALSE(settings.cpuCapture);
    settings.apply("GCAllocationTracesThreshold", "4096");
    EXPECT_EQ(settings.gcAllocationTracesThreshold, 4096);
}

// A folder of the test's own with the given files.
struct ConfigFolder {
    explicit ConfigFolder(std::initializer_list<std::pair<const char*, const char*>> files)
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/telemetry-config-XXXXXX";
        path = mkdtemp(pattern);
        for (const auto& [name, text] : files)
            std::ofstream(path + "/" + name) << text;
        folder.setUTF8(path.c_str());
    }
    ~ConfigFolder() { std::filesystem::remove_all(path); }
    std::string path;
    foundation::GlimtFileString folder;
};

TEST(TelemetrySettings, ConfigurationFileLines)
{
    // A lower-case key is accepted here, unlike in apply. Spaces around a value are dropped but
    // inner ones stay, a space can stand in for the equals sign, and the carriage return before a
    // line feed does not become part of the value.
    ConfigFolder config({ { "telemetry.cfg",
                            "# TelemetryAddress=commented:1\n"
                            "   TelemetryAddress = 10.0.0.1:7000\n"
                            "telemetrypassword=  my secret  \n"
                            "SamplerEnabled standby\n"
                            "Stage3DCaptureX=1\n"
                            "DisplayObjectCapture\t1\n"
                            "CPUCapture=\n"
                            "AllGCAllocationTraces=yes\r\n"
                            "GCAllocationTracesThreshold=5\n"
                            "Unknown=1\n" } });
    TelemetrySettings settings;
    readTelemetryConfig(settings, config.folder);
    EXPECT_EQ(settings.host, "10.0.0.1");
    EXPECT_EQ(settings.port, 7000);
    EXPECT_EQ(settings.password, "my secret");
    EXPECT_TRUE(settings.samplerEnabled);
    EXPECT_FALSE(settings.samplerImmediate);
    // Letters straight after a key start its value, which then is no true word.
    EXPECT_FALSE(settings.stage3DCapture);
    // A tab is part of the value.
    EXPECT_FALSE(settings.displayObjectCapture);
    EXPECT_FALSE(settings.cpuCapture);
    EXPECT_TRUE(settings.allGCAllocationTraces);
    // Only the launcher's settings set the threshold.
    EXPECT_EQ(settings.gcAllocationTracesThreshold, 1024);
}

TEST(TelemetrySettings, TheFirstFileWinsAndAFileWinsOverTheLaunchersSettings)
{
    companionTelemetrySettings().apply("TelemetryAddress", "companion:8000");
    companionTelemetrySettings().apply("GCAllocationTracesThreshold", "100");
    {
        ConfigFolder both({ { ".telemetry.cfg", "TelemetryAddress=first\n" }, { "telemetry.cfg", "TelemetryAddress=second\n" } });
        TelemetrySettings settings;
        readTelemetryConfig(settings, both.folder);
        EXPECT_EQ(settings.host, "first");
    }
    {
        // An empty file still counts as found, so the companion's address is not used.
        ConfigFolder empty({ { ".telemetry.cfg", "" } });
        TelemetrySettings settings;
        readTelemetryConfig(settings, empty.folder);
        EXPECT_FALSE(settings.hasAddress());
    }
    {
        // With neither file present, the companion's address and threshold are taken over.
        ConfigFolder none({});
        TelemetrySettings settings;
        readTelemetryConfig(settings, none.folder);
        EXPECT_EQ(settings.host, "companion");
        EXPECT_EQ(settings.port, 8000);
        EXPECT_EQ(settings.gcAllocationTracesThreshold, 100);
    }
    releaseCompanionTelemetrySettings();
    EXPECT_FALSE(hasCompanionTelemetrySettings());
    // After the release the same kind of empty folder yields no address.
    ConfigFolder none({});
    TelemetrySettings settings;
    readTelemetryConfig(settings, none.folder);
    EXPECT_FALSE(settings.hasAddress());
    EXPECT_EQ(telemetryConfigFolder("/home/u/.config"), "/home/u/.config/glimt");
}

} // namespace
} // namespace telemetry
