#pragma once

// The lab menu's rules that do not touch the display list: the label kinds and the buttons that
// choose them, the label button's hold and the menu's fade when it closes.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace lab::labmenu {

// Label kinds: 0 none, 1 mass, 2 volume, 3 molarity, 4 temperature, 5 amount of substance. The
// corner badge and the label page's mark show frame kind + 1.
inline constexpr int kLabelKinds = 6;
inline int labelKindFrame(int kind) { return kind + 1; }
inline bool labelsShown(int kind) { return kind != 0; }

// Names are literals, so each view's data() is a terminated text.

// The label page's buttons, each choosing one kind.
struct LabelKindButton {
    std::string_view name;
    int kind;
};
std::span<const LabelKindButton> labelKindButtons();
// The kind a button of the label page stands for, or none for any other name.
std::optional<int> labelKindOfButton(std::string_view name);

// The quick pick's items, tested under the finger in this order, with the badge frame each
// selects; none hit selects frame 1, no kind.
struct QuickPickItem {
    std::string_view name;
    int iconFrame;
};
std::span<const QuickPickItem> quickPickItems();
inline int quickPickKind(int iconFrame) { return iconFrame - 1; }

// Holding the label button this many frames opens the quick pick; a shorter press opens the
// label page when the finger lifts.
inline constexpr double kQuickPickFrames = 30;
inline bool quickPickOpen(double heldFrames) { return heldFrames >= kQuickPickFrames; }

// One frame of the menu's fade when it closes: the alpha it goes on with, or closed (back on its
// resting frame, opaque again) once the alpha read back is 0 or less.
struct MenuFadeStep {
    double alpha;
    bool closed;
};
MenuFadeStep menuFadeStep(double alpha);

// The atmosphere page's switches, each a check box of the page and the world's flag of the same
// name, in the order they are copied.
std::span<const std::string_view> atmosphereSwitches();

// The atmosphere page's presets: the operation of the controller and the button of the page that
// choose each, the list's rows (the percentage of each gas) and the temperature the page shows.
struct PresetGas {
    double percentage;
    std::string_view gas;
};
struct AtmospherePreset {
    std::string_view operation;
    std::string_view button;
    std::vector<PresetGas> rows;
    std::string_view temperature;
};
std::span<const AtmospherePreset> atmospherePresets();
const AtmospherePreset* atmospherePresetNamed(std::string_view operation);
const AtmospherePreset* atmospherePresetOfButton(std::string_view button);

} // namespace lab::labmenu
