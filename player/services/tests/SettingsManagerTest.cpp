/*
 * Checks the settings store: default values, separate values per domain, typed conversions, and
 * debugger settings copied to and from a record. Values are looked up through an optional context,
 * whose permission object may answer before the store does. Typed getters supply defaults for
 * missing keys, while a plain get reports them as undefined, so the tests use both to tell a
 * default from a stored value.
 */
#include "player/services/SettingsManager.h"

#include <gtest/gtest.h>

using namespace player::services;

namespace {

// Permission settings that answer one key and absorb sets of it.
class OwnPermissions : public PermissionSettings {
public:
    // Writes the result only when it answers true. For other keys it returns false, and the lookup
    // goes on to the store.
    bool get(const std::string& key, SettingValue* out) override
    {
        if (key != "crossdomainAllow")
            return false;
        *out = SettingValue::ofBoolean(true);
        return true;
    }
    // True reports the set as handled. The value is dropped, so get still answers true after a set
    // to false.
    bool set(const std::string& key, const SettingValue&) override { return key == "crossdomainAllow"; }
};

} // namespace

TEST(ServicesSettings, DefaultsFillOnlyWhatIsMissing)
{
    SettingsManager settings;
    // No fill has been asked for yet, and the typed getter already answers with the default.
    EXPECT_EQ(settings.getInt("secureCrossDomainCacheSize"), -1);
    EXPECT_EQ(settings.getInt("gain"), 50);
    // Set before the explicit fill, so the 80 read back shows that filling does not overwrite the
    // default of 50 with a vengeance on values already there.
    settings.setNumber("gain", 80);
    settings.fillDefaults();
    EXPECT_EQ(settings.getInt("gain"), 80);
    EXPECT_TRUE(settings.getBool("allowThirdPartyLSOAccess"));
    EXPECT_EQ(settings.get(nullptr, "trustedPaths").type, SettingValue::Type::Object);
    // Debugger keys only for a debugging player.
    EXPECT_FALSE(settings.getBool("debuggerLocalhost"));
    // getBool turns a missing key into false, so only a plain get can show that the key is absent
    // and not stored as false.
    EXPECT_TRUE(settings.get(nullptr, "debuggerLocalhost").isUndefined());
    SettingsManager debugging(true);
    EXPECT_TRUE(debugging.getBool("debuggerLocalhost"));
    EXPECT_EQ(debugging.getString("debuggerMachine"), "");
    // Reset also drops the 80 set above, and a plain get afterwards does not bring the default
    // back.
    settings.reset();
    EXPECT_TRUE(settings.get(nullptr, "gain").isUndefined());
}

TEST(ServicesSettings, DomainsAndPermissionSettings)
{
    SettingsManager settings;
    OwnPermissions permissions;
    // The contexts differ in name and in having a permission object. Each name keeps its own gain,
    // 10 and 20, and the null context at the end sees neither.
    SettingsContext site { "example.com", &permissions };
    SettingsContext local { "local", nullptr };
    settings.set(&site, "crossdomainAllow", SettingValue::ofBoolean(false), true); // absorbed
    settings.set(&site, "gain", SettingValue::ofNumber(10), true);
    settings.set(&local, "gain", SettingValue::ofNumber(20), true);
    settings.set(&local, "gain", SettingValue::ofNumber(30), false); // present: kept without force
    EXPECT_TRUE(settings.get(&site, "crossdomainAllow").boolean); // the context's answer hides the store
    EXPECT_EQ(settings.get(&site, "gain").number, 10);
    EXPECT_EQ(settings.get(&local, "gain").number, 20);
    EXPECT_TRUE(settings.get(nullptr, "gain").isUndefined());
}

TEST(ServicesSettings, TypedConversions)
{
    struct Case {
        SettingValue value;
        int32_t asInt;
        bool asBool;
        const char* asString;
    };
    // Fractions are cut towards zero, so -2.9 gives -2 and not -3. 4294967297 is 2^32 + 1 and
    // wraps to 1 as a 32-bit integer, while its text keeps the full number.
    const Case cases[] = {
        { SettingValue(), 0, false, "undefined" },
        { SettingValue::ofNumber(2.9), 2, true, "2.9" },
        { SettingValue::ofNumber(-2.9), -2, true, "-2.9" },
        { SettingValue::ofNumber(4294967297.0), 1, true, "4294967297" },
        { SettingValue::ofNumber(0), 0, false, "0" },
        { SettingValue::ofBoolean(true), 1, true, "true" },
        { SettingValue::ofString("12"), 12, true, "12" },
        { SettingValue::ofString(""), 0, false, "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settingToInt(c.value), c.asInt) << c.asString;
        EXPECT_EQ(settingToBool(c.value), c.asBool) << c.asString;
        EXPECT_EQ(settingToString(c.value), c.asString);
    }
}

TEST(ServicesSettings, DebuggerSettingsRoundTrip)
{
    SettingsManager settings(true);
    DebuggerSettings record;
    // A marker that tells an overwritten field from one left alone.
    record.debuggerMachine = "kept";
    readDebuggerSettings(settings, record);
    EXPECT_TRUE(record.machineIsLocal);
    EXPECT_EQ(record.debuggerMachine, ""); // the default fill gave it a value
    EXPECT_TRUE(record.doNotShow);
    EXPECT_EQ(record.port, 0);
    // The machine flag, the machine name and the port now differ from what the first read gave, so
    // defaults can't pass for a successful round trip.
    record.machineIsLocal = false;
    record.debuggerMachine = "10.0.0.2";
    record.listenForConnection = true;
    record.port = 7935;
    writeDebuggerSettings(&settings, record);
    // A null manager is accepted, and the call only has to return.
    writeDebuggerSettings(nullptr, record);
    // A fresh record, so the values checked below must come from the settings and not from the
    // record that was written.
    DebuggerSettings back;
    readDebuggerSettings(settings, back);
    EXPECT_FALSE(back.machineIsLocal);
    EXPECT_EQ(back.debuggerMachine, "10.0.0.2");
    EXPECT_TRUE(back.listenForConnection);
    EXPECT_EQ(back.port, 7935);
}
