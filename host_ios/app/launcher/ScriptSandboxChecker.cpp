#include "host_ios/app/launcher/ScriptSandboxChecker.h"

#include "player/library/system/SecurityDomainObject.h"

namespace hostios {

namespace {

constexpr const char* kFileURLPrefix = "file://";

} // namespace

void ScriptSandboxChecker::setIdentity(const std::string& appID, const std::string& publisherID)
{
    m_identity.applicationID = appID;
    m_identity.publisherID = publisherID;
}

std::optional<std::string> ScriptSandboxChecker::checkPermission(
    const std::string& permission, pondrak::ScriptObject* securityDomain)
{
    // The native application's own domain is not told apart from others: that only matters
    // while the checker's same-domain flag is set, and nothing sets it.
    return m_checker.checkSandboxPermission(permission, player::sandboxTypeNameOfDomainObject(securityDomain), false);
}

std::optional<std::string> ScriptSandboxChecker::applicationResourceDirectory()
{
    return m_checker.applicationDirectoryNativePath();
}

std::optional<std::string> ScriptSandboxChecker::pathForAppURL(const std::string& url)
{
    std::optional<std::string> fileURL = m_checker.applicationURLToFileURL(url);
    if (!fileURL || !fileURL->starts_with(kFileURLPrefix))
        return std::nullopt;
    return fileURL->substr(std::char_traits<char>::length(kFileURLPrefix));
}

std::optional<std::string> ScriptSandboxChecker::resolveAppURL(const std::string& relative, const std::string& base)
{
    return m_checker.resolveApplicationURL(relative, base.empty() ? nullptr : &base);
}

} // namespace hostios
