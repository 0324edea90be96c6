/*
 * Telemetry settings come from a configuration file or, when neither file name can be read, from
 * one process-wide companion object. Each line of a file goes through ConfigLines to
 * TelemetrySettings::apply(), which parses the text by key. The companion has to be filled before
 * readTelemetryConfig() runs, since that function copies it.
 */
#include "debug/telemetry/TelemetrySettings.h"

#include "foundation/files/CTFileManager.h"
#include "foundation/files/ConfigFile.h"
#include "foundation/files/GlimtFileString.h"
#include "foundation/text/TextUtils.h"
#include "gc/SystemAlloc.h"

#include <cstring>
#include <memory>

namespace telemetry {

namespace {

// Null until companionTelemetrySettings() is first called. Its mere existence counts as settings
// given, so a call made just to look at the values also makes readTelemetryConfig() copy the
// defaults.
std::unique_ptr<TelemetrySettings> s_companion;

// The keys a configuration file may set, in the order they are tried; the threshold is not
// among them, so only the launcher's settings set it.
const char* const kFileKeys[] = {
    "TelemetryAddress", "TelemetryPassword", "SamplerEnabled", "Stage3DCapture",
    "DisplayObjectCapture", "CPUCapture", "ScriptObjectAllocationTraces", "AllGCAllocationTraces",
};

class ConfigLines : public foundation::ConfigKeyHandler {
public:
    explicit ConfigLines(TelemetrySettings& settings)
        : m_settings(settings)
    {
    }
    // Keys match as a prefix without regard to case; the first that matches wins.
    void handleKeyLine(const char* line) override
    {
        for (const char* key : kFileKeys) {
            const char* value = foundation::configMatchKey(line, key);
            if (!value)
                continue;
            char* text = foundation::configText(value);
            // The key is passed in the table's spelling, not the line's, because apply() compares
            // exactly. The text can be freed afterwards: apply() parses it or copies it into a
            // string.
            m_settings.apply(key, text);
            grumel::systemFree(text);
            return;
        }
    }

private:
    TelemetrySettings& m_settings;
};

} // namespace

bool isTelemetryTrueWord(const char* text)
{
    if (!text)
        return false;
    for (const char* word : { "1", "true", "yes", "on" }) {
        if (!std::strcmp(text, word))
            return true;
    }
    return false;
}

// "standby" gives true and false, "on" gives true and true, "off" or null gives false and false.
// Both flags are overwritten in each case.
void applyStandbyValue(const char* text, bool& available, bool& immediate)
{
    if (text && !std::strcmp(text, "standby")) {
        available = true;
        immediate = false;
        return;
    }
    available = immediate = isTelemetryTrueWord(text);
}

// "box:80" sets both, while "box" sets the host and keeps the port already there. Nothing is
// stored before the checks pass, so "box:70000" and ":80" change neither. The ban on a second
// colon also rules out IPv6 literals such as "::1".
bool parseTelemetryAddress(const char* value, std::string& host, int32_t& port)
{
    if (!value || !*value)
        return false;
    const char* colon = std::strchr(value, ':');
    if (!colon) {
        host = value;
        return true;
    }
    if (std::strchr(colon + 1, ':') || colon == value)
        return false;
    int32_t parsed = foundation::parseDecimalInt(colon + 1);
    if (parsed < 1 || parsed > 65535)
        return false;
    port = parsed;
    host.assign(value, size_t(colon - value));
    return true;
}

void TelemetrySettings::apply(const char* key, const char* value)
{
    if (!key || !value)
        return;
    std::string_view name(key);
    // The result is not needed: a refused address leaves the former host and port in place.
    if (name == "TelemetryAddress")
        parseTelemetryAddress(value, host, port);
    else if (name == "TelemetryPassword")
        password = value;
    else if (name == "SamplerEnabled")
        applyStandbyValue(value, samplerEnabled, samplerImmediate);
    else if (name == "Stage3DCapture")
        applyStandbyValue(value, stage3DCapture, stage3DCaptureImmediate);
    else if (name == "DisplayObjectCapture")
        displayObjectCapture = isTelemetryTrueWord(value);
    else if (name == "CPUCapture")
        cpuCapture = isTelemetryTrueWord(value);
    else if (name == "ScriptObjectAllocationTraces")
        scriptObjectAllocationTraces = isTelemetryTrueWord(value);
    else if (name == "AllGCAllocationTraces")
        allGCAllocationTraces = isTelemetryTrueWord(value);
    else if (name == "GCAllocationTracesThreshold")
        gcAllocationTracesThreshold = foundation::parseDecimalInt(value);
}

bool readTelemetryConfigFile(foundation::CTFileManager& manager, const foundation::GlimtFileString& folder, TelemetrySettings& settings)
{
    // Only keys found in the file are applied; the other fields keep what the caller passed in.
    // The second name is tried only if the first could not be read, so the two files are not
    // merged.
    ConfigLines lines(settings);
    return foundation::readConfigFile(manager, folder, ".telemetry.cfg", lines)
        || foundation::readConfigFile(manager, folder, "telemetry.cfg", lines);
}

void readTelemetryConfig(TelemetrySettings& settings, const foundation::GlimtFileString& folder)
{
    foundation::CTFileManager manager;
    if (readTelemetryConfigFile(manager, folder, settings))
        return;
    // This replaces the whole structure, including fields the caller had set.
    if (s_companion)
        settings = *s_companion;
}

std::string telemetryConfigFolder(const std::string& configHome)
{
    return configHome + "/glimt";
}

TelemetrySettings& companionTelemetrySettings()
{
    if (!s_companion)
        s_companion = std::make_unique<TelemetrySettings>();
    return *s_companion;
}

bool hasCompanionTelemetrySettings()
{
    return s_companion != nullptr;
}

// References handed out by companionTelemetrySettings() dangle after this call. A later call to it
// starts again from the defaults.
void releaseCompanionTelemetrySettings()
{
    s_companion.reset();
}

} // namespace telemetry
