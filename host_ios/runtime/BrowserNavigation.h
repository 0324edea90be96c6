#pragma once

#include "player/core/URLRequestQueue.h"

namespace player {
class CorePlayer;
}

#include <string>

namespace runtime {

// Where navigateToURL goes on this desktop: the page or mail link is handed to the desktop's
// opener (xdg-open, run directly with the URL as its one argument, never through a shell).
// Only http, https and mailto links are opened; every other request of the queue (loads into
// targets, sends) is refused as before. Test mode: when GLIMT_BROWSER_LOG names a file, each
// opened URL is appended to it as one line instead, and nothing is started.
class BrowserNavigation final : public player::URLRequestHost {
public:
    // Whether the URL's scheme is one the desktop's opener is given (letter case ignored).
    static bool opensScheme(const std::string& url);

    // The player whose legacy engine runs the "asfunction:" links of its fields (none: they do
    // nothing).
    void setPlayer(player::CorePlayer* player) { m_player = player; }
    bool callLegacyMethod(
        uintptr_t caller, const std::string& method, const std::string* argument, bool userAction) override;
    int32_t targetContext(const player::URLRequest&) override { return 0; }
    int checkLoadURL(const std::string& resolvedURL, int32_t requesterContext, int kind) override;
    bool checkMultipartBody(const std::string&, const std::string&) override { return true; }
    void reportSecurityViolation(const std::string&, const std::string&) override { }
    void requestURLPermission(std::unique_ptr<player::URLRequest>, const std::string&, int32_t) override { }
    void performURLRequest(const player::URLRequest& request, const std::string& resolvedURL, bool permissionChecked,
        int32_t context) override;
    bool isDataObject(uintptr_t) const override { return false; }
    void sendUndefinedData(uintptr_t) override { }
    void broadcastLoadError(uintptr_t, const std::string&) override { }
    void navigateToURL(const player::URLRequest& request) override;

private:
    void open(const std::string& url);

    player::CorePlayer* m_player { nullptr };
};

} // namespace runtime
