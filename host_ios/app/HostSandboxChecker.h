#pragma once

#include "host_ios/app/ApplicationPaths.h"
#include "player/security/SecurityContext.h"

#include <optional>
#include <string>

// The host's answers to the script core's sandbox questions: may code of a security
// domain use a capability, what file lies behind an application URL, how a relative URL
// resolves against one, and the application's identity. Identifier syntax checks too.
namespace hostios {

// The sandboxes are the player's (its URL layer's).
using player::SandboxType;
using player::sandboxTypeName;
// The sandbox of one of the names sandboxTypeName gives; none for any other text or null.
std::optional<SandboxType> sandboxTypeOfName(const char* name);

// What the checker reads of the native application object.
struct ApplicationIdentity {
    std::string applicationID;
    std::string publisherID;
    std::string version;
    std::optional<std::string> applicationDirectory; // set by the content start
};

// Storage identifier service results.
enum StorageIdentifierResult : int {
    kStorageIdentifierInvalidApplicationID = -1,
    kStorageIdentifierInvalidPublisherID = -2,
    kStorageIdentifierNotSupported = -3,
    kStorageIdentifierNoBuffer = -4,
};

bool isValidApplicationID(const std::string& id);
// Null or empty is valid; otherwise 40 hexadecimal digits and ".1".
bool isValidPublisherID(const std::string* id);

class SandboxPermissionChecker {
public:
    SandboxPermissionChecker(const ApplicationPaths& paths, const ApplicationIdentity& identity)
        : m_paths(paths)
        , m_identity(identity)
    {
    }

    // Null when permitted; otherwise the message of the SecurityError to raise (the
    // permission name). sameDomainAsApplication tells whether the caller's domain is the
    // native application object's own.
    std::optional<std::string> checkSandboxPermission(
        const std::string& permission, SandboxType, bool sameDomainAsApplication) const;
    // The same for the sandbox type name that the script core reads from the native domain
    // behind the caller's SecurityDomain object; no name, or a name of no sandbox, is refused.
    std::optional<std::string> checkSandboxPermission(
        const std::string& permission, const char* sandboxTypeName, bool sameDomainAsApplication) const;

    void setSameDomainPermitted(bool permitted) { m_sameDomainPermitted = permitted; }
    bool sameDomainPermitted() const { return m_sameDomainPermitted; }

    const std::string& applicationID() const { return m_identity.applicationID; }
    const std::string& applicationVersion() const { return m_identity.version; }
    const std::string& publisherID() const { return m_identity.publisherID; }
    // Null without an application directory (the caller raises 2007 "fileReference").
    std::optional<std::string> applicationDirectoryNativePath() const { return m_identity.applicationDirectory; }
    std::string runtimeSharedDirectory() const { return m_paths.runtimeSharedDirectory(); }

    // "file://" and the file's path for an application URL, else null.
    std::optional<std::string> applicationURLToFileURL(const std::string& url) const;
    std::optional<std::string> resolveApplicationURL(const std::string& relative, const std::string* base) const;

    // Always null: this system has no storage identifier service. resultCode tells why.
    std::optional<std::string> applicationStorageIdentifier(int* resultCode = nullptr) const;

    // The publisher identity class is never installed: false and empty strings.
    bool isPublisherIDDeprecated() const { return false; }
    std::string getVerifiedPublisherIdentifier(const std::string&) const { return {}; }
    std::string getVerifiedAndDeprecatedPublisherIdentifier(const std::string&) const { return {}; }
    std::string getApplicationHash() const { return {}; }

private:
    const ApplicationPaths& m_paths;
    const ApplicationIdentity& m_identity;
    bool m_sameDomainPermitted { false };
};

} // namespace hostios
