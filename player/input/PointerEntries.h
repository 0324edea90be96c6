#pragma once

#include "player/input/MouseDispatcher.h"
#include "player/input/StageTransform.h"
#include "player/input/TouchDispatcher.h"

#include <cstdint>

namespace player::input {

// What the view's pointer entries ask of the view, its client, the player and the legacy world.
class ViewHost {
public:
    virtual ~ViewHost() = default;
    virtual bool quitting() const { return false; }
    virtual bool paused() const { return false; }
    virtual bool runningDebuggerScript() const { return false; }
    virtual bool movieReady() const { return true; }
    // A view listener that takes the input away from the player.
    virtual bool listenerTakes(int kind, int32_t x, int32_t y)
    {
        (void)kind;
        (void)x;
        (void)y;
        return false;
    }
    virtual void userActivity() { }
    virtual bool mouseLocked() const { return false; }
    virtual foundation::SRECT clientRect() const = 0;
    virtual int contentVersion() const { return 10; }
    virtual bool windowActive() const { return true; }
    // The legacy clip events and "Mouse" listeners: kind 1 move, 3 press, 4 release.
    virtual void legacyMouseEvent(int kind) { (void)kind; }
    // The shared button, text-field and mouse-focus tracking; true when something reacted.
    virtual bool buttonPoint(foundation::SPOINT* point, bool down, int32_t clickCount)
    {
        (void)point;
        (void)down;
        (void)clickCount;
        return false;
    }
    // The pointer stands over a node (null for none) after a move, press or release was
    // dispatched: text fields with a style sheet style the link under it.
    virtual void pointerOver(const InputNodePtr& over, foundation::SPOINT point, bool buttonDown)
    {
        (void)over;
        (void)point;
        (void)buttonDown;
    }
    // A release was dispatched at a point.
    virtual void pointerReleased(foundation::SPOINT point) { (void)point; }
    // Whether a button lies under the pointer (the pressed one below version 9).
    virtual bool buttonUnderPointer() const { return false; }
    virtual void trackingEnds() { }
    virtual void trackingBegins() { }
    // Whether touch or gesture listeners are registered anywhere on the display list.
    virtual bool hasTouchListeners() const { return true; }
    virtual bool hasGestureListeners() const { return true; }
    // Cursor queries: the script's forced cursor (0 auto, 1 arrow, 2 button, 3 hand, 4 ibeam), the
    // hidden mouse, the node under the pointer acting as a button (buttons, clips acting as buttons,
    // script sprites in buttonMode), its "useHandCursor", the focus origin (1 hyperlink, 2 selectable
    // text) and full screen without keyboard input.
    virtual int forcedCursor() const { return 0; }
    virtual bool mouseHidden() const { return false; }
    virtual bool buttonLikeUnderPointer() const { return buttonUnderPointer(); }
    virtual bool useHandCursor() const { return true; }
    virtual int focusOrigin() const { return 0; }
    virtual bool fullScreenWithoutKeyboard() const { return false; }
    // Mouse lock: the client in full screen, the player allowing it, no modal operation.
    virtual bool clientFullScreen() const { return false; }
    virtual bool mouseLockAllowed() const { return false; }
    virtual int modalDepth() const { return 0; }
    // The movie's frame rectangle in device units, for panning.
    virtual foundation::SRECT movieDeviceRect() const { return clientRect(); }
    // Sets the pan rectangle (stage coordinates) and recomputes the stage transform.
    virtual void panTo(const foundation::SRECT& panRect) { (void)panRect; }
};

// The view's pointer, touch and gesture entries: the common gate, move filtering, press bookkeeping,
// panning, and the hand-over to the dispatchers.
class PointerEntries {
public:
    PointerEntries(ViewHost& host, InputScene& scene, MouseDispatcher& mouse, TouchDispatcher& touch)
        : m_host(host)
        , m_scene(scene)
        , m_mouse(mouse)
        , m_touch(touch)
    {
    }

    bool mouseMove(int32_t x, int32_t y, bool force, bool movement);
    bool mouseDown(int32_t x, int32_t y, int32_t clickCount);
    bool mouseUp(int32_t x, int32_t y, int32_t clickCount);
    bool multiClick(int32_t x, int32_t y, int32_t clickCount);
    bool touch(TouchEventData& data);
    // 0 none, 1 arrow, 2 button, 3 hand, 4 ibeam.
    int32_t cursorKind() const;
    // True only when the lock was asked for and the client, the player and no modal operation stand in
    // the way; otherwise the request is dropped.
    bool isMouseLocked();
    void requestMouseLock(bool on) { m_lockRequested = on; }
    bool gesture(const GestureEventData& data);

    // The pan rectangle in stage coordinates; empty: no panning.
    void setPanRect(const foundation::SRECT& rect) { m_panRect = rect; }
    bool panning() const { return m_panning; }
    bool pressPending() const { return m_pressPending; }
    // The process-wide pointer-down flag: from the end of a press to the end of its release.
    bool pointerDown() const { return m_pointerDown; }

private:
    bool gateOpen(int kind, int32_t x, int32_t y, bool checkDebugger);
    bool insideClient(foundation::SPOINT point) const;

    ViewHost& m_host;
    InputScene& m_scene;
    MouseDispatcher& m_mouse;
    TouchDispatcher& m_touch;
    bool m_pressPending { false };
    bool m_panning { false };
    foundation::SPOINT m_panStart { 0, 0 };
    foundation::SRECT m_panRect { foundation::SRECT::empty() };
    bool m_pointerDown { false };
    bool m_hasPointer { false };
    bool m_lockRequested { false };
};

} // namespace player::input
