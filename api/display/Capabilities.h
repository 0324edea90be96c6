#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace api::display {

// The language the player reports for the device's preferred languages (locale identifiers
// such as "pt-BR", "pt_BR.UTF-8" or "zh-Hant"): the first one's language when it is one of the
// eighteen the player knows, "zh-TW" or "zh-CN" for Chinese by its script (or region), else
// "xu".
std::string languageOfPreferred(const std::vector<std::string>& preferred);
// The system name, version and machine joined by spaces; "iOS" reads as "iPhone OS".
std::string osDescription(const std::string& systemName, const std::string& version, const std::string& machine);
// The same for this host, from uname.
std::string hostOsDescription();

// "Korva iOS" for content above version 8, else "Pellistrum iOS".
const char* manufacturerFor(int contentVersion);

// The device values behind the capabilities query string, in its order.
struct DeviceValues {
    std::string manufacturer;
    uint32_t screenResolutionX { 0 };
    uint32_t screenResolutionY { 0 };
    std::string screenColor { "color" };
    int32_t pixelAspectRatio { 1 };
    std::string os;
    std::string cpuArchitecture { "ARM" };
    int32_t cpuAddressSize { 64 };
    std::string language;
    bool hasIME { false };
    bool supports32BitProcesses { true };
    bool supports64BitProcesses { false };
    double screenDPI { 72 };
};

// The values for content of a version on a screen of the given pixels and density.
DeviceValues collectDeviceValues(uint32_t screenResolutionX, uint32_t screenResolutionY, double screenDPI,
    int contentVersion, const std::vector<std::string>& preferredLanguages, const std::string& os);
// "&M=...&R=<x>x<y>&COL=...&AR=...&OS=...&ARCH=...&L=...&IME=...&PR32=...&PR64=...&CAS=..." and
// "&LS=" with the preferred languages joined by ';'.
std::string capabilitiesQueryString(const DeviceValues&, const std::vector<std::string>& preferredLanguages);

// The density of a device's screen: 163 (132 on a pad), 326 (264) at scale 2 where both the
// host's and the screen's scale are 2 (the 326 pads by machine name), 458 for the two machines
// that have it, 401 at a host scale of 3 from system 8 on.
double screenDensity(bool isPad, double hostScale, double screenScale, const std::string& machine, int systemMajor);

// A rectangle in pixels with the y axis pointing up: edges as integers.
struct ScreenRect {
    int32_t xmin { 0 };
    int32_t xmax { 0 };
    int32_t ymin { 0 };
    int32_t ymax { 0 };
    bool operator==(const ScreenRect&) const = default;
};

// A top-down rectangle (x, y, width, height, in points) turned bottom-up in pixels: B is the
// key window's bottom (its y plus its height) times the scale.
ScreenRect toBottomUpRect(double x, double y, double width, double height, double scale, double keyWindowBottom);

// One screen as scripts see it.
struct ScreenRecord {
    ScreenRect bounds;
    ScreenRect visibleBounds;
    int32_t colorDepth { 32 };
    bool operator==(const ScreenRecord&) const = default;
};

// A top-down frame in points.
struct ScreenFrame {
    double x { 0 };
    double y { 0 };
    double width { 0 };
    double height { 0 };
};

// The screen layout the host reports: the main screen's bounds and the part of it
// applications may use, the key window's frame, all in points, and the scale to pixels.
struct ScreenLayout {
    ScreenFrame screen;
    ScreenFrame visible;
    ScreenFrame keyWindow;
    double scale { 1 };
};

// The main screen's record.
ScreenRecord mainScreenRecord(const ScreenLayout&);
// The screens a bottom-up pixel rectangle meets: the main screen when the rectangle, turned
// top-down against the key window, meets the key window's bounds; none otherwise.
std::vector<ScreenRecord> screensForRectangle(const ScreenLayout&, const ScreenRect&);

} // namespace api::display
