#pragma once

#include "platform/plist/PropertyList.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The application descriptor: the bundle's information dictionary (Info.plist) read one
// key at a time, with the built-in default descriptor answering every absent key, and
// the launch data the application controller collects (arguments, the URL the
// application was opened with, a notification payload).
namespace hostios {

using platform::plist::PlistValue;

// What the descriptor knows of the bundle and the machine it runs on.
struct BundleInfo {
    std::string bundlePath;          // the bundle folder
    std::string executableName;      // the bundle's main program name
    std::string hardwareModel;       // the device's model identifier ("Name1,2")
    std::string deviceModel;         // "iPad" on a pad device
    PlistValue info;                 // the information dictionary
};

// The descriptor namespace URIs end with "/qor/application/" and a version.
extern const char kDescriptorNamespaceHost[];
std::string descriptorNamespaceURI(const std::string& version);
// The API level of a descriptor namespace: the exact URI's level, 1 when it is unknown.
int levelForDescriptorNamespace(const std::string& namespaceURI);

// A space-separated device list ("Name1 Name2,3"): an entry with a comma names exactly one
// model identifier, any other entry a prefix of it. Empty entries are skipped.
bool deviceListMatches(const std::string& list, const std::string& hardwareModel);

class CTAppDescriptor {
public:
    explicit CTAppDescriptor(BundleInfo bundle);

    // The process's descriptor, installed by the application controller at start-up;
    // null before.
    static CTAppDescriptor* activeDescriptor();
    static void setActiveDescriptor(CTAppDescriptor*);

    const BundleInfo& bundle() const { return m_bundle; }

    std::string initialWindowContent();
    std::string initialWindowTitle();
    std::string version();
    std::string namespaceURI();
    std::string appID();
    std::string renderMode();
    std::optional<std::string> forceRenderModeCPUDevices();
    std::string softKeyboardBehavior();
    std::optional<std::string> debugHost();
    std::string displayMode();
    std::optional<std::string> displayModeExcludedDevices();
    int incomingDebugPort();
    bool autoOrients();
    bool wantsLandscape();
    bool wantsPortrait();
    bool hasDefaultOrientation();
    bool wantsFullScreen();
    bool resolveURLAgainstRootZKT();
    int maxZKTMajorVersion();
    bool wantsTextureUploadTracking();
    bool isPadDevice();
    bool debugMode();
    bool enablePingback();
    bool pushNotificationEnabled();
    bool exitsOnSuspend();
    // Absent stays absent: the key is read again next time.
    std::optional<std::vector<std::string>> extensions();

    // Launch data, replaced whenever the controller sets it.
    void setArgs(std::vector<std::string> args) { m_args = std::move(args); }
    const std::optional<std::vector<std::string>>& args() const { return m_args; }
    void setUrlToOpen(std::optional<std::string> url) { m_urlToOpen = std::move(url); }
    const std::optional<std::string>& urlToOpen() const { return m_urlToOpen; }
    void setSourceApp(std::optional<std::string> app) { m_sourceApp = std::move(app); }
    const std::optional<std::string>& sourceApp() const { return m_sourceApp; }
    void setAnnotation(std::optional<std::string> annotation) { m_annotation = std::move(annotation); }
    const std::optional<std::string>& annotation() const { return m_annotation; }
    using Payload = std::vector<std::pair<std::string, std::string>>;
    void setNotificationPayload(std::optional<Payload> payload) { m_notificationPayload = std::move(payload); }
    const std::optional<Payload>& notificationPayload() const { return m_notificationPayload; }

    bool landscapeImageAbsent() const { return m_landscapeImageAbsent; }
    void setLandscapeImageAbsent(bool absent) { m_landscapeImageAbsent = absent; }

    // The built-in fallback for this bundle: content "<bundle folder name>/<executable>.zkt".
    struct Defaults {
        std::string content;
        std::string title { "TestApp" };
        std::string version { "1.0" };
        std::string namespaceURI;
        std::string appID;
        std::string renderMode { "auto" };
        std::string softKeyboardBehavior { "pan" };
        std::string displayMode { "standard" };
        bool wantsFullScreen { true };
        int maxZKTMajorVersion { 44 };
    };
    static Defaults defaultsFor(const BundleInfo&);

private:
    const PlistValue* value(const char* key) const { return m_bundle.info.find(key); }
    std::string stringKey(std::optional<std::string>& cache, const char* key, const std::string& fallback);
    std::optional<std::string> optionalStringKey(const char* key) const;
    bool booleanKey(std::optional<bool>& cache, const char* key, bool fallback);
    int integerKey(std::optional<int>& cache, const char* key, int fallback);

    BundleInfo m_bundle;
    Defaults m_defaults;
    std::optional<std::string> m_initialWindowContent, m_initialWindowTitle, m_version, m_namespaceURI, m_appID,
        m_renderMode, m_softKeyboardBehavior, m_debugHost, m_displayMode;
    bool m_debugHostRead { false };
    std::optional<int> m_incomingDebugPort, m_maxZKTMajorVersion;
    std::optional<bool> m_autoOrients, m_wantsLandscape, m_wantsPortrait, m_hasDefaultOrientation, m_wantsFullScreen,
        m_resolveURLAgainstRootZKT, m_wantsTextureUploadTracking, m_isPadDevice, m_debugMode, m_enablePingback,
        m_pushNotificationEnabled, m_exitsOnSuspend;
    std::optional<std::vector<std::string>> m_args;
    std::optional<std::string> m_urlToOpen, m_sourceApp, m_annotation;
    std::optional<Payload> m_notificationPayload;
    bool m_landscapeImageAbsent { false };
};

} // namespace hostios
