#pragma once

#include "net/url/UrlResolution.h"
#include "net/url/security/SecurityContext.h"

#include <string>
#include <vector>

namespace neturl {

// allowNetworking of the player: "all", "internal" or "none".
enum class AllowNetworking : int32_t {
    All = 0,
    Internal = 1,
    None = 2,
};

// allowScriptAccess of the player: unset (the empty name), "always", "never", "sameDomain".
enum class AllowScriptAccess : int32_t {
    Unset = 0,
    Always = 1,
    Never = 2,
    SameDomain = 3,
};

// The configuration's answer to old content sharing a superdomain: unset asks the settings
// manager, which on this platform never answers.
enum class LegacyDomainMatching : int32_t {
    Unset = 0,
    Permissive = 1,
    Restrictive = 2,
};

// What the security layer asks of the player and its globals. Every answer has the value of a
// player that configured nothing, so a test or a tool can use the base class as it is.
class SecurityHost {
public:
    virtual ~SecurityHost() = default;

    LocalSecurityEnforcement& localSecurityEnforcement() { return m_enforcement; }

    // The administrator's and (when allowed) the user's trusted local paths: a file URL under
    // one of the trusted folders (or naming one).
    virtual bool isTrustedLocalPath(const UrlResolution& url) const;
    void addTrustedPath(const std::string& path) { m_trustedPaths.push_back(path); }
    virtual bool loadingPreloadMovies() const { return false; }
    // LocalFileLegacyAction set to trust old local content.
    virtual bool localFileLegacyActionTrusts() const { return false; }
    // LocalFileLegacyAction set to refuse it (the notice is then never shown).
    virtual bool localFileLegacyActionRestricts() const { return false; }
    // The settings manager's address: content from under it is privileged.
    virtual std::string settingsManagerURL() const { return "https://settings.glimt.invalid/manager/"; }
    virtual AllowNetworking allowNetworking() const { return AllowNetworking::All; }
    virtual AllowScriptAccess allowScriptAccess() const { return AllowScriptAccess::Unset; }
    // The page around the player: status 0 with its URL, 1 when there is none (a desktop
    // application has no page), another status when the page cannot be asked.
    virtual int hostPage(std::string* url) const
    {
        (void)url;
        return 1;
    }
    // Where the user's settings of local security are shown: a URL or folder the host opens,
    // and a setting remembered for that page.
    virtual void openSettingsPage(const std::string& location) { (void)location; }
    virtual void storeSetting(const std::string& key, const std::string& value)
    {
        (void)key;
        (void)value;
    }
    // The folder that holds the player's settings file, which stands for the settings page on
    // a desktop; empty for none.
    virtual std::string settingsFolder() const { return {}; }
    // A user input event or a user-initiated request is being handled, or the configuration
    // overrides user-invoked actions.
    virtual bool inUserAction() const { return false; }
    virtual LegacyDomainMatching legacyDomainMatching() const { return LegacyDomainMatching::Unset; }
    virtual bool isTerminating() const { return false; }
    // Names of mounted volumes: a scheme-like prefix naming one is a local path.
    virtual std::vector<std::string> mountedVolumes() const { return {}; }
    // A URL read against the content's own URL.
    virtual UrlResolution resolveURL(const SecurityContext* context, const std::string& url) const;

    // Console messages for an attached debugger, while the player reports violations.
    virtual void consoleMessage(int message, const std::vector<std::string>& arguments)
    {
        (void)message;
        (void)arguments;
    }
    // The one-time notice that local content tried to reach another sandbox.
    virtual void showLocalSecurityNotice(const SecurityContext& context, const std::string& otherURL)
    {
        (void)context;
        (void)otherURL;
    }
    // The settings manager's prompt for old content sharing a superdomain.
    virtual void promptDomainAccess(const SecurityContext& context, const std::string& requester, const std::string& target)
    {
        (void)context;
        (void)requester;
        (void)target;
    }

    // The application's identity and storage, for the permission settings of its sandbox.
    virtual bool isPlayerGone() const { return false; }
    virtual std::string applicationID() const { return {}; }
    virtual std::string publisherID() const { return {}; }
    virtual std::string applicationStorageDirectory() const { return {}; }
    virtual std::string applicationLocalConnectionDomain() const { return {}; }

private:
    LocalSecurityEnforcement m_enforcement;
    std::vector<std::string> m_trustedPaths;
};

} // namespace neturl
