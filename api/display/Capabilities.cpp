#include "api/display/Capabilities.h"

#include "platform/Languages.h"

#include <sys/utsname.h>

#include <algorithm>
#include <iterator>

namespace api::display {

namespace {

constexpr const char* kKnownLanguages[] = { "en", "ja", "fr", "de", "ko", "es", "it", "pt", "ru", "sv", "pl", "hu",
    "cs", "tr", "fi", "da", "no", "nl" };

} // namespace

std::string languageOfPreferred(const std::vector<std::string>& preferred)
{
    if (preferred.empty())
        return "xu";
    // The canonical form is language, "-" and a script, "_" and a region: "zh-Hans_CN".
    std::string locale = platformCanonicalLocaleIdentifier(preferred.front());
    std::string language = locale.substr(0, locale.find_first_of("-_"));
    if (language == "zh") {
        size_t regionAt = locale.find('_');
        std::string region = regionAt == std::string::npos ? "" : locale.substr(regionAt + 1);
        bool traditional = locale.find("-Hant") != std::string::npos
            || (locale.find("-Hans") == std::string::npos && (region == "TW" || region == "HK" || region == "MO"));
        return traditional ? "zh-TW" : "zh-CN";
    }
    auto known = std::find(std::begin(kKnownLanguages), std::end(kKnownLanguages), language);
    return known == std::end(kKnownLanguages) ? "xu" : language;
}

std::string osDescription(const std::string& systemName, const std::string& version, const std::string& machine)
{
    return (systemName == "iOS" ? std::string("iPhone OS") : systemName) + " " + version + " " + machine;
}

std::string hostOsDescription()
{
    struct utsname system {};
    if (uname(&system) != 0)
        return osDescription("", "", "");
    return osDescription(system.sysname, system.release, system.machine);
}

} // namespace api::display
