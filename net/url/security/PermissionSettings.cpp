/*
 * Supplies the sandbox-specific answers that take precedence over the general security rules, for
 * local, runtime and application content. The verdict methods look at sandbox types alone, while
 * connection names, storage and settings draw on the SecurityHost or on fixed values. An empty
 * optional means that the settings do not handle the context, which differs from a handled but
 * null value. movieLoadVerdict combines the settings of both sides of a movie load.
 */
#include "net/url/security/PermissionSettings.h"

#include "net/url/security/SecurityContext.h"
#include "net/url/security/SecurityHost.h"

namespace neturl {

namespace {

bool isLowerLocal(SandboxType type)
{
    return type == SandboxType::LocalWithFile || type == SandboxType::LocalWithNetwork;
}

// Whether the context is content of the application's own sandbox.
bool isApplicationContext(const SecurityContext& context)
{
    return context.sandboxType() == SandboxType::Application;
}

} // namespace

uint32_t LocalPermissionSettings::loadedVerdict(const SecurityContext& loader, const SecurityContext& loaded) const
{
    SandboxType a = loader.sandboxType();
    SandboxType b = loaded.sandboxType();
    // Only a mixed pair is refused: localWithFile loading localWithNetwork or the reverse gives
    // 2140, while two equal sandboxes give 0.
    return isLowerLocal(a) && isLowerLocal(b) && a != b ? kLoadRefusedAcrossLocalSandboxes : 0;
}

std::optional<std::string> RuntimePermissionSettings::localConnectionDomain(const SecurityContext&) const
{
    std::string application = m_host.applicationID();
    std::string publisher = m_host.publisherID();
    // The name depends on which IDs the host supplies: "app" and "pub" give "runtime#app.pub",
    // "app" alone gives "runtime#app", and a publisher alone gives "runtime#.pub".
    if (application.empty() && publisher.empty())
        return std::string("runtime##runtime");
    if (publisher.empty())
        return "runtime#" + application;
    return "runtime#" + application + "." + publisher;
}

uint32_t ApplicationPermissionSettings::loadedVerdict(const SecurityContext& loader, const SecurityContext&) const
{
    SandboxType type = loader.sandboxType();
    // Every loader outside the runtime and application sandboxes is refused, localTrusted
    // included.
    return type == SandboxType::Runtime || type == SandboxType::Application ? 0 : kLoadRefusedAcrossLocalSandboxes;
}

uint32_t ApplicationPermissionSettings::accessorVerdict(const SecurityDomain& accessor, const SecurityDomain&) const
{
    // Other accessors get 0, not a refusal, which leaves them to the caller's own rule.
    return accessor.isApplicationSandbox() ? 1 : 0;
}

uint32_t ApplicationPermissionSettings::targetVerdict(const SecurityDomain& accessor, const SecurityDomain&) const
{
    SandboxType type = accessor.sandboxType();
    // This never answers 0, so for an application target the caller's general rule has no say.
    return type == SandboxType::Runtime || type == SandboxType::Application ? 1 : 5;
}

int ApplicationPermissionSettings::urlMatch(const SecurityDomain& domain, const std::string& url, bool) const
{
    // Domains outside the application sandbox are undecided rather than unmatched. For the
    // application's own, the scheme alone decides, in any letter case, and the exact flag has no
    // effect.
    if (!domain.isApplicationSandbox())
        return 2;
    return startsWithNoCase(url, 0, "app:") ? 1 : 0;
}

std::optional<std::string> ApplicationPermissionSettings::localConnectionDomain(const SecurityContext& context) const
{
    if (!isApplicationContext(context))
        return std::nullopt;
    return m_host.applicationLocalConnectionDomain();
}

std::optional<std::string> ApplicationPermissionSettings::storageRoot(const SecurityContext& context) const
{
    if (!isApplicationContext(context))
        return std::nullopt;
    return m_host.applicationStorageDirectory();
}

std::optional<std::string> ApplicationPermissionSettings::sharedObjectStoreName(const SecurityContext& context) const
{
    if (!isApplicationContext(context))
        return std::nullopt;
    return std::string("#SharedObjects");
}

std::optional<SettingValue> ApplicationPermissionSettings::getSetting(const SecurityContext& context, const std::string& key) const
{
    // A player that is gone is treated like a foreign context: the key counts as not handled.
    if (!isApplicationContext(context) || m_host.isPlayerGone())
        return std::nullopt;
    SettingValue value;
    for (const char* name : { "allow", "always", "defaultalways", "p2pallow", "p2palways" }) {
        if (key == name) {
            value.kind = SettingValue::Kind::Boolean;
            value.boolean = true;
            return value;
        }
    }
    if (key == "klimit" || key == "defaultklimit") {
        value.kind = SettingValue::Kind::Number;
        value.number = -2;
        return value;
    }
    // The boolean keeps its default, so the answer is false.
    if (key == "windowlessDisable") {
        value.kind = SettingValue::Kind::Boolean;
        return value;
    }
    // An unknown key gives a value of kind Null, which tells the caller that the key was handled,
    // unlike nullopt.
    return value;
}

bool ApplicationPermissionSettings::setSetting(const SecurityContext& context, const std::string&, const SettingValue&, int)
{
    // The application's settings are fixed: a write is taken and dropped.
    return isApplicationContext(context) && !m_host.isPlayerGone();
}

uint32_t movieLoadVerdict(const SecurityContext& loader, const SecurityContext& loaded)
{
    // Either side may have no settings. The first nonzero verdict of the loaded side ends the
    // question, even one that the loader's settings would have answered otherwise.
    if (PermissionSettings* settings = loaded.getPermissionSettings()) {
        if (uint32_t verdict = settings->loadedVerdict(loader, loaded))
            return verdict;
    }
    if (PermissionSettings* settings = loader.getPermissionSettings())
        return settings->loaderVerdict(loader, loaded);
    return 0;
}

} // namespace neturl
