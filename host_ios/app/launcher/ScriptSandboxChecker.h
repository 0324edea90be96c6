#pragma once

#include "host_ios/app/HostSandboxChecker.h"
#include "player/security/SandboxCheckerInterface.h"

// The application host's sandbox checker as the script core asks it: the core's questions
// answered by the host's checker over the descriptor's identity and the application paths.
// One object serves the main core and every worker core: it reads only what the content start
// set before scripts ran.
namespace hostios {

class ScriptSandboxChecker final : public player::SandboxPermissionChecker {
public:
    explicit ScriptSandboxChecker(const ApplicationPaths& paths)
        : m_paths(paths)
        , m_checker(paths, m_identity)
    {
    }

    void setIdentity(const std::string& appID, const std::string& publisherID);
    void setVersion(const std::string& version) { m_identity.version = version; }
    void setApplicationDirectory(const std::string& directory) { m_identity.applicationDirectory = directory; }

    // The sandbox type name behind the caller's SecurityDomain object decides; a caller with
    // no domain (no movie's code) is refused.
    std::optional<std::string> checkPermission(
        const std::string& permission, pondrak::ScriptObject* securityDomain) override;
    std::string applicationID() override { return m_checker.applicationID(); }
    std::optional<std::string> applicationResourceDirectory() override;
    std::optional<std::string> applicationStorageDirectory() override { return m_paths.storageDirectory(); }
    // The file's path of an "app:" or "app-storage:" URL under its folder.
    std::optional<std::string> pathForAppURL(const std::string& url) override;
    // An empty base is no base.
    std::optional<std::string> resolveAppURL(const std::string& relative, const std::string& base) override;
    bool isPublisherIDDeprecated() override { return m_checker.isPublisherIDDeprecated(); }
    std::string publisherID(const std::string&) override { return m_checker.publisherID(); }
    std::string verifiedPublisher(const std::string& value) override
    {
        return m_checker.getVerifiedPublisherIdentifier(value);
    }
    std::string applicationHash() override { return m_checker.getApplicationHash(); }

private:
    const ApplicationPaths& m_paths;
    ApplicationIdentity m_identity;
    hostios::SandboxPermissionChecker m_checker;
};

} // namespace hostios
