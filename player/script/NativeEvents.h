#pragma once

// The typed events the player raises in scripts: each kind of native event maps to its
// library class, the public fields its constructor fills after type, bubbles and cancelable
// (in the constructor's order), and how it is delivered. Everything that builds such an event
// builds it through this one table.

#include "vm/core/Atom.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace api::display {
enum class ApiClass : uint32_t;
}
namespace pondrak {
class ScriptObject;
class String;
}

namespace player {

class PlayerAvmCore;

enum class NativeEventKind : uint32_t {
    Simple,
    Throttle,
    Focus,
    Mouse,
    Touch,
    Gesture,
    Keyboard,
    SoftKeyboard,
    Text,
    Timer,
    StageOrientation,
    FullScreen,
    StageVideoAvailability,
    TransformGesture,
    PressAndTapGesture,
    Count,
};

// Through the display chain (capture, target, bubble), or to the target's own listeners only.
enum class NativeDelivery : uint8_t { Chain, TargetOnly };

struct NativeEventKindInfo {
    NativeEventKind kind;
    api::display::ApiClass eventClass;
    const char* className;
    NativeDelivery delivery;
    // The public fields the constructor's further arguments fill, in order; null ends the list.
    std::array<const char*, 12> fields;
};

const NativeEventKindInfo& nativeEventKindInfo(NativeEventKind kind);
// The number of further constructor arguments of the kind.
uint32_t nativeEventArgumentCount(NativeEventKind kind);
// The kind of an input event type (mouse, touch, gesture, key, focus and text types); Simple
// for any other.
NativeEventKind nativeEventKindOfInputType(const char* type);

// A new event of the kind: its class constructed with the type, bubbles, cancelable and one
// value per field of the kind (values holds nativeEventArgumentCount of them). Runs inside a
// script entry: a throwing constructor unwinds to it. The class is the receiver's toplevel's
// when one is given (EventSystem::newEventFor).
pondrak::ScriptObject* constructNativeEvent(PlayerAvmCore& core, NativeEventKind kind, pondrak::String* type,
    bool bubbles, bool cancelable, const pondrak::Atom* values, pondrak::ScriptObject* receiver = nullptr);

} // namespace player
