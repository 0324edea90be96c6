/*
 * Keeps the lab menu's fixed choices in constant tables and answers lookups in them by name. The
 * preset table is built on first use and the others at compile time; none changes afterwards, so
 * the spans and pointers handed out stay good while the program runs. The fade holds no state
 * here: the caller passes in the current alpha for every step.
 */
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

constexpr std::string_view kAtmosphereSwitches[] = { "sExp", "sFml", "sAch", "sSound" };

const std::vector<AtmospherePreset>& presets()
{
    // Nothing here makes the percentages add up to 100: the last preset's rows come to 99.99.
    static const std::vector<AtmospherePreset> table = {
        { "d_ideal", "btnIdeal", { { 100, "N2" } }, "25" },
        { "d_po", "btnPo", { { 100, "O2" } }, "25" },
        { "d_ss2", "btnSs2", { { 78, "N2" }, { 22, "O2" } }, "0" },
        { "d_dft2", "btnDft2", { { 78, "N2" }, { 21, "O2" }, { 0.03, "CO2" }, { 0.94, "He" }, { 0.02, "H2O" } }, "25" },
    };
    return table;
}

} // namespace

std::span<const LabelKindButton> labelKindButtons() { return kLabelKindButtons; }

// No match gives nullopt and not 0, because 0 is a real choice, that of btnNone.
std::optional<int> labelKindOfButton(std::string_view name)
{
    for (const LabelKindButton& button : kLabelKindButtons) {
        if (button.name == name)
            return button.kind;
    }
    return std::nullopt;
}

std::span<const QuickPickItem> quickPickItems() { return kQuickPickItems; }

std::span<const std::string_view> atmosphereSwitches() { return kAtmosphereSwitches; }

std::span<const AtmospherePreset> atmospherePresets() { return presets(); }

const AtmospherePreset* atmospherePresetNamed(std::string_view operation)
{
    for (const AtmospherePreset& preset : presets()) {
        if (preset.operation == operation)
            return &preset;
    }
    return nullptr;
}

const AtmospherePreset* atmospherePresetOfButton(std::string_view button)
{
    for (const AtmospherePreset& preset : presets()) {
        if (preset.button == button)
            return &preset;
    }
    return nullptr;
}

// An alpha of 0.05 is still above 0, so it goes on as -0.05; the call given -0.05 then reports the
// menu closed, with alpha 1.
MenuFadeStep menuFadeStep(double alpha)
{
    if (alpha > 0)
        return { alpha - kFadeStep, false };
    return { 1, true };
}

} // namespace lab::labmenu
