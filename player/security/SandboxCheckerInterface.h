#pragma once

#include <optional>
#include <string>

namespace pondrak {
class ScriptObject;
}

namespace player {

// What the player's script core asks the host about the application's sandbox: whether code
// may use a capability, the application's identity and storage, and application URLs. The
// host installs one (PlayerAvmCore::setSandboxPermissionChecker) and keeps it alive while the
// core uses it. The defaults answer as a host that knows nothing: no identity, no paths.
class SandboxPermissionChecker {
public:
    virtual ~SandboxPermissionChecker() = default;

    // Null when code of the caller's security domain may use the permission ("File",
    // "NativeWindow"...); otherwise the message of the SecurityError the caller gets. The
    // domain is the running code's SecurityDomain script object, null when no movie's code
    // asks; sandboxTypeNameOfDomainObject (SecurityDomainObject.h) reads its sandbox.
    virtual std::optional<std::string> checkPermission(
        const std::string& permission, pondrak::ScriptObject* securityDomain) = 0;
    virtual std::string applicationID() { return {}; }
    virtual std::optional<std::string> applicationResourceDirectory() { return std::nullopt; }
    virtual bool startAtLogin() { return false; }
    // False when the host cannot change it.
    virtual bool setStartAtLogin(bool) { return false; }
    virtual std::optional<std::string> applicationStorageDirectory() { return std::nullopt; }
    // The path of the file behind an application URL, or null when it names none.
    virtual std::optional<std::string> pathForAppURL(const std::string&) { return std::nullopt; }
    // An application URL resolved against a base, or null.
    virtual std::optional<std::string> resolveAppURL(const std::string&, const std::string&) { return std::nullopt; }
    virtual bool isPublisherIDDeprecated() { return false; }
    virtual std::string publisherID(const std::string&) { return {}; }
    virtual std::string verifiedPublisher(const std::string&) { return {}; }
    virtual std::string applicationHash() { return {}; }
};

// True for "app:/" and "app-storage:/" URLs (scheme without regard to case).
bool isApplicationURL(const std::string& url);
// Whether an application URL's path, once its "." and ".." steps are taken, climbs above the
// application's folder: such a URL names no file.
bool applicationURLLeavesFolder(const std::string& url);

} // namespace player
