// Access to the page around the player: the rules before any page is asked, the page the host
// reports (none on a desktop), and the table of sandbox pairs for content facing a page of
// another URL, with the local-security notices its refusals show.

#include "net/url/security/HostPageAccess.h"
#include "net/url/security/SecurityContext.h"
#include "net/url/security/SecurityHost.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace neturl;

namespace {

struct PageHost final : SecurityHost {
    int status { 1 };
    std::string page;
    AllowScriptAccess scriptAccess { AllowScriptAccess::Unset };
    AllowNetworking networking { AllowNetworking::All };
    std::vector<std::pair<std::string, std::string>> notices;
    std::string folder;
    std::vector<std::string> opened;
    std::vector<std::string> stored;

    int hostPage(std::string* url) const override
    {
        *url = page;
        return status;
    }
    AllowScriptAccess allowScriptAccess() const override { return scriptAccess; }
    AllowNetworking allowNetworking() const override { return networking; }
    void showLocalSecurityNotice(const SecurityContext& context, const std::string& other) override
    {
        notices.emplace_back(context.getActualURL(), other);
    }
    std::string settingsFolder() const override { return folder; }
    void openSettingsPage(const std::string& location) override { opened.push_back(location); }
    void storeSetting(const std::string& key, const std::string&) override { stored.push_back(key); }
};

struct HostPages : ::testing::Test {
    PageHost host;
    SecurityContextTable table { host };

    SecurityContext* movie(const char* url, LocalKind kind = LocalKind::WithoutNetwork)
    {
        return table.getContextForURL(url, 10, true, kind);
    }
};

} // namespace

// Before the page: privileged and local-trusted content pass, networking other than "all" and
// allowScriptAccess "never" refuse; without a page, navigating and every sandbox but
// local-with-file pass, and local-with-file content is shown the notice.
TEST_F(HostPages, WithoutAPageOnlyLocalWithFileContentIsRefused)
{
    EXPECT_FALSE(checkHostPageAccess(nullptr, false));
    EXPECT_TRUE(checkHostPageAccess(table.settingsManagerContext(), false));
    EXPECT_TRUE(checkHostPageAccess(movie("https://a.test/m.zkt"), false));
    EXPECT_TRUE(checkHostPageAccess(movie("file:///srv/n.zkt", LocalKind::WithNetwork), false));
    SecurityContext* local = movie("file:///srv/m.zkt");
    EXPECT_TRUE(checkHostPageAccess(local, true));
    EXPECT_FALSE(checkHostPageAccess(local, false));
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0].second, "<unknown>");
    int status = 0;
    EXPECT_EQ(getHostPageContext(table, &status), nullptr);
    EXPECT_EQ(status, 1);

    host.scriptAccess = AllowScriptAccess::Never;
    EXPECT_FALSE(checkHostPageAccess(movie("https://a.test/m.zkt"), false));
    host.scriptAccess = AllowScriptAccess::Unset;
    host.networking = AllowNetworking::Internal;
    EXPECT_FALSE(checkHostPageAccess(movie("https://a.test/m.zkt"), true));
    host.networking = AllowNetworking::All;
    host.status = 2;
    EXPECT_FALSE(checkHostPageAccess(movie("https://a.test/m.zkt"), false));
}

// A page the host reports: two remote sides by their exact domains (an https page refuses plain
// content), "always" letting every remote page through; other pairs by the table.
TEST_F(HostPages, APagesAccessFollowsDomainsAndTheTable)
{
    struct Case {
        const char* page;
        const char* content;
        LocalKind kind;
        AllowScriptAccess mode;
        bool navigating;
        bool allowed;
        size_t notices;
    };
    const Case cases[] = {
        { "https://a.test/page.html", "https://a.test/m.zkt", LocalKind::WithoutNetwork, AllowScriptAccess::Unset, false, true, 0 },
        { "https://a.test/page.html", "http://a.test/m.zkt", LocalKind::WithoutNetwork, AllowScriptAccess::Unset, false, false, 0 },
        { "http://a.test/page.html", "http://b.test/m.zkt", LocalKind::WithoutNetwork, AllowScriptAccess::SameDomain, false, false, 0 },
        { "http://a.test/page.html", "http://b.test/m.zkt", LocalKind::WithoutNetwork, AllowScriptAccess::Always, false, true, 0 },
        // The page's own URL: navigation, or content that is not local.
        { "http://a.test/m.zkt", "http://a.test/m.zkt", LocalKind::WithoutNetwork, AllowScriptAccess::Unset, false, true, 0 },
        // Local content facing a remote page: the notice, and no.
        { "http://a.test/page.html", "file:///srv/m.zkt", LocalKind::WithoutNetwork, AllowScriptAccess::Unset, false, false, 1 },
        { "http://a.test/page.html", "file:///srv/n.zkt", LocalKind::WithNetwork, AllowScriptAccess::Always, false, true, 0 },
        { "http://a.test/page.html", "file:///srv/n.zkt", LocalKind::WithNetwork, AllowScriptAccess::SameDomain, false, false, 0 },
        // Navigating: "always", or the same sandbox in same-domain mode.
        { "http://a.test/page.html", "http://b.test/m.zkt", LocalKind::WithoutNetwork, AllowScriptAccess::Unset, true, false, 0 },
        { "http://a.test/page.html", "file:///srv/m.zkt", LocalKind::WithoutNetwork, AllowScriptAccess::Always, true, true, 0 },
    };
    for (const Case& c : cases) {
        host.page = c.page;
        host.status = 0;
        host.scriptAccess = c.mode;
        host.notices.clear();
        EXPECT_EQ(checkHostPageAccess(movie(c.content, c.kind), c.navigating), c.allowed) << c.content << " in " << c.page;
        EXPECT_EQ(host.notices.size(), c.notices) << c.content << " in " << c.page;
    }
    int status = 1;
    SecurityContext* page = getHostPageContext(table, &status);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(page->isHostPage());
}

// The table in full: rows of the content's sandbox, the page's sandbox in same-domain mode and
// under "always".
TEST(HostPageTable, EveryPairOfTheTable)
{
    using T = SandboxType;
    struct Case {
        T content;
        T page;
        char sameDomain;
        char always;
    };
    const Case cases[] = {
        { T::LocalWithFile, T::LocalWithFile, 'D', 'D' },
        { T::LocalWithFile, T::LocalTrusted, 'N', 'Y' },
        { T::LocalWithFile, T::Remote, 'D', 'D' },
        { T::LocalWithNetwork, T::LocalWithFile, 'N', 'N' },
        { T::LocalWithNetwork, T::LocalTrusted, 'N', 'Y' },
        { T::LocalWithNetwork, T::Remote, 'N', 'Y' },
        { T::Remote, T::LocalWithFile, 'N', 'd' },
        { T::Remote, T::LocalTrusted, 'N', 'Y' },
        { T::Remote, T::Remote, 'X', 'X' },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hostPageTableDecision(c.content, c.page, false), c.sameDomain) << int(c.content) << " " << int(c.page);
        EXPECT_EQ(hostPageTableDecision(c.content, c.page, true), c.always) << int(c.content) << " " << int(c.page);
    }
    EXPECT_EQ(hostPageTableDecision(T::Application, T::Remote, false), 0);
}

// The local security settings: the settings' folder opened after the asking content's path and
// the time are stored; a host without such a folder opens nothing.
TEST_F(HostPages, LocalSecuritySettingsOpenTheSettingsFolder)
{
    SecurityContext* local = movie("file:///srv/m.zkt");
    EXPECT_FALSE(openLocalSecuritySettings(table, *local));
    EXPECT_TRUE(host.opened.empty());
    host.folder = "/home/u/.config/glimt";
    EXPECT_TRUE(openLocalSecuritySettings(table, *local));
    EXPECT_EQ(host.opened, std::vector<std::string> { "/home/u/.config/glimt" });
    EXPECT_EQ(host.stored, (std::vector<std::string> { "localSecPath", "localSecPathTime" }));
}
