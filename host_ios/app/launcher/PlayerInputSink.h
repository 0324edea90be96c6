#pragma once

#include "host_ios/app/CTViewClient.h"
#include "host_ios/app/StageTouchInput.h"
#include "player/view/View.h"

#include <functional>

namespace runtime {
class PlayerStageView;
}

// The stage view's input into the player's view: once the player's view exists, the window's
// pointer, fingers, gestures, keys, text and turns reach the view's entries (and so the stage's
// listeners); without a view (no script core) the fallback sink has them.
namespace hostios {

class PlayerInputSink final : public StageInputSink {
public:
    explicit PlayerInputSink(StageInputSink& fallback)
        : m_fallback(fallback)
    {
    }
    // Asked at each event, as the view goes with its player; null hands input to the fallback.
    void setStageView(std::function<runtime::PlayerStageView*()> view) { m_stageView = std::move(view); }

    void mouse(MouseKind, ViewPoint) override;
    void pointer(MouseKind, ViewPoint) override;
    void doubleClick(ViewPoint) override;
    void touch(const TouchEventData&) override;
    void gesture(const GestureEvent&) override;
    void key(bool down, int code, bool shift, bool control, bool alt) override;
    void namedKey(bool down, int code, platform::window::NamedKey, platform::window::KeyLocation, bool shift, bool control,
        bool alt) override;
    void text(const std::string&) override;
    void composition(const std::string& text, int cursor, int length) override;
    bool orientationChanging(const std::string& before, const std::string& after) override;
    void orientationChanged(const std::string& before, const std::string& after) override;
    void orientationWillBeSet(const std::string& before, const std::string& after) override;

private:
    runtime::PlayerStageView* view() const { return m_stageView ? m_stageView() : nullptr; }

    StageInputSink& m_fallback;
    std::function<runtime::PlayerStageView*()> m_stageView;
};

// The player's view client over the stage view's client: the stage's orientation, aspect
// ratio, full screen, cursor and size in pixels (the display the view's input is measured
// against).
class StageViewClient final : public player::ViewClient {
public:
    explicit StageViewClient(CTViewClient& client)
        : m_client(client)
    {
    }
    foundation::SRECT displayRect() override;
    // A hardware display (asked for in "gpu" and "direct" render modes) presents through GL ES
    // when a context can be made; there is no software display: the frame presenter draws.
    player::DisplayContext* createDisplayContext(
        bool hardware, uint32_t mode, int32_t width, int32_t height, int32_t pixelWidth, int32_t pixelHeight) override;
    bool isFullScreen() override { return m_client.isFullScreen(); }
    void setFullScreen(bool on, bool interactive) override { m_client.setFullScreen(on, interactive); }
    bool isFullScreenInteractive() override { return m_client.isFullScreenInteractive(); }
    foundation::SRECT fullScreenRect() override;
    // The stage view, and its bounds times the screen's scale.
    void* nativeSurface() override { return &m_client.surface(); }
    foundation::SRECT surfacePixelRect() override;
    void setCursor(platform::window::CursorKind kind, const platform::window::CursorImage* image) override
    {
        m_client.setCursor(kind, image);
    }
    std::string getOrientation() override { return m_client.orientation(); }
    void setOrientation(const std::string& orientation) override { m_client.setOrientation(orientation); }
    void setAspectRatio(const std::string& aspectRatio) override { m_client.setAspectRatio(aspectRatio); }
    std::string getDeviceOrientation() override { return m_client.deviceOrientation(); }
    bool getAutoOrients() override { return m_client.autoOrients(); }
    void setAutoOrients(bool value) override { m_client.setAutoOrients(value); }
    std::vector<std::string> getSupportedOrientations() override { return CTViewClient::supportedOrientations(); }

private:
    CTViewClient& m_client;
    bool m_displayReported { false };
};

// A keyboard's key as the player's key record: keys without a character by the player's
// special-key identities, characters as themselves (a shifted letter in capitals), the keypad's
// characters marked as the keypad's; the key's location goes with it.
player::input::GlimtKey playerKeyOf(int code, platform::window::NamedKey named, platform::window::KeyLocation location,
    bool shift, bool control, bool alt);
// Where the given count of characters ends in UTF-16 units (a pair is one character), at most
// the text's length.
int32_t unitOffsetOf(const std::u16string& units, int64_t characters);

} // namespace hostios
