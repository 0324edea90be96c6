#pragma once

#include "net/url/UrlResolution.h"

#include <cstdint>
#include <optional>
#include <string>

namespace neturl {

class SecurityContext;
class SecurityDomain;
class SecurityHost;
struct URLPermissionRequest;

// A setting's value as the settings manager reads it: none (not handled), null, a boolean or
// a number.
struct SettingValue {
    enum class Kind { Null, Boolean, Number } kind { Kind::Null };
    bool boolean { false };
    double number { 0 };
};

// What a sandbox lets its content do beyond the general rules. A verdict of 0 leaves the
// question to the caller's own rule; 1 allows; other values refuse (5 denied, or the error
// number of a refused movie load).
class PermissionSettings {
public:
    virtual ~PermissionSettings() = default;

    virtual uint32_t loadVerdict(const UrlResolution& url, const SecurityContext& context, int accessKind) const
    {
        (void)url, (void)context, (void)accessKind;
        return 0;
    }
    virtual uint32_t requestVerdict(const URLPermissionRequest& request) const
    {
        (void)request;
        return 0;
    }
    virtual uint32_t loaderVerdict(const SecurityContext& loader, const SecurityContext& loaded) const
    {
        (void)loader, (void)loaded;
        return 0;
    }
    virtual uint32_t loadedVerdict(const SecurityContext& loader, const SecurityContext& loaded) const
    {
        (void)loader, (void)loaded;
        return 0;
    }
    // Whether the platform loader names the requester as the referrer.
    virtual bool sendsReferer() const { return false; }
    virtual uint32_t accessorVerdict(const SecurityDomain& accessor, const SecurityDomain& target) const
    {
        (void)accessor, (void)target;
        return 0;
    }
    virtual uint32_t targetVerdict(const SecurityDomain& accessor, const SecurityDomain& target) const
    {
        (void)accessor, (void)target;
        return 0;
    }
    virtual uint32_t drawVerdict(const SecurityContext& context) const
    {
        (void)context;
        return 0;
    }
    // 0 no match, 1 a match, 2 undecided.
    virtual int urlMatch(const SecurityDomain& domain, const std::string& url, bool exact) const
    {
        (void)domain, (void)url, (void)exact;
        return 2;
    }
    virtual std::optional<std::string> localConnectionDomain(const SecurityContext& context) const
    {
        (void)context;
        return std::nullopt;
    }
    // The folder shared objects of the context are stored under, and the store's name.
    virtual std::optional<std::string> storageRoot(const SecurityContext& context) const
    {
        (void)context;
        return std::nullopt;
    }
    virtual std::optional<std::string> sharedObjectStoreName(const SecurityContext& context) const
    {
        (void)context;
        return std::nullopt;
    }
    // The settings manager's keys; none when the sandbox does not handle them.
    virtual std::optional<SettingValue> getSetting(const SecurityContext& context, const std::string& key) const
    {
        (void)context, (void)key;
        return std::nullopt;
    }
    virtual bool setSetting(const SecurityContext& context, const std::string& key, const SettingValue& value, int flags)
    {
        (void)context, (void)key, (void)value, (void)flags;
        return false;
    }
};

// Local content (local-with-file, local-with-network, local-trusted): only the rule that the
// two lower local sandboxes may not load each other's movies.
class LocalPermissionSettings final : public PermissionSettings {
public:
    uint32_t loadedVerdict(const SecurityContext& loader, const SecurityContext& loaded) const override;
};

// The runtime's own content: trusted everywhere, and scripted by nobody else.
class RuntimePermissionSettings final : public PermissionSettings {
public:
    explicit RuntimePermissionSettings(SecurityHost& host)
        : m_host(host)
    {
    }
    uint32_t loadVerdict(const UrlResolution&, const SecurityContext&, int) const override { return 1; }
    uint32_t requestVerdict(const URLPermissionRequest&) const override { return 1; }
    bool sendsReferer() const override { return true; }
    uint32_t accessorVerdict(const SecurityDomain&, const SecurityDomain&) const override { return 1; }
    uint32_t targetVerdict(const SecurityDomain&, const SecurityDomain&) const override { return 5; }
    uint32_t drawVerdict(const SecurityContext&) const override { return 1; }
    std::optional<std::string> localConnectionDomain(const SecurityContext& context) const override;

private:
    SecurityHost& m_host;
};

// The application's own content ("app:/"): it may load and read anything, and only the
// runtime and the application may script it.
class ApplicationPermissionSettings final : public PermissionSettings {
public:
    explicit ApplicationPermissionSettings(SecurityHost& host)
        : m_host(host)
    {
    }
    uint32_t loadVerdict(const UrlResolution&, const SecurityContext&, int) const override { return 1; }
    uint32_t requestVerdict(const URLPermissionRequest&) const override { return 1; }
    uint32_t loadedVerdict(const SecurityContext& loader, const SecurityContext& loaded) const override;
    bool sendsReferer() const override { return true; }
    uint32_t accessorVerdict(const SecurityDomain& accessor, const SecurityDomain& target) const override;
    uint32_t targetVerdict(const SecurityDomain& accessor, const SecurityDomain& target) const override;
    uint32_t drawVerdict(const SecurityContext&) const override { return 1; }
    int urlMatch(const SecurityDomain& domain, const std::string& url, bool exact) const override;
    std::optional<std::string> localConnectionDomain(const SecurityContext& context) const override;
    std::optional<std::string> storageRoot(const SecurityContext& context) const override;
    std::optional<std::string> sharedObjectStoreName(const SecurityContext& context) const override;
    std::optional<SettingValue> getSetting(const SecurityContext& context, const std::string& key) const override;
    bool setSetting(const SecurityContext& context, const std::string& key, const SettingValue& value, int flags) override;

private:
    SecurityHost& m_host;
};

// The error a movie load is refused with when the local-with-file and local-with-network
// sandboxes meet, or remote content loads application content.
constexpr uint32_t kLoadRefusedAcrossLocalSandboxes = 2140;

// The verdict on a movie of context loaded by a loader context: the loaded content's settings
// first, then the loader's; 0 allows.
uint32_t movieLoadVerdict(const SecurityContext& loader, const SecurityContext& loaded);

} // namespace neturl
