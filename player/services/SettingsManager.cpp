/*
 * Keeps typed settings in memory, one table per domain, and converts them to integers, booleans
 * and strings. Untyped reads and writes first offer the key to the context's permissions, then go
 * to the table of its domain, or to the global one without a context. The typed reads fill in
 * missing defaults before they look up a global value. The debugger functions at the end copy a
 * plain record to and from those global settings.
 */
#include "player/services/SettingsManager.h"

#include "foundation/text/LegacyNumber.h"
#include "gc/SystemAlloc.h"

#include <cmath>

namespace player::services {

namespace {

// A context whose domain is "*" shares this table with calls that pass no context.
constexpr char kGlobalDomain[] = "*";

struct DefaultSetting {
    const char* key;
    SettingValue value;
    bool debuggingOnly;
};

// The table is built on the first call and lives until the program ends, so the returned pointer
// stays valid. The count comes from the array itself, so a new row needs no other change here.
const DefaultSetting* defaults(size_t* count)
{
    static const DefaultSetting table[] = {
        { "gain", SettingValue::ofNumber(50), false },
        { "echosuppression", SettingValue::ofBoolean(false), false },
        { "defaultmicrophone", SettingValue::ofString(""), false },
        { "defaultcamera", SettingValue::ofString(""), false },
        { "defaultklimit", SettingValue::ofNumber(100), false },
        { "defaultalways", SettingValue::ofBoolean(false), false },
        { "crossdomainAllow", SettingValue::ofBoolean(false), false },
        { "crossdomainAlways", SettingValue::ofBoolean(false), false },
        { "secureCrossDomainCacheSize", SettingValue::ofNumber(-1), false },
        { "allowThirdPartyLSOAccess", SettingValue::ofBoolean(true), false },
        { "trustedPaths", SettingValue::ofObject(), false },
        { "safefullscreen", SettingValue::ofBoolean(false), false },
        { "disallowP2PUplink", SettingValue::ofBoolean(false), false },
        { "debuggerLocalhost", SettingValue::ofBoolean(true), true },
        { "debuggerMachine", SettingValue::ofString(""), true },
        { "debuggerDontShow", SettingValue::ofBoolean(true), true },
        { "disableOpenGLES2", SettingValue::ofBoolean(false), false },
    };
    *count = sizeof table / sizeof table[0];
    return table;
}

} // namespace

int32_t settingToInt(const SettingValue& value)
{
    double number = 0;
    switch (value.type) {
    case SettingValue::Type::Number:
        number = value.number;
        break;
    case SettingValue::Type::Boolean:
        number = value.boolean ? 1 : 0;
        break;
    case SettingValue::Type::String:
        // strtod reads the leading number and ignores the rest: "12abc" gives 12 and "abc" gives
        // 0.
        number = std::strtod(value.text.c_str(), nullptr);
        break;
    default:
        return 0;
    }
    // Infinity and NaN must leave here, because the remainder below would be NaN and converting
    // that to an integer is undefined.
    if (!std::isfinite(number))
        return 0;
    // Modulo 2^32, as the legacy integer conversion wraps.
    double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    // fmod keeps the sign of its input, so negatives are moved up before the unsigned cast: -1
    // becomes 4294967295 and returns as -1. From the other side, 3000000000 returns as
    // -1294967296.
    if (wrapped < 0)
        wrapped += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(wrapped));
}

bool settingToBool(const SettingValue& value)
{
    switch (value.type) {
    case SettingValue::Type::Number:
        // NaN compares unequal to 0, so it needs its own test to count as false.
        return value.number != 0 && !std::isnan(value.number);
    case SettingValue::Type::Boolean:
        return value.boolean;
    case SettingValue::Type::String:
        // The length decides, not the words: the strings "false" and "0" are both true.
        return !value.text.empty();
    case SettingValue::Type::Object:
        return true;
    default:
        return false;
    }
}

std::string settingToString(const SettingValue& value)
{
    switch (value.type) {
    case SettingValue::Type::Number: {
        char* text = foundation::legacyNumberToString(value.number);
        std::string result = text ? text : "";
        grumel::systemFree(text);
        return result;
    }
    case SettingValue::Type::Boolean:
        return value.boolean ? "true" : "false";
    case SettingValue::Type::String:
        return value.text;
    case SettingValue::Type::Object:
        return "[object Object]";
    default:
        return "undefined";
    }
}

// A key missing from a context's domain is returned as undefined, with no fallback to the global
// table. This read neither fills defaults nor creates a table for an unknown domain.
SettingValue SettingsManager::get(const SettingsContext* context, const std::string& key) const
{
    if (context && context->permissions) {
        SettingValue answer;
        if (context->permissions->get(key, &answer))
            return answer;
    }
    auto domain = m_domains.find(context ? context->domain : kGlobalDomain);
    if (domain == m_domains.end())
        return SettingValue();
    auto entry = domain->second.find(key);
    return entry == domain->second.end() ? SettingValue() : entry->second;
}

// Permissions that accept the value end the call, and the stored table stays as it was. Otherwise
// the domain's table is created on demand. Without force an existing entry wins, which is what
// lets defaults be filled in repeatedly.
void SettingsManager::set(const SettingsContext* context, const std::string& key, const SettingValue& value, bool force)
{
    if (context && context->permissions && context->permissions->set(key, value))
        return;
    Table& table = m_domains[context ? context->domain : kGlobalDomain];
    auto entry = table.find(key);
    if (entry == table.end())
        table.emplace(key, value);
    else if (force)
        entry->second = value;
}

// Safe to repeat before every typed read: a "gain" already set to 80 stays 80, and after reset()
// the next typed read brings back 50. The null context puts the values in the global table and
// bypasses permissions.
void SettingsManager::fillDefaults()
{
    size_t count = 0;
    const DefaultSetting* table = defaults(&count);
    for (size_t i = 0; i < count; ++i) {
        // For a player without debugging these keys stay undefined until written, so
        // getBool("debuggerLocalhost") answers false there despite the true in the table.
        if (table[i].debuggingOnly && !m_debuggingPlayer)
            continue;
        set(nullptr, table[i].key, table[i].value, false);
    }
}

std::string SettingsManager::getString(const std::string& key)
{
    fillDefaults();
    // A key with neither a stored value nor a default comes back as the text "undefined", not as
    // an empty string.
    return settingToString(get(nullptr, key));
}

int32_t SettingsManager::getInt(const std::string& key)
{
    fillDefaults();
    // An undefined key reads as 0, so a caller cannot tell it from a stored 0.
    return settingToInt(get(nullptr, key));
}

bool SettingsManager::getBool(const std::string& key)
{
    fillDefaults();
    return settingToBool(get(nullptr, key));
}

} // namespace player::services

namespace player::services {

void readDebuggerSettings(SettingsManager& settings, DebuggerSettings& record)
{
    // This typed read must come before the plain get below, which fills no defaults itself. On a
    // debugging player the machine name is therefore defined as at least an empty string and
    // replaces the record's value.
    record.machineIsLocal = settings.getBool("debuggerLocalhost");
    SettingValue machine = settings.get(nullptr, "debuggerMachine");
    if (!machine.isUndefined())
        record.debuggerMachine = settingToString(machine);
    record.doNotShow = settings.getBool("debuggerDontShow");
    record.listenForConnection = settings.getBool("debuggerListenForConnection");
    // The defaults table has no port and no listen flag, so until they are written they read as 0
    // and false.
    record.port = settings.getInt("debuggerPort");
}

void writeDebuggerSettings(SettingsManager* settings, const DebuggerSettings& record)
{
    if (!settings)
        return;
    // These setters force their values, so they replace defaults filled in earlier. The port is
    // stored as a double, which holds any 32-bit integer exactly, and getInt returns it unchanged.
    settings->setBool("debuggerLocalhost", record.machineIsLocal);
    settings->setValue("debuggerMachine", SettingValue::ofString(record.debuggerMachine));
    settings->setBool("debuggerDontShow", record.doNotShow);
    settings->setBool("debuggerListenForConnection", record.listenForConnection);
    settings->setInt("debuggerPort", record.port);
}

} // namespace player::services
