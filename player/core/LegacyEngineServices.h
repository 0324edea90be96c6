#pragma once

#include "legacy/core/CorePlayer.h"
#include "movie/display/LegacyEngineHost.h"
#include "player/security/SecurityForward.h"

#include <vector>

namespace movie {
class ScriptPlayer;
}

namespace player {

class CorePlayer;
class GlimtSecurity;
class PlayerInput;

// What the player gives the legacy engine it runs over a root movie (movie::LegacyEngineHost):
// its clock and frame timing; the pointer, the drag and the keyboard focus of its view's input
// (PlayerInput), and the stage of that view (legacy::LegacyStage: the view's stage transform
// places the stage by the engine's scale mode and alignment). Made and ended with the engine
// (CorePlayer::startLegacyEngine). A player without a view answers no pointer, starts no drag
// and keeps the stage's settings for the view it may get later; its stage is the movie's frame.
// The engine's security contexts are the security layer's (GlimtSecurity): 0 the root movie's,
// then one for each URL its clips loaded movies from, each of the movie's content version.
class LegacyEngineServices final : public movie::LegacyEngineHost, public legacy::LegacyStage {
public:
    // Without a security layer every context is the root's.
    LegacyEngineServices(CorePlayer& player, const movie::ScriptPlayer& root, GlimtSecurity* security);

    // movie::LegacyEngineHost.
    double timeMs() const override;
    double frameInterval() const override;
    double nextFrameTime() const override;
    bool capsTimers() const override;
    bool pointerPosition(foundation::SPOINT* twips) const override;
    bool startDrag(movie::SObject& node, bool lockCenter, const foundation::SRECT* bounds) override;
    void stopDrag() override;
    movie::SObject* draggedNode() const override;
    void updateDrag() override;
    movie::SObject* dropTargetOf(const movie::SObject& node) const override;
    void moveKeyboardFocus(movie::SObject* node) override;
    legacy::LegacyStage& stage() override { return *this; }
    int securityContextForURL(const std::string& url, int version) override;
    bool contextMayAccess(int accessor, int target) const override;
    bool grantAccess(int context, const std::vector<std::string>& domains, bool insecure) override;
    void pauseScriptTimeout(bool paused) override;
    void restartFrameClock() override;
    void showAlert(const std::string& title, const std::string& text) override;
    legacy::CorePlayer::PlatformFacts platformFacts() const override;
    uint64_t openTelemetrySpan() override;
    void closeTelemetrySpan(const char* name, uint64_t start, const std::string& text) override;
    std::string securityContextURL(int context) const override;
    std::string resolveURL(const std::string& url, const std::string& base) const override;
    std::string platformServerString(int version) const override;
    bool mayScriptHostPage(int context) const override;
    bool hasHostPageContext() const override;
    // The security layer's context of a number (null for none).
    SecurityContext* securityContext(int context) const;

    // legacy::LegacyStage.
    uint32_t stageFlags() const override;
    void setStageFlags(uint32_t flags) override;
    int32_t stageWidth() const override;
    int32_t stageHeight() const override;
    bool showMenu() const override { return m_showMenu; }
    void setShowMenu(bool show) override { m_showMenu = show; }
    bool hasPlatformWindow() const override;
    bool isFullScreen() const override;
    bool fullScreenSupported() const override;
    // The device has one window that fills its screen: nothing to enter or leave.
    void requestFullScreen(bool enter) override { (void)enter; }
    void viewSize(double* width, double* height) const override;
    void contentScale(double* x, double* y) const override;
    int orientationMode() const override { return 0; }
    void setFullScreenSourceRect(const foundation::SRECT& rect) override;

private:
    // The input of the player's first view, or null.
    PlayerInput* input() const;

    CorePlayer& m_player;
    const movie::ScriptPlayer& m_root;
    GlimtSecurity* m_security;
    // By number; the layer owns them.
    std::vector<SecurityContext*> m_contexts;
    // The settings kept while there is no view to place the stage.
    uint32_t m_stageFlags { 0 };
    bool m_showMenu { true };
};

} // namespace player
