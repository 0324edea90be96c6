#include "app/Interface/model/LabMenu.h"

namespace lab::labmenu {

namespace {

constexpr LabelKindButton kLabelKindButtons[] = {
    { "btnNone", 0 }, { "btnMass", 1 }, { "btnVol", 2 }, { "btnMolar", 3 }, { "btnTemp", 4 }, { "btnMol", 5 },
};

// The second page's items name their kinds differently from the first page's buttons: lMol
// selects frame 4 and lMolarity frame 6, as the badge's frames are drawn.
constexpr QuickPickItem kQuickPickItems[] = {
    { "lMass", 2 }, { "lVolume", 3 }, { "lMol", 4 }, { "lTemp", 5 }, { "lMolarity", 6 },
};

constexpr double kFadeStep = 0.1;

} // namespace

std::span<const LabelKindButton> labelKindButtons() { return kLabelKindButtons; }

std::optional<int> labelKindOfButton(std::string_view name)
{
    for (const LabelKindButton& button : kLabelKindButtons) {
        if (button.name == name)
            return button.kind;
    }
    return std::nullopt;
}

std::span<const QuickPickItem> quickPickItems() { return kQuickPickItems; }

MenuFadeStep menuFadeStep(double alpha)
{
    if (alpha > 0)
        return { alpha - kFadeStep, false };
    return { 1, true };
}

} // namespace lab::labmenu
