#pragma once

#include "player/library/app/StageWebView.h"

#include <functional>
#include <memory>
#include <string>

// The web view of this host: no browser engine is built in, so no page is ever shown.
namespace hostios {

using player::app::CoreWebViewClient;
using player::app::PlatformWebView;

// The view of a host without a browser engine: a load of a protocol it could never show gives
// error 3229 ("The protocol is not supported.: <url>"), any other load error 3228; a javascript
// URL does nothing. Events arrive on the next turn of the main loop, as a page's would.
class UnavailableWebView final : public PlatformWebView {
public:
    using Post = std::function<void(std::function<void()>)>;
    UnavailableWebView(CoreWebViewClient& client, Post post);
    ~UnavailableWebView() override;

    void loadURL(const std::string& url) override;
    void loadString(const std::string& text, const std::string& mimeType) override;
    std::string location() const override { return m_location; }
    std::string title() const override { return {}; }
    bool mediaPlaybackRequiresUserAction() const override { return m_mediaRequiresAction; }
    void setMediaPlaybackRequiresUserAction(bool value) override { m_mediaRequiresAction = value; }

    static const char* const kUnavailableMessage;

private:
    void fail(const std::string& text, int32_t id);

    CoreWebViewClient& m_client;
    Post m_post;
    // Cleared when the view goes, so that an event posted before never arrives after.
    std::shared_ptr<bool> m_alive;
    std::string m_location;
    bool m_mediaRequiresAction { true };
};

} // namespace hostios
