/*
 * Turns facts about the device into what scripts are told: a language code, a system line, a query
 * string, a screen density and the screens with their edges. collectDeviceValues fills a
 * DeviceValues from its arguments and the language and manufacturer helpers, and
 * capabilitiesQueryString prints it. The rectangle functions share one convention: frames come in
 * points with y down and leave as whole pixels with y up, measured from the key window's bottom
 * edge.
 */
#include "api/display/Capabilities.h"

#include "platform/Languages.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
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
    // Without a separator find_first_of gives npos and substr keeps the whole string, so "fr"
    // stays "fr".
    std::string language = locale.substr(0, locale.find_first_of("-_"));
    if (language == "zh") {
        size_t regionAt = locale.find('_');
        std::string region = regionAt == std::string::npos ? "" : locale.substr(regionAt + 1);
        // A script outranks the region: "zh-Hans_HK" gives "zh-CN", while "zh_HK", which names no
        // script, gives "zh-TW". A bare "zh" ends as "zh-CN".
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
    // When uname fails the result is the two joining spaces, not an empty string.
    if (uname(&system) != 0)
        return osDescription("", "", "");
    return osDescription(system.sysname, system.release, system.machine);
}

const char* manufacturerFor(int contentVersion)
{
    return contentVersion > 8 ? "Korva iOS" : "Pellistrum iOS";
}

DeviceValues collectDeviceValues(uint32_t screenResolutionX, uint32_t screenResolutionY, double screenDPI,
    int contentVersion, const std::vector<std::string>& preferredLanguages, const std::string& os)
{
    DeviceValues values;
    values.manufacturer = manufacturerFor(contentVersion);
    values.screenResolutionX = screenResolutionX;
    values.screenResolutionY = screenResolutionY;
    values.os = os;
    values.language = languageOfPreferred(preferredLanguages);
    values.screenDPI = screenDPI;
    return values;
}

std::string capabilitiesQueryString(const DeviceValues& v, const std::vector<std::string>& preferredLanguages)
{
    auto flag = [](bool value) { return value ? "true" : "false"; };
    std::string text = "&M=" + v.manufacturer + "&R=" + std::to_string(v.screenResolutionX) + "x"
        + std::to_string(v.screenResolutionY) + "&COL=" + v.screenColor + "&AR=" + std::to_string(v.pixelAspectRatio)
        + "&OS=" + v.os + "&ARCH=" + v.cpuArchitecture + "&L=" + v.language + "&IME=" + flag(v.hasIME)
        + "&PR32=" + flag(v.supports32BitProcesses) + "&PR64=" + flag(v.supports64BitProcesses)
        + "&CAS=" + std::to_string(v.cpuAddressSize);
    // The separator depends on the text gathered so far, not on the position: { "en", "fr" } gives
    // "en;fr", and an empty first entry adds no ';'. Without languages the string ends in "&LS=".
    std::string languages;
    for (const std::string& language : preferredLanguages)
        languages += (languages.empty() ? "" : ";") + language;
    return text + "&LS=" + languages;
}

double screenDensity(bool isPad, double hostScale, double screenScale, const std::string& machine, int systemMajor)
{
    // Tested first, because a host scale of 3 would otherwise give these machines 401.
    if (machine == "iPhone10,3" || machine == "iPhone10,6")
        return 458;
    // A host scale of 3 before system 8 also misses the scale 2 test below, and so ends at the
    // base 163 or 132.
    if (hostScale == 3 && systemMajor >= 8)
        return 401;
    double density = isPad ? 132 : 163;
    double highDensity = isPad ? 264 : 326;
    if (hostScale == 2 && screenScale == 2) {
        static const char* const kDenserPads[] = { "iPad4,4", "iPad4,5", "iPad4,6", "iPad4,7", "iPad4,8", "iPad4,9",
            "iPad5,1", "iPad5,2" };
        bool denser = std::find(std::begin(kDenserPads), std::end(kDenserPads), machine) != std::end(kDenserPads);
        density = denser ? 326 : highDensity;
    }
    return density;
}

namespace {

// A coordinate as an integer edge: truncated, held within the 32-bit range (NaN gives 0).
int32_t edge(double value)
{
    if (!(value == value))
        return 0;
    // The clamp must come before the cast, since converting a double outside the target's range is
    // undefined. The cast cuts towards zero: 10.9 gives 10 and -10.9 gives -10.
    return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

ScreenRect bottomUp(const ScreenFrame& frame, double scale, double keyWindowBottom)
{
    return toBottomUpRect(frame.x, frame.y, frame.width, frame.height, scale, keyWindowBottom);
}

} // namespace

ScreenRect toBottomUpRect(double x, double y, double width, double height, double scale, double keyWindowBottom)
{
    // keyWindowBottom is in pixels already, so it is not scaled. With scale 2, a bottom of 960 and
    // the frame (0, 20, 320, 460), y becomes 40 and height 920, which gives xmax 640, ymin 0 and
    // ymax 920.
    x *= scale;
    y *= scale;
    width *= scale;
    height *= scale;
    return { edge(x), edge(x + width), edge(keyWindowBottom - (y + height)), edge(keyWindowBottom - y) };
}

ScreenRecord mainScreenRecord(const ScreenLayout& layout)
{
    double bottom = (layout.keyWindow.y + layout.keyWindow.height) * layout.scale;
    return { bottomUp(layout.screen, layout.scale, bottom), bottomUp(layout.visible, layout.scale, bottom), 32 };
}

std::vector<ScreenRecord> screensForRectangle(const ScreenLayout& layout, const ScreenRect& rect)
{
    // Both sides in pixels: the rectangle comes in pixels, the key window's frame in points.
    double bottom = (layout.keyWindow.y + layout.keyWindow.height) * layout.scale;
    // The edges become doubles before the subtraction, so extreme 32-bit values cannot overflow.
    double left = double(rect.xmin), right = double(rect.xmax);
    double top = bottom - double(rect.ymax), lower = bottom - double(rect.ymin);
    if (left > right)
        std::swap(left, right);
    if (top > lower)
        std::swap(top, lower);
    // The key window's bounds: its size at the origin.
    double windowRight = layout.keyWindow.width * layout.scale;
    double windowBottom = layout.keyWindow.height * layout.scale;
    // Touching counts as meeting: for a window 640 pixels wide, a rectangle whose left edge is 640
    // still meets it, and one at 641 does not.
    bool meets = left <= windowRight && 0 <= right && top <= windowBottom && 0 <= lower;
    if (!meets)
        return {};
    return { mainScreenRecord(layout) };
}

} // namespace api::display
