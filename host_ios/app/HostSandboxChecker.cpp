/*
 * Answers the script core's questions about permissions, application URLs and identity from the
 * paths and identity it was given, which it holds by reference. A permission check returns nothing
 * when the use is allowed and the permission's name when it is refused, so an empty result means
 * yes there. In the URL functions an empty result means the opposite: the input could not be
 * converted.
 */
#include "host_ios/app/HostSandboxChecker.h"

#include "player/security/SandboxCheckerInterface.h"

#include <cstring>

namespace hostios {

namespace {

const char* const kApplicationPermissions[] = {
    "file", "fileRead", "fileWrite", "fileAppstore", "filePathAccess", "fileTemp", "httpAll", "html", "window", "screen",
};

// The checks run in this order, so a bad application ID is reported before a bad publisher ID.
// Even valid input ends in "not supported".
int storageIdentifierLength(const std::string& applicationID, const std::string& publisherID, size_t bufferLength)
{
    if (!isValidApplicationID(applicationID))
        return kStorageIdentifierInvalidApplicationID;
    if (!isValidPublisherID(&publisherID))
        return kStorageIdentifierInvalidPublisherID;
    if (bufferLength == 0)
        return kStorageIdentifierNoBuffer;
    return kStorageIdentifierNotSupported;
}

} // namespace

std::optional<SandboxType> sandboxTypeOfName(const char* name)
{
    // A sandbox type missing from this list cannot be found by name, and the check by name then
    // refuses it. A null name matches none.
    for (SandboxType type : { SandboxType::Remote, SandboxType::LocalWithFile, SandboxType::LocalWithNetwork,
             SandboxType::LocalTrusted, SandboxType::Runtime, SandboxType::Application }) {
        if (name && std::strcmp(name, sandboxTypeName(type)) == 0)
            return type;
    }
    return std::nullopt;
}

bool isValidApplicationID(const std::string& id)
{
    static const char kAllowed[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
    // Accepts 1 to 212 characters.
    if (id.empty() || id.size() >= 213)
        return false;
    // The identifier names folders: an empty part between dots ("..", ".", a leading dot)
    // would name the folder above or a hidden one.
    if (id.front() == '.' || id.back() == '.' || id.find("..") != std::string::npos)
        return false;
    for (char c : id) {
        // strchr also finds the terminating zero of the allowed set, so a zero byte inside the
        // string has to be refused separately.
        if (c == '\0' || !std::strchr(kAllowed, c))
            return false;
    }
    return true;
}

bool isValidPublisherID(const std::string* id)
{
    if (!id || id->empty())
        return true;
    // 40 digits and the two characters ".1" make 42; the length is tested first so that the
    // compare at position 40 stays in range.
    if (id->size() != 42 || id->compare(40, 2, ".1") != 0)
        return false;
    for (size_t i = 0; i < 40; ++i) {
        char c = (*id)[i];
        if (c == '\0' || !std::strchr("0123456789ABCDEFabcdef", c))
            return false;
    }
    return true;
}

std::optional<std::string> SandboxPermissionChecker::checkSandboxPermission(
    const std::string& permission, SandboxType type, bool sameDomainAsApplication) const
{
    if (type == SandboxType::Runtime)
        return std::nullopt;
    if (type == SandboxType::Application) {
        for (const char* allowed : kApplicationPermissions) {
            if (permission == allowed)
                return std::nullopt;
        }
    }
    // An application sandbox whose permission is not listed above still reaches this rule, as do
    // the remaining sandboxes.
    if (m_sameDomainPermitted && sameDomainAsApplication)
        return std::nullopt;
    return permission;
}

std::optional<std::string> SandboxPermissionChecker::checkSandboxPermission(
    const std::string& permission, const char* sandboxTypeName, bool sameDomainAsApplication) const
{
    std::optional<SandboxType> type = sandboxTypeOfName(sandboxTypeName);
    if (!type)
        return permission;
    return checkSandboxPermission(permission, *type, sameDomainAsApplication);
}

std::optional<std::string> SandboxPermissionChecker::applicationURLToFileURL(const std::string& url) const
{
    if (!player::isApplicationURL(url))
        return std::nullopt;
    std::optional<std::string> path = m_paths.filePathForApplicationURL(url);
    if (!path)
        return std::nullopt;
    return "file://" + *path;
}

std::optional<std::string> SandboxPermissionChecker::resolveApplicationURL(
    const std::string& relative, const std::string* base) const
{
    if (!base || !player::isApplicationURL(*base))
        return std::nullopt;
    if (relative.find(':') != std::string::npos)
        return std::nullopt;
    // A leading slash keeps only the base's scheme; otherwise the base's last part is dropped.
    // With base "app:/dir/main.swf", "/a.png" joins to "app:/a.png" and "a.png" to
    // "app:/dir/a.png".
    size_t cut = relative.starts_with('/') ? base->find(':') : base->rfind('/');
    std::string prefix = base->substr(0, cut + 1);
    std::string path = relative;
    std::string query;
    // The query is set aside so that dots and slashes in it are not normalised as path components.
    size_t mark = relative.find('?');
    if (mark != std::string::npos) {
        query = relative.substr(mark);
        path.resize(mark);
    }
    // The file object keeps the scheme and a normalised path: "app:/" + the path with
    // its "." and ".." components resolved.
    std::string joined = prefix + path;
    size_t colon = joined.find(':');
    std::string scheme = joined.substr(0, colon + 1);
    std::string normalized = scheme + "/" + normalizeRelativePath(joined.substr(colon + 1));
    return normalized + query;
}

std::optional<std::string> SandboxPermissionChecker::applicationStorageIdentifier(int* resultCode) const
{
    // A length of 1 passes the buffer test, so the code reports an invalid ID or "not supported",
    // never "no buffer".
    int result = storageIdentifierLength(m_identity.applicationID, m_identity.publisherID, 1);
    if (resultCode)
        *resultCode = result;
    return std::nullopt;
}

} // namespace hostios
