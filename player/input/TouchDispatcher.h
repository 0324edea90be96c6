#pragma once

#include "player/input/InputEvents.h"
#include "player/input/MouseDispatcher.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace player::input {

// Phase bits of a touch record; several may be set at once.
enum TouchPhase : uint8_t {
    kTouchMove = 0x01,
    kTouchBegin = 0x02,
    kTouchEnd = 0x04,
    kProximityMove = 0x08,
    kProximityBegin = 0x10,
    kProximityEnd = 0x20,
};

// One touch change as the host reports it.
struct TouchEventData {
    uint64_t timestamp { 0 }; // milliseconds
    int32_t touchPointID { 0 };
    bool isPrimaryTouchPoint { false };
    // History samples; the event that carries them takes them over (the record's copy is cleared).
    std::vector<float> samples;
    float x { 0 }, y { 0 }; // device coordinates
    float sizeX { 0 }, sizeY { 0 };
    float pressure { 0 };
    uint8_t phase { 0 };
    uint8_t eventFlag { 0 };
    uint8_t intent { 0 }; // 0x01 pen, 0x02 eraser, 0x04 cancelled
};

// Phase bits of a gesture record.
enum GesturePhase : uint8_t { kGestureUpdate = 0x01, kGestureBegin = 0x02, kGestureEnd = 0x04, kGestureAll = 0x08 };

struct GestureEventData {
    std::string type; // "gestureZoom", "gesturePan", ... "gesturePressAndTap", "gestureSwipe"
    uint8_t phase { 0 };
    foundation::SPOINT position { 0, 0 };
    bool isTransform { false };
    float scaleX { 1 }, scaleY { 1 };
    float offsetX { 0 }, offsetY { 0 }; // the tap position of a press-and-tap gesture
    float rotation { 0 };
    double velocity { 0 };
    bool continuing { false };
};

// A live touch point (or the hovering stylus): what it is over, where it began, its last record and
// its own drag.
struct TouchPointState {
    InputNodeRef overTarget;
    InputNodeRef beginTarget;
    TouchEventData data;
    DragState drag;
};

// Turns touch and gesture records into touch, proximity and gesture events, and keeps the player's
// multitouch settings.
class TouchDispatcher {
public:
    TouchDispatcher(InputHost& host, InputListener& listener, MouseDispatcher& mouse);

    // True when an event found a listener, or when the record named a point the player does not know.
    bool dispatchTouchEvent(InputScene& scene, TouchEventData& data, bool* defaultPrevented = nullptr);
    bool dispatchGestureEvent(InputScene& scene, const GestureEventData& data, bool* defaultPrevented = nullptr);

    // Touch drags: each point drags with its own state through the pointer drag.
    void startTouchDrag(int32_t touchPointID, const InputNodePtr& node, int lockCenter, int hasBounds, int32_t left,
        int32_t top, int32_t right, int32_t bottom);
    bool touchDragMove(int32_t touchPointID, foundation::SPOINT* point);
    void stopTouchDrag(int32_t touchPointID);

    const TouchPointState* touchPoint(int32_t id) const;
    size_t touchPointCount() const { return m_points.size(); }
    bool hasProximityPoint() const { return m_proximity != nullptr; }
    InputNodePtr gestureTarget() const { return m_gestureTarget.lock(); }

private:
    enum class Form { Touch, Proximity };
    void overOut(class EventEmitter& emit, TouchPointState& point, Form form, const InputNodePtr& target,
        const InputNodePtr& hit, const TouchEventData& data);
    void endRollOut(class EventEmitter& emit, TouchPointState& point, Form form, const InputNodePtr& hit,
        const TouchEventData& data);
    void emitTouch(class EventEmitter& emit, const char* type, const InputNodePtr& target, const InputNodePtr& related,
        bool bubbles, const TouchEventData& data);
    // Runs work with the point's drag state and position swapped into the pointer drag.
    template <typename Work> void withPointDrag(TouchPointState& point, Work work);

    InputHost& m_host;
    InputListener& m_listener;
    MouseDispatcher& m_mouse;
    InputScene* m_scene { nullptr };
    std::map<int32_t, TouchPointState> m_points;
    std::unique_ptr<TouchPointState> m_proximity;
    InputNodeRef m_gestureTarget;
    // Samples moved out of the record for the event being built.
    std::vector<float> m_pendingSamples;
};

// The player's multitouch settings behind the script Multitouch class.
class MultitouchSettings {
public:
    enum class Player { Base, IOS };
    MultitouchSettings(Player player, bool platformMultitouch, bool padIdiom)
        : m_player(player)
        , m_platformMultitouch(platformMultitouch)
        , m_pad(padIdiom)
    {
    }
    // Bit 1 touchPoint, bit 2 gesture.
    int supportedInputModes();
    int inputMode() const { return m_inputMode; }
    bool setInputMode(int mode);
    // A fresh copy each time (empty when there is no list or an empty one).
    std::vector<std::string> supportedGestures();
    void setSupportedGestures(const std::vector<std::string>* gestures);
    int maxTouchPoints() const;
    // The process-wide multitouch flags word this player writes.
    uint32_t processFlags() const { return m_processFlags; }

private:
    void buildSupportedGestures();

    Player m_player;
    bool m_platformMultitouch;
    bool m_pad;
    int m_inputMode { 0 };
    bool m_hasGestureList { false };
    std::vector<std::string> m_gestures;
    uint32_t m_processFlags { 0 };
};

} // namespace player::input
