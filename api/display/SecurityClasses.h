#pragma once

#include "platform/window/Cursor.h"
#include "gc/GC.h"
#include "vm/core/ClassClosure.h"

#include <cstdint>
#include <memory>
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

// The class object of IME: the one IME object, made when System.ime is first asked for.
class IMEClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    grumel::GCMember<pondrak::ScriptObject> ime;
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
// 4 ibeam, 5 a registered cursor named by registeredCursor), whether it is hidden, and the
// cursors scripts registered, each with the images of its frames (none when its data held no
// bitmap: the arrow shows then) and the rate at which they follow each other. The view reads
// them from here.
class MouseClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    struct RegisteredCursor {
        std::u16string name;
        std::vector<std::shared_ptr<const platform::window::CursorImage>> frames;
        // Frames a second; a cursor of one frame, or without a positive rate, stands still.
        double frameRate { 0 };
    };

    static constexpr int32_t kRegisteredCursor = 5;
    int32_t cursorKind { 0 };
    bool hidden { false };
    std::u16string registeredCursor;
    // The player's clock (milliseconds) when the registered cursor was chosen: its first frame
    // shows from then.
    double registeredCursorChosenAt { 0 };
    std::vector<RegisteredCursor> registered;

    const RegisteredCursor* findRegistered(const std::u16string& name) const;
    // The image of the registered cursor shown at that time of the player's clock: the frame its
    // rate has reached since it was chosen, the frames repeating. Null when another kind is
    // chosen.
    std::shared_ptr<const platform::window::CursorImage> shownImage(double nowMillis) const;
};

} // namespace api::display
