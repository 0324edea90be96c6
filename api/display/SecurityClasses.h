#pragma once

#include "vm/core/ClassClosure.h"

#include <cstdint>
#include <string>
#include <vector>

namespace api::display {

// The class object of Security: the settings scripts choose for the player.
class SecurityClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    bool exactSettings { true };
    // Set once a security decision has read exactSettings: it may not change after that.
    bool exactSettingsUsed { false };
    bool disableLegacyLoading { false };
};

// How touches reach scripts: 0 none, 1 touch points, 2 gestures.
enum class InputMode : uint8_t { None = 0, TouchPoint = 1, Gesture = 2 };

// The class object of Multitouch: the input mode and the mouse mapping chosen by scripts.
// Without a touch service the device offers no touch points and no gestures.
class MultitouchClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    InputMode inputMode { InputMode::Gesture };
    bool mapTouchToMouse { true };
};

// The mouse cursor scripts choose: the kind forced on it (0 auto, 1 arrow, 2 button, 3 hand,
// 4 ibeam, 5 a registered cursor named by registeredCursor), whether it is hidden, and the names
// of the cursors scripts registered. The host reads them from here.
class MouseClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    static constexpr int32_t kRegisteredCursor = 5;
    int32_t cursorKind { 0 };
    bool hidden { false };
    std::u16string registeredCursor;
    std::vector<std::u16string> registeredNames;
};

} // namespace api::display
