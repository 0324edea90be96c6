/*
 * Answers questions about an application from its property list and falls back to defaults where a
 * key is missing or unusable. Most getters pass through stringKey, booleanKey or integerKey, which
 * look a key up once and keep the answer in an optional member, so a change to the list after the
 * first read goes unnoticed. The kinds are read with different strictness: strings must be
 * strings, while booleans and integers accept several forms. Separate helpers turn namespace
 * versions into API levels and match hardware models against device lists.
 */
#include "host_ios/app/CTAppDescriptor.h"

#include "host_ios/app/ApplicationPaths.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace hostios {

using platform::plist::PlistKind;

const char kDescriptorNamespaceHost[] = "http://ns.korva.com";

namespace {

struct NamespaceLevel {
    const char* version;
    int level;
};

// Versions and levels follow no single formula: "1.0" and "1.1" share level 1, and steps of two
// begin only after "2.5". A version without a row gets level 1 from levelForDescriptorNamespace,
// so a new version needs its own row.
const NamespaceLevel kNamespaceLevels[] = {
    { "1.0", 1 }, { "1.1", 1 }, { "1.5", 3 }, { "1.5.1", 4 }, { "1.5.2", 6 }, { "1.5.3", 6 }, { "2.0", 8 },
    { "2.5", 9 }, { "2.6", 11 }, { "2.7", 13 }, { "3.0", 15 }, { "3.1", 17 }, { "3.2", 19 }, { "3.3", 21 },
    { "3.4", 23 }, { "3.5", 25 }, { "3.6", 27 }, { "3.7", 29 }, { "3.8", 31 }, { "3.9", 33 }, { "4.0", 35 },
    { "13.0", 37 }, { "14.0", 39 }, { "15.0", 41 }, { "16.0", 43 }, { "17.0", 45 }, { "18.0", 47 },
    { "19.0", 49 }, { "20.0", 51 }, { "21.0", 53 }, { "22.0", 55 }, { "23.0", 57 }, { "24.0", 59 },
    { "25.0", 61 }, { "26.0", 63 }, { "27.0", 65 }, { "28.0", 67 }, { "29.0", 69 }, { "30.0", 71 },
    { "31.0", 73 }, { "32.0", 75 }, { "33.1", 77 },
};

// A plain pointer, not owned; setActiveDescriptor stores what it is given, null included.
CTAppDescriptor* s_activeDescriptor = nullptr;

// Booleans are written as <true/> by the usual tools, but hand-edited files hold integers
// and strings too; the answer follows the string's leading number or its "YES"/"true".
bool booleanOf(const PlistValue& value)
{
    switch (value.kind) {
    case PlistKind::Boolean:
        return value.boolean;
    case PlistKind::Integer:
        return value.integer != 0;
    case PlistKind::Real:
        return value.real != 0;
    case PlistKind::String: {
        const std::string& s = value.string;
        size_t i = s.find_first_not_of(" \t");
        if (i == std::string::npos)
            return false;
        // Only the first letter decides, so "Yes" and "t" are true. Other text goes by its leading
        // number: " 2" is true, while "0", "NO" and "on" are false because they give zero.
        char c = s[i];
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't')
            return true;
        return std::atoi(s.c_str() + i) != 0;
    }
    default:
        // A key of another kind, such as an array, reads as false and does not bring back the
        // caller's fallback, because booleanKey uses that only for a missing key.
        return false;
    }
}

// The whole number a key holds; none for text that is not one (a mistyped key keeps its
// default) and for values of other kinds.
std::optional<int> integerOf(const PlistValue& value)
{
    switch (value.kind) {
    case PlistKind::Integer:
        // Numbers outside the int range are held at its ends: 3000000000 becomes 2147483647.
        if (value.integer > INT32_MAX || value.integer < INT32_MIN)
            return value.integer > 0 ? INT32_MAX : INT32_MIN;
        return static_cast<int>(value.integer);
    case PlistKind::Boolean:
        return value.boolean ? 1 : 0;
    case PlistKind::Real:
        // NaN fails both range comparisons below and would reach the cast, whose result is then
        // undefined.
        if (std::isnan(value.real))
            return std::nullopt;
        // Held to the int range like integers, otherwise cut toward zero: 2.9 gives 2.
        return value.real >= INT32_MAX ? INT32_MAX : value.real <= INT32_MIN ? INT32_MIN : static_cast<int>(value.real);
    case PlistKind::String: {
        // strtol sets errno on overflow but does not clear it, so an old error would make a good
        // number look bad.
        errno = 0;
        char* end = nullptr;
        long number = std::strtol(value.string.c_str(), &end, 10);
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        // The whole text must be a number: "50 " gives 50, "50x" gives none. Text out of range
        // also gives none, where a plist integer would be clamped. The explicit limits are needed
        // because long can be wider than int.
        if (value.string.empty() || end == value.string.c_str() || *end || errno || number > INT32_MAX || number < INT32_MIN)
            return std::nullopt;
        return static_cast<int>(number);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::string descriptorNamespaceURI(const std::string& version)
{
    return std::string(kDescriptorNamespaceHost) + "/qor/application/" + version;
}

// Compares whole URIs, with case and version spelled exactly as in the table. The default for
// "2.7" gives 13; an unknown URI gives 1, the lowest level.
int levelForDescriptorNamespace(const std::string& namespaceURI)
{
    for (const NamespaceLevel& row : kNamespaceLevels) {
        if (namespaceURI == descriptorNamespaceURI(row.version))
            return row.level;
    }
    return 1;
}

// Entries are separated by spaces. One with a comma must equal the model; one without is a prefix:
// "iPad2" matches "iPad2,1", but "iPad2,2" does not.
bool deviceListMatches(const std::string& list, const std::string& hardwareModel)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(' ', start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(start, end - start);
        start = end + 1;
        // Double or trailing spaces make empty entries. They must be skipped, since an empty
        // prefix would match every model.
        if (entry.empty())
            continue;
        bool matches = entry.find(',') != std::string::npos ? entry == hardwareModel
                                                            : hardwareModel.compare(0, entry.size(), entry) == 0;
        if (matches)
            return true;
    }
    return false;
}

CTAppDescriptor::Defaults CTAppDescriptor::defaultsFor(const BundleInfo& bundle)
{
    Defaults defaults;
    // Both parts are cut to their last component, so "/apps/Demo.app" with executable "bin/Demo"
    // gives "Demo.app/Demo.zkt".
    defaults.content = lastPathComponent(bundle.bundlePath) + "/" + lastPathComponent(bundle.executableName) + ".zkt";
    defaults.namespaceURI = descriptorNamespaceURI("2.7");
    // Every bundle without a usable CFBundleIdentifier shares this identifier.
    defaults.appID = "com.korva.TestApp";
    return defaults;
}

// The defaults are computed from m_bundle because the parameter has been moved from by then.
// Members are initialised in declaration order, so m_bundle must stay declared ahead of
// m_defaults.
CTAppDescriptor::CTAppDescriptor(BundleInfo bundle)
    : m_bundle(std::move(bundle))
    , m_defaults(defaultsFor(m_bundle))
{
}

CTAppDescriptor* CTAppDescriptor::activeDescriptor() { return s_activeDescriptor; }

void CTAppDescriptor::setActiveDescriptor(CTAppDescriptor* descriptor) { s_activeDescriptor = descriptor; }

// The fallback counts only on the first call, for a missing key or one that is not a string. An
// empty string in the list is a value and is kept.
std::string CTAppDescriptor::stringKey(std::optional<std::string>& cache, const char* key, const std::string& fallback)
{
    if (!cache) {
        const PlistValue* entry = value(key);
        cache = entry && entry->kind == PlistKind::String ? entry->string : fallback;
    }
    return *cache;
}

// Looks the key up anew on each call; callers that want the answer kept store it themselves, as
// debugHost does.
std::optional<std::string> CTAppDescriptor::optionalStringKey(const char* key) const
{
    const PlistValue* entry = value(key);
    if (!entry || entry->kind != PlistKind::String)
        return std::nullopt;
    return entry->string;
}

bool CTAppDescriptor::booleanKey(std::optional<bool>& cache, const char* key, bool fallback)
{
    if (!cache) {
        const PlistValue* entry = value(key);
        cache = entry ? booleanOf(*entry) : fallback;
    }
    return *cache;
}

int CTAppDescriptor::integerKey(std::optional<int>& cache, const char* key, int fallback)
{
    if (!cache) {
        const PlistValue* entry = value(key);
        // A value that integerOf cannot read takes the fallback too, so a mistyped number acts
        // like a missing key.
        cache = entry ? integerOf(*entry).value_or(fallback) : fallback;
    }
    return *cache;
}

std::string CTAppDescriptor::initialWindowContent()
{
    return stringKey(m_initialWindowContent, "CTInitialWindowContent", m_defaults.content);
}

std::string CTAppDescriptor::initialWindowTitle()
{
    return stringKey(m_initialWindowTitle, "CTInitialWindowTitle", m_defaults.title);
}

std::string CTAppDescriptor::version() { return stringKey(m_version, "CFBundleShortVersionString", m_defaults.version); }

std::string CTAppDescriptor::namespaceURI() { return stringKey(m_namespaceURI, "CTNamespaceURI", m_defaults.namespaceURI); }

std::string CTAppDescriptor::appID() { return stringKey(m_appID, "CFBundleIdentifier", m_defaults.appID); }

std::string CTAppDescriptor::renderMode()
{
    if (m_renderMode)
        return *m_renderMode;
    // Called for its effect on m_renderMode, which it fills; the returned copy is not needed.
    stringKey(m_renderMode, "renderMode", m_defaults.renderMode);
    if (*m_renderMode == "cpu")
        return *m_renderMode;
    std::optional<std::string> devices = forceRenderModeCPUDevices();
    // The device list can only force "cpu": a mode of "gpu" with "iPad2" listed becomes "cpu" on
    // an "iPad2,1". The change is written into the cache, so later calls return at the top.
    if (devices && deviceListMatches(*devices, m_bundle.hardwareModel))
        m_renderMode = "cpu";
    return *m_renderMode;
}

std::optional<std::string> CTAppDescriptor::forceRenderModeCPUDevices()
{
    return optionalStringKey("CTForceRenderModeCPUDevices");
}

std::string CTAppDescriptor::softKeyboardBehavior()
{
    return stringKey(m_softKeyboardBehavior, "CTSoftKeyboardBehavior", m_defaults.softKeyboardBehavior);
}

std::optional<std::string> CTAppDescriptor::debugHost()
{
    // A missing host is itself an answer, so an empty optional cannot show whether the key was
    // read; the separate flag does.
    if (!m_debugHostRead) {
        m_debugHost = optionalStringKey("DebugHost");
        m_debugHostRead = true;
    }
    return m_debugHost;
}

std::string CTAppDescriptor::displayMode()
{
    return stringKey(m_displayMode, "CTRequestedDisplayResolution", m_defaults.displayMode);
}

std::optional<std::string> CTAppDescriptor::displayModeExcludedDevices()
{
    return optionalStringKey("CTDisplayResolutionExcludedDevices");
}

// Gives -1 when the key is missing or holds no whole number.
int CTAppDescriptor::incomingDebugPort() { return integerKey(m_incomingDebugPort, "incomingDebugPort", -1); }

bool CTAppDescriptor::autoOrients() { return booleanKey(m_autoOrients, "CTAutoOrients", false); }

bool CTAppDescriptor::wantsLandscape()
{
    // An exact match on the same key that wantsPortrait reads. Both are false when the key is
    // missing or holds other text.
    if (!m_wantsLandscape)
        m_wantsLandscape = optionalStringKey("CTAspectRatio") == std::optional<std::string>("landscape");
    return *m_wantsLandscape;
}

bool CTAppDescriptor::wantsPortrait()
{
    if (!m_wantsPortrait)
        m_wantsPortrait = optionalStringKey("CTAspectRatio") == std::optional<std::string>("portrait");
    return *m_wantsPortrait;
}

bool CTAppDescriptor::hasDefaultOrientation()
{
    // Only the key's presence counts, whatever its kind or value.
    if (!m_hasDefaultOrientation)
        m_hasDefaultOrientation = value("UIInterfaceOrientation") != nullptr;
    return *m_hasDefaultOrientation;
}

bool CTAppDescriptor::wantsFullScreen()
{
    return booleanKey(m_wantsFullScreen, "UIStatusBarHidden", m_defaults.wantsFullScreen);
}

bool CTAppDescriptor::resolveURLAgainstRootZKT()
{
    return booleanKey(m_resolveURLAgainstRootZKT, "CTResolveURLAgainstRootZKT", false);
}

int CTAppDescriptor::maxZKTMajorVersion()
{
    return integerKey(m_maxZKTMajorVersion, "CTMaxZKTMajorVersion", m_defaults.maxZKTMajorVersion);
}

bool CTAppDescriptor::wantsTextureUploadTracking()
{
    return booleanKey(m_wantsTextureUploadTracking, "CTTextureUploadTracking", false);
}

bool CTAppDescriptor::isPadDevice()
{
    // Comes from the bundle information, not from the property list.
    if (!m_isPadDevice)
        m_isPadDevice = m_bundle.deviceModel == "iPad";
    return *m_isPadDevice;
}

bool CTAppDescriptor::debugMode() { return booleanKey(m_debugMode, "DebugMode", false); }

bool CTAppDescriptor::enablePingback() { return booleanKey(m_enablePingback, "EnablePingback", false); }

bool CTAppDescriptor::pushNotificationEnabled()
{
    return booleanKey(m_pushNotificationEnabled, "CTPushNotificationEnabled", false);
}

// When true, the controller's didEnterBackground stops after the resignation and neither sends the
// suspend event nor pauses the player.
bool CTAppDescriptor::exitsOnSuspend() { return booleanKey(m_exitsOnSuspend, "UIApplicationExitsOnSuspend", false); }

std::optional<std::vector<std::string>> CTAppDescriptor::extensions()
{
    const PlistValue* entry = value("Extensions");
    // No list at all gives none, while an empty array gives an empty vector, so callers can tell
    // the two apart.
    if (!entry || entry->kind != PlistKind::Array)
        return std::nullopt;
    std::vector<std::string> ids;
    for (const PlistValue& item : entry->array) {
        // Items of other kinds are passed over without an error, so the result can be shorter than
        // the array.
        if (item.kind == PlistKind::String)
            ids.push_back(item.string);
    }
    return ids;
}

} // namespace hostios
