#pragma once

#include <cstdint>
#include <string>

namespace foundation {
class CTFileManager;
class GlimtFileString;
} // namespace foundation

namespace telemetry {

// Whether a player streams telemetry, to which profiler, with which password, and which capture
// categories may be switched on. Telemetry is enabled only by a developer: a "telemetry.cfg" in
// the user's configuration folder, or the settings the launcher's flags give; never by what an
// application bundle carries.
struct TelemetrySettings {
    static constexpr int32_t kDefaultPort = 7934;
    static constexpr int32_t kDefaultAllocationThreshold = 1024;

    bool stage3DCapture { false };
    bool stage3DCaptureImmediate { false };
    bool displayObjectCapture { false };
    bool samplerEnabled { false };
    bool samplerImmediate { false };
    bool cpuCapture { false };
    bool scriptObjectAllocationTraces { false };
    bool allGCAllocationTraces { false };
    int32_t gcAllocationTracesThreshold { kDefaultAllocationThreshold };
    std::string host;
    int32_t port { kDefaultPort };
    std::string password;

    bool hasAddress() const { return !host.empty(); }
    // One setting by its exact key; a null key or value, or an unknown key, does nothing.
    void apply(const char* key, const char* value);
};

// Exactly "1", "true", "yes" or "on".
bool isTelemetryTrueWord(const char* text);
// "standby" makes the category available without starting it; any other text sets both flags
// to whether it is a true word.
void applyStandbyValue(const char* text, bool& available, bool& immediate);
// A host, or a host, a colon and a port in 1..65535; anything else (an empty host, a second
// colon, a port out of range) leaves both as they were. False then.
bool parseTelemetryAddress(const char* value, std::string& host, int32_t& port);

// Reads ".telemetry.cfg", else "telemetry.cfg", of the folder into the settings; false when
// neither file could be read.
bool readTelemetryConfigFile(foundation::CTFileManager& manager, const foundation::GlimtFileString& folder, TelemetrySettings& settings);
// A player's settings: the configuration file of the folder when there is one (even one without
// a known key), else a copy of the launcher's settings when it gave any.
void readTelemetryConfig(TelemetrySettings& settings, const foundation::GlimtFileString& folder);
// The folder of the configuration file under the user's configuration home.
std::string telemetryConfigFolder(const std::string& configHome);

// The process-wide settings of the launcher's flags, made with the defaults on first use.
TelemetrySettings& companionTelemetrySettings();
bool hasCompanionTelemetrySettings();
void releaseCompanionTelemetrySettings();

} // namespace telemetry
