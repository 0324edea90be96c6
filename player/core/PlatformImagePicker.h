#pragma once

#include <functional>
#include <string>

namespace player {

// Where a tablet's picker points and its size, from a browse's options; a desktop's picker
// shows a window of its own and reads none of it.
struct ImagePickerPlacement {
    // Whether the options asked for a place or size at all.
    bool customized { false };
    // The popover's width, clamped into kMinimumWidth..kMaximumWidth, and its height.
    double width { 0 };
    double height { 0 };
    // The rectangle it points at, in the root view's coordinates.
    double x { 0 };
    double y { 0 };
    double originWidth { 0 };
    double originHeight { 0 };

    static constexpr double kMinimumWidth = 320;
    static constexpr double kMaximumWidth = 600;
};

// The picker of the user's pictures that CameraRoll.browseForImage shows, made by the player's
// component factory. It shows one browse at a time; the caller keeps others out.
class PlatformImagePicker {
public:
    // What the user did: picked a picture file (its path) or closed the picker without one.
    struct Choice {
        bool picked { false };
        std::string path;
    };
    using Done = std::function<void(const Choice&)>;

    virtual ~PlatformImagePicker() = default;
    // Shows the picker; done runs once on the main thread when the user is done, perhaps
    // before browse returns.
    virtual void browse(const ImagePickerPlacement& placement, Done done) = 0;
};

} // namespace player
