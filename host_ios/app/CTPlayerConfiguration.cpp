#include "host_ios/app/CTPlayerConfiguration.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace hostios {

namespace {

const char* const kLocalizedIds[] = {
    "IDS_CONSOLE_CASE", "IDS_CONSOLE_SANDBOX", "IDS_CONSOLE_NOT_PERMITTED", "IDS_CONSOLE_TITLE",
    "IDS_CONSOLE_VQCOMMAND_HALTED", "IDS_CONSOLE_URL_HALTED", "IDS_CONSOLE_SECURITY_CONTEXT",
    "IDS_CONSOLE_SECURITY_NULL", "IDS_CONSOLE_SECURITY_PLAYER", "IDS_CONSOLE_WARN_NO_PROP",
    "IDS_CONSOLE_WARN_NOT_A_FUNC", "IDS_CONSOLE_WARN_NOT_DEFINED", "IDS_CONSOLE_WARN_400", "IDS_CONSOLE_WARN_401",
    "IDS_CONSOLE_WARN_402", "IDS_CONSOLE_WARN_403", "IDS_CONSOLE_WARN_404", "IDS_CONSOLE_WARN_405",
    "IDS_CONSOLE_WARN_406", "IDS_CONSOLE_WARN_500", "IDS_CONSOLE_WARN_501", "IDS_CONSOLE_WARN_502",
    "IDS_CONSOLE_WARN_503", "IDS_CONSOLE_WARN_504", "IDS_CONSOLE_WARN_505", "IDS_CONSOLE_WARN_NO_CONNECT",
    "IDS_CONSOLE_WARN_FAIL_ALLOCATE_URL", "IDS_CONSOLE_WARN_CORRUPT_DATA", "IDS_CONSOLE_WARN_FAIL_PLACE",
    "IDS_CONSOLE_WARN_FAIL_PLACE_MISSING_CHAR", "IDS_CONSOLE_WARN_FTP_FILE", "IDS_CONSOLE_WARN_HTTP_REQUEST",
    "IDS_CONSOLE_WARN_HTTP_QUERY", "IDS_CONSOLE_WARN_HTTP_SEND", "IDS_CONSOLE_WARN_NET_CONNECT",
    "IDS_CONSOLE_WARN_NET_OPEN", "IDS_CONSOLE_WARN_UNKNOWN_DOWNLOAD_TYPE", "IDS_CONSOLE_WARN_BAD_PORT",
    "IDS_CONSOLE_WARN_WARNING_LIMIT", "IDS_CONSOLE_WARN_UNDECLARED_PROP", "IDS_CONSOLE_WARN_UNDECLARED_VAR",
    "IDS_CONSOLE_WARN_SOCKET_ERROR", "IDS_CONSOLE_WARN_STACK", "IDS_CONSOLE_WARN_HOST",
    "IDS_CONSOLE_WARN_GENERIC_HOST", "IDS_CONSOLE_WARN_EXCEPTION", "IDS_CONSOLE_WARN_HTTP_STATUS",
    "IDS_CONSOLE_WARN_NO_URL", "IDS_CONSOLE_SECURITY_DIALOG", "IDS_CONSOLE_LOCAL_OUTBOUND",
    "IDS_CONSOLE_LOCAL_INBOUND", "IDS_CONSOLE_WARN_GVM1_LOADED_GVM2", "IDS_CONSOLE_WINDOW_HALTED",
    "IDS_CONSOLE_ALLOW_NETWORK", "IDS_CONSOLE_NO_POLICY_FILE", "IDS_CONSOLE_BAD_POLICY_FILE",
    "IDS_CONSOLE_PREFIX_OK", "IDS_CONSOLE_PREFIX_WARNING", "IDS_CONSOLE_PREFIX_ERROR",
    "IDS_CONSOLE_GOOD_POLICY_FILE", "IDS_CONSOLE_BAD_POLICY_FILE_TYPE", "IDS_CONSOLE_NO_POLICY_FILE_TYPE",
    "IDS_CONSOLE_POLICY_FILE_NO_HEADERS", "IDS_CONSOLE_POLICY_FILE_REDIRECT", "IDS_CONSOLE_POLICY_FILE_CROSS_DOMAIN",
    "IDS_CONSOLE_TOP_URL", "IDS_CONSOLE_META_POLICY_HDR_UNKNOWN", "IDS_CONSOLE_META_POLICY_HDR_FTP",
    "IDS_CONSOLE_META_POLICY_HDR_CONFLICT", "IDS_CONSOLE_META_POLICY_HDR_PREV",
    "IDS_CONSOLE_POLICY_FILE_NONE_THIS_RSP", "IDS_CONSOLE_POLICY_FILE_SITE_NONMASTER",
    "IDS_CONSOLE_META_POLICY_BAD_BY_TYPE", "IDS_CONSOLE_META_POLICY_BAD_BY_FTP",
    "IDS_CONSOLE_META_POLICY_BAD_THIS_RESPONSE", "IDS_CONSOLE_META_POLICY_FILE_UNKNOWN",
    "IDS_CONSOLE_META_POLICY_FILE_PREV", "IDS_CONSOLE_META_POLICY_DEFAULT", "IDS_<?>",
    "IDS_CONSOLE_POLICY_FILE_SOCK_TIMEOUT", "IDS_CONSOLE_META_POLICY_IMPLICIT", "IDS_CONSOLE_META_POLICY_REJECT",
    "IDS_CONSOLE_POLICY_FILE_TOO_BIG", "IDS_CONSOLE_MASTER_SELF_INVALIDATED", "IDS_CONSOLE_POLICY_FILE_BAD_PORT_SPEC",
    "IDS_CONSOLE_POLICY_FILE_BAD_ALLOW", "IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY",
    "IDS_CONSOLE_REQUEST_DENIED_NO_POLICY", "IDS_CONSOLE_SOCKET_UNAVAILABLE", "IDS_CONSOLE_NO_ASFUNCTION",
    "IDS_CONSOLE_POLICY_BAD_SECURE_ATTR", "IDS_CONSOLE_POLICY_SOCK_SECURE_ATTR", "IDS_CONSOLE_POLICY_REASON_DATA",
    "IDS_CONSOLE_POLICY_REASON_HEADERS", "IDS_CONSOLE_QUESTIONABLE_SCRIPTING", "IDS_CONSOLE_WARN_ALLOW_NEVER",
    "IDS_CONSOLE_WARN_ALLOW_SAMEDOM", "IDS_CONSOLE_WARN_3D_SURFACE_TOO_BIG", "IDS_CONSOLE_WARN_FILTER_TOO_BIG",
    "IDS_CONSOLE_FORCE_DOWNLOAD_WAS_SET", "IDS_CONSOLE_USER_ACTION_REQUIRED",
};
static_assert(sizeof(kLocalizedIds) / sizeof(kLocalizedIds[0]) == 101);

int64_t s_orientation = 1;
std::optional<bool> s_highRes;
std::optional<double> s_scale;

std::string trim(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

} // namespace

bool UserDefaults::loadFile(const std::string& path, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    loadText(text.str());
    return true;
}

void UserDefaults::loadText(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = trim(line.substr(0, equals));
        if (!key.empty())
            m_values[key] = trim(line.substr(equals + 1));
    }
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    const std::string* value = stringForKey(key);
    if (!value || value->empty())
        return false;
    return strcasecmp(value->c_str(), "yes") == 0 || strcasecmp(value->c_str(), "true") == 0
        || std::atoi(value->c_str()) != 0;
}

double UserDefaults::numberForKey(const std::string& key, double fallback) const
{
    const std::string* value = stringForKey(key);
    if (!value)
        return fallback;
    char* end = nullptr;
    double number = std::strtod(value->c_str(), &end);
    return end == value->c_str() ? fallback : number;
}

const std::string* UserDefaults::stringForKey(const std::string& key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults;
    return defaults;
}

int CTPlayerConfiguration::renderingEngineType(CTAppDescriptor& descriptor)
{
    std::string mode = descriptor.renderMode();
    if (mode == "direct")
        return 4;
    if (mode == "gpu")
        return 3;
    return 1;
}

bool CTUtilities::isHighResSupported(CTAppDescriptor* descriptor, double screenScale)
{
    if (s_highRes)
        return *s_highRes;
    bool answer = false;
    if (descriptor) {
        answer = descriptor->displayMode() == "high";
        std::optional<std::string> excluded = descriptor->displayModeExcludedDevices();
        if (excluded && screenScale > 1 && deviceListMatches(*excluded, descriptor->bundle().hardwareModel))
            answer = !answer;
    }
    s_highRes = answer;
    return answer;
}

double CTUtilities::scale(CTAppDescriptor* descriptor, double screenScale)
{
    if (!s_scale)
        s_scale = isHighResSupported(descriptor, screenScale) ? screenScale : 1.0;
    return *s_scale;
}

void CTUtilities::resetForTesting()
{
    s_highRes.reset();
    s_scale.reset();
    s_orientation = 1;
}

int64_t CTUtilities::orientation() { return s_orientation; }

bool CTUtilities::orientationIsLandscape() { return s_orientation == 3 || s_orientation == 4; }

void CTUtilities::interfaceWillRotateToOrientation(int64_t orientation, const Notify& notify, const Post& post)
{
    if (orientation == s_orientation)
        return;
    notify("CTUtilitiesInterfaceWillRotateNotification");
    post([orientation, notify] {
        s_orientation = orientation;
        notify("CTUtilitiesInterfaceDidRotateNotification");
    });
}

const char* CTUtilities::stringForDeviceOrientation(int64_t orientation)
{
    static const char* const names[] = { "UIDeviceOrientationUnknown", "UIDeviceOrientationPortrait",
        "UIDeviceOrientationPortraitUpsideDown", "UIDeviceOrientationLandscapeLeft", "UIDeviceOrientationLandscapeRight",
        "UIDeviceOrientationFaceUp", "UIDeviceOrientationFaceDown" };
    return orientation >= 0 && orientation <= 6 ? names[orientation] : "UIDeviceOrientation<?>";
}

const char* CTUtilities::stringForInterfaceOrientation(int64_t orientation)
{
    static const char* const names[] = { "UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
        "UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft" };
    return orientation >= 1 && orientation <= 4 ? names[orientation - 1] : "UIInterfaceOrientation<?>";
}

const char* CTUtilities::stringForLocalizedId(int32_t id)
{
    return id >= 1 && id <= 101 ? kLocalizedIds[id - 1] : "IDS_<?>";
}

std::vector<std::string> linesInString(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace hostios
