#pragma once

#include "host_ios/app/CTAppDescriptor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// The player's platform settings (render engine, pixel format, muted sensors) from the
// descriptor and the user defaults, and small shared utilities: the display scale, the
// interface orientation with its rotation notifications, names of orientations and of
// localized-string identifiers.
namespace hostios {

// The user defaults: "key = value" lines of a settings file ("#" starts a comment), so
// that a desktop can stand in for the device's settings and sensors.
class UserDefaults {
public:
    bool loadFile(const std::string& path, std::string& error);
    void loadText(const std::string& text);
    void set(const std::string& key, const std::string& value) { m_values[key] = value; }
    // Absent means false; "1", "YES", "true" (any case) mean true.
    bool boolForKey(const std::string& key) const;
    double numberForKey(const std::string& key, double fallback) const;
    const std::string* stringForKey(const std::string& key) const;

    static UserDefaults& standard();

private:
    std::map<std::string, std::string> m_values;
};

class CTPlayerConfiguration {
public:
    static int displayQuality() { return 1; }
    static int pixelFormat() { return 2; }
    static bool isAccelerometerMuted() { return UserDefaults::standard().boolForKey("KXIsAccelerometerMuted"); }
    static bool isDeviceRotationMuted() { return UserDefaults::standard().boolForKey("KXIsDeviceRotationMuted"); }
    static bool isCoreSurfaceEnabled() { return UserDefaults::standard().boolForKey("KXIsCoreSurfaceEnabled"); }
    // 4 "direct", 3 "gpu", else 1.
    static int renderingEngineType(CTAppDescriptor&);
    static bool textureUploadTracking(CTAppDescriptor& d) { return d.wantsTextureUploadTracking(); }
};

class CTUtilities {
public:
    // Computed once per process (resetForTesting forgets the answers).
    static bool isHighResSupported(CTAppDescriptor*, double screenScale);
    static double scale(CTAppDescriptor*, double screenScale);
    static void resetForTesting();

    static int64_t orientation();
    static bool orientationIsLandscape();
    // Posts the will-rotate notification at once and the did-rotate notification on the
    // next turn of the main loop (through post), which then sets the orientation.
    using Notify = std::function<void(const char* name)>;
    using Post = std::function<void(std::function<void()>)>;
    static void interfaceWillRotateToOrientation(int64_t, const Notify&, const Post&);

    static const char* stringForDeviceOrientation(int64_t);
    static const char* stringForInterfaceOrientation(int64_t);
    static const char* stringForLocalizedId(int32_t);
};

// Non-empty pieces of text split at "\n".
std::vector<std::string> linesInString(const std::string& text);

} // namespace hostios
