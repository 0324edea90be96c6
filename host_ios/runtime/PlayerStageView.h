#pragma once

#include "player/input/KeyRecord.h"

#include <cstdint>
#include <memory>
#include <string>

namespace movie {
class DisplayPlayer;
}

namespace player {
class CorePlayer;
class PlayerAvmCore;
class PlayerInput;
class SoftwareDisplayList;
class View;
class ViewClient;
namespace input {
struct GestureEventData;
struct TouchEventData;
}
}

namespace runtime {

// The player's view of the host's stage view: the View of the player's main display, its client
// (the host's stage view), and the input side over the script core, through which the stage
// view's pointer, touch, gesture, key and orientation input reaches scripts. The dispatch
// operations gate input as the player's multitouch settings say; each View entry runs in the
// player's entry bracket. The view shows the display player's main list: the player renders it
// with its other views, and its software stage video is drawn by the display player's renderer.
class PlayerStageView {
public:
    enum class MouseKind { Press = 0, Release = 1, Move = 2 };

    // Without a display player the view shows no display list.
    PlayerStageView(player::CorePlayer& player, player::PlayerAvmCore& scripts, std::unique_ptr<player::ViewClient> client,
        movie::DisplayPlayer* display = nullptr);
    ~PlayerStageView();
    PlayerStageView(const PlayerStageView&) = delete;
    PlayerStageView& operator=(const PlayerStageView&) = delete;

    player::View& view() const { return *m_view; }
    // The software display list the view shows, or null without a display player.
    player::SoftwareDisplayList* displayList() const { return m_displayList.get(); }

    // A finger playing the mouse (movie pixels, truncated): only while scripts map touches to
    // the mouse. A press moves the pointer there first.
    bool dispatchMouse(MouseKind kind, double x, double y);
    // A desktop pointer is the mouse itself: never gated.
    bool dispatchPointer(MouseKind kind, double x, double y);
    bool dispatchDoubleClick(double x, double y);
    // Touch points reach the player only in the touch-point input mode, gestures only in the
    // gesture mode; only a starting gesture hit-tests its target again.
    bool dispatchTouch(player::input::TouchEventData& data);
    bool dispatchGesture(player::input::GestureEventData& data);
    // A key down answers whether a listener prevented its default (in prevented); the text it
    // types follows as key presses, one per character, and a prevented key down drops them.
    bool dispatchKey(bool down, player::input::GlimtKey key, bool* prevented = nullptr);
    // Committed text replaces the focused field's composition when one is open; otherwise it
    // is typed as key presses.
    bool dispatchText(const std::u16string& characters);
    // The input method's composition in the focused field, with its selection in units.
    bool dispatchComposition(const std::u16string& text, int32_t start, int32_t end);
    // The stage turning: "orientationChanging" first (answers whether a listener cancelled the
    // turn), then "orientationChange" once the stage stands in the new orientation.
    bool orientationChanging(const std::string& before, const std::string& after);
    void orientationChanged(const std::string& before, const std::string& after);
    // A turn the content asked for: content of API level 25 and later hears
    // "orientationChanging" first, whose answer changes nothing.
    void orientationWillBeSet(const std::string& before, const std::string& after);

private:
    // Whether a key down also presses at once, the clipboard shortcuts made into their keys.
    static bool pressesWithoutText(player::input::GlimtKey& key);
    bool mapsTouchToMouse() const;
    int inputMode() const;

    player::CorePlayer& m_player;
    player::PlayerAvmCore& m_scripts;
    // Before the view: it outlives it.
    std::unique_ptr<player::SoftwareDisplayList> m_displayList;
    std::unique_ptr<player::View> m_view;
    std::unique_ptr<player::PlayerInput> m_input;
};

} // namespace runtime
