#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace player::services {

// A setting's value, typed as the legacy script engine holds it.
struct SettingValue {
    enum class Type { Undefined, Number, Boolean, String, Object };
    Type type { Type::Undefined };
    double number { 0 };
    bool boolean { false };
    std::string text;

    static SettingValue ofNumber(double v) { return { Type::Number, v, false, {} }; }
    static SettingValue ofBoolean(bool v) { return { Type::Boolean, 0, v, {} }; }
    static SettingValue ofString(std::string v) { return { Type::String, 0, false, std::move(v) }; }
    static SettingValue ofObject() { return { Type::Object, 0, false, {} }; }
    bool isUndefined() const { return type == Type::Undefined; }
};

// A security context's own permission settings, asked before the stored values: they may answer a get
// or absorb a set.
class PermissionSettings {
public:
    virtual ~PermissionSettings() = default;
    virtual bool get(const std::string& key, SettingValue* out) = 0;
    virtual bool set(const std::string& key, const SettingValue& value) = 0;
};

// The security context a get or set runs for: its domain ("local" for local files) and permissions.
struct SettingsContext {
    std::string domain;
    PermissionSettings* permissions { nullptr };
};

// The player's user settings, in memory only: one table per domain ("*" holds the global settings),
// defaults filled lazily before every typed read.
class SettingsManager {
public:
    explicit SettingsManager(bool debuggingPlayer = false)
        : m_debuggingPlayer(debuggingPlayer)
    {
    }

    // Without a context the global domain "*".
    SettingValue get(const SettingsContext* context, const std::string& key) const;
    void set(const SettingsContext* context, const std::string& key, const SettingValue& value, bool force);
    void fillDefaults();

    // Typed forms on the global domain; each fills the defaults first.
    std::string getString(const std::string& key);
    int32_t getInt(const std::string& key);
    bool getBool(const std::string& key);
    void setValue(const std::string& key, const SettingValue& value) { set(nullptr, key, value, true); }
    void setNumber(const std::string& key, double value) { setValue(key, SettingValue::ofNumber(value)); }
    void setInt(const std::string& key, int32_t value) { setValue(key, SettingValue::ofNumber(value)); }
    void setBool(const std::string& key, bool value) { setValue(key, SettingValue::ofBoolean(value)); }
    // Forgets everything (the player's clearing).
    void reset() { m_domains.clear(); }

private:
    using Table = std::map<std::string, SettingValue>;
    bool m_debuggingPlayer;
    std::map<std::string, Table> m_domains;
};

// The debugger's connection settings as the bootstrap and the settings dialog read and write them.
struct DebuggerSettings {
    bool machineIsLocal { true };
    std::string debuggerMachine;
    bool doNotShow { false };
    bool listenForConnection { false };
    int32_t port { 0 };
};

// Reads the five settings ("debuggerMachine" keeps the record's value when unset).
void readDebuggerSettings(SettingsManager& settings, DebuggerSettings& record);
// Writes them; nothing without a settings manager.
void writeDebuggerSettings(SettingsManager* settings, const DebuggerSettings& record);

// The legacy conversions the typed reads use.
int32_t settingToInt(const SettingValue& value);
bool settingToBool(const SettingValue& value);
std::string settingToString(const SettingValue& value);

} // namespace player::services
