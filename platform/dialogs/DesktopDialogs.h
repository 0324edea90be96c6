#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

// Modal dialogs on the desktop (GTK 3), for the rare questions a player puts to its user
// outside the stage. Each call blocks its (main) thread until the dialog ends, turning GTK's
// loop meanwhile.
class DesktopDialogs {
public:
    // Whether dialogs can be shown: a display is named in the environment and GTK opened it.
    static bool available();
    // A line of text the user types (placeholder shown while empty), with Cancel and OK;
    // nothing when cancelled or closed.
    static std::optional<std::string> askForText(const std::string& title, const std::string& placeholder);
    // A message with a single button.
    static void showMessage(const std::string& title, const std::string& message, const std::string& button);
    // A message with a Cancel button, renewed once a second by tick: its next text, or nothing
    // when the wait is over. False when the user cancelled or closed it.
    // A picture file (JPEG or PNG) the user chooses, the chooser opened on the folder; nothing
    // when cancelled or closed.
    static std::optional<std::string> chooseImageFile(const std::string& title, const std::string& folder);
    static bool showCountdown(
        const std::string& title, const std::string& message, const std::function<std::optional<std::string>()>& tick);
};

} // namespace platform
