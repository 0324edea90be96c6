#pragma once

#include "legacy/core/CorePlayer.h"
#include "movie/display/LegacyEngineHost.h"

namespace movie {
class ScriptPlayer;
}

namespace player {

class CorePlayer;
class PlayerInput;

// What the player gives the legacy engine it runs over a root movie (movie::LegacyEngineHost):
// its clock and frame timing; the pointer, the drag and the keyboard focus of its view's input
// (PlayerInput), and the stage of that view (legacy::LegacyStage: the view's stage transform
// places the stage by the engine's scale mode and alignment). Made and ended with the engine
// (CorePlayer::startLegacyEngine). A player without a view answers no pointer, starts no drag
// and keeps the stage's settings for the view it may get later; its stage is the movie's frame.
class LegacyEngineServices final : public movie::LegacyEngineHost, public legacy::LegacyStage {
public:
    LegacyEngineServices(CorePlayer& player, const movie::ScriptPlayer& root);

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
    // The settings kept while there is no view to place the stage.
    uint32_t m_stageFlags { 0 };
    bool m_showMenu { true };
};

} // namespace player
